// colour_windows_bench: the colour selector's answers to the user, from the input event to its field
// and sample painted, beside a plain QPainter drawing the same 256 × 256 picture, in one run. Runs on
// whatever platform Qt is given (offscreen when none; QT_QPA_PLATFORM=xcb under Xvfb).
//
//   1. In the true-colour field: a slider step, an entry change, a hover, a named colour chosen from
//      the name box, a middle click (the block rebuilt, the whole field drawn); in palette mode a pick
//      with Spread over 255 entries. Each is timed from the event until the event loop has painted
//      what it changed (the field's changed part and the sample, and the sliders, entries and boxes
//      that show the new colour); "whole field" is the same with the whole field and the sample
//      repainted at once after the event. Goal: each <= 16 ms (one frame) and <= 2 x a plain QWidget
//      whose QPainter draws the same 256 x 256 picture from its bytes.
//   2. The whole field built (its 256 x 256 pixels and the block). Goal: <= 2 ms.
//   3. With a 1,000-line "colors", a slider step with the port's look-up (the file read again).
//      Goal: <= 16 ms.
//   4. Accept on a 6000 x 4000 8-bit image until its editor has shown it again, beside the editor's
//      own redisplay of the image (putRaster and the same paint). Goal: <= 1.1 x.
//
//   colour_windows_bench [runs]              (median of runs, default 31)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_field.h"
#include "colour/true_color_selector.h"
#include "core/master.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "platform/os/files.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "platform/ui/testing.h"
#include "shell/main_window_k5.h"

using namespace k5;
using M = ColourSelectorModel;

namespace {

int runs = 31;
bool allMet = true;

double ms(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(const std::function<void()>& step, const std::function<void()>& before = {},
              const std::function<void()>& after = {}) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    t.push_back(ms(step));
    if (after) after();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void settle() {
  pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 3000);
  pf::test::pump(5);
}

// The plain way: a widget whose paint draws the picture's bytes with QPainter.
class PlainField : public QWidget {
 public:
  explicit PlainField(const std::uint8_t* bytes) : bytes_(bytes) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(256, 256);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QImage picture(bytes_, 256, 256, 768, QImage::Format_BGR888);
    // Rows are bottom-up: drawn mirrored, as a plain program would draw them.
    painter.drawImage(0, 0, picture.mirrored());
  }

 private:
  const std::uint8_t* bytes_;
};

image_keeper* indexedImage(int w, int h) {
  auto* k = new image_keeper;
  Planes p;
  p.raw8 = newPlane8(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < p.raw8->size(); ++i) (*p.raw8)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  p.rgb = greyRamp();
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  k->clearTouched();
  return k;
}

void run() {
  installImageServices();
  installEngineServices();
  installDisplayServices();
  installEditorServices();
  installColourSelector();
  main_window_k5::Startup startup;
  startup.tickerDrive = ZazTicker::Drive::Manual;
  startup.settingsFile = "options";
  auto* main = new main_window_k5(startup);
  main->initializePart();
  main->show();
  settle();

  pf::writeFileAtomic("colors", "255 0 0 red\n0 0 255 blue\n255 255 0 yellow\n0 0 0 black\n255 255 255 white\n");
  main->doAction("colorSelector");
  settle();
  true_color_selector* s = true_color_selector::openSelector();
  if (!s) {
    std::printf("the selector did not open\n");
    allMet = false;
    return;
  }
  settle();
  pf::Canvas& field = s->colourField();
  PlainField plain(s->model().picture());
  plain.show();
  settle();
  const double plainPaint = median([&] { plain.repaint(); });

  // Each case twice: from the event until the event loop has painted what it changed (the field's
  // changed part, the sample, the sliders, entries and name box: what the user waits for; the goal),
  // and, for comparison, with the whole field and the sample repainted at once after the event.
  std::printf("From the event to the field and the sample painted; ms, median of %d\n", runs);
  std::printf("%-44s %9s %9s %7s %7s %13s\n", "case", "selector", "QPainter", "ratio", "goal", "whole field");
  auto measure = [&](const char* what, const std::function<void()>& event, const std::function<void()>& before,
                     bool ratioGoal) {
    double ours = median(
        [&] {
          event();
          pf::test::pump(0);
        },
        before);
    double whole = median(
        [&] {
          event();
          field.repaintNow();
          s->sample().repaintNow();
        },
        before, [] { pf::test::pump(0); });
    double ratio = ours / plainPaint;
    bool met = ours <= 16.0 && whole <= 16.0 && (!ratioGoal || ratio <= 2.0);
    allMet = allMet && met;
    std::printf("%-44s %9.3f %9.3f %7.2f %7s %13.3f\n", what, ours, plainPaint, ratio, met ? "ok" : "MISSED", whole);
  };
  int step = 1, n = 0;
  measure("slider step", [&] { s->slider(M::Red).stepArm(step = -step); }, {}, true);
  measure("entry change", [&] { s->entry(M::Green).setText(std::to_string(100 + (n++ & 1))); }, {}, true);
  pf::test::mouse(field, pf::MouseEvent::Kind::Click, 2, {0, 0});  // no cross: hovering takes colours
  measure("hover", [&] {
    ++n;
    pf::test::mouse(field, pf::MouseEvent::Kind::Move, 0, {(n * 37) & 255, (n * 91) & 255});
  }, {}, true);
  measure("named colour chosen", [&] { s->port().colorComboBox().select(n++ & 1); }, {}, true);
  measure("middle click (block rebuilt, whole field)",
          [&] { pf::test::mouse(field, pf::MouseEvent::Kind::Click, 3, {128, 128}); }, {}, true);

  // The whole field built.
  double build = median([] {
    ColourFieldState state;
    state.build();
  });
  bool buildMet = build <= 2.0;
  allMet = allMet && buildMet;

  // A slider step with a 1,000-line file read again by the port's look-up.
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::to_string(i % 256) + " " + std::to_string(i / 4) + " 99 colour number " + std::to_string(i) + "\n";
  pf::writeFileAtomic("colors", lines);
  measure("slider step, 1,000-line colors read again", [&] { s->slider(M::Blue).stepArm(step = -step); }, {}, false);
  pf::writeFileAtomic("colors", "255 0 0 red\n");
  // Palette mode on a 6000 x 4000 image of indices.
  image_keeper* image = indexedImage(6000, 4000);
  editor_window* e = editor_window::create();
  e->ivc().setImageKeeper(image, 0);
  settle();
  e->beIt(1);
  settle();

  if (!s->model().paletteMode()) {
    std::printf("the selector is not in palette mode\n");
    allMet = false;
  }
  auto cell = [](int entry) {
    CellCorner c = cellOf(entry);
    return pf::Point{c.x + 8, c.y + 8};
  };
  measure("palette pick with Spread over 255 entries",
          [&] { pf::test::mouse(field, pf::MouseEvent::Kind::Click, 1, cell(255)); },
          [&] {
            pf::test::mouse(field, pf::MouseEvent::Kind::Click, 1, cell(0));
            s->check(M::Spread).click();
            settle();
          },
          true);
  // Its field part alone: the grid drawn again and painted, no control changing.
  measure("(the grid alone drawn again and painted)", [&] { s->drawColorCanvas(0, 0, 255, 255); }, {}, true);
  std::printf("the whole field built: %.3f ms (goal <= 2 ms: %s)\n", build, buildMet ? "met" : "MISSED");

  // Accept beside the editor's own redisplay.
  pf::Window& view = e->ivc();
  double own = median([&] {
    image->putRaster();
    view.repaintNow();
  });
  double accept = median([&] {
    s->accept();
    view.repaintNow();
  });
  double ratio = accept / own;
  bool acceptMet = ratio <= 1.1;
  allMet = allMet && acceptMet;
  std::printf("Accept on a 6000 x 4000 8-bit image redisplayed: %.2f ms, the editor's own redisplay %.2f ms, "
              "ratio %.2f (goal <= 1.10: %s)\n",
              accept, own, ratio, acceptMet ? "met" : "MISSED");
  image->clearTouched();
  delete e;
  settle();
  s->close();
  settle();
  delete main;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  // A working folder of its own: its settings and its named colours.
  std::string folder = (std::filesystem::temp_directory_path() / "colour_bench.XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  std::filesystem::current_path(folder);
  {
    QApplication app(argc, argv);
    pf::useQtEventLoop();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("colour_windows_bench %d (%s, load average %.2f)\n", runs, std::getenv("QT_QPA_PLATFORM"), load[0]);
    run();
  }
  std::printf("all goals: %s\n", allMet ? "met" : "MISSED");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
