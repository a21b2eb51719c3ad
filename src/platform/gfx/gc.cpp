#include "platform/gfx/gc.h"

#include <QPainter>

#include "platform/gfx/qt_bridge.h"

namespace pf {

struct GC::Impl {
  explicit Impl(QImage& image) : image(image), painter(&image) {}
  QImage& image;
  QPainter painter;
  QColor colour{Qt::black};
  std::function<void()> done;

  int height() const { return image.height(); }
  QRect qrect(const Rect& r) const { return QRect(r.x, height() - r.y - r.height, r.width, r.height); }
  QPoint qpoint(Point p) const { return QPoint(p.x, height() - 1 - p.y); }
};

GC::GC(Bitmap& target, std::function<void()> done) : impl_(std::make_unique<Impl>(qimage(target))) {
  impl_->done = std::move(done);
  impl_->painter.setPen(impl_->colour);
}

GC::~GC() {
  if (!impl_) return;
  impl_->painter.end();
  if (impl_->done) impl_->done();
}

GC::GC(GC&&) noexcept = default;

void GC::setColour(Colour c) {
  impl_->colour = QColor(c.red, c.green, c.blue);
  impl_->painter.setPen(impl_->colour);
}

void GC::setFont(const FontSpec& font) { impl_->painter.setFont(qfont(font)); }

void GC::fillRect(const Rect& r) {
  if (r.width > 0 && r.height > 0) impl_->painter.fillRect(impl_->qrect(r), impl_->colour);
}

void GC::frameRect(const Rect& r) {
  if (r.width <= 0 || r.height <= 0) return;
  QRect q = impl_->qrect(r);
  impl_->painter.setBrush(Qt::NoBrush);
  impl_->painter.drawRect(q.adjusted(0, 0, -1, -1));
}

void GC::drawLine(Point from, Point to) { impl_->painter.drawLine(impl_->qpoint(from), impl_->qpoint(to)); }

void GC::drawText(Point at, const std::string& text) {
  QFontMetrics metrics(impl_->painter.font());
  QPoint base = impl_->qpoint(at);
  impl_->painter.drawText(QPoint(base.x(), base.y() - metrics.descent()), QString::fromStdString(text));
}

void GC::drawBitmap(const Bitmap& bitmap, Point at) {
  if (bitmap.isNull()) return;
  impl_->painter.drawImage(QPoint(at.x, impl_->height() - at.y - bitmap.height()), qimage(bitmap));
}

void GC::drawBits(const BitsInfo& info, const void* bits, const Rect& source, const Rect& target) {
  if (!bits || info.rowPixels <= 0 || info.rows <= 0 || source.width <= 0 || source.height <= 0) return;
  if (target.width <= 0 || target.height <= 0) return;
  if (source.x < 0 || source.y < 0 || source.right() > info.rowPixels || source.top() > info.rows) return;
  const auto* in = static_cast<const unsigned char*>(bits);
  const int bytesPerPixel = info.bitsPerPixel == 8 ? 1 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(info.rowPixels) * bytesPerPixel;
  QImage picture(source.width, source.height, QImage::Format_RGB32);
  for (int r = 0; r < source.height; ++r) {
    // Bits run from the bottom up, the picture from the top down.
    const unsigned char* row = in + rowBytes * static_cast<std::size_t>(source.y + r);
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(source.height - 1 - r));
    for (int c = 0; c < source.width; ++c) {
      if (bytesPerPixel == 1) {
        const Colour& e = info.table[row[source.x + c]];
        out[c] = qRgb(e.red, e.green, e.blue);
      } else {
        const unsigned char* p = row + static_cast<std::size_t>(source.x + c) * 3;
        out[c] = qRgb(p[2], p[1], p[0]);
      }
    }
  }
  impl_->painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  impl_->painter.drawImage(impl_->qrect(target), picture);
}

}  // namespace pf
