// A database folder's catalogue files, connected: the input is files.dat, files.idx, files.ivr,
// descs.dat, descs.fre and dirs.dat, in that order, each ending at a line "--".
#include <cstdint>
#include <string>
#include <vector>

#include "database/directory_table.h"
#include "database/file_store.h"
#include "db_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  static const char* const names[] = {"files.dat", "files.idx", "files.ivr", "descs.dat", "descs.fre", "dirs.dat"};
  for (const char* name : names) {
    std::size_t cut = all.find("\n--\n");
    std::string_view part = all.substr(0, cut);
    all = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 4);
    // A file files.dat must exist for most paths; an empty part for it means none.
    if (part.empty() && std::string_view(name) == "files.dat")
      pf::removeFile(k5fuzz::scratchFolder() + "/files.dat");
    else
      k5fuzz::putFile(name, part);
  }
  k5::DirectoryTable dirs;
  std::vector<std::string> notes;
  if (!dirs.load(k5fuzz::scratchFolder(), &notes)) return 0;
  std::string error;
  k5::StoreConnect how;
  how.askUpgrade = false;
  auto store = k5::FileStore::open(k5fuzz::scratchFolder(), dirs, &error, &notes, how);
  if (!store) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  // The records are read and checked after the connect, and what disagrees is mended then.
  store->awaitFirstRead();
  // Whatever connected has one item per record and works.
  if (store->indexEntries() != store->recordCount()) __builtin_trap();
  for (std::int32_t oi = 1; oi < store->recordCount() && oi < 64; ++oi) {
    std::string name = store->fullName(oi);
    if (!name.empty()) (void)store->findFileOI(name);
    (void)store->fileDesc(oi);
  }
  // The description filter reads the heap in place: it agrees with the texts handed out one by one.
  std::vector<std::uint8_t> every(static_cast<std::size_t>(store->indexEntries()) / 8 + 1, 0xFF);
  const std::vector<std::uint8_t> described =
      store->describedObjects(every.data(), every.size(), [](std::string_view text) { return !text.empty(); });
  for (std::int32_t oi = 1; oi < store->indexEntries() && oi < 64; ++oi) {
    const bool set = described[static_cast<std::size_t>(oi) / 8] >> (oi % 8) & 1;
    if (set == store->fileDesc(oi).empty()) __builtin_trap();
  }
  k5::ZazDiskFile r;
  r.setFileName("fuzz.jpg");
  r.setDirectoryId(dirs.addDirectory("/fuzz/"));
  r.setDescription("fuzzed");
  std::int32_t oi = store->addFile(r);
  if (oi && store->findFileOI("FUZZ.JPG") != oi) __builtin_trap();
  if (!store->flushData().empty()) return 0;
  std::string idx = store->indexBytes();
  store.reset();
  auto again = k5::FileStore::open(k5fuzz::scratchFolder(), dirs, &error, nullptr, how);
  if (again) again->awaitFirstRead();
  if (!again || again->indexBytes() != idx) __builtin_trap();  // a flushed store connects as it was
  return 0;
}
