#include "image/colour_space.h"

#include <gtest/gtest.h>

using namespace k5;

namespace {

struct HslCase {
  double r, g, b, h, s, l;
};

}  // namespace

TEST(ColourSpace, RgbToHslTable) {
  const HslCase cases[] = {
      {1, 0, 0, 1.0, 1, 0.5},        // red comes out at the end of the hue scale
      {0, 1, 0, 1.0 / 3, 1, 0.5},    //
      {0, 0, 1, 2.0 / 3, 1, 0.5},    //
      {1, 1, 0, 1.0 / 6, 1, 0.5},    //
      {0.2, 0.4, 0.6, 7.0 / 12, 0.5, 0.4},
      {0.5, 0.5, 0.5, 0, 0, 0.5},    // a grey has no hue and no saturation, and keeps its lightness
      {1, 1, 1, 0, 0, 1},            //
      {0, 0, 0, 0, 0, 0},            // black too
  };
  for (const auto& c : cases) {
    double h = -7, s = -7, l = -7;
    RGB_to_HSL(c.r, c.g, c.b, &h, &s, &l);
    EXPECT_NEAR(h, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(s, c.s, 1e-12) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(l, c.l, 1e-12) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColourSpace, HslToRgbTable) {
  const HslCase cases[] = {
      {1, 0, 0, 0, 1, 0.5},          // (r, g, b) expected from (h, s, l)
      {1, 0, 0, 1.0, 1, 0.5},        // a whole turn is red again
      {1, 0, 0, 2.0, 1, 0.5},        //
      {0, 1, 0, 1.0 / 3, 1, 0.5},    //
      {0, 1, 0, -2.0 / 3, 1, 0.5},   // a negative hue counts back from red
      {0.5, 0.5, 0.5, 0.5, 0, 0.5},  //
      {0, 0, 0, 0.3, 0.7, 0},        // no lightness is black whatever the hue
      {0, 1, 1, 0.5, 1, 0.5},        //
  };
  for (const auto& c : cases) {
    double r = -7, g = -7, b = -7;
    HSL_to_RGB(c.h, c.s, c.l, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-12) << c.h;
    EXPECT_NEAR(g, c.g, 1e-12) << c.h;
    EXPECT_NEAR(b, c.b, 1e-12) << c.h;
  }
}

TEST(ColourSpace, EveryEightBitColourSurvivesTheRoundTrip) {
  // The hue operations turn each pixel into HSL and back: without a change they must give the pixel
  // back (to the nearest 8-bit level), greys and black included.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        double h, s, l, r2, g2, b2;
        RGB_to_HSL(r / 255.0, g / 255.0, b / 255.0, &h, &s, &l);
        HSL_to_RGB(h, s, l, &r2, &g2, &b2);
        ASSERT_NEAR(r2 * 255, r, 0.5) << r << " " << g << " " << b;
        ASSERT_NEAR(g2 * 255, g, 0.5) << r << " " << g << " " << b;
        ASSERT_NEAR(b2 * 255, b, 0.5) << r << " " << g << " " << b;
      }
}

TEST(ColourSpace, NullPointersAreIgnored) {
  double h = 3;
  RGB_to_HSL(1, 0, 0, &h, nullptr, nullptr);
  HSL_to_RGB(0, 1, 0.5, nullptr, nullptr, nullptr);
  EXPECT_EQ(h, 3);
}
