// The Batched Actions and Confirm Delete windows offscreen: their places, a walk through each, and
// pictures of both half way through.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "core/master.h"
#include "core/status.h"
#include "database/deleter.h"
#include "database/transfer_walk.h"
#include "database/transferer.h"
#include "database/windows/database_fix_window.h"
#include "database/windows/delete_window.h"
#include "database/windows/transfer_window.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::TempDir;

namespace {

// Read once while the program's statics are built, so both windows' pictures go to the folder that
// was current at the start.
const std::string kBuildFolder = pf::currentFolder();

// Each test gets a new fixture and so its own two folders: one for the queue files a transferer
// keeps, one for the images that are moved, copied or deleted.
struct BatchWindows : ::testing::Test {
  void SetUp() override {
    // The fixture is set up again for each test, but the windows are installed once per process,
    // hence the static flag.
    static bool installed = false;
    if (!installed) installDatabaseWindows();
    installed = true;
  }
  // Looks for a part of a line, since the lines on the board carry more text than the tests want
  // to fix.
  bool anyLine(const forsoka& board, const std::string& part) {
    for (const auto& l : board.lines())
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }
  TempDir queues, files;
};

// Goes through the global rather than a test's own transferer. The result is null when there is no
// transferer, no window or a window of another type, so callers assert on it before use.
ZazTransferWindow* transferWindow() { return _transferer ? dynamic_cast<ZazTransferWindow*>(_transferer->transferWindow()) : nullptr; }
ZazDeleteWindow* deleteWindow() { return _deleter ? dynamic_cast<ZazDeleteWindow*>(_deleter->deleteWindow()) : nullptr; }

}  // namespace

// Walks the list twice, first for the move alone and then for the three copies, one of which must
// fail. A line that was carried out leaves the list, and a failed one stays selected.
TEST_F(BatchWindows, PerformCarriesOutTheSelectedLinesAndEmptiesTheList) {
  // Declared first and so destroyed last: the board outlives the deleter and the transferer whose
  // lines it shows.
  forsoka board;
  deleter d;
  transferer t(queues.path());
  ASSERT_TRUE(pf::makeFolder(files.file("b")));
  for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) ASSERT_TRUE(pf::writeFileAtomic(files.file(name), std::string(100000, 'p')));
  t.moveFile(files.file("x.jpg").c_str(), files.file("b/x.jpg").c_str());
  ZazTransferWindow* w = transferWindow();
  ASSERT_NE(w, nullptr) << "the first queued move opens the window";
  EXPECT_EQ(w->bar().shownPercent(), 0) << "the bar is empty before the first walk";
  t.copyFile(files.file("y.jpg").c_str(), files.file("b/y.jpg").c_str());
  // gone.jpg was not written above, so this line can be queued but its copy has to fail.
  t.copyFile(files.file("gone.jpg").c_str(), files.file("b/gone.jpg").c_str());
  t.copyFile(files.file("z.jpg").c_str(), files.file("b/z.jpg").c_str());
  ASSERT_EQ(w->list().count(), 4);
  EXPECT_EQ(w->list().itemText(0), "Move " + files.file("x.jpg") + " -> " + files.file("b/x.jpg"));
  EXPECT_EQ(w->title(), "Vorn K5 Batched Actions");
  EXPECT_EQ(w->size(), (pf::Size{509, 208}));
  EXPECT_EQ(w->rect().x + w->size().width, pf::screenSize().width) << "at the right edge";

  // The picture half way: the move done, the copies waiting.
  w->list().setSelection({0});
  w->doAction("runStop");
  ASSERT_TRUE(pf::test::pump([&] { return !w->walking(); }));
  // The move has left the list, so the copies of y, gone and z have shifted up from rows 1 to 3 to
  // rows 0 to 2.
  w->list().setSelection({0, 1, 2});
  w->repaintNow();
  EXPECT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/transfer_window.png"));

  w->doAction("runStop");
  // Read before anything is pumped, so the action itself must have changed the button, and the
  // walk must still be under way when it returns.
  EXPECT_EQ(w->performButton().text(), "Stop");
  ASSERT_TRUE(pf::test::pump([&] { return !w->walking(); }));
  EXPECT_EQ(w->performButton().text(), "Perform");
  ASSERT_EQ(w->list().count(), 1) << "the copy of a missing file stays";
  EXPECT_EQ(w->list().itemText(0), "Copy " + files.file("gone.jpg") + " -> " + files.file("b/gone.jpg"));
  EXPECT_TRUE(w->list().isSelected(0));
  EXPECT_EQ(w->bar().shownPercent(), 99) << "the bar is full (it never draws 100)";
  EXPECT_TRUE(pf::fileExists(files.file("b/x.jpg")));
  EXPECT_FALSE(pf::fileExists(files.file("x.jpg")));
  EXPECT_TRUE(pf::fileExists(files.file("b/z.jpg")));
  EXPECT_TRUE(anyLine(board, "moved in filesystem"));
  EXPECT_TRUE(anyLine(board, "is not there"));
  ASSERT_TRUE(t.saveNow());
  // The saved queue holds one source per line, each ended by a newline. The moves were all done,
  // so their file is there but empty.
  EXPECT_EQ(pf::readFile(queues.file("copy1.vfl")).value(), files.file("gone.jpg") + "\n");
  EXPECT_EQ(pf::readFile(queues.file("move1.vfl")).value(), "");

  // The failed line is still selected, and skip drops it from the list and from the queue without
  // performing it.
  w->doAction("skip");
  EXPECT_EQ(w->list().count(), 0);
  EXPECT_EQ(t.queue(transferer::CopySources).count(), 0);
  w->close();
  pf::test::pump(50);
  EXPECT_EQ(t.transferWindow(), nullptr);
}

// Four paths are queued and three selected, one of which names no file. This separates what was
// deleted from what was left out and from what failed.
TEST_F(BatchWindows, ConfirmDeleteRemovesTheSelectedFilesAndKeepsTheRest) {
  forsoka board;
  deleter d;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(pf::writeFileAtomic(files.file(name), "x"));
  d.add(files.file("a.jpg"));
  ZazDeleteWindow* w = deleteWindow();
  ASSERT_NE(w, nullptr);
  d.add(files.file("b.jpg"));
  d.add(files.file("c.jpg"));
  d.add(files.file("missing.jpg"));
  EXPECT_EQ(w->title(), "Vorn K5 Confirm Delete");
  EXPECT_EQ(w->size(), (pf::Size{510, 265}));
  ASSERT_EQ(w->list().count(), 4);
  // The Batched Actions window opens above it.
  transferer t(queues.path());
  // These paths need not exist: the line is queued only to open the window and is not performed.
  t.copyFile("/p/a.jpg", "/q/a.jpg");
  ZazTransferWindow* tw = transferWindow();
  ASSERT_NE(tw, nullptr);
  // Heights count from the bottom of the screen, so a y equal to the delete window's height puts
  // one window's lower edge on the other's upper edge.
  EXPECT_EQ(tw->rect().y, w->size().height);

  // Rows 0, 2 and 3 are a, c and missing; b is left out on purpose.
  w->list().setSelection({0, 2, 3});
  EXPECT_EQ(w->pathLine().text(), files.file("a.jpg")) << "the preview shows the first selected line";
  w->repaintNow();
  EXPECT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/delete_window.png"));
  w->doAction("delete");
  ASSERT_TRUE(pf::test::pump([&] { return !w->walking(); }));
  EXPECT_FALSE(pf::fileExists(files.file("a.jpg")));
  EXPECT_TRUE(pf::fileExists(files.file("b.jpg")));
  EXPECT_FALSE(pf::fileExists(files.file("c.jpg")));
  // Of four lines a and c are gone. b stays because it was not selected, missing.jpg because its
  // removal failed.
  ASSERT_EQ(w->list().count(), 2);
  EXPECT_EQ(w->list().itemText(0), files.file("b.jpg"));
  EXPECT_EQ(w->list().itemText(1), files.file("missing.jpg"));
  EXPECT_NE(w->messageLine().text().find("could not be removed"), std::string::npos) << w->messageLine().text();
  EXPECT_EQ(d.queue().count(), 2);
  EXPECT_TRUE(anyLine(board, "removed from filesystem"));

  // Row 1 is now missing.jpg. Skipping it also clears the selection, so the deleteAll below shows
  // that this action needs none.
  w->list().setSelection({1});
  w->doAction("skip");
  EXPECT_EQ(w->list().count(), 1);
  EXPECT_EQ(std::string(d.queue().path(0)), files.file("b.jpg"));
  EXPECT_EQ(w->pathLine().text(), "") << "nothing selected: the placeholder";
  w->doAction("deleteAll");
  ASSERT_TRUE(pf::test::pump([&] { return !w->walking(); }));
  EXPECT_EQ(w->list().count(), 0);
  EXPECT_FALSE(pf::fileExists(files.file("b.jpg")));
  EXPECT_EQ(d.queue().count(), 0);
}

// Destroys the transferer in the middle of a walk, then reads its queue files with a second one to
// see that sources, targets and folders still match.
TEST_F(BatchWindows, QuittingDuringAWalkStopsItAndLeavesTheQueuesInStep) {
  forsoka board;
  deleter d;
  ASSERT_TRUE(pf::makeFolder(files.file("b")));
  // Many lines, so that the walk is surely still going when the first one's bytes show.
  constexpr int kLines = 40;
  // 2 << 20 is 2,097,152 bytes, so the 40 lines make 80 MiB to copy.
  const std::string data(2 << 20, 'q');
  {
    // The inner block sets the moment of quitting: its end destroys the transferer while the walk
    // may still be running.
    transferer t(queues.path());
    for (int i = 0; i < kLines; ++i) {
      std::string name = "/f" + std::to_string(i) + ".jpg";
      ASSERT_TRUE(pf::writeFileAtomic(files.path() + name, data));
      t.copyFile((files.path() + name).c_str(), (files.path() + "/b" + name).c_str());
    }
    ZazTransferWindow* w = transferWindow();
    ASSERT_NE(w, nullptr);
    std::vector<int> all(kLines);
    for (int i = 0; i < kLines; ++i) all[i] = i;
    // The walk takes only the selected lines, so each row has to be selected for it to last long
    // enough.
    w->list().setSelection(all);
    w->doAction("runStop");
    // Quit the moment the walk has copied something: waiting a number of frames instead let a fast
    // machine finish every line first.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (w->bar().shownPercent() == 0 && w->walking() && std::chrono::steady_clock::now() < giveUp) w->drain();
  }  // the program quits: the window goes first, then the queues are written
  pf::test::pump(50);
  transferer again(queues.path());
  // A line is spread over three queues by position. If one were shorter, the lines after the gap
  // would pair a source with another line's target.
  int left = again.queue(transferer::CopySources).count();
  EXPECT_EQ(left, again.queue(transferer::CopyTargets).count());
  EXPECT_EQ(left, again.queue(transferer::CopyDirs).count());
  EXPECT_GT(left, 0) << "the walk was stopped before its end";
  for (int i = 0; i < kLines; ++i) {
    auto copied = pf::readFile(files.path() + "/b/f" + std::to_string(i) + ".jpg");
    // A line the walk did not reach has no target file and is passed over; a target that exists
    // must have its full length.
    if (copied) {
      EXPECT_EQ(copied->size(), data.size()) << "never short under its name";
    }
  }
  // What is left performs (a line finished after the stop counts as done without a second copy).
  for (const auto& e : again.entries()) EXPECT_TRUE(TransferWalk::performLine(e).done) << e.source;
}

TEST_F(BatchWindows, ConfirmDeleteLaysItsControlsOutAgainWhenResized) {
  // A master that ignores its actions. It stands outside the inner block, so it is still there
  // when the deleter and its window go, and the global is cleared before it does.
  struct Master : MasterWindow {
    void doAction(const std::string&) override {}
  } master;
  _master = &master;
  {
    deleter d;
    ASSERT_TRUE(pf::writeFileAtomic(files.file("a.jpg"), "x"));
    d.add(files.file("a.jpg"));
    ZazDeleteWindow* w = deleteWindow();
    ASSERT_NE(w, nullptr);
    pf::Window& c = *w->list().parent();
    const pf::Size before = c.size();
    auto rectOf = [&](int id) { return w->control(id)->rect(); };
    // Copies taken before the resize, against which the later places are measured.
    const pf::Rect preview = rectOf(11000), path = rectOf(11001), message = rectOf(11002), list = rectOf(11003),
                   del = rectOf(11004), skip = rectOf(11007);
    EXPECT_EQ(before, (pf::Size{510 - 8, 265 - 30}));  // the frame less its title bar and borders
    EXPECT_EQ(preview, (pf::Rect{9, 152, 70, 70}));
    // The list ends at x 8 + 487 = 495, as Skip does at 436 + 59, and its top at 40 + 102 = 142 is
    // 10 below the preview's lower edge at 152.
    EXPECT_EQ(list, (pf::Rect{8, 40, 487, 102}));
    EXPECT_EQ(skip, (pf::Rect{436, 6, 59, 26}));
    w->resize({w->size().width + 200, w->size().height + 150});
    // The client area takes its new size only while events are pumped, so wait for the change
    // before measuring.
    ASSERT_TRUE(pf::test::pump([&] { return c.size() != before; }));
    pf::test::pump(20);
    const int dw = c.size().width - before.width, dh = c.size().height - before.height;
    ASSERT_EQ(dw, 200);
    ASSERT_EQ(dh, 150);
    // The preview and its two lines keep their distance to the top, the list grows both ways, Skip
    // keeps its distance to the right edge and Delete its corner.
    EXPECT_EQ(rectOf(11000), (pf::Rect{preview.x, preview.y + dh, 70, 70}));
    EXPECT_EQ(rectOf(11001), (pf::Rect{path.x, path.y + dh, path.width, path.height}));
    EXPECT_EQ(rectOf(11002), (pf::Rect{message.x, message.y + dh, message.width, message.height}));
    EXPECT_EQ(rectOf(11003), (pf::Rect{list.x, list.y, list.width + dw, list.height + dh}));
    EXPECT_EQ(rectOf(11004), del);
    EXPECT_EQ(rectOf(11007), (pf::Rect{skip.x + dw, skip.y, skip.width, skip.height}));
    EXPECT_LE(rectOf(11003).top(), rectOf(11002).y) << "the list stays below the lines";
    w->list().setSelection({0});
    w->repaintNow();
    EXPECT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/delete_window_resized.png"));
  }
  pf::test::pump(20);
  _master = nullptr;
}
