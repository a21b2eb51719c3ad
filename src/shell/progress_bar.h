#pragma once
// A thin percent bar that an image keeper or a window drives; the done part grows from the right.

#include <memory>

#include "platform/ui/canvas.h"

namespace k5 {

class ZazProgressBar : public pf::Canvas {
 public:
  static constexpr pf::Colour kToDo{255, 255, 255}, kDone{0, 0, 160}, kOutline{96, 96, 96};

  ZazProgressBar(int id, pf::Window* parent, const pf::Rect& rect);
  ~ZazProgressBar() override;

  void setPercent(int percent);
  void setPercentNH(int n, int total);
  void reset();
  int shownPercent() const { return shown_; }
  int paints() const { return paints_; }
  // Where the done part starts for a width and a percentage.
  static int boundary(int width, int percent);

 private:
  void paint();
  int shown_ = 100;
  int last_ = 0;
  int paints_ = 0;
  std::unique_ptr<pf::Handler> resize_;
};

}  // namespace k5
