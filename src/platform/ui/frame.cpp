#include "platform/ui/frame.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QToolBar>
#include <QWindow>

#include "platform/gfx/qt_bridge.h"
#include "platform/ui/menu.h"
#include "platform/ui/toolbar.h"

namespace pf {

namespace {

class FrameWidget : public QMainWindow {
 public:
  Frame* frame = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (frame && !frame->closeRequested()) {
      event->ignore();
      return;
    }
    event->accept();
  }
};

Qt::ToolBarArea areaOf(Frame::Side side) {
  switch (side) {
    case Frame::Side::Left: return Qt::LeftToolBarArea;
    case Frame::Side::Right: return Qt::RightToolBarArea;
    case Frame::Side::Below: return Qt::BottomToolBarArea;
    case Frame::Side::Above: break;
  }
  return Qt::TopToolBarArea;
}

}  // namespace

Frame::Frame(int id, Window* owner, const Rect& rect, const std::string& title)
    : Window(id, nullptr, new FrameWidget) {
  auto* widget = static_cast<FrameWidget*>(native());
  widget->frame = this;
  setOwner(owner);
  if (owner && owner->native()) {
    QWidget* top = owner->native()->window();
    top->winId();
    widget->winId();
    if (widget->windowHandle() && top->windowHandle()) widget->windowHandle()->setTransientParent(top->windowHandle());
  }
  setText(title);
  setRect(rect);
}

Frame::~Frame() {
  deleting_ = true;
  menu_.reset();
  if (auto* widget = static_cast<FrameWidget*>(native())) widget->frame = nullptr;
  if (destroyed_) destroyed_();
}

void Frame::setClient(Window* client) {
  client_ = client;
  if (client) client->leavePlacementToParent();
  if (client && client->native()) static_cast<QMainWindow*>(native())->setCentralWidget(client->native());
}

void Frame::setIcon(const Bitmap& icon) {
  if (!icon.isNull()) native()->setWindowIcon(QIcon(QPixmap::fromImage(qimage(icon))));
}

Menu& Frame::menuBar() {
  if (!menu_) menu_ = std::make_unique<Menu>(*this);
  return *menu_;
}

void Frame::addToolBar(ToolBar& bar, Side side) {
  static_cast<QMainWindow*>(native())->addToolBar(areaOf(side), static_cast<QToolBar*>(bar.native()));
}

void Frame::close() {
  if (QWidget* w = native()) w->close();
}

bool Frame::closeRequested() {
  if (deleting_) return true;
  if (mayClose_ && !mayClose_()) return false;
  if (autoDelete_) {
    deleting_ = true;
    QMetaObject::invokeMethod(native(), [this] { delete this; }, Qt::QueuedConnection);
  }
  return true;
}

bool Frame::isMinimized() const { return native() && native()->isMinimized(); }

}  // namespace pf
