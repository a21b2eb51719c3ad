/*
 * Carries drags between windows through Qt, turning DragData into MIME data on the way out and
 * back on the way in. startDrag runs the source's side until the drag ends, or hands it to the
 * test runner if one is set. On the target's side, DropSite filters the widget's drag events, puts
 * them to its hooks and outlines the window while an accepted drag is over it. The test functions
 * send the same Qt events straight to a widget, so they pass through the same filter.
 */
#include "platform/ui/drag.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>

#include "platform/ui/window.h"

namespace pf {

namespace {

// Copies the bytes by length, so embedded NULs survive and the result does not depend on the
// event's MIME data. No MIME data gives no formats.
DragData dataOf(const QMimeData* mime) {
  DragData data;
  if (!mime) return data;
  for (const QString& type : mime->formats()) {
    QByteArray bytes = mime->data(type);
    data.formats[type.toStdString()] = std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return data;
}

DragKeys keysOf(Qt::KeyboardModifiers m) { return DragKeys{(m & Qt::ControlModifier) != 0, (m & Qt::ShiftModifier) != 0}; }

// The caller owns the result: startDrag passes it on to its QDrag, the test functions keep it in a
// unique_ptr until their event has been handled.
QMimeData* mimeOf(const DragData& data) {
  auto* mime = new QMimeData;
  for (const auto& [type, bytes] : data.formats)
    mime->setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return mime;
}

// The outline over a window that a drag may drop on: a one-pixel border inverting what lies under
// it, so it shows on any background, and transparent to the pointer.
class DropEmphasis : public QWidget {
 public:
  explicit DropEmphasis(QWidget* over) : QWidget(over) {
    // dropEmphasisShown finds the outline by this name; the two must change together.
    setObjectName(QStringLiteral("k5DropEmphasis"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  void showOver() {
    // Measured anew at each showing, since the outline does not follow a resize of the window.
    if (QWidget* w = parentWidget()) setGeometry(0, 0, w->width(), w->height());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // XOR with white flips each colour bit: a grey of 212, 208, 200 becomes 43, 47, 55.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one more column and row than the size given: at width 100 this draws
    // columns 0 to 99.
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
};

Qt::DropAction actionFor(DragKeys keys) {
  // Both keys together must be tested first, or Shift alone would claim them as a move. Ctrl alone
  // and no key both mean copy.
  if (keys.ctrl && keys.shift) return Qt::LinkAction;
  if (keys.shift) return Qt::MoveAction;
  return Qt::CopyAction;
}

}  // namespace

test::DragRunner& test::dragRunner() {
  static DragRunner runner;
  return runner;
}

bool test::dragEnter(Window& target, const DragData& data) {
  QWidget* w = target.native();
  if (!w) return false;
  std::unique_ptr<QMimeData> mime(mimeOf(data));
  QDragEnterEvent enter(QPoint(w->width() / 2, w->height() / 2), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                        mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  return enter.isAccepted();
}

void test::dragLeave(Window& target) {
  if (QWidget* w = target.native()) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(w, &leave);
  }
}

bool test::dragDrop(Window& target, const DragData& data, DragKeys keys) {
  if (!dragEnter(target, data)) return false;
  // Fetched again because the enter hook has run in between and may have closed the window.
  QWidget* w = target.native();
  if (!w) return false;
  std::unique_ptr<QMimeData> mime(mimeOf(data));
  Qt::KeyboardModifiers held = Qt::NoModifier;
  if (keys.ctrl) held |= Qt::ControlModifier;
  if (keys.shift) held |= Qt::ShiftModifier;
  QDropEvent drop(QPointF(w->width() / 2, w->height() / 2), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime.get(),
                  Qt::LeftButton, held);
  QCoreApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

bool test::dropEmphasisShown(Window& target) {
  QWidget* w = target.native();
  if (!w) return false;
  auto* e = w->findChild<QWidget*>(QStringLiteral("k5DropEmphasis"), Qt::FindDirectChildrenOnly);
  // isHidden looks at the outline's own state, so this also works when the window itself is not on
  // screen.
  return e && !e->isHidden();
}

DragOperation startDrag(Window& source, const DragData& data, bool copy, bool move, bool link) {
  if (test::dragRunner()) return test::dragRunner()(source, data);
  QWidget* widget = source.native();
  if (!widget) return DragOperation::None;
  QMimeData* mime = mimeOf(data);
  // The QDrag takes over the MIME data and Qt disposes of the QDrag after the drag, so neither is
  // deleted here.
  auto* drag = new QDrag(widget);
  drag->setMimeData(mime);
  Qt::DropActions allowed;
  if (copy) allowed |= Qt::CopyAction;
  if (move) allowed |= Qt::MoveAction;
  if (link) allowed |= Qt::LinkAction;
  // Blocks until the drag ends. The default action is the first allowed of copy, move, link: with
  // move and link allowed, it is move.
  Qt::DropAction done = drag->exec(allowed, copy ? Qt::CopyAction : move ? Qt::MoveAction : Qt::LinkAction);
  switch (done) {
    case Qt::CopyAction: return DragOperation::Copy;
    case Qt::MoveAction: return DragOperation::Move;
    case Qt::LinkAction: return DragOperation::Link;
    default: return DragOperation::None;
  }
}

struct DropSite::Impl : QObject {
  Impl(QWidget* w, Hooks h) : widget(w), hooks(std::move(h)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget) return false;
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // A site without an enter hook refuses all drags.
        if (hooks.enter && hooks.enter(dataOf(e->mimeData()))) {
          e->setDropAction(actionFor(keysOf(e->modifiers())));
          e->accept();
          showEmphasis(true);
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // The hook is not asked again, as its answer on entering holds for the whole visit; the
        // action is worked out anew because the keys may have changed.
        e->setDropAction(actionFor(keysOf(e->modifiers())));
        e->accept();
        return true;
      }
      case QEvent::DragLeave:
        showEmphasis(false);
        if (hooks.leave) hooks.leave();
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        QPoint q = e->position().toPoint();
        // Qt counts y from the top, the system from the bottom: in a window 100 high, Qt's 0
        // becomes 99 and 99 becomes 0.
        Point at{q.x(), widget->height() - 1 - q.y()};
        // Taken down before the hook runs, so the outline does not stay on screen while the drop
        // is handled.
        showEmphasis(false);
        DragKeys keys = keysOf(e->modifiers());
        bool handled = hooks.drop && hooks.drop(dataOf(e->mimeData()), keys, at);
        if (handled) {
          e->setDropAction(actionFor(keys));
          e->accept();
        } else {
          e->ignore();
        }
        // Qt sends no leave event after a drop, so the hook is run here, whether or not the drop
        // was handled.
        if (hooks.leave) hooks.leave();
        return true;
      }
      default:
        return false;
    }
  }
  void showEmphasis(bool on) {
    if (!hooks.emphasis || !widget) return;
    if (on) {
      if (!emphasis) emphasis = new DropEmphasis(widget);
      emphasis->showOver();
    } else if (emphasis) {
      emphasis->hide();
    }
  }
  QPointer<QWidget> widget;  // the window may go first
  Hooks hooks;
  QPointer<DropEmphasis> emphasis;  // a child of the window, gone with it
};

// A window without a widget gets an inert site.
DropSite::DropSite(Window& window, Hooks hooks) : impl_(std::make_unique<Impl>(window.native(), std::move(hooks))) {
  if (impl_->widget) {
    impl_->widget->setAcceptDrops(true);
    impl_->widget->installEventFilter(impl_.get());
  }
}

DropSite::~DropSite() {
  // The outline is a child of the window and would otherwise outlive the site. Both pointers are
  // null if the window went first.
  if (impl_->emphasis) delete impl_->emphasis.data();
  if (impl_->widget) {
    impl_->widget->removeEventFilter(impl_.get());
    impl_->widget->setAcceptDrops(false);
  }
}

}  // namespace pf
