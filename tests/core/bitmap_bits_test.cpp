/*
 * Checks how bitmapBits turns part of an image into rows for a 24-bit or 8-bit bitmap. The tests
 * hand it bare planes on the stack and compare single bytes of the result, and an area or image it
 * cannot serve gives an empty optional.
 */
#include "core/bitmap_bits.h"

#include <gtest/gtest.h>

using namespace k5;

TEST(BitmapBits, RowsArePaddedTo16PixelsInBlueGreenRedOrder) {
  std::uint8_t rgb[3] = {10, 20, 30};
  ImagePlanes image;
  image.width = image.height = 1;
  image.raw24 = rgb;
  auto bits = bitmapBits(image, 0, 0, 0, 0);
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->info.rowPixels, 16);
  EXPECT_EQ(bits->info.bitsPerPixel, 24);
  // A padded row is 16 pixels of 3 bytes, 48 in all, even for an image one pixel wide.
  EXPECT_EQ(bits->bits.size(), 48u * 2);  // one row and the spare one
  EXPECT_EQ(bits->bits[0], 30);
  EXPECT_EQ(bits->bits[1], 20);
  EXPECT_EQ(bits->bits[2], 10);
  EXPECT_EQ(bits->bits[3], 0);
  EXPECT_EQ(bitmapBits(image, 0, 0, 1, 0), std::nullopt);  // outside the image
}

TEST(BitmapBits, PalettesGreyLevelsDeepSamplesAndMarks) {
  std::uint8_t index[2] = {5, 0};
  std::uint8_t palette[768] = {};
  // Red, green and blue lie 256 bytes apart, so these three writes make entry 5 the colour 10, 20,
  // 30.
  palette[5] = 10;
  palette[256 + 5] = 20;
  palette[512 + 5] = 30;
  ImagePlanes image;
  image.width = 2;
  image.height = 1;
  image.raw8 = index;
  image.palette = palette;
  auto bits = bitmapBits(image, 0, 0, 1, 0);
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->info.bitsPerPixel, 8);
  EXPECT_EQ(bits->info.table[5], (pf::Colour{10, 20, 30}));
  EXPECT_EQ(bits->bits[0], 5);

  image.palette = nullptr;  // an 8-bit image without a palette is grey, not black
  bits = bitmapBits(image, 0, 0, 1, 0);
  EXPECT_EQ(bits->info.table[200], (pf::Colour{200, 200, 200}));

  std::uint16_t deep[6] = {0xFFFF, 0x00FF, 0x8000, 1, 2, 3};
  ImagePlanes wide;
  wide.width = 2;
  wide.height = 1;
  wide.raw48 = deep;
  wide.raw8 = index;  // marks the first pixel; the second is unmarked and shows white
  bits = bitmapBits(wide, 0, 0, 1, 0);
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->info.bitsPerPixel, 24);
  // The high byte of each sample is kept: 0xFFFF gives 255, 0x00FF gives 0 and 0x8000 gives 128,
  // stored blue first.
  EXPECT_EQ(std::vector<int>(bits->bits.begin(), bits->bits.begin() + 6), (std::vector<int>{128, 0, 255, 255, 255, 255}));

  EXPECT_EQ(bitmapBits(ImagePlanes{}, 0, 0, 0, 0), std::nullopt);
}
