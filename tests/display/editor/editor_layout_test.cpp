#include "display/editor/editor_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace k5;

namespace {

// What the editor reads back after a layout: the bars' extents and the offsets of their sliders.
ViewState after(const EditorLayout& l, int imageWidth, int imageHeight, float zoom) {
  ViewState s;
  s.imageWidth = imageWidth;
  s.imageHeight = imageHeight;
  s.zoom = zoom;
  s.barsExist = true;
  s.verticalExtent = l.vertical.extent;
  s.horizontalExtent = l.horizontal.extent;
  s.scrollX = scrollXOfSlider(l.horizontal.slider);
  s.scrollY = scrollYOfSlider(l.vertical.slider, l.vertical.rangeEnd, l.vertical.extent);
  return s;
}

// The image point at the middle of what the canvas shows.
double centreColumn(const EditorLayout& l, const ViewState& s) { return (s.scrollX + l.canvas.width * 0.5) / s.zoom; }
double centreRow(const EditorLayout& l, const ViewState& s) { return (s.scrollY + l.canvas.height * 0.5) / s.zoom; }

EditorLayout layout(pf::Size client, const ViewState& s) { return layoutEditor(client, s, viewCentreOf(s)); }

}  // namespace

TEST(EditorLayout, ZoomLabelAndComboLeaveNarrowToolBars) {
  struct Case {
    int width, labelX, comboX;
  } cases[] = {{266, kOutOfSight, kOutOfSight}, {267, kOutOfSight, 169}, {341, kOutOfSight, 243}, {342, 169, 244},
               {800, 627, 702}};
  for (const Case& c : cases) {
    ToolBarPlaces p = toolBarPlaces(c.width);
    EXPECT_EQ(p.labelX, c.labelX) << c.width;
    EXPECT_EQ(p.comboX, c.comboX) << c.width;
  }
}

TEST(EditorLayout, TheFirstLayoutShowsTheTopLeftCorner) {
  ViewState s{1000, 800, 1.0f};
  EditorLayout l = layout({400, 300}, s);
  EXPECT_EQ(l.vertical.rect, (pf::Rect{382, 18, 18, 282}));
  EXPECT_EQ(l.horizontal.rect, (pf::Rect{50, 0, 332, 18}));
  EXPECT_EQ(l.vertical.rangeEnd, 799);
  EXPECT_EQ(l.vertical.extent, 282);
  EXPECT_EQ(l.horizontal.rangeEnd, 999);
  EXPECT_EQ(l.horizontal.extent, 382);
  EXPECT_EQ(l.vertical.slider, 0);
  EXPECT_EQ(l.horizontal.slider, 0);
  EXPECT_EQ(l.canvas, (pf::Rect{0, 18, 382, 282}));
  ViewState read = after(l, 1000, 800, 1.0f);
  EXPECT_EQ(read.scrollX, 0);
  // The view's top row is the image's top row: rows 518 .. 799 from the bottom.
  EXPECT_EQ(read.scrollY, 800 - 282);
}

TEST(EditorLayout, SliderEndsGiveTheOffsetsOfBothImageEdges) {
  // 1000 zoomed rows in a view of 300.
  EXPECT_EQ(sliderEndOf(999, 300), 700);
  EXPECT_EQ(scrollYOfSlider(0, 999, 300), 700);    // top row shown
  EXPECT_EQ(scrollYOfSlider(700, 999, 300), 0);    // bottom row shown
  EXPECT_EQ(scrollYOfSlider(900, 999, 300), 0);    // never below 0
  EXPECT_EQ(scrollXOfSlider(700), 700);            // the last column is 700 + 299
  EXPECT_EQ(clampSlider(-5, 999, 300), 0);
  EXPECT_EQ(clampSlider(5000, 999, 300), 700);
  // Everything fits: the slider stays at 0 and the offset too.
  EXPECT_EQ(sliderEndOf(99, 300), 0);
  EXPECT_EQ(scrollYOfSlider(0, 99, 300), 0);
}

TEST(EditorLayout, RepeatedLayoutsKeepTheCentre) {
  ViewState s{3000, 2000, 1.0f};
  s.barsExist = true;
  s.verticalExtent = 482;
  s.horizontalExtent = 782;
  s.scrollX = 1234;
  s.scrollY = 777;
  EditorLayout first = layout({800, 500}, s);
  ViewState read = after(first, 3000, 2000, 1.0f);
  EXPECT_EQ(read.scrollX, 1234);
  EXPECT_EQ(read.scrollY, 777);
  for (int i = 0; i < 10; ++i) read = after(layout({800, 500}, read), 3000, 2000, 1.0f);
  EXPECT_EQ(read.scrollX, 1234);
  EXPECT_EQ(read.scrollY, 777);
}

TEST(EditorLayout, ZoomingKeepsTheImagePointAtTheCentre) {
  ViewState start{3000, 2000, 1.0f};
  EditorLayout l0 = layout({800, 500}, start);
  start = after(l0, 3000, 2000, 1.0f);
  start.scrollX = 1000;
  start.scrollY = 600;
  double column = centreColumn(l0, start), row = centreRow(l0, start);
  for (float zoom : {2.0f, 4.0f, 25.0f, 0.5f, 0.33f}) {
    ViewState s = start;
    s.previousZoom = 1.0f;
    s.zoom = zoom;
    EditorLayout l = layout({800, 500}, s);
    s = after(l, 3000, 2000, zoom);
    // Within one view pixel.
    EXPECT_NEAR(centreColumn(l, s), column, 1.0 / zoom) << zoom;
    EXPECT_NEAR(centreRow(l, s), row, 1.0 / zoom) << zoom;
    // The next layouts at that zoom (previous zoom cleared) leave the view where it is.
    ViewState again = after(layout({800, 500}, s), 3000, 2000, zoom);
    EXPECT_EQ(again.scrollX, s.scrollX) << zoom;
    EXPECT_EQ(again.scrollY, s.scrollY) << zoom;
  }
}

TEST(EditorLayout, ZoomingIntoASmallImageKeepsItsMiddle) {
  ViewState s{100, 80, 1.0f};
  EditorLayout l = layout({400, 300}, s);
  s = after(l, 100, 80, 1.0f);
  s.previousZoom = 1.0f;
  s.zoom = 10.0f;
  l = layout({400, 300}, s);
  s = after(l, 100, 80, 10.0f);
  EXPECT_NEAR(centreColumn(l, s), 50.0, 0.2);
  EXPECT_NEAR(centreRow(l, s), 40.0, 0.2);
}

TEST(EditorLayout, ASmallImageIsCentredAboveTheBars) {
  EditorLayout l = layout({400, 300}, ViewState{100, 80, 1.0f});
  EXPECT_EQ(l.canvas, (pf::Rect{141, 110, 100, 80}));
  // Never lower than the horizontal bar, never left of the client.
  l = layout({400, 60}, ViewState{100, 80, 1.0f});
  EXPECT_EQ(l.canvas, (pf::Rect{141, 18, 100, 42}));
  l = layout({10, 10}, ViewState{100, 80, 1.0f});
  EXPECT_EQ(l.canvas.x, 0);
  EXPECT_EQ(l.canvas.width, 0);
  EXPECT_EQ(l.canvas.height, 0);
  EXPECT_GE(l.vertical.rect.height, 0);
  EXPECT_GE(l.horizontal.rect.width, 0);
}

TEST(EditorLayout, HugeZoomedImagesStayInRangeAndBadZoomsShowFullSize) {
  EditorLayout l = layout({800, 600}, ViewState{65535, 65535, 25.0f});
  EXPECT_EQ(l.vertical.rangeEnd, 65535 * 25 - 1);
  EXPECT_EQ(l.horizontal.sliderEnd(), 65535 * 25 - 782);
  l = layout({800, 600}, ViewState{200, 100, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(l.canvas.width, 200);
  EXPECT_EQ(zoomedLength(65535, 2500.0f), std::int64_t{65535} * 2500);
}

TEST(EditorLayout, AFittedFrameHoldsTheImageWithinTheDesktop) {
  pf::Size desktop{1024, 740};
  EXPECT_EQ(fittedClientSize(10, 10, 1.0f, desktop), (pf::Size{50, 50}));
  EXPECT_EQ(fittedClientSize(300, 200, 1.0f, desktop), (pf::Size{318, 218}));
  EXPECT_EQ(fittedClientSize(300, 200, 0.5f, desktop), (pf::Size{168, 118}));
  EXPECT_EQ(fittedClientSize(6000, 4000, 1.0f, desktop), (pf::Size{1021, 737}));
  EXPECT_EQ(fittedClientSize(1006, 100, 1.0f, desktop), (pf::Size{1024, 118}));
  EXPECT_EQ(fittedClientSize(1007, 100, 1.0f, desktop), (pf::Size{1021, 118}));
  // The top edge stays where it was; the frame grows downwards.
  EXPECT_EQ(keepTopEdge({103, 309, 466, 306}, {600, 400}), (pf::Rect{103, 215, 600, 400}));
}

// The room a frame may grow to lies below the top edge it keeps; a top edge low in the area leaves
// half the area's height, a top edge above the area counts from the area's top.
TEST(EditorLayout, AFrameGrowsIntoTheRoomBelowItsTopEdge) {
  const pf::Rect area{0, 30, 1024, 738};  // a 30-pixel panel at the bottom
  EXPECT_EQ(editorRoom({103, 309, 466, 306}, area), (pf::Size{1024, 615 - 30}));
  EXPECT_EQ(editorRoom({103, 100, 466, 200}, area), (pf::Size{1024, 369}));
  EXPECT_EQ(editorRoom({103, 600, 466, 300}, area), (pf::Size{1024, 738}));
}
