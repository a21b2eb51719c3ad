// The image chooser offscreen: its frame, menu and cells, the settings of its rectangle, and a walk on
// a folder of pictures with a database: accept catalogues the image with its thumbnail, reject lists
// the file for Confirm Delete and leaves it on disk.
#include "browse/chooser_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/master.h"
#include "core/paths.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "database/database.h"
#include "database/deleter.h"
#include "database/selector_state.h"
#include "database/support.h"
#include "database/transferer.h"
#include "platform/os/files.h"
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

class ChooserWindowTest : public k5test::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    _master = &master;
  }
  void TearDown() override {
    if (window) window->close();
    pf::test::pump([this] { return window == nullptr; }, 3000);
    drain();
    pf::test::pump(20);
    _master = nullptr;
    BrowseTest::TearDown();
  }
  ZazChooserWindow& open() {
    window = new ZazChooserWindow(ZazChooserWindow::defaultId(), nullptr, ZazChooserWindow::defaultFramingSpec(),
                                  ZazChooserWindow::defaultTitle());
    window->setAutoDelete(true);
    window->setDestroyedCallback([this] { window = nullptr; });
    window->initializePart();
    pf::test::pump();
    return *window;
  }
  // Pictures made by our own writers: JPEGs of w × h in varied colours.
  std::vector<std::string> jpegs(const std::string& folder, int n, int w = 96, int h = 64) {
    std::vector<std::string> out;
    EXPECT_TRUE(pf::makeFolder(folder));
    for (int i = 0; i < n; ++i) {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
      for (std::size_t p = 0; p < rgb.size(); p += 3) {
        rgb[p] = static_cast<std::uint8_t>(40 * i);
        rgb[p + 1] = static_cast<std::uint8_t>(p / 3 % w * 2);
        rgb[p + 2] = static_cast<std::uint8_t>(200 - 30 * i);
      }
      std::string ppm = dir.file("src" + std::to_string(i) + ".ppm"), jpg = fullName(folder, "photo" + std::to_string(i) + ".jpg");
      EXPECT_TRUE(k5test::writePpm(ppm, w, h, rgb));
      std::string command = std::string(K5IMG_PATH) + " convert " + ppm + " " + jpg + " > /dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      out.push_back(jpg);
    }
    return out;
  }
  QuietMaster master;
  ZazChooserWindow* window = nullptr;
};

}  // namespace

TEST_F(ChooserWindowTest, FrameMenuAndCells) {
  ZazChooserWindow& w = open();
  EXPECT_EQ(w.title(), "Vorn K5 Image Chooser");
  EXPECT_EQ(w.size(), (pf::Size{728, 479}));
  EXPECT_EQ(w.position(), (pf::Point{30, pf::screenSize().height - 505}));
  EXPECT_EQ(w.clientCanvas().id(), 32776);
  pf::Menu& m = w.menuBar();
  EXPECT_EQ(m.itemText(8306), "File");
  EXPECT_EQ(m.entries(8306), (std::vector<int>{8301, 8302, 8303, 8304}));
  EXPECT_EQ(m.itemText(8301), "Add Files...");
  EXPECT_EQ(m.itemText(8302), "Clear All");
  EXPECT_TRUE(m.isSeparator(8303));
  EXPECT_EQ(m.itemText(8304), "Close");

  // 728 across hold four cells of 177 + 2; the client area under the menu bar holds two rows.
  pf::Size client = w.clientSizeFor(w.size());
  ASSERT_EQ(w.model().cellCount(), (client.width / 179) * (client.height / 209));
  EXPECT_EQ(w.model().currentLayout().columns, 4);
  EXPECT_EQ(w.model().currentLayout().rows, 2);
  EXPECT_EQ(w.viewer(0).size(), (pf::Size{177, 207}));
  EXPECT_EQ(w.viewer(0).id(), 6600);
  EXPECT_EQ(w.viewer(0).position().x, (client.width - 4 * 179) / 2);
  EXPECT_GT(w.viewer(0).position().y, w.viewer(4).position().y) << "row 0 is the top one";
  for (int k = 0; k < w.model().cellCount(); ++k) EXPECT_TRUE(w.model().isIdle(k));

  // A wider window gets more cells; the first ones stay.
  tiny_viewer_canvas* first = &w.viewer(0);
  w.setRect({30, 100, 728 + 179, 479});
  pf::test::pump();
  EXPECT_EQ(w.model().currentLayout().columns, 5);
  EXPECT_EQ(&w.viewer(0), first);
  EXPECT_EQ(options.getInt("imageChooserWindowWidth"), 728 + 179);
  EXPECT_EQ(options.getInt("imageChooserWindowY"), 100);
}

TEST_F(ChooserWindowTest, AcceptCataloguesWithAThumbnailAndRejectGoesToConfirmDelete) {
  k5test::Messages messages;
  installDatabaseServices();
  selectorState() = {};
  std::string images = dir.file("photos"), icons = dir.file("icons"), data = dir.file("db");
  for (const std::string& f : {icons, data}) ASSERT_TRUE(pf::makeFolder(f));
  std::vector<std::string> paths = jpegs(images, 5);
  ASSERT_TRUE(selectorOnOK({data, "Photos", icons, true}, &options));
  ZazDatabase* db = connectedDatabase();
  ASSERT_TRUE(db);
  deleter deletions;
  transferer queues(dir.file("."));
  // As the program runs: loads on the pool, accepted images reduced on a worker.
  options.set("multitasking", 1);

  ZazChooserWindow& w = open();
  w.adderExiting(paths);  // the Selective Add window's OK
  drain();
  pf::test::pump(20);
  ASSERT_EQ(w.model().cellCount(), 8);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(w.model().cellPath(k), paths[static_cast<std::size_t>(k)]);
  EXPECT_EQ(w.model().cellPath(5), "");
  EXPECT_TRUE(w.viewer(1).acceptButton().isEnabled());
  ASSERT_TRUE(pf::test::snapshot(w, kBuildFolder + "/chooser.png"));

  w.viewer(1).acceptButton().click();
  drain();
  std::int32_t oi = db->files().findFileOI("photo1.jpg");
  ASSERT_NE(oi, 0) << "not catalogued";
  auto r = db->files().findFile(oi);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width(), 96);
  EXPECT_EQ(r->height(), 64);
  EXPECT_NE(r->formatName().find("JPEG"), std::string::npos) << r->formatName();
  EXPECT_EQ(r->fileSize(), pf::fileSize(paths[1]).value_or(-1));
  pf::test::pump([&] { return pf::fileExists(fullName(icons, qziName("photo1.jpg"))); }, 5000);
  EXPECT_TRUE(pf::fileExists(fullName(icons, qziName("photo1.jpg"))));
  EXPECT_TRUE(pf::fileExists(paths[1])) << "accepting keeps the file";
  EXPECT_TRUE(w.model().isIdle(1));

  w.viewer(0).rejectButton().click();
  drain();
  ASSERT_EQ(deletions.queue().count(), 1);
  EXPECT_EQ(std::string(deletions.queue().path(0)), paths[0]);
  EXPECT_TRUE(pf::fileExists(paths[0])) << "the file stays until Confirm Delete";
  EXPECT_EQ(db->files().findFileOI("photo0.jpg"), 0);

  // Presses on idle cells do nothing.
  const long files = db->fileCount();
  w.viewer(6).acceptButton().click();
  w.viewer(6).rejectButton().click();
  drain();
  EXPECT_EQ(db->fileCount(), files);
  EXPECT_EQ(deletions.queue().count(), 1);

  w.doAction("clearAll");
  for (int k = 0; k < w.model().cellCount(); ++k) EXPECT_TRUE(w.model().isIdle(k));
  drain();

  // A catalogued image shows its thumbnail, read on a worker, buttons disabled, until the image is
  // loaded. A large picture takes far longer to load than its thumbnail takes to read.
  const std::string large = jpegs(dir.file("large"), 1, 3000, 2000)[0];
  w.adderExiting(std::vector<std::string>{large});
  pf::test::pump([&] { return !w.viewer(0).isShownBusy(); }, 10000);
  w.viewer(0).acceptButton().click();
  drain();
  ASSERT_TRUE(pf::test::pump([&] { return pf::fileExists(fullName(icons, qziName("photo0.jpg"))) && runningTasks() == 0; }, 10000));
  w.adderExiting(std::vector<std::string>{large});
  EXPECT_EQ(w.model().cellPath(0), large);
  EXPECT_TRUE(w.viewer(0).isShownBusy());
  EXPECT_FALSE(w.viewer(0).acceptButton().isEnabled());
  std::string standIn;
  pf::test::pump([&] {
    image_keeper* k = w.viewer(0).view().boundKeeper();
    if (k && isQzi(k->fileName())) {
      standIn = k->fileName();
      EXPECT_TRUE(w.viewer(0).isShownBusy());
      EXPECT_FALSE(w.viewer(0).acceptButton().isEnabled());
      EXPECT_EQ(k->width(), 140) << "the thumbnail, not the placeholder";
      w.viewer(0).doAction("accept");  // ignored while busy
    }
    return !standIn.empty() || !w.viewer(0).isShownBusy();
  });
  EXPECT_EQ(standIn, fullName(icons, qziName("photo0.jpg"))) << "the thumbnail stood in while the image loaded";
  pf::test::pump([&] { return !w.viewer(0).isShownBusy(); }, 10000);
  EXPECT_FALSE(w.viewer(0).isShownBusy());
  EXPECT_TRUE(w.viewer(0).acceptButton().isEnabled());
  EXPECT_EQ(w.viewer(0).view().boundKeeper()->width(), 3000);
  EXPECT_EQ(w.model().cellPath(0), large);

  // An image without a thumbnail shows the placeholder while it loads.
  w.doAction("clearAll");
  w.adderExiting(std::vector<std::string>{paths[4]});
  EXPECT_TRUE(w.viewer(0).isShownBusy());
  EXPECT_TRUE(w.viewer(0).view().boundKeeper()->isQZ());
  pf::test::pump([&] { return !w.viewer(0).isShownBusy(); }, 5000);
  EXPECT_EQ(w.viewer(0).view().boundKeeper()->width(), 96);
}

// File > Add Files...: a folder scanned, everything selected and added, OK; the images fill the top
// row from the left, the rest wait. A second Add Files... brings the open window forward, and closing
// the chooser closes the window it opened.
TEST_F(ChooserWindowTest, AddFilesThroughTheSelectiveAddWindow) {
  std::vector<std::string> paths = jpegs(dir.file("photos"), 6);
  ZazChooserWindow& w = open();
  ASSERT_TRUE(w.menuBar().choose(8301));
  ZazIconViewVirtualAdd* adder = w.adder();
  ASSERT_TRUE(adder);
  EXPECT_EQ(adder->targetBox().text(), "Image Chooser");
  ASSERT_TRUE(w.menuBar().choose(8301));
  EXPECT_EQ(w.adder(), adder) << "one Selective Add window per chooser";

  adder->folderField().setText(dir.file("photos"));
  adder->button(8905).click();  // Scan
  adder->button(8907).click();  // Select All
  adder->button(8910).click();  // Add
  const std::vector<std::string> chosen = adder->targets();
  ASSERT_EQ(chosen.size(), 6u);
  adder->button(8915).click();  // OK
  drain();
  pf::test::pump([&] { return w.adder() == nullptr; }, 2000);
  EXPECT_EQ(w.adder(), nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(w.model().cellPath(k), chosen[static_cast<std::size_t>(k)]);
  EXPECT_TRUE(w.model().queue().empty());

  // Closing with the window open: it goes first and reports to no closed chooser.
  ASSERT_TRUE(w.menuBar().choose(8301));
  bool adderGone = false;
  w.adder()->setDestroyedCallback([&] { adderGone = true; });
  w.close();
  pf::test::pump([&] { return window == nullptr; }, 3000);
  EXPECT_EQ(window, nullptr);
  EXPECT_TRUE(adderGone);
}
