#include "platform/ui/app.h"

#include <QApplication>
#include <QScreen>
#include <QThreadPool>

#include "platform/os/qt_loop.h"
#include "platform/ui/dialogs.h"

namespace pf {

namespace {

Application::EscapeHandler& escapeHandler() {
  static Application::EscapeHandler handler;
  return handler;
}

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  std::exception_ptr escaped;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      // Qt cannot carry an exception through its event loop. The program's handler tells the user
      // and the loop goes on with the next event; without one the exception is kept and the loop ends.
      if (const EscapeHandler& handler = escapeHandler()) {
        try {
          handler(std::current_exception());
        } catch (...) {
        }
        return true;
      }
      if (!escaped) escaped = std::current_exception();
      exit(1);
      return true;
    }
  }

 private:
  using EscapeHandler = Application::EscapeHandler;
};

}  // namespace

struct Application::Impl {
  Impl(int& argc, char** argv) : app(argc, argv) {}
  GuardedApplication app;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
  // Qt splits every fill of more than a few dozen rows (a scroll bar's edge, a canvas copied to the
  // screen) into pieces for its global thread pool, which grows to a thread per core and stays: as
  // many idle threads again as the program's own workers. The presentation thread's drawing is
  // small; one helper serves it, and the cores stay with the loads.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  useQtEventLoop();
  useMessageBoxes();
}
Application::~Application() = default;

int Application::runEventLoop() {
  int result = impl_->app.exec();
  if (impl_->app.escaped) {
    std::exception_ptr e = impl_->app.escaped;
    impl_->app.escaped = nullptr;
    std::rethrow_exception(e);
  }
  return result;
}

void Application::quitEventLoop(int result) { QCoreApplication::exit(result); }

void Application::setEscapeHandler(EscapeHandler handler) { escapeHandler() = std::move(handler); }

Size screenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {1024, 768};
  return {screen->geometry().width(), screen->geometry().height()};
}

Rect availableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, 1024, 768};
  const QRect all = screen->geometry(), free = screen->availableGeometry();
  return {free.x() - all.x(), all.bottom() - free.bottom(), free.width(), free.height()};
}

bool hasWindowSystem() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace pf
