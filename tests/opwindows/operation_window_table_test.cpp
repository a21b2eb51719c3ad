// The operation window's table: its rows, the walk every consumer takes, the numbering of the
// controls, the upper-bound codes, and its engine names against the engine's own table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/operation_table.h"
#include "opwindows/operation_window_table.h"

using namespace k5;

namespace {

std::vector<std::size_t> v(std::initializer_list<std::size_t> list) { return list; }

TEST(OperationWindowTable, HoldsFiftyFourRowsAndTheEndRow) {
  OperationRows t = operationWindowTable();
  ASSERT_EQ(t.size(), 55u);
  EXPECT_TRUE(isEndRow(t[54]));
  const OperationRow& end = t[54];
  EXPECT_FALSE(end.kind || end.controlName || end.label || end.text || end.settingKey || end.diskTag || end.range);
  EXPECT_EQ(end.controlId, 0);
  for (std::size_t i = 0; i < 54; ++i) EXPECT_FALSE(isEndRow(t[i])) << i;

  // Twenty operations, each a run of rows with its "WIND" row first.
  std::set<std::string> keys;
  std::string previous;
  for (std::size_t i = 0; i < 54; ++i) {
    std::string key = t[i].key;
    if (key != previous) {
      EXPECT_TRUE(kindIs(t[i], "WIND")) << i;
      EXPECT_TRUE(keys.insert(key).second) << key << " stands in two places";
    }
    previous = key;
  }
  EXPECT_EQ(keys.size(), 20u);

  // A few rows as they stand, the crossed mirror buttons among them.
  EXPECT_STREQ(t[21].controlName, "vertical");
  EXPECT_STREQ(t[21].text, "Horizontal");
  EXPECT_STREQ(t[21].settingKey, "mirrorHorizontal");
  EXPECT_STREQ(t[22].controlName, "horizontal");
  EXPECT_STREQ(t[22].text, "Vertical");
  EXPECT_STREQ(t[22].settingKey, "mirrorVertical");
  EXPECT_EQ(t[25].controlName, nullptr);
  EXPECT_EQ(t[26].controlName, nullptr);
  EXPECT_STREQ(t[24].settingKey, "Negate");
  EXPECT_STREQ(t[28].settingKey, "Negate");
  EXPECT_STREQ(t[16].range, "0 40");
  EXPECT_STREQ(t[52].text, "Separate Channels");
  EXPECT_STREQ(t[52].diskTag, "thps");
}

TEST(OperationWindowTable, FindsAnOperationByItsKeyExactly) {
  OperationRows t = operationWindowTable();
  EXPECT_EQ(findOperationRow("brightness"), 0u);
  EXPECT_EQ(findOperationRow("threshold"), 50u);
  EXPECT_EQ(findOperationRow("merger"), 42u);
  // A title, a key in the wrong case, the empty text and a stranger: the end row.
  for (const char* key : {"Brightness", "BRIGHTNESS", "", "sepia"}) {
    EXPECT_EQ(findOperationRow(key), 54u) << key;
    EXPECT_TRUE(isEndRow(t[findOperationRow(key)]));
  }
}

TEST(OperationWindowTable, WalksAnOperationFromItsLastRowBackToItsFirst) {
  EXPECT_EQ(operationWalk("brightness"), v({2, 1, 0}));
  EXPECT_EQ(operationWalk("threshold"), v({53, 52, 51, 50}));
  EXPECT_EQ(operationWalk("hueAndSaturation"), v({6, 5, 4, 3}));
  EXPECT_EQ(operationWalk("rotate"), v({35, 34}));
  EXPECT_TRUE(operationWalk("Brightness").empty());
  EXPECT_TRUE(operationWalk("").empty());
}

TEST(OperationWindowTable, NumbersTheControlsInWalkOrder) {
  // Control 0 belongs to the last control row.
  EXPECT_EQ(controlRows("threshold"), v({52, 51}));
  EXPECT_EQ(controlRows("histogramEqualization"), v({32, 31}));
  EXPECT_EQ(controlRows("hueAndSaturation"), v({6, 5, 4}));
  EXPECT_EQ(controlRows("brightness"), v({1}));
  EXPECT_EQ(controlRows("mirror"), v({22, 21}));
  // Spaces, titles and parameter canvases are not counted.
  EXPECT_TRUE(controlRows("equalize").empty());
  EXPECT_TRUE(controlRows("merger").empty());
  EXPECT_TRUE(hasCanvasRow("merger"));
  EXPECT_FALSE(hasCanvasRow("brightness"));
}

TEST(OperationWindowTable, KindsOfRows) {
  OperationRows t = operationWindowTable();
  EXPECT_EQ(spaceOf(t[2]), 60);
  EXPECT_EQ(spaceOf(t[23]), 20);
  EXPECT_FALSE(spaceOf(t[1]));
  EXPECT_FALSE(spaceOf(t[0]));
  EXPECT_TRUE(isControlRow(t[1]));
  EXPECT_TRUE(isControlRow(t[25]));
  EXPECT_TRUE(isEntryRow(t[25]));
  EXPECT_FALSE(isControlRow(t[35]));
  EXPECT_TRUE(isCanvasRow(t[35]));
  OperationRow space{"x", "   7"};
  EXPECT_EQ(spaceOf(space), 7);
}

TEST(OperationWindowTable, UpperBoundCodesStandForTheSourceImagesSize) {
  struct Case {
    long lo, hi;
    int w, h;
    long expectLo, expectHi;
  } cases[] = {
      {0, -881, 640, 480, 0, 640},  {0, -882, 640, 480, 0, 480},  {0, -883, 640, 480, 0, 480},
      {0, -884, 640, 480, 0, 640},  {0, -885, 640, 480, 0, 240},  {0, -886, 640, 480, 0, 320},
      {0, -885, 15, 300, 0, 7},     {10, -885, 15, 300, 10, 10},  {0, 255, 15, 300, 0, 255},
      {300, 255, 15, 300, 300, 300}, {0, -880, 640, 480, 0, 0},   {0, -887, 640, 480, 0, 0},
  };
  for (const Case& c : cases) {
    IntBounds b = resolvedBounds(IntBounds{c.lo, c.hi}, c.w, c.h);
    EXPECT_EQ(b.lo, c.expectLo) << c.hi;
    EXPECT_EQ(b.hi, c.expectHi) << c.hi << " on " << c.w << " x " << c.h;
  }
  RealBounds r = resolvedBounds(RealBounds{0.5, -881}, 640, 480);
  EXPECT_EQ(r.hi, 640.0);
  r = resolvedBounds(RealBounds{2.5, -885}, 4, 4);
  EXPECT_EQ(r.hi, 2.5);
}

TEST(OperationWindowTable, ReadsTheBoundsOfARange) {
  auto b = intBounds("0 255");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->lo, 0);
  EXPECT_EQ(b->hi, 255);
  b = intBounds("10 -885");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->hi, -885);
  auto r = realBounds("0.5 10");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->lo, 0.5);
  EXPECT_EQ(r->hi, 10.0);
  for (const char* bad : {"", "0", "0-9", "a b", "0 x"}) EXPECT_FALSE(intBounds(bad)) << bad;
  EXPECT_FALSE(intBounds(nullptr));
}

// The engine name of every dialog is a name the engine runs, or, for the dialogs of a parameter
// canvas, the name its hidden image user is bound under.
TEST(OperationWindowTable, EveryEngineNameIsTheEnginesOrACanvasKinds) {
  OperationRows t = operationWindowTable();
  const std::set<std::string> canvasNames = {"Rotate", "Combine", "Split", "Cropper", "Merger"};
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (!kindIs(t[i], "WIND")) continue;
    ASSERT_TRUE(t[i].settingKey) << t[i].key;
    const std::string name = t[i].settingKey;
    if (hasCanvasRow(t[i].key))
      EXPECT_TRUE(canvasNames.count(name)) << t[i].key << ": " << name;
    else
      EXPECT_NE(findOperation(name), nullptr) << t[i].key << ": " << name << " is no operation of the engine";
  }
}

}  // namespace
