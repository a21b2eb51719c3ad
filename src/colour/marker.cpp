/*
 * Stepping and drawing are kept apart: doWork stores a whole step, place and grey included, before
 * it asks for a repaint, and hide goes by that stored step, so it names the area last shown.
 */
#include "colour/marker.h"

namespace k5 {

ZazMarker::ZazMarker(void* window, MarkerCanvas* canvas) : window_(window), canvas_(canvas) {}

// Its canvas may be going too: a marker that goes asks for no paint.
ZazMarker::~ZazMarker() {
  if (running_ && _ticker) _ticker->unregisterMe(this);
}

void ZazMarker::setAction(int kind, int x, int y) {
  hide();
  kind_ = kind;
  x_ = x;
  y_ = y;
  phase_ = 0;
}

void ZazMarker::start() {
  if (running_) return;
  if (_ticker) _ticker->registerMe(this, 40);
  running_ = true;
}

void ZazMarker::stop() {
  if (!running_) return;
  if (_ticker) _ticker->unregisterMe(this);
  running_ = false;
  hide();
}

void ZazMarker::hide() {
  if (!drawn_.shown) return;
  // Cleared before the request, so that a canvas painting at once finds no step to draw.
  drawn_.shown = false;
  if (canvas_) canvas_->repaintMark(areaOf(drawn_.kind, drawn_.x, drawn_.y));
}

// Phase 0 gives 191, 126 gives 65, 127 gives 62 and 255 gives 190; the double remainder turns a
// negative phase such as −8 into 248, grey 183.
int ZazMarker::greyOf(int phase) {
  int p = ((phase % 256) + 256) % 256;
  return p < 127 ? 191 - p : p - 65;
}

void ZazMarker::doWork() {
  // Only the phase's remainder matters: kept small, it never runs over.
  phase_ = (phase_ + 8) % 256;
  drawn_ = {true, kind_, x_, y_, greyOf(phase_)};
  if (canvas_) canvas_->repaintMark(areaOf(kind_, x_, y_));
}

MarkArea ZazMarker::areaOf(int kind, int x, int y) {
  if (kind == kCross) return {x - 5, y - 5, x + 5, y + 5};
  if (kind == kCellFrame) return {x + 2, y + 2, x + 13, y + 13};
  return {};
}

void ZazMarker::forEachPixel(int kind, int x, int y, const std::function<void(int, int)>& pixel) {
  if (kind == kCross) {
    for (int d = 1; d <= 5; ++d) {
      pixel(x - d, y);
      pixel(x + d, y);
      pixel(x, y - d);
      pixel(x, y + d);
    }
  } else if (kind == kCellFrame) {
    for (int i = 2; i <= 13; ++i) {
      pixel(x + i, y + 2);
      pixel(x + i, y + 13);
      // The two rows already hold the corners.
      if (i > 2 && i < 13) {
        pixel(x + 2, y + i);
        pixel(x + 13, y + i);
      }
    }
  }
}

}  // namespace k5
