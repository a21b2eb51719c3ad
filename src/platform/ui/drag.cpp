#include "platform/ui/drag.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include "platform/ui/window.h"

namespace pf {

namespace {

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

Qt::DropAction actionFor(DragKeys keys) {
  if (keys.ctrl && keys.shift) return Qt::LinkAction;
  if (keys.shift) return Qt::MoveAction;
  return Qt::CopyAction;
}

}  // namespace

test::DragRunner& test::dragRunner() {
  static DragRunner runner;
  return runner;
}

DragOperation startDrag(Window& source, const DragData& data, bool copy, bool move, bool link) {
  if (test::dragRunner()) return test::dragRunner()(source, data);
  QWidget* widget = source.native();
  if (!widget) return DragOperation::None;
  auto* mime = new QMimeData;
  for (const auto& [type, bytes] : data.formats)
    mime->setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  auto* drag = new QDrag(widget);
  drag->setMimeData(mime);
  Qt::DropActions allowed;
  if (copy) allowed |= Qt::CopyAction;
  if (move) allowed |= Qt::MoveAction;
  if (link) allowed |= Qt::LinkAction;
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
        if (hooks.enter && hooks.enter(dataOf(e->mimeData()))) {
          e->setDropAction(actionFor(keysOf(e->modifiers())));
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        e->setDropAction(actionFor(keysOf(e->modifiers())));
        e->accept();
        return true;
      }
      case QEvent::DragLeave:
        if (hooks.leave) hooks.leave();
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        QPoint q = e->position().toPoint();
        Point at{q.x(), widget->height() - 1 - q.y()};
        DragKeys keys = keysOf(e->modifiers());
        bool handled = hooks.drop && hooks.drop(dataOf(e->mimeData()), keys, at);
        if (handled) {
          e->setDropAction(actionFor(keys));
          e->accept();
        } else {
          e->ignore();
        }
        if (hooks.leave) hooks.leave();
        return true;
      }
      default:
        return false;
    }
  }
  QPointer<QWidget> widget;  // the window may go first
  Hooks hooks;
};

DropSite::DropSite(Window& window, Hooks hooks) : impl_(std::make_unique<Impl>(window.native(), std::move(hooks))) {
  if (impl_->widget) {
    impl_->widget->setAcceptDrops(true);
    impl_->widget->installEventFilter(impl_.get());
  }
}

DropSite::~DropSite() {
  if (impl_->widget) {
    impl_->widget->removeEventFilter(impl_.get());
    impl_->widget->setAcceptDrops(false);
  }
}

}  // namespace pf
