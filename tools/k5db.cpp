// k5db: the image database from the command line, a developer aid for tests and benchmarks, not a
// user feature. Each command connects the folder through the program's own data layer (and so its
// lock: a folder another program holds is refused), works, flushes and disconnects.
//
//   k5db create DIR              a new database in DIR (made when missing), thumbnails in DIR/icons
//   k5db connect DIR [SECONDS]   connect, print the connect's report, hold SECONDS (SIGINT or
//                                SIGTERM end the hold early), flush
//   k5db add DIR FILE...         catalogue the files as the browser's Scan does: a thumbnail load of
//                                each on the loaders' workers, the record, the thumbnail file
//   k5db find DIR NAME           the full path of the catalogued file of that name
//   k5db search DIR PATTERN      the full path of every catalogued file whose name matches, one a line
//   k5db check DIR               the connect's report, then a check of every record, folder and bit file
//
// Exit status: 0 done; 1 refused, damaged or not found (the reason on stderr); 2 bad arguments.

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/database.h"
#include "database/directory.h"
#include "database/file_list.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "image/thumbnails.h"
#include "platform/os/files.h"

#include "tool_loop.h"

using namespace k5;

namespace {

constexpr int kDone = 0, kFailed = 1, kBadArguments = 2;
// Thumbnail loads in flight at once: enough to keep every core decoding, few enough that the
// finished thumbnails waiting for their record stay small.
constexpr std::size_t kLoadsInFlight = 64;

int usage() {
  std::fprintf(stderr,
               "usage: k5db create DIR\n"
               "       k5db connect DIR [SECONDS]\n"
               "       k5db add DIR FILE...\n"
               "       k5db find DIR NAME\n"
               "       k5db search DIR PATTERN\n"
               "       k5db check DIR\n");
  return kBadArguments;
}

void say(const std::string& text) { std::fprintf(stderr, "k5db: %s\n", text.c_str()); }

std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return fullName(pf::currentFolder(), path);
}

// The program's shell as far as the data layer and the thumbnail step need it.
struct Shell {
  Shell() {
    _options = &options;
    _library = &registry;
    _exec = &exec;
    registerImageEventHandlers(exec);
    // Loads and thumbnail writes on their workers, as in the program.
    options.set("multitasking", 1);
  }
  ~Shell() {
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
  }
  ZazOptions options;
  library registry;
  TaskCommandHandler exec;
};

// The database connected for one command, disconnected as the program disconnects it: withdrawn
// from the globals, flushed, closed.
class Connection {
 public:
  bool open(const std::string& folder) {
    ConnectFailure failure;
    db_ = ZazDatabase::connect(folder, &failure);
    if (!db_) say(failure.text);
    return db_ != nullptr;
  }
  ZazDatabase& db() { return *db_; }
  // False when a file could not be written (named on stderr).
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
  std::unique_ptr<ZazDatabase> db_;
};

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int create(const std::string& folder) {
  if (pf::fileExists(fullName(folder, "info.dat"))) {
    say(folder + " holds a database already.");
    return kFailed;
  }
  if (!pf::isFolder(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
    say(folder + ": " + std::strerror(errno));
    return kFailed;
  }
  std::string icons = fullName(folder, "icons");
  if (!pf::isFolder(icons) && ::mkdir(icons.c_str(), 0777) != 0) {
    say(icons + ": " + std::strerror(errno));
    return kFailed;
  }
  Connection c;
  if (!c.open(folder)) return kFailed;
  c.db().setIconPath(icons);
  return c.close() ? kDone : kFailed;
}

// Holds until the time is up or SIGINT or SIGTERM arrives.
void hold(double seconds) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(seconds);
  until.tv_nsec += static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left = (until.tv_sec - now.tv_sec) * 1000000000LL + (until.tv_nsec - now.tv_nsec);
    if (left <= 0) return;
    timespec wait{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    int got = sigtimedwait(&set, nullptr, &wait);
    if (got == SIGINT || got == SIGTERM) return;
    if (got < 0 && errno != EINTR) return;  // EAGAIN: the time is up
  }
}

int connectAndHold(const std::string& folder, double seconds) {
  // The signals wait for sigtimedwait instead of ending the process before its flush.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  Connection c;
  if (!c.open(folder)) return kFailed;
  printLines(c.db().connectLines());
  if (seconds > 0) hold(seconds);
  return c.close() ? kDone : kFailed;
}

int add(const std::string& folder, const std::vector<std::string>& files) {
  static k5tools::ToolLoop loop;  // workers may post to it until the process ends
  Shell shell;
  Connection c;
  if (!c.open(folder)) return kFailed;
  int result = kDone;
  std::vector<std::string> paths;
  for (const std::string& f : files) {
    std::string path = absolute(f);
    if (!pf::fileExists(path) || pf::isFolder(path)) {
      say(f + ": no such file.");
      result = kFailed;
      continue;
    }
    paths.push_back(path);
  }

  // Thumbnail loads as a grid starts them: on the loaders' pool, each keeper let go once its
  // thumbnail is in; the record and the thumbnail write follow from the load's event.
  std::vector<std::unique_ptr<image_keeper>> inFlight;
  std::size_t next = 0;
  // Lets go of the finished keepers and starts loads up to the limit; true while any is under way.
  auto loadsUnderWay = [&] {
    std::erase_if(inFlight, [](const std::unique_ptr<image_keeper>& k) { return !k->isBusy(); });
    while (next < paths.size() && inFlight.size() < kLoadsInFlight) {
      inFlight.push_back(std::make_unique<image_keeper>());
      inFlight.back()->load(paths[next++], true, false);
    }
    return !inFlight.empty();
  };
  loop.serveUntil([&] { return !loadsUnderWay() && runningTasks() == 0 && pendingEventCount() == 0; });

  ZazDatabase& db = c.db();
  std::string icons = db.iconPath();
  for (const std::string& path : paths) {
    std::int32_t oi = db.findFileOI(fileName(path));
    auto record = oi ? db.files().findFile(oi) : std::nullopt;
    auto folderOf = record ? db.directories().findDirectory(record->directoryId()) : std::nullopt;
    if (!record || folderOf.value_or("") != filePath(path) || record->formatName().empty()) {
      say(path + ": not catalogued (no picture could be read from it).");
      result = kFailed;
      continue;
    }
    if (icons.empty()) continue;
    std::string thumbnail;
    {
      std::shared_lock gate(databaseGate());
      thumbnail = iconFullName(path);
    }
    if (!pf::fileExists(thumbnail)) {
      say(path + ": its thumbnail " + thumbnail + " could not be written.");
      result = kFailed;
    }
  }
  if (!c.close()) result = kFailed;
  return result;
}

// The full path of a record, "" for a removed file or an unknown folder.
std::string pathOf(ZazDatabase& db, const ZazDiskFile& record) {
  auto folder = db.directories().findDirectory(record.directoryId());
  if (!folder || *folder == "NULL:/") return "";
  return fullName(*folder, record.fileName());
}

int find(const std::string& folder, const std::string& name) {
  Connection c;
  if (!c.open(folder)) return kFailed;
  ZazDatabase& db = c.db();
  std::int32_t oi = db.findFileOI(name);
  auto record = oi ? db.files().findFile(oi) : std::nullopt;
  std::string path = record ? pathOf(db, *record) : "";
  if (!path.empty()) std::printf("%s\n", path.c_str());
  bool flushed = c.close();
  if (path.empty()) {
    say(name + ": not catalogued.");
    return kFailed;
  }
  return flushed ? kDone : kFailed;
}

int search(const std::string& folder, const std::string& pattern) {
  Connection c;
  if (!c.open(folder)) return kFailed;
  ZazFileList list;
  c.db().files().matchFile(pattern, list, nullptr, 0, false);
  for (int i = 0; i < list.count(); ++i) std::printf("%s\n", list.path(i));
  bool flushed = c.close();
  if (list.count() == 0) {
    say(pattern + ": no catalogued file matches.");
    return kFailed;
  }
  return flushed ? kDone : kFailed;
}

// What the connect mended, and every record, its folder and name, and every bit file.
int check(const std::string& folder) {
  Connection c;
  if (!c.open(folder)) return kFailed;
  ZazDatabase& db = c.db();
  printLines(db.connectLines());
  std::vector<std::string> faults = db.connectNotes();
  ZazFileManager& files = db.files();
  // The records are read after the connect and checked against the index; what disagreed is
  // mended then, and said as the connect's own mends are.
  std::vector<std::string> later = files.awaitFirstRead();
  printLines(later);
  faults.insert(faults.end(), later.begin(), later.end());
  const std::int32_t entries = files.indexEntries();
  for (std::int32_t oi = 1; oi < entries && faults.size() < 100; ++oi) {
    auto record = files.findFile(oi);
    std::string at = "object " + std::to_string(oi);
    if (!record) {
      faults.push_back(at + ": its record cannot be read.");
      continue;
    }
    if (record->objectId() != oi) faults.push_back(at + ": its record says object " + std::to_string(record->objectId()) + ".");
    std::string name = record->fileName();
    if (name.empty()) {
      faults.push_back(at + ": its record has no name.");
    } else if (files.findFileOI(name) == 0) {
      faults.push_back(at + ": the name index does not find \"" + name + "\".");
    }
    if (!db.directories().findDirectory(record->directoryId()))
      faults.push_back(at + ": its folder " + std::to_string(record->directoryId()) + " is not in the folder table.");
  }
  ZazBitManager& bits = db.bits();
  for (int i = 0; i < bits.count(); ++i) {
    std::string file = fullName(folder, bits.bitFileName(i));
    auto size = pf::fileSize(file);
    if (bits.bitCount() > 0 && (!size || *size < (bits.bitCount() + 7) / 8))
      faults.push_back(file + ": shorter than the " + std::to_string(bits.bitCount()) + " bits of attribute \"" + bits.name(i) + "\".");
  }
  bool flushed = c.close();
  for (const std::string& f : faults) say(f);
  if (!faults.empty()) return kFailed;
  std::printf("%d files, no fault found.\n", entries > 0 ? entries - 1 : 0);
  return flushed ? kDone : kFailed;
}

bool parseSeconds(const char* text, double* seconds) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (errno || end == text || *end || !(v >= 0) || v > 1e7) return false;
  *seconds = v;
  return true;
}

}  // namespace

// Only create makes a database: the other commands refuse a folder that holds none, where a connect
// would make one.
bool holdsDatabase(const std::string& folder) {
  for (const char* f : {"info.dat", "files.dat", "dirs.dat", "attrs.dat"})
    if (pf::fileExists(fullName(folder, f))) return true;
  say(folder + " holds no database.");
  return false;
}

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1], folder = absolute(argv[2]);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (command == "create" && argc == 3) return create(folder);
  bool known = (command == "connect" && (argc == 3 || argc == 4)) || (command == "add" && argc >= 4) ||
               ((command == "find" || command == "search") && argc == 4) || (command == "check" && argc == 3);
  if (!known) return usage();
  if (!holdsDatabase(folder)) return kFailed;
  if (command == "connect" && (argc == 3 || argc == 4)) {
    double seconds = 0;
    if (argc == 4 && !parseSeconds(argv[3], &seconds)) return usage();
    return connectAndHold(folder, seconds);
  }
  if (command == "add" && argc >= 4) return add(folder, std::vector<std::string>(argv + 3, argv + argc));
  if (command == "find" && argc == 4) return find(folder, argv[3]);
  if (command == "search" && argc == 4) return search(folder, argv[3]);
  return check(folder);
}
