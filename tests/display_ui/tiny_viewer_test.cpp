#include "display/viewers/tiny_viewer_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/master.h"
#include "core/options.h"
#include "image/image_keeper.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

struct Recorder {
  std::vector<std::string> calls;
};

struct FakeChooser : ChooserMaster {
  explicit FakeChooser(Recorder& r) : r(r) {}
  void tvc_accepted(tiny_viewer_canvas*) override { r.calls.push_back("chooser accepted"); }
  void tvc_rejected(tiny_viewer_canvas*) override { r.calls.push_back("chooser rejected"); }
  Recorder& r;
};

struct FakeSlideshow : SlideshowMaster {
  explicit FakeSlideshow(Recorder& r) : r(r) {}
  void tvc_accepted(tiny_viewer_canvas*) override { r.calls.push_back("slideshow accepted"); }
  void tvc_rejected(tiny_viewer_canvas*) override { r.calls.push_back("slideshow rejected"); }
  Recorder& r;
};

struct FakeMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

struct TinyViewer : ::testing::Test {
  void SetUp() override {
    _options = &options;
    _master = &master;
  }
  void TearDown() override {
    _options = nullptr;
    _master = nullptr;
  }
  ZazOptions options;
  FakeMaster master;
  pf::Frame frame{1, nullptr, {10, 10, 400, 400}, "chooser"};
};

}  // namespace

TEST_F(TinyViewer, GrowsToItsCellAndPlacesItsButtons) {
  options.setInt("imageChooserCellWidth", 70);
  tiny_viewer_canvas viewer(tiny_viewer_canvas::defaultId(), &frame, &frame, tiny_viewer_canvas::defaultFramingSpec());
  viewer.initializePart();
  EXPECT_EQ(options.getInt("imageChooserCellWidth"), 140);
  EXPECT_EQ(viewer.rect(), (pf::Rect{35, 294, 177, 207}));
  EXPECT_EQ(viewer.view().rect(), (pf::Rect{18, 56, 140, 140}));
  EXPECT_EQ(viewer.view().id(), 6603);
  EXPECT_EQ(viewer.acceptButton().rect(), (pf::Rect{9, 13, 40, 30}));
  EXPECT_EQ(viewer.rejectButton().rect(), (pf::Rect{128, 13, 40, 30}));
  EXPECT_EQ(viewer.acceptButton().backgroundColour(), (pf::Colour{160, 200, 160}));
  EXPECT_EQ(viewer.rejectButton().backgroundColour(), (pf::Colour{200, 160, 160}));
  EXPECT_EQ(viewer.background(), (pf::Colour{180, 180, 180}));
  ASSERT_NE(viewer.imageKeeper(), nullptr);
  EXPECT_TRUE(viewer.imageKeeper()->isQZ());
}

TEST_F(TinyViewer, AcceptAndRejectReachTheMastersUnlessTheImageIsBusy) {
  Recorder rec;
  FakeChooser chooser(rec);
  FakeSlideshow slideshow(rec);
  tiny_viewer_canvas viewer(6600, &frame, &frame, tiny_viewer_canvas::defaultFramingSpec());
  viewer.initializePart();
  viewer.acceptButton().click();
  EXPECT_TRUE(rec.calls.empty());  // no master yet
  viewer.setChooser(&chooser);
  viewer.setSlideshow(&slideshow);
  auto* k = new image_keeper;
  k->beginBusy();
  viewer.setImageKeeper(k);
  viewer.acceptButton().click();
  EXPECT_TRUE(rec.calls.empty());
  k->endBusy();
  viewer.acceptButton().click();
  viewer.rejectButton().click();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"chooser accepted", "slideshow accepted", "chooser rejected",
                                                 "slideshow rejected"}));
  viewer.setImageKeeper(nullptr);
  EXPECT_TRUE(viewer.imageKeeper()->isQZ());

  // Shown busy by its master (a stand-in shown while the image loads): both buttons disabled, presses
  // ignored, until the master says the image is there.
  rec.calls.clear();
  viewer.showBusy(true);
  EXPECT_FALSE(viewer.acceptButton().isEnabled());
  EXPECT_FALSE(viewer.rejectButton().isEnabled());
  viewer.doAction("accept");
  viewer.doAction("reject");
  EXPECT_TRUE(rec.calls.empty());
  viewer.showBusy(false);
  EXPECT_TRUE(viewer.acceptButton().isEnabled());
  viewer.doAction("accept");
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"chooser accepted", "slideshow accepted"}));
}

TEST_F(TinyViewer, MastersThatGoAwayDetachFromTheirViewers) {
  Recorder rec;
  tiny_viewer_canvas viewer(6600, &frame, &frame, tiny_viewer_canvas::defaultFramingSpec());
  viewer.initializePart();
  {
    FakeChooser chooser(rec);
    viewer.setChooser(&chooser);
  }
  EXPECT_EQ(viewer.chooser(), nullptr);
  viewer.doAction("accept");
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(TinyViewer, SlideshowWindowOpensOnceRemembersWhereItWasMovedAndDisconnects) {
  Recorder rec;
  FakeSlideshow slideshow(rec);
  image_keeper* current = new image_keeper;
  current->otherUsersPlusPlus();
  ZazTinyViewerWindow* w = slideshow.imageChooser(current);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(slideshow.imageChooser(current), w);
  EXPECT_EQ(ZazTinyViewerWindow::defaultTitle(), "Vorn QZ Tiny Image Chooser");
  EXPECT_EQ(w->text(), "Vorn K5 Tiny Image Chooser");  // branded as every window
  EXPECT_EQ(w->size(), (pf::Size{185, 239}));
  EXPECT_EQ(w->canvas().id(), 32776);
  EXPECT_EQ(w->canvas().slideshow(), &slideshow);
  EXPECT_EQ(w->canvas().view().boundKeeper(), current);
  w->move({200, 300});
  pf::test::pump(20);
  EXPECT_EQ(options.getInt("tinyViewerWindowX"), 200);
  EXPECT_EQ(options.getInt("tinyViewerWindowY"), 300);
  w->canvas().acceptButton().click();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"slideshow accepted"}));
  w->close();
  pf::test::pump(20);
  EXPECT_EQ(slideshow.tinyViewerWindow(), nullptr);
  ZazTinyViewerWindow* again = slideshow.imageChooser(current);
  EXPECT_EQ(again->rect().x, 200);
  EXPECT_EQ(again->rect().y, 300);
  delete again;
  EXPECT_EQ(slideshow.tinyViewerWindow(), nullptr);
  current->otherUsersMinusMinus();
  delete current;
}

// One picture of the display: a zoomed view with a tinted selection, an alpha view with a floating
// layer, and a tiny viewer. Left in the test folder as "display_snapshot.png" to be looked at.
TEST_F(TinyViewer, SnapshotOfZoomTintAlphaViewAndTinyViewer) {
  pf::Frame shot(2, nullptr, {0, 0, 700, 420}, "display");
  auto picture = [](int w, int h) {
    auto* k = new image_keeper;
    k->setWidth(w), k->setHeight(h);
    auto p = newPlane8(static_cast<std::size_t>(w) * h * 3);
    auto a = newPlane8(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::size_t i = static_cast<std::size_t>(y) * w + x;
        (*p)[3 * i] = static_cast<std::uint8_t>(x * 255 / w);
        (*p)[3 * i + 1] = static_cast<std::uint8_t>(y * 255 / h);
        (*p)[3 * i + 2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 160 + 40);
        (*a)[i] = static_cast<std::uint8_t>(std::min(255, (x + y) * 255 / (w + h) * 2));
      }
    k->setRaw24(p);
    k->setAlpha8(a);
    return k;
  };
  image_view_canvas zoomed(7200, &shot, nullptr, {10, 10, 300, 300});
  zoomed.setZoomLevel(300.0f);
  zoomed.setImageKeeper(picture(100, 100));
  auto* mask = new image_keeper;
  mask->setWidth(100), mask->setHeight(100);
  auto m = newPlane8(100 * 100);
  for (int y = 20; y < 60; ++y)
    for (int x = 20; x < 70; ++x) (*m)[static_cast<std::size_t>(y) * 100 + x] = 255;
  mask->setRaw8(m);
  zoomed.setMaskImageKeeper(mask);
  zoomed.showImage(1);
  image_view_canvas alpha(7300, &shot, nullptr, {320, 10, 150, 150});
  alpha.setImageKeeper(picture(150, 150));
  auto* layer = new image_keeper;
  layer->setWidth(50), layer->setHeight(50);
  layer->setRaw24(newPlane8(50 * 50 * 3, 0));
  layer->setAlpha8(newPlane8(50 * 50, 200));
  FloatItem item;
  item.x = 60, item.y = 70, item.visible = 1;
  alpha.setFloatImageKeeper(layer, &item);
  alpha.doAction("showAlpha");
  tiny_viewer_canvas viewer(6600, &shot, &shot, {490, 10, 107, 137});
  viewer.initializePart();
  viewer.setImageKeeper(picture(120, 80));
  shot.show();
  pf::test::pump(50);
  ASSERT_TRUE(pf::test::snapshot(shot, "display_snapshot.png"));
  // The selection shows blue 200 over the image; the layer in the alpha view its opacity over the base.
  EXPECT_EQ(zoomed.surface().pixel(40 * 3, 30 * 3).blue, 200);
  EXPECT_EQ(alpha.surface().pixel(80, 90).red, static_cast<int>(255.0 * (200 / 255.0 + (55 / 255.0) * alpha.boundKeeper()->alpha8()->at(90 * 150 + 80) / 255.0)));
}
