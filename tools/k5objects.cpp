// k5objects: objects files from the command line, over the program's own windows, offscreen unless a
// display is set. A developer aid for the objects file's tests and benchmark, not a user feature.
//
//   k5objects collapse OUT [--editor IMAGE | --shadow | --holder IMAGE... | --script FILE]... [--times]
//       opens, in order, an editor loaded with IMAGE, a second editor on the previous editor's image
//       ("shadowImage"), an image holder with the images in its cells, a script window that loads
//       FILE; then collapses them all into OUT. --times prints "collapse_ms N" on stdout: the
//       collapse alone, as Objects > Collapse runs it (the benchmark's figure).
//   k5objects resurrect IN [OUT]
//       resurrects IN and prints a line for each window opened ("EditorWindow", ...), then the status
//       text; with OUT collapses everything into OUT.
//
// Messages go to stderr. Exit 0 done (read to the end); 3 stopped at an unknown record; 1 refused,
// damaged, unreadable image or a failed write; 2 a bad argument.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/library.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "display/viewers/image_holder.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "opwindows/operations_window.h"
#include "platform/os/prompts.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "script/objects_file.h"
#include "script/objects_windows.h"
#include "script/windows/script_window.h"
#include "shell/main_window_k5.h"
#include "private_settings.h"

using namespace k5;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: k5objects collapse OUT [--editor IMAGE | --shadow | --holder IMAGE... | --script FILE]...\n"
               "       k5objects resurrect IN [OUT]\n");
  return 2;
}

void settle() {
  pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 600000);
  pf::test::pump(2);
}

bool loaded(image_keeper* k) { return k && k->width() > 0 && !k->loadFailed() && k->hasColourPlane(); }

// The file the next file dialog chooses; messages go to stderr.
std::string nextFile;

pf::PromptReply answerPrompt(const pf::PromptRequest& request) {
  pf::PromptReply reply;
  if (request.kind == pf::PromptRequest::Kind::Message) {
    std::fprintf(stderr, "k5objects: %s\n", request.text.c_str());
    reply.answer = pf::Answer::Ok;
  } else if (request.kind != pf::PromptRequest::Kind::Popup && !nextFile.empty()) {
    reply.file = std::exchange(nextFile, std::string());
    reply.answer = pf::Answer::Ok;
  }
  return reply;
}

// Every window the run made, closed before the main window goes.
void closeAll() {
  settle();
  libraryDoAction("killAll");
  settle();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args[0];
  if (command != "collapse" && command != "resurrect") return usage();
  if (command == "resurrect" && args.size() > 3) return usage();

  pf::Application app(argc, argv);
  installImageServices();
  installEngineServices();
  installOperationsWindow();
  installEditorServices();
  installDisplayServices();
  installImageHolder();
  installScriptWindow();
  installObjectsWindows();
  pf::setPromptAnswerer(answerPrompt);

  const PrivateSettings settings("k5objects");
  main_window_k5::Startup startup;
  startup.settingsFile = settings.path();
  auto* master = new main_window_k5(startup);
  master->initializePart();
  master->show();
  pf::test::pump(5);
  // No one is there to dismiss a message box.
  _userMessageSink = [](const std::string&, const std::string& text, int) {
    std::fprintf(stderr, "k5objects: %s\n", text.c_str());
  };

  int result = 0;
  if (command == "resurrect") {
    ResurrectResult r = resurrect(args[1]);
    settle();
    for (const std::string& name : r.opened) std::printf("%s\n", name.c_str());
    if (!r.statusText().empty()) std::printf("%s\n", r.statusText().c_str());
    result = r.exitCode();
    if (args.size() == 3 && !collapseAs(args[2])) result = 1;
  } else {
    editor_window* last = nullptr;
    bool times = false;
    for (std::size_t at = 2; result == 0 && at < args.size(); ++at) {
      const std::string& arg = args[at];
      if (arg == "--editor" && at + 1 < args.size()) {
        const std::string image = args[++at];
        editor_window* editor = editor_window::create();
        editor->open(image);
        pf::test::pump([&] { return editor->imageKeeper() && !editor->imageKeeper()->isBusy(); }, 600000);
        settle();
        if (!loaded(editor->imageKeeper())) {
          std::fprintf(stderr, "k5objects: %s: could not be read\n", image.c_str());
          result = 1;
        }
        last = editor;
      } else if (arg == "--shadow") {
        if (!last || !last->imageKeeper()) {
          std::fprintf(stderr, "k5objects: --shadow: no editor before it\n");
          return 2;
        }
        last->ivc().doAction("shadowImage");
        settle();
        last = static_cast<editor_window*>(_library->itemByClass("editorWindow"));
      } else if (arg == "--holder") {
        ZazImageHolderWindow* holder = openImageHolder();
        settle();
        int cell = 0;
        while (at + 1 < args.size() && args[at + 1].rfind("--", 0) != 0) {
          const std::string image = args[++at];
          image_view_canvas* c = holder->canvas().cell(cell++);
          if (!c) {
            std::fprintf(stderr, "k5objects: --holder: more images than the holder has cells\n");
            return 2;
          }
          auto* k = new image_keeper;
          k->load(image, false, true);
          settle();
          if (!loaded(k)) {
            std::fprintf(stderr, "k5objects: %s: could not be read\n", image.c_str());
            delete k;
            result = 1;
            break;
          }
          c->setImageKeeper(k, 0);
        }
        settle();
      } else if (arg == "--times") {
        times = true;
      } else if (arg == "--script" && at + 1 < args.size()) {
        const std::string script = args[++at];
        ZazScriptWindow* w = openScriptWindow();
        nextFile = script;
        w->doAction("open");
        settle();
        if (w->scriptFileName() != script) {
          std::fprintf(stderr, "k5objects: %s: could not be read\n", script.c_str());
          result = 1;
        }
      } else {
        return usage();
      }
    }
    if (result == 0) {
      settle();
      const auto start = std::chrono::steady_clock::now();
      if (!collapseAs(args[1])) result = 1;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (times && result == 0) std::printf("collapse_ms %.1f\n", ms);
    }
  }
  closeAll();
  delete master;
  return result;
}
