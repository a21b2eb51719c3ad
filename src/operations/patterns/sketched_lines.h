#pragma once
// The sketched lines of "Scales Pattern", for the pattern and for tests: a jittered polyline and the
// white line it is drawn with, both into a bare 24-bit buffer of w·h pixels (pixel (c, r) at byte
// 3·(r·w + c)) whose pixels are addressed around the edges by a true modulo.

#include <cstdint>

#include "core/random15.h"

namespace k5 {

// A polyline of n segments from (x1, y1) to (x2, y2) whose inner vertices lie one step further
// along the line each and are shifted across it at random by up to a quarter of its length; two
// numbers are drawn for every segment, also the last, which ends at (x2, y2) exactly. A stroke
// shorter than 4 pixels is not shifted.
void pattern_scale(std::uint8_t* buffer, int w, int h, float x1, float y1, float x2, float y2, int n, Random15& random);

// Sets the pixels of the line from (x1, y1) to (x2, y2) to white by midpoint subdivision: the
// midpoint's pixel (trunc(0.5 + m)), then both halves, until the two ends lie less than a pixel apart
// in both directions. The ends are drawn only as they are met as midpoints.
void line(std::uint8_t* buffer, int w, int h, float x1, float y1, float x2, float y2);

}  // namespace k5
