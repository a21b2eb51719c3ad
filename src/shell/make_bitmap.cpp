/*
 * Turns a rectangle of image planes into bits once, then stretches them either into the caller's
 * drawing context or into a bitmap made here.
 */
#include "shell/make_bitmap.h"

#include "core/bitmap_bits.h"

namespace k5 {

std::optional<pf::Bitmap> makeBitmap(const ImagePlanes& planes, int x1, int y1, int x2, int y2, pf::GC* gc, int x,
                                     int y, int w, int h) {
  auto bits = bitmapBits(planes, x1, y1, x2, y2);
  if (!bits) return std::nullopt;
  const pf::Rect source{0, 0, bits->columns, bits->info.rows};
  const int width = w ? w : bits->columns, height = h ? h : bits->info.rows;
  if (gc) {
    gc->drawBits(bits->info, bits->bits.data(), source, {x, y, width, height});
    // The result is empty here and also when there were no bits, so a caller cannot tell the two
    // apart by it.
    return std::nullopt;
  }
  pf::Bitmap bitmap(width, height);
  {
    // The inner block ends this drawing context before the bitmap it draws on is returned.
    pf::GC memory(bitmap);
    memory.drawBits(bits->info, bits->bits.data(), source, {0, 0, width, height});
  }
  return bitmap;
}

std::optional<pf::Bitmap> makeBitmap(const ImageLink* keeper, int x1, int y1, int x2, int y2, int colour, pf::GC* gc,
                                     int x, int y, int w, int h) {
  if (!keeper || colour != 1) return std::nullopt;
  return makeBitmap(keeper->planes(), x1, y1, x2, y2, gc, x, y, w, h);
}

}  // namespace k5
