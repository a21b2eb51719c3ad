/*
 * Makes top-level windows out of QMainWindow and converts between the rectangle of a frame and
 * that of its client. FrameWidget receives Qt's events and passes them to its Frame through a back
 * pointer, as notifications or, for a close, as the question closeRequested answers. The size
 * conversions lay the window out first and then measure what the bars take. All live frames share
 * one list and the last decoration margins the window manager reported.
 */
#include "platform/ui/frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

#include "platform/gfx/qt_bridge.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/toolbar.h"

namespace pf {

namespace {

std::vector<Frame*>& allFrames() {
  static std::vector<Frame*> frames;
  return frames;
}

// The window manager's decoration as it was last reported for a frame.
Margins& lastScreenMargins() {
  static Margins margins;
  return margins;
}

class FrameWidget : public QMainWindow {
 public:
  // Null until the Frame's constructor sets it and again once its destructor has begun tearing
  // down; the handlers check it before use.
  Frame* frame = nullptr;

 protected:
  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    if (!frame) return;
    // Qt sends this event on losing activation too, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
      frame->notify("activated");
    } else if (event->type() == QEvent::WindowStateChange) {
      auto* change = static_cast<QWindowStateChangeEvent*>(event);
      // Other state changes arrive here as well, so just a flip of the minimized bit counts: going
      // from normal to maximized notifies nothing.
      bool was = change->oldState() & Qt::WindowMinimized, is = windowState() & Qt::WindowMinimized;
      if (is && !was) frame->notify("minimized");
      if (was && !is) frame->notify("restored");
    }
  }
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
    // Asking for winId forces the native windows into being; before that windowHandle may be null
    // and the transient parent, which ties this frame to its owner's window, could not be set.
    top->winId();
    widget->winId();
    if (widget->windowHandle() && top->windowHandle()) widget->windowHandle()->setTransientParent(top->windowHandle());
  }
  setText(title);
  setRect(rect);
  allFrames().push_back(this);
  focusWatch_ = std::make_unique<QObject>();
  // focusChanged reports for the whole application. Moving between two controls of this frame is
  // silent; coming from another frame, or from another program (old is null), notifies.
  // focusWatch_ is the connection's context, so resetting it disconnects the lambda.
  QObject::connect(qApp, &QApplication::focusChanged, focusWatch_.get(), [this](QWidget* old, QWidget* now) {
    QWidget* mine = native();
    if (!mine || !now || now->window() != mine) return;
    if (old && old->window() == mine) return;
    notify("focusGained");
  });
}

Frame::~Frame() {
  auto& frames = allFrames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  // From here on a close is let through without asking mayClose_ or queueing another delete.
  deleting_ = true;
  // Goes before the rest, so that focus moving during the teardown no longer reaches this frame.
  focusWatch_.reset();
  menu_.reset();
  // The widget is still there at this point, and its later events must not reach a half-destroyed
  // Frame.
  if (auto* widget = static_cast<FrameWidget*>(native())) widget->frame = nullptr;
  if (destroyed_) destroyed_();
}

void Frame::setClient(Window* client) {
  client_ = client;
  if (client) client->leavePlacementToParent();
  // The main window takes ownership of the widget; a different central widget set earlier is
  // deleted by Qt.
  if (client && client->native()) static_cast<QMainWindow*>(native())->setCentralWidget(client->native());
}

void Frame::layOutClient() {
  // Applies a pending layout now instead of when the event loop next gets to it.
  if (QLayout* layout = native()->layout()) layout->activate();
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
  // Takes the same path as the user's close: closeEvent, then closeRequested, which may refuse.
  if (QWidget* w = native()) w->close();
}

bool Frame::closeRequested() {
  if (deleting_) return true;
  if (mayClose_ && !mayClose_()) return false;
  if (autoDelete_) {
    deleting_ = true;
    // Queued because this runs inside the widget's own closeEvent, where deleting the frame at
    // once would pull the widget from under its handler. Setting deleting_ beforehand keeps a
    // second close from queueing a second delete. With the widget as context, the call is dropped
    // if the widget goes first.
    QMetaObject::invokeMethod(native(), [this] { delete this; }, Qt::QueuedConnection);
  }
  return true;
}

bool Frame::isMinimized() const { return native() && native()->isMinimized(); }

void Frame::minimize() {
  // Changes the one bit, so a maximized frame is still maximized after restore.
  if (QWidget* w = native()) w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

void Frame::restore() {
  if (QWidget* w = native()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

namespace {

// What the menu bar and the tool bars take of the frame beyond its client.
// A hidden window that was resized keeps its client where the last layout put it until it is
// shown: the layout is done anew, so that the frame and the client are measured at one size.
void layOut(QMainWindow* main) {
  QLayout* layout = main->layout();
  if (!layout) return;
  if (!main->isVisible()) layout->invalidate();
  layout->activate();
}

QSize surroundOf(QMainWindow* main) {
  layOut(main);
  QWidget* central = main->centralWidget();
  if (!central) return {0, 0};
  // With a main window of 800 by 600 and a client of 800 by 540 this gives 0 by 60. Without a
  // client nothing is taken off.
  return main->size() - central->size();
}

// The client's offsets inside the frame: from the left edge and from the bottom edge.
QPoint clientOffsetOf(QMainWindow* main) {
  layOut(main);
  QWidget* central = main->centralWidget();
  if (!central) return {0, 0};
  QRect g = central->geometry();
  // Qt's y runs down from the top, so the bottom offset is what remains: height 600, client at y
  // 40 and 540 high, gives 20.
  return {g.x(), main->height() - g.y() - g.height()};
}

}  // namespace

// Coordinates count from the bottom left, so the left and bottom offsets lead from the frame's
// corner to the client's. kDecoration is a fixed allowance, whatever the window manager really
// draws.
Rect Frame::clientRectFor(const Rect& frame) const {
  auto* main = static_cast<QMainWindow*>(native());
  QPoint offset = clientOffsetOf(main) + QPoint(kDecoration.left, kDecoration.bottom);
  Size size = clientSizeFor(frame.size());
  return {frame.x + offset.x(), frame.y + offset.y(), size.width, size.height};
}

// The inverse of clientRectFor: as long as the layout stays the same, converting there and back
// gives the same rectangle.
Rect Frame::frameRectFor(const Rect& client) const {
  auto* main = static_cast<QMainWindow*>(native());
  QPoint offset = clientOffsetOf(main) + QPoint(kDecoration.left, kDecoration.bottom);
  Size size = frameSizeFor(client.size());
  return {client.x - offset.x(), client.y - offset.y(), size.width, size.height};
}

Size Frame::frameSizeFor(Size client) const {
  QSize extra = surroundOf(static_cast<QMainWindow*>(native()));
  return {client.width + extra.width() + kDecoration.width(), client.height + extra.height() + kDecoration.height()};
}

Size Frame::clientSizeFor(Size frame) const {
  QSize extra = surroundOf(static_cast<QMainWindow*>(native()));
  return {frame.width - extra.width() - kDecoration.width(), frame.height - extra.height() - kDecoration.height()};
}

Margins Frame::screenMargins() const {
  QWidget* w = native();
  if (w && w->isVisible() && w->windowHandle()) {
    const QMargins m = w->windowHandle()->frameMargins();
    // Null margins mean the window manager has not reported yet. A real report is also stored, for
    // frames not yet shown.
    if (!m.isNull()) return lastScreenMargins() = {m.left(), m.top(), m.right(), m.bottom()};
  }
  // Not framed (yet): the window manager frames every frame alike.
  return lastScreenMargins();
}

Rect Frame::usableArea() const {
  Rect area = availableArea();
  const Margins m = screenMargins();
  // kDecoration is already part of a frame's rectangle, so just the excess is taken off: a real 30
  // against an allowed 20 costs 10, and a thinner decoration adds nothing.
  const int left = std::max(0, m.left - kDecoration.left), right = std::max(0, m.right - kDecoration.right);
  const int top = std::max(0, m.top - kDecoration.top), bottom = std::max(0, m.bottom - kDecoration.bottom);
  // A bottom excess also raises y, since y counts from the bottom; a top excess merely shortens
  // the area.
  return {area.x + left, area.y + bottom, area.width - left - right, area.height - top - bottom};
}

// A copy in order of creation, so frames may come and go while a caller walks it; a frame deleted
// meanwhile leaves a dangling pointer in that copy.
std::vector<Frame*> Frame::frames() { return allFrames(); }

}  // namespace pf
