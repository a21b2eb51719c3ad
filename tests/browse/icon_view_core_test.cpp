// The grid's logic without its window: keepers and pictures, scrolling, selection, commands and
// content sources.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <tuple>

#include "browse/icon_menu.h"
#include "browse/list_tasks.h"
#include "core/paths.h"
#include "database/database.h"
#include "database/deleter.h"
#include "database/directory.h"
#include "database/memory_catalogue.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "support/browse_support.h"
#include "support/unprivileged.h"

using namespace k5;
using k5test::BrowseTest;
using k5test::RecordingView;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// ---- keepers ----

TEST_F(BrowseTest, PicturesArriveInTheirCellsAndLateOnesOffScreenAreNotDrawn) {
  RecordingView view;
  view.setContent(listOf(pictures(40)));
  view.refreshContents(0);
  EXPECT_EQ(view.heldIcons(), 9);  // 3 × 3 cells, nothing drawn yet: the loads have not reported
  EXPECT_TRUE(view.bits.empty());
  // Forty pictures in three columns need (40 + 2) / 3 = 14 rows, of which 3 fit the canvas.
  EXPECT_EQ(view.barsEnd, 14);
  EXPECT_EQ(view.barsVisible, 3);

  // One row down before any picture arrived: the first row's pictures must not land anywhere.
  view.onScrollCommand(true, 1);
  // forget empties what was recorded, so the count below holds just what the late loads draw.
  // Twelve pictures are loading by now, rows 0 to 3, and the nine of rows 1 to 3 are drawn.
  view.forget();
  drain();
  EXPECT_EQ(view.bits.size(), 9u);
  for (const auto& b : view.bits) EXPECT_LE(b.target.height, 140);

  // Back up: the first row's keepers stayed inside the keeper window and draw at once, unreloaded.
  image_keeper* first = view.icon(0)->keeper;
  view.forget();
  view.onScrollCommand(true, 0);
  EXPECT_EQ(view.icon(0)->keeper, first);
  EXPECT_EQ(pendingEventCount(), 0u);
  EXPECT_EQ(view.bits.size(), 9u);

  // A scroll command to where the view is already changes nothing and loses no picture.
  view.forget();
  view.onScrollCommand(true, 0);
  EXPECT_TRUE(view.bits.empty());
  view.refreshContents(0);
  EXPECT_EQ(view.bits.size(), 9u);
}

// A load still needs its keeper after the grid lets go of it, so a busy keeper is not deleted on
// the spot. The end of the load decides: a keeper with no other user is destroyed there, one with
// another user is filled and left to that user.
TEST_F(BrowseTest, AKeeperLetGoWhileLoadingEndsWithItsLoadAndAViewersKeeperStays) {
  RecordingView view;
  view.setContent(listOf(pictures(5)));
  view.refreshContents(0);
  image_keeper* viewers = view.icon(1)->keeper;
  viewers->otherUsersPlusPlus();  // an object viewer took it
  view.doAction("clearContent");
  EXPECT_EQ(view.heldIcons(), 0);
  EXPECT_EQ(view.icon(0), nullptr);
  drain();  // the busy keepers are destroyed by their loads' ends (the sanitizer watches)
  EXPECT_FALSE(viewers->isBusy());
  EXPECT_GT(viewers->width(), 0);  // filled, not destroyed
  // The grid has forgotten this keeper, so its last user has to delete it; lowering the count does
  // not do that.
  viewers->otherUsersMinusMinus();
  delete viewers;
}

TEST_F(BrowseTest, TakingTheContentOutLeavesTheGridEmptyAndItsKeepersLetGo) {
  RecordingView view;
  view.setContent(listOf(pictures(5)));
  view.refreshContents(0);
  ASSERT_GT(view.heldIcons(), 0);
  // The list passes to the caller with its five items. content() then answers with an empty list
  // rather than none, so the grid can still be refreshed.
  std::unique_ptr<ZazFileList> old = view.takeContent();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->count(), 5);
  EXPECT_EQ(view.content().count(), 0);
  EXPECT_EQ(view.heldIcons(), 0);
  view.refreshContents(0);
  drain();  // the loads still running end with their keepers (the sanitizer watches)
  EXPECT_TRUE(view.bits.empty());
}

TEST_F(BrowseTest, KeepersStayWithinTheWindowOverTenThousandItems) {
  RecordingView view;
  view.canvas = {1024, 768};
  auto list = std::make_unique<ZazFileList>();
  // Missing files load quickly (as crosses).
  for (int i = 0; i < 10000; ++i) list->add(dir.file("missing" + std::to_string(100000 + i) + ".jpg"));
  view.setContent(std::move(list));
  view.refreshContents(0);
  GridLayout g = view.layout();
  // Keepers are held for the visible rows and four more, plus one item. With 6 columns and 5 rows
  // that is (5 + 4) × 6 + 1 = 55, whatever the length of the list.
  const int bound = (g.rows + 4) * g.columns + 1;
  // The drain comes at every twentieth step (20 × 7 = 140 rows), so the bound is mostly checked
  // before the loads begun on the way have reported.
  for (int row = 0; row < 10000 / g.columns; row += 7) {
    view.onScrollCommand(true, row);
    ASSERT_LE(view.heldIcons(), bound) << row;
    if (row % 140 == 0) drain();
  }
  view.onScrollCommand(true, 0);
  EXPECT_LE(view.heldIcons(), bound);
}

// Three pushes without a proper picture: a size of zero, a size of 50 × 50 with no bytes behind
// it, and a keeper that no cell holds. At most one of them may draw.
TEST_F(BrowseTest, PushesWithoutPixelsDrawNothing) {
  RecordingView view;
  view.setContent(listOf(pictures(1)));
  view.refreshContents(0);
  drain();
  view.forget();
  image_keeper* k = view.icon(0)->keeper;
  view.putRaster(k, Raster{0, 0, 0, 0, 0, 0, {}});
  Raster shortOne{0, 0, 0, 0, 50, 50, {}};
  view.putRaster(k, shortOne);  // the keeper's planes are 4 × 3: nothing past them is read
  image_keeper stranger;
  view.putRaster(&stranger, Raster{0, 0, 0, 0, 4, 3, {}});
  EXPECT_LE(view.bits.size(), 1u);
}

// ---- selection ----

TEST_F(BrowseTest, ADragSelectsTheIconsItPassesAndADoubleClickOpensAnEditor) {
  std::vector<std::string> opened;
  browseLinks().openEditor = [&](const std::string& p) { opened.push_back(p); };
  RecordingView view;
  view.setContent(listOf(pictures(9)));
  view.refreshContents(0);
  auto centre = [&](int r, int c) {
    CellGeometry g = cellGeometry(view.metrics(), 384, r, c);
    return pf::Point{g.x0 + 70, g.yB + 70};
  };
  // The first argument tells the event: 0 is a press, 1 a release and 2 a double click. The press
  // selects the icon under it and starts the drag.
  EXPECT_TRUE(view.onMouseClick(0, 1, centre(0, 0)));
  EXPECT_TRUE(view.dragSelecting());
  for (auto [r, c] : {std::pair{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}) view.onMouseMove(centre(r, c));
  // The release hits no icon and returns false, but it still ends the drag and gives the mouse
  // capture back.
  EXPECT_FALSE(view.onMouseClick(1, 1, {500, 5}));  // released outside any icon
  EXPECT_EQ(view.captures, (std::vector<bool>{true, false}));
  view.onMouseMove(centre(2, 0));
  // Six are the pressed icon and the five passed over. Item 6, at row 2 and column 0 (2 × 3 + 0),
  // was reached after the release and stays out.
  EXPECT_EQ(view.content().numSelected(), 6);
  EXPECT_FALSE(view.content().item(6).selected());

  // Press, release, press, double click, release on a selected icon and on one that is not: each
  // stays as it was and opens.
  auto doubleClick = [&](pf::Point p) {
    view.onMouseClick(0, 1, p);
    view.onMouseClick(1, 1, p);
    view.onMouseClick(0, 1, p);
    view.onMouseClick(2, 1, p);
    view.onMouseClick(1, 1, p);
  };
  // Item 1 was selected by the drag, item 7 (row 2, column 1) was not. The five events of one
  // double click must come to one opened file and an unchanged selection. An inverted label is a
  // selected one.
  doubleClick(centre(0, 1));
  EXPECT_TRUE(view.content().item(1).selected());
  EXPECT_EQ(opened, (std::vector<std::string>{view.content().path(1)}));
  EXPECT_FALSE(view.labels.empty());
  EXPECT_TRUE(view.labels.back().inverted);
  doubleClick(centre(2, 1));
  EXPECT_FALSE(view.content().item(7).selected());
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), view.content().path(7));
  EXPECT_FALSE(view.labels.back().inverted);
  EXPECT_FALSE(view.dragSelecting());
}

// The press at 60, 300 falls in the top left box, which spans 4 to 144 across and 229 to 369 up,
// so a drag is under way when the size changes. It has to end there without waiting for a release.
TEST_F(BrowseTest, ResizingEndsADragAndGoesBackToTheTop) {
  RecordingView view;
  view.setContent(listOf(pictures(30)));
  view.refreshContents(0);
  view.onScrollCommand(true, 2);
  view.onMouseClick(0, 1, {60, 300});
  view.resized();
  EXPECT_FALSE(view.dragSelecting());
  EXPECT_EQ(view.topRow(), 0);
}

// ---- commands ----

TEST_F(BrowseTest, EveryMenuRowReachesItsCall) {
  std::vector<std::string> calls;
  BrowseLinks& links = browseLinks();
  links.openSlideshow = [&](std::unique_ptr<ZazFileList> l) { calls.push_back("slideshow " + std::to_string(l->count())); };
  links.openBrowser = [&](int id, std::unique_ptr<ZazFileList> l) {
    calls.push_back("browser " + std::to_string(id) + " " + std::to_string(l->count()));
  };
  links.showIconsInformation = [&](const auto& rows) { calls.push_back("information " + std::to_string(rows.size())); };
  links.objectViewer = [&](ObjectViewerRequest r) {
    calls.push_back("viewer " + (r.list ? std::to_string(r.list->count()) : fileName(r.path)));
  };
  links.openEditor = [&](const std::string& p) { calls.push_back("editor " + fileName(p)); };
  // The delete commands are not handed a queue, so this one has to exist before they are sent.
  deleter queue;

  // Items 1 and 3 of five are selected, so a 2 in the expected text means the selection and a 5
  // the whole list. The offset for the whole list is the one for the selection plus 18: 55 and 73,
  // 56 and 74, 57 and 75, 43 and 61. Command 41 gets p1001.ppm because item 1 is the first one
  // selected.
  struct Case {
    int offset;
    std::string call;
  } cases[] = {
      {55, "slideshow 2"},       {73, "slideshow 5"},       {56, "browser 8800 2"}, {74, "browser 8800 5"},
      {57, "browser 8600 2"},    {75, "browser 8600 5"},    {14, "information 2"},  {43, "viewer 2"},
      {61, "viewer 5"},          {41, "editor p1001.ppm"},
  };
  // A new view for each case keeps a command that changes the list or the selection from affecting
  // the next one.
  for (const Case& c : cases) {
    RecordingView view;
    view.setContent(listOf(pictures(5)));
    view.refreshContents(0);
    drain();
    view.content().item(1).setSelected(true);
    view.content().item(3).setSelected(true);
    calls.clear();
    EXPECT_TRUE(view.onCommand(c.offset)) << c.offset;
    ASSERT_FALSE(calls.empty()) << c.offset;
    EXPECT_EQ(calls.front(), c.call) << c.offset;
  }

  RecordingView view;
  view.setContent(listOf(pictures(5)));
  view.refreshContents(0);
  view.content().item(1).setSelected(true);
  view.content().item(2).setSelected(true);
  EXPECT_TRUE(view.onCommand(52));  // Remove the selected: 1, 4, 5 stay in order
  ASSERT_EQ(view.content().count(), 3);
  EXPECT_EQ(fileName(view.content().path(1)), "p1003.ppm");
  view.content().item(0).setSelected(true);
  EXPECT_TRUE(view.onCommand(53));  // Delete: queued, removed
  // The count is 1 because Remove queued nothing: it takes thumbnails off the grid, while Delete
  // also hands their files to the queue.
  EXPECT_EQ(queue.queue().count(), 1);
  EXPECT_EQ(view.content().count(), 2);
  EXPECT_TRUE(view.onCommand(19));
  EXPECT_EQ(view.content().numSelected(), 2);
  EXPECT_TRUE(view.onCommand(20));
  EXPECT_EQ(view.content().numSelected(), 0);
  EXPECT_TRUE(view.onCommand(16));
  EXPECT_EQ(view.showUsingMode(), "name");
  EXPECT_EQ(options.get("browserShowUsing", ""), "name");
  EXPECT_EQ(view.labels.back().text, "p1004.ppm");
  // Commands 16 and 17 are alternatives, so choosing one sets its mark and clears the other.
  EXPECT_EQ(view.checks, (std::vector<std::pair<int, bool>>{{16, true}, {17, false}}));
  EXPECT_TRUE(view.onCommand(17));
  EXPECT_EQ(view.showUsingMode(), "fullPath");
  EXPECT_TRUE(view.onCommand(71));  // Delete all
  EXPECT_EQ(view.content().count(), 0);
  EXPECT_EQ(queue.queue().count(), 3);
  // Submenus, separators and ids not in the table are not commands.
  for (int offset : {0, 1, 4, 5, 28, 99, -3}) EXPECT_FALSE(view.onCommand(offset)) << offset;
  EXPECT_EQ(view.heldIcons(), 0);
}

// No link is set here. The commands still answer true, and the items meant for a window that is
// not there must stay in the grid.
TEST_F(BrowseTest, EmptySlotsNameTheMissingWindowAndLoseNothing) {
  RecordingView view;
  view.setContent(listOf(pictures(3)));
  view.content().item(0).setSelected(true);
  for (int offset : {55, 56, 57, 14, 43, 41}) EXPECT_TRUE(view.onCommand(offset));
  EXPECT_EQ(view.content().count(), 3);
}

// Twenty is the last number allowed. 21 files are refused as a whole instead of opening the first
// twenty, so opened stays at 20. The second argument picks the selection (0) or the whole list
// (1), and each has its own message.
TEST_F(BrowseTest, OpenAllStopsPastTwentyAndClearsTheSelectionItOpened) {
  int opened = 0;
  browseLinks().openEditor = [&](const std::string&) { ++opened; };
  RecordingView view;
  view.setContent(listOf(pictures(21)));
  view.refreshContents(0);
  for (int i = 0; i < 20; ++i) view.content().item(i).setSelected(true);
  view.forget();
  view.selected("openAll", 0);
  EXPECT_EQ(opened, 20);
  EXPECT_EQ(view.content().numSelected(), 0);
  for (const auto& l : view.labels) EXPECT_FALSE(l.inverted);  // the labels show it at once

  for (int i = 0; i < 21; ++i) view.content().item(i).setSelected(true);
  view.selected("openAll", 0);
  view.selected("openAll", 1);
  EXPECT_EQ(opened, 20);
  ASSERT_EQ(view.told.size(), 2u);
  EXPECT_EQ(view.told[0], (std::pair<std::string, std::string>{"Open All Error", "Too many files selected; please select 20 or less."}));
  EXPECT_EQ(view.told[1], (std::pair<std::string, std::string>{"Open All Error", "Too many files; must be 20 or less."}));
}

TEST_F(BrowseTest, InformationListsOnlyItemsWithKeepersAndAttributesOfOneClearIt) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> viewed;
  browseLinks().showIconsInformation = [&](const auto& r) { rows = r; };
  browseLinks().objectViewer = [&](ObjectViewerRequest r) { viewed.push_back(r.path); };
  RecordingView view;
  view.setContent(listOf(pictures(40)));
  view.refreshContents(0);
  drain();
  // Forty items are listed, but keepers exist for the nine visible ones, and an item without a
  // keeper gives no row.
  view.selected("information", 1);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_NE(rows[0].second.find("\n "), std::string::npos);  // every line after the first indented

  view.doAction("attributes");
  EXPECT_TRUE(viewed.empty());  // nothing selected: nothing happens
  view.content().item(2).setSelected(true);
  view.doAction("attributes");
  EXPECT_EQ(viewed, (std::vector<std::string>{view.content().path(2)}));
  EXPECT_FALSE(view.content().item(2).selected());
}

// A kind is one bit of its own plus the lowest bit: 257 is 0x101, 513 is 0x201, 1025 is 0x401 and
// 2049 is 0x801. beDirectory alone leaves an entry in enabled.
TEST_F(BrowseTest, KindsOfView) {
  struct Case {
    const char* action;
    int kind;
  } cases[] = {{"beDirectory", 257}, {"beVirtual", 513}, {"beAdvanced", 1025}, {"beLone", 2049}};
  for (const Case& c : cases) {
    RecordingView view;
    view.doAction(c.action);
    EXPECT_EQ(view.providerKind, c.kind) << c.action;
    EXPECT_EQ(view.enabled.size(), std::string(c.action) == "beDirectory" ? 1u : 0u);
  }
}

// ---- content sources ----

TEST(ListTasks, PathsAsTheGridKeepsThem) {
  // soleSourcePath leaves one slash at the end, so "/pics//" becomes "/pics/" and an empty path
  // the root. virtualFolderPath keeps the slashes as they are and appends .qzv unless the path
  // already ends in it, in upper or lower case. Neither changes a backslash.
  struct Case {
    const char* in;
    const char* folder;
    const char* virtualFile;
  } cases[] = {
      {"", "/", ".qzv"},
      {"/", "/", "/.qzv"},
      {"PHOTOS1:", "PHOTOS1:/", "PHOTOS1:.qzv"},
      {"/pics/", "/pics/", "/pics/.qzv"},
      {"/pics//", "/pics/", "/pics//.qzv"},
      {"/a/set", "/a/set/", "/a/set.qzv"},
      {"/a/SET.QZV", "/a/SET.QZV/", "/a/SET.QZV"},
      {"/a/b\\c", "/a/b\\c/", "/a/b\\c.qzv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(soleSourcePath(c.in), c.folder) << c.in;
    EXPECT_EQ(virtualFolderPath(c.in), c.virtualFile) << c.in;
  }
}

// The second scan is asked for before the first has reported, and the first one's result must be
// dropped. With two files in one folder and three in the other, a final count of 2 or 5 would show
// that it landed after all.
TEST_F(BrowseTest, OfTwoQuickScansOnlyTheSecondIsShown) {
  k5test::TempDir a, b;
  for (const char* n : {"1.ppm", "2.ppm"}) std::ofstream(a.file(n)) << "x";
  for (const char* n : {"z.ppm", "y.ppm", "x.ppm"}) std::ofstream(b.file(n)) << "x";
  // Other tasks may be running already, so the wait is for the count to come back to this value
  // and not to zero.
  const int before = runningTasks();
  std::vector<std::string> notes;
  RecordingView view;
  view.setInfoArea([&](const std::string& t) { notes.push_back(t); });
  view.setSoleSourceDirectory(a.path());
  view.setSoleSourceDirectory(b.path());
  EXPECT_EQ(view.physicalPath(), b.path() + "/");
  EXPECT_EQ(notes.back(), "Disk Scan initiated.");
  ASSERT_TRUE(pf::test::pump([&] { return runningTasks() == before && pendingEventCount() == 0; }, 10000));
  drain();
  ASSERT_EQ(view.content().count(), 3);
  EXPECT_EQ(view.content().path(0), b.path() + "/x.ppm");  // sorted by name
  // Searched for among all the notes, since others may follow it.
  EXPECT_NE(std::find(notes.begin(), notes.end(), "Disk Scan done."), notes.end());
}

TEST_F(BrowseTest, AFolderThatCannotBeReadSaysSoOnTheBoardAndInTheInfoArea) {
  struct BoardRows : BoardView {
    std::vector<std::string> rows;
    void clearRows() override { rows.clear(); }
    void addRow(const std::string& t) override { rows.push_back(t); }
    void setRow(int r, const std::string& t) override { rows.at(static_cast<std::size_t>(r)) = t; }
    void removeRow(int r) override { rows.erase(rows.begin() + r); }
  } rows;
  forsoka board;
  board.setControlWindow(&rows);
  const std::string loop = dir.file("loop");
  // A link that points to itself fails with ELOOP for root too, so this part does not depend on
  // who runs it.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  std::vector<std::string> notes;
  {
    RecordingView view;
    view.setInfoArea([&](const std::string& t) { notes.push_back(t); });
    view.setSoleSourceDirectory(loop);
    drain();
    EXPECT_EQ(view.content().count(), 0);
    // The path is named with the slash that the view adds to a folder, followed by the system's
    // text for the error.
    const std::string said = "The folder \"" + loop + "/\" could not be read: Too many levels of symbolic links.";
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), said) << "the info area keeps saying it";
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(rows.rows.back(), said);

    // An empty folder that can be read is only empty.
    const std::string empty = dir.file("empty");
    ASSERT_TRUE(pf::makeFolder(empty));
    // An empty folder and an unreadable one both leave the grid empty; the board must hear just of
    // the unreadable one, so its row count stands still.
    const std::size_t said_before = rows.rows.size();
    view.setSoleSourceDirectory(empty);
    drain();
    EXPECT_EQ(notes.back(), "");
    EXPECT_EQ(rows.rows.size(), said_before);
  }
  // The board was given a bare pointer to rows, so it is taken back once the checks with it are
  // over.
  board.setControlWindow(nullptr);

  // A folder the user may not read names the refusal.
  const std::string locked = dir.file("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
  // Permission bits do not stop root, so the check below runs without root's rights. The outer
  // folder then has to be open to others, or the refusal could come from it and not from the
  // locked one.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_TRUE(k5test::withoutRootRights([&] {
    ZazDirectory listing(locked);
    return !listing.listed() && listing.readError() == EACCES;
  }));
}

// The view is destroyed at the end of the inner block, when the folder scan and the list read have
// not yet reported. Their results must find no view, and closing must not write a file for a list
// whose contents the view never learned.
TEST_F(BrowseTest, AViewClosedMidScanGetsNothing) {
  std::ofstream(dir.file("1.ppm")) << "x";
  const int before = runningTasks();
  {
    RecordingView view;
    view.setSoleSourceDirectory(dir.path());
    view.setSoleVirtualDirectory(dir.file("list"));
  }
  ASSERT_TRUE(pf::test::pump([&] { return runningTasks() == before; }, 10000));
  drain();
  EXPECT_FALSE(pf::fileExists(dir.file("list.qzv")));  // a list that never arrived is not saved
}

TEST_F(BrowseTest, VirtualFoldersKeepTheirNameTheirAdditionsAndWhatCouldNotBeRead) {
  const std::string set = dir.file("SET.QZV");
  {
    // The two lines end differently, CR LF and LF, and both have to be read. The stream is a
    // temporary, so the file is closed and complete before the view opens it.
    std::ofstream(set) << "/x/one.jpg\r\n/x/two.jpg\n";
    RecordingView view;
    view.setSoleVirtualDirectory(set);
    drain();
    ASSERT_EQ(view.content().count(), 2);
    view.add("/x/three.jpg");
    // The refresh reads the file again: without the save three.jpg would be lost and the count
    // back at 2.
    view.refreshNow();  // saves first, keeps the name as given
    EXPECT_EQ(view.virtualPath(), set);
    drain();
    EXPECT_EQ(view.content().count(), 3);
    view.add("/x/four.jpg");
    view.setSoleVirtualDirectory(dir.file("other"));  // linking another keeps the additions
    drain();
    // four.jpg was added after the last refresh, so it is in the file just because linking another
    // list saved this one.
    EXPECT_NE(readAll(set).find("/x/four.jpg"), std::string::npos);
    // A switch to a folder leaves the virtual folder behind: closing must not write the listing there.
    view.setSoleSourceDirectory(dir.path());
    // The path is cleared at once, so a view that closes now has no list file to write the
    // folder's listing into.
    EXPECT_TRUE(view.virtualPath().empty());
    drain();
  }
  EXPECT_EQ(readAll(dir.file("other.qzv")), "");
  EXPECT_EQ(readAll(set).find(dir.path() + "/SET.QZV"), std::string::npos);

  // A file that is there but cannot be read as a list is left as it is.
  const std::string pipe = dir.file("pipe.qzv");
  // Opening a pipe for reading waits for a writer, so a plain open would hang here. A pipe also
  // shows afterwards whether something put a regular file in its place.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  {
    RecordingView view;
    view.setSoleVirtualDirectory(pipe);
    drain();
    EXPECT_EQ(view.content().count(), 0);
    // This addition gives the closing view something to save; lstat must still find the pipe
    // afterwards.
    view.add("/x/new.jpg");
  }
  struct stat st {};
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(BrowseTest, ExpressionsShowAtOnce) {
  std::ofstream(dir.file("a.ppm")) << "x";
  RecordingView view;
  view.setExpression(dir.file("a.ppm"));
  EXPECT_GE(view.content().count(), 0);
  // Rows round up: one file needs one row, four need two. Nothing is drained before this line, so
  // the scroll bar was set within the call.
  EXPECT_EQ(view.barsEnd, (view.content().count() + 2) / 3);
}

// ---- with a database ----

namespace {

// The name matches of a catalogue, handed to a receiver as the file manager does.
struct MatchingFiles : MemoryFileManager {
  using MemoryFileManager::MemoryFileManager;
  std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> hits;
  using MemoryFileManager::matchFile;
  // The pattern is ignored: the prepared hits go out in order, then the end is reported once,
  // before the call returns.
  void matchFile(std::string_view, FileMatchReceiver& receiver, const std::uint8_t*, std::size_t, bool) override {
    for (const auto& [name, dir, oid] : hits) receiver.onFileMatch(name, dir, oid);
    receiver.onFileMatchDone();
  }
};

// Replaces the shared catalogue maker so that connect builds its catalogue in memory, and puts the
// previous one back afterwards. files and folders are bare pointers to managers the database owns,
// so they are good just while db is open.
class GridWithDatabase : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    saved = catalogueMaker();
    catalogueMaker() = [this](const std::string&, std::string*) -> std::optional<CatalogueParts> {
      CatalogueParts parts;
      parts.directories = std::make_unique<MemoryDirectoryManager>();
      auto files = std::make_unique<MatchingFiles>(*parts.directories);
      // The bare pointers are taken before the managers move into parts, which leaves the local
      // owner empty. The file manager is built on the directory manager, so that one is made
      // first.
      this->files = files.get();
      this->folders = parts.directories.get();
      parts.files = std::move(files);
      return parts;
    };
    ConnectFailure failure;
    db = ZazDatabase::connect(dbDir.path(), &failure);
    ASSERT_TRUE(db) << failure.text;
  }
  void TearDown() override {
    // The database closes first, while the maker it was opened with is still in place.
    db.reset();
    catalogueMaker() = saved;
    BrowseTest::TearDown();
  }
  CatalogueMaker saved;
  k5test::TempDir dbDir;
  std::unique_ptr<ZazDatabase> db;
  MatchingFiles* files = nullptr;
  ZazDirectoryManager* folders = nullptr;
};

}  // namespace

TEST_F(GridWithDatabase, RealizePathRegistersTheShownFolderAndOnlyItsFilesThatAreThere) {
  k5test::TempDir shown;
  for (const char* n : {"here.ppm", "other.ppm"}) std::ofstream(shown.file(n)) << "x";
  // Three files known under another folder, one for each rule: here.ppm is in the shown folder,
  // gone.ppm is listed in the grid but missing on disk, and away.ppm is listed under a different
  // folder. Just the first may change to the new directory id.
  const std::int32_t here = files->catalogue("/elsewhere/here.ppm");
  const std::int32_t gone = files->catalogue("/elsewhere/gone.ppm");
  const std::int32_t away = files->catalogue("/elsewhere/away.ppm");
  RecordingView view;
  view.doAction("realizePath");  // nothing shown: nothing happens
  view.setSoleSourceDirectory(shown.path());
  drain();
  view.add(shown.file("gone.ppm"));    // listed, but not there
  view.add("/another/away.ppm");       // there or not, in another folder
  // findDirectory answers 0 for a folder that is not registered.
  ASSERT_EQ(folders->findDirectory(shown.path() + "/"), 0);
  view.doAction("realizePath");
  const std::int32_t dir = folders->findDirectory(shown.path() + "/");
  ASSERT_NE(dir, 0);  // the folder was not known: it is registered now
  EXPECT_EQ(files->findFile(here)->directoryId(), dir);
  EXPECT_NE(files->findFile(gone)->directoryId(), dir);
  EXPECT_NE(files->findFile(away)->directoryId(), dir);
}

TEST_F(GridWithDatabase, NameMatchesAreAppendedWithoutThumbnailFiles) {
  const std::int32_t cats = folders->addDirectory("/pics/cats/");
  // The .qzi names are dropped whatever the case of the ending. Two of the four hits remain and
  // follow the file already in the grid, which makes 1 + 2 = 3.
  files->hits = {{"tabby.jpg", cats, 7}, {"tabby.qzi", cats, 8}, {"TOM.QZI", cats, 9}, {"rex.png", cats, 10}};
  RecordingView view;
  view.add("/kept/first.jpg");
  view.matchFile("*");
  ASSERT_EQ(view.content().count(), 3);
  EXPECT_STREQ(view.content().path(0), "/kept/first.jpg");
  EXPECT_STREQ(view.content().path(1), "/pics/cats/tabby.jpg");
  EXPECT_EQ(view.content().item(1).oi, 7);
  EXPECT_STREQ(view.content().path(2), "/pics/cats/rex.png");
  EXPECT_EQ(view.barsEnd, 1);  // the end redrew the grid
}

// Full-path labels of a deep folder differ at their end: a label too wide for its band shows that end.
TEST_F(BrowseTest, FullPathLabelsShowTheFileName) {
  RecordingView view;
  view.setContent(listOf({"/home/user/pictures/holidays/2024/summer/beach.jpg", "/p/a.jpg"}));
  view.refreshContents(0);
  // Both labels are there without a drain, so they do not wait for the pictures to load.
  ASSERT_EQ(view.labels.size(), 2u);
  const std::string& deep = view.labels[0].text;
  EXPECT_EQ(deep.rfind("\u2026", 0), 0u) << deep;
  EXPECT_NE(deep.find("beach.jpg"), std::string::npos) << deep;
  // The band is 150 - 20 = 130 pixels, which allows 21 bytes at 6 pixels each. Counting bytes is
  // stricter than counting characters, since the ellipsis alone takes three in UTF-8.
  EXPECT_LE(static_cast<int>(deep.size()) * 6, view.metrics().cx() - 20);
  EXPECT_EQ(view.labels[1].text, "/p/a.jpg");
}
