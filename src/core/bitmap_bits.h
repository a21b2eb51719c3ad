#pragma once
// An image rectangle turned into rows of bits to draw: 8-bit indices with a colour table, or 24-bit
// blue-green-red pixels, rows from the bottom up, each row padded to a multiple of 16 pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/shell_links.h"
#include "platform/gfx/gc.h"

namespace k5 {

struct BitmapBits {
  pf::BitsInfo info;
  std::vector<std::uint8_t> bits;  // info.rows + 1 rows of info.rowPixels pixels
  int columns = 0;                 // the rectangle's width; the rest of a row is padding
};

// The inclusive rectangle x1..x2, y1..y2 of the image. Nothing when the image has no colour plane or
// the rectangle does not lie inside it. An 8-bit image without a palette draws as grey levels.
std::optional<BitmapBits> bitmapBits(const ImagePlanes& image, int x1, int y1, int x2, int y2);

}  // namespace k5
