// The comprehensive search's Perform job beside a plain loop and SQLite doing the same whole job:
// a made-up catalogue of 100,000 and 1,000,000 files with eight attributes, the expression "DB:/*",
// no or three determinate boxes (two ticked, one cleared), and no description pattern or "*beach*".
// Every peer ends with the matching paths copied out in name order; their hit counts are checked
// equal. Prints ratios against the goals (ours ≤ 1.3 × the loop, ≤ 0.5 × SQLite).
//
//   search_bench [work folder]

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "best_time.h"
#include "browse/search_logic.h"
#include "catalogue_generator.h"
#include "core/paths.h"
#include "core/random15.h"
#include "database/database.h"
#include "database/file_list.h"
#include "platform/os/files.h"

using bench::best;

namespace {

void row(const std::string& what, double ours, double theirs, double goal) {
  std::printf("  %-58s %9.5f s %9.5f s  ratio %.2f  (goal %.2f%s)\n", what.c_str(), ours, theirs, ours / theirs, goal,
              ours / theirs <= goal ? "" : ", missed");
}

struct Sql {
  sqlite3* db = nullptr;
  explicit Sql(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~Sql() { sqlite3_close(db); }
  void exec(const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
};

constexpr int kAttributes = 8;

struct Case {
  bool boxes;
  const char* description;
};
const Case kCases[] = {{false, ""}, {false, "*beach*"}, {true, ""}, {true, "*beach*"}};

struct Timing {
  double ours, loop, sqlite;
};

std::vector<Timing> run(int n, const std::string& base) {
  std::vector<Timing> timings;
  std::printf("\nPerform over %d files, \"DB:/*\" (best of 3)                       ours       theirs\n", n);
  std::string folder = base + "/search" + std::to_string(n);
  std::filesystem::remove_all(folder);
  pf::makeFolder(folder);
  k5test::GeneratedCatalogue g = k5test::generateCatalogue(folder, n);
  k5::ConnectFailure failure;
  auto db = k5::ZazDatabase::connect(folder, &failure, true);
  if (!db) {
    std::fprintf(stderr, "connect: %s\n", failure.text.c_str());
    return timings;
  }
  db->setWriteOnDestroy(false);
  // Eight attributes, each set on about half of the files, the same bits for every peer.
  k5::Random15 random(7);
  std::vector<std::vector<std::uint64_t>> words(kAttributes, std::vector<std::uint64_t>((n + 64) / 64));
  db->bits().setNumBits(n + 1);
  for (int a = 0; a < kAttributes; ++a) {
    std::string name = "attr" + std::to_string(a);
    db->bits().addAttribute(name, 0);
    for (int oi = 1; oi <= n; ++oi)
      if (random.next() & 1) {
        db->bits().setBit(name, oi, 1);
        words[a][static_cast<std::size_t>(oi) / 64] |= std::uint64_t{1} << (oi % 64);
      }
  }
  // The loop walks the names in the store's order, as the match does.
  std::vector<std::int32_t> order;
  {
    k5::ZazFileList all;
    db->files().matchFile("*", all, nullptr, 0, false);
    for (int i = 0; i < all.count(); ++i) order.push_back(all.item(i).oi);
  }

  Sql sql(folder + "/sqlite.db");
  sql.exec("PRAGMA journal_mode=OFF");
  sql.exec("CREATE TABLE dirs(id INTEGER PRIMARY KEY, path TEXT)");
  sql.exec("CREATE TABLE files(oid INTEGER PRIMARY KEY, dir INTEGER, name TEXT, desc TEXT)");
  sql.exec("CREATE TABLE attrs(attr INTEGER, oid INTEGER, PRIMARY KEY(attr, oid)) WITHOUT ROWID");
  sql.exec("BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(sql.db, "INSERT INTO dirs VALUES(?, ?)", -1, &ins, nullptr);
  for (std::size_t d = 0; d < g.folders.size(); ++d) {
    sqlite3_bind_int(ins, 1, static_cast<int>(d + 1));
    sqlite3_bind_text(ins, 2, g.folders[d].c_str(), -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_prepare_v2(sql.db, "INSERT INTO files VALUES(?, ?, ?, ?)", -1, &ins, nullptr);
  for (std::size_t oi = 1; oi < g.names.size(); ++oi) {
    sqlite3_bind_int(ins, 1, static_cast<int>(oi));
    sqlite3_bind_int(ins, 2, g.folderOf[oi]);
    sqlite3_bind_text(ins, 3, g.names[oi].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, g.descriptions[oi].c_str(), -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_prepare_v2(sql.db, "INSERT INTO attrs VALUES(?, ?)", -1, &ins, nullptr);
  for (int a = 0; a < kAttributes; ++a)
    for (int oi = 1; oi <= n; ++oi)
      if (words[a][static_cast<std::size_t>(oi) / 64] >> (oi % 64) & 1) {
        sqlite3_bind_int(ins, 1, a);
        sqlite3_bind_int(ins, 2, oi);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
  sqlite3_finalize(ins);
  sql.exec("COMMIT");
  sql.exec("CREATE INDEX name_idx ON files(name COLLATE NOCASE)");
  sql.exec("ANALYZE");

  for (const Case& c : kCases) {
    std::vector<k5::AttributeBox> boxes;
    if (c.boxes)
      boxes = {{"attr0", k5::BoxState::Checked}, {"attr1", k5::BoxState::Checked}, {"attr2", k5::BoxState::Cleared}};
    const std::string desc = c.description;
    int hits = 0;
    double ours = best(3, [&] {
      std::string status;
      auto allowed = k5::allowedObjects(*db, boxes, &status);
      auto list = k5::searchList(*db, "DB:/*", desc, *allowed);
      hits = list->count();
    });
    int loopHits = 0;
    double loop = best(3, [&] {
      std::vector<std::string> paths;
      for (std::int32_t oi : order) {
        auto at = static_cast<std::size_t>(oi);
        if (c.boxes && !((words[0][at / 64] & words[1][at / 64] & ~words[2][at / 64]) >> (oi % 64) & 1)) continue;
        if (!desc.empty() && (g.descriptions[at].empty() || !k5::match_tiny(g.descriptions[at], desc))) continue;
        paths.push_back(k5::fullName(g.folders[static_cast<std::size_t>(g.folderOf[at] - 1)], g.names[at]));
      }
      loopHits = static_cast<int>(paths.size());
    });
    std::string query = "SELECT d.path, f.name FROM files f JOIN dirs d ON d.id = f.dir WHERE 1";
    if (c.boxes)
      query += " AND f.oid IN (SELECT oid FROM attrs WHERE attr = 0) AND f.oid IN (SELECT oid FROM attrs WHERE attr = 1)"
               " AND f.oid NOT IN (SELECT oid FROM attrs WHERE attr = 2)";
    if (!desc.empty()) query += " AND f.desc <> '' AND f.desc GLOB '" + desc + "'";
    query += " ORDER BY f.name COLLATE NOCASE";
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(sql.db, query.c_str(), -1, &select, nullptr);
    int sqlHits = 0;
    double sqlite = best(3, [&] {
      std::vector<std::string> paths;
      while (sqlite3_step(select) == SQLITE_ROW)
        paths.push_back(k5::fullName(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                     reinterpret_cast<const char*>(sqlite3_column_text(select, 1))));
      sqlite3_reset(select);
      sqlHits = static_cast<int>(paths.size());
    });
    sqlite3_finalize(select);
    std::string label = std::string(c.boxes ? "3 boxes" : "0 boxes") + ", description \"" + desc + "\" (" +
                        std::to_string(hits) + " hits)";
    row(label + " / loop", ours, loop, 1.3);
    row(label + " / SQLite", ours, sqlite, 0.5);
    if (loopHits != hits || sqlHits != hits) std::printf("    hits differ: loop %d, SQLite %d\n", loopHits, sqlHits);
    timings.push_back({ours, loop, sqlite});
  }
  db.reset();
  std::filesystem::remove_all(folder);
  return timings;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/k5_search_bench";
  pf::makeFolder(base);
  auto small = run(100000, base);
  auto large = run(1000000, base);
  if (small.size() == large.size() && !small.empty()) {
    std::printf("\nPer record at 1M against 100k (ours, and the loop's growth beside it)\n");
    for (std::size_t i = 0; i < small.size(); ++i) {
      double ours = large[i].ours / small[i].ours / 10, loop = large[i].loop / small[i].loop / 10;
      std::printf("  case %zu: ours %.2f (goal 1.30%s), loop %.2f\n", i + 1, ours,
                  ours <= 1.3 && ours <= std::max(loop, 1.0) * 1.05 ? "" : ", missed", loop);
    }
  }
  std::filesystem::remove_all(base);
  return 0;
}
