// Palette mode: the grid of an 8-bit image's palette, choosing, editing and combining entries, and
// writing the copy back into the image.
#include <gtest/gtest.h>

#include <memory>

#include "colour/colour_field.h"
#include "image/image_keeper.h"
#include "selector_fakes.h"
#include "support/test_keepers.h"

using namespace k5;
using M = ColourSelectorModel;

namespace {

// An 8 × 4 image of indices whose palette says where each entry is: red i, green 255 − i, blue i / 2.
std::unique_ptr<image_keeper> paletteImage(bool withPalette = true) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  // One index byte per pixel, 8 × 4 = 32.
  p.raw8 = newPlane8(32, 3);
  if (withPalette) {
    // The palette is planar: reds at 0 to 255, greens from 256, blues from 512. Entry 20 is
    // therefore (20, 235, 10), read from bytes 20, 276 and 532.
    p.rgb = newPlane8(kPaletteSize);
    for (int i = 0; i < 256; ++i) {
      (*p.rgb)[i] = static_cast<std::uint8_t>(i);
      (*p.rgb)[256 + i] = static_cast<std::uint8_t>(255 - i);
      (*p.rgb)[512 + i] = static_cast<std::uint8_t>(i / 2);
    }
  }
  // 7 and 3 are the last column and row, counted from 0, of the 8 by 4 picture.
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 7, 3, 8, 4, p, true);
  if (!withPalette) k->setRgb(nullptr);
  // Building the image must not count as a change, or the isTouched checks after accept would
  // prove nothing about the selector.
  k->clearTouched();
  return k;
}

// An image some other window holds too, as an editor would: letting it go never destroys it here.
struct Held {
  // The extra user makes the count 1 before the selector attaches and 2 while it is attached. When
  // the selector lets go the count falls to 1, not 0, so the unique_ptr stays the owner. A
  // selector must be detached, or given another image, before its Held ends.
  explicit Held(std::unique_ptr<image_keeper> keeper) : k(std::move(keeper)) { k->otherUsersPlusPlus(); }
  ~Held() { k->otherUsersMinusMinus(); }
  image_keeper* get() const { return k.get(); }
  image_keeper* operator->() const { return k.get(); }
  std::unique_ptr<image_keeper> k;
};

FieldColour paletteEntry(const std::uint8_t* palette, int i) { return {palette[i], palette[256 + i], palette[512 + i]}; }

// A point inside entry i's cell.
std::pair<int, int> inside(int i) {
  // A cell is 16 by 16, so this offset lands well away from its border, where an edited colour
  // shows at once. Entry 17 has its corner at (16, 224) and is probed at (23, 232).
  CellCorner c = cellOf(i);
  return {c.x + 7, c.y + 8};
}

struct Palette : ::testing::Test {
  void SetUp() override {
    // Attaching reads the pen setting, so it has to be set first. Each test then starts on entry
    // 0.
    s.options.set("pen", 0);
    s.model.setImageKeeper(image.get());
  }
  // Detaches while both sides still exist, so the selector gives up its user before the image
  // gives up its own.
  void TearDown() override { s.model.setImageKeeper(nullptr); }
  // Goes through the field like a click, so a checked Copy, Swap or Spread acts on the entry
  // chosen here.
  void choose(int i) {
    auto [x, y] = inside(i);
    s.model.selectAt(x, y);
  }
  // Declared before the selector, so it is destroyed after it.
  Held image{paletteImage()};
  test::Selector s;
};


}  // namespace

TEST_F(Palette, AttachingAnIndexedImageShowsItsPaletteAsTheGrid) {
  ASSERT_TRUE(s.model.paletteMode());
  EXPECT_TRUE(s.model.paletteModeFlag());
  EXPECT_TRUE(s.view.checksVisible);
  EXPECT_TRUE(s.view.buttonsVisible);
  EXPECT_TRUE(s.view.buttonsEnabled);
  for (int i : {0, 1, 15, 16, 100, 240, 255}) {
    auto [x, y] = inside(i);
    EXPECT_EQ(s.model.shownAt(x, y), (FieldColour{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)})) << i;
  }
  EXPECT_EQ(s.model.marker().kind(), ZazMarker::kCellFrame);
  EXPECT_EQ(s.model.marker().x(), 0);
  // Entry 0 sits in the bottom row of the first column: 15 rows of 16 above it put its corner at y
  // = 240.
  EXPECT_EQ(s.model.marker().y(), 240);
  EXPECT_TRUE(s.model.marker().isRunning());
  EXPECT_EQ(s.view.count(M::kImageKeeperId), 1);
  EXPECT_EQ(image->numberOfUsers(), 2) << "the selector holds the image";
}

TEST_F(Palette, CellsOfFieldPoints) {
  // Entries run up each column from the bottom, then on to the next column: entry = (x / 16) * 16
  // + 15 - y / 16, in whole numbers. For (16, 239) that is 16 + 15 - 14 = 17. The cases sit on
  // cell edges, where an error of one pixel would give a neighbour.
  struct Case {
    int x, y, entry;
  } cases[] = {{0, 255, 0}, {0, 0, 15}, {16, 255, 16}, {255, 255, 240}, {255, 0, 255}, {15, 240, 0}, {16, 239, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(entryAt(c.x, c.y), c.entry);
    s.model.selectAt(c.x, c.y);
    EXPECT_EQ(s.model.PenNumber(), c.entry) << c.x << ", " << c.y;
    EXPECT_EQ(s.options.getInt("pen"), c.entry);
    EXPECT_EQ(s.options.getInt("foregroundRed"), c.entry) << "the entry's colour is the drawing colour";
    EXPECT_EQ(s.options.getInt("foregroundGreen"), 255 - c.entry);
    // Multiplying by 257 repeats the byte in both halves of 16 bits. The halving comes first and
    // drops the remainder: entry 17 gives 8 * 257 = 2056.
    EXPECT_EQ(s.options.getInt("foregroundBlue16"), c.entry / 2 * 257);
    EXPECT_EQ(s.model.marker().x(), cellOf(c.entry).x);
    EXPECT_EQ(s.model.marker().y(), cellOf(c.entry).y);
  }
}

TEST_F(Palette, SpreadRampsTheEntriesBetween) {
  s.model.setRedComponent(0);  // entry 0: red 0
  choose(4);
  s.model.setRedComponent(200);  // entry 4: red 200
  // Spread runs from the current pen to the next entry chosen, so the pen goes back to the start
  // before the check is set.
  choose(0);
  s.model.checkSelected(M::Spread, true);
  choose(4);
  // The pointer is read again after the second spread, so this test needs the copy to be changed
  // in place, not reallocated.
  const std::uint8_t* p = s.model.paletteCopy();
  // Red climbs from 0 to 200 over four steps, 50 at a time.
  EXPECT_EQ(p[1], 50);
  EXPECT_EQ(p[2], 100);
  EXPECT_EQ(p[3], 150);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[4], 200);
  EXPECT_EQ(p[5], 5) << "entries outside stay";
  EXPECT_FALSE(s.model.isChecked(M::Spread)) << "the redraw clears it";
  EXPECT_EQ(s.model.PenNumber(), 4);
  auto [x, y] = inside(2);
  EXPECT_EQ(s.model.shownAt(x, y).red, 100) << "the grid shows the ramp";
  // Over the whole palette, in floating point, truncated.
  choose(0);
  // The ends are still (0, 255, 0) and (255, 0, 127), since the first ramp left entry 0 alone. Red
  // therefore rises from 0 to 255 while green falls from 255 to 0.
  s.model.checkSelected(M::Spread, true);
  choose(255);
  for (int k : {1, 64, 128, 254}) {
    FieldColour e = paletteEntry(p, k);
    // The expected value is worked out with the same floating-point sum, because truncation turns
    // a result just below a whole number into the number before it. A plain k could then be off by
    // one.
    EXPECT_EQ(e.red, static_cast<int>(k / 255.0 * 255 + (255 - k) / 255.0 * 0)) << k;
    EXPECT_EQ(e.green, static_cast<int>(k / 255.0 * 0 + (255 - k) / 255.0 * 255)) << k;
  }
}

TEST_F(Palette, CopyAndSwap) {
  choose(3);
  // The source is the entry under the pen when the next one is chosen: here 3, with the colour (3,
  // 252, 1).
  s.model.checkSelected(M::Copy, true);
  choose(7);
  EXPECT_EQ(paletteEntry(s.model.paletteCopy(), 7), (FieldColour{3, 252, 1}));
  EXPECT_EQ(paletteEntry(s.model.paletteCopy(), 3), (FieldColour{3, 252, 1}));
  EXPECT_FALSE(s.model.isChecked(M::Copy));
  EXPECT_EQ(s.model.RedComponent(), 3);

  Held other{paletteImage()};
  // A different image brings a fresh palette, so the copy made above cannot disturb the swap. The
  // pen setting makes 3 the first of the pair.
  s.options.set("pen", 3);
  s.model.setImageKeeper(other.get());
  ASSERT_EQ(s.model.PenNumber(), 3);
  s.model.checkSelected(M::Swap, true);
  choose(7);
  EXPECT_EQ(paletteEntry(s.model.paletteCopy(), 7), (FieldColour{3, 252, 1}));
  EXPECT_EQ(paletteEntry(s.model.paletteCopy(), 3), (FieldColour{7, 248, 3}));
  EXPECT_EQ(s.model.PenNumber(), 7);
  // The pen moves to 7 and the colour follows what that entry now holds: blue 1 from entry 3, not
  // its former 3.
  EXPECT_EQ(s.model.BlueComponent(), 1);
  EXPECT_FALSE(s.model.isChecked(M::Swap));
  // The local image ends before TearDown runs, so it has to be let go here.
  s.model.setImageKeeper(nullptr);
}

TEST_F(Palette, OneCheckAtATime) {
  s.model.checkSelected(M::Copy, true);
  s.model.checkSelected(M::Swap, true);
  EXPECT_FALSE(s.model.isChecked(M::Copy));
  EXPECT_TRUE(s.model.isChecked(M::Swap));
  s.model.checkSelected(M::Spread, true);
  EXPECT_FALSE(s.model.isChecked(M::Swap));
  // The view must be told of the clearing too, otherwise its box would stay ticked while the model
  // had moved on.
  EXPECT_FALSE(s.view.checks[M::Swap]);
  s.model.checkSelected(M::Spread, false);
  for (int c : {M::Copy, M::Swap, M::Spread}) EXPECT_FALSE(s.model.isChecked(static_cast<M::Check>(c)));
}

TEST_F(Palette, EditingChangesTheCellAtOnceAndTheImageOnlyOnApply) {
  choose(20);
  s.model.setGreenComponent(77);
  CellCorner c = cellOf(20);
  // Entry 20 has its corner at (16, 176). An edit repaints offsets 1 to 14, checked here at both
  // ends.
  EXPECT_EQ(s.model.shownAt(c.x + 1, c.y + 1).green, 77) << "inside the border";
  EXPECT_EQ(s.model.shownAt(c.x + 14, c.y + 14).green, 77);
  EXPECT_EQ(s.model.shownAt(c.x, c.y).green, 235) << "the border keeps its colour until the grid is drawn again";
  EXPECT_EQ(paletteEntry(s.model.paletteCopy(), 20).green, 77);
  EXPECT_EQ((*image->rgb())[256 + 20], 235);
  EXPECT_FALSE(image->isTouched());
  s.model.accept();
  EXPECT_EQ((*image->rgb())[256 + 20], 77);
  EXPECT_TRUE(image->isTouched()) << "a recoloured image asks before it is closed";
  s.model.setGreenComponent(78);
  EXPECT_EQ((*image->rgb())[256 + 20], 77) << "the image's palette is its own, not the copy";
}

TEST_F(Palette, AttachingTheSameImageKeepsTheEditsAnotherDiscardsThem) {
  choose(9);
  s.model.setBlueComponent(200);
  s.model.setImageKeeper(image.get());
  // Attaching the image already held must not reload the palette, which would put blue back to 9 /
  // 2 = 4.
  EXPECT_EQ(s.model.paletteCopy()[512 + 9], 200);
  Held other{paletteImage()};
  s.model.setImageKeeper(other.get());
  EXPECT_EQ(s.model.paletteCopy()[512 + 9], 4);
  EXPECT_EQ(image->numberOfUsers(), 1) << "the first image was let go";
  EXPECT_EQ(other->numberOfUsers(), 2);
  // Going back to the fixture's image releases the local one before it is destroyed.
  s.model.setImageKeeper(image.get());
}

TEST_F(Palette, LoadingTakesThePenFromTheSettingAndAlwaysShowsItsColour) {
  Held other{paletteImage()};
  // Entry 40 has blue 20, which the colour has already: its setter does nothing, the rest follows.
  s.model.setImageKeeper(nullptr);
  // Done with no image attached, so this sets the drawing colour and edits no palette entry.
  s.model.setBlueComponent(20);
  s.options.set("pen", 40);
  Bytes& palette = *other->mutableRgb();
  palette[40] = 255;
  palette[256 + 40] = 0;
  palette[512 + 40] = 20;
  // A leftover text shows that the port really is updated: (255, 0, 20) matches none of the test's
  // named colours, so the text has to become empty.
  s.portView.combo = "stale";
  s.model.setImageKeeper(other.get());
  EXPECT_EQ(s.model.PenNumber(), 40);
  EXPECT_EQ(s.model.RedComponent(), 255);
  EXPECT_EQ(s.model.GreenComponent(), 0);
  EXPECT_EQ(s.model.BlueComponent(), 20);
  EXPECT_EQ(s.view.sample, (FieldColour{255, 0, 20}));
  EXPECT_EQ(s.portView.combo, "") << "the port names the pen's colour (it has no name)";
  auto [x, y] = inside(40);
  EXPECT_EQ(s.model.shownAt(x, y), (FieldColour{255, 0, 20}));
  EXPECT_EQ(s.model.marker().x(), cellOf(40).x);
  s.model.setImageKeeper(nullptr);
  // A setting outside 0 to 255 is limited to the nearer end when the image is attached.
  for (auto [setting, pen] : {std::pair{-5, 0}, {999, 255}}) {
    s.options.set("pen", setting);
    s.model.setImageKeeper(other.get());
    EXPECT_EQ(s.model.PenNumber(), pen);
    s.model.setImageKeeper(nullptr);
  }
}

TEST_F(Palette, SetPenNumberIsLimitedAndRedrawsNothing) {
  // Attaching has already painted the grid, so those repaints are dropped before counting.
  s.view.repaints.clear();
  s.model.setPenNumber(300);
  EXPECT_EQ(s.model.PenNumber(), 255);
  EXPECT_EQ(s.options.getInt("pen"), 255);
  EXPECT_EQ(s.view.count(M::kPenNumberId), 1);
  // 300 was limited to 255, so this is no change and sends no second notification.
  s.model.setPenNumber(255);
  EXPECT_EQ(s.view.count(M::kPenNumberId), 1);
  s.model.setPenNumber(-1);
  EXPECT_EQ(s.model.PenNumber(), 0);
  EXPECT_TRUE(s.view.repaints.empty());
}

TEST_F(Palette, AnIndexedImageWithoutAPaletteShowsAGreyRampThatIsNeverApplied) {
  Held bare{paletteImage(false)};
  ASSERT_FALSE(bare->rgb());
  s.model.setImageKeeper(bare.get());
  ASSERT_TRUE(s.model.paletteMode());
  EXPECT_TRUE(s.view.buttonsVisible);
  EXPECT_FALSE(s.view.buttonsEnabled);
  for (int i : {0, 17, 255}) EXPECT_EQ(paletteEntry(s.model.paletteCopy(), i), (FieldColour{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}));
  auto [x, y] = inside(17);
  EXPECT_EQ(s.model.shownAt(x, y), (FieldColour{17, 17, 17}));
  s.model.accept();
  EXPECT_FALSE(bare->rgb());
  EXPECT_FALSE(bare->isTouched());
  s.model.setImageKeeper(nullptr);
}

TEST_F(Palette, ATrueColourImageOrNoneSwitchesBackToTheField) {
  Held colour{test::numberedKeeper(4, 4, {.raw24 = true})};
  s.model.setImageKeeper(colour.get());
  EXPECT_FALSE(s.model.paletteMode());
  EXPECT_FALSE(s.model.paletteModeFlag());
  EXPECT_FALSE(s.view.checksVisible);
  EXPECT_FALSE(s.view.buttonsEnabled);
  EXPECT_TRUE(s.view.buttonsVisible);
  // The same point is read again after the second switch below, which shows that the grid has been
  // fully replaced by the field.
  EXPECT_EQ(s.model.shownAt(200, 50), (FieldColour{100, 150, 144}));
  s.model.setImageKeeper(image.get());
  EXPECT_TRUE(s.model.paletteModeFlag());
  s.model.setImageKeeper(nullptr);
  EXPECT_FALSE(s.model.paletteModeFlag()) << "without an image the field is the colour field again";
  EXPECT_EQ(s.model.shownAt(200, 50), (FieldColour{100, 150, 144}));
  // Hovering picks a colour in the field, while in palette mode it is ignored, so this also checks
  // that the mouse handling has switched back.
  s.model.mouseAt(200, 50);
  EXPECT_EQ(s.model.RedComponent(), 100);
}

TEST_F(Palette, HoveringDoesNothingAndTheMiddleButtonRedrawsTheGrid) {
  int red = s.model.RedComponent();
  s.model.mouseAt(200, 50);
  EXPECT_EQ(s.model.RedComponent(), red);
  s.model.checkSelected(M::Copy, true);
  // The middle button clears a pending check just as choosing an entry does, but stays in palette
  // mode.
  s.model.middleAt(0, 0);
  EXPECT_EQ(s.field.kind, 1);
  EXPECT_FALSE(s.model.isChecked(M::Copy));
  EXPECT_TRUE(s.model.paletteModeFlag());
}

TEST(PaletteEditing, HoldsAreReleasedByTheProtocol) {
  test::Selector s;
  // Another window still shows it: it stays.
  auto shown = paletteImage();
  // Stands for the other window's hold, so the selector's release leaves one user.
  shown->otherUsersPlusPlus();
  s.model.setImageKeeper(shown.get());
  EXPECT_EQ(shown->numberOfUsers(), 2);
  s.model.setImageKeeper(nullptr);
  EXPECT_EQ(shown->numberOfUsers(), 1);
  EXPECT_EQ(shown->width(), 8);
  shown->otherUsersMinusMinus();
  // Still loading: it goes when the load ends.
  image_keeper* loading = paletteImage().release();
  loading->beginBusy();
  s.model.setImageKeeper(loading);
  s.model.setImageKeeper(nullptr);
  EXPECT_EQ(loading->disposeWhenDone(), 1);
  ASSERT_TRUE(loading->endBusy());
  delete loading;
  // Turned into a colour image in place and handed over again: the selector's only hold is kept
  // through the switch, never let go in between.
  image_keeper* turned = paletteImage().release();
  s.model.setImageKeeper(turned);
  turned->setRaw24(newPlane8(8 * 4 * 3, 9));
  // The count must not touch 0 on the way: this is the last hold, and dropping it would destroy
  // the image before it was taken again. The width read below would then use freed memory.
  s.model.setImageKeeper(turned);
  EXPECT_FALSE(s.model.paletteMode());
  EXPECT_EQ(turned->numberOfUsers(), 1);
  EXPECT_EQ(turned->width(), 8);
  // Nobody else holds it: it goes at once (the sanitize build sees it go).
  image_keeper* alone = paletteImage().release();
  // Attaching this one also releases the turned image, whose last user was the selector.
  s.model.setImageKeeper(alone);
  // The pointer must not be used after this, as the image is destroyed with its last user.
  s.model.uninit();
  EXPECT_EQ(s.model.ImageKeeper(), nullptr);
}
