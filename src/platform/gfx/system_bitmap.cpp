/*
 * Decodes an image file through Qt into packed RGB rows, bottom row first, checking the pixel
 * limit before and after decoding.
 */
#include "platform/gfx/system_bitmap.h"

#include <QImage>
#include <QImageReader>

namespace pf {

std::optional<SystemBitmap> readSystemBitmap(const std::string& path, long long maxPixels) {
  QImageReader reader(QString::fromStdString(path));
  QSize size = reader.size();
  if (size.isValid() && static_cast<long long>(size.width()) * size.height() > maxPixels) return std::nullopt;
  QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Some files give no size before they are decoded, so the limit is checked again.
  if (static_cast<long long>(image.width()) * image.height() > maxPixels) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGB888);
  SystemBitmap out;
  out.width = image.width();
  out.height = image.height();
  out.format = format.toLower().toStdString();
  // Qt pads scan lines to four bytes: at width 5 a line takes 16, of which 15 are copied.
  std::size_t row = static_cast<std::size_t>(out.width) * 3;
  out.rgb.resize(row * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const uchar* line = image.constScanLine(out.height - 1 - y);
    std::copy(line, line + row, out.rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  return out;
}

}  // namespace pf
