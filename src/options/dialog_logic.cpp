/*
 * Turns a setting into a bounded count of ticks that signals its end once, and centres a
 * rectangle.
 */
#include "options/dialog_logic.h"

#include <algorithm>
#include <climits>

namespace k5 {

// Clamping before multiplying keeps the product within int; a setting of 2 gives 24.
WelcomeCountdown::WelcomeCountdown(long dismissWelcomeTime)
    : left_(static_cast<int>(std::clamp<long>(dismissWelcomeTime, 0, INT_MAX / kTicksPerUnit) * kTicksPerUnit)) {}

bool WelcomeCountdown::tick() {
  if (left_ == 0) return false;
  return --left_ == 0;
}

pf::Point centredIn(const pf::Rect& area, pf::Size size) {
  double x = area.width / 2.0 - size.width / 2.0, y = area.height / 2.0 - size.height / 2.0;
  return {area.x + static_cast<int>(x), area.y + static_cast<int>(y)};
}

}  // namespace k5
