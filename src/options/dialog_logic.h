#pragma once
// The small rules of the welcome and product information windows, apart from their windows.

#include <string>

#include "platform/gfx/geometry.h"

namespace k5 {

// The welcome window's countdown: the ticker calls left before it closes itself, twelve for each unit
// of the setting (a tick is 40 ms). A setting of 0, missing or below 0 never closes it.
class WelcomeCountdown {
 public:
  static constexpr int kTicksPerUnit = 12;
  explicit WelcomeCountdown(long dismissWelcomeTime = 0);
  // One ticker call: true at the call that ends the countdown, once.
  bool tick();
  int left() const { return left_; }

 private:
  int left_ = 0;
};

// Where a window of the size goes to sit in the middle of the area (both in the same coordinates),
// the halves taken in floating point and the result cut to whole pixels.
pf::Point centredIn(const pf::Rect& area, pf::Size size);

// The product information window's two lines.
inline const char* const kProductName = "Vorn K5";
inline const char* const kProductVersion = "version 1.4B";

}  // namespace k5
