// The comprehensive search's Perform job beside a plain loop and SQLite doing the same whole job:
// a made-up catalogue of 100,000 and 1,000,000 files with eight attributes, the expression "DB:/*",
// no or three determinate boxes (two ticked, one cleared), and no description pattern or "*beach*".
// Every peer ends with the matching paths copied out in name order; their hit counts are checked
// equal. Prints ratios against the goals (ours ≤ 1.3 × the loop, ≤ 0.5 × SQLite).
//
// Then the windows at 1,000,000 files, offscreen: Perform to its count beside the job alone (goal
// ≤ 1.1 × the job + 16 ms), EXE and Find of "*" to the first page drawn, View, and Add of two
// lists of a million. Meanwhile the presentation thread runs a 1 ms timer and looks a name up in
// the catalogue every 2 ms (goal: never late by more than 16 ms). The same Perform and Add run
// inline, on the presentation thread, print the stall they would cause.
//
//   search_bench [work folder]

#include <sqlite3.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "best_time.h"
#include "browse/advanced_browser.h"
#include "browse/browse_links.h"
#include "browse/comprehensive_search_window.h"
#include "browse/search_logic.h"
#include "browse/search_windows.h"
#include "catalogue_generator.h"
#include "core/event_handlers.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/random15.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/database.h"
#include "database/file_list.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "platform/ui/controls.h"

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

// The windows' half, over the same catalogue (below).
void windows(k5::ZazDatabase& db, const k5test::GeneratedCatalogue& g);

std::vector<Timing> run(int n, const std::string& base, bool withWindows) {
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
  if (withWindows) windows(*db, g);
  db.reset();
  std::filesystem::remove_all(folder);
  return timings;
}


// --- the windows, offscreen ------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The presentation thread's probes: a 1 ms timer noting how late each tick comes, and (when on)
// every 2 ms a catalogue lookup of a name, as a grid cataloguing a thumbnail makes one, noting how
// long it waited.
class Probes {
 public:
  Probes(k5::ZazFileManager& files, std::string name)
      : files_(files), name_(std::move(name)), tick_(1, [this] { onTick(); }), lookup_(2, [this] { onLookup(); }) {}
  void reset(bool lookups) {
    lookups_ = lookups;
    worstTick_ = worstLookup_ = 0;
    last_ = Clock::now();
  }
  double worstTick() const { return worstTick_; }
  double worstLookup() const { return worstLookup_; }

 private:
  void onTick() {
    Clock::time_point now = Clock::now();
    worstTick_ = std::max(worstTick_, msBetween(last_, now) - 1);
    last_ = now;
  }
  void onLookup() {
    if (!lookups_) return;
    Clock::time_point start = Clock::now();
    if (files_.findFileOI(name_) == 0) std::fprintf(stderr, "lookup of %s found nothing\n", name_.c_str());
    worstLookup_ = std::max(worstLookup_, msBetween(start, Clock::now()));
  }
  k5::ZazFileManager& files_;
  std::string name_;
  bool lookups_ = false;
  double worstTick_ = 0, worstLookup_ = 0;
  Clock::time_point last_ = Clock::now();
  pf::Timer tick_, lookup_;
};

// Notes that a widget was painted.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen = true;
    return false;
  }
};

// The window's next paint, at once: posted events first, then the window system's, else a paint
// asked for.
void paint(pf::Window& window) {
  QWidget* w = window.native();
  PaintSeen painted;
  w->installEventFilter(&painted);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  if (!painted.seen) w->repaint();
  w->removeEventFilter(&painted);
}

struct Step {
  double ms = 0;        // start to done, probes without lookups
  double late = 0;      // the 1 ms timer's worst lateness then
  double lateWith = 0;  // the same with the lookups on
  double waited = 0;    // the longest lookup
};

bool allMet = true;

// A step timed without the lookups (the fastest of runs), then once with them; start sends it,
// done says it has ended, finish (the paint) belongs to it; before runs ahead of each run, untimed.
Step timed(Probes& probes, const std::function<void()>& start, const std::function<bool()>& done,
           const std::function<void()>& finish = {}, int runs = 2, const std::function<void()>& before = {}) {
  Step step;
  step.ms = 1e30;
  for (int run = 0; run <= runs; ++run) {
    const bool lookups = run == runs;
    if (before && !lookups) before();
    pf::test::pump(20);
    probes.reset(lookups);
    Clock::time_point t0 = Clock::now();
    start();
    pf::test::pump(done, 60000);
    if (finish) finish();
    double ms = msBetween(t0, Clock::now());
    pf::test::pump(20);  // a stall shows on the tick after it
    if (!lookups) {
      step.ms = std::min(step.ms, ms);
      step.late = std::max(step.late, probes.worstTick());
    } else {
      step.lateWith = probes.worstTick();
      step.waited = probes.worstLookup();
    }
  }
  return step;
}

void stallLine(const Step& s) {
  bool met = s.late <= 16 && s.lateWith <= 16 && s.waited <= 16;
  allMet = allMet && met;
  std::printf("      timer late %.1f ms; with lookups %.1f ms, a lookup waited %.1f ms  (goal 16 ms%s)\n", s.late,
              s.lateWith, s.waited, met ? "" : ", missed");
}

void setBoxes(k5::ZazComprehensiveSearch& s, bool determinate) {
  for (std::size_t i = 0; i < s.boxes().size(); ++i) {
    pf::CheckBox::Mark m = pf::CheckBox::Mark::Indeterminate;
    if (determinate && i < 2) m = pf::CheckBox::Mark::Checked;
    if (determinate && i == 2) m = pf::CheckBox::Mark::Unchecked;
    s.boxes()[i]->setMark(m);
  }
}

void closeBrowsers() {
  for (k5::ZazIconViewAdvanced* b : std::vector<k5::ZazIconViewAdvanced*>(k5::ZazIconViewAdvanced::openBrowsers()))
    b->close();
  pf::test::pump([] { return k5::ZazIconViewAdvanced::openBrowsers().empty(); }, 10000);
}

void windows(k5::ZazDatabase& db, const k5test::GeneratedCatalogue& g) {
  const int n = static_cast<int>(g.names.size()) - 1;
  std::printf("\nThe windows over %d files, offscreen (each step the fastest of two runs, Perform of three\n"
              "taking turns with the job alone; the timer's worst of them, then once more with the lookups)\n", n);
  Probes probes(db.files(), g.names[static_cast<std::size_t>(n / 2)]);
  auto* search = new k5::ZazComprehensiveSearch(k5::ZazComprehensiveSearch::defaultId(), nullptr,
                                                k5::ZazComprehensiveSearch::defaultFramingSpec(),
                                                k5::ZazComprehensiveSearch::defaultTitle());
  search->initializePart();
  k5::ZazComprehensiveSearch& s = *search;
  pf::test::pump(50);
  s.expression().setText("DB:/*");
  auto* perform = dynamic_cast<pf::PushButton*>(s.control(8418));
  auto settled = [&] { return s.pendingSearches() == 0; };

  for (const Case& c : kCases) {
    std::vector<k5::AttributeBox> boxes;
    if (c.boxes)
      boxes = {{"attr0", k5::BoxState::Checked}, {"attr1", k5::BoxState::Checked}, {"attr2", k5::BoxState::Cleared}};
    k5::f14 = 1;  // as the window's ticked box sets it
    // The job alone and the window's Perform take turns, so that a busy machine weighs on both alike.
    double job = 1e30;
    auto jobAlone = [&] {
      job = std::min(job, bench::seconds([&] {
                           std::string status;
                           auto allowed = k5::allowedObjects(db, boxes, &status);
                           auto list = k5::searchList(db, "DB:/*", c.description, *allowed);
                         }) * 1000);
    };
    setBoxes(s, c.boxes);
    s.description().setText(c.description);
    Step step = timed(probes, [&] { perform->click(); }, settled, [&] { paint(s); }, 3, jobAlone);
    const double goal = 1.1 * job + 16;
    allMet = allMet && step.ms <= goal;
    std::printf("  Perform (%s, \"%s\") to its count %s: %8.1f ms, the job %8.1f ms  (goal %.1f ms%s)\n",
                c.boxes ? "3 boxes" : "0 boxes", c.description, s.control(8417)->text().c_str(), step.ms, job, goal,
                step.ms <= goal ? "" : ", missed");
    stallLine(step);
  }

  // The whole catalogue on the left for View and Add.
  setBoxes(s, false);
  s.description().setText("");
  perform->click();
  pf::test::pump(settled, 60000);
  Step view = timed(
      probes, [&] { s.doAction("leftView"); },
      [&] { return settled() && !k5::ZazIconViewAdvanced::openBrowsers().empty(); },
      [&] { paint(*k5::ZazIconViewAdvanced::openBrowsers().back()); });
  std::printf("  View of %s files, the browser's first page drawn: %8.1f ms\n", s.control(8417)->text().c_str(), view.ms);
  stallLine(view);
  closeBrowsers();

  s.doAction("leftPrimaryPush");
  s.doAction("rightPrimaryPull");
  pf::test::pump(settled, 60000);
  Step add = timed(probes, [&] { s.doAction("add"); }, settled, [&] { paint(s); });
  std::printf("  Add of two lists of %s files: %8.1f ms (right %s)\n", s.control(8417)->text().c_str(), add.ms,
              s.control(8428)->text().c_str());
  stallLine(add);

  auto* b = k5::openAdvancedBrowserWindow();
  pf::test::pump(50);
  b->expression().setText("DB:/*");
  auto* exe = dynamic_cast<pf::PushButton*>(b->control(8604));
  Step exeStep = timed(
      probes, [&] { exe->click(); }, [&] { return b->pendingSearches() == 0; }, [&] { paint(b->grid()); });
  std::printf("  EXE of \"DB:/*\" to the first page drawn (%d files): %8.1f ms\n", b->grid().content().count(), exeStep.ms);
  stallLine(exeStep);
  Step find = timed(
      probes, [&] { b->find("*"); }, [&] { return b->pendingSearches() == 0; }, [&] { paint(b->grid()); });
  std::printf("  Find of \"*\" to the first page drawn (%d files): %8.1f ms\n", b->grid().content().count(), find.ms);
  stallLine(find);
  closeBrowsers();
  s.close();
  pf::test::pump([] { return k5::ZazComprehensiveSearch::latched() == nullptr; }, 10000);

  // Inline, as if on the presentation thread: what the user would wait with a frozen window.
  auto inlineStall = [&](const char* what, const std::function<void()>& work) {
    pf::test::pump(20);
    probes.reset(false);
    double took = 0;
    pf::post([&] { took = bench::seconds(work) * 1000; });
    pf::test::pump([&] { return took > 0; }, 60000);
    pf::test::pump(20);
    std::printf("  inline %s: %8.1f ms, the timer late %.1f ms\n", what, took, probes.worstTick());
  };
  std::unique_ptr<k5::ZazFileList> whole;
  inlineStall("Perform (0 boxes, \"\")", [&] {
    k5::PerformRequest request;
    request.expression = "DB:/*";
    whole = k5::performSearch(&db, request).list;
  });
  k5::SearchSides sides;
  sides.setLeft(std::make_unique<k5::ZazFileList>(whole.get()));
  sides.doAction("leftPrimaryPush");
  sides.doAction("rightPrimaryPull");
  sides.setLeft(std::move(whole));
  inlineStall("Add of two lists of a million", [&] { sides.doAction("add"); });
  std::printf("\n  windows' goals: %s\n", allMet ? "all met" : "some missed");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  k5::ZazOptions options;
  k5::TaskCommandHandler exec;
  k5::forsoka board;
  k5::_options = &options;
  k5::_exec = &exec;
  k5::registerImageEventHandlers(exec);
  k5::installShellEventHandlers(exec);
  k5::installSearchWindows();
  std::string base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/k5_search_bench";
  pf::makeFolder(base);
  auto small = run(100000, base, false);
  auto large = run(1000000, base, true);
  if (small.size() == large.size() && !small.empty()) {
    std::printf("\nPer record at 1M against 100k (ours, and the loop's growth beside it)\n");
    for (std::size_t i = 0; i < small.size(); ++i) {
      double ours = large[i].ours / small[i].ours / 10, loop = large[i].loop / small[i].loop / 10;
      std::printf("  case %zu: ours %.2f (goal 1.30%s), loop %.2f\n", i + 1, ours,
                  ours <= 1.3 && ours <= std::max(loop, 1.0) * 1.05 ? "" : ", missed", loop);
    }
  }
  std::filesystem::remove_all(base);
  k5::_exec = nullptr;
  k5::_options = nullptr;
  return 0;
}
