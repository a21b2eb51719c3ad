// The virtual browser offscreen: its layout, the one Selective Add window it opens at a time, the
// settings of its rectangle, a copy opened from another grid, a save that fails at close, and the walk
// a new user makes: a path typed, Link, pictures added from two folders, closed, linked again.
#include "browse/virtual_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "browse/browse_links.h"
#include "core/master.h"
#include "database/file_list.h"
#include "platform/os/files.h"
#include <unistd.h>
#include "platform/prompt_testing.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"

using namespace k5;

namespace {

const std::string kBuildFolder = pf::currentFolder();

struct QuietMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

std::string readAll(const std::string& path) { return pf::readFile(path).value_or(""); }

class VirtualBrowserTest : public k5test::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    _master = &master;
  }
  void TearDown() override {
    for (auto*& b : browsers)
      if (b) b->close();
    pf::test::pump([this] { return std::none_of(browsers.begin(), browsers.end(), [](auto* b) { return b; }); }, 3000);
    pf::test::pump(20);
    _master = nullptr;
    BrowseTest::TearDown();
  }
  ZazIconViewVirtual& track(ZazIconViewVirtual* b) {
    std::size_t slot = browsers.size();
    browsers.push_back(b);
    b->setDestroyedCallback([this, slot] { browsers[slot] = nullptr; });
    pf::test::pump();
    return *b;
  }
  ZazIconViewVirtual& open() { return track(openVirtualBrowserWindow()); }
  bool closeAndWait(std::size_t slot) {
    browsers[slot]->close();
    return pf::test::pump([&] { return browsers[slot] == nullptr; }, 3000);
  }
  // Pictures made in a folder of the temporary one; their full paths.
  std::vector<std::string> picturesIn(const std::string& folder, int n, std::uint8_t red) {
    std::vector<std::string> out;
    pf::makeFolder(dir.file(folder));
    for (int i = 0; i < n; ++i) {
      out.push_back(dir.file(folder + "/pic" + std::to_string(i) + ".ppm"));
      int w = 40 + 20 * i, h = 50;
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
      for (std::size_t p = 0; p < rgb.size(); p += 3) rgb[p] = red, rgb[p + 1] = static_cast<std::uint8_t>(60 * i), rgb[p + 2] = 120;
      k5test::writePpm(out.back(), w, h, rgb);
    }
    return out;
  }
  // Adds every file of the folder in the adder's target list, as a user would.
  static void addFolder(ZazIconViewVirtualAdd& adder, const std::string& folder) {
    adder.folderField().setText(folder);
    adder.doAction("sourcePath");
    pf::test::pump();
    adder.doAction("sourceSelectAll");
    adder.doAction("add");
  }
  QuietMaster master;
  std::vector<ZazIconViewVirtual*> browsers;
};

}  // namespace

TEST_F(VirtualBrowserTest, LayoutColoursAndMenu) {
  ZazIconViewVirtual& b = open();
  EXPECT_EQ(b.title(), "Vorn K5 Virtual Browser");
  EXPECT_EQ(b.id(), 8800);
  EXPECT_EQ(b.size(), (pf::Size{471, 384}));
  EXPECT_EQ(b.position(), (pf::Point{127, pf::screenSize().height - 709}));
  EXPECT_EQ(b.toolBar().id(), 8801);
  EXPECT_EQ(b.pickerButton().id(), 8802);
  EXPECT_EQ(b.pickerButton().text(), "P/F");
  EXPECT_EQ(b.pickerButton().size(), (pf::Size{45, 25}));
  EXPECT_FALSE(b.pickerButton().isEnabled());
  EXPECT_TRUE(b.pickerButton().isVisible());
  EXPECT_EQ(b.pathField().id(), 8803);
  EXPECT_EQ(b.pathField().size(), (pf::Size{283, 25}));
  EXPECT_EQ(b.pathField().text(), "");
  EXPECT_EQ(b.pathField().limit(), 0) << "typed text of any length";
  EXPECT_EQ(b.linkButton().id(), 8804);
  EXPECT_EQ(b.linkButton().text(), "Link");
  EXPECT_EQ(b.linkButton().size(), (pf::Size{56, 25}));
  EXPECT_EQ(b.linkButton().textColour(), (pf::Colour{128, 0, 128}));
  EXPECT_EQ(b.infoArea().id(), 8800);
  EXPECT_EQ(b.grid().id(), 32776);
  EXPECT_EQ(b.grid().background(), (pf::Colour{232, 222, 250}));
  EXPECT_TRUE(b.grid().virtualMode());
  pf::Menu& menu = b.menuBar();
  EXPECT_EQ(menu.entries(pf::Menu::kBar), (std::vector<int>{8810}));
  EXPECT_EQ(menu.itemText(8810), "File");
  EXPECT_EQ(menu.entries(8810), (std::vector<int>{8806, 8807, 8808}));
  EXPECT_EQ(menu.itemText(8806), "Add...");
  EXPECT_TRUE(menu.isSeparator(8807));
  EXPECT_EQ(menu.itemText(8808), "Close");
  // P/F does nothing, even pressed.
  b.pickerButton().click();
  EXPECT_EQ(b.pathField().text(), "");
  EXPECT_EQ(b.grid().taskId(), 0);
}

TEST_F(VirtualBrowserTest, OneSelectiveAddAtATimeItsPathsAppendedAndClosedWithTheBrowser) {
  std::vector<std::string> a = picturesIn("a", 3, 200);
  ZazIconViewVirtual& b = open();
  b.grid().setContent(listOf({"/x/first.jpg"}));
  ASSERT_TRUE(b.menuBar().choose(8806));
  pf::test::pump();
  ZazIconViewVirtualAdd* adder = b.adder();
  ASSERT_TRUE(adder);
  EXPECT_EQ(adder->targetBox().text(), "Virtual Icon View");
  EXPECT_EQ(adder->adderOwner(), &b);
  b.doAction("add");
  EXPECT_EQ(b.adder(), adder) << "a second Add... opens no second window";

  int redraws = 0;
  b.grid().setInfoArea([&](const std::string& t) { redraws += t.empty(); });
  addFolder(*adder, dir.file("a"));
  const std::vector<std::string> handed = adder->targets();
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_TRUE(std::is_permutation(handed.begin(), handed.end(), a.begin()));
  adder->button(8915).click();  // OK
  pf::test::pump();
  EXPECT_EQ(b.adder(), nullptr);
  ASSERT_EQ(b.grid().content().count(), 4);
  EXPECT_EQ(std::string(b.grid().content().path(0)), "/x/first.jpg");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::string(b.grid().content().path(i + 1)), handed[static_cast<std::size_t>(i)]);
  EXPECT_EQ(redraws, 1) << "one redraw for the whole hand-over";

  // Closed with its browser: nothing is added, and the adder reports to no closed browser.
  b.doAction("add");
  ASSERT_TRUE(b.adder());
  addFolder(*b.adder(), dir.file("a"));
  ASSERT_TRUE(closeAndWait(0));
  pf::test::pump(20);

  // OK, and the browser goes before the adder's own close has run: the adder goes with it.
  ZazIconViewVirtual& other = open();
  other.doAction("add");
  ASSERT_TRUE(other.adder());
  addFolder(*other.adder(), dir.file("a"));
  other.adder()->button(8915).click();
  EXPECT_EQ(other.grid().content().count(), 3);
  EXPECT_TRUE(other.adder()) << "closing, not yet closed";
  delete &other;
  EXPECT_EQ(browsers[1], nullptr);
  pf::test::pump(20);
}

TEST_F(VirtualBrowserTest, MovingAndResizingAreRememberedForTheNextBrowser) {
  ZazIconViewVirtual& b = open();
  b.setRect({140, 210, 520, 410});
  pf::test::pump();
  EXPECT_EQ(options.getInt("virtualBrowserWindowX"), 140);
  EXPECT_EQ(options.getInt("virtualBrowserWindowY"), 210);
  EXPECT_EQ(options.getInt("virtualBrowserWindowWidth"), 520);
  EXPECT_EQ(options.getInt("virtualBrowserWindowHeight"), 410);
  ZazIconViewVirtual& next = open();
  // Where the first one was left, stepped right and down clear of it, which is still open there.
  EXPECT_EQ(next.rect(), (pf::Rect{140 + 26, 210 - 26, 520, 410}));
}

TEST_F(VirtualBrowserTest, ABrowserOpenedFromAGridShowsACopyAndWritesNothing) {
  installVirtualBrowser();
  std::vector<std::string> a = picturesIn("a", 3, 90);
  k5test::RecordingView source;
  source.setContent(listOf(a));
  source.content().item(1).setSelected(true);
  const std::size_t before = pf::listFolder(dir.path())->size();
  source.selected("virtualBrowser", 0);
  pf::test::pump();
  ASSERT_EQ(ZazIconViewVirtual::defaultId(), kVirtualBrowserId);
  ASSERT_EQ(ZazIconViewVirtual::openBrowsers().size(), 1u);
  ZazIconViewVirtual& copy = track(ZazIconViewVirtual::openBrowsers()[0]);
  ASSERT_EQ(copy.grid().content().count(), 1);
  EXPECT_EQ(std::string(copy.grid().content().path(0)), a[1]);
  EXPECT_EQ(copy.grid().virtualPath(), "");
  copy.grid().remove(0);
  copy.grid().add("/x/added.jpg");
  EXPECT_EQ(source.content().count(), 3) << "the source keeps its own list";
  ASSERT_TRUE(closeAndWait(0));
  EXPECT_EQ(pf::listFolder(dir.path())->size(), before);
  EXPECT_FALSE(pf::fileExists(".qzv"));
}

TEST_F(VirtualBrowserTest, ASaveThatFailsAtCloseAsksAndTheFileStaysWhole) {
  ASSERT_TRUE(pf::makeFolder(dir.file("d")));
  const std::string file = dir.file("d/pets.qzv");
  ASSERT_TRUE(pf::writeFileAtomic(file, "/p/a.jpg\n"));
  ZazIconViewVirtual& b = open();
  b.pathField().type(dir.file("d/pets"));
  b.linkButton().click();
  drain();
  ASSERT_EQ(b.grid().content().count(), 1);
  b.grid().add("/p/b.jpg");
  // The folder goes away under the browser: the file cannot be replaced.
  ASSERT_TRUE(pf::removeFile(file));
  ASSERT_EQ(::rmdir(dir.file("d").c_str()), 0);
  {
    pf::test::Prompts prompts;
    prompts.message("Virtual folder not saved", pf::Answer::No);
    b.menuBar().choose(8808);
    pf::test::pump(50);
    EXPECT_TRUE(browsers[0]) << "No keeps the browser open";
    EXPECT_NE(b.infoArea().text().find("could not be written"), std::string::npos) << b.infoArea().text();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_NE(prompts.asked()[0].find("The file is left as it was."), std::string::npos);
  }
  // Linked to a name that can be written, the list goes along and is saved at close.
  b.pathField().setText(dir.file("rescued"));
  b.linkButton().click();
  drain();
  EXPECT_EQ(b.grid().content().count(), 2);
  ASSERT_TRUE(closeAndWait(0));
  EXPECT_EQ(readAll(dir.file("rescued.qzv")), "/p/a.jpg\n/p/b.jpg\n");
}

// A new user: a path typed, Link, pictures added from two folders, the browser closed; a new browser
// linked to the same name shows them again.
TEST_F(VirtualBrowserTest, TheWalkOfANewUser) {
  std::vector<std::string> cats = picturesIn("cats", 3, 230), dogs = picturesIn("dogs", 2, 40);
  const std::string pets = dir.file("pets");
  std::vector<std::string> handed;
  {
    ZazIconViewVirtual& b = open();
    b.pathField().type(pets);
    b.linkButton().click();
    drain();
    EXPECT_EQ(b.grid().virtualPath(), pets + ".qzv");
    EXPECT_NE(b.infoArea().text().find("is a new virtual folder"), std::string::npos) << b.infoArea().text();
    ASSERT_TRUE(b.menuBar().choose(8806));
    pf::test::pump();
    ASSERT_TRUE(b.adder());
    addFolder(*b.adder(), dir.file("cats"));
    addFolder(*b.adder(), dir.file("dogs"));
    handed = b.adder()->targets();
    b.adder()->button(8915).click();  // OK
    pf::test::pump();
    drain();
    pf::test::pump(50);
    EXPECT_EQ(b.grid().content().count(), 5);
    ASSERT_TRUE(pf::test::snapshot(b, kBuildFolder + "/virtual_browser.png"));
    EXPECT_FALSE(pf::fileExists(pets + ".qzv")) << "written when the browser closes";
    ASSERT_TRUE(b.menuBar().choose(8808));
    ASSERT_TRUE(pf::test::pump([this] { return browsers[0] == nullptr; }, 3000));
  }
  // One path a line, in the order handed over: the first folder's, then the second's.
  ASSERT_EQ(handed.size(), 5u);
  EXPECT_TRUE(std::is_permutation(handed.begin(), handed.begin() + 3, cats.begin()));
  EXPECT_TRUE(std::is_permutation(handed.begin() + 3, handed.end(), dogs.begin()));
  std::string expected;
  for (const auto& p : handed) expected += p + "\n";
  EXPECT_EQ(readAll(pets + ".qzv"), expected);

  ZazIconViewVirtual& again = open();
  again.pathField().type(pets);
  again.linkButton().click();
  drain();
  ASSERT_EQ(again.grid().content().count(), 5);
  EXPECT_EQ(again.infoArea().text(), "");
}
