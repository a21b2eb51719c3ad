// What the new-image window makes, without its window: the size fields, the palettes and the planes.
#include "options/new_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/geometry.h"
#include "support/allocation_limit.h"

using namespace k5;

namespace {

// The value's type comes from the plane alone, so a caller's number converts to the sample type. A
// missing plane fails, and the size is checked first because all_of accepts an empty range.
template <class Plane>
bool allAre(const Plane& p, std::size_t samples, typename Plane::element_type::value_type value) {
  return p && p->size() == samples && std::all_of(p->begin(), p->end(), [&](auto v) { return v == value; });
}

// Whether every pixel of three samples is (a, b, c).
template <class Plane, class T>
bool everyPixelIs(const Plane& p, std::size_t pixels, T a, T b, T c) {
  // Checking the size first keeps the indexing below in range and also catches a plane that is too
  // long. The three values share the type T, so callers spell out the sample type of each.
  if (!p || p->size() != pixels * 3) return false;
  for (std::size_t i = 0; i < pixels; ++i)
    if ((*p)[3 * i] != a || (*p)[3 * i + 1] != b || (*p)[3 * i + 2] != c) return false;
  return true;
}

// Sizes go in unchecked, without passing through newImageSide, so a test can hand buildNewImage a
// side outside the limits.
NewImageRequest request(int w, int h, NewImageDepth depth, NewImageAlpha alpha, pf::Colour colour,
                        NewImagePalette palette = NewImagePalette::Rgb332) {
  NewImageRequest r;
  r.width = w;
  r.height = h;
  r.depth = depth;
  r.alpha = alpha;
  r.palette = palette;
  r.red = colour.red;
  r.green = colour.green;
  r.blue = colour.blue;
  return r;
}

}  // namespace

TEST(NewImage, SizeFieldsAreReadAsTheirLeadingNumberWithinLimits) {
  struct Case {
    const char* text;
    int side;
  };
  // Reading stops at the first character that is no digit: "3 00" is 3 and is then raised to 8.
  // Text without a number also gives 8, and a number too long for any integer gives the upper
  // limit instead of wrapping round.
  const Case cases[] = {{"640", 640}, {"12ab", 12},  {"", 8},       {"abc", 8},      {"-5", 8},         {"7", 8},
                        {"8", 8},     {"5000", 4096}, {"4096", 4096}, {"  300", 300}, {"+20", 20},      {"99999999999999", 4096},
                        {"3 00", 8},  {"0", 8}};
  for (const Case& c : cases) EXPECT_EQ(newImageSide(c.text), c.side) << '"' << c.text << '"';
}

TEST(NewImage, PalettesAndTheEntryNearestTheBackground) {
  Plane8 rgb = rgb332Palette();
  ASSERT_TRUE(rgb && rgb->size() == kPaletteSize);
  // The palette holds 256 reds, then 256 greens, then 256 blues. Index 182 is binary 10 110 110:
  // red in the low three bits is 6, green 6 and blue 2, giving 6 x 36 = 216 twice and 2 x 85 =
  // 170.
  EXPECT_EQ((*rgb)[182], 216);
  EXPECT_EQ((*rgb)[256 + 182], 216);
  EXPECT_EQ((*rgb)[512 + 182], 170);
  // The top red level is 7 x 36 = 252, not 255, while the top blue level is 3 x 85 = 255.
  EXPECT_EQ((*rgb)[255], 252);
  EXPECT_EQ((*rgb)[512 + 255], 255);
  Plane8 grey = greyPalette();
  ASSERT_TRUE(grey);
  EXPECT_EQ((*grey)[77], 77);
  EXPECT_EQ((*grey)[512 + 200], 200);
  struct Case {
    pf::Colour colour;
    NewImagePalette palette;
    int index;
  };
  // For 200 the red levels nearby are 180 and 216, and 216 is closer; blue 170 beats 255, hence
  // 182. Pure blue among greys gives 85 because squared distances decide: 2 x 85² + 170² = 43350,
  // against 65025 for black.
  const Case cases[] = {{{200, 200, 200}, NewImagePalette::Rgb332, 182}, {{255, 255, 255}, NewImagePalette::Rgb332, 255},
                        {{0, 0, 0}, NewImagePalette::Rgb332, 0},         {{255, 0, 0}, NewImagePalette::Rgb332, 7},
                        {{0, 0, 255}, NewImagePalette::Rgb332, 192},     {{200, 200, 200}, NewImagePalette::Grey, 200},
                        {{0, 0, 255}, NewImagePalette::Grey, 85}};
  for (const Case& c : cases) {
    NewImage image = buildNewImage(request(13, 9, NewImageDepth::Bits8, NewImageAlpha::Bits8, c.colour, c.palette));
    ASSERT_TRUE(image.made());
    EXPECT_TRUE(allAre(image.planes.raw8, 13 * 9, static_cast<std::uint8_t>(c.index))) << c.index;
    ASSERT_TRUE(image.planes.rgb);
    // The indices mean nothing without their colours, so an 8-bit image has to carry the very
    // palette its index was looked up in.
    EXPECT_EQ(*image.planes.rgb, c.palette == NewImagePalette::Grey ? *grey : *rgb);
    EXPECT_FALSE(image.planes.raw24 || image.planes.raw48);
  }
}

TEST(NewImage, EveryDepthAndOpacityFillsItsPlanes) {
  // 24 bits, an odd size: every pixel the background.
  NewImage rgb = buildNewImage(request(1001, 9, NewImageDepth::Bits24, NewImageAlpha::None, {10, 20, 30}));
  ASSERT_TRUE(rgb.made());
  EXPECT_EQ(rgb.width, 1001);
  EXPECT_EQ(rgb.height, 9);
  // 1001 x 9 is 9009 pixels or 27027 samples, an odd number, so a fill that works in larger units
  // has a remainder to finish.
  EXPECT_TRUE(everyPixelIs(rgb.planes.raw24, 9009, std::uint8_t{10}, std::uint8_t{20}, std::uint8_t{30}));
  EXPECT_FALSE(rgb.planes.raw8 || rgb.planes.raw48 || rgb.planes.rgb);
  // "None" still makes an opaque 8-bit plane: the program's images carry their opacity.
  EXPECT_TRUE(allAre(rgb.planes.alpha8, 9009, std::uint8_t{255}));
  EXPECT_FALSE(rgb.planes.alpha16);
  // 48 bits: each component × 257, a grey in one fill and a colour a block at a time (past a block).
  NewImage grey48 = buildNewImage(request(64, 48, NewImageDepth::Bits48, NewImageAlpha::Bits8, {200, 200, 200}));
  ASSERT_TRUE(grey48.made());
  // 200 x 257 = 51400. The factor maps 255 to 65535, so full brightness stays full brightness.
  EXPECT_TRUE(allAre(grey48.planes.raw48, 64 * 48 * 3, std::uint16_t{51400}));
  EXPECT_TRUE(allAre(grey48.planes.alpha8, 64 * 48, std::uint8_t{255}));
  NewImage colour48 = buildNewImage(request(300, 200, NewImageDepth::Bits48, NewImageAlpha::Bits16, {1, 2, 255}));
  ASSERT_TRUE(colour48.made());
  // Three different components show a wrong order or a block starting in the middle of a pixel,
  // which a grey would hide.
  EXPECT_TRUE(everyPixelIs(colour48.planes.raw48, 60000, std::uint16_t{257}, std::uint16_t{514}, std::uint16_t{65535}));
  EXPECT_TRUE(allAre(colour48.planes.alpha16, 60000, std::uint16_t{65535}));
  EXPECT_FALSE(colour48.planes.alpha8 || colour48.planes.raw24 || colour48.planes.rgb);
  // Sizes out of range are held to 8 … 4096.
  NewImage small = buildNewImage(request(2, 5000, NewImageDepth::Bits8, NewImageAlpha::Bits8, {0, 0, 0}));
  EXPECT_EQ(small.width, 8);
  EXPECT_EQ(small.height, 4096);
}

TEST(NewImage, AnImageTheMemoryCannotHoldIsNotMade) {
  NewImage image;
  {
    // The limit is 64 MiB, and the colour plane needs 4096 x 4096 x 6 bytes = 96 MiB. The block
    // ends the limit before the checks, which may allocate themselves.
    test::LargeAllocationsFail fail(64u << 20);
    image = buildNewImage(request(4096, 4096, NewImageDepth::Bits48, NewImageAlpha::Bits16, {1, 2, 3}));
  }
  EXPECT_FALSE(image.made());
  EXPECT_EQ(image.error, "Not enough memory for a new 4096 x 4096 image.");
  EXPECT_FALSE(image.planes.raw48 || image.planes.alpha16 || image.planes.alpha8);
  // The opacity plane alone too big: the colour plane made before it goes as well.
  {
    // The 8-bit plane takes 16 MiB, exactly the limit, and the 16-bit opacity plane 32 MiB, so the
    // failure comes at the second plane.
    test::LargeAllocationsFail fail(16u << 20);
    image = buildNewImage(request(4096, 4096, NewImageDepth::Bits8, NewImageAlpha::Bits16, {1, 2, 3}));
  }
  EXPECT_FALSE(image.made());
  // A failed image holds no plane at all, so a caller never meets colour without opacity.
  EXPECT_FALSE(image.planes.raw8 || image.planes.rgb || image.planes.alpha16);
}
