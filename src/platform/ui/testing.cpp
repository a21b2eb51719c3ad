#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/gfx/qt_bridge.h"
#include "platform/ui/window.h"

namespace pf::test {


namespace {

void sendMouse(Window& window, MouseEvent::Kind kind, int button, Point at, bool toHolder) {
  QWidget* over = window.native();
  if (!over) return;
  const QPointF global = over->mapToGlobal(QPointF(at.x, over->height() - 1 - at.y));
  const Qt::MouseButton b = button == 1 ? Qt::LeftButton : button == 2 ? Qt::RightButton : button == 3 ? Qt::MiddleButton : Qt::NoButton;
  auto send = [&](QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held) {
    QWidget* w = toHolder && QWidget::mouseGrabber() ? QWidget::mouseGrabber() : over;
    QPointer<QWidget> alive(w);
    QMouseEvent e(type, w->mapFromGlobal(global), global, which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    return !alive.isNull();
  };
  switch (kind) {
    case MouseEvent::Kind::Press: send(QEvent::MouseButtonPress, b, b); break;
    case MouseEvent::Kind::Release: send(QEvent::MouseButtonRelease, b, Qt::NoButton); break;
    case MouseEvent::Kind::Move: send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); break;
    case MouseEvent::Kind::Click:
      if (send(QEvent::MouseButtonPress, b, b)) send(QEvent::MouseButtonRelease, b, Qt::NoButton);
      break;
    case MouseEvent::Kind::DoubleClick:
      if (send(QEvent::MouseButtonPress, b, b) && send(QEvent::MouseButtonRelease, b, Qt::NoButton) &&
          send(QEvent::MouseButtonDblClick, b, b))
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
      break;
  }
}

}  // namespace

void mouse(Window& window, MouseEvent::Kind kind, int button, Point at) { sendMouse(window, kind, button, at, false); }

void mouseOver(Window& window, MouseEvent::Kind kind, int button, Point at) { sendMouse(window, kind, button, at, true); }

void wheel(Window& window, Point at, int notches) {
  QWidget* over = window.native();
  if (!over) return;
  const QPointF local(at.x, over->height() - 1 - at.y);
  QWidget* target = over->childAt(local.toPoint());
  if (!target) target = over;
  const QPointF global = over->mapToGlobal(local);
  QWheelEvent e(target->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &e);
}

bool snapshot(const Window& window, const std::string& pngPath) {
  QWidget* w = window.native();
  if (!w) return false;
  return w->grab().save(QString::fromStdString(pngPath), "PNG");
}

Bitmap onScreen(const Window& window) {
  QWidget* w = window.native();
  if (!w || !w->isVisible()) return {};
  QWidget* top = w->window();
  QWindow* shown = top->windowHandle();
  if (!shown || !shown->screen()) return {};
  const QPoint at = w->mapTo(top, QPoint(0, 0));
  QPixmap pixels = shown->screen()->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height());
  if (pixels.isNull()) return {};
  return bitmapFrom(pixels.toImage());
}

}  // namespace pf::test
