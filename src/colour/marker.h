#pragma once
// The selection marker: a small outline that pulses in grey on a canvas, so that it stays visible on
// any colour underneath: a cross on the point picked in the colour field, a frame inside the pen's
// cell of the palette grid. The ticker steps it every 40 ms; each step only asks the canvas to paint
// the mark's area again, and the canvas's paint draws the step (drawnStep). The marker never erases:
// whoever owns the canvas repaints the area when the mark is to go.

#include <functional>

#include "core/ticker.h"

namespace k5 {

// A rectangle of canvas pixels with both corners included (origin lower left).
struct MarkArea {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool operator==(const MarkArea&) const = default;
};

// What the marker draws on.
class MarkerCanvas {
 public:
  virtual ~MarkerCanvas() = default;
  // The area must be painted again; its paint asks the marker for the step to draw.
  virtual void repaintMark(const MarkArea& area) = 0;
};

class ZazMarker : public TickListener {
 public:
  static constexpr int kCross = 2;
  static constexpr int kCellFrame = 9;

  // A stopped marker on the canvas; the window is the marker's owner, kept with it.
  ZazMarker(void* window, MarkerCanvas* canvas);
  ~ZazMarker() override;
  ZazMarker(const ZazMarker&) = delete;
  ZazMarker& operator=(const ZazMarker&) = delete;

  // The shape and its reference point; the pulse starts again (the next step is grey 183). The step
  // shown so far goes; the next step shows the new place.
  void setAction(int kind, int x, int y);
  // Registers with the program's ticker unless running; stop unregisters and the mark goes.
  void start();
  void stop();
  bool isRunning() const { return running_; }
  void onIntuitick() override { doWork(); }
  // One step of the pulse: phase + 8, then the mark's area is painted again with the step's grey.
  void doWork();

  void* window() const { return window_; }
  int kind() const { return kind_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int phase() const { return phase_; }
  void setPhase(int phase) { phase_ = phase; }
  // The grey a step draws at the pulse phase: 191 − p below 127, else p − 65 (p = phase mod 256).
  static int greyOf(int phase);

  // The step the canvas's paint draws: shown from the first step of a running marker until the mark
  // moves or stops.
  struct Step {
    bool shown = false;
    int kind = 0, x = 0, y = 0, grey = 0;
  };
  const Step& drawnStep() const { return drawn_; }
  // The area a shape covers, and its pixels (the cross leaves its centre free).
  static MarkArea areaOf(int kind, int x, int y);
  static void forEachPixel(int kind, int x, int y, const std::function<void(int, int)>& pixel);

 private:
  void hide();

  void* window_;
  MarkerCanvas* canvas_;
  bool running_ = false;
  int kind_ = 0, x_ = 0, y_ = 0;
  int phase_ = 0;
  Step drawn_;
};

}  // namespace k5
