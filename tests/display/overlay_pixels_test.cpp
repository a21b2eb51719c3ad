#include "display/canvas/overlay_pixels.h"

#include <gtest/gtest.h>

#include <random>

#include "image/image_keeper.h"
#include "support/test_keepers.h"

using namespace k5;
using k5::test::numberedKeeper;

namespace {

std::vector<std::uint8_t> antsOf(const std::vector<std::uint8_t>& mask, int w, int h) {
  std::vector<std::uint8_t> ants(mask.size(), 0);
  figureAnts(mask.data(), ants.data(), w, h, 0, 0, w - 1, h - 1);
  return ants;
}

// Where the pixel (x, y) of the turned plane comes from in the old w × h plane.
std::pair<int, int> sourceOf(Turn t, int x, int y, int w, int h) {
  switch (t) {
    case Turn::RotateCW: return {w - 1 - y, x};
    case Turn::RotateCCW: return {y, h - 1 - x};
    case Turn::MirrorV: return {w - 1 - x, y};
    case Turn::MirrorH: return {x, h - 1 - y};
  }
  return {0, 0};
}

}  // namespace

TEST(FigureAnts, OutlinesOfSmallSelections) {
  struct Case {
    const char* what;
    int w, h;
    std::vector<std::pair<int, int>> selected;
    std::vector<std::pair<int, int>> outline;
  };
  std::vector<std::pair<int, int>> block, ring;
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) {
      block.push_back({x, y});
      if (x != 3 || y != 3) ring.push_back({x, y});
    }
  const Case cases[] = {
      {"the corner pixel alone", 5, 5, {{0, 0}}, {{0, 0}}},
      {"a 3 x 3 block in the middle", 7, 7, block, ring},
      {"a single row image", 4, 1, {{1, 0}, {2, 0}}, {{1, 0}, {2, 0}}},
      {"nothing selected", 3, 3, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(c.w) * c.h, 0), want(mask.size(), 0);
    for (auto [x, y] : c.selected) mask[static_cast<std::size_t>(y) * c.w + x] = 255;
    for (auto [x, y] : c.outline) want[static_cast<std::size_t>(y) * c.w + x] = 255;
    EXPECT_EQ(antsOf(mask, c.w, c.h), want) << c.what;
  }
}

TEST(FigureAnts, ARectanglePastTheMaskIsClippedFirst) {
  const int w = 9, h = 6;
  std::vector<std::uint8_t> mask(w * h, 0);
  for (int y = 1; y < 6; ++y)
    for (int x = 0; x < 5; ++x) mask[y * w + x] = 1;
  std::vector<std::uint8_t> ants(w * h, 0);
  figureAnts(mask.data(), ants.data(), w, h, -20, -20, w + 40, h + 40);
  EXPECT_EQ(ants, antsOf(mask, w, h));
  // A rectangle wholly outside the mask touches nothing.
  std::vector<std::uint8_t> untouched(w * h, 7);
  figureAnts(mask.data(), untouched.data(), w, h, w + 1, 0, w + 5, h - 1);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(w * h, 7));
}

TEST(FigureAnts, TheFastLoopAgreesWithThePlainOneOnRandomMasksAndRectangles) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 30);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
    for (auto& m : mask) m = random() % 4 ? static_cast<std::uint8_t>(random() % 3 ? 255 : 1) : 0;
    int x1 = static_cast<int>(random() % (w + 4)) - 2, y1 = static_cast<int>(random() % (h + 4)) - 2;
    int x2 = x1 + static_cast<int>(random() % (w + 2)), y2 = y1 + static_cast<int>(random() % (h + 2));
    std::vector<std::uint8_t> fast(mask.size(), 9), plain(mask.size(), 9);
    figureAnts(mask.data(), fast.data(), w, h, x1, y1, x2, y2);
    figureAntsPlain(mask.data(), plain.data(), w, h, x1, y1, x2, y2);
    ASSERT_EQ(fast, plain) << w << "x" << h << " rect " << x1 << "," << y1 << "-" << x2 << "," << y2;
  }
}

TEST(TurnKeeper, EveryPlaneKindMovesItsPixelsForEachTurn) {
  const Turn turns[] = {Turn::MirrorV, Turn::MirrorH, Turn::RotateCW, Turn::RotateCCW};
  const std::pair<int, int> sizes[] = {{3, 2}, {4, 3}, {1, 5}};
  for (auto [w, h] : sizes)
    for (Turn t : turns) {
      auto before = numberedKeeper(w, h, {.raw8 = true, .raw24 = true, .raw48 = true, .alpha8 = true, .alpha16 = true});
      auto k = numberedKeeper(w, h, {.raw8 = true, .raw24 = true, .raw48 = true, .alpha8 = true, .alpha16 = true});
      Plane8 oldRaw24 = k->raw24();
      ASSERT_TRUE(turnKeeper(*k, t));
      const int nw = turnSwapsSides(t) ? h : w, nh = turnSwapsSides(t) ? w : h;
      ASSERT_EQ(k->width(), nw);
      ASSERT_EQ(k->height(), nh);
      EXPECT_NE(k->raw24(), oldRaw24) << "written anew";
      EXPECT_EQ(*oldRaw24, *before->raw24()) << "the old plane is left alone";
      for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
          auto [sx, sy] = sourceOf(t, x, y, w, h);
          std::size_t i = static_cast<std::size_t>(y) * nw + x, j = static_cast<std::size_t>(sy) * w + sx;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ((*k->raw24())[3 * i + c], (*before->raw24())[3 * j + c]);
            ASSERT_EQ((*k->raw48())[3 * i + c], (*before->raw48())[3 * j + c]);
          }
          ASSERT_EQ((*k->raw8())[i], (*before->raw8())[j]);
          ASSERT_EQ((*k->alpha8())[i], (*before->alpha8())[j]);
          ASSERT_EQ((*k->alpha16())[i], (*before->alpha16())[j]);
        }
      EXPECT_EQ(*k->rgb(), *before->rgb());
    }
}

TEST(TurnKeeper, RotateCWOfThreeByTwoPutsTheOldCornersWhereTheyBelong) {
  auto k = numberedKeeper(3, 2, {.raw24 = true});
  ASSERT_TRUE(turnKeeper(*k, Turn::RotateCW));
  ASSERT_EQ(k->width(), 2);
  // Bottom-left is the old bottom-right (2, 0); top-right is the old top-left (0, 1).
  EXPECT_EQ((*k->raw24())[0], 2);
  EXPECT_EQ((*k->raw24())[1], 0);
  std::size_t topRight = (2 * 2 + 1) * 3;
  EXPECT_EQ((*k->raw24())[topRight], 0);
  EXPECT_EQ((*k->raw24())[topRight + 1], 1);
  EXPECT_GT(k->geometryChanges(), 0);
}

TEST(TurnKeeper, LargerPlanesTurnTheSameAsTheFormulaAcrossTiles) {
  const int w = 130, h = 67;
  auto k = numberedKeeper(w, h, {.alpha16 = true});
  Words before = *k->alpha16();
  ASSERT_TRUE(turnKeeper(*k, Turn::RotateCCW));
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < h; ++x) {
      auto [sx, sy] = sourceOf(Turn::RotateCCW, x, y, w, h);
      ASSERT_EQ((*k->alpha16())[static_cast<std::size_t>(y) * h + x], before[static_cast<std::size_t>(sy) * w + sx]);
    }
  for (Turn t : {Turn::MirrorV, Turn::MirrorH, Turn::RotateCW, Turn::RotateCCW}) {
    auto c = numberedKeeper(w, h, {.raw24 = true});
    Bytes colour = *c->raw24();
    ASSERT_TRUE(turnKeeper(*c, t));
    const int nw = c->width(), nh = c->height();
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        auto [sx, sy] = sourceOf(t, x, y, w, h);
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ((*c->raw24())[(static_cast<std::size_t>(y) * nw + x) * 3 + b],
                    colour[(static_cast<std::size_t>(sy) * w + sx) * 3 + b]);
      }
  }
  image_keeper empty;
  EXPECT_FALSE(turnKeeper(empty, Turn::MirrorV));
}

TEST(TurnNames, TheFourActionNames) {
  EXPECT_EQ(turnNamed("mirrorV"), Turn::MirrorV);
  EXPECT_EQ(turnNamed("rotateCCW"), Turn::RotateCCW);
  EXPECT_FALSE(turnNamed("rotatecw"));
}

TEST(MaskFloat, AlphaFollowsTheMaskAndBack) {
  Bytes mask{0, 255, 3}, rgb{1, 2, 3, 4, 5, 6, 7, 8, 9}, alpha{9, 9, 9};
  maskFloatAlphaFromMask(mask, rgb, alpha, 3);
  EXPECT_EQ(alpha, (Bytes{0, 255, 255}));
  EXPECT_EQ(rgb, (Bytes{255, 255, 255, 4, 5, 6, 7, 8, 9}));
  Bytes back(3, 7);
  maskFromMaskFloatAlpha(Bytes{0, 1, 200}, back, 3);
  EXPECT_EQ(back, (Bytes{0, 255, 255}));
  Bytes bgr{1, 2, 3, 4, 5, 6};
  bgrToRgb(bgr);
  EXPECT_EQ(bgr, (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST(PutRules, ColourAndAlphaFromThePickedKeeper) {
  struct Case {
    const char* what;
    test::KeeperPlanes picked;
    int pw, ph;
    PutResult image, alpha;
  };
  const Case cases[] = {
      {"8-bit over 24-bit", {.raw8 = true, .alpha16 = true}, 4, 3, PutResult::Done, PutResult::Done},
      {"48-bit", {.raw48 = true}, 4, 3, PutResult::Done, PutResult::NothingToPut},
      {"another size", {.raw24 = true, .alpha8 = true}, 3, 4, PutResult::OtherSize, PutResult::OtherSize},
  };
  for (const Case& c : cases) {
    auto bound = numberedKeeper(4, 3, {.raw24 = true, .alpha8 = true});
    auto picked = numberedKeeper(c.pw, c.ph, c.picked, 5);
    Plane8 oldRaw24 = bound->raw24();
    EXPECT_EQ(putImageInto(*bound, *picked), c.image) << c.what;
    EXPECT_EQ(putAlphaInto(*bound, *picked), c.alpha) << c.what;
    if (c.image != PutResult::Done) {
      EXPECT_EQ(bound->raw24(), oldRaw24) << c.what;
      EXPECT_FALSE(putRefusalText(c.image).empty());
      continue;
    }
    EXPECT_TRUE(bound->isTouched());
    if (c.picked.raw8) {
      EXPECT_FALSE(bound->raw24());
      ASSERT_TRUE(bound->raw8());
      EXPECT_EQ(*bound->raw8(), *picked->raw8());
      EXPECT_EQ(*bound->rgb(), *picked->rgb());
      EXPECT_FALSE(bound->alpha8());
      EXPECT_TRUE(bound->alpha16());
    }
    if (c.picked.raw48) {
      EXPECT_FALSE(bound->raw24());
      EXPECT_FALSE(bound->raw8());
      EXPECT_TRUE(bound->raw48());
      EXPECT_TRUE(bound->alpha8());
    }
  }
  auto self = numberedKeeper(2, 2, {.raw8 = true, .raw24 = true});
  EXPECT_EQ(putImageInto(*self, *self), PutResult::SameKeeper);
  EXPECT_TRUE(self->raw24());
  EXPECT_TRUE(self->raw8());
}

TEST(PlacedCopy, ASelectionCarriedOntoAnotherSizeKeepsItsPixelsAtTheOffset) {
  // Every pixel numbered, so each one's origin shows; offsets of a smaller, a larger (negative) and an
  // odd-sized target.
  auto numbered8 = [](int w, int h) {
    auto p = newPlane8(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < p->size(); ++i) (*p)[i] = static_cast<std::uint8_t>(1 + i % 250);
    return p;
  };
  struct Case {
    int sw, sh, w, h, dx, dy;
  } cases[] = {{4, 3, 8, 5, 2, 1}, {8, 5, 4, 3, -2, -1}, {3, 3, 4, 6, 0, 1}, {2, 2, 3, 3, 0, 0}};
  for (const Case& c : cases) {
    image_keeper mask;
    mask.setWidth(c.sw);
    mask.setHeight(c.sh);
    mask.setRaw8(numbered8(c.sw, c.sh));
    std::unique_ptr<image_keeper> placed(placedCopy(mask, c.w, c.h, c.dx, c.dy, true));
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->width(), c.w);
    ASSERT_EQ(placed->height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int sx = x - c.dx, sy = y - c.dy;
        const bool inside = sx >= 0 && sy >= 0 && sx < c.sw && sy < c.sh;
        EXPECT_EQ((*placed->raw8())[static_cast<std::size_t>(y * c.w + x)],
                  inside ? (*mask.raw8())[static_cast<std::size_t>(sy * c.sw + sx)] : 0)
            << c.sw << "x" << c.sh << " onto " << c.w << "x" << c.h << " at " << x << "," << y;
      }
  }

  // A mask float keeps every plane and its palette; outside the source it is white and clear.
  image_keeper f;
  f.setWidth(1);
  f.setHeight(1);
  f.setRaw8(newPlane8(1, 7));
  f.setRgb(newPlane8(kPaletteSize, 3));
  f.setRaw24(newPlane8(3, 9));
  f.setRaw48(newPlane16(3, 11));
  f.setAlpha8(newPlane8(1, 200));
  f.setAlpha16(newPlane16(1, 50000));
  std::unique_ptr<image_keeper> g(placedCopy(f, 2, 1, 1, 0, false));
  ASSERT_TRUE(g);
  EXPECT_EQ(*g->raw8(), (Bytes{255, 7}));
  EXPECT_EQ(*g->raw24(), (Bytes{255, 255, 255, 9, 9, 9}));
  EXPECT_EQ(*g->raw48(), (Words{65535, 65535, 65535, 11, 11, 11}));
  EXPECT_EQ(*g->alpha8(), (Bytes{0, 200}));
  EXPECT_EQ(*g->alpha16(), (Words{0, 50000}));
  ASSERT_TRUE(g->rgb());
  EXPECT_EQ(g->rgb()->size(), kPaletteSize);
  EXPECT_EQ((*g->rgb())[0], 3);
  // A source shorter than its size says is refused, not read past.
  image_keeper shortMask;
  shortMask.setWidth(10);
  shortMask.setHeight(10);
  shortMask.setRaw8(newPlane8(5));
  EXPECT_EQ(placedCopy(shortMask, 20, 20, 5, 5, true), nullptr);
}
