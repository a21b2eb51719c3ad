// Folder listings on a removable medium and catalogue matches, each beside the standard tools doing
// the same whole job in the same run, printing ratios (ours / theirs; below 1 is faster).
//
// Listings: MEDIUM:/dir of N empty files, warm, against std::filesystem::directory_iterator
// collecting the same paths, against the plain folder's listing (what the medium check adds), and as
// whole processes against find DIR -maxdepth 1 -type f.
// Matches: the made-up catalogues of the tests (70 % long names), into a file list, f14 on and off,
// against a match_tiny loop over a vector of the names building the same paths and against SQLite's
// indexed name GLOB ?.
//
//   media_bench [listing counts...] [-- match counts...]   (default 10000 100000 -- 100000 1000000)
// The whole listing process is media_list (media_list.cpp), found beside this program.

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "best_time.h"
#include "catalogue_generator.h"
#include "media_list.h"
#include "core/paths.h"
#include "database/catalogue_store.h"
#include "database/database.h"
#include "database/directory.h"
#include "database/file_list.h"
#include "platform/os/files.h"
#include "platform/os/mounts.h"

extern char** environ;

using bench::best;

namespace {

void row(const char* what, double ours, double theirs, double goal) {
  std::printf("  %-52s %9.5f s %9.5f s  ratio %.2f  (goal %.2f%s)\n", what, ours, theirs, ours / theirs, goal,
              ours / theirs <= goal ? "" : ", missed");
}

void fakeMount(const std::string& point) { k5bench::fakeMount(point); }
std::unique_ptr<k5::ZazDatabase> connectWithMedium(const std::string& dbFolder, const std::string& mountPoint) {
  return k5bench::connectWithMedium(dbFolder, mountPoint);
}

double wholeProcess(int runs, std::vector<std::string> argv) {
  return best(runs, [&] {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
  });
}

void listings(int n, const std::string& base, const char* self, double& perEntry) {
  std::printf("\nListing MEDIUM:/dir of %d files (warm, best of 7)          ours       theirs\n", n);
  std::string root = base + "/stick" + std::to_string(n), dir = root + "/dir", dbFolder = base + "/db" + std::to_string(n);
  if (!pf::isFolder(dir)) {
    pf::makeFolder(dir);
    for (int i = 0; i < n; ++i) {
      int fd = ::open((dir + "/IMG_" + std::to_string(100000 + i) + ".jpg").c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  pf::makeFolder(dbFolder);
  fakeMount(root);
  auto db = connectWithMedium(dbFolder, root);
  if (!db) return;
  int count = 0;
  double ours = best(7, [&] {
    k5::ZazDirectory listing("MEDIUM:/dir");
    count = listing.list()->count();
  });
  if (count != n) std::printf("  (listed %d of %d)\n", count, n);
  double plain = best(7, [&] {
    k5::ZazDirectory listing(dir);
    count = listing.list()->count();
  });
  double iterator = best(7, [&] {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') paths.push_back("MEDIUM:/dir/" + e.path().filename().string());
  });
  row("ZazDirectory / directory_iterator collecting paths", ours, iterator, 1.3);
  row("MEDIUM:/dir / the plain folder (the medium check)", ours, plain, 1.05);
  double wholeOurs = wholeProcess(7, {std::string(self), dbFolder, root, "MEDIUM:/dir"});
  double wholeFind = wholeProcess(7, {"find", dir, "-maxdepth", "1", "-type", "f"});
  row("whole process / find DIR -maxdepth 1 -type f", wholeOurs, wholeFind, 1.0);
  perEntry = ours / n;
  std::printf("  per entry %.1f ns\n", perEntry * 1e9);
  pf::setMountInfoSource({});
}

struct Sql {
  sqlite3* db = nullptr;
  explicit Sql(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~Sql() { sqlite3_close(db); }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

void matches(int n, const std::string& base) {
  std::printf("\nmatchFile into a list over %d items (best of 5)               ours       theirs\n", n);
  std::string folder = base + "/cat" + std::to_string(n);
  std::filesystem::remove_all(folder);
  pf::makeFolder(folder);
  auto g = k5test::generateCatalogue(folder, n);
  std::string error;
  auto parts = k5::openCatalogueStore(folder, &error);
  if (!parts) {
    std::fprintf(stderr, "store: %s\n", error.c_str());
    return;
  }
  auto& files = static_cast<k5::CatalogueFileManager&>(*parts->files);

  // The plain loop walks the names in the store's order, as a match does.
  std::vector<std::int32_t> order;
  {
    k5::ZazFileList all;
    files.matchFile("*", all, nullptr, 0, false);
    for (int i = 0; i < all.count(); ++i) order.push_back(all.item(i).oi);
  }
  Sql sql(folder + "/sqlite.db");
  sql.exec("CREATE TABLE files(id INTEGER PRIMARY KEY, dir INTEGER, name TEXT)");
  sql.exec("BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(sql.db, "INSERT INTO files VALUES(?, ?, ?)", -1, &ins, nullptr);
  for (std::size_t oi = 1; oi < g.names.size(); ++oi) {
    sqlite3_bind_int(ins, 1, static_cast<int>(oi));
    sqlite3_bind_int(ins, 2, g.folderOf[oi]);
    sqlite3_bind_text(ins, 3, g.names[oi].c_str(), -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sql.exec("COMMIT");
  sql.exec("CREATE INDEX name_idx ON files(name)");
  sqlite3_stmt* glob = nullptr;
  sqlite3_prepare_v2(sql.db, "SELECT id, dir, name FROM files WHERE name GLOB ?", -1, &glob, nullptr);

  std::string exactLong;
  for (std::size_t oi = 1; oi < g.names.size() && exactLong.empty(); ++oi)
    if (g.names[oi].size() > 13) exactLong = g.names[oi];
  struct Case {
    std::string pattern;
    bool againstLoop;
  } cases[] = {{"*", true}, {"*.jpg", true}, {"s00001*", false}, {exactLong, false}};

  std::int64_t readBefore = files.store().recordsRead();
  for (int flag : {0, 1}) {
    k5::f14 = flag;
    for (const Case& c : cases) {
      int hits = 0;
      double ours = best(5, [&] {
        k5::ZazFileList list;
        files.matchFile(c.pattern, list, nullptr, 0, false);
        hits = list.count();
      });
      double loop = best(5, [&] {
        std::vector<std::string> paths;
        for (std::int32_t oi : order) {
          const std::string& name = g.names[static_cast<std::size_t>(oi)];
          std::string_view compared = name;
          if (flag && compared.size() > 14) compared = compared.substr(0, 14);
          if (c.pattern == "*" || k5::match_tiny(compared, c.pattern))
            paths.push_back(k5::fullName(g.folders[static_cast<std::size_t>(g.folderOf[static_cast<std::size_t>(oi)] - 1)], name));
        }
      });
      int theirHits = 0;
      double sqlite = best(5, [&] {
        std::vector<std::string> paths;
        sqlite3_bind_text(glob, 1, c.pattern.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(glob) == SQLITE_ROW) {
          auto dir = sqlite3_column_int(glob, 1);
          auto name = reinterpret_cast<const char*>(sqlite3_column_text(glob, 2));
          paths.push_back(k5::fullName(g.folders[static_cast<std::size_t>(dir - 1)], name));
        }
        sqlite3_reset(glob);
        theirHits = static_cast<int>(paths.size());
      });
      std::string label = "\"" + (c.pattern.size() > 20 ? c.pattern.substr(0, 17) + "..." : c.pattern) + "\" f14 " +
                          std::to_string(flag) + " (" + std::to_string(hits) + " hits)";
      if (c.againstLoop) row((label + " / loop").c_str(), ours, loop, 1.2);
      row((label + " / SQLite GLOB").c_str(), ours, sqlite, 1.0);
      if (!flag && theirHits != hits) std::printf("    (SQLite found %d)\n", theirHits);
    }
  }
  k5::f14 = 0;
  std::printf("  files.dat records read by the matches: %lld\n", static_cast<long long>(files.store().recordsRead() - readBefore));

  // A lookup every millisecond from another thread (the presentation thread's findFileOI) while
  // "*" runs: the longest it waited for the catalogue lock, beside its own time alone. Held by the
  // caller, the lock cannot be let go between slices: that is how a match without slices behaves.
  auto lookupWaits = [&](bool callerHolds) {
    std::atomic<bool> running{true};
    double longest = 0;
    int lookups = 0;
    std::thread prober([&] {
      while (running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto t0 = std::chrono::steady_clock::now();
        if (files.findFileOI(exactLong) == 0) std::printf("    (lookup failed)\n");
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ++lookups;
      }
    });
    for (int run = 0; run < 3; ++run) {
      k5::ZazFileList list;
      if (callerHolds) files.store().lock();
      files.matchFile("*", list, nullptr, 0, false);
      if (callerHolds) files.store().unlock();
    }
    running = false;
    prober.join();
    return std::pair(longest, lookups);
  };
  double alone = best(50, [&] { files.findFileOI(exactLong); });
  auto [sliced, count] = lookupWaits(false);
  auto [whole, count2] = lookupWaits(true);
  std::printf("  findFileOI every 1 ms during three \"*\" matches: longest %.2f ms (%d lookups; alone %.4f ms; goal 2 ms + alone)%s\n",
              sliced * 1e3, count, alone * 1e3, sliced <= 0.002 + alone ? "" : ", missed");
  std::printf("  the same with the lock held for the whole match: longest %.2f ms (%d lookups)\n", whole * 1e3, count2);
  sqlite3_finalize(glob);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> listCounts, matchCounts;
  bool second = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      second = true;
      continue;
    }
    (second ? matchCounts : listCounts).push_back(std::atoi(argv[i]));
  }
  if (argc == 1) listCounts = {10000, 100000}, matchCounts = {100000, 1000000};
  std::string base = (std::filesystem::temp_directory_path() / "k5_media_bench").string();
  pf::makeFolder(base);
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  self[len > 0 ? len : 0] = 0;
  std::strcpy(std::strrchr(self, '/') + 1, "media_list");
  std::vector<double> perEntry;
  for (int n : listCounts) {
    double p = 0;
    listings(n, base, self, p);
    perEntry.push_back(p);
  }
  if (perEntry.size() >= 2 && perEntry[0] > 0)
    std::printf("\n  per entry, %d files / %d files: %.2f (goal within 20 %%)\n", listCounts.back(), listCounts.front(),
                perEntry.back() / perEntry.front());
  for (int n : matchCounts) matches(n, base);
  std::filesystem::remove_all(base);
  return 0;
}
