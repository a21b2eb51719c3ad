// A BBS file list read into an in-memory catalogue, then written out and read back: every
// description stored fits its record, and what the export writes imports again.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "database/file_list.h"
#include "database/memory_catalogue.h"
#include "publish/bbs_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  k5::MemoryDirectoryManager dirs;
  k5::MemoryFileManager files(dirs);
  k5::ZazFileList images;
  for (const char* name : {"cat.gif", "my pic.gif", "README", "a\"b.gif", "x"}) {
    files.catalogue(std::string("/pics/") + name);
    images.add(std::string("/pics/") + name);
  }
  files.catalogue("/pics/old.gif", "GIF", 0, "Kept");
  images.add("/pics/old.gif");

  for (bool onlyNew : {true, false}) {
    k5::BbsImportResult r = k5::bbsImportBytes(files, list, onlyNew);
    const k5::BbsImportCounts& c = r.counts;
    if (c.used + c.unknown + c.skipped != c.total) __builtin_trap();
    if (r.ok() == (r.outcome == k5::BbsOutcome::BadData) || r.message.empty()) __builtin_trap();
  }
  for (int i = 0; i < images.count(); ++i) {
    std::string d = files.fileDesc(files.findFileOI(k5::fileName(images.path(i))));
    if (d.size() > 127 || d.find('\0') != std::string::npos) __builtin_trap();
  }

  // Whatever was stored goes out as one line a file and comes back as it was.
  k5::BbsExportCounts counts;
  std::string lines = k5::bbsExportLines(files, images, {.quoteNames = true, .skipSpaces = false, .saveNoDescription = true}, &counts);
  k5::MemoryDirectoryManager dirs2;
  k5::MemoryFileManager back(dirs2);
  for (int i = 0; i < images.count(); ++i) back.catalogue(images.path(i));
  k5::BbsImportResult r = k5::bbsImportBytes(back, lines, false);
  if (!r.ok() || r.counts.total != counts.toSave) __builtin_trap();
  for (int i = 0; i < images.count(); ++i) {
    std::string name = k5::fileName(images.path(i));
    std::string want = files.fileDesc(files.findFileOI(name)), got = back.fileDesc(back.findFileOI(name));
    // Line ends inside a description go out as blanks; "no description" is no description.
    bool lineEnd = want.find_first_of("\r\n") != std::string::npos;
    if (!lineEnd && want != "no description" && want != got) __builtin_trap();
  }
  return 0;
}
