#include "platform/ui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/gfx/qt_bridge.h"
#include "platform/ui/app.h"

namespace pf {

namespace {

int buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

// After a press handed on to the widget under the pointer, the release of its button goes there too:
// the window system sends it where the press was held, which that widget never was.
class ReleaseForwarder : public QObject {
 public:
  ReleaseForwarder(QWidget* to, Qt::MouseButton button) : to_(to), button_(button) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType()) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != button_) return false;
    qApp->removeEventFilter(this);
    deleteLater();
    // A menu that the press opened takes its release as it always does.
    if (!to_ || watched == to_.data() || QApplication::activePopupWidget()) return false;
    QMouseEvent forwarded(QEvent::MouseButtonRelease, to_->mapFromGlobal(e->globalPosition()),
                          to_->window()->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(),
                          e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(to_, &forwarded);
    return true;
  }

 private:
  QPointer<QWidget> to_;
  Qt::MouseButton button_;
};

// Watches the window's widget: size changes, moves of top-level windows, and the pointer, whose
// events it turns into the system's (clicks, double clicks, the context menu).
class SizeWatcher : public QObject {
 public:
  explicit SizeWatcher(Window* window) : window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize: window_->sizeChanged(); break;
      case QEvent::Move:
        if (window_->isTopLevel()) window_->moved();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        if (watched == window_->native()) return pointer(static_cast<QMouseEvent*>(event));
        break;
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool pointer(QMouseEvent* e) {
    QWidget* w = window_->native();
    QPoint q = e->position().toPoint();
    Point at{q.x(), w->height() - 1 - q.y()};
    MouseEvent m;
    m.at = at;
    m.button = buttonOf(e->button());
    switch (e->type()) {
      case QEvent::MouseButtonPress: return press(e, m);
      case QEvent::MouseButtonDblClick: {
        // Qt reports the second press of a double click as the double click alone; for the system
        // it is a press first (a shape's last corner, a second fill), then the double click.
        QPointer<QWidget> alive(w);
        bool taken = press(e, m);
        if (!alive) return true;
        if (pressButton_ == 0) return taken;  // the press went on to another window
        m.kind = MouseEvent::Kind::DoubleClick;
        m.elsewhere = false;
        return window_->dispatchMouse(m) || taken || !alive;
      }
      case QEvent::MouseButtonRelease: {
        m.kind = MouseEvent::Kind::Release;
        const bool inPlace = m.button == pressButton_ && (q - pressAt_).manhattanLength() <= 4;
        pressButton_ = 0;
        // A handler may close the window: nothing of it is touched once its widget is gone.
        QPointer<QWidget> alive(w);
        Window* window = window_;
        bool taken = window->dispatchMouse(m);
        if (!alive || !inPlace) return taken || !alive;
        m.kind = MouseEvent::Kind::Click;
        bool clicked = window->dispatchMouse(m);
        if (!alive) return true;
        if (!clicked && m.button == 2) clicked = window->dispatchContextMenu(at);
        return taken || clicked;
      }
      default:
        m.kind = MouseEvent::Kind::Move;
        m.button = 0;
        return window_->dispatchMouse(m);
    }
  }

  bool press(QMouseEvent* e, MouseEvent m) {
    QWidget* w = window_->native();
    m.kind = MouseEvent::Kind::Press;
    pressButton_ = m.button;
    pressAt_ = e->position().toPoint();
    const bool holding = QWidget::mouseGrabber() == w;
    QPointer<QWidget> under(holding ? widgetUnder(e->globalPosition()) : nullptr);
    m.elsewhere = holding && pressedElsewhere(w, under, e);
    if (!m.elsewhere) return window_->dispatchMouse(m);
    QPointer<QWidget> alive(w);
    if (window_->dispatchMouse(m) || !alive) return true;
    // Let go by the window that held it, the press is the other window's, as if never held.
    if (under && QWidget::mouseGrabber() != w) {
      pressButton_ = 0;
      const QPointF local = under->mapFromGlobal(e->globalPosition());
      QMouseEvent forwarded(QEvent::MouseButtonPress, local, under->window()->mapFromGlobal(e->globalPosition()),
                            e->globalPosition(), e->button(), e->buttons(), e->modifiers());
      new ReleaseForwarder(under, e->button());
      QCoreApplication::sendEvent(under, &forwarded);
    }
    return true;
  }

  // The program's widget under a screen point; a tool tip there takes no presses.
  static QWidget* widgetUnder(QPointF global) {
    QWidget* under = QApplication::widgetAt(global.toPoint());
    return under && under->window()->windowType() != Qt::ToolTip ? under : nullptr;
  }

  // A press that this widget holds the pointer for while the pointer is over another top-level
  // window (one lying over this widget included), or outside it over none of the program's.
  static bool pressedElsewhere(QWidget* w, QWidget* under, QMouseEvent* e) {
    if (under) return under->window() != w->window();
    return !w->rect().contains(e->position().toPoint());
  }

  Window* window_;
  int pressButton_ = 0;
  QPoint pressAt_;
};

}  // namespace

struct Window::Native {
  QPointer<QWidget> widget;
  std::unique_ptr<SizeWatcher> watcher;
};

Window::Window(int id, Window* parent, QWidget* widget)
    : id_(id), parent_(parent), owner_(parent), native_(std::make_unique<Native>()) {
  native_->widget = widget;
  native_->watcher = std::make_unique<SizeWatcher>(this);
  widget->installEventFilter(native_->watcher.get());
  if (parent_) {
    if (widget->parentWidget() == nullptr) widget->setParent(parent_->native());
    parent_->children_.push_back(this);
  }
}

Window::~Window() {
  for (Window* child : children_) child->parent_ = nullptr;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (native_->widget) {
    native_->widget->removeEventFilter(native_->watcher.get());
    delete native_->widget.data();
  }
}

QWidget* Window::native() const { return native_->widget.data(); }

Size Window::parentSize() const {
  if (parent_ && parent_->native()) return {parent_->native()->width(), parent_->native()->height()};
  return screenSize();
}

Rect Window::rect() const {
  QWidget* w = native();
  if (!w) return systemRect_;
  QRect g = w->geometry();
  const Margins m = decoration();
  int parentHeight = parentSize().height;
  const int width = g.width() + m.width(), height = g.height() + m.height();
  return {g.x() - m.left, parentHeight - (g.y() - m.top) - height, width, height};
}

Rect Window::screenRect() const {
  QWidget* w = native();
  if (!w) return {};
  const QPoint top = w->mapToGlobal(QPoint(0, 0));
  return {top.x(), screenSize().height - top.y() - w->height(), w->width(), w->height()};
}

void Window::placeNative() {
  QWidget* w = native();
  if (!w) return;
  const Margins m = decoration();
  int parentHeight = parentSize().height;
  w->setGeometry(systemRect_.x + m.left, parentHeight - systemRect_.y - systemRect_.height + m.top,
                 std::max(0, systemRect_.width - m.width()), std::max(0, systemRect_.height - m.height()));
}

void Window::setRect(const Rect& r) {
  systemRect_ = r;
  placed_ = true;
  placeNative();
  // A hidden window hears of its new size only when it is shown; its children keep their distance
  // from its bottom edge at once.
  placeChildren();
}

void Window::move(Point p) {
  Rect r = rect();
  setRect({p.x, p.y, r.width, r.height});
}

void Window::resize(Size s) {
  Rect r = rect();
  setRect({r.x, r.y, s.width, s.height});
}

void Window::setMinimumSize(Size s) {
  const Margins m = decoration();
  if (QWidget* w = native()) w->setMinimumSize(std::max(0, s.width - m.width()), std::max(0, s.height - m.height()));
}

void Window::setMaximumSize(Size s) {
  const Margins m = decoration();
  if (QWidget* w = native())
    w->setMaximumSize(std::clamp(s.width - m.width(), 0, QWIDGETSIZE_MAX), std::clamp(s.height - m.height(), 0, QWIDGETSIZE_MAX));
}

void Window::setTakesFreeWidth(bool takes) {
  if (QWidget* w = native())
    w->setSizePolicy(takes ? QSizePolicy::Expanding : QSizePolicy::Preferred, w->sizePolicy().verticalPolicy());
}

void Window::placeChildren() {
  for (Window* child : children_)
    if (child->placed_ && child->native() && !child->native()->isWindow()) child->placeNative();
}

void Window::sizeChanged() {
  placeChildren();
  Size s = size();
  std::vector<Handler*> chain = handlers_;
  for (Handler* h : chain)
    if (h->resized(*this, s)) break;
}

void Window::moved() { notify("moved"); }

void Window::show(bool visible) {
  if (QWidget* w = native()) w->setVisible(visible);
}
bool Window::isVisible() const { return native() && native()->isVisible(); }
void Window::setEnabled(bool enabled) {
  if (QWidget* w = native()) w->setEnabled(enabled);
}
bool Window::isEnabled() const { return native() && native()->isEnabled(); }
void Window::setFocus() {
  if (QWidget* w = native()) w->setFocus();
}
bool Window::hasFocus() const {
  // An entry field's own editor inside the native widget holds the focus for it.
  const QWidget* w = native();
  const QWidget* focused = QApplication::focusWidget();
  return w && focused && (focused == w || w->isAncestorOf(focused));
}
void Window::raise() {
  if (QWidget* w = native()) {
    w->raise();
    w->activateWindow();
  }
}
void Window::setTabStop(bool stop) {
  if (QWidget* w = native()) w->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
}
bool Window::isTabStop() const { return native() && (native()->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }
void Window::setFont(const FontSpec& font) {
  if (QWidget* w = native()) w->setFont(qfont(font));
}
MappedFont Window::shownFont() const {
  MappedFont out;
  if (QWidget* w = native()) {
    const QFont f = w->font();
    out.family = f.family().toStdString();
    out.pixelSize = f.pixelSize();
    out.bold = f.bold();
  }
  return out;
}
void Window::repaintNow() {
  if (QWidget* native = this->native()) {
    // The window system learns of a new window and of its exposure through events: let it have
    // them, but not the user's input, which waits for the work to end. Those events may close the
    // window.
    QPointer<QWidget> w = native;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (w) w->repaint();
  }
}

void Window::setBusyPointer(bool busy) {
  if (QWidget* w = native()) {
    if (busy)
      w->setCursor(Qt::WaitCursor);
    else
      w->unsetCursor();
  }
}

void Window::setText(const std::string& text) {
  if (QWidget* w = native()) w->setWindowTitle(QString::fromStdString(text));
}
std::string Window::text() const { return native() ? native()->windowTitle().toStdString() : std::string(); }

void Window::addHandler(Handler* handler) {
  removeHandler(handler);
  handlers_.insert(handlers_.begin(), handler);
}

void Window::removeHandler(Handler* handler) {
  handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

bool Window::dispatchCommand(int id) {
  std::vector<Handler*> chain = handlers_;  // a handler may change the chain
  for (Handler* h : chain)
    if (h->command(*this, id)) return true;
  return owner_ ? owner_->dispatchCommand(id) : false;
}

void Window::capturePointer(bool capture) {
  QWidget* w = native();
  if (!w) return;
  if (!capture) {
    if (QWidget::mouseGrabber() == w) w->releaseMouse();
    return;
  }
  // A grab that outlived the program's focus would hold the pointer of every other program.
  static bool watching = false;
  if (!watching && qApp) {
    watching = true;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive)
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    });
  }
  w->grabMouse();
}

bool Window::capturesPointer() const {
  QWidget* w = native();
  return w && QWidget::mouseGrabber() == w;
}

bool Window::dispatchMouse(const MouseEvent& event) {
  std::vector<Handler*> chain = handlers_;
  for (Handler* h : chain)
    if (h->mouse(*this, event)) return true;
  return false;
}

bool Window::dispatchContextMenu(Point at) {
  std::vector<Handler*> chain = handlers_;
  for (Handler* h : chain)
    if (h->contextMenu(*this, at)) return true;
  return false;
}

int Window::attach(Observer observer) {
  observers_.emplace_back(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void Window::detach(int token) {
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [&](auto& o) { return o.first == token; }),
                   observers_.end());
}

void Window::notify(const std::string& event) {
  if (!notifying_) return;
  auto copy = observers_;
  for (auto& o : copy) o.second(*this, event);
}

}  // namespace pf
