#include "core/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/priority.h"
#include "core/options.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

struct FakeInfoBar : InfoBar {
  std::string image, info, tasks;
  void setImageText(const std::string& t) override { image = t; }
  void setInfoText(const std::string& t) override { info = t; }
  void setTasksText(const std::string& t) override { tasks = t; }
};

struct Rows : BoardView {
  std::vector<std::string> rows;
  void clearRows() override { rows.clear(); }
  void addRow(const std::string& t) override { rows.push_back(t); }
  void setRow(int r, const std::string& t) override { rows.at(static_cast<std::size_t>(r)) = t; }
  void removeRow(int r) override { rows.erase(rows.begin() + r); }
};

}  // namespace

TEST(InfoBarHelpers, ImageSizeTextsAndTaskCount) {
  FakeInfoBar bar;
  _infoBar = &bar;
  struct Case {
    int w, h, bits;
    const char* size;
  } cases[] = {{100, 100, 8, "100x100x8,9.7K"}, {99, 101, 8, "99x101x8,9999"}, {1000, 1000, 24, "1000x1000x24,2929K"},
               {20000, 20000, 48, "20000x20000x48,2343750K"}};
  showImageName("");
  for (const auto& c : cases) {
    showImageName("cat.bmp");
    showImageSize(c.w, c.h, c.bits);
    EXPECT_EQ(bar.image, std::string("cat.bmp (") + c.size + ")");
  }
  showDimensions(640, 480);
  EXPECT_EQ(bar.info, "640 x 480");
  setItems(nullptr, nullptr);
  EXPECT_EQ(bar.info, "640 x 480");

  tasksDelta(-runningTasks());
  tasksDelta(-1);
  EXPECT_EQ(bar.tasks, "0 tasks");
  taskStarted();
  taskStarted();
  taskEnded();
  EXPECT_EQ(bar.tasks, "1 tasks");
  taskEnded();
  _infoBar = nullptr;
  tasksDelta(+1);  // without an info bar: counted, nothing shown
  EXPECT_EQ(runningTasks(), 1);
  tasksDelta(-1);
}

TEST(InfoBarHelpers, NameAloneUntilASizeIsKnown) {
  FakeInfoBar bar;
  _infoBar = &bar;
  clearImageTexts();
  showImageName("dog.gif");
  EXPECT_EQ(bar.image, "dog.gif");
  showImageSize(10, 10, 24);
  EXPECT_EQ(bar.image, "dog.gif (10x10x24,300)");
  showImageName("cat.gif");  // the size stays known until the texts are cleared
  EXPECT_EQ(bar.image, "cat.gif (10x10x24,300)");
  showImageName("");
  EXPECT_EQ(bar.image, "");
  _infoBar = nullptr;
}

TEST(StatusBoard, KeyedLinesStayUntilTheirMessageAndMessagesExpire) {
  forsoka board;
  Rows view;
  board.info(11, "Load: a.jpg (10% done)");  // reported before the control window opens
  board.setControlWindow(&view);
  board.info(22, "Load: b.jpg (5% done)");
  board.info(11, "Load: a.jpg (50% done)");
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Load: a.jpg (50% done)", "Load: b.jpg (5% done)"}));

  board.message(11, "Load: a.jpg (100% done)");
  board.message("Saved.");
  ASSERT_EQ(board.lines().size(), 3u);
  int ticksA = board.lines().front().ticksLeft;
  EXPECT_GE(ticksA, 10);
  EXPECT_LE(ticksA, 15);
  EXPECT_EQ(board.lines().front().key, 0u);

  for (int i = 0; i < 16; ++i) board.onIntuitick();
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Load: b.jpg (5% done)"}));
  // The key's line expired: a new message with that key starts a new line.
  board.message(11, "late");
  EXPECT_EQ(view.rows.size(), 2u);
  board.setControlWindow(nullptr);
  for (int i = 0; i < 16; ++i) board.onIntuitick();
  EXPECT_EQ(board.lines().size(), 1u);
}

// File names may hold line breaks and control characters: a board line shows them escaped, and a
// long line is cut between characters.
TEST(StatusBoard, ControlCharactersInNamesAreShownEscaped) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Load: two\nlines.jpg (10% done)", "Load: two\\nlines.jpg (10% done)"},
      {"a\x01" "b\x7f" "\x1b[31mc\td\re", "a\\x01b\\x7f\\x1b[31mc\\td\\re"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"back\\slash", "back\\slash"},
  };
  forsoka board;
  Rows view;
  board.setControlWindow(&view);
  std::uint64_t key = 7;
  for (const Case& c : cases) {
    EXPECT_EQ(boardLineText(c.text), c.shown);
    board.info(key++, c.text);
    EXPECT_EQ(view.rows.back(), c.shown);
    board.message(c.text);
    EXPECT_EQ(board.lines().back().text, c.shown);
  }
  // Cut at the line's room: never inside an escape or a character.
  std::string longText = std::string(510, 'x') + "\n";
  EXPECT_EQ(boardLineText(longText), std::string(510, 'x'));
  EXPECT_EQ(boardLineText(std::string(510, 'x') + "\xc3\xa9"), std::string(510, 'x'));
  EXPECT_EQ(boardLineText(std::string(600, 'y')).size(), forsoka::kMaxText);
  board.setControlWindow(nullptr);
}

TEST(StatusBoard, AGatheredViewShowsTheSameRowsWithFewerPasses) {
  // A busy board: lines come, change and go between ticks; what is shown after each tick is exactly
  // what the board holds, and a view that is written to only in gathered passes sees fewer of them.
  forsoka board;
  board.seedRandom(7);
  struct Counted : Rows {
    int changes = 0;
    void addRow(const std::string& t) override { ++changes, Rows::addRow(t); }
    void setRow(int r, const std::string& t) override { ++changes, Rows::setRow(r, t); }
    void removeRow(int r) override { ++changes, Rows::removeRow(r); }
  } shown;
  GatheredBoardView gathered(shown);
  Rows direct;
  struct Both : BoardView {
    BoardView &a, &b;
    Both(BoardView& x, BoardView& y) : a(x), b(y) {}
    void clearRows() override { a.clearRows(), b.clearRows(); }
    void addRow(const std::string& t) override { a.addRow(t), b.addRow(t); }
    void setRow(int r, const std::string& t) override { a.setRow(r, t), b.setRow(r, t); }
    void removeRow(int r) override { a.removeRow(r), b.removeRow(r); }
    // Expired messages leave in one step: the gathered view keeps them as one change.
    void removeRows(const std::vector<int>& r) override { a.removeRows(r), b.removeRows(r); }
  } both(gathered, direct);
  board.message("before the window");
  board.setControlWindow(&both);
  // The first change shows at once and opens a gathering; the window passes the rest of the same
  // event on right after it.
  EXPECT_TRUE(gathered.gathering());
  EXPECT_EQ(shown.rows, (std::vector<std::string>{})) << "cleared at once";
  gathered.flush();
  EXPECT_EQ(shown.rows, (std::vector<std::string>{"before the window"}));
  for (int round = 0; round < 40; ++round) {
    const int atTick = shown.changes;
    for (int i = 0; i < 5; ++i) {
      const std::uint64_t key = static_cast<std::uint64_t>(round * 5 + i + 1);
      board.info(key, "Load: " + std::to_string(key) + " (0% done)");
      if (key > 2) board.message(key - 2, "Load: " + std::to_string(key - 2) + " (100% done)");
    }
    board.onIntuitick();
    EXPECT_EQ(shown.changes, atTick) << "nothing is shown between two ticks of a busy board";
    gathered.tick();
    EXPECT_EQ(shown.rows, direct.rows) << "round " << round;
  }
  // Quiet again: the next tick ends the gathering, and a change then shows at once.
  gathered.tick();
  gathered.tick();
  EXPECT_FALSE(gathered.gathering());
  board.message("quiet");
  EXPECT_EQ(shown.rows.size(), direct.rows.size()) << "its row shows at once";
  EXPECT_EQ(gathered.pending(), 1u);
  gathered.flush();
  EXPECT_EQ(shown.rows.back(), "quiet");
  // Rows cleared while gathering drop what was gathered before them.
  board.message("gathered");
  EXPECT_EQ(gathered.pending(), 2u);
  gathered.clearRows();
  gathered.addRow("only");
  EXPECT_EQ(gathered.pending(), 2u);
  gathered.flush();
  EXPECT_EQ(shown.rows, (std::vector<std::string>{"only"}));
  board.setControlWindow(nullptr);
}

TEST(StatusBoard, AMessageLineGoesAfterExactlyItsTicks) {
  forsoka board;
  board.seedRandom(5);
  board.message("hello");
  int ticks = board.lines().front().ticksLeft;
  for (int i = 1; i < ticks; ++i) board.onIntuitick();
  EXPECT_EQ(board.lines().size(), 1u);
  board.onIntuitick();
  EXPECT_TRUE(board.lines().empty());
  board.info(1, std::string(600, 'x'));
  EXPECT_EQ(board.lines().front().text.size(), forsoka::kMaxText);
}

// A walk of thousands of files puts a message on the board for each: those that expire on one tick
// leave the view in one step, and the keyed lines between them stay where they belong.
TEST(StatusBoard, MessagesExpiringTogetherLeaveInOneStep) {
  struct Batched : Rows {
    std::vector<std::vector<int>> calls;
    void removeRows(const std::vector<int>& rows) override {
      calls.push_back(rows);
      Rows::removeRows(rows);
    }
  };
  forsoka board;
  Batched view;
  board.setControlWindow(&view);
  board.info(1, "Copy: 0 of 3000");
  for (int i = 0; i < 3000; ++i) {
    board.message("File \"/a/" + std::to_string(i) + ".jpg\" copied in filesystem.");
    if (i == 1500) board.info(2, "Load: b.jpg (5% done)");
  }
  board.info(1, "Copy: 3000 of 3000");
  ASSERT_EQ(view.rows.size(), 3002u);
  std::size_t removed = 0;
  for (int tick = 0; tick < 16; ++tick) {
    std::size_t before = view.calls.size();
    board.onIntuitick();
    ASSERT_LE(view.calls.size(), before + 1) << "one step a tick";
    if (view.calls.size() > before) {
      const std::vector<int>& rows = view.calls.back();
      EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
      removed += rows.size();
    }
    ASSERT_EQ(view.rows.size(), board.lines().size());
    for (std::size_t r = 0; r < view.rows.size(); ++r) ASSERT_EQ(view.rows[r], board.lines()[r].text);
  }
  EXPECT_EQ(removed, 3000u);
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Copy: 3000 of 3000", "Load: b.jpg (5% done)"}));
  // Keyed lines are still found by their key after the others left.
  board.info(2, "Load: b.jpg (50% done)");
  EXPECT_EQ(view.rows.back(), "Load: b.jpg (50% done)");
  board.setControlWindow(nullptr);
}

TEST(ObjectIndex, CountsFromTheFileAndRefusesWhatItCannotRecord) {
  k5test::TempDir dir;
  EXPECT_EQ(nextObjectIndex(dir.path()).value(), 1);
  EXPECT_EQ(nextObjectIndex(dir.path()).value(), 2);
  EXPECT_EQ(pf::readFile(dir.file("oi.dat")).value(), std::string("\x02\x00\x00\x00", 4));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("oi.dat"), std::string("\x01\x00", 2)));
  EXPECT_FALSE(nextObjectIndex(dir.path()).has_value()) << "a short counter file must not restart the ids";
  EXPECT_FALSE(nextObjectIndex(dir.file("no/such/folder")).has_value());
}

TEST(Priorities, SettingsGiveTheCallingThreadItsClassAndLevel) {
  ZazOptions options;
  _options = &options;
  options.set("taskingImportClass", "Idle");
  options.set("taskingImportLevel", 10);
  options.set("taskingColormapReductionClass", "Idle");  // no level: unchanged
  EXPECT_EQ(priorityClassKey("Colormap Reduction/x"), "taskingColormapReductionxClass");

  std::atomic<bool> done{false};
  pf::ThreadPriority before, withBoth, withOne;
  int oneResult = -1, bothResult = -1;
  ASSERT_TRUE(pf::startThread("prio", 0, [&] {
    before = pf::threadPriority();
    oneResult = setPriority("ColormapReduction");
    withOne = pf::threadPriority();
    bothResult = setPriority("Import");
    withBoth = pf::threadPriority();
    done = true;
  }));
  ASSERT_TRUE(pf::test::pump([&] { return done.load(); }));
  EXPECT_EQ(oneResult, 0);
  EXPECT_EQ(withOne.cls, before.cls) << "a class without a level changes nothing";
  EXPECT_EQ(withOne.nice, before.nice);
  EXPECT_EQ(withBoth.cls, pf::PriorityClass::Idle);
  // Idle level 10 of 31 is nice 19 - 10 * 19 / 31 = 13; a thread that already runs nicer than that
  // cannot come back up unprivileged.
  if (before.nice <= 13) {
    EXPECT_EQ(bothResult, 0);
    EXPECT_EQ(withBoth.nice, 13);
  } else {
    EXPECT_EQ(withBoth.nice, before.nice);
  }
  _options = nullptr;
}
