// The true-colour field: its pixels in the three kinds, read back through a hover and a pick; what
// a pick, the middle button and button 2 do to the cross and the field.
#include <gtest/gtest.h>

#include "colour/colour_field.h"
#include "selector_fakes.h"

using namespace k5;
using test::Selector;
using M = ColourSelectorModel;

namespace {

// A pixel and its expected colour in each of the three kinds. Those with x and y both below 128
// lie in the block that depends on the kind; the others are equal in all three, so a block drawn
// too large would be caught.
struct Telling {
  int x, y;
  FieldColour kind[3];
};
// Red, green, blue of the pixel in each kind.
const Telling kTelling[] = {
    {0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {127, 0, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}},
    {0, 127, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}}},
    {64, 64, {{128, 0, 128}, {0, 128, 128}, {128, 128, 0}}},
    {127, 127, {{254, 252, 254}, {252, 254, 254}, {254, 254, 252}}},
    {128, 0, {{0, 181, 0}, {0, 181, 0}, {0, 181, 0}}},
    {200, 50, {{100, 150, 144}, {100, 150, 144}, {100, 150, 144}}},
    {0, 255, {{254, 255, 0}, {254, 255, 0}, {254, 255, 0}}},
    {128, 128, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {255, 255, {{254, 254, 254}, {254, 254, 254}, {254, 254, 254}}},
};

// The model gives its components as separate numbers; they are narrowed to bytes so that one
// comparison covers all three.
FieldColour colourOf(const ColourSelectorModel& m) {
  return {static_cast<std::uint8_t>(m.RedComponent()), static_cast<std::uint8_t>(m.GreenComponent()),
          static_cast<std::uint8_t>(m.BlueComponent())};
}


}  // namespace

TEST(ColourField, TellingPixelsReadBackThroughAHoverAndAPickInEveryKind) {
  for (int kind = 0; kind < 3; ++kind) {
    Selector s;
    // Set before the draw, because drawing is what builds the block for the current kind.
    s.field.kind = kind;
    s.model.drawColorCanvas(0, 0, 255, 255);
    // All hovers come before the first pick: a pick pins a cross, and from then on hovering would
    // no longer change the colour.
    for (const Telling& t : kTelling) {
      s.model.mouseAt(t.x, t.y);
      EXPECT_EQ(colourOf(s.model), t.kind[kind]) << "hover, kind " << kind << " at " << t.x << ", " << t.y;
      EXPECT_EQ(s.view.sample, t.kind[kind]);
      EXPECT_EQ(s.model.shownAt(t.x, t.y), t.kind[kind]) << "shown";
    }
    for (const Telling& t : kTelling) {
      s.model.selectAt(t.x, t.y);
      EXPECT_EQ(colourOf(s.model), t.kind[kind]) << "pick, kind " << kind << " at " << t.x << ", " << t.y;
      EXPECT_EQ(s.options.getInt("foregroundRed"), t.kind[kind].red);
      // The 16-bit options hold the byte times 257, which spreads 0 to 255 over the full range:
      // 255 * 257 = 65535, and 150 becomes 38550.
      EXPECT_EQ(s.options.getInt("foregroundGreen16"), t.kind[kind].green * 257);
      EXPECT_EQ(s.options.getInt("foregroundBlue16"), t.kind[kind].blue * 257);
    }
  }
}

TEST(ColourField, TheWholeFieldIsDrawnRowsAndColumns0And255Included) {
  Selector s;
  s.model.drawColorCanvas(0, 0, 255, 255);
  ASSERT_TRUE(s.field.hasBuffer());
  // Walks the four edges at once, where a loop ending one short would leave pixels undrawn.
  for (int i = 0; i < 256; ++i)
    for (auto [x, y] : {std::pair{i, 0}, {i, 255}, {0, i}, {255, i}})
      ASSERT_EQ(s.model.shownAt(x, y), pixelAt(s.field.buffer.data(), x, y)) << x << ", " << y;
  ASSERT_FALSE(s.view.repaints.empty());
  EXPECT_EQ(s.view.repaints.back(), (MarkArea{0, 0, 255, 255}));
  // Plain rule of the field away from the block.
  for (int y = 128; y < 256; y += 17)
    for (int x = 0; x < 256; x += 13) {
      // Blue follows x and red follows y, each doubled and wrapped at 256: x = 195 gives 390 - 256
      // = 134, and y = 145 gives 290 - 256 = 34.
      FieldColour c = pixelAt(s.field.buffer.data(), x, y);
      EXPECT_EQ(c.blue, (2 * x) % 256);
      EXPECT_EQ(c.red, (2 * y) % 256);
    }
}

TEST(ColourField, APickPinsACrossThatHoveringLeavesAloneUntilItGoes) {
  Selector s;
  s.model.drawColorCanvas(0, 0, 255, 255);
  s.model.selectAt(200, 50);
  ASSERT_TRUE(s.field.hasCross());
  EXPECT_EQ(s.model.marker().kind(), ZazMarker::kCross);
  EXPECT_TRUE(s.model.marker().isRunning());
  // Emptied after the pick, so whatever the view is told from here on would come from the hover.
  s.view.notes.clear();
  s.model.mouseAt(10, 10);
  EXPECT_EQ(colourOf(s.model), (FieldColour{100, 150, 144})) << "hovering takes no colour";
  EXPECT_TRUE(s.view.notes.empty());
  EXPECT_EQ(s.options.getInt("foregroundRed"), 100);
  // The pulse shows at the pick, its centre free.
  s.ticker.tick();
  // Three pixels right of the pick lies on an arm of the cross, while the picked pixel itself
  // keeps its own colour.
  EXPECT_EQ(s.model.shownAt(203, 50), (FieldColour{183, 183, 183}));
  EXPECT_EQ(s.model.shownAt(200, 50), (FieldColour{100, 150, 144}));
  // Button 2 takes the cross away; hovering works again.
  s.model.menuAt(0, 0);
  EXPECT_FALSE(s.field.hasCross());
  EXPECT_FALSE(s.model.marker().isRunning());
  // With the cross gone, the arm's pixel must again show what the buffer holds.
  EXPECT_EQ(s.model.shownAt(203, 50), pixelAt(s.field.buffer.data(), 203, 50));
  s.model.mouseAt(10, 10);
  EXPECT_EQ(colourOf(s.model), pixelAt(s.field.buffer.data(), 10, 10));
}

TEST(ColourField, CrossesNearTheEdgesAreErasedInsideTheFieldAndNeverPlacedOutside) {
  Selector s;
  s.model.drawColorCanvas(0, 0, 255, 255);
  // An arm reaches 5 pixels, so around (2, 253) the square would run from -3 to 7 and from 248 to
  // 258. The repaints must be cut to the field, while the cross keeps the exact point picked.
  for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {2, 253}, {254, 1}}) {
    s.view.repaints.clear();
    s.model.selectAt(x, y);
    EXPECT_EQ(s.field.crossX, x);
    EXPECT_EQ(s.field.crossY, y);
    for (const MarkArea& a : s.view.repaints) {
      EXPECT_GE(a.x0, 0);
      EXPECT_GE(a.y0, 0);
      EXPECT_LE(a.x1, 255);
      EXPECT_LE(a.y1, 255);
    }
  }
  // The erase square takes the arms' ends at ± 5.
  s.model.selectAt(100, 100);
  s.view.repaints.clear();
  // A new pick erases the old cross first, so the front repaint is the square around (100, 100),
  // from 95 to 105.
  s.model.selectAt(50, 60);
  ASSERT_FALSE(s.view.repaints.empty());
  EXPECT_EQ(s.view.repaints.front(), (MarkArea{95, 95, 105, 105}));
  // Outside the field nothing is picked.
  for (auto [x, y] : {std::pair{-1, 10}, {10, 256}, {300, -40}}) {
    // A pick outside removes the cross that was there but leaves the foreground options alone; the
    // red checked below is 2 * 60 from the last valid pick.
    s.model.selectAt(x, y);
    EXPECT_FALSE(s.field.hasCross()) << x << ", " << y;
  }
  EXPECT_EQ(s.options.getInt("foregroundRed"), 120) << "the last pick's colour stays: (50, 60) of kind 0";
}

TEST(ColourField, TheMiddleButtonStepsTheKindRemovesTheCrossAndRebuildsTheField) {
  Selector s;
  s.model.drawColorCanvas(0, 0, 255, 255);
  s.model.selectAt(127, 0);
  EXPECT_EQ(colourOf(s.model), (FieldColour{0, 0, 255}));
  // The kinds go round in a ring of three, starting from 0, so the third step returns to 0.
  for (int expected : {1, 2, 0, 1}) {
    s.model.middleAt(30, 30);
    EXPECT_EQ(s.field.kind, expected);
    EXPECT_FALSE(s.field.hasCross());
    // blockKind tells which kind the buffer was built for; it has to move together with kind, or
    // the field would show the old block.
    EXPECT_EQ(s.field.blockKind, expected);
    EXPECT_EQ(s.view.repaints.back(), (MarkArea{0, 0, 255, 255}));
    EXPECT_EQ(s.model.shownAt(127, 0), kTelling[1].kind[expected]);
  }
  s.model.mouseAt(0, 127);
  EXPECT_EQ(colourOf(s.model), (FieldColour{0, 0, 255})) << "kind 1 at (0, 127)";
}

TEST(ColourField, TheFieldKindAndTheCrossOutliveTheSelector) {
  // Declared outside the inner scope so that kind and cross survive the first model, as they do
  // between two openings of the selector.
  ColourFieldState field;
  {
    test::Selector s;
    // Borrows the fakes of s but works on the outer field instead of the one s carries.
    ColourSelectorModel m(s.view, s.port, nullptr, field);
    m.init();
    m.drawColorCanvas(0, 0, 255, 255);
    m.middleAt(0, 0);
    m.middleAt(0, 0);
    m.selectAt(40, 40);
    m.uninit();
    EXPECT_FALSE(field.hasBuffer()) << "the buffer goes with the window";
  }
  EXPECT_EQ(field.kind, 2);
  EXPECT_TRUE(field.hasCross());
  test::Selector again;
  ColourSelectorModel m(again.view, again.port, nullptr, field);
  m.init();
  m.drawColorCanvas(0, 0, 255, 255);
  EXPECT_EQ(m.shownAt(127, 0), (FieldColour{255, 0, 0})) << "the block of the kind last chosen";
  int red = m.RedComponent();
  m.mouseAt(200, 50);
  EXPECT_EQ(m.RedComponent(), red) << "a kept cross: hovering takes no colour";
  // The cross position is kept but its marker is not started again, so after a tick the pixel
  // three to the right of (40, 40) still shows the plain field.
  again.ticker.tick();
  EXPECT_FALSE(m.marker().isRunning()) << "and no cross is drawn";
  EXPECT_EQ(m.shownAt(43, 40), pixelAt(field.buffer.data(), 43, 40));
  // A kept cross holds back hovering only; a pick still takes the colour, red being 2 * 50.
  m.selectAt(200, 50);
  EXPECT_EQ(m.RedComponent(), 100);
}

TEST(ColourField, EveryRedrawClearsCopySwapAndSpread) {
  Selector s;
  s.model.checkSelected(M::Spread, true);
  // Even a redraw of a small corner has to clear the check, not just one of the whole field.
  s.model.drawColorCanvas(0, 0, 10, 10);
  EXPECT_FALSE(s.model.isChecked(M::Spread));
  EXPECT_FALSE(s.view.checks[M::Spread]);
  EXPECT_FALSE(s.view.checksVisible) << "true-colour mode hides them";
}

TEST(ColourField, PureBlocks) {
  std::vector<std::uint8_t> bgr(kFieldBytes);
  // The field is filled once and each kind's block is drawn over the previous one, so the block
  // must overwrite all its pixels and touch none outside it.
  fillField(bgr.data());
  for (int kind = 0; kind < 3; ++kind) {
    fillBlock(bgr.data(), kind);
    for (const Telling& t : kTelling) EXPECT_EQ(pixelAt(bgr.data(), t.x, t.y), t.kind[kind]) << kind << " " << t.x << "," << t.y;
  }
  // Only the bottom row and the left column reach 255; inside the block 254 stays.
  fillBlock(bgr.data(), 0);
  // Doubling gives 126 * 2 = 252 and 127 * 2 = 254; the full 255 appears at x = 127 only on row 0,
  // which is why one row up still reads 254.
  EXPECT_EQ(pixelAt(bgr.data(), 126, 0), (FieldColour{0, 0, 252}));
  EXPECT_EQ(pixelAt(bgr.data(), 127, 1), (FieldColour{2, 0, 254}));
  EXPECT_EQ(pixelAt(bgr.data(), 1, 127), (FieldColour{254, 0, 2}));
}
