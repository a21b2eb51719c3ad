#include "platform/gfx/gc.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/gfx/qt_bridge.h"

namespace pf {

struct GC::Impl {
  explicit Impl(QImage& image) : image(image), painter(&image) {}
  QImage& image;
  QPainter painter;
  QColor colour{Qt::black};
  std::function<void()> done;

  GC::DrawOp op = GC::DrawOp::Outline;
  QColor fill{Qt::white};
  Point offset;
  int height() const { return image.height(); }
  QRect qrect(const Rect& r) const { return QRect(r.x, height() - r.y - r.height, r.width, r.height); }
  QPoint qpoint(Point p) const { return QPoint(p.x, height() - 1 - p.y); }
  // A figure's point: moved by the translation, then mapped.
  QPoint fig(Point p) const { return QPoint(p.x + offset.x, height() - 1 - (p.y + offset.y)); }
  // The box with both corners included, as Qt outlines it (one pixel right and down of its size).
  QRect figBox(Point a, Point b) const {
    QPoint p = fig(a), q = fig(b);
    return QRect(QPoint(std::min(p.x(), q.x()), std::min(p.y(), q.y())), QPoint(std::max(p.x(), q.x()), std::max(p.y(), q.y())))
        .adjusted(0, 0, -1, -1);
  }
  void useDrawOp() {
    painter.setBrush(op == GC::DrawOp::Outline ? QBrush(Qt::NoBrush) : QBrush(fill));
    QPen pen = painter.pen();
    if (op == GC::DrawOp::Fill) pen.setStyle(Qt::NoPen);
    else if (pen.style() == Qt::NoPen) pen.setStyle(penStyle);
    painter.setPen(pen);
  }
  Qt::PenStyle penStyle = Qt::SolidLine;
  // A one-pixel pen draws the segments as lines: Qt strokes a whole polyline in exclusive-or through
  // a slow path, many times the cost of its lines. Wider pens keep their joins.
  void strokeOpen(const QPolygon& q, bool closed = false) {
    if (!thinXor()) return painter.drawPolyline(q);
    // Two corners closed: one line, not the same line twice (which would flip back).
    if (closed && q.size() == 3 && q[0] == q[2]) return xorLine(q[0], q[1], false, false);
    // Each pixel once: a joint drawn by two segments would flip back.
    for (int i = 1; i < q.size(); ++i) xorLine(q[i - 1], q[i], i > 1, closed && i == q.size() - 1);
    if (q.size() == 1) xorLine(q[0], q[0], false, false);
  }
  bool xorMix = false;
  QRect clip;  // empty: the whole image
  // Exclusive-or with a solid one-pixel pen: Qt rasterizes that through a slow generic path (about a
  // microsecond a pixel), so the lines are set here, straight into the 32-bit rows.
  bool thinXor() const {
    const QPen& pen = painter.pen();
    return xorMix && pen.style() == Qt::SolidLine && pen.width() <= 1 &&
           (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) &&
           painter.transform().isIdentity();
  }
  void xorLine(QPoint a, QPoint b, bool skipFirst, bool skipLast) {
    const QRgb mask = painter.pen().color().rgb() & 0x00ffffffu;
    const QRect bounds = clip.isEmpty() ? image.rect() : clip.intersected(image.rect());
    int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    const int steps = std::max(dx, -dy);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int i = 0; i <= steps; ++i) {
      if (!(i == 0 && skipFirst) && !(i == steps && skipLast && steps > 0) && bounds.contains(x0, y0))
        reinterpret_cast<QRgb*>(bits + stride * y0)[x0] ^= mask;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
};

GC::GC(Bitmap& target, std::function<void()> done) : impl_(std::make_unique<Impl>(qimage(target))) {
  impl_->done = std::move(done);
  impl_->painter.setPen(impl_->colour);
  impl_->painter.setRenderHint(QPainter::Antialiasing, false);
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

void GC::drawTextIn(const Rect& box, const std::string& text, TextAlign align) {
  if (box.width <= 0 || box.height <= 0) return;
  QPainter& painter = impl_->painter;
  QFontMetrics metrics(painter.font());
  QString shown = QString::fromStdString(text);
  int width = metrics.horizontalAdvance(shown);
  int x = align == TextAlign::Left     ? box.x
          : align == TextAlign::Right  ? box.right() - width
                                       : box.x + (box.width - width) / 2;
  QRect q = impl_->qrect(box);
  int baseline = q.y() + (q.height() - metrics.height()) / 2 + metrics.ascent();
  painter.save();
  painter.setClipRect(q, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.drawText(QPoint(x, baseline), shown);
  painter.restore();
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

void GC::setMix(Mix mix) {
  impl_->xorMix = mix == Mix::Xor;
  impl_->painter.setCompositionMode(mix == Mix::Xor ? QPainter::RasterOp_SourceXorDestination
                                                    : QPainter::CompositionMode_SourceOver);
}

void GC::setDrawOp(DrawOp op) { impl_->op = op; }

void GC::setPen(const Pen& p) {
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DotLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine};
  static const Qt::PenCapStyle ends[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
  static const Qt::PenJoinStyle joins[] = {Qt::BevelJoin, Qt::RoundJoin, Qt::MiterJoin};
  impl_->colour = QColor(p.colour.red, p.colour.green, p.colour.blue);
  QPen pen(impl_->colour);
  impl_->penStyle = styles[(p.type >= 0 && p.type <= 4) ? p.type : 0];
  pen.setStyle(impl_->penStyle);
  // Width 0 is Qt's one-pixel pen as well.
  pen.setWidth(std::max(0, p.width) <= 1 ? 0 : p.width);
  pen.setCapStyle(ends[(p.end >= 0 && p.end <= 2) ? p.end : 0]);
  pen.setJoinStyle(joins[(p.join >= 0 && p.join <= 2) ? p.join : 0]);
  impl_->painter.setPen(pen);
}

void GC::setFillColour(Colour c) { impl_->fill = QColor(c.red, c.green, c.blue); }

void GC::setClip(const Rect& r) {
  impl_->clip = impl_->qrect(r);
  impl_->painter.setClipRect(impl_->clip);
}

void GC::setTranslation(Point offset) { impl_->offset = offset; }

void GC::polyline(const std::vector<Point>& points) {
  if (points.empty()) return;
  QPolygon q;
  q.reserve(static_cast<int>(points.size()));
  for (Point p : points) q << impl_->fig(p);
  impl_->painter.setBrush(Qt::NoBrush);
  if (q.size() == 1) impl_->painter.drawPoint(q[0]);
  else impl_->strokeOpen(q);
}

void GC::polygon(const std::vector<Point>& points, bool winding) {
  if (points.empty()) return;
  QPolygon q;
  q.reserve(static_cast<int>(points.size()));
  for (Point p : points) q << impl_->fig(p);
  impl_->useDrawOp();
  if (q.size() == 1) {
    impl_->painter.drawPoint(q[0]);
  } else if (impl_->op == DrawOp::Outline) {
    // An outline is the closed line through the corners; Qt's polygon outline takes a slow path
    // through the whole enclosed area.
    q << q.front();
    impl_->strokeOpen(q, true);
  } else {
    impl_->painter.drawPolygon(q, winding ? Qt::WindingFill : Qt::OddEvenFill);
  }
}

void GC::box(Point a, Point b) {
  impl_->useDrawOp();
  if (impl_->op == DrawOp::Outline && impl_->thinXor()) {
    QPoint p = impl_->fig(a), q = impl_->fig(b);
    int l = std::min(p.x(), q.x()), r = std::max(p.x(), q.x()), t = std::min(p.y(), q.y()), btm = std::max(p.y(), q.y());
    QPolygon outline;
    outline << QPoint(l, t) << QPoint(r, t) << QPoint(r, btm) << QPoint(l, btm) << QPoint(l, t);
    impl_->strokeOpen(outline, true);
    return;
  }
  impl_->painter.drawRect(impl_->figBox(a, b));
}

void GC::ellipse(Point centre, int rx, int ry) {
  impl_->useDrawOp();
  QPoint c = impl_->fig(centre);
  if (rx <= 0 && ry <= 0) {
    impl_->painter.drawPoint(c);
    return;
  }
  impl_->painter.drawEllipse(QRect(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry));
}

namespace {
int sixteenths(double degrees) { return static_cast<int>(std::lround(degrees * 16)); }
}  // namespace

void GC::arc(Point a, Point b, double start, double sweep) {
  impl_->painter.setBrush(Qt::NoBrush);
  impl_->painter.drawArc(impl_->figBox(a, b), sixteenths(start), sixteenths(sweep));
}

void GC::pie(Point a, Point b, double start, double sweep) {
  impl_->useDrawOp();
  impl_->painter.drawPie(impl_->figBox(a, b), sixteenths(start), sixteenths(sweep));
}

void GC::chord(Point a, Point b, double start, double sweep) {
  impl_->useDrawOp();
  impl_->painter.drawChord(impl_->figBox(a, b), sixteenths(start), sixteenths(sweep));
}

void GC::drawString(Point at, const std::string& text, Point direction) {
  if (text.empty()) return;
  QPainter& p = impl_->painter;
  p.save();
  p.translate(impl_->fig(at));
  if (direction.x != 0 || direction.y != 0) {
    // Counter-clockwise upwards is clockwise on Qt's downward rows.
    p.rotate(-std::atan2(double(direction.y), double(direction.x)) * 180 / 3.14159265358979);
  }
  p.drawText(QPoint(0, 0), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  p.restore();
}

Rect GC::stringBounds(const std::string& text) const {
  const QFontMetrics m(impl_->painter.font(), impl_->painter.device());
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  // The glyphs' own box, and the line's full height and advance around it (the underscore included).
  const QRect b = m.boundingRect(s).united(QRect(0, -m.ascent(), std::max(1, m.horizontalAdvance(s)), m.height() + 1));
  // Qt's rows run down: row v below the base line is row −v here.
  return {b.left(), -b.bottom(), b.width(), b.height()};
}

GC::FontMetrics GC::fontMetrics() const {
  QFontMetrics m(impl_->painter.font());
  return {m.ascent(), m.descent(), m.height(), m.leading()};
}

int GC::textWidth(const std::string& text) const {
  return QFontMetrics(impl_->painter.font()).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace pf
