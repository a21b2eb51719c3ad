#pragma once
// The application object and its event loop.

#include <exception>
#include <functional>
#include <memory>

#include "platform/gfx/geometry.h"

namespace pf {

// The program's one application object for windows. An exception that escapes an event handler
// goes to the escape handler when one is set, and the event loop goes on; without one it ends the
// event loop and is thrown again from runEventLoop, where the program's own guard sees it.
class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  int runEventLoop();
  static void quitEventLoop(int result = 0);
  // Runs on the presentation thread with the exception of the event that failed; an exception it
  // throws itself is dropped. Empty: the loop ends, as without one.
  using EscapeHandler = std::function<void(std::exception_ptr)>;
  static void setEscapeHandler(EscapeHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Size screenSize();
// The part of the screen that windows may take: the screen less the desktop's panels (origin at the
// screen's lower left).
Rect availableArea();
// Whether windows can be shown at all (an application object for windows exists).
bool hasWindowSystem();

}  // namespace pf
