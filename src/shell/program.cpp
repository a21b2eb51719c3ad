/*
 * Runs the main window and turns escaped exceptions into a note in MSG.TXT, a message to the user,
 * or both. main0 registers reportEscapedException before it builds the window, offers a retry when
 * building fails, and then runs the event loop. An exception that leaves the loop is thrown on
 * once the window is gone.
 */
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "core/status.h"
#include "shell/main_window_k5.h"
#include "platform/ui/app.h"
#include "platform/ui/dialogs.h"

namespace k5 {

namespace {

std::string className(const std::exception& e) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

void writeEscapedException(const std::exception& e) {
  std::string text = e.what();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';  // the note is one line
  if (std::FILE* f = std::fopen("MSG.TXT", "w")) {
    std::fprintf(f, "Caught exiting exception (%s %s)\n", className(e).c_str(), text.c_str());
    std::fclose(f);
  }
}

int runGuarded(const std::function<int()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    writeEscapedException(e);
  }
  return 0;
}

void reportEscapedException(std::exception_ptr escaped) {
  try {
    // Thrown again so that the handlers can sort it by type; bad_alloc must come before
    // std::exception, its base class.
    std::rethrow_exception(escaped);
  } catch (const std::bad_alloc& e) {
    writeEscapedException(e);
    tellNotEnoughMemory("Not enough memory: the last action was not done.");
  } catch (const std::exception& e) {
    writeEscapedException(e);
    tellActionGivenUp("Vorn K5", std::string("The last action was stopped: ") + e.what());
  } catch (...) {
    tellActionGivenUp("Vorn K5", "The last action was stopped.");
  }
}

int main0(int argc, char** argv) {
  pf::Application app(argc, argv);
  pf::Application::setEscapeHandler(reportEscapedException);
  main_window_k5* window = nullptr;
  for (;;) {
    // Cleared in each round: if the constructor throws, the pointer stays null and the deletes
    // below do nothing, instead of hitting the window already deleted in the round before.
    window = nullptr;
    try {
      window = new main_window_k5();
      window->initializePart();
      break;
    } catch (const std::exception& e) {
      pf::Answer answer = pf::ask(nullptr, "Vorn K5", e.what(), pf::Buttons::RetryCancel, pf::Severity::Error);
      if (answer == pf::Answer::Retry) {
        delete window;  // built again from scratch
        continue;
      }
      if (answer == pf::Answer::Cancel) {
        delete window;
        return 0;
      }
      break;
    }
  }
  if (!window) return 0;
  bool alive = true;
  // The callback clears alive whoever destroys the window, so the handler below does not delete it
  // a second time.
  window->setDestroyedCallback([&alive] {
    alive = false;
    pf::Application::quitEventLoop(0);
  });
  window->show();
  try {
    return app.runEventLoop();
  } catch (...) {
    // The settings are still worth keeping: the window ends in order before the note is written.
    if (alive) delete window;
    throw;
  }
}

}  // namespace k5
