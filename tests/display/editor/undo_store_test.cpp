/*
 * Checks the undo list by storing steps, changing pixels or whole pictures, and restoring. A store
 * limits the rectangle to the image, keeps its pixels and applies the level limit; a restore
 * starts at the newest step, drops those whose target is gone or changed, and returns the keeper
 * the first fitting step belongs to, or null. The test pictures hold x in red and y in green, so
 * expected bytes follow from the position. A step's target is the image, the mask or one layer,
 * and the caller passes those still present on each restore.
 */
#include "display/editor/undo_store.h"

#include <gtest/gtest.h>

#include "core/options.h"
#include "display/canvas/overlay_pixels.h"
#include "display/editor/editor_actions.h"
#include "image/image_keeper.h"
#include "support/test_keepers.h"

using namespace k5;
using k5::test::numberedKeeper;

namespace {

// Three bytes per pixel, row by row: in a picture 6 wide, the red of (2, 2) is byte (2 * 6 + 2) *
// 3 = 42.
std::uint8_t red(const image_keeper& k, int x, int y) { return (*k.raw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3]; }
// Writing goes through the mutable accessor, which gives the keeper a plane of its own when a step
// still shares the old one.
void paintRed(image_keeper& k, int x, int y, std::uint8_t v) {
  (*k.mutableRaw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3] = v;
}

// Each step remembers its rectangle's x1 so the test can see which steps survived.
std::vector<int> stepsX1(const UndoList& list) {
  std::vector<int> out;
  for (ZazUndoItem* i = list.head(); i; i = i->next) out.push_back(i->x1);
  return out;
}

}  // namespace

// Null options and a missing key both give 16, while a value that is set passes through unchanged,
// even 0 or a negative one.
TEST(UndoStore, LevelsComeFromUndoLevelsMaxWithSixteenWhenMissing) {
  EXPECT_EQ(undoLevelsFrom(nullptr), 16);
  ZazOptions options;
  EXPECT_EQ(undoLevelsFrom(&options), 16);
  options.set("undoLevelsMax", 0L);
  EXPECT_EQ(undoLevelsFrom(&options), 0);
  options.set("undoLevelsMax", -2L);
  EXPECT_EQ(undoLevelsFrom(&options), -2);
}

TEST(UndoStore, TrimKeepsTheNewestStepsForEachLimit) {
  struct Case {
    long levels;
    int stores;
    std::vector<int> kept;  // x1 of each kept step, newest first
  };
  // A positive limit keeps that many steps, 0 keeps none and -1 keeps all. With limit 3, the
  // fourth store pushes out x1 0 and the fifth x1 1, which leaves 4, 3, 2.
  const Case cases[] = {
      {3, 5, {4, 3, 2}},
      {0, 2, {}},
      {-1, 5, {4, 3, 2, 1, 0}},
      {16, 20, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    // A width of 32 keeps the largest x1, 19, inside the image; a limited rectangle would spoil x1
    // as the step's mark.
    auto k = numberedKeeper(32, 4, {.raw24 = true});
    UndoList list;
    for (int i = 0; i < c.stores; ++i) list.store(k.get(), nullptr, i, 0, i, 0, 0, c.levels);
    EXPECT_EQ(stepsX1(list), c.kept) << "levels " << c.levels;
  }
}

TEST(UndoStore, ALoweredLimitRemovesOnlyTheStepAtItsPosition) {
  auto k = numberedKeeper(32, 4, {.raw24 = true});
  UndoList list;
  for (int i = 0; i < 10; ++i) list.store(k.get(), nullptr, i, 0, i, 0, 0, 16);
  // The new step takes position 0 and pushes x1 7 from position 2 to 3, where the limit of 3
  // applies. The older steps behind it stay linked.
  list.store(k.get(), nullptr, 10, 0, 10, 0, 0, 3);
  // The step at position 3 (x1 7) went; the list keeps 10 steps.
  EXPECT_EQ(stepsX1(list), (std::vector<int>{10, 9, 8, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(UndoStore, RectanglesAreLimitedToTheImage) {
  auto k = numberedKeeper(5, 4, {.raw24 = true});
  UndoList list;
  list.store(k.get(), nullptr, -5, -5, 15, 14, 0, 16);
  ZazUndoItem* s = list.head();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((std::array{s->x1, s->y1, s->x2, s->y2}), (std::array{0, 0, 4, 3}));
  // Whole is judged after limiting: -5 to 15 by -5 to 14 becomes 0 to 4 by 0 to 3, all of a 5 by 4
  // image. Both corners are inclusive.
  EXPECT_TRUE(s->whole);
  list.store(k.get(), nullptr, 3, -2, 9, 1, 0, 16);
  s = list.head();
  EXPECT_EQ((std::array{s->x1, s->y1, s->x2, s->y2}), (std::array{3, 0, 4, 1}));
  EXPECT_FALSE(s->whole);
  ASSERT_TRUE(s->raw24);
  EXPECT_EQ(s->raw24->size(), 2u * 2u * 3u);
  // Row y1 first, each row from x1: (3, 0), (4, 0), (3, 1), (4, 1).
  EXPECT_EQ((*s->raw24)[0], 3);
  // Byte 4 is the green of the second pixel, (4, 0); bytes 9 and 10 are red and green of the
  // fourth, (4, 1).
  EXPECT_EQ((*s->raw24)[4], 0);
  EXPECT_EQ((*s->raw24)[9], 4);
  EXPECT_EQ((*s->raw24)[10], 1);
}

TEST(UndoStore, ColourAndAlphaOfARectangleComeBack) {
  auto k = numberedKeeper(6, 5, {.raw24 = true, .alpha8 = true});
  UndoList list;
  list.store(k.get(), nullptr, 1, 1, 3, 2, 0, 16);
  // The whole picture is overwritten, not just the rectangle, so a restore that wrote outside 1..3
  // by 1..2 would show.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      paintRed(*k, x, y, 200);
      (*k->mutableAlpha8())[static_cast<std::size_t>(y) * 6 + x] = 9;
    }
  EXPECT_EQ(list.restore(k.get(), nullptr), k.get());
  EXPECT_TRUE(list.empty());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      EXPECT_EQ(red(*k, x, y), inside ? x : 200) << x << "," << y;
      EXPECT_EQ((*k->alpha8())[static_cast<std::size_t>(y) * 6 + x], inside ? x + 10 * y : 9);
    }
}

TEST(UndoStore, AnEightBitStepBringsBackItsIndicesAndPalette) {
  auto k = numberedKeeper(4, 4, {.raw8 = true}, 3);
  UndoList list;
  list.store(k.get(), nullptr, 0, 0, 1, 1, 0, 16);
  (*k->mutableRaw8())[0] = 99;
  // The step covers only 4 of 16 pixels, yet the full palette has to return with it, since the
  // indices mean nothing without their colours.
  std::fill(k->mutableRgb()->begin(), k->mutableRgb()->end(), std::uint8_t{1});
  list.restore(k.get(), nullptr);
  EXPECT_EQ((*k->raw8())[0], 3);
  EXPECT_EQ((*k->rgb())[5], 8);  // red of index 5 was 5 + seed
}

TEST(UndoStore, AStepOfAPlaneTheImageLostRestoresNothingAndGoes) {
  auto k = numberedKeeper(4, 4, {.raw8 = true});
  UndoList list;
  list.store(k.get(), nullptr, 0, 0, 1, 1, 0, 16);
  k->only24();
  ASSERT_FALSE(k->raw8());
  // Losing a plane does not make the step stale: the restore still returns the image and uses the
  // step up, but does not bring the plane back.
  EXPECT_EQ(list.restore(k.get(), nullptr), k.get());
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(k->raw8());
}

TEST(UndoStore, AMaskStepIsDroppedWhenTheMaskWentAndTheOlderStepComesBack) {
  auto k = numberedKeeper(4, 4, {.raw24 = true});
  auto mask = test::maskKeeper(4, 4, 0);
  UndoList list;
  list.store(k.get(), mask.get(), 0, 0, 0, 0, 0, 16);
  list.store(k.get(), mask.get(), 0, 0, 3, 3, 1, 16);
  paintRed(*k, 0, 0, 77);
  // One call does both: with no mask passed, the newer mask step is discarded and the search goes
  // on to the image step.
  EXPECT_EQ(list.restore(k.get(), nullptr), k.get());
  EXPECT_EQ(red(*k, 0, 0), 0);
  EXPECT_TRUE(list.empty());
}

TEST(UndoStore, AMaskStepGoesBackIntoTheMask) {
  auto k = numberedKeeper(4, 4, {.raw24 = true});
  auto mask = test::maskKeeper(4, 4, 0);
  UndoList list;
  list.store(k.get(), mask.get(), 1, 1, 2, 2, 1, 16);
  (*mask->mutableRaw8())[5] = 255;
  // Sample 5 of a mask 4 wide is (1, 1), inside the stored rectangle. The returned pointer tells
  // the caller which keeper changed.
  EXPECT_EQ(list.restore(k.get(), mask.get()), mask.get());
  EXPECT_EQ((*mask->raw8())[5], 0);
  // A step asked for the mask while there was none belongs to no mask that comes later.
  list.store(k.get(), nullptr, 0, 0, 3, 3, 1, 16);
  EXPECT_EQ(list.restore(k.get(), mask.get()), nullptr);
}

TEST(UndoStore, ALayerStepGoesBackIntoItsOwnLayerOnly) {
  auto k = numberedKeeper(8, 8, {.raw24 = true});
  auto a = numberedKeeper(4, 4, {.raw24 = true}), b = numberedKeeper(4, 4, {.raw24 = true});
  UndoList list;
  list.store(k.get(), nullptr, 0, 0, 0, 0, 0, 16);
  list.storeLayer(b.get(), 1, 1, 2, 2, 16);
  const std::uint8_t before = red(*b, 1, 1);
  paintRed(*b, 1, 1, 77);
  paintRed(*a, 1, 1, 77);
  paintRed(*k, 1, 1, 77);
  // Both layers are 4 by 4, so only the keeper's identity can pick the right one.
  EXPECT_EQ(list.restore(k.get(), nullptr, {a.get(), b.get()}), b.get());
  EXPECT_EQ(red(*b, 1, 1), before);
  EXPECT_EQ(red(*a, 1, 1), 77) << "another layer of the same size keeps its paint";
  EXPECT_EQ(red(*k, 1, 1), 77) << "the image keeps its paint";
  // A layer step whose layer is no longer on the canvas goes unwritten; the image step behind it comes back.
  list.storeLayer(a.get(), 0, 0, 3, 3, 16);
  paintRed(*k, 0, 0, 99);
  EXPECT_EQ(list.restore(k.get(), nullptr, {b.get()}), k.get());
  EXPECT_EQ(red(*a, 1, 1), 77);
  EXPECT_EQ(red(*k, 0, 0), 0);
  EXPECT_TRUE(list.empty());
}

TEST(UndoStore, StepsOfAChangedPictureAreDroppedUnwritten) {
  // Each change leaves the old steps describing pixels that are no longer there; restoring them
  // would write past the planes (the sanitizer build watches).
  const char* changes[] = {"crop", "rotate", "putImage", "open", "other keeper"};
  // Two steps are stored for each change, one partial and one whole, and a single restore must
  // discard both.
  for (const char* change : changes) {
    auto k = numberedKeeper(8, 6, {.raw24 = true, .alpha8 = true});
    auto other = numberedKeeper(8, 6, {.raw8 = true});
    UndoList list;
    list.store(k.get(), nullptr, 4, 3, 7, 5, 0, 16);
    list.store(k.get(), nullptr, 0, 0, 7, 5, 0, 16);
    image_keeper* target = k.get();
    std::string c = change;
    if (c == "crop") cropKeeper(*k, {0, 0, 2, 1});
    if (c == "rotate") turnKeeper(*k, Turn::RotateCW);
    if (c == "putImage") putImageInto(*k, *other);
    if (c == "open") k->noteReplaced();  // what a load does first
    // This keeper has the same size as the stored one, so matching dimensions alone must not let a
    // step through.
    if (c == "other keeper") target = other.get();
    // Holding the planes here means a write through a mutable accessor would have to make a copy,
    // which the comparison of handles below would reveal.
    auto before = k->planes();
    EXPECT_FALSE(list.anyFits(target, nullptr)) << change << ": nothing to undo";
    EXPECT_EQ(list.restore(target, nullptr), nullptr) << change;
    EXPECT_TRUE(list.empty()) << change;
    EXPECT_EQ(k->planes().raw24, before.raw24) << change;
  }
}

TEST(UndoStore, AStepBehindStaleOnesStillCountsAsSomethingToUndo) {
  auto k = numberedKeeper(8, 6, {.raw24 = true});
  auto layer = numberedKeeper(4, 4, {.raw24 = true});
  UndoList list;
  EXPECT_FALSE(list.anyFits(k.get(), nullptr));
  list.store(k.get(), nullptr, 0, 0, 1, 1, 0, 16);
  list.storeLayer(layer.get(), 0, 0, 1, 1, 16);
  EXPECT_TRUE(list.anyFits(k.get(), nullptr, {layer.get()}));
  // The layer left the canvas: its step is stale, the image step behind it is not.
  EXPECT_TRUE(list.anyFits(k.get(), nullptr));
  turnKeeper(*k, Turn::RotateCW);
  // Turning the image makes only the image step stale; the layer step still fits as long as its
  // layer is passed in.
  EXPECT_TRUE(list.anyFits(k.get(), nullptr, {layer.get()}));
  EXPECT_FALSE(list.anyFits(k.get(), nullptr));
  EXPECT_EQ(list.count(), 2) << "asking drops nothing";
}

TEST(UndoStore, AWholeImageStepSharesThePlanesAndAPaintLeavesItAlone) {
  auto k = numberedKeeper(6, 4, {.raw24 = true, .alpha8 = true});
  UndoList list;
  list.store(k.get(), nullptr, 0, 0, 5, 3, 0, 16);
  ZazUndoItem* s = list.head();
  EXPECT_EQ(s->raw24, k->raw24());
  EXPECT_EQ(s->alpha8, k->alpha8());
  // This extra hold keeps the plane alive after the restore has removed the step, so the handles
  // can still be compared.
  Plane8 shared = s->raw24;
  paintRed(*k, 2, 2, 250);
  EXPECT_NE(k->raw24(), shared);
  EXPECT_EQ((*shared)[(2 * 6 + 2) * 3], 2);
  EXPECT_EQ(k->alpha8(), s->alpha8);  // the plane nobody painted is still one
  list.restore(k.get(), nullptr);
  // Undoing a whole-image step hands the stored plane itself back, with no pixel copy.
  EXPECT_EQ(k->raw24(), shared);
  EXPECT_EQ(red(*k, 2, 2), 2);
}

TEST(UndoStore, RemoveUndoItemUnlinksFromTheMiddle) {
  auto k = numberedKeeper(8, 2, {.raw24 = true});
  UndoList list;
  for (int i = 0; i < 3; ++i) list.store(k.get(), nullptr, i, 0, i, 0, 0, 16);
  list.removeUndoItem(list.head()->next);
  EXPECT_EQ(stepsX1(list), (std::vector<int>{2, 0}));
  // This item lives on the stack and was never linked in, so the list must neither unlink nor free
  // it.
  ZazUndoItem stranger;
  list.removeUndoItem(&stranger);  // not ours: nothing happens
  EXPECT_EQ(list.count(), 2);
}

// A keeper without planes and a null keeper are treated alike: the store reports Nothing, and a
// restore on the still empty list returns null.
TEST(UndoStore, NothingIsStoredForAKeeperWithoutAnImage) {
  image_keeper empty;
  UndoList list;
  EXPECT_EQ(list.store(&empty, nullptr, 0, 0, 3, 3, 0, 16), UndoList::Stored::Nothing);
  EXPECT_EQ(list.store(nullptr, nullptr, 0, 0, 3, 3, 0, 16), UndoList::Stored::Nothing);
  EXPECT_EQ(list.restore(nullptr, nullptr), nullptr);
}
