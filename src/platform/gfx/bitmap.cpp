#include "platform/gfx/bitmap.h"

#include <QFile>

#include "platform/gfx/qt_bridge.h"

namespace pf {

Bitmap::Bitmap() : impl_(std::make_unique<Impl>()) {}

Bitmap::Bitmap(int width, int height, Colour fill) : impl_(std::make_unique<Impl>()) {
  if (width <= 0 || height <= 0) return;
  impl_->image = QImage(width, height, QImage::Format_RGB32);
  impl_->image.fill(QColor(fill.red, fill.green, fill.blue));
}

Bitmap::~Bitmap() = default;
Bitmap::Bitmap(const Bitmap& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

Bitmap Bitmap::resource(int id) {
  QString path = QStringLiteral(":/k5/bitmaps/%1.png").arg(id);
  if (!QFile::exists(path)) return Bitmap();
  return bitmapFrom(QImage(path));
}

Bitmap Bitmap::load(const std::string& path) { return bitmapFrom(QImage(QString::fromStdString(path))); }

bool Bitmap::isNull() const { return impl_->image.isNull(); }
int Bitmap::width() const { return impl_->image.width(); }
int Bitmap::height() const { return impl_->image.height(); }

Colour Bitmap::pixel(int x, int y) const {
  const QImage& image = impl_->image;
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
  QRgb p = image.pixel(x, image.height() - 1 - y);
  return {static_cast<unsigned char>(qRed(p)), static_cast<unsigned char>(qGreen(p)), static_cast<unsigned char>(qBlue(p))};
}

std::vector<std::uint8_t> Bitmap::rgbRowsBottomUp() const {
  const QImage image = impl_->image.convertToFormat(QImage::Format_RGB888);
  std::vector<std::uint8_t> out;
  if (image.isNull()) return out;
  const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
  out.resize(rowBytes * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(image.height() - 1 - y);
    std::copy(row, row + rowBytes, out.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)));
  }
  return out;
}

bool Bitmap::savePng(const std::string& path) const {
  return !impl_->image.isNull() && impl_->image.save(QString::fromStdString(path), "PNG");
}

QImage& qimage(const Bitmap& bitmap) { return bitmap.impl()->image; }

Bitmap bitmapFrom(const QImage& image) {
  Bitmap bitmap;
  if (!image.isNull())
    bitmap.impl()->image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  return bitmap;
}

}  // namespace pf
