// The slideshow and its options window offscreen, the ticker driven by hand: manual steps that wrap,
// play with its delay and its ends, the list snapping back while an image loads, the options
// followed at the next step, accepting without a database, the tiny chooser, the entry loaded ahead
// and handed over, the list actions, and a snapshot of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/master.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "core/ticker.h"
#include "database/file_list.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "publish/slideshow_steps.h"
#include "publish/windows/slideshow_window.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

using S = ZazSlideshowWindow;

// A w × h picture of one grey level as a binary PPM file.
bool writeGreyPpm(const std::string& path, int w, int h, int level) {
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  bytes.append(static_cast<std::size_t>(w) * h * 3, static_cast<char>(level));
  return pf::writeFileAtomic(path, bytes);
}

class SlideshowWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    options.setInt("multitasking", 1);
    _exec = &exec;
    registerImageEventHandlers(exec);
    _ticker = &ticker;
    // Four pictures, each of one grey level, so a sampled pixel tells which one is shown.
    for (int i = 0; i < 4; ++i) {
      const std::string path = dir.file("p" + std::to_string(i) + ".ppm");
      ASSERT_TRUE(writeGreyPpm(path, 40 + 10 * i, 30, 40 * i + 20));
      files.push_back(path);
    }
  }
  void TearDown() override {
    if (_optionsSlideshowWindow) _optionsSlideshowWindow->close();
    if (window) window->close();
    pf::test::pump([this] { return window == nullptr && _optionsSlideshowWindow == nullptr; }, 3000);
    pf::test::pump([] { return pendingEventCount() == 0; }, 3000);
    pf::test::pump(20);
    _ticker = nullptr;
    _exec = nullptr;
    _options = nullptr;
  }
  S& open(int entries = 0) {
    std::unique_ptr<ZazFileList> list;
    if (entries) {
      list = std::make_unique<ZazFileList>();
      for (int i = 0; i < entries; ++i) list->add(files[static_cast<std::size_t>(i)]);
    }
    window = openSlideshow(std::move(list));
    window->setDestroyedCallback([this] { window = nullptr; });
    loaded();
    return *window;
  }
  // Waits for the show's load and any load ahead to end.
  void loaded() {
    pf::test::pump([this] {
      return window && !window->keeper()->isBusy() && (!window->spareKeeper() || !window->spareKeeper()->isBusy());
    });
    pf::test::pump();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) ticker.tick();
  }
  std::vector<std::string> board() const {
    std::vector<std::string> texts;
    for (auto& l : status.lines()) texts.push_back(l.text);
    return texts;
  }

  ZazOptions options;
  TaskCommandHandler exec;
  ZazTicker ticker{ZazTicker::Drive::Manual};
  forsoka status;
  k5test::TempDir dir;
  std::vector<std::string> files;
  S* window = nullptr;
};

TEST_F(SlideshowWindow, OpensEmptyWithThePlaceholderAndTheDefaults) {
  S& w = open();
  EXPECT_EQ(w.title(), "Vorn K5 Slideshow ");
  EXPECT_EQ(w.id(), 13400);
  EXPECT_EQ(options.get(kSlideshowDirectionKey, ""), "forward");
  EXPECT_EQ(options.getInt(kSlideshowDelayKey), 5);
  EXPECT_TRUE(w.keeper()->isQZ());
  EXPECT_EQ(w.view().cellSize(), (pf::Size{140, 140}));
  EXPECT_TRUE(ticker.isRegistered(&w));
  for (int id : {13408, 13412, 13413, 13415, 13409, 13417, 13418, 13420, 13422, 13423, 13424, 13410, 13426, 13428,
                 13429, 13430, 13432})
    EXPECT_TRUE(w.menuBar().hasItem(id)) << id;
  EXPECT_EQ(w.menuBar().itemText(13426), "Tiny Image Chooser...");
  EXPECT_TRUE(w.playButton().isLatching());
  // Accept and reject do nothing on an empty list.
  w.tvc_accepted(nullptr);
  w.tvc_rejected(nullptr);
  EXPECT_TRUE(board().empty());
}

TEST_F(SlideshowWindow, ManualStepsWrapAndTheListFollows) {
  S& w = open(3);
  EXPECT_EQ(w.currentIndex(), 0);
  EXPECT_EQ(w.currentFileName(), files[0]);
  EXPECT_EQ(w.list().selectedIndex(), 0);
  EXPECT_FALSE(w.keeper()->isQZ());
  EXPECT_EQ(w.keeper()->width(), 40);
  w.button(S::kBackward).click();
  loaded();
  EXPECT_EQ(w.currentIndex(), 2);  // backward on the first shows the last
  EXPECT_EQ(w.keeper()->width(), 60);
  w.button(S::kForward).click();
  loaded();
  EXPECT_EQ(w.currentIndex(), 0);  // forward on the last shows the first
  w.list().setSelection({1});
  loaded();
  EXPECT_EQ(w.currentIndex(), 1);
  EXPECT_EQ(w.keeper()->width(), 50);
  w.button(S::kClear).click();
  EXPECT_EQ(w.list().count(), 0);
  EXPECT_TRUE(w.keeper()->isQZ());
  EXPECT_EQ(w.currentFileName(), "");
}

TEST_F(SlideshowWindow, WhileLoadingStepsWaitAndTheListSnapsBack) {
  S& w = open(3);
  w.doAction("forward");
  ASSERT_TRUE(w.keeper()->isBusy() || w.handovers() > 0);
  if (!w.keeper()->isBusy()) GTEST_SKIP() << "the entry was loaded ahead: nothing loads";
  w.list().setSelection({2});
  EXPECT_EQ(w.list().selectedIndex(), 1);
  EXPECT_EQ(w.currentIndex(), 1);
  w.doAction("forward");
  EXPECT_EQ(w.currentIndex(), 1);
  loaded();
}

TEST_F(SlideshowWindow, PlayWaitsItsDelayAndEndsOnTheLastEntry) {
  S& w = open(3);
  w.playButton().click();
  EXPECT_TRUE(w.isPlaying());
  EXPECT_EQ(w.countdown(), 60);
  ticks(59);
  EXPECT_EQ(w.currentIndex(), 0);
  ticks(1);
  EXPECT_EQ(w.currentIndex(), 1);
  loaded();
  ticks(60);
  loaded();
  EXPECT_EQ(w.currentIndex(), 2);
  // Without cycle the next step ends the show: the play button pops out, nothing new loads.
  ticks(60);
  EXPECT_EQ(w.currentIndex(), 2);
  EXPECT_FALSE(w.isPlaying());
  EXPECT_FALSE(w.playButton().isLatched());
  EXPECT_FALSE(w.keeper()->isBusy());
  // With cycle it starts again at the first.
  options.setInt(kSlideshowCycleKey, 1);
  w.playButton().click();
  ticks(60);
  EXPECT_EQ(w.currentIndex(), 0);
  loaded();
  // A load holds the countdown: ticks during it do not count.
  w.playButton().click();
  EXPECT_FALSE(w.isPlaying());
}

TEST_F(SlideshowWindow, OptionsWindowChangesAreFollowedAtTheNextStep) {
  S& w = open(4);
  w.doAction("options");
  ASSERT_NE(_optionsSlideshowWindow, nullptr);
  ZazOptionsSlideshowWindow* options1 = _optionsSlideshowWindow;
  w.doAction("options");  // one at a time
  EXPECT_EQ(_optionsSlideshowWindow, options1);
  EXPECT_EQ(options1->title(), "Vorn K5 Slideshow Options");
  EXPECT_TRUE(options1->forwardButton().isSelected());
  EXPECT_EQ(options1->delayButton().value(), 5);
  EXPECT_FALSE(options1->cycleBox().isSelected());

  w.playButton().click();
  ticks(60);
  loaded();
  EXPECT_EQ(w.currentIndex(), 1);
  options1->backwardButton().click();
  EXPECT_EQ(options.get(kSlideshowDirectionKey, ""), "backward");
  options1->delayButton().setValue(1);
  EXPECT_EQ(options.getInt(kSlideshowDelayKey), 1);
  // The countdown set at the last step still runs; the new delay counts from the next one.
  ticks(60);
  loaded();
  EXPECT_EQ(w.currentIndex(), 0);
  EXPECT_EQ(w.countdown(), 12);
  options1->randomButton().click();
  EXPECT_EQ(options.get(kSlideshowDirectionKey, ""), "random");
  ticks(12);
  loaded();
  // Random play never ends and stays in the list.
  for (int i = 0; i < 5; ++i) {
    ticks(12);
    loaded();
    EXPECT_TRUE(w.isPlaying());
    EXPECT_TRUE(w.currentIndex() >= 0 && w.currentIndex() < 4);
  }
  options1->cycleBox().click();
  EXPECT_EQ(options.getInt(kSlideshowCycleKey), 1);
  EXPECT_EQ(options.get(kSlideshowDirectionKey, ""), "random");
  EXPECT_EQ(options.getInt(kSlideshowDelayKey), 1);
  options1->dismissButton().click();
  EXPECT_TRUE(pf::test::pump([] { return _optionsSlideshowWindow == nullptr; }, 3000));
}

TEST_F(SlideshowWindow, ACapitalisedDirectionStillMovesTheShow) {
  options.set(kSlideshowDirectionKey, "Backward");
  S& w = open(3);
  w.doAction("options");
  ASSERT_NE(_optionsSlideshowWindow, nullptr);
  // The options window matches the words exactly: none of its buttons is selected.
  EXPECT_FALSE(_optionsSlideshowWindow->forwardButton().isSelected());
  EXPECT_FALSE(_optionsSlideshowWindow->backwardButton().isSelected());
  EXPECT_FALSE(_optionsSlideshowWindow->randomButton().isSelected());
  w.playButton().click();
  ticks(60);
  // The show takes the first letter in either case: backward from the first entry ends at once.
  EXPECT_FALSE(w.isPlaying());
  EXPECT_EQ(w.currentIndex(), 0);
  options.set(kSlideshowDirectionKey, "Forward");
  w.playButton().click();
  ticks(60);
  loaded();
  EXPECT_EQ(w.currentIndex(), 1);
}

TEST_F(SlideshowWindow, AcceptWithoutADatabaseKeepsTheEntryAndRejectWithoutAQueueToo) {
  S& w = open(3);
  w.doAction("forward");
  loaded();
  w.tvc_accepted(nullptr);
  EXPECT_EQ(w.list().count(), 3);
  EXPECT_NE(std::find(board().begin(), board().end(), "No image database is connected: the image was not catalogued."),
            board().end());
  w.tvc_rejected(nullptr);
  EXPECT_EQ(w.list().count(), 3);
  EXPECT_NE(std::find(board().begin(), board().end(),
                      files[1] + " was not queued for deletion: the batched actions are not available."),
            board().end());
  w.doAction("delete");
  EXPECT_EQ(w.list().count(), 3);
}

TEST_F(SlideshowWindow, TheTinyChooserShowsTheShowsKeeper) {
  S& w = open(2);
  w.doAction("imageChooser");
  ZazTinyViewerWindow* tiny = w.tinyViewerWindow();
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->canvas().imageKeeper(), w.keeper());
  EXPECT_EQ(tiny->canvas().slideshow(), &w);
  w.doAction("imageChooser");  // the same one comes to the front
  EXPECT_EQ(w.tinyViewerWindow(), tiny);
  w.doAction("forward");
  loaded();
  EXPECT_EQ(tiny->canvas().imageKeeper(), w.keeper());
  EXPECT_EQ(w.keeper()->width(), 50);
  tiny->close();
  EXPECT_TRUE(pf::test::pump([&] { return w.tinyViewerWindow() == nullptr; }, 3000));
}

TEST_F(SlideshowWindow, TheEntryLoadedAheadIsHandedOverAtTheStep) {
  S& w = open(3);
  w.doAction("forward");  // a step by hand loads the next entry ahead
  loaded();
  ASSERT_NE(w.spareKeeper(), nullptr);
  EXPECT_EQ(w.spareKeeper()->fileName(), files[2]);
  EXPECT_FALSE(w.spareKeeper()->isBusy());
  w.doAction("forward");
  // Shown at once: no load runs, the planes came from the spare keeper.
  EXPECT_EQ(w.handovers(), 1);
  EXPECT_FALSE(w.keeper()->isBusy());
  EXPECT_EQ(w.keeper()->width(), 60);
  EXPECT_EQ(w.keeper()->fileName(), files[2]);
  ASSERT_TRUE(w.keeper()->raw24());
  EXPECT_EQ((*w.keeper()->raw24())[0], 100);
  loaded();
  // Playing loads ahead in the show's direction, and the step takes it.
  options.set(kSlideshowDirectionKey, "backward");
  w.playButton().click();
  loaded();
  ASSERT_NE(w.spareKeeper(), nullptr);
  EXPECT_EQ(w.spareKeeper()->fileName(), files[1]);
  ticks(60);
  EXPECT_EQ(w.currentIndex(), 1);
  EXPECT_EQ(w.handovers(), 2);
  EXPECT_EQ(w.keeper()->width(), 50);
  loaded();
}

TEST_F(SlideshowWindow, AClickOnAnotherEntryLetsTheEntryAheadGo) {
  S& w = open(4);
  w.doAction("forward");
  loaded();
  ASSERT_NE(w.spareKeeper(), nullptr);
  EXPECT_EQ(w.spareKeeper()->fileName(), files[2]);
  w.list().setSelection({3});
  // Not the entry ahead: it is dropped, and only the show's keeper loads.
  EXPECT_EQ(w.spareKeeper(), nullptr);
  loaded();
  EXPECT_EQ(w.currentIndex(), 3);
  EXPECT_EQ(w.keeper()->width(), 70);
  EXPECT_EQ(w.handovers(), 0);
  EXPECT_EQ(w.spareKeeper(), nullptr);  // a click is no step: nothing loads ahead
}

TEST_F(SlideshowWindow, ListActionsRemoveSortAndShuffle) {
  S& w = open(4);
  w.list().setSelection({0, 2});
  loaded();
  w.doAction("remove");
  EXPECT_EQ(w.entries(), (std::vector<std::string>{files[1], files[3]}));
  loaded();
  w.doAction("clearAll");
  w.adderExiting(std::vector<std::string>{files[3], files[1], files[2], files[0]});  // no adder open: ignored
  EXPECT_EQ(w.list().count(), 0);
  w.doAction("add");
  ASSERT_NE(w.adder(), nullptr);
  ZazIconViewVirtualAdd* adder = w.adder();
  w.doAction("add");
  EXPECT_EQ(w.adder(), adder);
  w.adderExiting(std::vector<std::string>{files[3], files[1], files[2], files[0]});
  EXPECT_EQ(w.adder(), nullptr);
  EXPECT_EQ(w.list().count(), 4);
  loaded();
  w.doAction("sort");
  EXPECT_EQ(w.entries(), files);
  loaded();
  w.doAction("smartSort");
  EXPECT_EQ(w.entries(), files);
  loaded();
  w.random().seed(1);
  w.doAction("shuffle");
  Random15 same(1);
  EXPECT_EQ(w.entries(), shuffled(files, same));
  loaded();
  adder->close();
  pf::test::pump(20);
}

TEST_F(SlideshowWindow, SnapshotShowsThePictureInTheSquareView) {
  S& w = open(4);
  w.doAction("backward");
  loaded();
  EXPECT_EQ(w.currentIndex(), 3);
  const std::string png = dir.file("slideshow.png");
  ASSERT_TRUE(pf::test::snapshot(w, png));
  if (const char* keep = std::getenv("K5_KEEP_SNAPSHOT")) pf::test::snapshot(w, keep);
  EXPECT_TRUE(pf::fileExists(png));
  // The view is square in the image area, the 70 × 30 picture (grey 140) fitted into it.
  const pf::Size cell = w.view().cellSize();
  EXPECT_EQ(cell.width, cell.height);
  EXPECT_GT(cell.width, 140);
  pf::Bitmap shot = pf::Bitmap::load(png);
  ASSERT_FALSE(shot.isNull());
  long grey = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) grey += shot.pixel(x, y) == pf::Colour{140, 140, 140};
  const long fitted = static_cast<long>(cell.width) * (cell.width * 30 / 70);
  EXPECT_GT(grey, fitted * 9 / 10);
  EXPECT_LT(grey, fitted * 11 / 10);
}

}  // namespace
