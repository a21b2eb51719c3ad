// The searches and the information window offscreen: layouts, Find and Perform into a browser,
// the attribute boxes, asearch.txt in the item box, the single comprehensive search, and the
// information window's snapshot of an image.
#include <gtest/gtest.h>

#include <algorithm>

#include "browse/advanced_browser.h"
#include "browse/browse_links.h"
#include "browse/icons_info_window.h"
#include "browse/comprehensive_search_window.h"
#include "browse/information_window.h"
#include "browse/quick_search_window.h"
#include "browse/search_windows.h"
#include "core/master.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "database/support.h"
#include "database/windows/database_object.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"
#include "support/test_keepers.h"

using namespace k5;

namespace {

// Read once at start-up, so the snapshots land in the folder the tests were started from.
const std::string kBuildFolder = pf::currentFolder();

// Copies the paths in list order, so a comparison also checks the order unless the caller sorts
// first.
std::vector<std::string> paths(const ZazFileList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.count(); ++i) out.push_back(l.path(i));
  return out;
}

// Windows here delete themselves when closed, and searches and thumbnail loads report later
// through the event loop. The fixture therefore tracks windows by slots that turn null, and its
// tests pump until a condition holds before they look at a result.
class SearchWindowsTest : public k5test::DatabaseTest {
 protected:
  void SetUp() override {
    // Thumbnail loads report through the task handler: the browsers' grids start them.
    _options = &options;
    _exec = &exec;
    registerImageEventHandlers(exec);
    installShellEventHandlers(exec);
    // Tasks already running are not this test's: TearDown waits for the count to come back to this
    // figure, not to zero.
    baseline = runningTasks();
    savedLinks = browseLinks();
    // A search's View hands its list over here. Keeping it in opened lets a test read the list
    // without a browser being made.
    browseLinks().openBrowser = [this](int id, std::unique_ptr<ZazFileList> l) {
      EXPECT_EQ(id, kAdvancedBrowserId);
      opened.push_back(std::move(l));
    };
  }
  // The order matters: windows are closed first, then their events and tasks run out, and only
  // then do the links, the database and the two global pointers go, since late work may still use
  // them. Each wait has a time limit, after which the teardown carries on.
  void TearDown() override {
    for (pf::Frame*& f : frames)
      if (f) f->close();
    // The loop walks a copy because closing a browser can change the list of open ones.
    for (ZazIconViewAdvanced* b : std::vector<ZazIconViewAdvanced*>(ZazIconViewAdvanced::openBrowsers())) b->close();
    pf::test::pump([] { return ZazIconViewAdvanced::openBrowsers().empty(); }, 2000);
    pf::test::pump([&] { return pendingEventCount() == 0 && runningTasks() <= baseline; }, 10000);
    pf::test::pump([this] { return std::all_of(frames.begin(), frames.end(), [](auto* f) { return !f; }); }, 2000);
    browseLinks() = savedLinks;
    db.reset();
    _exec = nullptr;
    _options = nullptr;
  }
  // Opens a window with its class's default id, rectangle and title. The window deletes itself on
  // closing, so the returned reference is good only while its entry in frames is not null.
  template <class W>
  W& open() {
    auto* w = new W(W::defaultId(), nullptr, W::defaultFramingSpec(), W::defaultTitle());
    // The callback keeps an index rather than a pointer to the entry: a later open may make the
    // vector move its contents.
    std::size_t slot = frames.size();
    frames.push_back(w);
    w->setAutoDelete(true);
    w->setDestroyedCallback([this, slot] { frames[slot] = nullptr; });
    w->initializePart();
    pf::test::pump();
    return *w;
  }
  // Four catalogued images chosen so that the conditions cut differently: three are holiday, one
  // of those is blurred, and two descriptions contain beach. Holiday, not blurred and beach
  // together leave IMG_2024_01 alone.
  void catalogueSome() {
    db = connect();
    ASSERT_TRUE(db);
    // The attribute boxes appear in this order, so box 0 is holiday and box 1 is blurred.
    for (const char* a : {"holiday", "blurred", "beach", "family", "night"}) db->bits().addAttribute(a, 0);
    const struct {
      const char* path;
      const char* description;
      bool holiday, blurred;
    } files[] = {{"/pics/IMG_2024_01.jpg", "the beach at noon", true, false},
                 {"/pics/IMG_2024_02.jpg", "beach, blurred", true, true},
                 {"/pics/IMG_2023_07.jpg", "mountains", true, false},
                 {"/pics/dog.png", "", false, false}};
    for (const auto& f : files) {
      std::int32_t oi = catalogue.files->catalogue(f.path, "JPEG", 1, f.description);
      // Room comes before the bits: index 3 needs a length of 4.
      db->bits().setNumBits(oi + 1);
      db->bits().setBit("holiday", oi, f.holiday);
      db->bits().setBit("blurred", oi, f.blurred);
    }
  }
  // The wait ends after five seconds even if a search is still running; the check after it turns
  // that into a failure.
  static void settle(ZazComprehensiveSearch& s) {
    pf::test::pump([&] { return s.pendingSearches() == 0; }, 5000);
    EXPECT_EQ(s.pendingSearches(), 0);
  }
  std::unique_ptr<ZazDatabase> db;
  std::vector<pf::Frame*> frames;
  std::vector<std::unique_ptr<ZazFileList>> opened;
  BrowseLinks savedLinks;
  ZazOptions options;
  TaskCommandHandler exec;
  int baseline = 0;
  forsoka board;
};

}  // namespace

// Follows one pattern from the quick search window into the browser that Find opens, with the tick
// box's state going along.
TEST_F(SearchWindowsTest, QuickSearchFindsThenCloses) {
  catalogueSome();
  auto& q = open<ZazQuickSearchWindow>();
  EXPECT_EQ(q.rect(), (pf::Rect{130, pf::screenSize().height - 292, 443, 131}));
  EXPECT_EQ(q.title(), "Vorn K5 Quick Search");
  const struct {
    int id, x, y, w, h;
  } layout[] = {{5800, 7, 55, 84, 22}, {5801, 98, 55, 267, 22}, {5802, 13, 11, 71, 26}, {5803, 323, 11, 101, 26}, {5804, 373, 55, 54, 22}};
  for (const auto& l : layout) EXPECT_EQ(q.control(l.id)->rect(), (pf::Rect{l.x, l.y, l.w, l.h})) << l.id;
  EXPECT_TRUE(q.f14Box().isSelected());
  q.entry().type(std::string(300, 'x'));
  EXPECT_EQ(q.entry().text().size(), 250u) << "the pattern's limit";
  q.entry().setText("IMG_2024*");
  q.f14Box().select(false);
  // Set to the opposite of the cleared box beforehand, so that the 0 expected later has to come
  // from Find.
  f14 = 1;
  pf::test::snapshot(q, kBuildFolder + "/quick_search.png");
  dynamic_cast<pf::PushButton*>(q.control(5802))->click();
  // q is gone once its slot is null and must not be used below; the browser is reached through the
  // list of open ones.
  pf::test::pump([this] { return frames[0] == nullptr; }, 2000);
  EXPECT_EQ(frames[0], nullptr) << "Find closes the window";
  ASSERT_EQ(ZazIconViewAdvanced::openBrowsers().size(), 1u);
  ZazIconViewAdvanced& b = *ZazIconViewAdvanced::openBrowsers()[0];
  pf::test::pump([&] { return b.pendingSearches() == 0; }, 5000);
  EXPECT_EQ(paths(b.grid().content()), (std::vector<std::string>{"/pics/IMG_2024_01.jpg", "/pics/IMG_2024_02.jpg"}));
  EXPECT_EQ(f14, 0) << "the box's state reaches the matcher";
  EXPECT_TRUE(b.f14Box().isSelected()) << "the browser's own box stays ticked";
}

TEST_F(SearchWindowsTest, QuickSearchWithoutDatabaseSaysSo) {
  auto& a = open<ZazQuickSearchWindow>();
  auto& b = open<ZazQuickSearchWindow>();
  EXPECT_NE(&a, &b) << "any number open";
  a.entry().setText("*");
  // Nothing was catalogued or connected in this test. The browser still opens, but empty, and the
  // reason goes to the status lines.
  a.doAction("OK");
  ASSERT_EQ(ZazIconViewAdvanced::openBrowsers().size(), 1u);
  EXPECT_EQ(ZazIconViewAdvanced::openBrowsers()[0]->grid().content().count(), 0);
  ASSERT_FALSE(board.lines().empty());
  EXPECT_EQ(board.lines().back().text, "No image database is connected.");
}

TEST_F(SearchWindowsTest, ComprehensiveSearchPerformViewAndSides) {
  catalogueSome();
  // The file has to exist before the window opens, because the item box is already filled when
  // open returns. Four headings give three items: File is left out, and the part up to the dash is
  // dropped, so $$-Price becomes Price.
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("asearch.txt"), "File|$$-Price|#-Pages|M-Keywords\r\nrow|1|2|x\r\n"));
  auto& s = open<ZazComprehensiveSearch>();
  EXPECT_EQ(ZazComprehensiveSearch::latched(), &s);
  EXPECT_EQ(s.rect(), (pf::Rect{30, pf::screenSize().height - 523, 740, 493}));
  EXPECT_EQ(s.title(), "Vorn K5 Comprehensive Search");
  EXPECT_EQ(s.control(8427)->text(), "Dif");
  EXPECT_EQ(s.control(8406)->rect(), (pf::Rect{22, 396, 638, 22}));
  EXPECT_EQ(s.control(8403)->rect(), (pf::Rect{17, 90, 696, 152}));
  EXPECT_EQ(s.control(8411), nullptr);
  ASSERT_EQ(s.itemBox().count(), 3);
  EXPECT_EQ(s.itemBox().itemText(0), "Price");
  EXPECT_EQ(s.itemBox().itemText(2), "Keywords");
  // With no result yet, the search button is the only one of the table's buttons that can be used.
  for (const auto& b : kSearchButtonSpecs) EXPECT_EQ(s.control(b.id)->isEnabled(), b.id == 8418) << b.id;

  ASSERT_EQ(s.boxes().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.boxes()[i]->id(), 100 + static_cast<int>(i));
    EXPECT_EQ(s.boxes()[i]->mark(), pf::CheckBox::Mark::Indeterminate);
  }
  EXPECT_EQ(s.boxes()[0]->text(), "holiday");
  const int top = s.viewport().fullViewSize().height;
  EXPECT_EQ(s.viewport().canvas().size(), s.viewport().fullViewSize());
  EXPECT_EQ(s.viewport().viewSize(), s.viewport().fullViewSize()) << "no scroll bars for boxes that fit";
  // Boxes are placed from the top down in a space whose y grows upwards. Four fit in a row, 150
  // apart, so the fifth starts a second row 29 lower: top - 29 becomes top - 58.
  EXPECT_EQ(s.boxes()[0]->rect(), (pf::Rect{5, top - 29, 148, 25}));
  EXPECT_EQ(s.boxes()[4]->rect(), (pf::Rect{5, top - 58, 148, 25}));

  // Checked demands the attribute, Unchecked demands its absence, and the three boxes left
  // Indeterminate do not count. The expression takes in all four images, the description leaves
  // two, and blurred removes one of those.
  s.boxes()[0]->setMark(pf::CheckBox::Mark::Checked);
  s.boxes()[1]->setMark(pf::CheckBox::Mark::Unchecked);
  s.expression().setText("DB:/*");
  s.description().setText("*beach*");
  pf::test::pump();
  pf::test::snapshot(s, kBuildFolder + "/comprehensive_search.png");
  dynamic_cast<pf::PushButton*>(s.control(8418))->click();
  EXPECT_FALSE(s.control(8418)->isEnabled()) << "buttons are off while the search runs";
  settle(s);
  EXPECT_EQ(s.control(8417)->text(), "1");
  EXPECT_TRUE(s.control(8423)->isEnabled());
  s.doAction("leftView");
  settle(s);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(paths(*opened[0]), std::vector<std::string>{"/pics/IMG_2024_01.jpg"});

  // >P keeps it; another Perform and Add give the union.
  dynamic_cast<pf::PushButton*>(s.control(8419))->click();
  // The marks on holiday and blurred stay as they were. Of the images matching the new expression,
  // IMG_2023_07 passes both, so this result is again a single image, but a different one.
  s.description().setText("");
  s.expression().setText("DB:/IMG_2023*");
  // Actions sent while the search runs wait for it, in order.
  s.doAction("leftPerform");
  s.doAction("rightPrimaryPull");
  s.doAction("add");
  settle(s);
  // The left side still shows its own single result. The right side pulled the image kept earlier
  // and added this one, which makes two.
  EXPECT_EQ(s.control(8417)->text(), "1");
  EXPECT_EQ(s.control(8428)->text(), "2");
  EXPECT_TRUE(s.control(8430)->isEnabled());
  EXPECT_FALSE(s.control(8434)->isEnabled()) << "the primary stack is empty again";

  // A refresh after an attribute went away rebuilds the boxes, all indifferent.
  db->bits().removeAttribute("night");
  s.doAction("refresh");
  ASSERT_EQ(s.boxes().size(), 4u);
  // Box 0 was checked before the refresh, so this shows that the marks are not carried over to the
  // rebuilt boxes.
  EXPECT_EQ(s.boxes()[0]->mark(), pf::CheckBox::Mark::Indeterminate);

  // One at a time; a new one starts afresh.
  s.close();
  pf::test::pump([this] { return frames[0] == nullptr; }, 2000);
  EXPECT_EQ(_LatchedComprehensiveSearch, nullptr);
  // This window takes slot 1, since slot 0 stays in place as null. The dashes stand for a side
  // with no result yet.
  auto& again = open<ZazComprehensiveSearch>();
  EXPECT_EQ(again.control(8417)->text(), "---");
  EXPECT_EQ(again.control(8428)->text(), "---");
  EXPECT_EQ(again.sides()->primaryDepth(), 0u);
}

TEST_F(SearchWindowsTest, ClosingMidSearchDropsItsResult) {
  catalogueSome();
  // The extra images make the search long enough to be still running when the window is closed.
  for (int i = 0; i < 3000; ++i) catalogue.files->catalogue("/many/f" + std::to_string(i) + ".jpg");
  auto& s = open<ZazComprehensiveSearch>();
  s.expression().setText("(DB:/*) | (DB:/f1*) - (DB:/f2*)");
  // The first request starts and the other two queue behind it, so one search is pending, not
  // three.
  for (int i = 0; i < 3; ++i) s.doAction("leftPerform");
  EXPECT_EQ(s.pendingSearches(), 1) << "the later ones wait";
  s.close();
  pf::test::pump([this] { return frames[0] == nullptr; }, 2000);
  EXPECT_EQ(frames[0], nullptr);
  // Gives the unfinished search time to report after its window is gone, which is the moment under
  // test.
  pf::test::pump(200);
}

TEST_F(SearchWindowsTest, ManyAttributesScrollAndSurviveADisconnect) {
  db = connect();
  ASSERT_TRUE(db);
  for (int i = 0; i < 300; ++i) db->bits().addAttribute("attr" + std::to_string(i), 0);
  auto& s = open<ZazComprehensiveSearch>();
  ASSERT_EQ(s.boxes().size(), 300u) << "no fixed number of boxes";
  EXPECT_EQ(s.boxes()[299]->id(), 399);
  // Whole-number division throughout: four boxes to a row give 75 rows and a height of 2175. The
  // sum does not round up, so it holds only when the boxes per row divide 300 evenly.
  EXPECT_EQ(s.viewport().canvas().size().height, 300 / (s.viewport().fullViewSize().width / 150) * 29);
  // The database goes while the window is open. A refresh then has nothing to read and must leave
  // the boxes it has.
  db.reset();
  s.doAction("refresh");
  EXPECT_EQ(s.boxes().size(), 300u) << "kept without a database";
  s.doAction("leftPerform");
  EXPECT_EQ(s.control(8417)->text(), "---") << "no Perform without a database";
}

TEST_F(SearchWindowsTest, InformationWindowShowsASnapshot) {
  auto image = test::numberedKeeper(640, 480, {false, true, false});
  image->setDepth(24);
  image->setFileName("/home/me/IMAGES/A.JPG");
  image->setFileFormatName("JPEG");
  auto& w = open<ZazInformationWindow>();
  EXPECT_EQ(w.rect(), (pf::Rect{30, pf::screenSize().height - 335, 540, 305}));
  EXPECT_EQ(w.value(0), "Name");
  EXPECT_EQ(w.control(5115)->rect(), (pf::Rect{446, 174, 70, 70}));
  // image is a local and is destroyed before TearDown closes the window, so the window has to live
  // on its own snapshot.
  w.setImageKeeper(image.get());
  pf::test::pump();
  // The path is split after its last slash: the name is A.JPG, and the folder keeps its closing
  // slash.
  EXPECT_EQ(w.value(0), "A.JPG");
  EXPECT_EQ(w.value(1), "JPEG");
  EXPECT_EQ(w.value(2), "Vorn QZ");
  EXPECT_EQ(w.value(3), "640x480x24");
  EXPECT_EQ(w.value(4), "/home/me/IMAGES/");
  EXPECT_EQ(w.value(5), "/home/me/IMAGES/");
  image_keeper* copy = w.preview().boundKeeper();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, image.get());
  // Compared before the edit on purpose: until then both keepers point at one plane, and writing
  // through mutableRaw24 has to give the image a plane of its own.
  EXPECT_EQ(copy->raw24().get(), image->raw24().get()) << "planes shared, no pixel copy";
  (*image->mutableRaw24())[0] = 99;
  EXPECT_NE((*copy->raw24())[0], 99) << "an edit of the image leaves the snapshot";
  pf::test::snapshot(w, kBuildFolder + "/information.png");
}

TEST_F(SearchWindowsTest, AdvancedBrowserRunsExpressionsAndFinds) {
  catalogueSome();
  ASSERT_TRUE(pf::makeFolder(dir.file("disk")));
  // A single letter is enough as content, since the search goes by name. Two of the three names
  // match *.png.
  for (const char* f : {"a.png", "b.png", "c.gif"}) ASSERT_TRUE(pf::writeFileAtomic(dir.file("disk/") + f, "x"));
  auto& b = open<ZazIconViewAdvanced>();
  EXPECT_EQ(b.rect(), (pf::Rect{177, pf::screenSize().height - 693, 564, 453}));
  EXPECT_EQ(b.title(), "Vorn K5 Advanced Browser");
  EXPECT_EQ(b.toolBar().text(), "Advanced Browser Expression");
  EXPECT_EQ(b.control(8601)->size(), (pf::Size{85, 25}));
  EXPECT_EQ(b.control(8602)->size(), (pf::Size{278, 22}));
  EXPECT_EQ(b.control(8604)->size(), (pf::Size{50, 25}));
  EXPECT_EQ(b.control(8604)->text(), "EXE");
  EXPECT_TRUE(b.f14Box().isSelected());
  b.expression().type(std::string(300, 'x'));
  EXPECT_EQ(b.expression().text().size(), 256u);

  auto settleBrowser = [&] {
    pf::test::pump([&] { return b.pendingSearches() == 0; }, 5000);
    ASSERT_EQ(b.pendingSearches(), 0);
  };
  // Two EXEs in a row: the first one's result is dropped.
  b.expression().setText("DB:/dog*");
  dynamic_cast<pf::PushButton*>(b.control(8604))->click();
  b.f14Box().select(false);
  // The union mixes the catalogue with a folder on disk: three catalogued jpg files and two png
  // files make five. dog.png is not among them, so it would give away a result left over from the
  // first EXE.
  b.expression().setText("(DB:/*.jpg) | (" + dir.file("disk") + "/*.png)");
  dynamic_cast<pf::PushButton*>(b.control(8604))->click();
  settleBrowser();
  EXPECT_EQ(f14, 0) << "EXE takes the box's state";
  std::vector<std::string> want{"/pics/IMG_2023_07.jpg", "/pics/IMG_2024_01.jpg", "/pics/IMG_2024_02.jpg",
                                dir.file("disk/a.png"), dir.file("disk/b.png")};
  std::vector<std::string> got = paths(b.grid().content());
  // Both lists are sorted because the order in which the two halves arrive is not under test.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  pf::test::pump(100);
  pf::test::snapshot(b, kBuildFolder + "/advanced_browser.png");

  // A bare pattern without the DB: prefix still finds catalogued images.
  b.find("IMG_2024*");
  settleBrowser();
  EXPECT_EQ(paths(b.grid().content()), (std::vector<std::string>{"/pics/IMG_2024_01.jpg", "/pics/IMG_2024_02.jpg"}));
  auto list = std::make_unique<ZazFileList>();
  list->add("/x/y.jpg");
  b.show(std::move(list));
  // A list without a sort key may be shown only after some work in the background, so its count is
  // read after the wait.
  settleBrowser();
  EXPECT_EQ(b.grid().content().count(), 1);
  // A list in another order keeps its key and is shown at once.
  auto ordered = std::make_unique<ZazFileList>();
  ordered->add("/x/z.jpg");
  ordered->add("/x/a.jpg");
  ordered->setSortKey("smartName");
  b.show(std::move(ordered));
  EXPECT_EQ(b.grid().content().count(), 2);
  EXPECT_EQ(b.grid().content().sortKey(), "smartName");
  // Closing while a search runs drops its result.
  b.doAction("exe");
  b.close();
  pf::test::pump([this] { return frames[0] == nullptr; }, 2000);
  EXPECT_EQ(frames[0], nullptr);
  // Lets the dropped search report while the browser is already gone.
  pf::test::pump(100);
}

TEST_F(SearchWindowsTest, AdvancedBrowserRemembersWhereItWasMovedAndSized) {
  struct QuietMaster : MasterWindow {
    void doAction(const std::string&) override {}
  } master;
  // The browser writes its place only while there is a main window. This one is a local, so the
  // pointer is cleared again before the test ends.
  _master = &master;
  auto& b = open<ZazIconViewAdvanced>();
  EXPECT_FALSE(options.find("advancedBrowserWindowX")) << "nothing written before a move";
  // A move alone, then a resize alone: each writes all four.
  b.move({150, 210});
  pf::test::pump();
  EXPECT_EQ(options.getInt("advancedBrowserWindowX"), 150);
  EXPECT_EQ(options.getInt("advancedBrowserWindowY"), 210);
  // Width and height are the default ones, written although only the position changed.
  EXPECT_EQ(options.getInt("advancedBrowserWindowWidth"), 564);
  EXPECT_EQ(options.getInt("advancedBrowserWindowHeight"), 453);
  b.setRect({150, 210, 600, 480});
  pf::test::pump();
  EXPECT_EQ(options.getInt("advancedBrowserWindowWidth"), 600);
  EXPECT_EQ(options.getInt("advancedBrowserWindowHeight"), 480);
  EXPECT_EQ(options.getInt("advancedBrowserWindowX"), 150);
  // The next browser opens where this one was left, stepped clear of it: it is still open there.
  auto& next = open<ZazIconViewAdvanced>();
  // The step is 26 to the right and 26 down, y growing upwards: 150 becomes 176 and 210 becomes
  // 184.
  EXPECT_EQ(next.rect(), (pf::Rect{150 + 26, 210 - 26, 600, 480}));
  _master = nullptr;
  // Without the main window nothing is written.
  next.move({170, 230});
  pf::test::pump();
  EXPECT_EQ(options.getInt("advancedBrowserWindowX"), 150);
  // A stored size of 0 leaves the default rectangle.
  options.set("advancedBrowserWindowWidth", 0L);
  auto& third = open<ZazIconViewAdvanced>();
  EXPECT_EQ(third.rect(), ZazIconViewAdvanced::defaultFramingSpec());
}

TEST_F(SearchWindowsTest, AGridsAttributesCommandOpensTheObjectViewer) {
  catalogueSome();
  installBrowseWindows();
  auto& b = open<ZazIconViewAdvanced>();
  auto list = std::make_unique<ZazFileList>();
  list->add("/pics/IMG_2024_01.jpg");
  list->add("/pics/dog.png");
  b.show(std::move(list));
  pf::test::pump([&] { return b.pendingSearches() == 0; }, 5000);
  ASSERT_EQ(b.grid().content().count(), 2);
  // Nothing is selected, yet both images are handed over: this command takes the whole grid, while
  // attributes below is given the one selected item.
  b.grid().doAction("allAttributes");
  ASSERT_NE(_LatchedObjectViewer, nullptr) << "a list opens the viewer";
  ASSERT_NE(_LatchedObjectViewer->list(), nullptr);
  EXPECT_EQ(_LatchedObjectViewer->list()->count(), 2);
  // A third state is needed because images in a list can disagree: here the first is holiday and
  // dog.png is not.
  EXPECT_TRUE(_LatchedObjectViewer->boxesThreeState());
  b.grid().content().item(1).setSelected(true);
  b.grid().doAction("attributes");
  EXPECT_EQ(_LatchedObjectViewer->list(), nullptr) << "one item shows its own record";
  EXPECT_NE(_LatchedObjectViewer->objectId(), 0);
  // The viewer was not made through open, so it has no slot in frames and has to be closed here,
  // before TearDown lets the database go.
  closeObjectViewer();
  pf::test::pump([] { return _LatchedObjectViewer == nullptr; }, 2000);
}

TEST_F(SearchWindowsTest, IconsInformationListsEntriesInOrder) {
  // Built by hand with an explicit id, but with the same self-deletion and slot as in open; as the
  // test's first window it takes slot 0.
  auto* w = new ZazIconsInfoWindow(5000, nullptr, ZazIconsInfoWindow::defaultFramingSpec(), ZazIconsInfoWindow::defaultTitle());
  frames.push_back(w);
  w->setAutoDelete(true);
  w->setDestroyedCallback([this] { frames[0] = nullptr; });
  w->initializePart();
  EXPECT_EQ(w->rect(), (pf::Rect{58, pf::screenSize().height - 487, 798, 371}));
  EXPECT_EQ(w->title(), "Vorn K5 Icons Information");
  EXPECT_EQ(w->control(5001)->rect(), (pf::Rect{11, 13, 94, 26}));
  EXPECT_EQ(w->control(5002)->rect(), (pf::Rect{13, 50, 764, 273}));
  w->add("/a.jpg", "a.jpg\n 640 x 480");
  w->add("/b.jpg", "");
  w->add("/c.jpg", "c.jpg");
  w->show();
  // Entries are joined by one line break. The empty one still takes its place, which is why two
  // breaks stand before c.jpg.
  EXPECT_EQ(w->textBox().text(), "a.jpg\n 640 x 480\n\nc.jpg");
  pf::test::pump();
  pf::test::snapshot(*w, kBuildFolder + "/icons_information.png");
  dynamic_cast<pf::PushButton*>(w->control(5001))->click();
  pf::test::pump([this] { return frames[0] == nullptr; }, 2000);
  EXPECT_EQ(frames[0], nullptr) << "Dismiss closes it";
}

TEST_F(SearchWindowsTest, OneComprehensiveSearchClosedByADisconnectMidSearch) {
  catalogueSome();
  for (int i = 0; i < 3000; ++i) catalogue.files->catalogue("/many/g" + std::to_string(i) + ".jpg");
  // The window table and the close hooks are shared by the whole program, so they are copied
  // before the search windows install theirs and put back at the end.
  auto savedWindows = shellServices().windows;
  auto savedHooks = shellServices().beforeDatabaseClose;
  installSearchWindows();
  shellServices().windows.at("databaseComprehensiveSearch")(WindowRequest{8400});
  ZazComprehensiveSearch* first = ZazComprehensiveSearch::latched();
  ASSERT_NE(first, nullptr);
  // The same request twice: the pointer comparison shows that the second finds the window already
  // open.
  shellServices().windows.at("databaseComprehensiveSearch")(WindowRequest{8400});
  EXPECT_EQ(ZazComprehensiveSearch::latched(), first) << "the open one is brought up, no second is made";
  first->expression().setText("(DB:/*) | (DB:/g1*)");
  first->doAction("leftPerform");
  // Run by hand in place of a real disconnect, while the search is still going. The database is
  // released only after the window has gone, and the last pump lets a late result arrive with
  // neither of them there.
  for (auto& hook : shellServices().beforeDatabaseClose) hook();
  pf::test::pump([] { return ZazComprehensiveSearch::latched() == nullptr; }, 2000);
  EXPECT_EQ(ZazComprehensiveSearch::latched(), nullptr) << "a disconnect closes the search";
  db.reset();
  pf::test::pump(200);
  shellServices().windows = savedWindows;
  shellServices().beforeDatabaseClose = savedHooks;
  browseLinks() = savedLinks;
}
