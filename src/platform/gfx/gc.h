#pragma once
// Drawing on a bitmap or a canvas's surface, in the system's coordinates (origin lower left).

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/geometry.h"

namespace pf {

// Raw pixel rows to draw: rows from the bottom up, each rowPixels pixels long; 8 bits per pixel are
// indices into the colour table, 24 bits per pixel are blue, green, red bytes.
struct BitsInfo {
  int rowPixels = 0;
  int rows = 0;
  int bitsPerPixel = 24;
  std::array<Colour, 256> table{};
};

class GC {
 public:
  // Draws on the bitmap; done runs when the drawing ends (a canvas then shows its surface).
  explicit GC(Bitmap& target, std::function<void()> done = {});
  ~GC();
  GC(GC&&) noexcept;
  GC(const GC&) = delete;
  GC& operator=(const GC&) = delete;

  void setColour(Colour colour);
  void setFont(const FontSpec& font);
  void fillRect(const Rect& rect);
  void frameRect(const Rect& rect);  // the outline inside the rectangle, one pixel wide
  void drawLine(Point from, Point to);
  // Text whose box has its lower left corner at the point.
  void drawText(Point at, const std::string& text);
  void drawBitmap(const Bitmap& bitmap, Point at);
  // Draws the source rectangle of the bits stretched over the target rectangle, pixel by pixel
  // (nearest sample, no smoothing).
  void drawBits(const BitsInfo& info, const void* bits, const Rect& source, const Rect& target);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
