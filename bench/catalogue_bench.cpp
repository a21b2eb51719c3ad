// The catalogue store beside SQLite doing the same whole jobs on the same rows, in one run, printing
// ratios (ours / SQLite's; below 1 is faster). SQLite runs as a kill-safe store like ours: WAL,
// synchronous=NORMAL, a NOCASE index on the name; the flush is set against a commit with
// synchronous=FULL. The catalogues are the made-up ones of the tests (70 % long names in runs of 1,
// 100 and 1,000; half described; n / 100 folders).
//
// Right after a connect (ours) and a fresh open (SQLite), each from its own start, warm and cold
// (the database files dropped from memory with posix_fadvise DONTNEED first), with goals:
//   connect / SQLite's open and its read of the name index in order        <= 1.5
//   the first lookup of every name of a mix of 20,000 (short, runs of 1, 100, 1,000)
//                                                           warm <= 1.0, cold <= 2.0
//   a substring search of the names                         warm <= 1.5, cold <= 3.0
//   the longest single lookup meanwhile (the presentation thread's)          <= 16 ms
// Then the whole process through tools/k5db (or $K5DB) beside the sqlite3 shell (no goal: the
// shell reads two or three pages where a connect reads the whole name index).
// The ratios are gathered at the end of the output.
//
//   catalogue_bench [COUNT...]    (default 10000 100000 1000000)

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_generator.h"
#include "core/paths.h"
#include "database/directory_table.h"
#include "database/file_store.h"
#include "platform/os/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double time(const std::function<void()>& body) {
  auto t0 = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

long long procIo(const char* key) {
  auto io = pf::readFile("/proc/self/io");
  if (!io) return 0;
  auto at = io->find(key);
  return at == std::string::npos ? 0 : std::atoll(io->c_str() + at + std::strlen(key) + 2);
}

long long rssBytes() {
  auto statm = pf::readFile("/proc/self/statm");
  long pages = 0, rss = 0;
  if (statm) std::sscanf(statm->c_str(), "%ld %ld", &pages, &rss);
  return static_cast<long long>(rss) * sysconf(_SC_PAGESIZE);
}

void row(const char* what, double ours, double theirs, const char* unit = "s") {
  std::printf("  %-44s %10.4f %s %10.4f %s  ratio %.2f\n", what, ours, unit, theirs, unit, ours / theirs);
}

struct Sql {
  sqlite3* db = nullptr;
  explicit Sql(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
  }
  ~Sql() { sqlite3_close(db); }
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
      sqlite3_free(error);
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
};

constexpr const char* kInsert =
    "INSERT INTO files(id, dir, name, width, height, depth, iw, ih, size, format, descr, s1, s2, s3, access) "
    "VALUES(?, ?, ?, 640, 480, 24, 140, 105, ?, 'JPEG', ?, 0, 0, 0, 0)";

void fillSql(Sql& sql, const k5test::GeneratedCatalogue& g) {
  sql.exec("CREATE TABLE files(id INTEGER PRIMARY KEY, dir INTEGER, name TEXT, width INTEGER, height INTEGER, depth INTEGER, "
           "iw INTEGER, ih INTEGER, size INTEGER, format TEXT, descr TEXT, s1 INTEGER, s2 INTEGER, s3 INTEGER, access INTEGER)");
  sql.exec("BEGIN");
  sqlite3_stmt* ins = sql.prepare(kInsert);
  for (std::size_t oi = 1; oi < g.names.size(); ++oi) {
    sqlite3_bind_int(ins, 1, static_cast<int>(oi));
    sqlite3_bind_int(ins, 2, g.folderOf[oi]);
    sqlite3_bind_text(ins, 3, g.names[oi].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 4, static_cast<int>(100000 + oi));
    sqlite3_bind_text(ins, 5, g.descriptions[oi].c_str(), -1, SQLITE_STATIC);
    // A short disk leaves SQLite's catalogue short, and every figure against it wrong.
    if (sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite: row %zu could not be inserted: %s\n", oi, sqlite3_errmsg(sql.db));
      std::exit(1);
    }
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sql.exec("COMMIT");
}

struct Opened {
  k5::DirectoryTable dirs;
  std::unique_ptr<k5::FileStore> store;
};

std::unique_ptr<Opened> open(const std::string& folder) {
  auto o = std::make_unique<Opened>();
  o->dirs.load(folder, nullptr);
  std::string error;
  o->store = k5::FileStore::open(folder, o->dirs, &error, nullptr);
  if (!o->store) std::fprintf(stderr, "connect: %s\n", error.c_str());
  return o;
}

struct Figures {
  double rebuildPerRecord = 0, lookupLong1000 = 0, lookupShort = 0, addNew = 0;
  std::vector<std::string> goals;  // "what: ratio (goal g)" of the rows right after a connect
};

void goalRow(Figures& f, const std::string& what, double ours, double theirs, double goal, const char* unit = "s") {
  double ratio = ours / theirs;
  std::printf("  %-52s %10.4f %s %10.4f %s  ratio %.2f  (goal %.2f%s)\n", what.c_str(), ours, unit, theirs, unit, ratio, goal,
              ratio <= goal ? "" : ", missed");
  char line[200];
  std::snprintf(line, sizeof line, "%s: %.2f (goal %.2f%s)", what.c_str(), ratio, goal, ratio <= goal ? "" : ", missed");
  f.goals.push_back(line);
}

// Drops a file's pages from the system's memory, as after a restart: its next read goes to the disk.
void dropFromMemory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Both catalogues' files, ours and SQLite's.
void dropDatabase(const std::string& folder) {
  for (const char* name : {"files.dat", "files.idx", "files.ivr", "descs.dat", "descs.fre", "dirs.dat", "oi.dat", "sqlite.db", "sqlite.db-wal"})
    dropFromMemory(folder + "/" + name);
}

// A fresh SQLite connection, as a program that starts opens it.
struct FreshSql {
  sqlite3* db = nullptr;
  explicit FreshSql(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
  ~FreshSql() { sqlite3_close(db); }
  sqlite3_stmt* prepare(const char* q) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, q, -1, &st, nullptr);
    return st;
  }
};

// Stands for the presentation thread while the worker reads after a connect: every millisecond a
// lookup of a short name, the longest one kept.
struct Prober {
  k5::FileStore& store;
  std::string name;
  std::atomic<bool> stop{false};
  double longest = 0;
  std::thread thread;
  Prober(k5::FileStore& s, std::string n) : store(s), name(std::move(n)) {
    thread = std::thread([this] {
      while (!stop) {
        longest = std::max(longest, time([&] { store.findFileOI(name); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  double finish() {
    stop = true;
    thread.join();
    return longest;
  }
};

std::string g_k5db;  // the catalogue command line, when built

// Runs a command with its output thrown away; the wall-clock seconds, negative when it failed.
double runProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  auto t0 = Clock::now();
  bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
            WIFEXITED(status) && WEXITSTATUS(status) == 0;
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  return ok ? s : -1;
}

// Whole processes through the catalogue command line beside the sqlite3 shell doing the same job:
// connect, find one name or search a substring, print the matches, end. Best of three.
void wholeProcess(const std::string& folder, const k5test::GeneratedCatalogue& g) {
  if (g_k5db.empty()) {
    std::printf("  whole process rows: tools/k5db is not built yet (K5DB=path names it)\n");
    return;
  }
  const std::string db = folder + "/sqlite.db";
  std::string longName;
  for (std::size_t oi = 1; oi < g.names.size() && longName.empty(); oi += 7)
    if (g.runLength[oi] == 1000) longName = g.names[oi];
  const std::string pattern = "*-run-00012*";
  struct Job {
    std::string what;
    std::vector<std::string> ours, theirs;
  } jobs[] = {
      {"find " + longName, {g_k5db, "find", folder, longName},
       {"sqlite3", db, "SELECT id, dir, name FROM files WHERE name = '" + longName + "' COLLATE NOCASE"}},
      {"search " + pattern, {g_k5db, "search", folder, pattern}, {"sqlite3", db, "SELECT id, dir, name FROM files WHERE name GLOB '" + pattern + "'"}},
  };
  for (bool cold : {false, true})
    for (const Job& job : jobs) {
      double ours = 1e9, theirs = 1e9;
      for (int i = 0; i < 3; ++i) {
        if (cold) dropDatabase(folder);
        double t = runProcess(job.ours);
        if (t < 0) {
          std::printf("  !! %s failed\n", job.ours[0].c_str());
          return;
        }
        ours = std::min(ours, t);
        if (cold) dropDatabase(folder);
        theirs = std::min(theirs, runProcess(job.theirs));
      }
      row(("whole process k5db " + job.what + " / sqlite3, " + (cold ? "cold" : "warm")).c_str(), ours, theirs);
    }
}

// The first lookups, a substring search and the connect itself, each right after a connect of the
// whole index (ours) and a fresh open (SQLite), warm and cold.
void firstPass(const std::string& folder, const k5test::GeneratedCatalogue& g, Figures& f) {
  const std::string db = folder + "/sqlite.db";
  // Names of every kind taken in turn: 5,000 short ones and 5,000 each in runs of 1, 100 and 1,000.
  std::vector<std::vector<std::string>> kinds(4);
  const int runs[4] = {0, 1, 100, 1000};
  for (int k = 0; k < 4; ++k)
    for (std::size_t oi = 1; oi < g.names.size() && kinds[k].size() < 5000; oi += 7)
      if (g.runLength[oi] == runs[k]) kinds[k].push_back(g.names[oi]);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 5000; ++i)
    for (auto& kind : kinds)
      if (i < kind.size()) names.push_back(kind[i]);
  const std::string pattern = "*-run-00012*";
  std::string probeName;
  for (std::size_t oi = 1; oi < g.names.size() && probeName.empty(); ++oi)
    if (g.runLength[oi] == 0) probeName = g.names[oi];

  // Each figure is the best of three rounds, ours and SQLite's taken in turn; the longest lookups
  // are the longest of all rounds.
  constexpr int kRounds = 3;
  for (bool cold : {false, true}) {
    const char* how = cold ? "cold" : "warm";
    auto drop = [&] {
      if (cold) dropDatabase(folder);
    };
    double connectOurs = 1e9, connectTheirs = 1e9, lookupOurs = 1e9, lookupTheirs = 1e9, searchOurs = 1e9, searchTheirs = 1e9;
    double longestLookup = 0, longestProbe = 0;
    long long oneByOne = 0;
    int stillReading = 0;
    long found = 0, hits = 0, sqlHits = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The connect, against SQLite's open and its read of the name index in order.
      drop();
      std::unique_ptr<Opened> o;
      connectOurs = std::min(connectOurs, time([&] { o = open(folder); }));
      o.reset();
      drop();
      long rows = 0;
      connectTheirs = std::min(connectTheirs, time([&] {
        FreshSql sql(db);
        sqlite3_stmt* scan = sql.prepare("SELECT name FROM files ORDER BY name COLLATE NOCASE");
        while (sqlite3_step(scan) == SQLITE_ROW) rows += sqlite3_column_bytes(scan, 0) > 0;
        sqlite3_finalize(scan);
      }));

      // The first lookups: every name once, right after the connect, while the worker reads.
      drop();
      o = open(folder);
      found = 0;
      long long readsBefore = o->store->recordsRead();
      lookupOurs = std::min(lookupOurs, time([&] {
        for (const auto& nm : names) longestLookup = std::max(longestLookup, time([&] { found += o->store->findFileOI(nm) != 0; }));
      }));
      oneByOne = std::max(oneByOne, o->store->recordsRead() - readsBefore);
      stillReading += o->store->readingAfterConnect();
      o.reset();
      drop();
      {
        FreshSql sql(db);
        sqlite3_stmt* find = sql.prepare("SELECT id FROM files WHERE name = ? COLLATE NOCASE");
        lookupTheirs = std::min(lookupTheirs, time([&] {
          for (const auto& nm : names) {
            sqlite3_bind_text(find, 1, nm.c_str(), -1, SQLITE_STATIC);
            found += sqlite3_step(find) == SQLITE_ROW;
            sqlite3_reset(find);
          }
        }));
        sqlite3_finalize(find);
      }
      if (found != static_cast<long>(names.size()) * 2) std::printf("  !! some names were not found\n");

      // A substring search right after the connect (on a worker in the program; a prober stands
      // for the presentation thread meanwhile).
      drop();
      o = open(folder);
      hits = 0;
      {
        Prober prober(*o->store, probeName);
        searchOurs = std::min(searchOurs, time([&] {
          o->store->matchFiles(pattern, nullptr, 0, false, [&](const std::string&, std::int32_t, std::int32_t) { ++hits; });
        }));
        longestProbe = std::max(longestProbe, prober.finish());
      }
      o.reset();
      drop();
      sqlHits = 0;
      {
        FreshSql sql(db);
        sqlite3_stmt* glob = sql.prepare("SELECT id, dir, name FROM files WHERE name GLOB ?");
        sqlite3_bind_text(glob, 1, pattern.c_str(), -1, SQLITE_STATIC);
        searchTheirs = std::min(searchTheirs, time([&] {
          while (sqlite3_step(glob) == SQLITE_ROW) sqlHits += sqlite3_column_bytes(glob, 2) > 0;
        }));
        sqlite3_finalize(glob);
      }
      if (hits != sqlHits) std::printf("  !! %ld hits here, %ld in SQLite\n", hits, sqlHits);
    }
    goalRow(f, std::string("connect / open + name index read in order, ") + how, connectOurs, connectTheirs, 1.5);
    char what[120];
    std::snprintf(what, sizeof what, "first findFileOI of %zu names, %s", names.size(), how);
    goalRow(f, what, lookupOurs, lookupTheirs, cold ? 2.0 : 1.0);
    std::printf("  %-52s %.2f us a lookup; up to %lld records read one by one; the worker still reading at the end %d of %d times\n", "",
                lookupOurs / static_cast<double>(names.size()) * 1e6, oneByOne, stillReading, kRounds);
    std::printf("  %-52s longest single lookup %.2f ms (goal 16)\n", "", longestLookup * 1e3);
    std::snprintf(what, sizeof what, "substring search \"%s\" (%ld hits), %s", pattern.c_str(), hits, how);
    goalRow(f, what, searchOurs, searchTheirs, cold ? 3.0 : 1.5);
    std::printf("  %-52s longest lookup of the presentation thread meanwhile %.2f ms (goal 16)\n", "", longestProbe * 1e3);
  }
  // What a search must read when nothing is in memory: every record of files.dat (the long names
  // are only there), against SQLite's table.
  std::printf("  %-52s files.dat %.1f MB, sqlite.db %.1f MB\n", "bytes a cold search reads", pf::fileSize(folder + "/files.dat").value_or(0) / 1e6,
              pf::fileSize(db).value_or(0) / 1e6);
}

Figures run(std::int32_t n, const std::string& base) {
  Figures f;
  std::printf("\n%d records                                          ours             SQLite\n", n);
  std::string folder = base + "/cat" + std::to_string(n), plain = base + "/plain" + std::to_string(n);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(plain);
  pf::makeFolder(folder);
  pf::makeFolder(plain);
  auto g = k5test::generateCatalogue(folder, n);
  auto g0 = k5test::generateCatalogue(plain, n, 1, false);
  Sql sql(folder + "/sqlite.db"), sql0(plain + "/sqlite.db");
  fillSql(sql, g);
  fillSql(sql0, g0);

  // The rebuild: every item from the records, against SQLite making its name index.
  std::unique_ptr<Opened> o;
  double ours = time([&] { o = open(plain); });
  double theirs = time([&] { sql0.exec("CREATE INDEX name_idx ON files(name COLLATE NOCASE)"); });
  row("rebuild, none described", ours, theirs);
  o.reset();
  ours = time([&] { o = open(folder); });
  theirs = time([&] { sql.exec("CREATE INDEX name_idx ON files(name COLLATE NOCASE)"); });
  row("rebuild, half described", ours, theirs);
  f.rebuildPerRecord = ours / n * 1e6;
  std::printf("  %-44s %10.3f us %10.3f us per record\n", "rebuild per record", ours / n * 1e6, theirs / n * 1e6);
  o.reset();

  // Right after a connect: the connect itself, the first lookups and a substring search, each from
  // a fresh connect (a fresh SQLite connection), warm and with the files dropped from memory.
  sql.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  firstPass(folder, g, f);

  ours = time([&] { o = open(folder); });
  o->store->awaitFirstRead();
  auto& st = *o->store;

  // Lookups, by kind of name: the first pass learns each run, the timed one reads no record.
  sqlite3_stmt* find = sql.prepare("SELECT id FROM files WHERE name = ? COLLATE NOCASE");
  for (int run : {0, 1, 100, 1000}) {
    std::vector<std::string> names;
    for (std::size_t oi = 1; oi < g.names.size() && names.size() < 5000; oi += 7)
      if (g.runLength[oi] == run) names.push_back(g.names[oi]);
    long long readsBefore = st.recordsRead();
    for (const auto& nm : names) st.findFileOI(nm);
    long long coldReads = st.recordsRead() - readsBefore;
    readsBefore = st.recordsRead();
    long found = 0;
    ours = time([&] {
      for (int rep = 0; rep < 4; ++rep)
        for (const auto& nm : names) found += st.findFileOI(nm) != 0;
    });
    long long warmReads = st.recordsRead() - readsBefore;
    theirs = time([&] {
      for (int rep = 0; rep < 4; ++rep)
        for (const auto& nm : names) {
          sqlite3_bind_text(find, 1, nm.c_str(), -1, SQLITE_STATIC);
          found += sqlite3_step(find) == SQLITE_ROW;
          sqlite3_reset(find);
        }
    });
    char what[96];
    std::snprintf(what, sizeof what, "findFileOI %s (%zu names x 4)", run ? ("long, runs of " + std::to_string(run)).c_str() : "short",
                  names.size());
    row(what, ours, theirs);
    std::printf("  %-44s %lld before the timed passes, %lld in them\n", "  records read one by one", coldReads, warmReads);
    if (found != static_cast<long>(names.size()) * 8) std::printf("  !! some names were not found\n");
    double per = ours / (4.0 * static_cast<double>(names.size())) * 1e6;
    if (run == 0) f.lookupShort = per;
    if (run == 1000) f.lookupLong1000 = per;
  }
  sqlite3_finalize(find);

  // Additions one by one, each its own transaction there.
  std::int32_t dir = o->dirs.addDirectory("/bench/");
  sqlite3_stmt* ins = sql.prepare(kInsert);
  sqlite3_stmt* upd = sql.prepare("UPDATE files SET dir = ?, size = ? WHERE id = ?");
  ours = time([&] {
    for (int i = 0; i < 1000; ++i) {
      k5::ZazDiskFile r;
      r.setFileName("new_" + std::to_string(i) + "_added_one_by_one.jpg");
      r.setDirectoryId(dir);
      st.addFile(r);
    }
  });
  theirs = time([&] {
    for (int i = 0; i < 1000; ++i) {
      sql.exec("BEGIN");
      std::string name = "new_" + std::to_string(i) + "_added_one_by_one.jpg";
      sqlite3_bind_int(ins, 1, n + 1 + i);
      sqlite3_bind_int(ins, 2, dir);
      sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 4, 0);
      sqlite3_bind_text(ins, 5, "", -1, SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
      sql.exec("COMMIT");
    }
  });
  row("addFile new x 1000 / INSERT per transaction", ours, theirs);
  f.addNew = ours / 1000 * 1e6;
  ours = time([&] {
    for (int i = 0; i < 1000; ++i) {
      k5::ZazDiskFile r;
      r.setFileName(g.names[static_cast<std::size_t>(1 + i * 7 % n)]);
      r.setDirectoryId(dir);
      st.addFile(r);
    }
  });
  theirs = time([&] {
    for (int i = 0; i < 1000; ++i) {
      sql.exec("BEGIN");
      sqlite3_bind_int(upd, 1, dir);
      sqlite3_bind_int(upd, 2, i);
      sqlite3_bind_int(upd, 3, 1 + i * 7 % n);
      sqlite3_step(upd);
      sqlite3_reset(upd);
      sql.exec("COMMIT");
    }
  });
  row("addFile known x 1000 / UPDATE per transaction", ours, theirs);

  // A batch of 1,000 new and 1,000 known files, against one transaction.
  std::vector<k5::ZazDiskFile> batch;
  for (int i = 0; i < 2000; ++i) {
    k5::ZazDiskFile r;
    r.setFileName(i % 2 ? g.names[static_cast<std::size_t>(1 + i * 13 % n)] : "batch_" + std::to_string(i) + ".jpg");
    r.setDirectoryId(dir);
    batch.push_back(r);
  }
  ours = time([&] { st.addFiles(batch); });
  theirs = time([&] {
    sql.exec("BEGIN");
    for (int i = 0; i < 2000; ++i) {
      if (i % 2) {
        sqlite3_bind_int(upd, 1, dir);
        sqlite3_bind_int(upd, 2, i);
        sqlite3_bind_int(upd, 3, 1 + i * 13 % n);
        sqlite3_step(upd);
        sqlite3_reset(upd);
      } else {
        std::string name = "batch_" + std::to_string(i) + ".jpg";
        sqlite3_bind_int(ins, 1, n + 5000 + i);
        sqlite3_bind_int(ins, 2, dir);
        sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 4, 0);
        sqlite3_bind_text(ins, 5, "", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
    }
    sql.exec("COMMIT");
  });
  row("addFiles 1000 new + 1000 known / 1 transaction", ours, theirs);
  st.flushData();

  // The first change after a flush puts the dirty mark in files.ivr; its caller is the presentation
  // thread while pictures are catalogued. Worst of five flush-and-change rounds, against the next
  // change of each round.
  double firstChange = 0, nextChange = 0;
  for (int round = 0; round < 5; ++round) {
    auto addNamed = [&](const std::string& name) {
      k5::ZazDiskFile r;
      r.setFileName(name);
      r.setDirectoryId(dir);
      return time([&] { st.addFile(r); });
    };
    firstChange = std::max(firstChange, addNamed("first_after_flush_" + std::to_string(round) + ".jpg"));
    nextChange = std::max(nextChange, addNamed("next_after_flush_" + std::to_string(round) + ".jpg"));
    st.flushData();
  }
  std::printf("  %-44s %10.3f ms %10.3f ms\n", "first change after a flush / the next (worst)", firstChange * 1e3, nextChange * 1e3);

  // A flush after 1,000 changes, against committing them with synchronous=FULL.
  for (int i = 0; i < 1000; ++i) {
    std::int32_t oi = 1 + i * 31 % n;
    auto r = st.findFile(oi);
    if (!r) continue;
    r->setDescription("changed " + std::to_string(i));
    st.updateFileInfo(*r, true);
  }
  long long written = procIo("wchar");
  ours = time([&] { o->dirs.flushData(), st.flushData(); });
  written = procIo("wchar") - written;
  sql.exec("PRAGMA synchronous=FULL");
  sqlite3_stmt* desc = sql.prepare("UPDATE files SET descr = ? WHERE id = ?");
  theirs = time([&] {
    sql.exec("BEGIN");
    for (int i = 0; i < 1000; ++i) {
      std::string d = "changed " + std::to_string(i);
      sqlite3_bind_text(desc, 1, d.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(desc, 2, 1 + i * 31 % n);
      sqlite3_step(desc);
      sqlite3_reset(desc);
    }
    sql.exec("COMMIT");
  });
  sqlite3_finalize(desc);
  sql.exec("PRAGMA synchronous=NORMAL");
  row("flush after 1000 changes / commit (FULL)", ours, theirs);
  std::printf("  %-44s %lld bytes\n", "  bytes the flush wrote", written);

  // 10,000 new folders: the second half costs what the first did.
  double firstHalf = time([&] {
    for (int i = 0; i < 5000; ++i) o->dirs.addDirectory("/bench/folder" + std::to_string(i) + "/");
  });
  double secondHalf = time([&] {
    for (int i = 5000; i < 10000; ++i) o->dirs.addDirectory("/bench/folder" + std::to_string(i) + "/");
  });
  std::printf("  %-44s %10.4f s  %10.4f s  (second / first %.2f)\n", "10,000 new folders, by halves", firstHalf, secondHalf,
              secondHalf / firstHalf);
  sqlite3_finalize(ins);
  sqlite3_finalize(upd);

  // Memory against what the index, the heap and the long names hold on disk.
  long long longNames = 0;
  for (const auto& nm : g.names)
    if (nm.size() > 13) longNames += static_cast<long long>(nm.size()) + 1;
  long long onDisk = pf::fileSize(folder + "/files.idx").value_or(0) + pf::fileSize(folder + "/descs.dat").value_or(0) + longNames;
  std::printf("  %-44s %10.1f MB %10.1f MB  ratio %.2f  (RSS %.1f MB)\n", "store memory / files.idx + descs.dat + long names",
              static_cast<double>(st.memoryBytes()) / 1e6, static_cast<double>(onDisk) / 1e6,
              static_cast<double>(st.memoryBytes()) / static_cast<double>(onDisk), static_cast<double>(rssBytes()) / 1e6);
  o.reset();
  wholeProcess(folder, g);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(plain);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::int32_t>(std::atol(argv[i])));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  std::string base = pf::tempFolder() + "/k5catbench." + std::to_string(getpid());
  pf::makeFolder(base);
  if (const char* k5db = std::getenv("K5DB")) {
    g_k5db = k5db;
  } else {
    std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "k5db";
    if (::access(self.c_str(), X_OK) == 0) g_k5db = self;
  }
  std::vector<Figures> figures;
  for (std::int32_t n : sizes) figures.push_back(run(n, base));
  std::printf("\nright after a connect, ours / SQLite:\n");
  for (std::size_t i = 0; i < sizes.size(); ++i)
    for (const std::string& line : figures[i].goals) std::printf("  %8d records  %s\n", sizes[i], line.c_str());
  if (figures.size() > 1) {
    const Figures &a = figures.front(), &b = figures.back();
    std::printf("\nlargest / smallest: rebuild per record %.2f, findFileOI short %.2f, long (runs of 1000) %.2f, addFile new %.2f\n",
                b.rebuildPerRecord / a.rebuildPerRecord, b.lookupShort / a.lookupShort, b.lookupLong1000 / a.lookupLong1000,
                b.addNew / a.addNew);
  }
  std::filesystem::remove_all(base);
  return 0;
}
