#pragma once
// A one-byte-per-pixel drawing surface for the coverage of the drawing tools: starts all 0, figures
// are drawn in white without antialiasing, so a pixel reads non-zero exactly where a figure touched
// it. Rows from the bottom, as every surface of the system.

#include <cstdint>
#include <memory>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"

namespace pf {

class CoverageSurface {
 public:
  CoverageSurface(int width, int height);
  ~CoverageSurface();
  CoverageSurface(const CoverageSurface&) = delete;
  CoverageSurface& operator=(const CoverageSurface&) = delete;

  bool isNull() const { return width_ <= 0 || height_ <= 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The drawing context, set up with white pen and fill and overpaint (white over anything is the
  // or of the surface's bits).
  GC& gc() { return *gc_; }
  // Ends the drawing; the rows are readable afterwards.
  void finish();
  // Row y counted from the bottom, width() bytes.
  const std::uint8_t* row(int y) const;

 private:
  int width_ = 0, height_ = 0;
  bool ownsMemory_ = false;  // drawing in the thread's reused surface memory
  Bitmap bitmap_;
  std::unique_ptr<GC> gc_;
};

}  // namespace pf
