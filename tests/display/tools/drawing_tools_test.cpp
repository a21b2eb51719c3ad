#include "display/tools/drawing_tools.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/options.h"
#include "fake_tool_host.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::FakeToolHost;

namespace {

struct Tools : ::testing::Test {
  FakeToolHost host;
  ZazOptions options;
  DrawingTools tools{host};
  void SetUp() override { tools.setOptions(&options); }
  void use(int tool) {
    host.mainTool = tool;
    tools.setDrawAction(tool);
  }
  void press(int x, int y) { tools.selectButtonDown(x, y, 0, 0, 0); }
  // A band dragged with the arrow and let go, at zoom 1.
  void band(int x1, int y1, int x2, int y2) {
    press(x1, y1);
    tools.mouseMove(x2, y2);
    tools.mouseMove(x2, y2);
    tools.selectButtonUp(x2, y2, 0);
  }
};

}  // namespace

TEST_F(Tools, ClickStatesRequestsAndPopupPerTool) {
  struct After {
    int state;
    std::size_t requests;
    bool popup;
  };
  struct Case {
    int tool;
    int consec;
    std::vector<pf::Point> presses;
    std::vector<After> after;
  } cases[] = {
      {1, 0, {{1, 1}, {5, 5}}, {{2, 0, false}, {1, 1, true}}},
      {2, 0, {{1, 1}, {5, 5}, {9, 9}}, {{2, 0, false}, {2, 1, false}, {2, 2, false}}},
      {3, 0, {{1, 1}, {5, 5}, {9, 9}}, {{2, 0, false}, {2, 1, false}, {2, 2, false}}},
      {4, 0, {{1, 1}, {5, 5}, {9, 9}}, {{2, 0, false}, {1, 1, true}, {2, 1, false}}},
      {4, 1, {{1, 1}, {5, 5}, {9, 9}}, {{2, 0, false}, {2, 1, false}, {2, 2, false}}},
      {5, 0, {{1, 1}, {5, 5}}, {{2, 0, false}, {1, 1, true}}},
      {9, 0, {{1, 1}, {5, 5}}, {{2, 0, false}, {1, 1, true}}},
      {11, 1, {{1, 1}, {5, 5}}, {{2, 0, false}, {2, 1, false}}},
      {12, 0, {{1, 1}, {5, 5}}, {{2, 0, false}, {1, 1, true}}},
      {6, 0, {{1, 1}, {5, 5}, {9, 9}}, {{3, 0, false}, {2, 0, false}, {1, 1, true}}},
      {7, 1, {{1, 1}, {5, 5}, {9, 9}, {3, 3}, {4, 4}},
       {{3, 0, false}, {2, 0, false}, {3, 1, false}, {2, 1, false}, {3, 2, false}}},
      {8, 0, {{1, 1}, {5, 5}, {9, 9}}, {{3, 0, false}, {2, 0, false}, {1, 1, true}}},
      // Corners are collected; a repeated pixel closes, and only the closed polygon is painted.
      {10, 0, {{1, 1}, {5, 5}, {5, 5}}, {{1, 0, false}, {1, 0, false}, {1, 1, true}}},
      // The window tool arms at its first press and fills at every later one.
      {18, 0, {{1, 1}, {5, 5}, {9, 9}}, {{2, 0, false}, {2, 1, false}, {2, 2, false}}},
      {19, 0, {{1, 1}, {5, 5}}, {{2, 0, false}, {1, 1, true}}},
  };
  for (const Case& c : cases) {
    FakeToolHost h;
    ZazOptions o;
    o.set("drawModeConsec", c.consec);
    DrawingTools t(h);
    t.setOptions(&o);
    h.mainTool = c.tool;
    for (std::size_t i = 0; i < c.presses.size(); ++i) {
      t.selectButtonDown(c.presses[i].x, c.presses[i].y, 0, 0, 0);
      EXPECT_EQ(t.clickState(), c.after[i].state) << "tool " << c.tool << " press " << i;
      EXPECT_EQ(h.requests.size(), c.after[i].requests) << "tool " << c.tool << " press " << i;
      EXPECT_EQ(h.popup, c.after[i].popup) << "tool " << c.tool << " press " << i;
      EXPECT_EQ(h.captured, !c.after[i].popup) << "tool " << c.tool << " press " << i;
    }
    for (const ShapeRequest& r : h.requests) EXPECT_EQ(r.tool, c.tool);
  }
}

TEST_F(Tools, AnchorsOfChainedShapes) {
  use(2);
  press(1, 1);
  press(5, 5);
  press(9, 9);
  EXPECT_EQ(host.requests[1].ax, 1);
  EXPECT_EQ(host.requests[1].bx, 9);
  use(3);
  press(1, 1);
  press(5, 5);
  press(9, 9);
  EXPECT_EQ(host.requests[3].ax, 5);
  EXPECT_EQ(host.requests[3].bx, 9);
  use(7);
  press(1, 1);
  press(5, 1);
  press(1, 5);
  const ShapeRequest& pie = host.requests.back();
  EXPECT_EQ((std::array<float, 6>{pie.ax, pie.ay, pie.bx, pie.by, pie.cx, pie.cy}),
            (std::array<float, 6>{1, 1, 5, 1, 1, 5}));
  use(10);
  press(1, 1);
  press(8, 2);
  press(3, 9);
  press(3, 9);
  EXPECT_EQ(host.requests.back().points, (std::vector<pf::Point>{{1, 1}, {8, 2}, {3, 9}}));
  EXPECT_TRUE(tools.strokePoints().empty());
}

TEST_F(Tools, PressesAdoptTheMainWindowsTool) {
  host.mainTool = 4;
  press(3, 3);
  EXPECT_EQ(tools.drawAction(), 4);
  EXPECT_EQ(tools.clickState(), 2);
  EXPECT_GE(host.currents, 1);
}

TEST_F(Tools, ArrowZonesNudgeTheBandsEdges) {
  host.image = {300, 300};
  struct Case {
    pf::Point at;
    int left, right, bottom, top;
    bool nudged;
  } cases[] = {
      {{85, 120}, 99, 200, 100, 150, true},   {{84, 120}, 0, 0, 0, 0, false},
      {{115, 120}, 101, 200, 100, 150, true}, {{116, 120}, 0, 0, 0, 0, false},
      {{100, 120}, 0, 0, 0, 0, false},  // on the edge itself
      {{215, 120}, 100, 201, 100, 150, true}, {{185, 120}, 100, 199, 100, 150, true},
      {{150, 85}, 100, 200, 99, 150, true},   {{150, 165}, 100, 200, 100, 151, true},
      {{150, 140}, 100, 200, 100, 149, true},
      {{90, 90}, 99, 200, 99, 150, true},  // the corner's outside diagonal moves two edges
      {{85, 166}, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    FakeToolHost h;
    h.image = {300, 300};
    DrawingTools t(h);
    t.selectButtonDown(100, 100, 0, 0, 0);
    t.mouseMove(200, 150);
    t.mouseMove(200, 150);
    t.selectButtonUp(200, 150, 0);
    ASSERT_TRUE(t.bandShown);
    std::size_t before = h.boxes.size();
    t.selectButtonDown(c.at.x, c.at.y, 0, 0, 0);
    if (c.nudged) {
      EXPECT_TRUE(t.bandShown);
      EXPECT_EQ(int(std::min(t.bandX1, t.bandX2)), c.left);
      EXPECT_EQ(int(std::max(t.bandX1, t.bandX2)), c.right);
      EXPECT_EQ(int(std::min(t.bandY1, t.bandY2)), c.bottom);
      EXPECT_EQ(int(std::max(t.bandY1, t.bandY2)), c.top);
      EXPECT_EQ(h.boxes.size(), before + 2);  // erased once, drawn once
      EXPECT_TRUE(t.bandVisible());
    } else {
      // The band goes and a new one starts at the press.
      EXPECT_FALSE(t.bandShown);
      EXPECT_TRUE(t.bandTracking);
      EXPECT_EQ(t.bandX1, c.at.x);
      EXPECT_FALSE(t.bandVisible());
    }
  }
}

TEST_F(Tools, SmallBandsAreDroppedOnRelease) {
  band(10, 10, 14, 14);
  EXPECT_FALSE(tools.bandShown);
  EXPECT_FALSE(tools.bandVisible());
  EXPECT_TRUE(host.popup);
  EXPECT_FALSE(host.captured);
  band(10, 10, 15, 11);
  EXPECT_TRUE(tools.bandShown);
  EXPECT_TRUE(tools.bandVisible());
  // Selecting a tool takes the band away; back with the arrow, no band follows the pointer.
  use(4);
  EXPECT_FALSE(tools.bandShown);
  EXPECT_FALSE(tools.bandVisible());
  EXPECT_EQ(tools.clickState(), 1);
  use(0);
  const std::size_t boxes = host.boxes.size();
  tools.mouseMove(40, 40);
  tools.mouseMove(40, 40);
  tools.mouseMove(60, 50);
  EXPECT_EQ(host.boxes.size(), boxes);
  EXPECT_FALSE(tools.bandTracking);
}

TEST_F(Tools, BandBoxCoversWholeZoomedPixelsAndIsClipped) {
  host.numerator = 4;
  tools.bandX1 = 2;
  tools.bandY1 = 3;
  tools.bandX2 = 1.7f;
  tools.bandY2 = 1;
  EXPECT_EQ(tools.bandBox(), (WindowBox{4, 4, 11, 15}));
  host.sx = 10;
  host.sy = 5;
  tools.bandX2 = 200;
  EXPECT_EQ(tools.bandBox(), (WindowBox{0, 0, 399, 10}));
}

TEST_F(Tools, ReadoutsAndTracking) {
  tools.mouseMove(5, 0);
  tools.mouseMove(5, 99);
  EXPECT_EQ(host.infos, (std::vector<std::string>{"5 x 99", "5 x 0"}));
  host.numerator = 2;
  tools.mouseMove(4, 1);  // row 0.5 is row 0, the last from the top
  EXPECT_EQ(host.infos.back(), "2 x 99");

  host.numerator = 4;
  EXPECT_TRUE(tools.isTrackingOK(-3, 10));
  EXPECT_FALSE(tools.isTrackingOK(-4, 10));
  EXPECT_TRUE(tools.isTrackingOK(399, 399));
  EXPECT_FALSE(tools.isTrackingOK(400, 10));
  options.set("trackPointerPastImage", 1);
  EXPECT_TRUE(tools.isTrackingOK(-4000, 9000));
}

TEST_F(Tools, BandReadoutFollowsTheOrigin) {
  host.numerator = 5;
  host.canvas = {1000, 1000};
  press(50, 100);
  tools.mouseMove(153, 201);
  EXPECT_EQ(host.infos.back(), "10 x 20 - 30 x 40");
  options.set("canvasOrigin", "upper-left");
  tools.mouseMove(153, 201);
  EXPECT_EQ(host.infos.back(), "10 x 79 - 30 x 59");
  EXPECT_EQ(host.boxes.size(), 2u);
}

TEST_F(Tools, MaskDragMovesThePressMaskWithoutWrapping) {
  host.image = {4, 3};
  host.mask.assign(12, 0);
  host.mask[1 * 4 + 1] = 255;  // pixel (1, 1)
  host.maskPt = {7, 7};
  // A press on an unselected pixel inside drops the selection.
  std::vector<std::uint8_t> kept = host.mask;
  press(0, 0);
  EXPECT_EQ(host.drops, 1);
  host.mask = kept;
  press(1, 1);
  ASSERT_TRUE(tools.maskDragging);
  EXPECT_EQ(host.floatDrops, 1);
  EXPECT_FALSE(host.popup);
  auto at = [&](int x, int y) { return host.mask[std::size_t(y) * 4 + std::size_t(x)]; };
  tools.mouseMove(2, 1);
  EXPECT_EQ(at(2, 1), 255);
  EXPECT_EQ(at(1, 1), 0);
  EXPECT_EQ(host.ants[1 * 4 + 2], 255);
  EXPECT_EQ(host.maskPt, (pf::Point{8, 7}));
  // Past the right edge: gone, no wrap into the next row.
  tools.mouseMove(4, 1);
  EXPECT_EQ(std::count(host.mask.begin(), host.mask.end(), 255), 0);
  // And back: whole again.
  tools.mouseMove(1, 1);
  EXPECT_EQ(at(1, 1), 255);
  EXPECT_EQ(std::count(host.mask.begin(), host.mask.end(), 255), 1);
  int redraws = host.redraws;
  tools.mouseMove(1, 1);  // no whole-pixel step: nothing redrawn
  EXPECT_EQ(host.redraws, redraws);
  tools.mouseMove(1, 0);
  tools.selectButtonUp(1, 0, 0);
  EXPECT_FALSE(tools.maskDragging);
  EXPECT_EQ(at(1, 0), 255);
  EXPECT_TRUE(host.popup);
  // A press outside the mask's bounds counts as one on the selection.
  press(-5, 40);
  EXPECT_TRUE(tools.maskDragging);
}

TEST_F(Tools, FreehandTrailAndLiveBrush) {
  use(14);
  tools.mouseMove(30, 30);  // without a press the anchor just follows
  EXPECT_TRUE(host.trails.empty());
  press(10, 10);
  EXPECT_EQ(tools.clickState(), 3);
  EXPECT_EQ(tools.brushStroke, 0);
  tools.mouseMove(12, 10);
  tools.mouseMove(12, 10);
  ASSERT_EQ(host.trails.size(), 2u);
  EXPECT_EQ(host.trails[0], (std::pair<pf::Point, pf::Point>{{10, 10}, {12, 10}}));
  tools.selectButtonUp(12, 10, 0);
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].points, (std::vector<pf::Point>{{10, 10}, {12, 10}, {12, 10}}));
  EXPECT_EQ(tools.clickState(), 1);
  EXPECT_TRUE(host.popup);

  options.set("penTool", "round");
  host.brush = true;
  host.radius = 3;
  press(10, 10);
  EXPECT_EQ(tools.brushStroke, 1);
  tools.mouseMove(14, 10);
  ASSERT_EQ(host.segments.size(), 1u);
  EXPECT_EQ(host.pushed.back(), (std::array<int, 4>{5, 5, 19, 15}));
  tools.selectButtonUp(14, 10, 0);
  EXPECT_EQ(host.requests.size(), 1u);  // a live stroke hands nothing over
  EXPECT_EQ(host.brushResets, 1);
  EXPECT_EQ(host.touches, 1);

  host.brush = false;
  press(1, 1);
  tools.mouseMove(2, 1);
  tools.mouseMove(3, 1);
  EXPECT_EQ(host.notes.size(), 1u);
}

TEST_F(Tools, ButtonTwoAbandonsTheShapeWhole) {
  use(10);
  press(1, 1);
  press(4, 4);
  EXPECT_TRUE(host.captured);
  EXPECT_EQ(tools.menuButtonDown(3, 3), 1);
  EXPECT_TRUE(tools.strokePoints().empty());
  EXPECT_TRUE(host.popup);
  EXPECT_FALSE(host.captured);
  use(0);
  EXPECT_EQ(tools.menuButtonDown(3, 3), 0);
  band(10, 10, 30, 30);
  std::size_t boxes = host.boxes.size();
  EXPECT_EQ(tools.menuButtonDown(3, 3), 1);
  EXPECT_EQ(host.boxes.size(), boxes + 1);
  EXPECT_FALSE(tools.bandShown);
}

// A shape given up by a change of tool or by a press in another window holds the pointer no more;
// a drag keeps it until its release.
TEST_F(Tools, AShapeGivenUpLetsThePointerGo) {
  use(4);
  press(5, 5);
  ASSERT_TRUE(host.captured);
  use(9);
  EXPECT_FALSE(host.captured);
  EXPECT_TRUE(host.popup);

  for (int tool : {4, 6, 10, 18, 19}) {
    use(tool);
    press(5, 5);
    ASSERT_TRUE(host.captured) << tool;
    EXPECT_TRUE(tools.pressElsewhere()) << tool;
    EXPECT_EQ(tools.clickState(), 1) << tool;
    EXPECT_TRUE(tools.strokePoints().empty()) << tool;
    EXPECT_FALSE(host.captured) << tool;
    EXPECT_TRUE(host.popup) << tool;
  }
  EXPECT_TRUE(host.requests.empty());

  use(0);
  press(10, 10);  // a band being dragged
  tools.mouseMove(40, 40);
  EXPECT_FALSE(tools.pressElsewhere());
  EXPECT_TRUE(host.captured);
  tools.mouseMove(40, 40);
  tools.selectButtonUp(40, 40, 0);
  EXPECT_TRUE(tools.bandShown);
  EXPECT_FALSE(host.captured);
}

TEST_F(Tools, PaintSelectionNeedsAShownBand) {
  tools.paintSelection();
  EXPECT_TRUE(host.requests.empty());
  band(10, 10, 30, 40);
  tools.paintSelection();
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].tool, 20);
  EXPECT_EQ((std::array<int, 4>{host.requests[0].bandX1, host.requests[0].bandY1, host.requests[0].bandX2,
                                host.requests[0].bandY2}),
            (std::array<int, 4>{10, 10, 30, 40}));
  EXPECT_EQ(tools.drawAction(), 0);
  EXPECT_FALSE(tools.bandShown);
}

TEST_F(Tools, TextIsReadAtEveryPress) {
  k5test::TempDir dir(true);
  std::ofstream("text.dat") << "first";
  use(19);
  press(1, 1);
  EXPECT_EQ(tools.toolText(), "first");
  std::ofstream("text.dat") << "second";
  press(6, 7);
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].text, "second");
  EXPECT_EQ(host.requests[0].ax, 6);
  EXPECT_EQ(host.requests[0].ay, 7);
}

TEST_F(Tools, PreviewsComeAndGoWithTheRepeatedPosition) {
  use(4);
  press(10, 10);
  tools.mouseMove(15, 10);
  EXPECT_TRUE(tools.previewVisible());
  EXPECT_EQ(host.infos.back(), "10 x 10 r 5");
  tools.redrawMarkings();  // a repaint under the preview draws it once more
  EXPECT_EQ(host.previews.size(), 2u);
  tools.mouseMove(15, 10);
  EXPECT_FALSE(tools.previewVisible());
  tools.redrawMarkings();
  EXPECT_EQ(host.previews.size(), 3u);
  // The font settings are written back the first time.
  use(19);
  press(1, 1);
  tools.mouseMove(2, 2);
  EXPECT_EQ(options.get("fontName"), "Helvetica");
  EXPECT_EQ(options.getInt("fontSize"), 14);
}

// The star previewed is the star painted: five points without the setting, as the painting reads it.
TEST_F(Tools, StarPreviewWithoutTheSettingHasFivePoints) {
  EXPECT_EQ(readPreviewSettings(&options).starPoints, 5);
  options.set("starPoints", 7L);
  EXPECT_EQ(readPreviewSettings(&options).starPoints, 7);
}
