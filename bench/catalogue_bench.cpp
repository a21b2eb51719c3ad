// The catalogue store beside SQLite doing the same whole jobs on the same rows, in one run, printing
// ratios (ours / SQLite's; below 1 is faster). SQLite runs as a kill-safe store like ours: WAL,
// synchronous=NORMAL, a NOCASE index on the name; the flush is set against a commit with
// synchronous=FULL. The catalogues are the made-up ones of the tests (70 % long names in runs of 1,
// 100 and 1,000; half described; n / 100 folders).
//
//   catalogue_bench [COUNT...]    (default 10000 100000 1000000)

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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
    sqlite3_step(ins);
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
};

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

  // A connect of a whole index, against reading SQLite's name index in order.
  ours = time([&] { o = open(folder); });
  sqlite3_stmt* scan = sql.prepare("SELECT name FROM files ORDER BY name COLLATE NOCASE");
  long rows = 0;
  theirs = time([&] {
    while (sqlite3_step(scan) == SQLITE_ROW) rows += sqlite3_column_bytes(scan, 0) > 0;
  });
  sqlite3_finalize(scan);
  row("connect / the name index read in order", ours, theirs);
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
    std::printf("  %-44s %lld first pass, %lld after\n", "  records read", coldReads, warmReads);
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
  std::vector<Figures> figures;
  for (std::int32_t n : sizes) figures.push_back(run(n, base));
  if (figures.size() > 1) {
    const Figures &a = figures.front(), &b = figures.back();
    std::printf("\nlargest / smallest: rebuild per record %.2f, findFileOI short %.2f, long (runs of 1000) %.2f, addFile new %.2f\n",
                b.rebuildPerRecord / a.rebuildPerRecord, b.lookupShort / a.lookupShort, b.lookupLong1000 / a.lookupLong1000,
                b.addNew / a.addNew);
  }
  std::filesystem::remove_all(base);
  return 0;
}
