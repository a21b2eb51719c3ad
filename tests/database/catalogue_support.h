#pragma once
// What the catalogue store's tests share: raw file bytes, records, a store connected in a folder, and
// the one invariant every connect must keep.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "database/catalogue_files.h"
#include "database/directory_table.h"
#include "database/file_store.h"
#include "database/rebuild_progress.h"
#include "platform/os/files.h"
#include "platform/os/random_access_file.h"
#include "support/temp_dir.h"

namespace k5test {

inline std::string le32(std::int32_t v) { return k5::catalogue::i32Bytes(v); }

inline std::string fileBytes(const std::string& folder, const char* name) {
  return pf::readFile(k5::fullName(folder, name)).value_or("<missing>");
}
inline void putFile(const std::string& folder, const char* name, const std::string& bytes) {
  ASSERT_TRUE(pf::writeFileAtomic(k5::fullName(folder, name), bytes));
}

inline k5::ZazDiskFile makeRecord(const std::string& name, std::int32_t dir = 0, const std::string& description = "") {
  k5::ZazDiskFile r;
  r.setFileName(name);
  r.setDirectoryId(dir);
  r.setDescription(description);
  r.setFormatName("JPEG");
  return r;
}

// The bytes of one record as files.dat holds it.
inline std::string recordBytes(std::int32_t oi, std::int32_t dir, const std::string& name, std::int32_t access = 0,
                               const std::string& description = "") {
  k5::ZazDiskFile r = makeRecord(name, dir, description);
  r.setObjectId(oi);
  r.setAccessCount(access);
  r.setValidWord(1);
  return std::string(reinterpret_cast<const char*>(r.bytes), 512);
}

// The lines a rebuild showed, one text per call, "line: text".
struct ProgressLog : k5::RebuildProgress {
  std::vector<std::string> lines;
  void display(const std::string& text, int line) override { lines.push_back(std::to_string(line) + ": " + text); }
  bool saw(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

// A store connected in a folder, with its directory table.
struct Store {
  k5::DirectoryTable dirs;
  std::unique_ptr<k5::FileStore> files;
  std::vector<std::string> notes;
  std::string error;
  ProgressLog progress;

  // readAfterConnect off: records are read only when an operation needs them (for tests that count
  // those reads).
  explicit Store(const std::string& folder, bool expectOk = true, bool readAfterConnect = true) {
    EXPECT_TRUE(dirs.load(folder, &notes));
    k5::StoreConnect how;
    how.progress = &progress;
    how.readAfterConnect = readAfterConnect;
    files = k5::FileStore::open(folder, dirs, &error, &notes, how);
    if (expectOk) {
      EXPECT_TRUE(files) << error;
    }
  }
  bool flush() {
    bool ok = dirs.flushData();
    auto failed = files->flushData();
    return ok && failed.empty();
  }
};

// What every connect must find, whatever happened before, once it has read its records: item k
// describes record k (its folder, its name's first 14 bytes, its description), every live file's
// folder resolves and no two live files share a short name. Returns the first broken rule, or "".
inline std::string catalogueInvariant(const std::string& folder) {
  Store s(folder, false);
  if (!s.files) return "connect failed: " + s.error;
  auto& st = *s.files;
  st.awaitFirstRead();
  std::int32_t n = st.recordCount();
  if (st.indexEntries() != n) return "items and records differ";
  std::string idx = st.indexBytes();
  std::int32_t removed = s.dirs.findDirectory(k5::kRemovedFolder);
  std::map<std::string, std::int32_t> shortLive;
  for (std::int32_t k = 1; k < n; ++k) {
    auto item = k5::catalogue::IndexItem::decode(reinterpret_cast<const unsigned char*>(idx.data()) + k * 32);
    if (item.objectId != k) return "item " + std::to_string(k) + " is not object " + std::to_string(k);
    auto r = st.findFile(k);
    if (!r) {
      if (item.directoryId != removed) return "a bad record " + std::to_string(k) + " is live";
      continue;
    }
    if (r->directoryId() != item.directoryId && item.directoryId != removed)
      return "item " + std::to_string(k) + " has another folder than its record";
    if (item.prefix() != r->fileName().substr(0, 14)) return "item " + std::to_string(k) + " has another name than its record";
    if (item.directoryId == removed) continue;
    if (!s.dirs.findDirectory(item.directoryId)) return "item " + std::to_string(k) + "'s folder does not resolve";
    if (st.fileDesc(k) != r->description()) return "item " + std::to_string(k) + "'s description differs from its record's";
    std::string name = r->fileName();
    if (name.size() <= 13) {
      std::string key;
      for (char c : name) key.push_back(static_cast<char>(k5::catalogue::fold(static_cast<unsigned char>(c))));
      if (shortLive.count(key)) return "two live files are named " + name;
      shortLive[key] = k;
    }
  }
  return "";
}

// Disarms the write hook when a test ends, whatever it did.
struct FaultScope {
  ~FaultScope() { pf::faults::disarm(); }
};

}  // namespace k5test
