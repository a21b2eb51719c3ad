#pragma once
// For the platform layer's own sources only: the Qt objects behind its types.

#include <QFont>
#include <QImage>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"

namespace pf {

struct Bitmap::Impl {
  QImage image;
};

QImage& qimage(const Bitmap& bitmap);
Bitmap bitmapFrom(const QImage& image);
QFont qfont(const FontSpec& font);

}  // namespace pf
