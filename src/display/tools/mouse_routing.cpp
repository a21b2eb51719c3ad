#include "display/tools/mouse_routing.h"

namespace k5 {

void MouseRouting::flush() {
  if (lastX_ != kNone) t_.mouseMove(lastX_, lastY_);
  lastX_ = lastY_ = kNone;
}

bool MouseRouting::pressed(Button button, int x, int y) {
  if (!t_.isCurrent()) return false;
  if (button == Button::One) {
    if (lastX_ != kNone) {
      // A press where the pointer cannot be tracked acts where it was last tracked.
      if (!t_.isTrackingOK(x, y)) {
        x = lastX_;
        y = lastY_;
      }
      flush();
    }
    t_.selectButtonDown(x, y);
    return true;
  }
  if (button == Button::Two) {
    flush();
    return t_.menuButtonDown(x, y) == 1;
  }
  return false;
}

bool MouseRouting::released(Button button, int x, int y) {
  if (!t_.isCurrent() || button != Button::One) return false;
  flush();
  t_.selectButtonUp(x, y);
  lastX_ = lastY_ = kNone;
  return true;
}

bool MouseRouting::moved(int x, int y) {
  if (!t_.isTrackingOK(x, y)) return true;
  if (x == lastX_ && y == lastY_) return true;
  if (lastX_ != kNone) t_.mouseMove(lastX_, lastY_);
  t_.mouseMove(x, y);
  lastX_ = x;
  lastY_ = y;
  return true;
}

}  // namespace k5
