#pragma once
// The table of folders that hold catalogued files: every folder has a positive id, kept in dirs.dat
// as {int32 id, little-endian; the path, NUL-terminated} entries back to back. New ids come from the
// database's counter oi.dat (one int32, the last id handed out), never at or below the highest id
// the table holds or that a catalogued record names (the file store tells the table those as it
// reads them), so a lost or damaged counter, or a lost table, gives no id twice.
//
// A new folder costs two positioned writes and no wait for the disk: the counter in place, then the
// entry appended to dirs.dat. A kill loses neither; flushData syncs both.
//
// Paths are stored as the callers give them and compare exactly: on Linux /a/Cats and /a/cats are two
// folders. A new folder is appended to dirs.dat at once; flushData syncs it (or rewrites the file
// when a load had to mend it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/random_access_file.h"

namespace k5 {

// The folder of removed files: a soft delete moves a record there.
inline constexpr const char* kRemovedFolder = "NULL:/";
inline constexpr std::int32_t kMaxDirectoryId = 0x7FFFFFF0;

class DirectoryTable {
 public:
  // Reads dirs.dat of a folder (missing: an empty table). A cut last entry, ids of 0 or below,
  // repeated ids or paths are left out and said in *notes; such a table is rewritten whole at the
  // next flush.
  bool load(const std::string& folder, std::vector<std::string>* notes);

  // The id of a path: an existing entry's (a given id is then ignored), or a new entry with the given
  // id or, for 0, the next counter value. 0 when the path cannot be registered (empty, a NUL in it,
  // the id taken or negative, or the entry could not be written).
  std::int32_t addDirectory(std::string_view path, std::int32_t id = 0);
  std::int32_t findDirectory(std::string_view path) const;  // 0: unknown
  std::optional<std::string> findDirectory(std::int32_t id) const;
  bool hasId(std::int32_t id) const;
  std::vector<std::int32_t> ids() const;
  bool renameDirectory(std::string_view from, std::string_view to);
  // The id of "NULL:/", added when missing (0 when it cannot be).
  std::int32_t removedFolderId();
  // An id that something outside the table names (a record's folder): new ids go above it even
  // while the table does not hold it. The caller holds the catalogue lock.
  void noteIdInUse(std::int32_t id) {
    if (id > floor_ && id < kMaxDirectoryId) floor_ = id;
  }
  std::int32_t idsInUseUpTo() const { return floor_; }
  // Syncs dirs.dat (or rewrites it when needed); false when that failed.
  bool flushData();

  std::size_t size() const { return entries_.size(); }
  std::int32_t highestId() const { return highestId_; }
  std::int64_t loadedBytes() const { return loadedBytes_; }
  std::string statusLine() const;
  // The bytes of dirs.dat as a rewrite would write them.
  std::string fileBytes() const;

 private:
  struct Entry {
    std::int32_t id;
    std::string path;
  };
  std::optional<std::int32_t> nextId();
  bool openFile(pf::RandomAccessFile& file, const char* name);
  bool append(const Entry& e);
  void insert(Entry e);

  std::string folder_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> byPath_;
  std::unordered_map<std::int32_t, std::size_t> byId_;
  std::int32_t highestId_ = 0;
  std::int32_t floor_ = 0;  // the highest id named from outside the table
  std::int64_t loadedBytes_ = 0;
  std::int64_t validLength_ = 0;  // dirs.dat bytes that hold whole entries
  bool rewrite_ = false;
  bool unsynced_ = false;  // written since the last sync
  pf::RandomAccessFile file_;
  pf::RandomAccessFile counterFile_;
  std::int32_t counter_ = 0;
};

}  // namespace k5
