/*
 * Paints a percent bar in two parts that meet where boundary says, again after a resize or when
 * setPercent gets a new value.
 */
#include "shell/progress_bar.h"

#include <cmath>

namespace k5 {

ZazProgressBar::ZazProgressBar(int id, pf::Window* parent, const pf::Rect& rect) : pf::Canvas(id, parent, rect) {
  setMinimumSize({50, 4});
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { paint(); });
  addHandler(resize_.get());
  paint();
}

ZazProgressBar::~ZazProgressBar() { removeHandler(resize_.get()); }

int ZazProgressBar::boundary(int width, int percent) {
  // Width 200 at 25 percent gives 200 - 1 - 50 = 149, so the done part covers x 149 to 199.
  return static_cast<int>(std::trunc(width - 1 - percent * (width / 100.0)));
}

void ZazProgressBar::setPercent(int percent) {
  if (percent >= 100) percent = 99;
  if (percent == last_) return;
  last_ = shown_ = percent;
  paint();
}

void ZazProgressBar::setPercentNH(int n, int total) {
  // 0 of 0 becomes 1 of 1, which is 100 percent and is then capped at 99.
  if (total == 0) {
    ++n;
    ++total;
  }
  setPercent(static_cast<int>(std::trunc(n * 100.0 / total)));
}

void ZazProgressBar::reset() { last_ = shown_ = 0; }

void ZazProgressBar::paint() {
  ++paints_;
  pf::Size s = size();
  if (s.width <= 0 || s.height <= 0) return;
  // A new bar has shown_ at 100, for which boundary gives -1; the clamp makes that 0.
  int x = std::max(0, std::min(s.width - 1, boundary(s.width, shown_)));
  auto g = gc();
  g.setColour(kToDo);
  g.fillRect({0, 1, x + 1, s.height - 1});
  g.setColour(kDone);
  g.fillRect({x, 1, s.width - x, s.height - 1});
  g.setColour(kOutline);
  g.frameRect({0, 1, x + 1, s.height - 1});
  g.frameRect({x, 1, s.width - x, s.height - 1});
}

}  // namespace k5
