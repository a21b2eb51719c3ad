// The repair window during a real index rebuild: its place, its lines, its picture, and the two ways
// it closes.
#include "database/windows/database_fix_window.h"

#include <gtest/gtest.h>

#include "catalogue_generator.h"
#include "core/shell_links.h"
#include "database/directory_table.h"
#include "database/file_store.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// Read once during static initialization, so the pictures go to the folder the program was started
// in even if a test changes the current folder later.
const std::string kBuildFolder = pf::currentFolder();

// Forwards a rebuild to the window the program would open, and takes its picture halfway.
struct Watch : RebuildProgress {
  // Not owned here: the window closes by itself, so this pointer is good only while the rebuild is
  // still writing to it.
  RebuildProgress* window = nullptr;
  std::string snapshotAt;
  bool snapped = false;
  std::vector<std::string> seen;
  void display(const std::string& text, int line) override {
    // Made at the first line that arrives, so a rebuild that reports nothing opens no window.
    // Later lines go to the same one.
    if (!window) window = rebuildProgressMaker()();
    window->display(text, line);
    seen.push_back(text);
    // Checked after the text has been passed on, so the picture already holds the line that
    // triggered it. The repaint comes first because a snapshot of a stale window would miss that
    // line.
    if (text == snapshotAt && _DatabaseFixWindow) {
      _DatabaseFixWindow->repaintNow();
      snapped = pf::test::snapshot(*_DatabaseFixWindow, kBuildFolder + "/database_fix_window.png");
      EXPECT_EQ(_DatabaseFixWindow->line(1), "Examine old index structure");
      EXPECT_EQ(_DatabaseFixWindow->line(5), "Recover information on missing objects...");
      EXPECT_EQ(_DatabaseFixWindow->line(7), "Block 5001/10001");
      EXPECT_EQ(_DatabaseFixWindow->line(8), "Repair 5001/10001.");
    }
  }
};

struct DatabaseFixWindowTest : ::testing::Test {
  void SetUp() override {
    // The flag is static, so the windows are installed once for the whole run and not once for
    // each test.
    static bool installed = false;
    if (!installed) installDatabaseWindows();
    installed = true;
  }
  void TearDown() override {
    if (_DatabaseFixWindow) {
      // The close is only a request; the window goes when the event queue runs. Waiting up to two
      // seconds for the global to become null keeps this window from turning up in the next test.
      _DatabaseFixWindow->requestClose();
      pf::test::pump([] { return _DatabaseFixWindow == nullptr; }, 2000);
    }
  }
  // Opening the store runs the whole rebuild before it returns, so the caller finds the lines
  // already in their final state. The watch is passed by address and must live through the open.
  // The directory table has to be loaded first, since the store is opened against it.
  std::unique_ptr<FileStore> rebuild(Watch& watch) {
    k5test::generateCatalogue(dir.path(), 10000);
    EXPECT_TRUE(dirs.load(dir.path(), nullptr));
    StoreConnect how;
    how.progress = &watch;
    std::string error;
    auto store = FileStore::open(dir.path(), dirs, &error, nullptr, how);
    EXPECT_TRUE(store) << error;
    return store;
  }
  k5test::TempDir dir;
  DirectoryTable dirs;
};

TEST_F(DatabaseFixWindowTest, ShowsTheRebuildAndClosesThreeSecondsAfterIt) {
  Watch watch;
  // About halfway: 5001 of the 10001 that the 10000 generated pictures lead to.
  watch.snapshotAt = "Repair 5001/10001.";
  auto store = rebuild(watch);
  ASSERT_TRUE(_DatabaseFixWindow) << "the window waits for its close";
  ZazDatabaseFixWindow& w = *_DatabaseFixWindow;
  EXPECT_TRUE(watch.snapped);
  EXPECT_EQ(w.id(), 13100);
  EXPECT_EQ(w.title(), "Vorn QZ DATABASE REPAIR");
  ASSERT_TRUE(w.client());
  EXPECT_EQ(w.client()->id(), 32776);
  pf::Size screen = pf::screenSize();
  EXPECT_EQ(w.size().width, 523);
  EXPECT_EQ(w.size().height, 250);
  // On a screen 1920 wide this is (1920 - 523) / 2 = 698, rounded down.
  EXPECT_EQ(w.position().x, (screen.width - 523) / 2) << "centred on the desktop";
  EXPECT_EQ(w.line(6), "Database repair complete.");
  EXPECT_EQ(w.line(7), "");
  EXPECT_EQ(w.line(8), "");
  // The close is already pending here although the window still stands; closing() tells the two
  // states apart.
  EXPECT_TRUE(w.closing());
  EXPECT_NE(std::find(watch.seen.begin(), watch.seen.end(), "Block 10001/10001"), watch.seen.end());
  // The count equals 10001 blocks times 32, which is 320032.
  EXPECT_EQ(store->statusLine(), "DB::File Manager initialized.  (320032 idx)");

  // Two seconds must pass with the window still open, then it has three more to go. The second
  // pump ends as soon as the global is null, so the close may fall between two and five seconds
  // after this point.
  pf::test::pump(2000);
  EXPECT_TRUE(_DatabaseFixWindow) << "not before three seconds";
  EXPECT_TRUE(pf::test::pump([] { return _DatabaseFixWindow == nullptr; }, 3000));
}

TEST_F(DatabaseFixWindowTest, TheFirstTickClosesAWindowLeftFromTheStart) {
  auto* w = static_cast<ZazDatabaseFixWindow*>(rebuildProgressMaker()());
  ASSERT_TRUE(w);
  w->display("Examine old index structure", 1);
  // Lines run from 1 to 8. A number outside them is ignored and leaves the others as they were.
  w->display("text", 9);  // no such line
  EXPECT_EQ(w->line(1), "Examine old index structure");
  EXPECT_FALSE(w->closing());
  w->display("", 8);
  for (const auto& hook : shellServices().firstTickHooks) hook();
  EXPECT_TRUE(pf::test::pump([] { return _DatabaseFixWindow == nullptr; }, 1000)) << "before the three seconds";
}

// A connect made just after the start rebuilds while the main window's first tick comes: the rebuild
// paints its window now and then, which runs the event queue, and goes on writing to the window.
TEST_F(DatabaseFixWindowTest, AFirstTickDuringARebuildLeavesTheWindowToIt) {
  auto* w = static_cast<ZazDatabaseFixWindow*>(rebuildProgressMaker()());
  ASSERT_TRUE(w);
  w->display("Examine old index structure", 1);
  for (const auto& hook : shellServices().firstTickHooks) hook();
  w->repaintNow();
  pf::test::pump(100);
  // An assertion that stops the test, because the lines below write through w, which would dangle
  // if the window had gone.
  ASSERT_EQ(_DatabaseFixWindow, w) << "closed under the rebuild";
  w->display("Block 101/10001", 7);
  EXPECT_EQ(w->line(7), "Block 101/10001");
  EXPECT_TRUE(w->closing());
  // Ends the rebuild, which lets the remembered close through without the three second wait.
  w->display("", 8);
  EXPECT_TRUE(pf::test::pump([] { return _DatabaseFixWindow == nullptr; }, 1000)) << "the close asked for comes after the rebuild";
}

TEST_F(DatabaseFixWindowTest, LinesSitWhereTheLayoutPutsThem) {
  auto* w = static_cast<ZazDatabaseFixWindow*>(rebuildProgressMaker()());
  ASSERT_TRUE(w);
  struct Place {
    int id, x, y, width;
  } places[] = {{13101, 13, 186, 489}, {13102, 13, 155, 489}, {13103, 13, 124, 489}, {13104, 13, 93, 489},
                {13105, 13, 62, 489},  {13106, 13, 32, 489},  {13107, 11, 5, 240},   {13108, 262, 5, 240}};
  pf::test::pump(50);
  for (int n = 1; n <= 8; ++n) {
    const Place& p = places[n - 1];
    SCOPED_TRACE(p.id);
    pf::Window* line = w->lineWindow(n);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->id(), p.id);
    EXPECT_EQ(line->parent(), w->client());
    pf::Rect r = line->rect();
    EXPECT_EQ(r.x, p.x);
    EXPECT_EQ(r.y, p.y);
    EXPECT_EQ(r.width, p.width);
    EXPECT_EQ(r.height, 28);
  }
}

}  // namespace
