#pragma once
// A slider as the system sets one: a scale of ticks 0 .. count − 1 along a horizontal shaft and an
// arm that stands on one of them. Any tick may carry a mark of its own length in pixels (short ones
// on every other tick and long ones at the ends, say), drawn below the shaft.
//
// Notifications: "changed" whenever the arm's tick changes, by the user or by the program; after it
// "armMoved" when it was the user who moved the arm.

#include <vector>

#include "platform/ui/window.h"

namespace pf {

class Slider : public Window {
 public:
  Slider(int id, Window* parent, const Rect& rect, int ticks);

  int tickCount() const { return ticks_; }
  // At least one tick; the arm stays on the scale and the marks beyond it go.
  void setTickCount(int ticks);
  // Brought onto the scale.
  void setArmTick(int tick);
  int armTick() const;

  // A mark of the length at the tick (0: none); ticks outside the scale are ignored.
  void setTickLength(int tick, int length);
  int tickLength(int tick) const;
  // The x of the tick's mark, from the slider's left edge.
  int tickPosition(int tick) const;

  // As a user would: drags the arm to the tick; presses the right (steps > 0) or left arrow key
  // once per step.
  void dragArmTo(int tick);
  void stepArm(int steps);

 private:
  friend class SliderWidget;
  int ticks_ = 1;
  std::vector<int> lengths_;
  bool userMove_ = false;
};

}  // namespace pf
