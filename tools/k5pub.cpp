// k5pub: publishing from the command line, a developer aid for tests and benchmarks, not a user
// feature. It runs the code the publishing windows run, headless, on a database folder connected
// through the program's own data layer (and its lock), flushed at exit.
//
//   k5pub catalogue DB FILE...                          records each file by its name and folder (no
//                                                       description, no thumbnail); DB is made when
//                                                       missing, and an empty folder becomes a new
//                                                       database
//   k5pub bbs-report DB [KEY=VALUE...] [--] FILE...     the export window's Report: prints the total,
//                                                       the described files and the names to save
//   k5pub bbs-export DB LIST [KEY=VALUE...] [--] FILE...
//                                                       the export window's save into the BBS list LIST
//   k5pub bbs-import DB LIST [bbsImportOnlyNew=0|1]     the import window's OK
//   k5pub web DB [KEY=VALUE...] [--] IMAGE...           the web catalogue window's Create Web Pages
//                                                       on the images in this order: prints every
//                                                       message and then the last status; KEY=VALUE
//                                                       are the window's web* fields; DB may be an
//                                                       empty folder, which becomes a new database
//
// KEY=VALUE are the export window's settings (bbsFileReplace, bbsFileAppend, bbsFileQuoteNames,
// bbsFileOnly83, bbsFileSkipSpaces, bbsFileSaveNoDesc); the window's defaults stand for those not
// given. A FILE written @PATHS stands for the paths listed in the file PATHS, one a line. DB "-"
// connects no database. The BBS commands print on standard output the text of the message the
// window would show (bbs-report its three counts, blank-separated); why a database could not be
// connected goes to standard error.
//
// Exit status: 0 after "Export done.", a report, an import summary or a web catalogue that ended
// with "Done."; 1 after an error; 2 bad arguments. K5PUB_THREADS sets the web catalogue's icon
// workers (one per core without it); with K5PUB_TIMES set, web prints the time of its pages and of
// its icons on standard error.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/paths.h"
#include "database/database.h"
#include "database/file_list.h"
#include "platform/os/files.h"
#include "publish/bbs_list.h"
#include "publish/web_catalogue.h"

using namespace k5;

namespace {

constexpr int kDone = 0, kFailed = 1, kBadArguments = 2;

int usage() {
  std::fprintf(stderr,
               "usage: k5pub catalogue DB FILE...\n"
               "       k5pub bbs-report DB [KEY=VALUE...] [--] FILE...\n"
               "       k5pub bbs-export DB LIST [KEY=VALUE...] [--] FILE...\n"
               "       k5pub bbs-import DB LIST [bbsImportOnlyNew=0|1]\n"
               "       k5pub web DB [KEY=VALUE...] [--] IMAGE...\n"
               "DB \"-\" connects no database; @PATHS reads file paths from PATHS, one a line.\n");
  return kBadArguments;
}

void say(const std::string& text) { std::fprintf(stderr, "k5pub: %s\n", text.c_str()); }

void print(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return fullName(pf::currentFolder(), path);
}

// The database of one command, disconnected as the program disconnects it: withdrawn from the
// globals, flushed, closed. Without a folder ("-") it connects none.
class Connection {
 public:
  bool open(const std::string& folder, bool mayCreate) {
    if (folder == "-") return true;
    std::string path = absolute(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!mayCreate && !holdsDatabase(path)) {
      say(path + " holds no database.");
      return false;
    }
    if (mayCreate && !pf::isFolder(path) && !pf::makeFolder(path)) {
      say(path + ": the folder could not be made.");
      return false;
    }
    ConnectFailure failure;
    db_ = ZazDatabase::connect(path, &failure);
    if (!db_) say(failure.text);
    return db_ != nullptr;
  }
  ZazDatabase* db() { return db_.get(); }
  ZazFileManager* files() { return db_ ? &db_->files() : nullptr; }
  bool close() {
    if (!db_) return true;
    db_->withdraw();
    std::vector<std::string> failed = db_->flushData();
    db_.reset();
    for (const std::string& f : failed) say(f + ": could not be written.");
    return failed.empty();
  }
  ~Connection() { close(); }

 private:
  static bool holdsDatabase(const std::string& folder) {
    for (const char* f : {"info.dat", "files.dat", "dirs.dat", "attrs.dat"})
      if (pf::fileExists(fullName(folder, f))) return true;
    return false;
  }
  std::unique_ptr<ZazDatabase> db_;
};

bool isWebKey(const std::string& key) {
  WebCatalogueSettings s;
  for (const auto& [k, field] : s.fields())
    if (key == k) return true;
  return false;
}

bool isFolderEmpty(const std::string& folder) {
  auto entries = pf::listFolder(folder, pf::FolderDetail::Types);
  return entries && entries->empty();
}

bool isExportKey(const std::string& key) {
  for (const char* k : {kBbsFileReplaceKey, kBbsFileAppendKey, kBbsFileQuoteNamesKey, kBbsFileOnly83Key,
                        kBbsFileSkipSpacesKey, kBbsFileSaveNoDescKey})
    if (key == k) return true;
  return false;
}

// The settings among the arguments from `at`, up to "--" or the first that is none; false for a
// setting the command does not know.
bool readSettings(int argc, char** argv, int& at, ZazOptions& settings, bool web = false) {
  for (; at < argc; ++at) {
    std::string arg = argv[at];
    if (arg == "--") {
      ++at;
      return true;
    }
    std::size_t equals = arg.find('=');
    if (equals == std::string::npos || arg.compare(0, 3, web ? "web" : "bbs") != 0) return true;
    std::string key = arg.substr(0, equals);
    if (web ? !isWebKey(key) : !isExportKey(key)) {
      say(key + ": no such setting.");
      return false;
    }
    settings.set(key, arg.substr(equals + 1));
  }
  return true;
}

// The files named from `at` on, in order.
bool readFiles(int argc, char** argv, int at, ZazFileList& list) {
  for (; at < argc; ++at) {
    std::string arg = argv[at];
    if (arg.size() > 1 && arg.front() == '@') {
      if (!list.loadAs(arg.substr(1))) {
        say(arg.substr(1) + ": the list of paths cannot be read.");
        return false;
      }
    } else if (!list.add(arg)) {
      say(arg + ": the path is too long.");
      return false;
    }
  }
  return true;
}

int catalogue(Connection& c, const ZazFileList& files) {
  ZazDatabase* db = c.db();
  if (!db) {
    print(kNoDatabaseText);
    return kFailed;
  }
  int result = kDone;
  for (int i = 0; i < files.count(); ++i) {
    std::string path = absolute(files.path(i));
    ZazDiskFile record;
    if (!record.setFileName(fileName(path))) {
      say(path + ": the name is too long for a record.");
      result = kFailed;
      continue;
    }
    std::int32_t folder = db->directories().addDirectory(filePath(path));
    bool stored = false;
    // A name the database knows already is that file again: it moves to this folder and keeps its
    // description.
    if (std::int32_t oi = db->files().findFileOI(record.fileName())) {
      if (auto known = db->files().findFile(oi)) {
        known->setDirectoryId(folder);
        stored = db->files().updateFileInfo(*known, false);
      }
    } else {
      record.setDirectoryId(folder);
      stored = folder != 0 && db->files().addFile(record) != 0;
    }
    if (!stored) {
      say(path + ": not catalogued.");
      result = kFailed;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1], folder = argv[2];
  ZazOptions settings;
  ZazFileList files;
  Connection c;
  int result = kFailed;
  if (command == "catalogue") {
    if (argc < 4 || !readFiles(argc, argv, 3, files)) return usage();
    if (!c.open(folder, true)) return kFailed;
    result = catalogue(c, files);
  } else if (command == "bbs-report") {
    int at = 3;
    if (!readSettings(argc, argv, at, settings) || at >= argc) return usage();
    if (!readFiles(argc, argv, at, files)) return kFailed;
    if (!c.open(folder, false)) return kFailed;
    BbsExportResult r = bbsReport(c.files(), files, bbsExportOptions(settings));
    if (r.ok())
      print(std::to_string(r.counts.total) + " " + std::to_string(r.counts.described) + " " + std::to_string(r.counts.toSave));
    else
      print(r.message);
    result = r.ok() ? kDone : kFailed;
  } else if (command == "bbs-export") {
    int at = 4;
    if (argc < 5 || !readSettings(argc, argv, at, settings) || at >= argc) return usage();
    if (!readFiles(argc, argv, at, files)) return kFailed;
    if (!c.open(folder, false)) return kFailed;
    BbsExportResult r = bbsSave(c.files(), files, bbsExportOptions(settings), argv[3]);
    print(r.message);
    result = r.ok() ? kDone : kFailed;
  } else if (command == "bbs-import") {
    if (argc < 4 || argc > 5) return usage();
    bool onlyNew = true;
    if (argc == 5) {
      std::string arg = argv[4];
      if (arg != std::string(kBbsImportOnlyNewKey) + "=0" && arg != std::string(kBbsImportOnlyNewKey) + "=1") return usage();
      onlyNew = arg.back() == '1';
    }
    if (!c.open(folder, false)) return kFailed;
    BbsImportResult r = bbsImport(c.files(), argv[3], onlyNew);
    print(r.message);
    result = r.ok() ? kDone : kFailed;
  } else if (command == "web") {
    int at = 3;
    if (!readSettings(argc, argv, at, settings, true) || at >= argc) return usage();
    if (!readFiles(argc, argv, at, files)) return kFailed;
    const std::string path = absolute(folder);
    if (!c.open(folder, folder != "-" && pf::isFolder(path) && isFolderEmpty(path))) return kFailed;
    WebCatalogueResult r = createWebCatalogue(files, WebCatalogueSettings::fromOptions(settings), c.db() != nullptr, {});
    for (const std::string& m : r.messages) print(m);
    if (!r.lastStatus.empty()) print(r.lastStatus);
    if (std::getenv("K5PUB_TIMES"))
      std::fprintf(stderr, "pages %.3f s, icons %.3f s\n", r.pagesSeconds, r.iconsSeconds);
    result = r.done ? kDone : kFailed;
  } else {
    return usage();
  }
  if (!c.close()) result = kFailed;
  return result;
}
