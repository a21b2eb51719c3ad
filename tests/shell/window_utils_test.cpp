/*
 * Tests how windows are placed on the screen, how their rectangles are stored in and restored from
 * the settings, and how child controls move when their window is resized. The fixture supplies the
 * global settings and main window that the helpers work with, and clears both pointers afterwards.
 * Positions count from the lower left, so keeping a top edge in place while the height grows means
 * lowering y.
 */
#include "shell/window_utils.h"

#include <gtest/gtest.h>

#include "core/master.h"
#include "core/options.h"
#include "platform/ui/app.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

using namespace k5;

namespace {

// Does nothing when asked to act; it exists so that _master is not null.
struct NoMaster : MasterWindow {
  void doAction(const std::string&) override {}
};

// The globals point at members of the fixture, so TearDown must clear them before those members
// are destroyed.
class WindowUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    _options = &options;
    _master = &master;
  }
  void TearDown() override {
    _options = nullptr;
    _master = nullptr;
  }
  ZazOptions options;
  NoMaster master;
};

}  // namespace

TEST_F(WindowUtils, TheScreenIsTheTestScreen) {
  // The expected positions below are worked out from this size.
  EXPECT_EQ(pf::screenSize(), (pf::Size{1024, 768}));
}

TEST_F(WindowUtils, PlaceWindowKeepsFramesOnTheScreenAndBrandsTitles) {
  pf::Frame frame(1, nullptr, {900, 10, 300, 100}, "Vorn QZ ab");
  frame.show();
  // The right edge would be at 900 + 300 = 1200, so x becomes 1024 - 300 = 724. In the title "QZ"
  // turns into "K5"; the match heeds case, as "Qz" below stays.
  placeWindow(&frame);
  EXPECT_EQ(frame.rect(), (pf::Rect{724, 10, 300, 100}));
  EXPECT_EQ(frame.title(), "Vorn K5 ab");
  frame.setRect({10, 700, 300, 400});
  frame.setTitle("Vorn Qz ab");
  placeWindow(&frame);
  // The top would be at 1100 on a screen 768 high. The frame comes down to 365, 3 below the 368 at
  // which it would touch the upper edge.
  EXPECT_EQ(frame.position(), (pf::Point{10, 365}));
  EXPECT_EQ(frame.title(), "Vorn Qz ab");
  placeChildWindow(&frame);
  EXPECT_EQ(frame.position(), (pf::Point{512 - 150, 384 - 200}));
}

TEST_F(WindowUtils, RememberedRectanglesComeBackAlsoAtTheScreenEdge) {
  pf::Frame frame(1, nullptr, {100, 100, 300, 200}, "t");
  EXPECT_FALSE(moveSizeWindow(&frame, "scriptWindow"));
  // A position of 0 is a real one and must not be taken for a missing setting when it is read
  // back.
  frame.setRect({0, 0, 320, 240});
  rememberWindowPosition(&frame, "scriptWindow");
  EXPECT_EQ(options.get("scriptWindowX", ""), "0");
  EXPECT_EQ(options.get("scriptWindowHeight", ""), "240");
  frame.setRect({100, 100, 300, 200});
  ASSERT_TRUE(moveSizeWindow(&frame, "scriptWindow"));
  EXPECT_EQ(frame.rect(), (pf::Rect{0, 0, 320, 240}));
  // From a larger screen: brought back onto this one.
  options.set("scriptWindowX", 2000L);
  options.set("scriptWindowY", -400L);
  ASSERT_TRUE(moveSizeWindow(&frame, "scriptWindow"));
  EXPECT_EQ(frame.rect(), (pf::Rect{1024 - 320, 0, 320, 240}));
  // A name too long for the settings keys is neither remembered nor restored.
  std::string longName(26, 'n');
  rememberWindowPosition(&frame, longName);
  EXPECT_FALSE(options.find(longName + "X"));
  EXPECT_FALSE(moveSizeWindow(&frame, longName));
  // Without the main window nothing is remembered.
  _master = nullptr;
  rememberWindowPosition(&frame, "slideshowWindow");
  EXPECT_FALSE(options.find("slideshowWindowX"));
}

TEST_F(WindowUtils, ControlsFollowTheirWindowByAnchor) {
  pf::Frame frame(1, nullptr, {100, 100, 400, 300}, "t");
  pf::Canvas canvas(2, &frame, {});
  frame.setClient(&canvas);
  frame.show();
  pf::test::pump(20);
  // Read once the frame is shown and events have run, as the growth below is measured from it.
  pf::Size start = canvas.size();
  pf::StaticText ne(3, &canvas, {20, 30, 50, 20}), se(4, &canvas, {20, 60, 50, 20}), sw(5, &canvas, {20, 90, 50, 20});
  pf::ListBox grows(6, &canvas, {100, 10, 100, 50});
  rememberWidget(&canvas, &ne, "NE", nullptr);
  rememberWidget(&canvas, &se, "SE", nullptr);
  rememberWidget(&canvas, &sw, "SW", nullptr);
  rememberWidget(&canvas, &grows, "WWH", nullptr);
  EXPECT_EQ(rememberedWidgetCount(), 4u);
  // The window grows by 40 and 30. The "NE" control moves by both, "SE" by 40 sideways only, "SW"
  // not at all, and "WWH" stays in place but grows from 100 x 50 to 140 x 80.
  frame.resize({frame.size().width + 40, frame.size().height + 30});
  pf::test::pump(20);
  ASSERT_EQ(canvas.size(), (pf::Size{start.width + 40, start.height + 30}));
  // The layer keeps children at their distance from the bottom edge.
  EXPECT_EQ(ne.rect(), (pf::Rect{20, 30, 50, 20}));
  repositionWidgets(&canvas, &frame);
  EXPECT_EQ(ne.rect(), (pf::Rect{60, 60, 50, 20}));
  EXPECT_EQ(se.rect(), (pf::Rect{60, 60, 50, 20}));
  EXPECT_EQ(sw.rect(), (pf::Rect{20, 90, 50, 20}));
  EXPECT_EQ(grows.rect(), (pf::Rect{100, 10, 140, 80}));
  repositionWidgets(&canvas, &frame);  // the same size again changes nothing
  EXPECT_EQ(ne.rect(), (pf::Rect{60, 60, 50, 20}));
  // The records are kept outside the canvas and hold pointers to local controls, so they are
  // dropped before these go.
  forgetWidgets(&canvas);
  EXPECT_EQ(rememberedWidgetCount(), 0u);
}

TEST_F(WindowUtils, EntryFieldsAndMinimumSizes) {
  pf::Frame frame(1, nullptr, {100, 100, 300, 200}, "t");
  pf::Canvas canvas(2, &frame, {});
  frame.setClient(&canvas);
  pf::StaticText a(3, &canvas, {10, 10, 100, 30}), b(4, &canvas, {10, 50, 100, 21});
  correctEFs({&a, &b});
  // Two pixels come off at either side and the height becomes 22, centred in the old one: 10 + (30
  // - 22) / 2 = 14. For a height of 21 the half pixel is lost and y stays 50.
  EXPECT_EQ(a.rect(), (pf::Rect{12, 14, 96, 22}));
  EXPECT_EQ(b.rect(), (pf::Rect{12, 50, 96, 22}));
  assureMinWindowSize(&frame, {400, 250});
  // The top edge stays at 300: with 50 more in height, y drops from 100 to 50.
  EXPECT_EQ(frame.rect(), (pf::Rect{100, 50, 400, 250}));
}
