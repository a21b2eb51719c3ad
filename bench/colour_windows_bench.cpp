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
//   5. The colour wheel button at 150 x 150 and 600 x 600: the popup's picture built and drawn
//      (goal <= 30 ms); a pointer move over the ring until the popup is painted on the screen, beside
//      a plain QWidget whose QPainter draws the same picture from its bytes (goal <= 16 ms and
//      <= 2 x); a click on the face until the popup's first paint (goal <= 50 ms, first at the size
//      and warm); a colour dropped onto another button until its face is painted (goal <= 16 ms).
//   6. The new-image window's OK until the new editor's view is painted: 640 x 400 at 24 bits
//      (goal <= 50 ms); 4096 x 4096 at 48 bits with 16-bit opacity (128 MiB of planes) beside
//      std::fill of the same bytes into fresh memory plus an editor's first paint of that image
//      (goal <= 1.3 x).
//   7. A modified 6000 x 4000 image's editor closed until the image-modified dialog's thumbnail is
//      painted (goal <= 150 ms).
//
//   colour_windows_bench [runs]              (median of runs, default 31)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_button.h"
#include "colour/colour_field.h"
#include "colour/colour_wheel.h"
#include "colour/true_color_selector.h"
#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "options/image_modified_dialog.h"
#include "options/new_image.h"
#include "options/new_window.h"
#include "options/options_services.h"
#include "platform/os/files.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "platform/ui/drag.h"
#include "platform/ui/frame.h"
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

// The colour wheel button, the new-image window and the image-modified dialog ---------------------------

using Clock = std::chrono::steady_clock;

// The first paint of every widget since the clock was last cleared.
class PaintClock : public QObject {
 public:
  PaintClock() { qApp->installEventFilter(this); }
  ~PaintClock() override { qApp->removeEventFilter(this); }
  void clear() { at_.clear(); }
  bool painted(const QObject* w) const { return w && at_.count(w); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) at_.try_emplace(o, Clock::now());
    return false;
  }

 private:
  std::map<const QObject*, Clock::time_point> at_;
};

// Runs the event loop until the widget `which` names (asked again each turn: it may not exist yet) has
// been painted; the time from `start` to the end of the loop's turn that painted it (its window's
// contents then handed to the window system), or a day when it was not painted within 10 s.
double toPaint(const PaintClock& clock, Clock::time_point start, const std::function<QWidget*()>& which) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  QWidget* w = which();
  while (!clock.painted(w) && Clock::now() < deadline) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    w = which();
  }
  if (!clock.painted(w)) {
    allMet = false;
    return 86400000.0;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Keeps the compiler from dropping writes to memory nothing reads.
void escape(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

double medianOf(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.empty() ? 0 : t[t.size() / 2];
}

const char* verdict(bool met) {
  allMet = allMet && met;
  return met ? "ok" : "MISSED";
}

// A plain widget whose QPainter draws a wheel picture (24 bits, blue first, rows bottom-up) from its bytes.
class PlainWheel : public QWidget {
 public:
  explicit PlainWheel(const ColourWheelPicture& picture) : picture_(picture) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(picture.wheelWidth(), picture.rows());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QImage image(picture_.bits(), picture_.wheelWidth(), picture_.rows(), picture_.rowPixels() * 3, QImage::Format_BGR888);
    painter.drawImage(0, 0, image.mirrored());
  }

 private:
  const ColourWheelPicture& picture_;
};

void colourButtonRows(PaintClock& clock) {
  pf::writeFileAtomic("colors", "255 0 0 red\n0 0 255 blue\n255 255 0 yellow\n0 0 0 black\n255 255 255 white\n"
                                "0 255 0 green\n0 255 255 cyan\n255 0 255 magenta\n128 128 128 grey\n");
  const char* names[kSwatches] = {"red", "blue", "yellow", "black", "white", "green", "cyan", "magenta", "grey"};
  for (int i = 0; i < kSwatches; ++i) _options->set("colorButton" + std::to_string(i), names[i]);

  pf::Frame frame{1, nullptr, {100, 200, 500, 400}, "colour buttons"};
  pf::Canvas client{2, &frame};
  frame.setClient(&client);
  frame.show();
  ZazColorButton from(20, &client, &client, {60, 300, 26, 26});
  ZazColorButton to(30, &client, &client, {120, 300, 26, 26});
  from.initializePart();
  to.initializePart();
  from.setName("benchWheel");
  to.setName("benchTarget");
  settle();

  std::printf("\nThe colour wheel button; ms, median of %d (first: the first popup at the size, its picture built)\n", runs);
  std::printf("%-46s %9s %9s %9s %7s %7s\n", "case", "first", "button", "QPainter", "ratio", "goal");
  for (int side : {150, 600}) {
    _options->set("benchWheelWidth", static_cast<long>(side));
    _options->set("benchWheelHeight", static_cast<long>(side));
    const std::string size = std::to_string(side) + " x " + std::to_string(side);

    // The picture alone: built and drawn by a wheel that has none yet.
    const double build = median([&] {
      ColourWheel wheel;
      wheel.open(side, side);
      wheel.paint({255, 0, 0});
    });
    std::printf("%-46s %9s %9.3f %9s %7s %7s\n", ("picture built and drawn, " + size).c_str(), "", build, "", "",
                verdict(build <= 30.0));

    // A click on the face until the popup's first paint.
    std::vector<double> opening;
    for (int i = 0; i < runs + 1; ++i) {
      from.removePopup();
      settle();
      clock.clear();
      const auto start = Clock::now();
      from.face().click();
      opening.push_back(toPaint(clock, start, [&]() -> QWidget* { return from.popupCanvas() ? from.popupCanvas()->native() : nullptr; }));
    }
    const double first = opening.front();
    const double warm = medianOf({opening.begin() + 1, opening.end()});
    std::printf("%-46s %9.3f %9.3f %9s %7s %7s\n", ("click to the popup's first paint, " + size).c_str(), first, warm, "", "",
                verdict(first <= 50.0 && warm <= 50.0));

    // A pointer move over the ring until it is on the screen, beside the plain drawing of the picture.
    // The plain window comes first: a window shown later would take the popup away.
    from.removePopup();
    PlainWheel plain(from.wheel().picture());
    plain.move(700, 100);
    plain.show();
    settle();
    from.face().click();
    settle();
    pf::Canvas* canvas = from.popupCanvas();
    if (!from.popupShown()) std::printf("the wheel did not stay open\n");
    std::vector<double> plainTimes, moveTimes;
    const int cx = side / 2, cy = side / 2, r = side / 2 - 16;
    for (int i = 0; i < runs; ++i) {
      clock.clear();
      auto start = Clock::now();
      plain.update();
      plainTimes.push_back(toPaint(clock, start, [&]() -> QWidget* { return &plain; }));
      const double angle = (i * 37 % 360) * 3.14159265 / 180;
      const pf::Point at{cx + static_cast<int>(r * std::cos(angle)), kStripRows + cy + static_cast<int>(r * std::sin(angle))};
      clock.clear();
      start = Clock::now();
      pf::test::mouse(*canvas, pf::MouseEvent::Kind::Move, 0, at);
      moveTimes.push_back(toPaint(clock, start, [&]() -> QWidget* { return canvas->native(); }));
    }
    const double plainMs = medianOf(plainTimes), moveMs = medianOf(moveTimes);
    std::printf("%-46s %9s %9.3f %9.3f %7.2f %7s\n", ("pointer move on the ring, " + size).c_str(), "", moveMs, plainMs,
                moveMs / plainMs, verdict(moveMs <= 16.0 && moveMs <= 2.0 * plainMs));
    // Its picture part alone: the same moves drawn again into the picture, nothing painted.
    ColourWheel alone;
    alone.open(side, side);
    alone.paint({255, 0, 0});
    int turn = 0;
    const double drawn = median([&] {
      const double angle = (turn++ * 37 % 360) * 3.14159265 / 180;
      alone.move(cx + static_cast<int>(r * std::cos(angle)), kStripRows + cy + static_cast<int>(r * std::sin(angle)));
      alone.paint({255, 0, 0});
    });
    std::printf("%-46s %9s %9.3f %9.3f %7.2f\n", "(the picture alone drawn again)", "", drawn, plainMs, drawn / plainMs);
    from.removePopup();
    settle();
  }

  // A colour dropped onto the other button until its face is painted with it.
  std::vector<double> drops;
  for (int i = 0; i < runs; ++i) {
    pf::DragData data;
    data.formats[kColourDragType] = colourDragText({static_cast<unsigned char>(i * 7), 10, static_cast<unsigned char>(255 - i)});
    clock.clear();
    const auto start = Clock::now();
    if (!pf::test::dragDrop(to.face(), data)) allMet = false;
    drops.push_back(toPaint(clock, start, [&]() -> QWidget* { return to.face().native(); }));
  }
  const double drop = medianOf(drops);
  std::printf("%-46s %9s %9.3f %9s %7s %7s\n", "colour dropped to the other face painted", "", drop, "", "", verdict(drop <= 16.0));
  settle();
}

std::set<editor_window*> openEditors() {
  std::set<editor_window*> out;
  for (void* p : _library->items("editorWindow")) out.insert(static_cast<editor_window*>(p));
  return out;
}

// The editor that is not among `before`, once it exists.
editor_window* newEditor(const std::set<editor_window*>& before) {
  for (editor_window* e : openEditors())
    if (!before.count(e)) return e;
  return nullptr;
}

template <class W>
W* openFrame() {
  for (pf::Frame* f : pf::Frame::frames())
    if (auto* w = dynamic_cast<W*>(f)) return w;
  return nullptr;
}

// "OK" in a new-image window set to the size, depth and opacity, until the new editor's view is
// painted. The editor goes again afterwards.
double newImageToPaint(PaintClock& clock, main_window_k5* main, int width, int height, int depth, const char* alpha) {
  main->doAction("newWindow");
  pf::test::pump([] { return openFrame<ZazNewWindow>() != nullptr; }, 3000);
  ZazNewWindow* w = openFrame<ZazNewWindow>();
  if (!w) {
    allMet = false;
    return 86400000.0;
  }
  w->widthField().setText(std::to_string(width));
  w->heightField().setText(std::to_string(height));
  w->depthButton(depth).select();
  w->alphaButton(alpha).select();
  settle();
  const std::set<editor_window*> before = openEditors();
  clock.clear();
  const auto start = Clock::now();
  w->okButton().click();
  const double t = toPaint(clock, start, [&]() -> QWidget* {
    editor_window* e = newEditor(before);
    return e ? e->ivc().native() : nullptr;
  });
  settle();
  if (editor_window* e = newEditor(before)) delete e;
  settle();
  return t;
}

NewImageRequest largestRequest() {
  NewImageRequest request;
  request.width = request.height = 4096;
  request.depth = NewImageDepth::Bits48;
  request.alpha = NewImageAlpha::Bits16;
  request.red = request.green = request.blue = 200;
  return request;
}

struct FillAndPaint {
  double fill = 0, paint = 0;
};

// The same bytes as the 4096 x 4096 48-bit image with 16-bit opacity filled into fresh memory with
// std::fill, and an editor's first paint of that image made beforehand.
FillAndPaint fillPlusEditorPaint(PaintClock& clock) {
  constexpr std::size_t pixels = 4096u * 4096u;
  const double fill = ms([&] {
    std::unique_ptr<std::uint16_t[]> colour(new std::uint16_t[pixels * 3]);
    std::unique_ptr<std::uint16_t[]> alpha(new std::uint16_t[pixels]);
    std::fill(colour.get(), colour.get() + pixels * 3, std::uint16_t{51400});
    std::fill(alpha.get(), alpha.get() + pixels, std::uint16_t{65535});
    escape(colour.get());
    escape(alpha.get());
  });
  NewImage image = buildNewImage(largestRequest());
  auto* keeper = new image_keeper;
  keeper->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 4095, 4095, 4096, 4096, image.planes, true);
  keeper->clearTouched();
  image = NewImage{};
  const std::set<editor_window*> before = openEditors();
  clock.clear();
  const auto start = Clock::now();
  editor_window* e = editor_window::create();
  e->ivc().setImageKeeper(keeper, 0);
  e->show();
  const double paint = toPaint(clock, start, [&]() -> QWidget* { return e->ivc().native(); });
  settle();
  delete e;
  settle();
  return {fill, paint};
}


void newImageRows(PaintClock& clock, main_window_k5* main) {
  std::printf("\nThe new-image window's OK to the new editor painted; ms, median of %d\n", runs);
  std::vector<double> small, large, plain, fills, paints, planes;
  for (int i = 0; i < runs; ++i) small.push_back(newImageToPaint(clock, main, 640, 400, 24, "8"));
  const double smallMs = medianOf(small);
  std::printf("640 x 400, 24 bits, 8-bit opacity: %.3f ms (goal <= 50 ms: %s)\n", smallMs, verdict(smallMs <= 50.0));
  const int bigRuns = std::min(runs, 11);
  for (int i = 0; i < bigRuns; ++i) {
    large.push_back(newImageToPaint(clock, main, 4096, 4096, 48, "16"));
    const FillAndPaint f = fillPlusEditorPaint(clock);
    plain.push_back(f.fill + f.paint);
    fills.push_back(f.fill);
    paints.push_back(f.paint);
    planes.push_back(ms([] { NewImage image = buildNewImage(largestRequest()); }));
  }
  const double largeMs = medianOf(large), plainMs = medianOf(plain);
  std::printf("(4096 x 4096 parts: the planes alone (buildNewImage, freed again) %.3f ms; std::fill alone %.3f ms, "
              "the editor's first paint alone %.3f ms)\n",
              medianOf(planes), medianOf(fills), medianOf(paints));
  std::printf("4096 x 4096, 48 bits, 16-bit opacity (median of %d): %.3f ms, std::fill of the same bytes plus the "
              "editor's first paint %.3f ms, ratio %.2f (goal <= 1.30: %s)\n",
              bigRuns, largeMs, plainMs, largeMs / plainMs, verdict(largeMs <= 1.3 * plainMs));
}

void dialogRow(PaintClock& clock) {
  const int dialogRuns = std::min(runs, 11);
  std::vector<double> times, clones;
  for (int i = 0; i < dialogRuns; ++i) {
    auto* k = new image_keeper;
    Planes p;
    p.raw24 = newPlane8(6000u * 4000u * 3u, static_cast<std::uint8_t>(40 + i));
    k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 5999, 3999, 6000, 4000, p, true);
    k->setFileName("bench.png");
    k->setFileFormatName("PNG");
    p = Planes{};
    clones.push_back(ms([&] {
      image_keeper copy;
      copy.clone(*k, true, true);
    }));
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(k, 0);
    e->show();
    settle();
    k->touch();
    clock.clear();
    const auto start = Clock::now();
    e->close();
    times.push_back(toPaint(clock, start, [&]() -> QWidget* {
      ZazDialog* d = openFrame<ZazDialog>();
      return d ? d->imageView().native() : nullptr;
    }));
    settle();
    if (ZazDialog* d = openFrame<ZazDialog>()) d->close();
    settle();
  }
  const double dialogMs = medianOf(times);
  std::printf("\nA modified 6000 x 4000 image's editor closed to the image-modified dialog's thumbnail painted "
              "(median of %d): %.3f ms (goal <= 150 ms: %s); the editor's copy of the image alone %.3f ms (its planes "
              "shared until one side writes)\n",
              dialogRuns, dialogMs, verdict(dialogMs <= 150.0), medianOf(clones));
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

  installOptionsWindows();
  PaintClock clock;
  colourButtonRows(clock);
  newImageRows(clock, main);
  dialogRow(clock);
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
