// The jittered star grids: one element per cell of a regular grid, shifted at random within it.
// "OPC Stars Pattern" draws soft white stars, optionally scaled, squashed and turned about the
// centre; "Rods Pattern" sweeps a soft blob along a random direction, white and adding up, or
// coloured over gray 50. Both draw over what the working keeper's 24-bit plane holds and leave its
// opacity alone.
//
// Every element of both mixes without regard to order: the stars and the coloured rods by maximum,
// the white rods by a sum that saturates at 255. A white rod adds trunc(L) to a byte (the byte is
// whole, so trunc(byte + L) = byte + trunc(L)), and whole non-negative steps that stop at 255 give
// the same byte in any order. So all of them are drawn in row bands.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "operations/families.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

// Where a cell's element goes, along one axis: r % window + (cell / 2 + corner) − g·cell / 200.0,
// truncated, with window = trunc(cell − g·cell / 100.0) but at least 1 (cell / 2 in integer
// division, the rest in double).
int placeInCell(int r, int cell, std::int64_t corner, int regularity) {
  const double g = regularity;
  std::int64_t window = truncated(cell - g * cell / 100.0);
  if (window < 1) window = 1;
  return truncated(static_cast<double>(r % window) + static_cast<double>(cell / 2 + corner) - g * cell / 200.0);
}

struct Point {
  int x = 0, y = 0;
};

// A per-offset table of a blob of half-widths hx, hy: value(dx, dy) for dx = −hx … hx, dy = −hy … hy.
struct Blob {
  int hx = 0, hy = 0;
  std::vector<int> values;
  template <class Value>
  Blob(int hx_, int hy_, Value value) : hx(hx_ < 0 ? -1 : hx_), hy(hy_ < 0 ? -1 : hy_) {
    for (int dy = -hy; dy <= hy; ++dy)
      for (int dx = -hx; dx <= hx; ++dx) values.push_back(value(dx, dy));
  }
  int at(std::int64_t dx, std::int64_t dy) const {
    return values[static_cast<std::size_t>((dy + hy) * (2 * hx + 1) + (dx + hx))];
  }
};

// --- OPC stars ------------------------------------------------------------------------------------

// Fields: seed, rotation, scale (thousandths; 0 leaves the grid), squash, cell width, cell height,
// regularity, then the worker's star half-widths (8, 8) and falloff (1, square-root: the only one).
void patternOpcStars(OperationTask& task, const RoutineArgs& a) {
  const auto degrees = [](int v) { return (v < 0 ? 0 : v) % 360; };
  const double R = degrees(intArg(a, 1)) / 360.0 * kPi * 2, S = degrees(intArg(a, 3)) / 360.0 * kPi * 2;
  const int scale = intArg(a, 2), cw = intArg(a, 4), ch = intArg(a, 5), g = intArg(a, 6);
  const int hx = intArg(a, 7), hy = intArg(a, 8);
  renderPattern(task, intArg(a, 0), Ground::Kept, Opacity::Kept, [&](OperationTask& t, const PatternCanvas& c) {
    if (cw < 1 || ch < 1) return;
    // The glow: 255 at the centre, 128 one pixel away, falling steeply beyond 8 (d cubed there).
    const Blob glow(hx, hy, [](int dx, int dy) {
      float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.0001);
      if (d > 8.0f) d = static_cast<float>(static_cast<double>(d) * d * d);
      const double L = 128.0 / std::sqrt(static_cast<double>(d));
      return truncated(L < 255.0 ? L : 255.0);
    });
    const std::int64_t columns = (c.w - 1) / cw, rows = (c.h - 1) / ch;  // whole cells only
    const float cx = static_cast<float>(c.w * 0.5), cy = static_cast<float>(c.h * 0.5);
    const float s = static_cast<float>(scale / 1000.0);
    std::int64_t cell = 0;
    drawElements<Point>(
        t, c, columns * rows,
        [&] {
          const std::int64_t col0 = cell % columns * cw, row0 = cell / columns * ch;
          ++cell;
          Point p;
          const int r1 = t.random.next();
          p.x = placeInCell(r1, cw, col0, g);
          const int r2 = t.random.next();
          p.y = placeInCell(r2, ch, row0, g);
          if (scale == 0) return p;
          const float ox = static_cast<float>((static_cast<double>(cx) - p.x) * s);
          const float oy = static_cast<float>((static_cast<double>(cy) - p.y) * s);
          const bool squash = S != 0;
          if (squash || R == 0) {
            const double sx = squash ? std::cos(S) * ox : ox, sy = squash ? std::sin(S) * oy : oy;
            p.x = truncated(cx + sx);
            p.y = truncated(cy + sy);
          }
          if (R != 0) {
            const double phi = std::atan2(p.y - static_cast<double>(cy), p.x - static_cast<double>(cx));
            const double dx = cx - static_cast<double>(p.x), dy = cy - static_cast<double>(p.y);
            const double rho = std::sqrt(dx * dx + dy * dy) * s;
            p.x = truncated(std::cos(R + phi) * rho + cx);
            p.y = truncated(std::sin(R + phi) * rho + cy);
          }
          return p;
        },
        [](const Point&) { return true; }, [&](const Point&) { return glow.hy; },
        [&](const DrawTarget& target, const Point& p) {
          // Without a scale the stars wrap around the edges; a mapped field is cut at them.
          forRowsInBand(target, static_cast<std::int64_t>(p.y) - glow.hy, static_cast<std::int64_t>(p.y) + glow.hy,
                        [&](std::int64_t r, int row) {
                          if (scale != 0 && (r < 0 || r >= c.h)) return;
                          std::uint8_t* line = target.row(row);
                          forColumnsWrapped(c.w, static_cast<std::int64_t>(p.x) - glow.hx,
                                            static_cast<std::int64_t>(p.x) + glow.hx, [&](std::int64_t col, int column) {
                                              if (scale != 0 && (col < 0 || col >= c.w)) return;
                                              const int L = glow.at(col - p.x, r - p.y);
                                              std::uint8_t* px = line + static_cast<std::size_t>(column) * 3;
                                              for (int k = 0; k < 3; ++k)
                                                if (px[k] < L) px[k] = static_cast<std::uint8_t>(L);
                                            });
                        });
        });
  });
}

// --- Rods -----------------------------------------------------------------------------------------

struct Rod {
  int x = 0, y = 0, channel = 0;
  int degrees = 0;  // (rand() + offset) % 360: −359 … 359
};

// cos and sin of the rods' directions, degrees · 6.2821852 / 360, for every whole degree a rod can
// have, worked out once.
struct Directions {
  double cosA[719], sinA[719];
  Directions() {
    for (int k = -359; k <= 359; ++k) {
      const double a = static_cast<double>(k) * 6.2821852 / 360;
      cosA[k + 359] = std::cos(a);
      sinA[k + 359] = std::sin(a);
    }
  }
};

// Every pixel of the blob, moved i steps along the rod's direction (single precision), in the
// target's rows. The values are copied into locals first: a byte store may alias anything.
void drawRod(const DrawTarget& target, const Rod& rod, int length, bool white, const Blob& add, const Blob& high,
             const Blob& low, const Directions& directions) {
  const int hx = add.hx, hy = add.hy, w = target.w, h = target.h, channel = rod.channel;
  const std::int64_t span = 2 * static_cast<std::int64_t>(hx) + 1, x = rod.x, y = rod.y;
  const double cosA = directions.cosA[rod.degrees + 359], sinA = directions.sinA[rod.degrees + 359];
  const int* const adds = add.values.data();
  const int* const highs = high.values.data();
  const int* const lows = low.values.data();
  std::uint8_t* const pixels = target.pixels;
  const int firstRow = target.firstRow, lastRow = target.lastRow;
  for (std::int64_t dy = -hy; dy <= hy; ++dy) {
    const std::int64_t r = y + dy, at = (dy + hy) * span + hx;
    for (int i = 0; i < length; ++i) {
      const int row = wrapNear(truncated(static_cast<float>(sinA * i + static_cast<double>(r))), h);
      if (row < firstRow || row > lastRow) continue;
      std::uint8_t* const line = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 3;
      for (std::int64_t dx = -hx; dx <= hx; ++dx) {
        const int column = wrapNear(truncated(static_cast<float>(cosA * i + static_cast<double>(x + dx))), w);
        std::uint8_t* const px = line + static_cast<std::size_t>(column) * 3;
        if (white) {
          const int step = adds[at + dx];
          for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(std::min(255, px[k] + step));
        } else {
          const int high = highs[at + dx], low = lows[at + dx];
          for (int k = 0; k < 3; ++k) {
            const int v = k == channel ? high : low;
            if (px[k] < v) px[k] = static_cast<std::uint8_t>(v);
          }
        }
      }
    }
  }
}

// Fields as the worker passes them: seed, offset of the random directions, length limit, unused,
// regularity, cell width, cell height, blob half-widths (8, 8), rod length, mode (0 coloured).
void patternRods(OperationTask& task, const RoutineArgs& a) {
  const int offset = intArg(a, 1), limit = intArg(a, 2), g = intArg(a, 4), cw = intArg(a, 5), ch = intArg(a, 6);
  const int hx = intArg(a, 7), hy = intArg(a, 8), mode = intArg(a, 10);
  int length = intArg(a, 9);
  if (limit != 0 && limit < length) length = limit;
  const bool white = mode != 0;
  renderPattern(task, intArg(a, 0), Ground::Kept, Opacity::Kept, [&](OperationTask& t, const PatternCanvas& c) {
    if (!white) {
      const std::size_t row = static_cast<std::size_t>(c.w) * 3;
      forRows(t, 0, c.h - 1, [&](int first, int last) {
        std::memset(c.pixels + static_cast<std::size_t>(first) * row, 50,
                    static_cast<std::size_t>(last - first + 1) * row);
      });
    }
    if (cw < 1 || ch < 1) return;
    // White: each step adds trunc(64 / d), d cubed beyond 5. Coloured: peak / (d / 3 + 1), the peak
    // 255 in the rod's channel and 144 in the others.
    const Blob add(hx, hy, [](int dx, int dy) {
      float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.0001);
      if (d > 5.0f) d = static_cast<float>(static_cast<double>(d) * d * d);
      return truncated(static_cast<float>(64.0 / d));
    });
    auto coloured = [](double peak) {
      return [peak](int dx, int dy) {
        const float D = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) / 3.0 + 1.0);
        return truncated(peak / D);
      };
    };
    const Blob high(hx, hy, coloured(255.0)), low(hx, hy, coloured(144.0));
    static const Directions directions;
    const std::int64_t columns = (static_cast<std::int64_t>(c.w) + cw - 1) / cw;
    const std::int64_t rows = (static_cast<std::int64_t>(c.h) + ch - 1) / ch;
    std::int64_t cell = 0;
    drawElements<Rod>(
        t, c, columns * rows,
        [&] {
          const std::int64_t col0 = cell / rows * cw, row0 = cell % rows * ch;
          ++cell;
          Rod rod;
          const int r1 = t.random.next();
          rod.x = placeInCell(r1, cw, col0, g);
          const int r2 = t.random.next();
          rod.y = placeInCell(r2, ch, row0, g);
          rod.channel = t.random.next() % 3;
          rod.degrees = static_cast<int>((static_cast<std::int64_t>(t.random.next()) + offset) % 360);
          return rod;
        },
        [](const Rod&) { return true; },
        [&](const Rod&) { return static_cast<std::int64_t>(add.hy) + std::max(length, 0) + 1; },
        [&](const DrawTarget& target, const Rod& rod) { drawRod(target, rod, length, white, add, high, low, directions); });
  });
}

}  // namespace

void installStarGridPatternRoutines() {
  installRoutine(RoutineId::pattern_opc_stars, patternOpcStars);
  installRoutine(RoutineId::pattern_rods, patternRods);
}

}  // namespace k5
