// editor_bench: the editor window's scrolling and its opening of a large JPEG, beside plain Qt and
// beside k5img, in one run.
//
//   1. A line and a page step of the vertical scroll bar in a 1000 × 700 view at 25, 100 and 400 %
//      of a 6000 × 4000 and of a 1 MP raw24 image (each step: the offsets read, one composite of
//      the view into the canvas's surface), beside QPainter scaling the same source rectangle of an
//      RGB888 image, nearest neighbour, into a view-sized RGB32 image. Goal: ≤ 2 ×.
//   2. A 6000 × 4000 q90 JPEG from the editor's open call to the first complete paint of its view,
//      beside `k5img info` of the same file (start, read, decode). Goal: ≤ 1.2 ×.
//
//   editor_bench [runs] [k5img]             (best of runs, default 5)
//   editor_bench --whole FILE               open FILE in an editor, paint it once, quit (whole process)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "best_time.h"
#include "shell/main_window_k5.h"
#include "core/master.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"

using namespace k5;

namespace {

int runs = 5;

using bench::seconds;

double best(const std::function<void()>& fn) { return bench::best(runs, fn); }

image_keeper* makeImage(int w, int h) {
  auto* k = new image_keeper;
  Planes p;
  p.raw24 = newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p.raw24->size(); ++i) (*p.raw24)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

void settle() {
  if (!pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 3000))
    std::printf("settle: %zu events pending, %d tasks running\n", pendingEventCount(), runningTasks());
}

struct Shell {
  Shell() {
    installImageServices();
    installEngineServices();
    installDisplayServices();
    installEditorServices();
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    startup.settingsFile = "/dev/shm/editor_bench.options";
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    pf::test::pump(20);
  }
  ~Shell() { delete window; }
  main_window_k5* window;
};

void steps() {
  std::printf("Scroll steps in a 1000 x 700 view; times in ms, best of %d\n", runs);
  std::printf("%-9s %5s %6s %9s %9s %9s %7s %7s\n", "image", "zoom", "step", "editor", "QPainter", "ratio", "rows", "goal");
  bool met = true;
  struct Size {
    int w, h;
    const char* name;
  } sizes[] = {{6000, 4000, "24 MP"}, {1224, 816, "1 MP"}};
  for (const Size& size : sizes) {
    image_keeper* k = makeImage(size.w, size.h);
    QImage source(k->raw24()->data(), size.w, size.h, size.w * 3, QImage::Format_RGB888);
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(k, 0);
    settle();
    for (int percent : {25, 100, 400}) {
      e->ivc().setZoomLevel(static_cast<float>(percent));
      e->onResize(pf::Size{1018, 718});
      settle();
      pf::ScrollBar* bar = e->verticalScrollBar();
      bar->moveSliderTo(bar->sliderEnd() / 2);
      const float z = static_cast<float>(percent) / 100.0f;
      const QRect view(0, 0, 1000, 700);
      QImage target(1000, 700, QImage::Format_RGB32);
      for (bool page : {false, true}) {
        int direction = 1;
        double ours = best([&] {
          page ? bar->pageBy(direction) : bar->lineBy(direction);
          direction = -direction;
        });
        // The same source rectangle scaled into a view-sized image.
        double theirs = best([&] {
          QPainter painter(&target);
          QRectF from(e->scrollX() / z, (size.h * z - 700 - e->scrollY()) / z, 1000 / z, 700 / z);
          painter.drawImage(QRectF(view), source, from);
        });
        double ratio = ours / theirs;
        met = met && ratio <= 2.0;
        std::printf("%-9s %4d%% %6s %9.3f %9.3f %9.2f %7d %7s\n", size.name, percent, page ? "page" : "line",
                    ours * 1000, theirs * 1000, ratio, page ? bar->visibleCount() : 1, ratio <= 2.0 ? "ok" : "MISSED");
      }
    }
    delete e;
    settle();
  }
  std::printf("goal: a step <= 2 x QPainter in every case: %s\n\n", met ? "met" : "MISSED");
}

// The time from the editor's open call to the first complete paint of its view.
double openToPaint(const std::string& file) {
  editor_window* e = editor_window::create();
  settle();
  double t = seconds([&] {
    e->open(file);
    pf::test::pump([&] { return e->imageKeeper() && e->imageKeeper()->width() > 0 && e->verticalScrollBar(); }, 60000);
    settle();
  });
  delete e;
  settle();
  return t;
}

void opening(const std::string& k5img) {
  const std::string file = "/dev/shm/editor_bench_6000x4000.jpg";
  std::string make = "test -s " + file + " || /usr/bin/convert -size 6000x4000 plasma:fractal -quality 90 " + file;
  if (std::system(make.c_str()) != 0) {
    std::printf("opening: could not make %s\n", file.c_str());
    return;
  }
  double ours = 1e30, theirs = 1e30;
  std::string info = k5img + " info " + file + " >/dev/null";
  for (int i = 0; i < runs; ++i) {
    ours = std::min(ours, openToPaint(file));
    theirs = std::min(theirs, seconds([&] { (void)std::system(info.c_str()); }));
  }
  double keeperOnly = 1e30;
  for (int i = 0; i < runs; ++i)
    keeperOnly = std::min(keeperOnly, seconds([&] {
      image_keeper k;
      k.load(file, false, true);
      settle();
    }));
  std::printf("(the keeper's own load, synchronous: %.3f s)\n", keeperOnly);
  double ratio = ours / theirs;
  std::printf("Opening a 6000 x 4000 q90 JPEG, best of %d: open to first paint %.3f s, k5img info %.3f s,"
              " ratio %.2f (goal <= 1.20: %s)\n",
              runs, ours, theirs, ratio, ratio <= 1.2 ? "met" : "MISSED");
}

int whole(const std::string& file) {
  Shell shell;
  editor_window* e = editor_window::create();
  e->open(file);
  pf::test::pump([&] { return e->imageKeeper() && e->imageKeeper()->width() > 0 && e->verticalScrollBar(); }, 60000);
  settle();
  delete e;
  settle();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  if (argc > 2 && std::string(argv[1]) == "--whole") return whole(argv[2]);
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  std::string k5img = argc > 2 ? argv[2] : "build/tools/k5img";
  Shell shell;
  steps();
  opening(k5img);
  return 0;
}
