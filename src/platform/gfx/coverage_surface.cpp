#include "platform/gfx/coverage_surface.h"

#include <QImage>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/gfx/qt_bridge.h"

namespace pf {

namespace {

// The pixels of the thread's surfaces: one surface after another reuses the same memory, so a press
// does not map, fault in and unmap megabytes of fresh pages for every strip it draws.
struct SurfaceMemory {
  std::vector<std::uint8_t> bytes;
  bool inUse = false;
};
thread_local SurfaceMemory surfaceMemory;

}  // namespace

CoverageSurface::CoverageSurface(int width, int height) {
  width = width > 0 ? width : 0, height = height > 0 ? height : 0;
  QImage image;
  // Grayscale rows are padded to 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (width > 0 && height > 0 && !surfaceMemory.inUse && stride <= static_cast<std::size_t>(INT32_MAX)) {
    try {
      if (surfaceMemory.bytes.size() < bytes) {
        surfaceMemory.bytes.clear();
        surfaceMemory.bytes.shrink_to_fit();
        surfaceMemory.bytes.resize(bytes);
      }
      image = QImage(surfaceMemory.bytes.data(), width, height, static_cast<qsizetype>(stride), QImage::Format_Grayscale8);
      ownsMemory_ = !image.isNull();
      surfaceMemory.inUse = ownsMemory_;
    } catch (const std::bad_alloc&) {
      image = QImage();
    }
  }
  if (image.isNull()) image = QImage(width, height, QImage::Format_Grayscale8);
  if (image.isNull()) return;
  image.fill(0);
  width_ = width, height_ = height;
  // Moved, not shared: a shared image would be copied when the painter begins on it.
  bitmap_.impl()->image = std::move(image);  // kept at one byte a pixel
  gc_ = std::make_unique<GC>(bitmap_);
  gc_->setMix(GC::Mix::Overpaint);
  GC::Pen pen;
  pen.colour = {255, 255, 255};
  gc_->setPen(pen);
  gc_->setFillColour({255, 255, 255});
}

CoverageSurface::~CoverageSurface() {
  gc_.reset();
  bitmap_ = Bitmap();
  if (ownsMemory_) surfaceMemory.inUse = false;
}

void CoverageSurface::finish() { gc_.reset(); }

const std::uint8_t* CoverageSurface::row(int y) const {
  const QImage& image = qimage(bitmap_);
  return image.constScanLine(height_ - 1 - y);
}

}  // namespace pf
