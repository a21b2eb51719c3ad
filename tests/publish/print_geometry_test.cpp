// The print window's arithmetic: printed sizes on a page, the preview's boxes, "Resize:" and "Reset",
// the fields' texts; and the printed picture's area average.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/print_geometry.h"
#include "publish/print_picture.h"

using namespace k5;

namespace {

TEST(PrintGeometry, PrintedSizeFitsTheImageIntoThePagesLargestSquare) {
  struct Case {
    pf::Size image, page;
    float coverage;
    pf::Size printed;
  };
  const Case cases[] = {
      // Single-precision 0.95 is 0.949999988: 2400 × it is cut to 2279, 1800 × it to 1709.
      {{400, 300}, {2400, 3300}, 0.95f, {2279, 1709}},
      {{300, 400}, {2400, 3300}, 0.95f, {1709, 2279}},
      {{500, 500}, {2400, 3300}, 0.95f, {2279, 2279}},
      {{400, 300}, {3300, 2400}, 0.95f, {2279, 1709}},  // landscape: the square is as wide as the page is high
      {{1200, 800}, {2550, 3450}, 0.95f, {2422, 1614}},
      {{400, 300}, {2400, 3300}, 1.0f, {2400, 1800}},
      {{1, 1000}, {2550, 3450}, 0.95f, {1, 2422}},  // w = 2550 / 1000 = 2, 2 × 0.95 is cut to 1
  };
  for (const Case& c : cases) {
    const pf::Size got = printedSize(c.image, c.page, c.coverage);
    EXPECT_EQ(got, c.printed) << c.image.width << "x" << c.image.height << " on " << c.page.width << "x" << c.page.height
                              << ": " << got.width << "x" << got.height;
  }
  EXPECT_EQ(printedSize({0, 10}, {2550, 3450}, 0.95f), (pf::Size{0, 0}));
}

TEST(PrintGeometry, EmbeddedSizeIsTheSmallerOfOwnAndPrinted) {
  EXPECT_EQ(embeddedSize({1200, 800}, {2422, 1614}), (pf::Size{1200, 800}));
  EXPECT_EQ(embeddedSize({6000, 4000}, {2422, 1614}), (pf::Size{2422, 1614}));
  EXPECT_EQ(embeddedSize({1, 1000}, {1, 2422}), (pf::Size{1, 1000}));
}

TEST(PrintGeometry, PreviewBoxesOfPagesAndImages) {
  // Without a printer the page is 2550 × 3450: a white box of 94 × 128 preview pixels.
  EXPECT_EQ(previewPageBox({2550, 3450}), (pf::Size{94, 128}));
  EXPECT_EQ(previewPageBox({3450, 2550}), (pf::Size{128, 94}));
  EXPECT_EQ(previewPageBox({2400, 2400}), (pf::Size{128, 128}));
  // Each axis is fitted to the page box's own side: a wide image on an upright page is taller than
  // its share (the preview is no scaled copy of the printout).
  const pf::Size page = previewPageBox({2550, 3450});
  EXPECT_EQ(previewImageBox({400, 300}, page, 0.95f), (pf::Size{89, 91}));  // w = 94, h = 300 × 128 / 400 = 96
  EXPECT_EQ(previewImageBox({300, 400}, page, 0.95f), (pf::Size{66, 121}));  // w = 300 × 94 / 400 = 70, h = 128
  EXPECT_EQ(previewImageBox({500, 500}, page, 1.0f), (pf::Size{94, 128}));
  // Centred on (64, 64); the halves are whole numbers before the factor.
  EXPECT_EQ(previewImageRect({89, 91}, 1.0f), (pf::Rect{20, 19, 88, 90}));
  EXPECT_EQ(previewImageRect({89, 91}, 0.5f), (pf::Rect{42, 41, 44, 45}));
  EXPECT_EQ(previewImageRect({100, 100}, 2.0f), (pf::Rect{-36, -36, 200, 200}));
}

TEST(PrintGeometry, ResizeMultipliesAndResetFollowsTheFactor) {
  Resized once = resizeBy(1.0f, "50");
  EXPECT_FLOAT_EQ(once.multiplier, 0.5f);
  EXPECT_EQ(once.stored, "0.5");
  EXPECT_TRUE(once.resetEnabled);
  Resized twice = resizeBy(once.multiplier, "50");
  EXPECT_FLOAT_EQ(twice.multiplier, 0.25f);
  EXPECT_EQ(twice.stored, "0.25");
  EXPECT_TRUE(twice.resetEnabled);
  // 1.00 up to 2.00 keeps "Reset" disabled.
  Resized grown = resizeBy(1.0f, "150");
  EXPECT_EQ(grown.stored, "1.5");
  EXPECT_FALSE(grown.resetEnabled);
  EXPECT_TRUE(resizeBy(1.0f, "200").resetEnabled);
  // A field that is not exactly one number counts as 100 %.
  EXPECT_EQ(resizeBy(0.5f, "abc").stored, "0.5");
  EXPECT_EQ(resizeBy(0.5f, "50x").stored, "0.5");
  EXPECT_FALSE(resizeBy(1.0f, "").resetEnabled);
}

TEST(PrintGeometry, FieldTextsAndTheirNoNumberRules) {
  struct Percent {
    const char* text;
    bool allowed;
  };
  for (const Percent& p : {Percent{"1", true}, Percent{"1000", true}, Percent{"1001", false}, Percent{"0.5", false},
                           Percent{" 50 ", true}, Percent{"abc", false}, Percent{"", false}, Percent{"12x", false},
                           Percent{"inf", false}, Percent{"0x10", false}, Percent{"1e2", true}})
    EXPECT_EQ(resizeAllowed(p.text), p.allowed) << '"' << p.text << '"';

  struct Copies {
    const char* text;
    int copies;
  };
  for (const Copies& c : {Copies{"0", 1}, Copies{"250", 100}, Copies{"x", 1}, Copies{"", 1}, Copies{"3", 3},
                          Copies{"-4", 1}, Copies{"7 copies", 7}, Copies{"99999999999999999999", 100}})
    EXPECT_EQ(copiesFrom(c.text), c.copies) << '"' << c.text << '"';

  EXPECT_FLOAT_EQ(multiplierFrom("abc"), 1.0f);
  EXPECT_FLOAT_EQ(multiplierFrom("0.25"), 0.25f);
  // A coverage outside 0 < c <= 1, or none, counts as 0.95.
  for (const char* text : {"abc", "", "0", "-0.5", "1.5", "nan"}) EXPECT_FLOAT_EQ(coverageFrom(text), 0.95f) << text;
  EXPECT_FLOAT_EQ(coverageFrom("1"), 1.0f);
  EXPECT_FLOAT_EQ(coverageFrom("0.5"), 0.5f);
}

Planes rgbPlanes(int w, int h, const std::vector<std::uint8_t>& rgb) {
  Planes p;
  p.raw24 = std::make_shared<Bytes>(rgb.begin(), rgb.end());
  (void)w, (void)h;
  return p;
}

TEST(PrintPicture, RowsComeFromTheTopAndKeepTheirSizeWhenNotReduced) {
  // 2 × 2, rows bottom-up: bottom row red, green; top row blue, white.
  const Planes p = rgbPlanes(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  auto picture = printPicture(p, 2, 2, {10, 10});  // never enlarged
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 2);
  EXPECT_EQ(picture->rgb, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
}

TEST(PrintPicture, ReductionIsTheExactAreaAverage) {
  // 3 × 1 to 2 × 1: each output covers one and a half source pixels.
  const Planes p = rgbPlanes(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180});
  auto picture = printPicture(p, 3, 1, {2, 1});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->rgb, (std::vector<std::uint8_t>{30, 30, 30, 150, 150, 150}));  // (0 + 45) / 1.5, (45 + 180) / 1.5
  // 2 × 4 to 1 × 2: rows from the top, each the mean of its four samples.
  const Planes q = rgbPlanes(2, 4, {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 100, 0, 0, 100, 0, 0, 200, 0, 0, 200, 0, 0});
  auto half = printPicture(q, 2, 4, {1, 2});
  ASSERT_TRUE(half);
  EXPECT_EQ(half->rgb, (std::vector<std::uint8_t>{150, 0, 0, 25, 0, 0}));
}

TEST(PrintPicture, PalettesDeepPlanesAndMissingPlanes) {
  Planes indexed;
  indexed.raw8 = std::make_shared<Bytes>(Bytes{1, 2});
  indexed.rgb = std::make_shared<Bytes>(kPaletteSize, 0);
  (*indexed.rgb)[1] = 200, (*indexed.rgb)[256 + 2] = 100;
  auto a = printPicture(indexed, 2, 1, {2, 1});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rgb, (std::vector<std::uint8_t>{200, 0, 0, 0, 100, 0}));
  Planes grey;
  grey.raw8 = std::make_shared<Bytes>(Bytes{7, 9});
  EXPECT_EQ(printPicture(grey, 2, 1, {2, 1})->rgb, (std::vector<std::uint8_t>{7, 7, 7, 9, 9, 9}));
  Planes deep;
  deep.raw48 = std::make_shared<Words>(Words{0xff00, 0x1234, 0x00ff});
  EXPECT_EQ(printPicture(deep, 1, 1, {1, 1})->rgb, (std::vector<std::uint8_t>{0xff, 0x12, 0x00}));
  EXPECT_FALSE(printPicture(Planes{}, 2, 2, {2, 2}));
  Planes shortPlane;
  shortPlane.raw24 = std::make_shared<Bytes>(5);
  EXPECT_FALSE(printPicture(shortPlane, 2, 2, {2, 2}));
}

}  // namespace
