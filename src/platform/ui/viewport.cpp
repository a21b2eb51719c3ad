#include "platform/ui/viewport.h"

#include <QScrollArea>
#include <QScrollBar>

namespace pf {

Viewport::Viewport(int id, Window* parent, const Rect& rect, int canvasId)
    : Window(id, parent, new QScrollArea(parent ? parent->native() : nullptr)) {
  auto* area = static_cast<QScrollArea*>(native());
  area->setWidgetResizable(false);
  area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_ = std::make_unique<Canvas>(canvasId, this);
  canvas_->leavePlacementToParent();
  area->setWidget(canvas_->native());
  setRect(rect);
  native()->show();
}

Viewport::~Viewport() {
  // The canvas's widget goes with the canvas, before the scroll area would delete it again.
  if (auto* area = static_cast<QScrollArea*>(native())) area->takeWidget();
  canvas_.reset();
}

void Viewport::setCanvasSize(Size size) { canvas_->native()->resize(std::max(0, size.width), std::max(0, size.height)); }

Size Viewport::viewSize() const {
  QWidget* view = static_cast<QScrollArea*>(native())->viewport();
  return {view->width(), view->height()};
}

Size Viewport::fullViewSize() const {
  QSize s = static_cast<QScrollArea*>(native())->maximumViewportSize();
  return {s.width(), s.height()};
}

Rect Viewport::visibleArea() const {
  auto* area = static_cast<QScrollArea*>(native());
  QWidget* canvas = canvas_->native();
  // The canvas's widget sits at minus the scroll offsets inside the view.
  QRect shown = QRect(-canvas->pos(), area->viewport()->size()).intersected(QRect(QPoint(0, 0), canvas->size()));
  if (shown.isEmpty()) return {};
  return {shown.x(), canvas->height() - shown.y() - shown.height(), shown.width(), shown.height()};
}

void Viewport::scrollToTop() { static_cast<QScrollArea*>(native())->verticalScrollBar()->setValue(0); }

void Viewport::showArea(const Rect& r) {
  auto* area = static_cast<QScrollArea*>(native());
  int top = canvas_->native()->height() - r.y - r.height;
  area->ensureVisible(r.x + r.width / 2, top + r.height / 2, r.width / 2 + 1, r.height / 2 + 1);
}

}  // namespace pf
