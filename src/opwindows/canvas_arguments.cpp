/*
 * Turns the texts typed into entry fields into bounded values, an angle string and an int;
 * unreadable text counts as 0 before the limits apply.
 */
#include "opwindows/canvas_arguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace k5 {

std::string rotationAngleField(const std::string& text) {
  double angle = std::strtod(text.c_str(), nullptr);
  if (std::isnan(angle)) angle = 0.0;
  if (angle < -360.0) angle = -360.0;
  if (angle > 360.0) angle = 360.0;
  // After the clamp "-360" comes out as 0, while "360" stays 360.
  if (angle < 0.0) angle += 360.0;
  if (angle == 0.0) angle = 0.0;  // no "-0.000000" for a typed "-0"
  char out[32];
  std::snprintf(out, sizeof out, "%f", angle);
  return out;
}

int clampedEntryNumber(const std::string& text, int lowest, int highest) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < lowest) return lowest;
  if (value > highest) return highest;
  return static_cast<int>(value);
}

}  // namespace k5
