#include "core/layout.h"

#include <gtest/gtest.h>

using namespace k5;

TEST(Placement, KeepsWindowsInsideTheirParent) {
  const pf::Size screen{1024, 768};
  struct Case {
    pf::Rect window;
    bool keepX;
    pf::Point placed;
  } cases[] = {
      {{900, 10, 300, 100}, false, {724, 10}},
      {{900, 10, 1100, 100}, false, {3, 10}},
      {{900, 10, 300, 100}, true, {900, 10}},
      {{10, 700, 300, 400}, false, {10, 365}},
      {{10, 700, 300, 800}, false, {10, -35}},  // taller than the screen: its top stays reachable
      {{10, -200, 300, 400}, false, {10, 0}},   // never below the screen
      {{-50, 20, 300, 400}, false, {-50, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(placedPosition(c.window, screen, c.keepX), c.placed) << c.window.x << "," << c.window.y;
}

TEST(Placement, RememberedRectanglesComeBackOntoTheScreen) {
  const pf::Size screen{1024, 768};
  EXPECT_EQ(ontoScreen({0, 0, 300, 200}, screen), (pf::Rect{0, 0, 300, 200}));
  EXPECT_EQ(ontoScreen({1900, 1000, 300, 200}, screen), (pf::Rect{724, 568, 300, 200}));
  EXPECT_EQ(ontoScreen({-500, -300, 300, 200}, screen), (pf::Rect{0, 0, 300, 200}));
  EXPECT_EQ(ontoScreen({100, 100, 1200, 900}, screen), (pf::Rect{0, -132, 1200, 900}));
}

TEST(Placement, TitlesWithTheOldNameAreBranded) {
  EXPECT_EQ(brandedTitle("Vorn QZ Action Status"), "Vorn K5 Action Status");
  EXPECT_EQ(brandedTitle("Vorn QZ ab"), "Vorn K5 ab");
  EXPECT_FALSE(brandedTitle("Vorn QZ "));
  EXPECT_FALSE(brandedTitle("Vorn Qz Action Status"));
  EXPECT_FALSE(brandedTitle(""));
}

TEST(Placement, MinimumSizesKeepTheTopEdge) {
  EXPECT_FALSE(enlargedRect({10, 20, 300, 200}, {300, 200}));
  EXPECT_EQ(enlargedRect({10, 20, 300, 200}, {400, 250}), (pf::Rect{10, -30, 400, 250}));
  EXPECT_EQ(enlargedRect({10, 20, 300, 200}, {100, 250}), (pf::Rect{10, -30, 300, 250}));
}

TEST(Placement, EntryFieldsBecome22PixelsHigh) {
  EXPECT_EQ(correctedEntryField({10, 10, 100, 30}), (pf::Rect{12, 14, 96, 22}));
  EXPECT_EQ(correctedEntryField({10, 10, 100, 21}), (pf::Rect{12, 10, 96, 22}));
  EXPECT_FALSE(correctedEntryField({10, 10, 100, 22}));
}

TEST(Placement, WindowNamesFitTheSettingsKeys) {
  EXPECT_TRUE(isWindowName("directoryBrowserWindow"));
  EXPECT_TRUE(isWindowName(std::string(25, 'w')));
  EXPECT_FALSE(isWindowName(std::string(26, 'w')));
  EXPECT_FALSE(isWindowName(""));
}

TEST(Relayout, AnchorsFollowTheWindowsGrowth) {
  const pf::Rect control{20, 30, 100, 50};
  const pf::Size before{400, 300}, after{440, 330};
  struct Case {
    const char* anchor;
    pf::Rect rect;
  } cases[] = {
      {"NE", {60, 60, 100, 50}},   {"SE", {60, 30, 100, 50}},   {"SW", {20, 30, 100, 50}},
      {"XX", {20, 30, 100, 50}},   {"nonsense", {20, 30, 100, 50}}, {"WWH", {20, 30, 140, 80}},
      {"WWH.iv", {20, 30, 140, 80}}, {"NW", {20, 60, 100, 50}},   {"NW.cb", {20, 60, 100, 50}},
      {"WH", {20, 30, 100, 80}},   {"SWW", {20, 30, 140, 50}},  {"NWW", {20, 60, 140, 50}},
      {"EH", {60, 30, 100, 80}},   {"ER", {22, 30, 100, 50}},   {"EWRH", {22, 30, 110, 80}},
      {"WWRH", {22, 30, 110, 80}}, {"SWWR", {22, 30, 110, 50}}, {"NWWR", {22, 60, 110, 50}},
  };
  for (const Case& c : cases) {
    RememberedWidget node = rememberWidgetAt(control, before, c.anchor, "");
    EXPECT_EQ(relaidRect(node, control, after).rect, c.rect) << c.anchor;
  }
  RememberedWidget canvas = rememberWidgetAt(control, before, "SE.ivc", "");
  Relaid moved = relaidRect(canvas, control, after);
  EXPECT_TRUE(moved.realize);
  EXPECT_EQ(moved.rect, (pf::Rect{60, 30, 100, 50}));
  EXPECT_FALSE(relaidRect(rememberWidgetAt(control, before, "NW.ivc", ""), control, before).changed);
}

TEST(Relayout, RatiosAreCutTowardZero) {
  RememberedWidget node = rememberWidgetAt({100, 10, 40, 20}, {400, 300}, "ER", "");
  EXPECT_EQ(relaidRect(node, {100, 10, 40, 20}, {600, 300}).rect.x, 150);
  EXPECT_EQ(relaidRect(node, {100, 10, 40, 20}, {599, 300}).rect.x, 149);
  // A window without a size yet gives ratios of 0 instead of a division by zero.
  RememberedWidget unsized = rememberWidgetAt({100, 10, 40, 20}, {0, 0}, "SWWR", "");
  EXPECT_EQ(relaidRect(unsized, {100, 10, 40, 20}, {600, 300}).rect, (pf::Rect{0, 10, 0, 20}));
  EXPECT_EQ(unsized.anchor, "SWWR");
  EXPECT_EQ(rememberWidgetAt({}, {1, 1}, "", "").anchor, "XX");
}

TEST(Relayout, ClosestPaletteEntryPrefersTheHighestIndex) {
  unsigned char palette[768] = {};
  for (int i : {3, 200}) {
    palette[i] = 10;
    palette[256 + i] = 20;
    palette[512 + i] = 30;
  }
  EXPECT_EQ(closest_rgb8(palette, 10, 20, 30), 200);
  EXPECT_EQ(closest_rgb8(palette, 0, 0, 0), 255);
  palette[0] = 1;  // entry 0 wins only when strictly nearer than every other
  palette[255] = 100;
  EXPECT_EQ(closest_rgb8(palette, 0, 0, 0), 254);
}

TEST(Relayout, InfoBarFollowsTheFrameWidth) {
  InfoBarLayout l = infoBarLayout(600, 4);
  EXPECT_EQ(l.barWidth, 592);
  EXPECT_EQ(l.canvasWidth, 584);
  EXPECT_EQ(l.labelX, 372);
  EXPECT_EQ(l.valueX, 475);
  EXPECT_EQ(l.infoWidth, 126);
}

// The area may start away from the screen's corner (a desktop's panels): windows keep inside it.
TEST(Placement, KeepsWindowsInsideAnAreaOffTheCorner) {
  const pf::Rect area{50, 40, 900, 700};  // right 950, top 740
  struct Case {
    pf::Rect window;
    bool keepX;
    pf::Point placed;
  } cases[] = {
      {{900, 100, 300, 100}, false, {650, 100}},
      {{900, 100, 1000, 100}, false, {53, 100}},
      {{100, 700, 300, 400}, false, {100, 337}},
      {{100, 10, 300, 400}, false, {100, 40}},   // not below the area's bottom edge
      {{100, 0, 300, 800}, false, {100, -63}},   // taller than the area: its top edge stays inside
  };
  for (const Case& c : cases) EXPECT_EQ(placedPosition(c.window, area, c.keepX), c.placed) << c.window.x << "," << c.window.y;
  EXPECT_EQ(ontoScreen({2000, 2000, 300, 200}, area), (pf::Rect{650, 540, 300, 200}));
  EXPECT_EQ(ontoScreen({0, 0, 300, 200}, area), (pf::Rect{50, 40, 300, 200}));
}

TEST(Placement, NewWindowsOfAKindStepClearOfTheOthers) {
  const pf::Rect area{0, 0, 1024, 768};
  const pf::Rect w{100, 400, 300, 200};  // top 600
  EXPECT_EQ(cascadedPosition(w, {}, area, 26), (pf::Point{100, 400}));
  EXPECT_EQ(cascadedPosition(w, {{500, 100, 300, 200}}, area, 26), (pf::Point{100, 400})) << "another place";
  EXPECT_EQ(cascadedPosition(w, {w}, area, 26), (pf::Point{126, 374}));
  EXPECT_EQ(cascadedPosition(w, {{112, 390, 400, 210}}, area, 26), (pf::Point{126, 374})) << "a corner near is taken";
  EXPECT_EQ(cascadedPosition(w, {w, {126, 374, 300, 200}}, area, 26), (pf::Point{152, 348}));
  // Past the area's bottom edge a step starts again at the top left corner.
  const pf::Rect low{100, 10, 300, 200};
  EXPECT_EQ(cascadedPosition(low, {low}, area, 26), (pf::Point{0, 568}));
  // However many stand in the way, the search ends.
  std::vector<pf::Rect> crowd;
  for (int i = 0; i < 200; ++i) crowd.push_back({(i * 26) % 700, 568 - (i * 26) % 500, 300, 200});
  (void)cascadedPosition({0, 568, 300, 200}, crowd, area, 26);
}
