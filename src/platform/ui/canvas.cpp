#include "platform/ui/canvas.h"

#include <QPainter>
#include <QWidget>

#include "platform/gfx/qt_bridge.h"

namespace pf {

namespace {

class CanvasWidget : public QWidget {
 public:
  explicit CanvasWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  Canvas* canvas = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!canvas) return;
    QPainter painter(this);
    painter.drawImage(0, 0, qimage(canvas->surface()));
  }
};

}  // namespace

Canvas::Canvas(int id, Window* parent, const Rect& rect)
    : Window(id, parent, new CanvasWidget(parent ? parent->native() : nullptr)) {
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
  surface();
  qimage(surface_).fill(QColor(colour.red, colour.green, colour.blue));
  refresh();
}

void Canvas::refresh() {
  if (QWidget* w = native()) w->update();
}

}  // namespace pf
