// k5opw KEY [IMAGE] [SETTING=VALUE ...] [--threads N] [--image NAME=FILE|WxH] [--text NAME=TEXT] [--apply]
//       [--save OUT] [--write NAME=OUT] [--times] [--at X,Y] [--record OUT]
//       [--call METHOD [i:N|f:R|s:TEXT|k:FILE]...]: one operation window over the program's own main
// window, offscreen unless a display is set. A developer aid for looking at a dialog and for the
// operation window's benchmark, not a user feature.
// k5opw --load FILE [IMAGE] [...]: the window made from the record in FILE as resurrect makes it, in
// place of KEY. k5opw --valid-name NAME: the operation key of a script class name, or "none".
//
// The arguments act in order. SETTING=VALUE arguments before the first option are stored in the
// settings first; then IMAGE opens in an editor window as File > Open opens a chosen file, and the
// window for KEY opens as the main window's menu opens it (openDialog). After that:
//   SETTING=VALUE   stores the setting and sets the window's control that keeps it, as a user would
//                   (an entry is validated as when it loses the focus)
//   --threads N     the cores each later Apply's operation splits its rows across (default: all)
//   --image NAME=FILE|WxH
//                   puts the image of FILE, or a new black 24-bit W x H image, into the parameter
//                   canvas's preview NAME (dest, source, red, green, blue, white, black, control)
//   --text NAME=TEXT
//                   types TEXT into the parameter canvas's field NAME (x, y, angle)
//   --apply         presses Apply and waits for every result to reach the editor's image (with a
//                   parameter canvas: for the canvas's previews to show it)
//   --save OUT      saves the editor's image to OUT by its extension, as k5img convert writes it
//   --write NAME=OUT
//                   saves the image of the parameter canvas's preview NAME to OUT, as --save does
//   --at X,Y        moves the window's frame so that its lower-left corner is at (X, Y)
//   --record OUT    writes the window's record into OUT as collapse writes it
//   --call METHOD [ARG...]  a script's call of the method on the window, with arguments i:N (an
//                   integer), f:R (a real), s:TEXT (a text) or k:FILE (an image read from FILE, or
//                   a new black 24-bit image for WxH);
//                   prints "ok" or the error text
//   --valid-name NAME  prints the operation key of the script class name NAME, or "none"
//   --times         prints "name value" lines at the end: open_ms (openDialog to the window painted),
//                   apply_ms for each Apply (the press to the editor's first repaint with the result,
//                   or with a parameter canvas to its previews' repaint), apply_rss_kb (what the
//                   process's resident memory grew by while Apply bound the previews and started the
//                   operation, before the result arrived) and copies_planes (1 when the first binding
//                   copied the image's planes)
// The status board's lines go to stderr. Exit 0 done; 1 IMAGE or FILE unreadable or a save failed;
// 2 a bad argument or no writer for OUT.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "opwindows/operation_scripting.h"
#include "opwindows/operations_window.h"
#include "opwindows/parameter_canvases.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/slider.h"
#include "script/program.h"
#include "script/token.h"
#include "shell/main_window_k5.h"
#include "private_settings.h"

#include "image_output.h"

using namespace k5;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int usage() {
  std::fprintf(stderr,
               "usage: k5opw KEY|--load FILE [IMAGE] [SETTING=VALUE ...] [--threads N] [--image NAME=FILE|WxH]\n"
               "             [--text NAME=TEXT] [--apply] [--save OUT] [--write NAME=OUT] [--at X,Y] [--record OUT]\n"
               "             [--call METHOD [i:N|f:R|s:TEXT|k:FILE]...] [--times]\n"
               "       k5opw --valid-name NAME\n");
  return 2;
}

// NAME=VALUE of an option; false without "=" or without a name.
bool split(const std::string& arg, std::string& name, std::string& value) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  name = arg.substr(0, eq);
  value = arg.substr(eq + 1);
  return true;
}

// "WxH" with both at least 1 and the image at most 2^28 pixels.
bool blankSize(const std::string& text, int& w, int& h) {
  char* end = nullptr;
  const long wl = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 'x') return false;
  const char* rest = end + 1;
  const long hl = std::strtol(rest, &end, 10);
  if (end == rest || *end != 0 || wl < 1 || hl < 1 || wl > 65535 || hl > 65535 || wl * hl > (1L << 28)) return false;
  w = static_cast<int>(wl), h = static_cast<int>(hl);
  return true;
}

// A file's image, loaded at once, or a new black 24-bit image; null when the file cannot be read.
image_keeper* previewImage(const std::string& what) {
  int w = 0, h = 0;
  auto* k = new image_keeper;
  if (std::filesystem::exists(what) || !blankSize(what, w, h)) {
    k->load(what, false, true);
    if (k->width() <= 0 || k->loadFailed() || !k->hasColourPlane()) {
      image_keeper::release(k);
      return nullptr;
    }
    return k;
  }
  Planes p;
  p.raw24 = newPlane8(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  k->setDepth(24);
  return k;
}

void printValidName(const std::string& name) {
  std::printf("%s\n", validName(name).value_or("none").c_str());
}

// A script's method call on the window, the arguments made into tokens as the interpreter makes
// them. Images are read into keepers of their own, each held by its token.
struct CallArguments {
  std::vector<std::unique_ptr<ZazToken>> tokens;
  std::string types;
};

// The arguments after --call METHOD, up to the next option; false for one of no known form.
bool callArguments(const std::vector<std::string>& args, std::size_t& at, CallArguments& out) {
  for (; at + 1 < args.size() && args[at + 1].rfind("--", 0) != 0; ++at) {
    const std::string& a = args[at + 1];
    if (a.size() < 2 || a[1] != ':') return false;
    const std::string value = a.substr(2);
    auto t = std::make_unique<ZazToken>();
    switch (a[0]) {
      case 'i': t->setIntValue(static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10))); break;
      case 'f': t->setFloatValue(std::strtof(value.c_str(), nullptr)); break;
      case 's':
        t->setKind(TokenKind::String);
        t->text = value;
        break;
      case 'k': {
        image_keeper* k = previewImage(value);
        if (!k) {
          std::fprintf(stderr, "k5opw: %s: could not be read\n", value.c_str());
          return false;
        }
        t->setKind(TokenKind::ImageKeeper);
        t->text = "ImageKeeper{inherent}";
        t->setImageKeeperValue(k);
        break;
      }
      default: return false;
    }
    out.types += a[0];
    out.tokens.push_back(std::move(t));
  }
  return true;
}

bool writeRecord(ZazOperationsWindow& w, const std::string& out) {
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return false;
  // Every keeper is written once per file, as collapse writes them.
  if (_library) _library->clearSignatures();
  const int whole = w.saveAt(f);
  if (_library) _library->clearSignatures();
  return std::fclose(f) == 0 && whole;
}

bool isSetting(const std::string& arg) { return arg.rfind("--", 0) != 0 && arg.find('=') != std::string::npos && arg[0] != '='; }

void settle() {
  pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 600000);
  pf::test::pump(5);
}

void store(const std::string& arg) {
  auto eq = arg.find('=');
  std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
  if (value.empty())
    _options->del(key);
  else
    _options->set(key, value);
}

// The window's control that keeps the setting takes its value as a user would set it.
void setControl(ZazOperationsWindow& w, const std::string& key) {
  for (std::size_t row : controlRows(w.Kind(), w.table())) {
    const OperationRow& r = w.table()[row];
    if (!r.settingKey || key != r.settingKey) continue;
    pf::Window* c = w.controlById(r.controlId);
    const std::string text = _options->get(key).value_or("");
    const long number = _options->getInt(key);
    if (auto* slider = dynamic_cast<pf::Slider*>(c))
      slider->dragArmTo(static_cast<int>(number));
    else if (auto* box = dynamic_cast<pf::CheckBox*>(c))
      box->select(number != 0);
    else if (auto* button = dynamic_cast<pf::RadioButton*>(c))
      button->select(number != 0);
    else if (auto* combo = dynamic_cast<pf::ComboBox*>(c))
      combo->select(static_cast<int>(number));
    else if (auto* spin = dynamic_cast<pf::SpinButton*>(c))
      spin->setText(text);
    else if (auto* field = dynamic_cast<pf::EntryField*>(c)) {
      field->setText(text);
      w.onLostFocus(*field);
    }
  }
}

// The board's lines not printed yet.
void printBoard(std::uint64_t& shown) {
  if (!_forsoka) return;
  for (const auto& line : _forsoka->lines())
    if (line.seq > shown) {
      std::fprintf(stderr, "k5opw: %s\n", line.text.c_str());
      shown = line.seq;
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args[0] == "--valid-name") {
    if (args.size() != 2) return usage();
    printValidName(args[1]);
    return 0;
  }
  std::string key = args[0], recordFile;
  std::size_t at = 1;
  if (key == "--load") {
    if (args.size() < 2) return usage();
    recordFile = args[1];
    key.clear();
    at = 2;
  } else if (key.rfind("--", 0) == 0) {
    return usage();
  }
  std::string image;
  if (at < args.size() && args[at].rfind("--", 0) != 0 && !isSetting(args[at])) image = args[at++];

  pf::Application app(argc, argv);
  installImageServices();
  installEngineServices();
  installSaveFormatDialog();
  installDisplayServices();
  installEditorServices();
  installOperationsWindow();

  const PrivateSettings settings("k5opw");
  main_window_k5::Startup startup;
  startup.settingsFile = settings.path();
  auto* master = new main_window_k5(startup);
  master->initializePart();
  master->show();
  pf::test::pump(20);

  int result = 0;
  std::uint64_t shownLines = 0;
  for (; at < args.size() && isSetting(args[at]); ++at) store(args[at]);

  editor_window* editor = nullptr;
  if (!image.empty()) {
    editor = editor_window::create();
    editor->open(image);
    pf::test::pump([&] { return editor->imageKeeper() && !editor->imageKeeper()->isBusy(); }, 600000);
    settle();
    image_keeper* k = editor->imageKeeper();
    if (!k || k->width() <= 0 || k->loadFailed() || !k->hasColourPlane()) {
      std::fprintf(stderr, "k5opw: %s: could not be read\n", image.c_str());
      result = 1;
    } else {
      master->setCurrentEditorWindow(editor);
    }
  }

  // The start's own lines are not the run's news.
  if (_forsoka)
    for (const auto& line : _forsoka->lines()) shownLines = std::max(shownLines, line.seq);
  ZazOperationsWindow* window = nullptr;
  double openMs = 0;
  std::vector<double> applyMs;
  long applyRssKb = -1;
  int copiesPlanes = -1;
  bool times = false;
  if (result == 0) {
    Clock::time_point t = Clock::now();
    if (!recordFile.empty()) {
      std::FILE* f = std::fopen(recordFile.c_str(), "rb");
      if (!f) {
        std::fprintf(stderr, "k5opw: %s: could not be opened\n", recordFile.c_str());
        result = 1;
      } else {
        window = resurrectOperationsWindow(f);
        std::fclose(f);
        if (!window) {
          std::fprintf(stderr, "k5opw: %s: holds no operation window record\n", recordFile.c_str());
          result = 1;
        }
      }
    } else {
      master->openDialog(key);
      void* newest = _library ? _library->itemByClass("operationsWindow") : nullptr;
      window = static_cast<ZazOperationsWindow*>(newest);
    }
    if (window) window->repaintNow();
    openMs = msSince(t);
    pf::test::pump(5);
  }

  for (; result == 0 && window && at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (isSetting(arg)) {
      store(arg);
      setControl(*window, arg.substr(0, arg.find('=')));
    } else if (arg == "--times") {
      times = true;
    } else if (arg == "--threads") {
      if (at + 1 >= args.size()) return usage();
      const int threads = std::atoi(args[++at].c_str());
      window->setThreads(threads);
      if (auto* canvas = dynamic_cast<ZazParameterCanvas*>(window->parameterCanvas())) canvas->setThreads(threads);
    } else if (arg == "--image" || arg == "--text" || arg == "--write") {
      std::string name, value;
      if (at + 1 >= args.size() || !split(args[at + 1], name, value)) return usage();
      ++at;
      auto* canvas = dynamic_cast<ZazParameterCanvas*>(window->parameterCanvas());
      image_view_canvas* preview = canvas ? canvas->previewNamed(name) : nullptr;
      pf::EntryField* field = canvas ? canvas->fieldNamed(name) : nullptr;
      if (arg == "--text" ? !field : !preview) {
        std::fprintf(stderr, "k5opw: %s: the window has no %s %s\n", arg.c_str(), arg == "--text" ? "field" : "preview",
                     name.c_str());
        result = 2;
        break;
      }
      if (arg == "--text") {
        field->setText(value);
      } else if (arg == "--image") {
        image_keeper* k = previewImage(value);
        if (!k) {
          std::fprintf(stderr, "k5opw: %s: could not be read\n", value.c_str());
          result = 1;
          break;
        }
        preview->setImageKeeper(k, 0);
        settle();
      } else {
        const auto writer = k5tools::writerFor(value, "");
        if (!writer) {
          std::fprintf(stderr, "k5opw: no writer for %s\n", value.c_str());
          result = 2;
          break;
        }
        image_keeper* k = preview->imageKeeper();
        if (!k || k->isQZ() || k5tools::writeImage(*k, value, *writer) != 0) {
          std::fprintf(stderr, "k5opw: %s could not be written\n", value.c_str());
          result = 1;
        }
      }
    } else if (arg == "--apply" && dynamic_cast<ZazParameterCanvas*>(window->parameterCanvas())) {
      // The canvas computes inside Apply; the result is there when its previews have drawn it.
      auto* canvas = dynamic_cast<ZazParameterCanvas*>(window->parameterCanvas());
      Clock::time_point t = Clock::now();
      window->applyButton().click();
      for (image_view_canvas* p : canvas->previewsInSlotOrder()) p->repaintNow();
      applyMs.push_back(msSince(t));
      settle();
    } else if (arg == "--apply") {
      const bool first = !window->imageUser();
      const long before = residentKb();
      Clock::time_point t = Clock::now();
      window->applyButton().click();
      const long after = residentKb();
      if (first) {
        image_keeper* source = window->sourcePreview().boundKeeper();
        image_keeper* target = window->destinationPreview().boundKeeper();
        if (source && target && !source->isQZ() && source->raw24() && target->raw24())
          copiesPlanes = source->raw24() == target->raw24() ? 0 : 1;
      }
      if (image_user* user = window->imageUser())
        pf::test::pump([&] { return window->imageUser() == user && user->requestCount() == 0 &&
                                    pendingEventCount() == 0 && runningTasks() == 0; }, 600000);
      else
        settle();
      if (editor) editor->ivc().repaintNow();
      applyMs.push_back(msSince(t));
      if (first) applyRssKb = after - before;
      settle();
    } else if (arg == "--at") {
      int x = 0, y = 0;
      if (at + 1 >= args.size() || std::sscanf(args[at + 1].c_str(), "%d,%d", &x, &y) != 2) return usage();
      ++at;
      window->move({x, y});
    } else if (arg == "--record") {
      if (at + 1 >= args.size()) return usage();
      const std::string out = args[++at];
      settle();
      if (!writeRecord(*window, out)) {
        std::fprintf(stderr, "k5opw: %s could not be written\n", out.c_str());
        result = 1;
      }
    } else if (arg == "--call") {
      if (at + 1 >= args.size()) return usage();
      ZazToken method;
      method.setKind(TokenKind::Identifier);
      method.text = args[++at];
      CallArguments call;
      if (!callArguments(args, at, call)) return usage();
      std::vector<ZazToken*> tokens;
      for (auto& t : call.tokens) tokens.push_back(t.get());
      ZazProgram program("");
      ZazToken* answer = nullptr;
      const std::optional<std::string> error = window->callMethod(program, &answer, method, tokens, call.types);
      settle();
      std::printf("%s\n", error ? error->c_str() : "ok");
    } else if (arg == "--valid-name") {
      if (at + 1 >= args.size()) return usage();
      printValidName(args[++at]);
    } else if (arg == "--save") {
      if (at + 1 >= args.size()) return usage();
      const std::string out = args[++at];
      const auto writer = k5tools::writerFor(out, "");
      if (!writer) {
        std::fprintf(stderr, "k5opw: no writer for %s\n", out.c_str());
        result = 2;
        break;
      }
      if (!editor || !editor->imageKeeper()) {
        std::fprintf(stderr, "k5opw: --save: no image is open\n");
        result = 2;
        break;
      }
      settle();
      if (k5tools::writeImage(*editor->imageKeeper(), out, *writer) != 0) {
        std::fprintf(stderr, "k5opw: %s could not be written\n", out.c_str());
        result = 1;
      }
    } else {
      std::fprintf(stderr, "k5opw: unknown argument %s\n", arg.c_str());
      result = 2;
    }
    printBoard(shownLines);
  }
  printBoard(shownLines);

  if (times && result == 0) {
    std::printf("open_ms %.1f\n", openMs);
    for (double ms : applyMs) std::printf("apply_ms %.1f\n", ms);
    if (applyRssKb >= 0) std::printf("apply_rss_kb %ld\n", applyRssKb);
    if (copiesPlanes >= 0) std::printf("copies_planes %d\n", copiesPlanes);
  }
  settle();
  if (_library && window && _library->contains(window)) delete window;
  delete editor;
  settle();
  delete master;
  return result;
}
