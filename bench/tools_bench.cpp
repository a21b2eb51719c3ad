// tools_bench: the drawing tools' pointer feedback on an editor, beside plain Qt, in one run.
//
//   1. Synthesized pointer moves through the canvas's handler chain on an offscreen 1920 × 1080 view
//      of a 24 MP image at 400 %: a band dragged, then circle, 50-point polygon and text previews.
//      A move is both tracking calls, the Info text and the screen copy. Goals: ≤ 1/20 of a full
//      repaint of the view (showImage) and under 1 ms.
//   2. The previews' drawing alone (the figure drawn twice, exclusive-or) beside QPainter drawing
//      the same figures twice on a QImage, on a 1920 × 1080 and on a 1 MP surface. Goal: ≤ 1.5 ×,
//      equal within 10 % on 1 MP.
//   3. A mask drag of 100 steps on a 24 MP selection beside two plane memmoves and one full repaint.
//      Goal: ≤ 1.3 ×.
//
//   tools_bench [moves]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "best_time.h"
#include "shell/main_window_k5.h"
#include "core/master.h"
#include "core/status.h"
#include "display/canvas/canvas_overlays.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "display/tools/preview_drawing.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/testing.h"
#include "platform/ui/testing.h"

using namespace k5;
using Kind = pf::MouseEvent::Kind;

namespace {

// Moves timed for each tool; main replaces it with its first argument, but never with less than
// 10.
int moves = 1000;

using bench::seconds;

// Fills every byte from its own index, so the picture has fine detail and is the same on each run.
// The product is taken in 64 bits, shifted, then cut to its low byte: index 0 gives 0, index 1
// gives 2654435761 >> 13 = 324027, whose low byte is 187.
image_keeper* makeImage(int w, int h) {
  auto* k = new image_keeper;
  Planes p;
  p.raw24 = newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p.raw24->size(); ++i) (*p.raw24)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  // The corners are inclusive, hence w - 1 and h - 1; the cast gives the null observer a definite
  // pointer type for the call.
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

// Waits for the event queue and the running tasks to be empty together, with a limit, so that
// leftover work does not fall into the next timed section.
void settle() { pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 5000); }
// Handles only what Qt has queued by now and does not wait for tasks; called inside the timed
// loops, it makes each step pay for its own painting.
void flush() { QApplication::processEvents(); }

// Installs the four groups of services before the main window is built, and owns that window. main
// declares it after the QApplication, so it is destroyed first, while Qt is still up.
struct Shell {
  Shell() {
    installImageServices();
    installEngineServices();
    installDisplayServices();
    installEditorServices();
    main_window_k5::Startup startup;
    // With the manual drive ticks come only from explicit calls, and none are made here, so no
    // periodic work disturbs the timings.
    startup.tickerDrive = ZazTicker::Drive::Manual;
    startup.settingsFile = "/dev/shm/tools_bench.options";
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    pf::test::pump(20);
  }
  ~Shell() { delete window; }
  main_window_k5* window;
};

// Per move, in seconds: `count` moves back and forth along a short path.
double perMove(pf::Canvas& c, pf::Point from, int count) {
  return seconds([&] {
           for (int i = 0; i < count; ++i) {
             // d runs from 0 to 39 and then starts again: from {400, 300} the pointer reaches
             // {517, 339} at i = 39 and jumps back to {400, 300} at i = 40.
             int d = i % 40;
             pf::test::mouse(c, Kind::Move, 0, {from.x + d * 3, from.y + d});
             flush();
           }
         }) /
         count;
}

// Takes seconds and prints milliseconds. The goal is only text beside the ratio; nothing is
// compared with it here.
void print(const char* what, double ours, double reference, const char* goal) {
  std::printf("  %-44s %9.4f ms  beside %9.4f ms  ratio %6.3f  (%s)\n", what, ours * 1e3, reference * 1e3,
              ours / reference, goal);
}

// The figures of a preview, drawn twice with QPainter in exclusive-or on a QImage.
void qtTwice(QImage& image, const Preview& p) {
  // The second round undoes the first: a byte 0xa0 becomes 0x5f under white and then 0xa0 again.
  // So each call finds the image as the one before it did.
  for (int round = 0; round < 2; ++round) {
    QPainter q(&image);
    q.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
    q.setPen(QPen(Qt::white, 0));
    for (const PreviewStep& s : p.steps) {
      // Preview points count y from the bottom, QImage from the top: on a surface 1080 high, y =
      // 80 lands on row 999.
      auto pt = [&](pf::Point a) { return QPoint(a.x, image.height() - 1 - a.y); };
      if (s.kind == PreviewStep::Kind::Ellipse) q.drawEllipse(pt(s.points[0]), s.rx, s.ry);
      if (s.kind == PreviewStep::Kind::Polygon) {
        QPolygon poly;
        for (pf::Point a : s.points) poly << pt(a);
        q.drawPolygon(poly);
      }
      if (s.kind == PreviewStep::Kind::Text && p.font) {
        QFont f("Helvetica");
        // Points to pixels at 96 dots an inch: 12 points give 16 pixels.
        f.setPixelSize(p.font->points * 96 / 72);
        f.setStyleStrategy(QFont::NoAntialias);
        q.setFont(f);
        QFontMetrics m(f);
        int y = 0;
        for (const std::string& line : p.textLines) {
          q.drawText(QPoint(int(s.fx), image.height() - 1 - int(s.fy) + y), QString::fromStdString(line));
          // y is added after the flip, so a larger value puts the next line lower on the image.
          y += m.height() + m.leading();
        }
      }
    }
  }
}

void drawing(int w, int h, const char* size) {
  std::vector<pf::Point> corners;
  // The corners stay within x 20 to 180 and y 20 to 140, so the outline, which crosses itself,
  // fits on both surfaces.
  for (int i = 0; i < 50; ++i) corners.push_back({100 + int(80 * std::cos(i * 0.7)), 80 + int(60 * std::sin(i * 1.3))});
  ZoomView view{4, 4, 1, 4000};
  PreviewSettings s;
  struct Figure {
    const char* name;
    int tool;
  } figures[] = {{"circle", 4}, {"50-point polygon", 10}, {"text", 19}};
  for (const Figure& f : figures) {
    FigureState state{f.tool, 2, {100, 80}, {0, 0}, &corners, "Vorn K5\nshape previews"};
    // Built once, outside the timers: both sides are timed on drawing the same finished preview,
    // not on computing it.
    Preview p = buildPreview(state, {160, 150}, view, s);
    pf::Bitmap bitmap(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const int n = 200;
    double ours = seconds([&] {
                    for (int i = 0; i < n; ++i)
                      for (int r = 0; r < 2; ++r) {
                        // A new GC for each round matches the new QPainter of each round in
                        // qtTwice, so both sides pay for their setup.
                        pf::GC gc(bitmap);
                        drawPreview(gc, p, {0, 0});
                      }
                  }) /
                  n;
    double qt = seconds([&] {
                  for (int i = 0; i < n; ++i) qtTwice(image, p);
                }) /
                n;
    char what[96];
    std::snprintf(what, sizeof what, "%s drawn twice, %s", f.name, size);
    print(what, ours, qt, "<= 1.5");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and becomes 10, which also keeps perMove from dividing by
  // zero.
  if (argc > 1) moves = std::max(10, std::atoi(argv[1]));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The last argument 0 keeps a platform already set in the environment; this must come before the
  // QApplication, which reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // shell is built.
    std::ofstream("text.dat") << "Vorn K5\nshape previews";
  }
  Shell shell;
  editor_window* editor = editor_window::create();
  editor->ivc().setImageKeeper(makeImage(6000, 4000), 0);
  settle();
  editor->ivc().setZoomLevel(400.0f);
  settle();
  editor->notify("activated");
  settle();
  // The view 1920 × 1080 whatever the frame's borders take.
  pf::Size view = editor->ivc().size();
  pf::Size frame = editor->size();
  // The frame's size less the view's is what the borders take: a frame 1000 wide around a view of
  // 980 is resized to 1940.
  editor->resize({frame.width + 1920 - view.width, frame.height + 1080 - view.height});
  settle();
  view = editor->ivc().size();
  pf::Canvas& canvas = editor->ivc();
  std::printf("tools_bench: view %d x %d, 6000 x 4000 image at 400 %%, %d moves each\n", view.width, view.height, moves);

  const int repaints = 10;
  double repaint = seconds([&] {
                     for (int i = 0; i < repaints; ++i) {
                       editor->ivc().showImage(1);
                       flush();
                     }
                   }) /
                   repaints;
  std::printf("  full repaint of the view (showImage)       %9.4f ms\n", repaint * 1e3);

  // 1. Moves.
  pf::test::mouse(canvas, Kind::Press, 1, {200, 200});
  double band = perMove(canvas, {400, 300}, moves);
  pf::test::mouse(canvas, Kind::Release, 1, {520, 340});
  print("move, band dragged", band, repaint, "<= 0.05, < 1 ms");
  pf::test::mouse(canvas, Kind::Press, 2, {520, 340});
  pf::test::mouse(canvas, Kind::Release, 2, {520, 340});

  shell.window->doAction("circle");
  pf::test::mouse(canvas, Kind::Press, 1, {900, 500});
  pf::test::mouse(canvas, Kind::Release, 1, {900, 500});
  print("move, circle preview", perMove(canvas, {1100, 600}, moves), repaint, "<= 0.05, < 1 ms");
  pf::test::mouse(canvas, Kind::Press, 2, {0, 0});
  pf::test::mouse(canvas, Kind::Release, 2, {0, 0});

  shell.window->doAction("polygon");
  // The 50 corners are clicked before the timer starts; they lie within x 600 to 1200 and y 250 to
  // 750, inside the view.
  for (int i = 0; i < 50; ++i) {
    pf::Point c{900 + int(300 * std::cos(i * 0.7)), 500 + int(250 * std::sin(i * 1.3))};
    pf::test::mouse(canvas, Kind::Press, 1, c);
    pf::test::mouse(canvas, Kind::Release, 1, c);
  }
  print("move, 50-point polygon preview", perMove(canvas, {1200, 300}, moves), repaint, "<= 0.05, < 1 ms");
  pf::test::mouse(canvas, Kind::Press, 2, {0, 0});
  pf::test::mouse(canvas, Kind::Release, 2, {0, 0});

  shell.window->doAction("text");
  pf::test::mouse(canvas, Kind::Press, 1, {300, 300});
  pf::test::mouse(canvas, Kind::Release, 1, {300, 300});
  print("move, text preview", perMove(canvas, {600, 500}, moves), repaint, "<= 0.05, < 1 ms");
  pf::test::mouse(canvas, Kind::Press, 2, {0, 0});
  pf::test::mouse(canvas, Kind::Release, 2, {0, 0});

  // 2. Drawing alone.
  drawing(1920, 1080, "1920 x 1080");
  drawing(1000, 1000, "1 MP");

  // 3. Mask drag on a 24 MP selection.
  shell.window->doAction("arrow");
  image_keeper* mask = createMask(editor->ivc());
  if (mask && mask->mutableRaw8()) {
    Bytes& m = *mask->mutableRaw8();
    // Selected but for a frame of 200 pixels: every press in the view lands on the selection.
    std::fill(m.begin(), m.end(), std::uint8_t(0));
    // One byte a pixel, 6000 to a row: columns 200 to 5799 of rows 200 to 3799 are set.
    for (int y = 200; y < 3800; ++y) std::memset(m.data() + std::size_t(y) * 6000 + 200, 255, 5600);
    figureAnts(editor->ivc(), 0, 0, 5999, 3999);
    settle();
    pf::Point start{400, 300};
    DrawingTools& t = editor->tools();
    // From here the tools are called directly, without the canvas's mouse events, so the figure
    // holds the drag itself and its painting.
    t.selectButtonDown(start.x, start.y, 0, 0, 0);
    if (!t.maskDragging) std::printf("  the mask drag did not start\n");
    const int steps = 100;
    double drag = seconds([&] {
                    for (int i = 1; i <= steps; ++i) {
                      // At 400 % four view pixels are one image pixel, so x advances one image
                      // pixel a step while y cycles through offsets 4, 8 and 0.
                      t.mouseMove(start.x + i * 4, start.y + (i % 3) * 4);
                      flush();
                    }
                  }) /
                  steps;
    t.selectButtonUp(start.x, start.y, 0);
    // Allocated and zeroed before the timer, so the reference pays for the copying and not for
    // first touching the memory.
    std::vector<std::uint8_t> a(m.size()), b(m.size());
    double reference = seconds([&] {
                         for (int i = 0; i < steps; ++i) {
                           // The length shrinks by the offset so that the read ends exactly at the
                           // plane's end.
                           std::memmove(a.data(), m.data() + 4, m.size() - 4);
                           std::memmove(b.data(), m.data() + 8, m.size() - 8);
                           editor->ivc().showImage(1);
                           flush();
                         }
                       }) /
                       steps;
    print("mask drag step, 24 MP selection", drag, reference, "<= 1.3");
  }
  std::remove("text.dat");
  delete editor;
  // Lets work left by the editor finish while the shell and the application still exist.
  settle();
  return 0;
}
