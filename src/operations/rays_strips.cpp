// Light rays and strip screen: "Shine" sends four short diagonal rays of its own colour from every
// bright pixel, and "Strip Screen" turns the picture into bands of rows, each with a line of ink
// whose thickness follows the band's darkness. Both work on real colours (an 8-bit source becomes
// 24-bit) and render the whole picture at every run.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

// --- Shine ---------------------------------------------------------------------------------------

constexpr int kRays = 4, kRadii = 10;
// A full turn as the rays take it, a little short of 2π: the first ray at 0.78527315 and the rays
// 1.5705463 apart.
constexpr double kRayTurn = 6.2821852;
// The farthest a ray point lies from its pixel in rows: 9 · sin 45° is under 7.
constexpr int kRayReach = 8;

struct RayTable {
  double dx[kRays][kRadii], dy[kRays][kRadii];
  float factor[kRadii];  // 0.2 ÷ r + 1.15 for r > 0
  RayTable() {
    for (int j = 0; j < kRays; ++j) {
      const double a = kRayTurn / 8 + j * (kRayTurn / 4);
      for (int r = 0; r < kRadii; ++r) dx[j][r] = r * std::cos(a), dy[j][r] = r * std::sin(a);
    }
    factor[0] = 0;
    for (int r = 1; r < kRadii; ++r) factor[r] = static_cast<float>(0.2 / r + 0.15 + 1);
  }
};

const RayTable& rayTable() {
  static const RayTable table;
  return table;
}

// The rays of every shining pixel multiply the pixels they cross, each product truncated before the
// next. A pixel crossed by several rays takes their factors in the order of the shining pixels
// (rows upwards, columns rightwards), then of the rays and radii, whatever band computes it: a band
// writes only its own rows and looks at every shining pixel whose rays can reach them.
template <class T, class Grey>
void shineRays(const OperationTask& t, const T* in, T* out, std::int64_t threshold, int top, Grey grey) {
  const int w = t.task.width, h = t.task.height;
  const std::size_t rowSamples = static_cast<std::size_t>(w) * 3;
  const RayTable& rays = rayTable();
  const float topF = static_cast<float>(top);
  forRows(t, 0, h - 1, [=, &rays](int first, int last) {
    std::copy(in + static_cast<std::size_t>(first) * rowSamples, in + (static_cast<std::size_t>(last) + 1) * rowSamples,
              out + static_cast<std::size_t>(first) * rowSamples);
    // The pixels considered: every row but the first and last, every column but the last.
    const int fromRow = std::max(1, first - kRayReach), toRow = std::min(h - 2, last + kRayReach);
    float f[kRadii][3];
    for (int y = fromRow; y <= toRow; ++y) {
      for (int x = 0; x <= w - 2; ++x) {
        const T* s = in + static_cast<std::size_t>(y) * rowSamples + static_cast<std::size_t>(x) * 3;
        if (grey(s) <= threshold) continue;
        for (int r = 1; r < kRadii; ++r)
          for (int c = 0; c < 3; ++c) f[r][c] = static_cast<float>(s[c]) * rays.factor[r] / topF;
        for (int j = 0; j < kRays; ++j)
          for (int r = 0; r < kRadii; ++r) {
            const double px = x + rays.dx[j][r], py = y + rays.dy[j][r];
            // The point's column in 0 … w − 1 and its row in 0 … h − 2 (the top row is never lit).
            if (!(px > -1 && px < w && py > -1 && py < h - 1)) continue;
            const int qy = static_cast<int>(py);
            if (qy < first || qy > last) continue;
            T* o = out + static_cast<std::size_t>(qy) * rowSamples + static_cast<std::size_t>(static_cast<int>(px)) * 3;
            for (int c = 0; c < 3; ++c) {
              if (r == 0) {
                // The shining pixel itself: its factor is infinite.
                o[c] = o[c] != 0 && s[c] != 0 ? static_cast<T>(top) : T{0};
                continue;
              }
              const float v = static_cast<float>(o[c]) * f[r][c];
              o[c] = v > topF ? static_cast<T>(top) : static_cast<T>(static_cast<int>(v));
            }
          }
      }
    }
  });
}

// Every run starts from the source and renders the whole picture, so a second run gives the first
// run's picture again instead of brightening the rays once more.
void shine(OperationTask& t, int percent) {
  sourceOnly24or48(t);
  t.result = widenedTo(t.result, 0, 0, t.task.width - 1, t.task.height - 1);
  const std::int64_t level = toInt(percent * 2.55);
  if (takeSourceDepth(t, Rewrite::All) == Depth::Rgb48) {
    const std::uint16_t* in = sourceRgb48(t);
    shineRays(t, in, writableRgb48(t, Rewrite::All), level * 256, 65535, grey16);
  } else {
    const std::uint8_t* in = sourceRgb24(t);
    shineRays(t, in, writableRgb24(t, Rewrite::All), level, 255,
              [](const std::uint8_t* s) { return grey8(s[0], s[1], s[2]); });
  }
}

// --- Strip Screen --------------------------------------------------------------------------------

struct StripScreen {
  int height;           // of a strip, at least 2
  float scale;          // of the summed tone
  bool averageInk;      // the ink is the strip column's mean colour, not the ink fields
  bool greySense;       // sum the grey level (else its inverse)
  int ink[3], paper[3];
};

// Each strip writes only its own rows, so the strips are computed on the task's cores.
template <class T, class Grey>
void screenStrips(const OperationTask& t, const T* in, T* out, const StripScreen& p, int top, Grey grey) {
  const int w = t.task.width, h = t.task.height;
  const std::int64_t c = p.height, half = c / 2;
  // Strips centred on half, half + c, … below h − c.
  const std::int64_t room = h - c - half;
  if (room <= 0) return;
  const std::int64_t count = (room + c - 1) / c;
  const std::size_t rowSamples = static_cast<std::size_t>(w) * 3;
  // The colour fields are 8-bit values; a 48-bit picture takes them as 16-bit ones (× 257).
  const int scale = top == 255 ? 1 : 257;
  T ink[3], paper[3];
  for (int k = 0; k < 3; ++k) {
    ink[k] = static_cast<T>((p.ink[k] & 255) * scale);
    paper[k] = static_cast<T>((p.paper[k] & 255) * scale);
  }
  forRows(t, 0, static_cast<int>(count - 1), [=, &p](int firstStrip, int lastStrip) {
    for (int n = firstStrip; n <= lastStrip; ++n) {
      const std::int64_t f = half + n * c;
      for (int x = 0; x < w; ++x) {
        std::int64_t tone = 0, sum[3] = {0, 0, 0};
        for (std::int64_t y = f - half; y <= f + half - 1; ++y) {
          const T* s = in + static_cast<std::size_t>(y) * rowSamples + static_cast<std::size_t>(x) * 3;
          const int g = grey(s);
          tone += p.greySense ? g : top - g;
          for (int k = 0; k < 3; ++k) sum[k] += s[k];
        }
        double v = std::trunc(static_cast<double>(p.scale) * static_cast<double>(tone));
        if (!(v == v)) v = 0;
        std::int64_t level = static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18));
        T mean[3];
        for (int k = 0; k < 3; ++k) mean[k] = static_cast<T>(sum[k] / c);
        const T* lineInk = p.averageInk ? mean : ink;
        auto put = [&](std::int64_t y, const T* colour) {
          T* o = out + static_cast<std::size_t>(y) * rowSamples + static_cast<std::size_t>(x) * 3;
          o[0] = colour[0], o[1] = colour[1], o[2] = colour[2];
        };
        for (std::int64_t k = 0; k < half; ++k) {
          if (level < top) {
            put(f + k, paper);
            continue;
          }
          put(f + k, lineInk);
          level -= top;
          if (level >= top) {
            put(f - k, lineInk);
            level -= top;
          }
        }
      }
    }
  });
}

// The whole picture at every run; rows between strips that get no ink keep what the working keeper
// holds. At 48 bits the tone is summed on the 16-bit samples and a line row costs 65535 of it, so a
// 48-bit copy of a picture gets the lines its 24-bit form gets.
void band(OperationTask& t, const RoutineArgs& a) {
  sourceOnly24or48(t);
  t.result = widenedTo(t.result, 0, 0, t.task.width - 1, t.task.height - 1);
  StripScreen p{};
  p.height = std::max(intArg(a, 0), 2);
  p.scale = floatArg(a, 1);
  p.averageInk = intArg(a, 2) != 0;
  p.greySense = intArg(a, 3) != 0;
  for (int k = 0; k < 3; ++k) p.ink[k] = intArg(a, 4 + static_cast<std::size_t>(k));
  for (int k = 0; k < 3; ++k) p.paper[k] = intArg(a, 7 + static_cast<std::size_t>(k));
  if (takeSourceDepth(t, Rewrite::Part) == Depth::Rgb48) {
    const std::uint16_t* in = sourceRgb48(t);
    screenStrips(t, in, writableRgb48(t, Rewrite::Part), p, 65535, grey16);
  } else {
    const std::uint8_t* in = sourceRgb24(t);
    screenStrips(t, in, writableRgb24(t, Rewrite::Part), p, 255,
                 [](const std::uint8_t* s) { return grey8(s[0], s[1], s[2]); });
  }
}

}  // namespace

void installRaysStripsRoutines() {
  // The first field has no meaning for the routine.
  installRoutine(RoutineId::shine, [](OperationTask& t, const RoutineArgs& a) { shine(t, intArg(a, 1)); });
  installRoutine(RoutineId::band, band);
}

}  // namespace k5
