// The directory browser offscreen: its layout, the shared picker between browsers, the settings of
// its rectangle, and the walk a new user makes: a database, a folder picked, a scan that catalogues
// its pictures.
#include "browse/directory_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "browse/icon_grid.h"
#include "core/master.h"
#include "database/database.h"
#include "database/selector_state.h"
#include "database/support.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"

using namespace k5;

namespace {

// The tests work real browser windows through their own controls and run the event loop with
// pump() until the posted work is done. Each window opened gets a slot in the fixture's vector,
// its destroyed callback empties the slot, and teardown waits for empty slots and no open picker
// before the base fixture goes. The picker and the folder used last are shared by all browsers, so
// the steps of the picker test depend on their order. The last test goes from an empty database
// through a picked folder and two scans, then compares records, thumbnails and hover texts with
// the pictures it made.
const std::string kBuildFolder = pf::currentFolder();

struct QuietMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

class DirectoryBrowserTest : public k5test::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    // The global points at a fixture member, so TearDown clears it again before that member is
    // destroyed.
    _master = &master;
    for (const char* f : {"photos/a", "photos/b"}) ASSERT_TRUE(pf::makeFolder(dir.file(f)));
  }
  void TearDown() override {
    // The slots are taken by reference because closing a window may empty its slot. The vector
    // itself keeps its size, so the loop stays valid.
    for (auto*& b : browsers)
      if (b) b->close();
    pf::test::pump([this] { return std::none_of(browsers.begin(), browsers.end(), [](auto* b) { return b; }); }, 3000);
    // The picker is shared and belongs to no slot, so it needs a wait of its own, or it could
    // still be open when the next test starts.
    pf::test::pump([] { return ZazIconViewDirectory::openPicker() == nullptr; }, 3000);
    pf::test::pump(20);
    _master = nullptr;
    BrowseTest::TearDown();
  }
  ZazIconViewDirectory& open() {
    auto* b = new ZazIconViewDirectory(ZazIconViewDirectory::defaultId(), nullptr, ZazIconViewDirectory::defaultFramingSpec(),
                                       ZazIconViewDirectory::defaultTitle());
    std::size_t slot = browsers.size();
    browsers.push_back(b);
    b->setAutoDelete(true);
    // The callback keeps the index and not the address of the element, since a later open() may
    // make the vector reallocate.
    b->setDestroyedCallback([this, slot] { browsers[slot] = nullptr; });
    b->initializePart();
    pf::test::pump();
    return *b;
  }
  static void pressOK(ZazDirectoryDialog& p) { dynamic_cast<pf::PushButton*>(p.control(14801))->click(); }
  QuietMaster master;
  std::vector<ZazIconViewDirectory*> browsers;
};

}  // namespace

TEST_F(DirectoryBrowserTest, LayoutAndColours) {
  ZazIconViewDirectory& b = open();
  EXPECT_EQ(b.title(), "Vorn K5 Directory/File Browser");
  EXPECT_EQ(b.size(), (pf::Size{471, 384}));
  // y counts upwards from the bottom of the screen to the window's lower edge: 621 - 384 = 237, so
  // the top edge lies 237 below the top of the screen.
  EXPECT_EQ(b.position(), (pf::Point{98, pf::screenSize().height - 621}));
  EXPECT_EQ(b.pickerButton().text(), "P/F");
  EXPECT_EQ(b.pickerButton().size(), (pf::Size{45, 25}));
  EXPECT_EQ(b.pathField().size().width, 283);
  EXPECT_EQ(b.scanButton().text(), "Scan");
  EXPECT_EQ(b.scanButton().size(), (pf::Size{69, 25}));
  EXPECT_EQ(b.scanButton().textColour(), ZazIconViewDirectory::kScanColour);
  EXPECT_EQ(b.grid().id(), 32776);
  EXPECT_EQ(b.grid().background(), (pf::Colour{255, 222, 222}));
  EXPECT_TRUE(b.grid().directoryMode());
  EXPECT_EQ(b.infoArea().id(), 8700);
  EXPECT_EQ(b.pathField().text(), "");
}

// Each step starts from what the one before left open, and all of them share the variable first,
// so steps can't be reordered or run alone.
TEST_F(DirectoryBrowserTest, PickerEdgeCases) {
  ZazIconViewDirectory& one = open();
  ZazIconViewDirectory& two = open();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  ZazDirectoryDialog* first = nullptr;
  const Step steps[] = {
      {"the picker opens at the typed folder",
       [&] {
         one.pathField().setText(dir.file("photos/"));
         one.pickerButton().click();
         first = ZazIconViewDirectory::openPicker();
       },
       [&] {
         ASSERT_TRUE(first);
         EXPECT_EQ(first->entry().text(), dir.file("photos/"));
         EXPECT_EQ(first->owner(ZazDirectoryDialog::OwnerKind::Browser), &one);
       }},
      {"P/F again: the first picker closes, a second opens; only its OK fills the field",
       [&] {
         one.pickerButton().click();
         pf::test::pump();
       },
       [&] {
         ZazDirectoryDialog* second = ZazIconViewDirectory::openPicker();
         ASSERT_TRUE(second);
         // Only the address in first is compared. That picker has been closed by now and must not
         // be read.
         EXPECT_NE(second, first);
         // The list starts with "." and "..", so in photos/, which holds a and b, row 2 is the
         // first real folder.
         second->folderList().select(2);  // "a"
         pressOK(*second);
         EXPECT_EQ(one.pathField().text(), dir.file("photos/a/"));
         EXPECT_EQ(one.grid().taskId(), 0) << "confirming starts no scan";
         pf::test::pump([] { return ZazIconViewDirectory::openPicker() == nullptr; }, 2000);
         EXPECT_EQ(ZazIconViewDirectory::openPicker(), nullptr) << "pfClosed forgets it";
       }},
      {"the other browser's picker opens at the folder used last, and one picker exists at a time",
       [&] {
         two.pickerButton().click();
         first = ZazIconViewDirectory::openPicker();
         // No pump follows this click: the check still reads the picker just replaced, which lives
         // until the loop runs. By then it has already lost its owner, while the new picker
         // belongs to one.
         one.pickerButton().click();
       },
       [&] {
         ASSERT_TRUE(first);
         EXPECT_EQ(first->entry().text(), dir.file("photos/a/"));
         EXPECT_EQ(first->owner(ZazDirectoryDialog::OwnerKind::Browser), nullptr);
         EXPECT_EQ(ZazIconViewDirectory::openPicker()->owner(ZazDirectoryDialog::OwnerKind::Browser), &one);
         pf::test::pump();
       }},
      {"closing a browser closes its picker; another browser opens a fresh one",
       [&] {
         // The picker still open here is the one that browser one opened in the step before, so
         // closing one must take it along.
         one.close();
         pf::test::pump([this] { return browsers[0] == nullptr; }, 2000);
       },
       [&] {
         EXPECT_EQ(ZazIconViewDirectory::openPicker(), nullptr);
         two.pickerButton().click();
         EXPECT_NE(ZazIconViewDirectory::openPicker(), nullptr);
       }},
      {"OK, then the browser closes before the picker's posted close",
       [&] {
         pressOK(*ZazIconViewDirectory::openPicker());
         // Nothing pumps between OK and this close, so the picker's own closing is still pending
         // when its owner goes. Both then end in the same pump.
         two.close();
       },
       [&] {
         pf::test::pump([this] { return browsers[1] == nullptr && !ZazIconViewDirectory::openPicker(); }, 2000);
         EXPECT_EQ(browsers[1], nullptr);
         EXPECT_EQ(ZazIconViewDirectory::openPicker(), nullptr);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    // A failed ASSERT inside a check returns from that lambda only, so the loop still goes on to
    // the later steps.
    s.check();
  }
}

TEST_F(DirectoryBrowserTest, MovingAndResizingAreRememberedForTheNextBrowser) {
  ZazIconViewDirectory& b = open();
  b.setRect({120, 200, 500, 400});
  pf::test::pump();
  EXPECT_EQ(options.getInt("directoryBrowserWindowX"), 120);
  EXPECT_EQ(options.getInt("directoryBrowserWindowWidth"), 500);
  EXPECT_EQ(options.getInt("directoryBrowserWindowHeight"), 400);
  ZazIconViewDirectory& next = open();
  // Where the first one was left, stepped right and down clear of it, which is still open there.
  EXPECT_EQ(next.rect(), (pf::Rect{120 + 26, 200 - 26, 500, 400}));
}

// A new user: a database created in the selector, a browser, P/F, a folder typed into the picker,
// OK, Scan; then a rescan, and the selector's information mode.
TEST_F(DirectoryBrowserTest, ANewUserCataloguesAFolderOfThreePictures) {
  k5test::Messages messages;
  installDatabaseServices();
  // The selector's state is global, so it is reset here to keep an earlier test's choices out of
  // this one.
  selectorState() = {};
  std::string images = dir.file("pictures"), icons = dir.file("icons"), data = dir.file("db");
  for (const std::string& f : {images, icons, data}) ASSERT_TRUE(pf::makeFolder(f));
  // A JPEG, a palette PNG and a BMP, made by our own writers from netpbm pictures.
  std::vector<std::uint8_t> rgb(64 * 48 * 3);
  // The cast wraps at 256, so the bytes keep varying: index 36 gives 252 and index 37 gives 259 -
  // 256 = 3.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(k5test::writePpm(dir.file("rgb.ppm"), 64, 48, rgb));
  ASSERT_TRUE(k5test::writePgm(dir.file("grey.pgm"), 40, 30, std::vector<std::uint8_t>(40 * 30, 90)));
  // Only the first element names its type. The element type of the list is deduced from it, and
  // the bare braces after it convert to that.
  for (auto [from, to] : {std::pair{"rgb.ppm", "pictures/one.jpg"}, {"grey.pgm", "pictures/two.png"}, {"rgb.ppm", "pictures/three.bmp"}}) {
    std::string command = std::string(K5IMG_PATH) + " convert " + dir.file(from) + " " + dir.file(to) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  ASSERT_TRUE(selectorOnOK({data, "Pictures", icons, true}, &options));
  ZazDatabase* db = connectedDatabase();
  ASSERT_TRUE(db);

  ZazIconViewDirectory& b = open();
  b.pickerButton().click();
  ZazDirectoryDialog* picker = ZazIconViewDirectory::openPicker();
  ASSERT_TRUE(picker);
  picker->entry().setText("");
  picker->entry().type(images);
  pressOK(*picker);
  EXPECT_EQ(b.pathField().text(), images);
  EXPECT_EQ(b.grid().taskId(), 0) << "OK scans nothing";
  pf::test::pump([] { return ZazIconViewDirectory::openPicker() == nullptr; }, 2000);

  // The grid's notes pass too quickly to be seen in the area: each one is also kept here.
  std::vector<std::string> notes;
  b.grid().setInfoArea([&](const std::string& text) {
    notes.push_back(text);
    b.infoArea().setText(text);
  });
  auto noted = [&](const std::string& text) { return std::find(notes.begin(), notes.end(), text) != notes.end(); };
  b.scanButton().click();
  // Checked before any drain, so the first note has to come from the click itself. at() throws on
  // an empty list instead of reading past it.
  EXPECT_EQ(notes.at(0), "Disk Scan initiated.");
  drain();
  pf::test::pump(50);
  // Drained a second time after running the loop, so that work started by the first round is
  // finished too before the pictures are counted.
  drain();
  EXPECT_EQ(b.grid().content().count(), 3);
  EXPECT_TRUE(noted("Disk Scan done.")) << "the scan ended unannounced";
  ASSERT_TRUE(pf::test::snapshot(b, kBuildFolder + "/directory_browser.png"));
  struct Want {
    const char* name;
    int width, height, depth;
    const char* format;
  };
  for (Want w : {Want{"one.jpg", 64, 48, 24, "JPEG"}, {"two.png", 40, 30, 8, "PNG"}, {"three.bmp", 64, 48, 24, "BMP"}}) {
    SCOPED_TRACE(w.name);
    std::int32_t oi = db->files().findFileOI(w.name);
    ASSERT_NE(oi, 0) << "not catalogued";
    auto r = db->files().findFile(oi);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width(), w.width);
    EXPECT_EQ(r->height(), w.height);
    EXPECT_EQ(r->bitsPerPixel(), w.depth);
    EXPECT_NE(r->formatName().find(w.format), std::string::npos) << r->formatName();
    // A file that can't be measured gives -1, so it can't pass for a matching size.
    EXPECT_EQ(r->fileSize(), pf::fileSize(fullName(images, w.name)).value_or(-1));
    EXPECT_GT(r->iconWidth(), 0);
    // rfind with position 0 tests for a prefix, so a slash at the end of the stored folder does no
    // harm. An unknown directory becomes "?" and fails.
    EXPECT_EQ(db->directories().findDirectory(r->directoryId()).value_or("?").rfind(images, 0), 0u);
    std::string qzi = fullName(icons, qziName(w.name));
    ASSERT_TRUE(pf::fileExists(qzi)) << qzi;
    std::string command = "djpeg " + qzi + " > /dev/null 2>&1";
    // The decoder's output is thrown away and its exit status is the verdict. It runs for the PNG
    // and the BMP as well, whose thumbnails must be JPEGs too.
    EXPECT_EQ(std::system(command.c_str()), 0) << "the thumbnail is a JPEG";
  }
  long count = db->fileCount();

  // A rescan catalogues nothing twice: the thumbnails come from the .qzi files, which the pointer
  // over each one says with "[i]" after the record's size.
  notes.clear();
  b.scanButton().click();
  drain();
  pf::test::pump(50);
  drain();
  EXPECT_TRUE(noted("Disk Scan done."));
  EXPECT_EQ(db->fileCount(), count);
  ASSERT_EQ(b.grid().content().count(), 3);
  // A set, because the order of the pictures in the grid is not part of what is tested.
  std::set<std::string> hovered;
  const int columns = b.grid().layout().columns;
  for (int index = 0; index < 3; ++index) {
    // The index is split by the current column count: with two columns, index 2 would be row 1,
    // column 0. The grid's height is needed because rows run down while y counts upwards.
    CellGeometry cell = cellGeometry(b.grid().metrics(), b.grid().size().height, index / columns, index % columns);
    pf::test::mouse(b.grid(), pf::MouseEvent::Kind::Move, 0, {cell.x0 + 70, cell.yB + 70});
    hovered.insert(b.infoArea().text());
  }
  EXPECT_EQ(hovered, (std::set<std::string>{fullName(images, "one.jpg") + "\n64x48 [i]", fullName(images, "two.png") + "\n40x30 [i]",
                                            fullName(images, "three.bmp") + "\n64x48 [i]"}));
  SelectorState shown;
  selectorShowConnected(shown);
  EXPECT_EQ(shown.countText, std::to_string(count));
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty log.
  EXPECT_TRUE(messages.log().empty()) << messages.log().front();
}
