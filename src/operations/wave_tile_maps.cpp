// Wave, print and tile maps: displacement effects that are not built around one centre. "Waves" sums
// circular waves from one given or several random centres, "Laid Print" shears the picture into
// bands (or blackens what it would move), "Tiled Distortion" pulls the middle of every tile towards
// a pin. Each builds the engine's maps (displacement.h) once per binding; every key position is the
// source pixel's. Arithmetic as in lens_maps.cpp: named reals single precision, library functions
// and mixed expressions in double.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/parallel_rows.h"
#include "operations/displacement.h"
#include "operations/families.h"

namespace k5 {

namespace {

constexpr double kTurn = 6.2831852;
// Where the waves' spiral term divides its angle by a full turn, the turn is written 6.2821852.
constexpr double kSpiralTurn = 6.2821852;
constexpr double kPi = 3.1415926;
// The centres are kept in arrays of this many entries.
constexpr int kMaxWaveCentres = 32;

void waves(OperationTask& t, int cx, int cy, int count, int frequency, int amplitude, int spiral, int petals,
           int swing, float swingFactor) {
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    // No centre proposes a position: nothing is mapped.
    if (count <= 0) return;
    count = std::min(count, kMaxWaveCentres);
    const float R = static_cast<float>(std::sqrt(static_cast<double>(h / 2) * (h / 2) + static_cast<double>(w / 2) * (w / 2)));
    // With frequency 0 every wave term is 0, whatever the amplitude.
    const int amp = frequency == 0 ? 0 : toInt(amplitude / 100.0 * R / frequency);
    std::vector<double> centreX, centreY;
    if (count == 1) {
      centreX.push_back(cx);
      centreY.push_back(cy);
    } else {
      for (int k = 0; k < count; ++k) {
        centreX.push_back(t.random.next() % w);
        centreY.push_back(t.random.next() % h);
      }
    }
    const TaskRectangle all{0, 0, w - 1, h - 1, w, h};
    mapDestinations(t, m, all, KeyPosition::Source, [=, &centreX, &centreY](int x, int y, int& u, int& v) {
      float su = 0, sv = 0;
      for (int k = 0; k < count; ++k) {
        const double kx = centreX[static_cast<std::size_t>(k)], ky = centreY[static_cast<std::size_t>(k)];
        float theta = static_cast<float>(std::atan2(y - ky, x - kx));
        float d = static_cast<float>(std::sqrt((ky - y) * (ky - y) + (kx - x) * (kx - x)));
        float wave = static_cast<float>(std::sin(frequency * kTurn * d / R) * amp);
        if (petals != 0) wave = static_cast<float>(std::sin(static_cast<double>(petals * theta)) * amp * wave);
        if (swing != 0)
          theta = static_cast<float>(theta + std::cos(frequency * kTurn * d / R) * (kPi / swing) * swingFactor);
        d = d + wave;
        if (spiral != 0) d = static_cast<float>(d + (count * d / R) * (theta / kSpiralTurn));
        su = static_cast<float>(su + static_cast<float>(kx) + std::cos(static_cast<double>(theta)) * d);
        sv = static_cast<float>(sv + static_cast<float>(ky) + std::sin(static_cast<double>(theta)) * d);
      }
      return truncatedPosition(su / count, u) && truncatedPosition(sv / count, v);
    });
  });
}

// Every source pixel chooses the destination where it lands; the last one in scan order (rows from
// the bottom, columns from the left) wins a destination that several reach.
void laidPrint(OperationTask& t, int direction, int blacken) {
  const int w = t.task.width, h = t.task.height;
  displaceWith(
      t,
      [&](const FxMaps& m) {
        if (direction != 0) {
          // Rows are sheared sideways: a source row lands in its own row, so rows are independent.
          forCostlyRows(t, 0, h - 1, [=](int first, int last) {
            for (int y = first; y <= last; ++y) {
              const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
              const double share = static_cast<double>(y) / h;
              for (int x = 0; x < w; ++x) {
                const int to = std::abs(toInt((w / 2) - (w * 0.5 - x) * share * w) % w);
                m.set(row + static_cast<std::size_t>(to), x, y, x, y);
              }
            }
          });
        } else {
          // Columns are sheared vertically: a source column lands in its own column, so bands of
          // columns are independent; within one, rows run from the bottom as the scan order has them.
          parallelRows(0, w - 1, t.threads, std::max(1, 2048 / std::max(1, h)), [=](int first, int last) {
            for (int y = 0; y < h; ++y)
              for (int x = first; x <= last; ++x) {
                const int to = std::abs(toInt((h / 2) - (h * 0.5 - y) * (static_cast<double>(x) / w) * h) % h);
                m.set(static_cast<std::size_t>(to) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x),
                      x, y, x, y);
              }
          });
        }
      },
      blacken != 0);
}

struct Point {
  float x, y;
};

// One tile (tx, ty)–(tx2, ty2) split at its middle into four bilinear patches whose outer corners
// stay and whose inner corner is pulled to the pin (px, py).
void warp_i(const FxMaps& m, int tx, int ty, int tx2, int ty2, int px, int py) {
  const float hw = (tx2 - tx) * 0.5f, hh = (ty2 - ty) * 0.5f;
  const int nw = static_cast<int>(hw), nh = static_cast<int>(hh);
  const float X = static_cast<float>(tx), Y = static_cast<float>(ty), X2 = static_cast<float>(tx2),
              Y2 = static_cast<float>(ty2);
  const Point pin{static_cast<float>(px), static_cast<float>(py)};
  struct Quadrant {
    int ox, oy;
    Point p00, p10, p01, p11;
  };
  const Quadrant quadrants[4] = {
      {tx, ty, {X, Y}, {X + hw, Y}, {X, Y + hh}, pin},
      {tx, ty + nh, {X, Y + hh}, pin, {X, Y + 2 * hh}, {X + hw, Y + 2 * hh}},
      {tx + nw, ty, {X + hw, Y}, {X + 2 * hw, Y}, pin, {X + 2 * hw, Y + hh}},
      {tx + nw, ty + nh, pin, {X2, Y + hh}, {X + hw, Y2}, {X2, Y2}},
  };
  for (const Quadrant& q : quadrants) {
    for (int r = 0; r < nh; ++r) {
      const float tt = r / hh;
      for (int c = 0; c < nw; ++c) {
        const float s = c / hw;
        const float sx = q.p00.x + s * (q.p10.x - q.p00.x) + tt * (q.p01.x - q.p00.x) +
                         s * tt * (q.p11.x - q.p10.x - q.p01.x + q.p00.x);
        const float sy = q.p00.y + s * (q.p10.y - q.p00.y) + tt * (q.p01.y - q.p00.y) +
                         s * tt * (q.p11.y - q.p10.y - q.p01.y + q.p00.y);
        // Within the tile's corners and the pin, which lie inside the image; the test keeps it so
        // whatever rounding does.
        const int u = static_cast<int>(sx), v = static_cast<int>(sy);
        if (u < 0 || u >= m.w || v < 0 || v >= m.h) continue;
        const std::size_t i = static_cast<std::size_t>(q.oy + r) * static_cast<std::size_t>(m.w) +
                              static_cast<std::size_t>(q.ox + c);
        m.set(i, u, v, u, v);
      }
    }
  }
}

void tileDistort(OperationTask& t, int columns, int rows, int mode0, int mode1, int mode2) {
  sourceOnly24or48(t);
  const int w = t.task.width, h = t.task.height;
  displaceWith(t, [&](const FxMaps& m) {
    columns = std::max(columns, 2);
    rows = std::max(rows, 2);
    // Every tile at least two pixels wide and high: the most columns with w div columns ≥ 2.
    columns = std::min(columns, w / 2);
    rows = std::min(rows, h / 2);
    if (columns < 2 || rows < 2) return;
    if (!mode0 && !mode1 && !mode2) return;
    const int tw = w / columns, th = h / rows;
    for (int ti = 0, ty = 0; ty <= h - th; ++ti, ty = ti * th) {
      for (int tj = 0, tx = 0; tx <= w - tw; ++tj, tx = tj * tw) {
        const int tx2 = std::min(tx + tw + 1, w - 1), ty2 = std::min(ty + th + 1, h - 1);
        double px = 0, py = 0;
        if (mode0) {
          px = tx + static_cast<double>(tw) * tj / (columns + 1);
          py = ty + static_cast<double>(th) * ti / (rows + 1);
        } else if (mode1) {
          px = tx + static_cast<double>(tw) * (columns - tj - 1) / (columns + 1);
          py = ty + static_cast<double>(th) * (rows - ti - 1) / (rows + 1);
        } else {
          const int r1 = t.random.next(), r2 = t.random.next();
          py = ty + static_cast<double>(r1 % rows) * th / (rows + 1);
          px = tx + static_cast<double>(r2 % columns) * tw / (columns + 1);
        }
        // Tiles past the count of columns or rows (w div columns leaves room for more) put their
        // pin outside the tile, and it may lie past the image's edge: it is kept inside the image,
        // so every source the patches reach lies inside too.
        const int pinX = std::clamp(static_cast<int>(px), 0, w - 1), pinY = std::clamp(static_cast<int>(py), 0, h - 1);
        warp_i(m, tx, ty, tx2, ty2, pinX, pinY);
      }
    }
  });
}

}  // namespace

void installWaveTileMapRoutines() {
  installRoutine(RoutineId::waves, [](OperationTask& t, const RoutineArgs& a) {
    waves(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4), intArg(a, 5), intArg(a, 6),
          intArg(a, 7), floatArg(a, 8));
  });
  installRoutine(RoutineId::laid_print,
                 [](OperationTask& t, const RoutineArgs& a) { laidPrint(t, intArg(a, 0), intArg(a, 1)); });
  installRoutine(RoutineId::tile_distort, [](OperationTask& t, const RoutineArgs& a) {
    tileDistort(t, intArg(a, 0), intArg(a, 1), intArg(a, 3), intArg(a, 4), intArg(a, 5));
  });
}

}  // namespace k5
