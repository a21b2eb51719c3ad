// "Scales Pattern": a lattice of white, hand-drawn-looking lines on black. Every lattice edge is a
// polyline of three segments whose inner corners are shifted at random, and every segment is drawn
// by midpoint subdivision.
//
// The lattice is drawn on one thread: its random numbers come in lattice order, and its lines, a
// few pixels each, cost little beside them.

#include "operations/patterns/sketched_lines.h"

#include <cmath>
#include <cstdint>

#include "operations/families.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

inline void setWhite(std::uint8_t* buffer, int w, int h, float x, float y) {
  std::uint8_t* p = buffer + (static_cast<std::size_t>(wrapTo(truncated(0.5 + static_cast<double>(y)), h)) *
                                  static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(wrapTo(truncated(0.5 + static_cast<double>(x)), w))) *
                                 3;
  p[0] = p[1] = p[2] = 255;
}

void subdivide(std::uint8_t* buffer, int w, int h, float x1, float y1, float x2, float y2, int depth) {
  const float mx = static_cast<float>((static_cast<double>(x2) + x1) * 0.5);
  const float my = static_cast<float>((static_cast<double>(y2) + y1) * 0.5);
  setWhite(buffer, w, h, mx, my);
  // A finite span halves to below a pixel within 280 levels; the bound stops an infinite end.
  if (depth >= 300) return;
  if (int_abs(truncated(static_cast<double>(x1) - x2)) >= 1 || int_abs(truncated(static_cast<double>(y1) - y2)) >= 1) {
    subdivide(buffer, w, h, x1, y1, mx, my, depth + 1);
    subdivide(buffer, w, h, mx, my, x2, y2, depth + 1);
  }
}

// Fields: seed, three unused, the lattice density setting (the worker's 10).
void patternScales(OperationTask& task, const RoutineArgs& a) {
  const int density = intArg(a, 4);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int nx = truncated((1.0 - density / 100.0) * (c.w / 10) + 1.0);
    const int ny = truncated((1.0 - density / 100.0) * (c.h / 10) + 1.0);
    if (nx < 1 || ny < 1) return;
    const int cw = c.w / nx, ch = c.h / ny;
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        const float x = static_cast<float>(std::int64_t{i} * cw), y = static_cast<float>(std::int64_t{j} * ch);
        pattern_scale(c.pixels, c.w, c.h, static_cast<float>((std::int64_t{i} + 1) * cw + 1), y, x, y, 3, t.random);
        pattern_scale(c.pixels, c.w, c.h, x, static_cast<float>((std::int64_t{j} + 1) * ch + 1), x, y, 3, t.random);
      }
  });
}

}  // namespace

void pattern_scale(std::uint8_t* buffer, int w, int h, float x1, float y1, float x2, float y2, int n, Random15& random) {
  if (!buffer || w < 1 || h < 1 || n < 1) return;
  const float theta = static_cast<float>(std::atan2(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1));
  const float phi = static_cast<float>(1.5707963 + theta);
  const float len = static_cast<float>(std::sqrt((static_cast<double>(x1) - x2) * (static_cast<double>(x1) - x2) +
                                                 (static_cast<double>(y1) - y2) * (static_cast<double>(y1) - y2)));
  const float amp = static_cast<float>(len * 0.25);
  const int jitter = truncated(amp);
  // rand() % trunc(amp), or no shift where the stroke is too short for one.
  auto shift = [&] {
    const int drawn = random.next();
    return static_cast<double>(amp) * 0.5 - (jitter > 0 ? drawn % jitter : 0);
  };
  float px = x1, py = y1;
  const float step = static_cast<float>(static_cast<double>(len) / n);
  for (int i = 0; i < n; ++i) {
    const float bx = static_cast<float>(std::cos(static_cast<double>(theta)) * static_cast<double>(step) + px);
    const float by = static_cast<float>(std::sin(static_cast<double>(theta)) * static_cast<double>(step) + py);
    float qx = static_cast<float>(std::cos(static_cast<double>(phi)) * shift() + bx);
    float qy = static_cast<float>(std::sin(static_cast<double>(phi)) * shift() + by);
    if (i == n - 1) qx = x2, qy = y2;
    line(buffer, w, h, px, py, qx, qy);
    px = qx, py = qy;
  }
}

void line(std::uint8_t* buffer, int w, int h, float x1, float y1, float x2, float y2) {
  if (!buffer || w < 1 || h < 1) return;
  subdivide(buffer, w, h, x1, y1, x2, y2, 0);
}

void installSketchedLinePatternRoutines() { installRoutine(RoutineId::pattern_scales, patternScales); }

}  // namespace k5
