#include "display/canvas/cell_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/image_keeper.h"

using namespace k5;

namespace {

std::unique_ptr<image_keeper> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto k = std::make_unique<image_keeper>();
  k->setWidth(w), k->setHeight(h);
  auto p = newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p->size(); i += 3) (*p)[i] = r, (*p)[i + 1] = g, (*p)[i + 2] = b;
  k->setRaw24(p);
  return k;
}

std::vector<std::uint8_t> buffer(const CellFit& f) { return std::vector<std::uint8_t>(f.paddedWidth * 3 * f.height, 7); }

}  // namespace

TEST(CellDraw, FitsAndCentresTheImage) {
  CellFit f = fitCell(70, 70, 35, 70);
  EXPECT_EQ(f.width, 35);
  EXPECT_EQ(f.height, 70);
  EXPECT_EQ(cellPlacement({100, 200}, 70, 70, f), (pf::Rect{117, 200, 35, 70}));
  EXPECT_EQ(fitCell(70, 70, 1, 200).width, 1);
  EXPECT_EQ(fitCell(140, 140, 6000, 4000).height, 93);
  EXPECT_EQ(fitCell(70, 70, 0, 0).width, 1);
}

TEST(CellDraw, ColourOverWhiteByOpacityAndAlphaAsGrey) {
  auto k = solid(10, 10, 200, 100, 0);
  k->setAlpha8(newPlane8(100, 128));
  CellFit f = fitCell(35, 35, 10, 10);
  auto out = buffer(f);
  ASSERT_TRUE(drawCell(f, *k, 10, 10, true, out.data()));
  // 200 × a + (1 − a) × 255 with a = 128 / 255
  EXPECT_EQ(out[2], static_cast<std::uint8_t>(200 * (128 / 255.0f) + (1 - 128 / 255.0f) * 255.0f));
  EXPECT_EQ(out[0], static_cast<std::uint8_t>((1 - 128 / 255.0f) * 255.0f));
  ASSERT_TRUE(drawCell(f, *k, 10, 10, false, out.data()));
  EXPECT_EQ(out[0], 128);
  // Without an opacity plane the alpha view is opaque white, not the old picture.
  auto opaque = solid(10, 10, 1, 2, 3);
  ASSERT_TRUE(drawCell(f, *opaque, 10, 10, false, out.data()));
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[(34 * f.paddedWidth + 34) * 3 + 2], 255);
  // No colour plane: nothing drawn.
  image_keeper none;
  none.setWidth(10), none.setHeight(10);
  EXPECT_FALSE(drawCell(f, none, 10, 10, true, out.data()));
}

TEST(CellDraw, PlaceholderFillsA140Cell) {
  image_keeper q;
  q.beQZ(false);
  CellFit f = fitCell(140, 140, 140, 140);
  auto out = buffer(f);
  ASSERT_TRUE(drawCell(f, q, 140, 140, true, out.data()));
  for (int i : {0, 70 * 144 + 70, 139 * 144 + 139}) {
    EXPECT_GE(out[i * 3], 160) << i;
    EXPECT_LE(out[i * 3], 255) << i;
  }
}

TEST(CellDraw, LayerPreviewShowsTheLayerWhereItLiesInTheImage) {
  // A 10 × 10 layer at (50, 0) of a 100 × 100 image, in a 35 cell.
  auto layer = solid(10, 10, 0, 0, 0);
  CellFit big = fitCell(35, 35, 100, 100);
  auto out = buffer(big);
  ASSERT_TRUE(drawLayerPreview(big, *layer, 50, 0, out.data()));
  EXPECT_EQ(out[(0 * big.paddedWidth + 0) * 3], 255);  // left of the layer: white
  EXPECT_EQ(out[(1 * big.paddedWidth + 18) * 3], 0);   // 18 × 100/35 = 51.4: inside
  EXPECT_EQ(out[(10 * big.paddedWidth + 18) * 3], 255);  // above it
}

// A cell drawn ahead from planes alone is the cell the canvas would draw, whatever the planes, and
// it fills the buffer it was given.
TEST(CellDraw, ACellDrawnAheadIsTheCellDrawnFromTheKeeper) {
  auto k = solid(300, 200, 10, 20, 30);
  for (std::size_t i = 0; i < k->raw24()->size(); i += 7) (*k->mutableRaw24())[i] = static_cast<std::uint8_t>(i);
  k->setAlpha8(newPlane8(300 * 200, 200));
  for (bool imageShown : {true, false}) {
    SCOPED_TRACE(imageShown);
    std::vector<std::uint8_t> given;
    given.reserve(140 * 140 * 4);
    const std::uint8_t* storage = given.data();
    std::optional<CellPicture> p = renderCell(140, 140, k->planes(), 300, 200, imageShown, std::move(given));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pixels.data(), storage) << "drawn into the buffer given";
    ASSERT_EQ(p->fit.width, 140);
    ASSERT_EQ(p->fit.height, 93);
    std::vector<std::uint8_t> direct(140 * 93 * 4), copied(140 * 93 * 4);
    ASSERT_TRUE(drawCell(p->fit, *k, 300, 200, imageShown, PixelRows{direct.data(), 140 * 4, 4}));
    ASSERT_TRUE(p->copyTo(PixelRows{copied.data(), 140 * 4, 4}));
    EXPECT_EQ(copied, direct);
  }
  image_keeper none;
  EXPECT_FALSE(renderCell(140, 140, none.planes(), 10, 10, true));
}
