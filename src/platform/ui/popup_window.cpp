#include "platform/ui/popup_window.h"

#include <QHideEvent>
#include <QWidget>
#include <QWindow>

namespace pf {

namespace {

class PopupWidget : public QWidget {
 public:
  PopupWidget() : QWidget(nullptr, Qt::Popup) { setAutoFillBackground(true); }
  PopupWindow* popup = nullptr;

 protected:
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (popup && !event->spontaneous()) popup->wasHidden();
  }
};

}  // namespace

PopupWindow::PopupWindow(int id, Window* owner, const Rect& rect) : Window(id, nullptr, new PopupWidget) {
  auto* widget = static_cast<PopupWidget*>(native());
  widget->popup = this;
  setOwner(owner);
  if (owner && owner->native()) {
    QWidget* top = owner->native()->window();
    top->winId();
    widget->winId();
    if (widget->windowHandle() && top->windowHandle()) widget->windowHandle()->setTransientParent(top->windowHandle());
  }
  setRect(rect);
}

PopupWindow::~PopupWindow() {
  if (auto* widget = static_cast<PopupWidget*>(native())) widget->popup = nullptr;
}

void PopupWindow::setBackground(Colour c) {
  if (QWidget* w = native()) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor(c.red, c.green, c.blue));
    w->setPalette(palette);
  }
}

}  // namespace pf
