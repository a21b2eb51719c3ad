// Radial lens maps: six displacement effects that bend the picture around a centre. Each builds the
// engine's maps (displacement.h) on the first run after its binding and then lets the engine copy
// pixels through them.
//
// Arithmetic as the effects were defined: named reals are single precision (float), the library's
// trigonometry and square roots work in double precision on them, and an expression mixing the two
// is evaluated in double, as C evaluates it; real to int truncates toward zero. Differences and
// squares of coordinates are taken in double, which is exact for every image size and keeps a
// centre field far outside the image from overflowing.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "operations/displacement.h"
#include "operations/families.h"

namespace k5 {

namespace {

constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;

inline float distanceOf(double dx, double dy) { return static_cast<float>(std::sqrt(dx * dx + dy * dy)); }

TaskRectangle wholeImage(const OperationTask& t) { return TaskRectangle{0, 0, t.task.width - 1, t.task.height - 1, t.task.width, t.task.height}; }

void swirl(OperationTask& t, int cx, int cy, int amount) {
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    const float angle = static_cast<float>(amount / 360.0 * kPi * 2);
    // The aspect factors are integer quotients.
    double kx = 1.0, ky = 1.0;
    if (w > h)
      ky = w / h;
    else if (w < h)
      kx = h / w;
    const double X = cx, Y = cy, W = w, H = h;
    const float R = float_max(float_max(float_max(distanceOf(X, Y), distanceOf(X - W - 1, Y - H - 1)),
                                        distanceOf(X, Y - H - 1)),
                              distanceOf(X - W - 1, Y));
    mapDestinations(t, m, wholeImage(t), KeyPosition::Source, [=](int x, int y, int& u, int& v) {
      const double dx = (x - X) * kx, dy = (y - Y) * ky;
      const float d = float_abs(static_cast<float>(dx)) + float_abs(static_cast<float>(dy));
      if (!(d < R)) return false;
      float f = 1 - d / R;
      f = f * f;
      const float s = static_cast<float>(std::sin(static_cast<double>(f * angle)));
      const float c = static_cast<float>(std::cos(static_cast<double>(f * angle)));
      return truncatedPosition((c * dx - s * dy) / kx + X, u) && truncatedPosition((s * dx + c * dy) / ky + Y, v);
    });
  });
}

void spiral(OperationTask& t, int cx, int cy, float turns, float scale, float twist, int wrap) {
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    const float perDegree = twist / 360;
    const double X = cx, Y = cy;
    mapDestinations(t, m, wholeImage(t), KeyPosition::Source, [=](int x, int y, int& u, int& v) {
      const double dx = x - X, dy = y - Y;
      const float r = distanceOf(dx, dy);
      const float g = r * r / 100 + r;
      const float theta = static_cast<float>(std::atan2(dy, dx) * turns + g * perDegree);
      if (!truncatedPosition(std::cos(static_cast<double>(theta)) * g * scale + X, u) ||
          !truncatedPosition(std::sin(static_cast<double>(theta)) * g * scale + Y, v))
        return false;
      if (wrap) {
        // The remainder keeps the dividend's sign; a negative one is brought up by a width.
        if (u < 0 || u >= w) {
          u %= w;
          if (u < 0) u += w;
        }
        if (v < 0 || v >= h) {
          v %= h;
          if (v < 0) v += h;
        }
      }
      return true;
    });
  });
}

void bump(OperationTask& t, int cx, int cy, int amount) {
  displaceWith(t, [&](const FxMaps& m) {
    const double X = cx, Y = cy;
    mapDestinations(t, m, wholeImage(t), KeyPosition::Source, [=](int x, int y, int& u, int& v) {
      const float r = distanceOf(x - X, y - Y);
      const float a = static_cast<float>(amount * r / 360.0);
      return truncatedPosition(x + std::cos(static_cast<double>(a)) * r, u) &&
             truncatedPosition(y + std::sin(static_cast<double>(a)) * r, v);
    });
  });
}

// "Pinch" maps only the rectangle of the run that builds the maps.
void pinch(OperationTask& t, int cx, int cy, int amount) {
  sourceOnly24or48(t);
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    const double X = cx, Y = cy;
    const float push = static_cast<float>(static_cast<long long>(amount) * std::max(w, h));
    mapDestinations(t, m, t.task, KeyPosition::Destination, [=](int x, int y, int& u, int& v) {
      const double dx = x - X, dy = y - Y;
      float d = distanceOf(dx, dy);
      if (d != 0) d = d + push / d;
      const float theta = static_cast<float>(std::atan2(dy, dx));
      return truncatedPosition(X + d * std::cos(static_cast<double>(theta)), u) &&
             truncatedPosition(Y + d * std::sin(static_cast<double>(theta)), v);
    });
  });
}

// "Bottle Bottom": a thick lens of radius L / 2 at the image centre; bottle2 is the second profile.
void bottleBottom(OperationTask& t, float strength, int full, bool second) {
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    const int cx = w / 2, cy = h / 2;
    const double X = cx, Y = cy;
    const float R = distanceOf(X, Y);
    const int least = std::min(cx, cy);
    const float L = full ? R : static_cast<float>(std::sqrt(2.0 * least * least));
    mapDestinations(t, m, wholeImage(t), KeyPosition::Destination, [=](int x, int y, int& u, int& v) {
      const double dx = x - X, dy = y - Y;
      const float d = distanceOf(dx, dy);
      if (!(d <= L * 0.5)) return false;
      const float theta = static_cast<float>(std::atan2(dy, dx));
      const double c = std::cos(static_cast<double>(theta)), s = std::sin(static_cast<double>(theta));
      if (!second) {
        const float lens = static_cast<float>(R * std::sin(kPi * R / (R - d)));
        return truncatedPosition(X - strength * lens * c, u) && truncatedPosition(Y - strength * lens * s, v);
      }
      const float lens = static_cast<float>(R * std::cos(kHalfPi * R / (R - d)));
      return truncatedPosition(X + strength * lens * c, u) && truncatedPosition(Y + strength * lens * s, v);
    });
  });
}

// "Unwrapped Horizon" maps only the rectangle of the run that builds the maps.
void unwrappedHorizon(OperationTask& t, int cx, int cy, int scale, int mode, int wrap) {
  sourceOnly24or48(t);
  const int w = t.task.width, h = t.task.height;
  if (scale == 0) scale = 1;
  displaceWith(t, [&](const FxMaps& m) {
    const double X = cx, Y = cy;
    mapDestinations(t, m, t.task, KeyPosition::Destination, [=](int x, int y, int& u, int& v) {
      const double dx = x - X, dy = y - Y;
      const float r = static_cast<float>(std::sqrt(dx * dx + dy * dy) + 0.01);
      const float q = static_cast<float>(100.0 / (r / scale));
      const float theta = static_cast<float>(std::atan2(dy, dx));
      if (!truncatedPosition(X + std::cos(static_cast<double>(theta)) * q, u) ||
          !truncatedPosition(Y + std::sin(static_cast<double>(theta)) * q, v))
        return false;
      if (mode == 0) {
        if (wrap) {
          // The remainder keeps the dividend's sign, so negative positions are reflected.
          u = std::abs(u % w), v = std::abs(v % h);
        } else {
          u = std::clamp(u, 0, w - 1), v = std::clamp(v, 0, h - 1);
        }
        return true;
      }
      if (!wrap && (v < 0 || v >= h)) return false;
      u = std::abs(u % w);
      v = std::clamp(v, 0, h - 1);
      return true;
    });
  });
}

}  // namespace

void installLensMapRoutines() {
  installRoutine(RoutineId::swirl,
                 [](OperationTask& t, const RoutineArgs& a) { swirl(t, intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
  installRoutine(RoutineId::spiral, [](OperationTask& t, const RoutineArgs& a) {
    spiral(t, intArg(a, 0), intArg(a, 1), floatArg(a, 2), floatArg(a, 3), floatArg(a, 4), intArg(a, 5));
  });
  installRoutine(RoutineId::bump,
                 [](OperationTask& t, const RoutineArgs& a) { bump(t, intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
  installRoutine(RoutineId::pinch,
                 [](OperationTask& t, const RoutineArgs& a) { pinch(t, intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
  installRoutine(RoutineId::bottle, [](OperationTask& t, const RoutineArgs& a) {
    bottleBottom(t, floatArg(a, 0), intArg(a, 1), false);
  });
  installRoutine(RoutineId::bottle2, [](OperationTask& t, const RoutineArgs& a) {
    bottleBottom(t, floatArg(a, 0), intArg(a, 1), true);
  });
  installRoutine(RoutineId::unwraped_horizon, [](OperationTask& t, const RoutineArgs& a) {
    unwrappedHorizon(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4));
  });
}

}  // namespace k5
