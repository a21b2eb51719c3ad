#include "platform/ui/canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/gfx/qt_bridge.h"

namespace pf {

// What the system refreshed itself since the last paint: that part needs no paint hook.
struct Canvas::Painting {
  QRegion refreshed;
  QRegion late;  // refreshed by the paint hook itself
  bool inHook = false;
};

namespace {

class CanvasWidget : public QWidget {
 public:
  explicit CanvasWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The menu button's click is the canvas's own (Window turns it into a context-menu request);
    // Qt's own context-menu event must not open the parent's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
  }
  Canvas* canvas = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!canvas) return;
    Canvas::Painting& p = canvas->painting();
    QRegion wanted = event->region().subtracted(p.refreshed);
    p.refreshed = QRegion();
    if (!wanted.isEmpty() && canvas->paintHook() && !p.inHook) {
      QRect q = wanted.boundingRect();
      p.inHook = true;
      canvas->paintHook()({q.x(), height() - q.y() - q.height(), q.width(), q.height()});
      p.inHook = false;
      // What the hook drew inside this paint shows now; what it drew outside is shown by one more
      // paint that asks the hook for nothing.
      QRegion outside = p.late.subtracted(event->region());
      p.late = QRegion();
      if (!outside.isEmpty()) {
        p.refreshed += outside;
        update(outside);
      }
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // A canvas nobody has drawn into (one that only holds controls) needs no surface of its size.
    if (!canvas->hasSurface()) {
      Colour b = canvas->background();
      painter.fillRect(event->region().boundingRect(), QColor(b.red, b.green, b.blue));
      return;
    }
    painter.drawImage(0, 0, qimage(canvas->surface()));
  }
  // Pointer events are the canvas's own (its handlers saw them already): they do not reach the parent.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  void wheelEvent(QWheelEvent* e) override {
    if (!canvas || !canvas->wheelHook()) return e->ignore();
    // One notch is 120 eighths of a degree; what is left of a partial turn waits for the next.
    wheelEighths_ += e->angleDelta().y();
    const int notches = wheelEighths_ / 120;
    wheelEighths_ -= notches * 120;
    if (notches == 0 || canvas->wheelHook()(notches)) return e->accept();
    e->ignore();
  }

 private:
  int wheelEighths_ = 0;
};

}  // namespace

Canvas::Canvas(int id, Window* parent, const Rect& rect)
    : Window(id, parent, new CanvasWidget(parent ? parent->native() : nullptr)), painting_(std::make_unique<Painting>()) {
  static_cast<CanvasWidget*>(native())->canvas = this;
  if (rect.width > 0 || rect.height > 0) setRect(rect);
  if (parent) native()->show();
}

Canvas::~Canvas() {
  if (auto* w = static_cast<CanvasWidget*>(native())) w->canvas = nullptr;
}

Bitmap& Canvas::surface() {
  QWidget* w = native();
  int width = w ? std::max(1, w->width()) : 1, height = w ? std::max(1, w->height()) : 1;
  if (surface_.isNull() || surface_.width() != width || surface_.height() != height) {
    Bitmap grown(width, height, background_);
    if (!surface_.isNull()) {
      // Keep the old picture at the lower left, where the system's coordinates start.
      QPainter painter(&qimage(grown));
      painter.drawImage(0, height - surface_.height(), qimage(surface_));
    }
    surface_ = grown;
  }
  return surface_;
}

GC Canvas::gc() {
  return GC(surface(), [this] { refresh(); });
}

void Canvas::setBackground(Colour colour) {
  background_ = colour;
  // A canvas without a surface paints its background as it is; the surface, once asked for, starts
  // in this colour.
  if (!surface_.isNull()) qimage(surface_).fill(QColor(colour.red, colour.green, colour.blue));
  refresh();
}

void Canvas::refresh() {
  if (QWidget* w = native()) refresh({0, 0, w->width(), w->height()});
}

void Canvas::refresh(const Rect& r) {
  QWidget* w = native();
  if (!w || r.width <= 0 || r.height <= 0) return;
  QRect q(r.x, w->height() - r.y - r.height, r.width, r.height);
  if (painting_->inHook) {
    painting_->late += q;
    return;
  }
  painting_->refreshed += q;
  w->update(q);
}

void Canvas::invalidate(const Rect& r) {
  QWidget* w = native();
  if (!w || r.width <= 0 || r.height <= 0) return;
  w->update(QRect(r.x, w->height() - r.y - r.height, r.width, r.height));
}

Canvas::Rows Canvas::surfaceRows() {
  QImage& image = qimage(surface());
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  Rows rows;
  rows.width = image.width();
  rows.height = image.height();
  rows.bottom = image.scanLine(image.height() - 1);
  rows.step = -static_cast<long>(image.bytesPerLine());
  return rows;
}

void Canvas::drawBits24(const void* bits, int rowPixels, int rows, const Rect& source, Point target) {
  if (!bits || rowPixels <= 0 || rows <= 0) return;
  QImage& image = qimage(surface());
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  // Cut the source to the bits, then the target to the surface, moving the other along.
  int sx = source.x, sy = source.y, w = source.width, h = source.height, tx = target.x, ty = target.y;
  auto cut = [](int& s, int& t, int& n, int sLimit, int tLimit) {
    if (s < 0) t -= s, n += s, s = 0;
    if (t < 0) s -= t, n += t, t = 0;
    n = std::min({n, sLimit - s, tLimit - t});
  };
  cut(sx, tx, w, rowPixels, image.width());
  cut(sy, ty, h, rows, image.height());
  if (w <= 0 || h <= 0) return;
  const auto* in = static_cast<const unsigned char*>(bits);
  const std::size_t rowBytes = static_cast<std::size_t>(rowPixels) * 3;
  for (int r = 0; r < h; ++r) {
    const unsigned char* s = in + rowBytes * static_cast<std::size_t>(sy + r) + static_cast<std::size_t>(sx) * 3;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(image.height() - 1 - (ty + r))) + tx;
    for (int c = 0; c < w; ++c, s += 3) out[c] = 0xff000000u | unsigned(s[2]) << 16 | unsigned(s[1]) << 8 | s[0];
  }
  refresh({tx, ty, w, h});
}

}  // namespace pf
