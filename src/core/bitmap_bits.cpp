/*
 * Copies a rectangle of an image's pixel planes into a newly allocated buffer laid out for
 * drawing. bitmapBits first rejects rectangles it cannot serve, then sizes the rows and fills the
 * colour table, then copies pixel by pixel in the planes' own row order. A 48-bit plane is
 * preferred to a 24-bit one, and either to the 8-bit plane, which beside them only serves as a
 * mask.
 */
#include "core/bitmap_bits.h"

namespace k5 {

std::optional<BitmapBits> bitmapBits(const ImagePlanes& image, int x1, int y1, int x2, int y2) {
  if (!image.hasColour()) return std::nullopt;
  if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1 || x2 >= image.width || y2 >= image.height) return std::nullopt;
  BitmapBits out;
  const int columns = x2 - x1 + 1, rows = y2 - y1 + 1;
  // Rounds the width up to a multiple of 16: 16 columns stay 16, while 17 columns give (16 + 16) /
  // 16 * 16 = 32.
  const int padded = ((x2 - x1 + 16) / 16) * 16;
  const bool colour = image.raw24 || image.raw48;
  out.columns = columns;
  out.info.rowPixels = padded;
  out.info.rows = rows;
  out.info.bitsPerPixel = colour ? 24 : 8;
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<unsigned char>(i);
    out.info.table[static_cast<std::size_t>(i)] =
        image.palette ? pf::Colour{image.palette[i], image.palette[256 + i], image.palette[512 + i]} : pf::Colour{v, v, v};
  }
  const std::size_t bytesPerPixel = colour ? 3 : 1;
  const std::size_t rowBytes = static_cast<std::size_t>(padded) * bytesPerPixel;
  // The zero fill is what the padding and the extra last row keep, as the copy loop does not write
  // to them.
  out.bits.assign(rowBytes * static_cast<std::size_t>(rows + 1), 0);
  const auto width = static_cast<std::size_t>(image.width);
  for (int r = y1; r <= y2; ++r) {
    std::uint8_t* row = out.bits.data() + rowBytes * static_cast<std::size_t>(r - y1);
    for (int c = x1; c <= x2; ++c) {
      const std::size_t s = width * static_cast<std::size_t>(r) + static_cast<std::size_t>(c);
      std::uint8_t* p = row + static_cast<std::size_t>(c - x1) * bytesPerPixel;
      if (!colour) {
        *p = image.raw8[s];
        continue;
      }
      std::uint8_t red = 0, green = 0, blue = 0;
      if (image.raw48) {
        // Keeps the high byte of each 16-bit sample, so 0x80FF becomes 0x80.
        red = static_cast<std::uint8_t>(image.raw48[3 * s] >> 8);
        green = static_cast<std::uint8_t>(image.raw48[3 * s + 1] >> 8);
        blue = static_cast<std::uint8_t>(image.raw48[3 * s + 2] >> 8);
      } else {
        red = image.raw24[3 * s];
        green = image.raw24[3 * s + 1];
        blue = image.raw24[3 * s + 2];
      }
      // Beside a colour plane the 8-bit plane marks pixels: unmarked ones show white.
      if (image.raw8 && image.raw8[s] == 0) red = green = blue = 255;
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
  return out;
}

}  // namespace k5
