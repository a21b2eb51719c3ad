#pragma once
// Sliders as the system sets them: a scale of ticks 0 .. count − 1 along a shaft and an arm that stands
// on one of them. Each tick may carry a mark of its own length (short ones every tick and long ones
// every tenth, say), and the slider may be drawn on a ground of its own colour.
//
// Notifications: "changed" whenever the arm's tick changes, by the user or by the program; after it
// "armMoved" when the user moved the arm (dragging it, the arrow and page keys, a click on the shaft).

#include <vector>

#include "platform/ui/window.h"

namespace pf {

class Slider : public Window {
 public:
  enum class Orientation { Horizontal, Vertical };
  Slider(int id, Window* parent, const Rect& rect, int ticks, Orientation orientation = Orientation::Horizontal);

  bool isVertical() const { return vertical_; }
  int tickCount() const { return ticks_; }
  // At least one tick; the arm stays on the scale and the marks beyond it go.
  void setTickCount(int ticks);
  // Limited to the scale.
  void setArmTick(int tick);
  int armTick() const;

  // A mark of the length in pixels at the tick (0: none), drawn from the shaft's lower (left) edge
  // across it; ticks outside the scale are ignored.
  void setTickLength(int tick, int length);
  void setAllTickLengths(int length);
  int tickLength(int tick) const;
  // Where a tick lies along the shaft: the x of a horizontal slider's mark, the y of a vertical one's
  // (origin lower left).
  int tickPosition(int tick) const;

  // The slider's ground and the colour of its marks.
  void setColours(Colour background, Colour foreground);
  Colour backgroundColour() const { return background_; }
  Colour foregroundColour() const { return foreground_; }
  bool isColoured() const { return coloured_; }

  // As a user would: drags the arm to the tick; presses an arrow key (steps > 0 to the right or up)
  // once per step.
  void dragArmTo(int tick);
  void stepArm(int steps);

 private:
  friend class SliderWidget;
  bool vertical_;
  int ticks_ = 1;
  std::vector<int> lengths_;
  Colour background_{212, 208, 200}, foreground_{0, 0, 0};
  bool coloured_ = false;
  bool userMove_ = false;
};

}  // namespace pf
