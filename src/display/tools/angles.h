#pragma once
// Degree trigonometry of the drawing tools, and the text tool's cutting of its text into lines.
// Angles are degrees, counter-clockwise from the positive x axis.

#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "platform/gfx/geometry.h"

namespace k5 {

constexpr double kDegreesPerRadian = 57.295779;
constexpr double kPi = 3.1415926;

// One turn is brought into 0 … 360 once on each side before the division, as the drawings rely on.
double qz_sin(double degrees);
double qz_cos(double degrees);
// The direction from p to q in 0 … 360 (below 360); equal points give 0.
double directionAngle(pf::Point p, pf::Point q);

// The text's lines as the text tool paints and previews them: the text ends at its first NUL, lines
// are cut at every run of line feeds and form feeds (so empty lines vanish), and a line's last
// character goes when its code is below 32 (a carriage return); a line left empty by that vanishes
// too. Lines stay whole, however long.
std::vector<std::string> toolTextLines(std::string_view text);

// The text tool's text from its file: a regular file only (a FIFO or a device is never opened for
// reading), its first 4,096 bytes up to a NUL, invalid UTF-8 replaced by U+FFFD. Empty when the file
// is missing or not a regular file.
constexpr std::size_t kToolTextBytes = 4096;
std::string readToolText(const std::string& path = "text.dat");

}  // namespace k5
