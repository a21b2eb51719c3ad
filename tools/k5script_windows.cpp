// k5script --windows: script files run in the program's own script windows, offscreen, over the
// program's main window and its window services (editor windows, operation windows, the ticker).
// See k5script.cpp for the command line.

#include "k5script_windows.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/ticker.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_script_rows.h"
#include "display/editor/editor_window.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "opwindows/operations_window.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/os/threads.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "script/keeper_rows.h"
#include "script/program.h"
#include "script/windows/script_error_window.h"
#include "script/windows/script_window.h"
#include "shell/main_window_k5.h"
#include "private_settings.h"

using namespace k5;
using Clock = std::chrono::steady_clock;

namespace {

// One --at option: the milliseconds to wait after Execute and the action, which is checked against
// stop, pause and resume only once the whole command line is read.
struct TimedAction {
  long ms = 0;
  std::string action;
};

// The files a run's dialogs are to choose, in order; messages go to stderr.
std::mutex answersLock;
// A queue, because the dialogs ask one after another: each choose() adds a name at the back and
// each file prompt takes one from the front. It is held under answersLock, as messageShown is
// where it is set.
std::deque<std::string> answers;
bool messageShown = false;

// Stands in for the user at every prompt, so that no run waits for a click. A message is printed,
// noted in messageShown and answered with Ok. Other prompts take the next queued file, except
// popups, which must not use up a name meant for a dialog. With nothing queued the reply goes back
// as it was constructed.
pf::PromptReply answerPrompt(const pf::PromptRequest& request) {
  pf::PromptReply reply;
  if (request.kind == pf::PromptRequest::Kind::Message) {
    std::fprintf(stderr, "%s\n", request.text.c_str());
    std::lock_guard<std::mutex> lock(answersLock);
    messageShown = true;
    reply.answer = pf::Answer::Ok;
    return reply;
  }
  std::lock_guard<std::mutex> lock(answersLock);
  if (!answers.empty() && request.kind != pf::PromptRequest::Kind::Popup) {
    reply.file = answers.front();
    reply.answer = pf::Answer::Ok;
    answers.pop_front();
  }
  return reply;
}

// Call this just before the action that opens the dialog, since names are handed out strictly in
// the order they were queued.
void choose(const std::string& file) {
  std::lock_guard<std::mutex> lock(answersLock);
  answers.push_back(file);
}

// Prints a status text as a line, with the window's number in front when several run.
void printLine(const std::string& prefix, const std::string& text) {
  if (!text.empty()) writeLines(stdout, prefix, text, false);
}

// Runs the program's event loop (as the program waits for its events) until done() holds; done() is
// asked every few milliseconds.
void loopUntil(pf::Application& app, const std::function<bool()>& done) {
  // Asked once before the loop starts, so a condition that already holds returns without running
  // any events.
  if (done()) return;
  pf::Timer check(2, [&] {
    if (done()) pf::Application::quitEventLoop(0);
  });
  app.runEventLoop();
}

// A worker posts calls to the presentation thread and waits for each to come back: what a request
// costs at least, for the benchmark's ratio.
double bareCallsMs(pf::Application& app, long count) {
  std::promise<double> elapsed;
  auto result = elapsed.get_future();
  // The worker does the timing while this thread goes on to run the event loop, because the posted
  // calls are carried out there.
  pf::startThread("bare calls", pf::kMinThreadStack, [count, &elapsed] {
    const Clock::time_point t = Clock::now();
    for (long i = 0; i < count; ++i) {
      std::promise<void> back;
      auto done = back.get_future();
      pf::post([&back] { back.set_value(); });
      // Waiting here keeps a single call under way, so the total is the sum of full round trips
      // and not the cost of a filled queue.
      done.wait();
    }
    elapsed.set_value(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  });
  // Blocking in result.get() straight away would hang: the worker waits for calls that only this
  // thread's loop can run. The zero wait merely looks whether the total has arrived.
  loopUntil(app, [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
  return result.get();
}

}  // namespace

// Sets up the program's services and main window, reads the arguments, then does one of three
// jobs: resave, bare calls or script runs, in that order of precedence. The main window is a plain
// pointer, so each early return has to delete it.
int runScriptWindows(int argc, char** argv) {
  // argv[1] is "--windows".
  std::vector<std::string> args(argv + 2, argv + argc);
  // Must be set before the application object is made, since Qt picks its platform then. It
  // replaces any value in the environment, whereas the logging rules below give way to one already
  // set.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen platform's own remarks (no window manager hints and the like) are not the run's output.
  setenv("QT_LOGGING_RULES", "default.warning=false;qt.*.warning=false", 0);
  pf::Application app(argc, argv);
  installImageServices();
  installEngineServices();
  installSaveFormatDialog();
  installDisplayServices();
  installEditorServices();
  installOperationsWindow();
  installImageKeeperRows();
  installEditorWindowRows();
  installScriptWindow();
  // Installed before any window opens, so that no dialog can appear without an answer.
  pf::setPromptAnswerer(answerPrompt);

  const PrivateSettings settings("k5script");
  main_window_k5::Startup startup;
  startup.settingsFile = settings.path();
  auto* master = new main_window_k5(startup);
  master->initializePart();
  pf::test::pump(10);

  std::vector<std::string> files;
  std::vector<TimedAction> timed;
  std::string resaveOut, resaveIn;
  long bareCalls = 0;
  bool times = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--at" && i + 2 < args.size()) {
      timed.push_back({std::atol(args[i + 1].c_str()), args[i + 2]});
      i += 2;
    } else if (a == "--resave" && i + 2 < args.size()) {
      resaveOut = args[i + 1];
      resaveIn = args[i + 2];
      i += 2;
    } else if (a == "--bare-calls" && i + 1 < args.size()) {
      bareCalls = std::atol(args[++i].c_str());
    } else if (a == "--times") {
      times = true;
    } else if (files.empty() && a.find('=') != std::string::npos && a[0] != '=' && a.rfind("--", 0) != 0) {
      const auto eq = a.find('=');
      if (eq + 1 == a.size())
        _options->del(a.substr(0, eq));
      else
        _options->set(a.substr(0, eq), a.substr(eq + 1));
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "k5script: unknown or incomplete option %s\n", a.c_str());
      delete master;
      return 2;
    } else {
      files.push_back(a);
    }
  }
  for (const TimedAction& t : timed)
    if (t.action != "stop" && t.action != "pause" && t.action != "resume") {
      std::fprintf(stderr, "k5script: --at takes stop, pause or resume, not %s\n", t.action.c_str());
      delete master;
      return 2;
    }

  int result = 0;
  if (!resaveOut.empty()) {
    ZazScriptWindow* w = openScriptWindow();
    choose(resaveIn);
    w->doAction("open");
    // The window's file name tells whether the load worked. Without a load nothing is saved, so
    // OUT is not written from an empty window.
    const bool loaded = w->scriptFileName() == resaveIn;
    if (loaded) {
      choose(resaveOut);
      w->doAction("saveAs");
    }
    // A message counts as failure even when the window has taken the new name.
    result = loaded && w->scriptFileName() == resaveOut && !messageShown ? 0 : 1;
    delete w;
  } else if (bareCalls > 0 && files.empty()) {
    const double ms = bareCallsMs(app, bareCalls);
    // Milliseconds for all calls become microseconds for one: 250 ms over 10000 calls prints
    // 25.000.
    std::printf("bare_call_us %.3f\n", ms * 1000.0 / static_cast<double>(bareCalls));
  } else if (files.empty()) {
    std::fprintf(stderr,
                 "usage: k5script --windows [KEY=VALUE ...] [--at MS stop|pause|resume]... FILE ...\n"
                 "       k5script --windows --resave OUT FILE\n");
    delete master;
    return 2;
  } else {
    const bool several = files.size() > 1;
    std::vector<ZazScriptWindow*> windows;
    for (std::size_t i = 0; i < files.size(); ++i) {
      ZazScriptWindow* w = openScriptWindow();
      windows.push_back(w);
      choose(files[i]);
      w->doAction("open");
      // The other files are still loaded, so each one's message is shown, but a single failure
      // keeps all of them from being executed.
      if (w->scriptFileName() != files[i]) result = 2;
    }
    if (result == 0) {
      std::vector<std::string> outcome(windows.size());
      for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::string prefix = several ? std::to_string(i + 1) + ": " : "";
        // Set after loading, so that only texts from Execute on are printed. The last of the three
        // closing texts seen is kept in outcome, which later decides the exit status.
        windows[i]->setStatusObserver([prefix, &outcome, i](const std::string& text) {
          printLine(prefix, text);
          if (text == "Execution complete." || text == "Execution failed." || text == "Execution stopped; Ready...")
            outcome[i] = text;
        });
      }
      const Clock::time_point start = Clock::now();
      for (ZazScriptWindow* w : windows) w->doAction("execute");
      std::size_t next = 0;
      auto allEnded = [&] {
        for (ZazScriptWindow* w : windows)
          if (w->isRunning()) return false;
        return true;
      };
      // Timed actions are taken in command-line order, not sorted: with --at 500 stop --at 100
      // pause, the pause waits behind the stop and both happen at 500 ms. Actions still due when
      // all runs have ended are dropped.
      loopUntil(app, [&] {
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        while (next < timed.size() && timed[next].ms <= now) windows[0]->doAction(timed[next++].action);
        return allEnded();
      });
      // Taken before the waits for threads below, so run_ms leaves them out; it can include a few
      // milliseconds of polling.
      const double runMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      bool stopped = false;
      for (std::size_t i = 0; i < windows.size(); ++i) {
        if (outcome[i] == "Execution failed.") {
          result = std::max(result, 1);
          if (ZazScriptErrorWindow* e = windows[i]->errorWindow()) {
            std::string text = e->errorText();
            const std::string prefix = several ? std::to_string(i + 1) + ": " : "";
            std::string out;
            std::size_t s = 0;
            // The <= gives an empty text one line of its own; with prefix "2: ", a two-line error
            // comes out as two lines, each starting with "2: ".
            while (s <= text.size()) {
              std::size_t end = text.find('\n', s);
              if (end == std::string::npos) end = text.size();
              out += prefix + text.substr(s, end - s) + "\n";
              s = end + 1;
            }
            std::fwrite(out.data(), 1, out.size(), stderr);
          }
        } else if (outcome[i] == "Execution stopped; Ready...") {
          stopped = true;
        }
      }
      // A failed run outranks a stopped one: with one of each the status stays 1 and this wait is
      // skipped.
      if (stopped && result == 0) {
        result = 3;
        // A stopped thread ends at its next check: within one statement or one wait for a request.
        const bool ended = pf::test::pump([&] {
          for (ZazScriptWindow* w : windows)
            if (w->lastProgramAlive()) return false;
          return true;
        }, 5000);
        if (!ended) {
          std::fflush(stdout);
          std::fflush(stderr);
          // Leaves without destructors, because the thread still running uses its program. _Exit
          // need not write out buffered output, hence the flushes before it.
          std::_Exit(5);
        }
      }
      // printLine does not flush, so the status lines are pushed out here, ahead of the timing on
      // standard error.
      std::fflush(stdout);
      if (times) std::fprintf(stderr, "run_ms %.3f\n", runMs);
      // The threads have let go of their programs; wait for their last event too.
      pf::test::pump([&] {
        for (ZazScriptWindow* w : windows)
          if (w->lastProgramAlive()) return false;
        return pendingEventCount() == 0;
      }, 5000);
    }
    for (ZazScriptWindow* w : windows) delete w;
  }
  std::fflush(stdout);
  // Events and tasks that scripts left behind may still refer to windows, so they get up to ten
  // minutes to finish before the editors and the main window go.
  pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 600000);
  // Editors and operation windows the scripts opened close with the main window.
  for (void* e : _library ? _library->items("editorWindow") : std::vector<void*>{})
    delete static_cast<editor_window*>(e);
  // Gives events raised by closing the editors a moment to run while the main window still exists.
  pf::test::pump(5);
  delete master;
  return result;
}
