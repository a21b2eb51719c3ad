// Statistical edge detectors: how much the grey level varies around each pixel, written as a grey
// pixel (the same value in red, green and blue) on the samples' own scale, 0 … 255 or 0 … 65535.
// An 8-bit source is made 24-bit first.
//
// Each detector rewrites the rectangle widened by its window's half-size k and hands that whole
// area on (the result rectangle is widened with it), so a rerun over part of the image delivers the
// margin it rewrote.
//
// The windows are clipped to the image. Variance is taken from running sums of g and g² over each
// row's window (64-bit integers, so exact for 16-bit greys), Range from the smallest and largest
// grey along each row's window and then across the rows: the same values the plain scan of every
// window gives.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "operations/families.h"
#include "operations/frame.h"
#include "operations/window_rows.h"

namespace k5 {

namespace {

using window::around;
using window::at;
using window::forBands;
using window::Grey;
using window::greyRow;
using window::Range;
using window::RowRing;

enum class Measure { Variance, Range, Ledge, Homogenity };

struct Geometry {
  int w, h, k, size;
  TaskRectangle area;  // the pixels written
  int gx1, gx2;        // the columns whose grey levels the windows read
  int span() const { return area.x2 - area.x1 + 1; }
};

template <class S>
void writeGrey(S* out, int value) {
  out[0] = out[1] = out[2] = static_cast<S>(value);
}

// trunc(scale × S), 0 for a negative product, the maximum above it.
int scaledVariance(float scale, std::int64_t sum, int maxValue) {
  const double v = static_cast<double>(scale) * static_cast<double>(sum);
  if (!(v > 0)) return 0;
  if (v >= maxValue) return maxValue;
  return static_cast<int>(v);
}

template <class S>
void variance(const OperationTask& t, const S* src, S* dst, const Geometry& g, float scale) {
  const int maxValue = sizeof(S) == 1 ? 255 : 65535;
  const TaskRectangle& a = g.area;
  forBands(t, a.y1, a.y2, [&](int first, int last) {
    struct Sums {
      std::int64_t g, g2;
    };
    RowRing<Sums> along(g.k, static_cast<std::size_t>(g.span()));
    RowRing<std::int64_t> greys(g.k, static_cast<std::size_t>(g.gx2 - g.gx1 + 1));
    std::vector<Sums> prefix(static_cast<std::size_t>(g.gx2 - g.gx1 + 2));
    auto fillGreys = [&](int y, std::int64_t* out) { greyRow<Grey::Samples>(src, g.w, y, g.gx1, g.gx2, out); };
    auto fillSums = [&](int y, Sums* out) {
      const std::int64_t* grey = greys.row(y, fillGreys);
      prefix[0] = {0, 0};
      for (int i = 0, n = g.gx2 - g.gx1 + 1; i < n; ++i)
        prefix[static_cast<std::size_t>(i) + 1] = {prefix[static_cast<std::size_t>(i)].g + grey[i],
                                                   prefix[static_cast<std::size_t>(i)].g2 + grey[i] * grey[i]};
      for (int x = a.x1; x <= a.x2; ++x) {
        const Range cols = around(x, g.k, g.w);
        const Sums& hi = prefix[static_cast<std::size_t>(cols.hi - g.gx1 + 1)];
        const Sums& lo = prefix[static_cast<std::size_t>(cols.lo - g.gx1)];
        out[x - a.x1] = {hi.g - lo.g, hi.g2 - lo.g2};
      }
    };
    std::vector<const Sums*> rows(static_cast<std::size_t>(2 * g.k + 1));
    for (int y = first; y <= last; ++y) {
      const Range window = around(y, g.k, g.h);
      for (int py = window.lo; py <= window.hi; ++py)
        rows[static_cast<std::size_t>(py - window.lo)] = along.row(py, fillSums);
      const std::int64_t* centre = greys.row(y, fillGreys);
      S* out = dst + at(g.w, a.x1, y);
      for (int x = a.x1; x <= a.x2; ++x, out += 3) {
        std::int64_t sg = 0, sg2 = 0;
        for (int r = 0; r < window.count(); ++r) {
          const Sums& s = rows[static_cast<std::size_t>(r)][x - a.x1];
          sg += s.g, sg2 += s.g2;
        }
        const std::int64_t n = static_cast<std::int64_t>(window.count()) * around(x, g.k, g.w).count();
        const std::int64_t g0 = centre[x - g.gx1];
        // Σ (g0 − g)² = n·g0² − 2·g0·Σg + Σg²
        writeGrey(out, scaledVariance(scale, n * g0 * g0 - 2 * g0 * sg + sg2, maxValue));
      }
    }
  });
}

template <class S>
void range(const OperationTask& t, const S* src, S* dst, const Geometry& g) {
  const TaskRectangle& a = g.area;
  const int k = g.k, span = g.span();
  // The columns whose window row lies wholly inside the image.
  const int ix1 = std::max(a.x1, k), ix2 = std::min(a.x2, g.w - 1 - k);
  forBands(t, a.y1, a.y2, [&](int first, int last) {
    struct Extremes {
      std::int32_t lo, hi;
    };
    std::vector<std::int32_t> grey(static_cast<std::size_t>(g.gx2 - g.gx1 + 1));
    std::vector<std::int32_t> lows(static_cast<std::size_t>(span)), highs(static_cast<std::size_t>(span));
    std::vector<std::int32_t> rowLows(static_cast<std::size_t>(span)), rowHighs(static_cast<std::size_t>(span));
    RowRing<Extremes> along(k, static_cast<std::size_t>(span));
    auto fill = [&](int y, Extremes* out) {
      greyRow<Grey::Samples>(src, g.w, y, g.gx1, g.gx2, grey.data());
      if (ix1 <= ix2) {
        const std::size_t n = static_cast<std::size_t>(ix2 - ix1 + 1);
        std::int32_t* lo = rowLows.data();
        std::int32_t* hi = rowHighs.data();
        const std::int32_t* centre = grey.data() + (ix1 - g.gx1);
        std::copy_n(centre, n, lo);
        std::copy_n(centre, n, hi);
        for (int dx = -k; dx <= k; ++dx) {
          const std::int32_t* v = grey.data() + (ix1 + dx - g.gx1);
          for (std::size_t j = 0; j < n; ++j) {
            lo[j] = std::min(lo[j], v[j]);
            hi[j] = std::max(hi[j], v[j]);
          }
        }
        for (std::size_t j = 0; j < n; ++j) out[static_cast<std::size_t>(ix1 - a.x1) + j] = {lo[j], hi[j]};
      }
      for (int x = a.x1; x <= a.x2; ++x) {
        if (x == ix1 && ix1 <= ix2) x = ix2 + 1;
        if (x > a.x2) break;
        const Range cols = around(x, k, g.w);
        Extremes e{grey[static_cast<std::size_t>(x - g.gx1)], grey[static_cast<std::size_t>(x - g.gx1)]};
        for (int px = cols.lo; px <= cols.hi; ++px) {
          e.lo = std::min(e.lo, grey[static_cast<std::size_t>(px - g.gx1)]);
          e.hi = std::max(e.hi, grey[static_cast<std::size_t>(px - g.gx1)]);
        }
        out[x - a.x1] = e;
      }
    };
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, k, g.h);
      const Extremes* centre = along.row(y, fill);
      for (int i = 0; i < span; ++i) lows[static_cast<std::size_t>(i)] = centre[i].lo, highs[static_cast<std::size_t>(i)] = centre[i].hi;
      for (int py = rows.lo; py <= rows.hi; ++py) {
        const Extremes* e = along.row(py, fill);
        for (int i = 0; i < span; ++i) {
          lows[static_cast<std::size_t>(i)] = std::min(lows[static_cast<std::size_t>(i)], e[i].lo);
          highs[static_cast<std::size_t>(i)] = std::max(highs[static_cast<std::size_t>(i)], e[i].hi);
        }
      }
      S* out = dst + at(g.w, a.x1, y);
      for (int i = 0; i < span; ++i, out += 3)
        writeGrey(out, highs[static_cast<std::size_t>(i)] - lows[static_cast<std::size_t>(i)]);
    }
  });
}

// Ledge: the largest |g(x + dx, y + dy) − g(x − dx, y − dy)| over the offsets whose two pixels both
// lie inside the image. Homogenity: the largest |g(x, y) − g(x + dx, y + dy)| over the offsets whose
// pixel lies inside. The offsets: −k ≤ dx, dy ≤ k with dx + dy ≤ size − 2k.
template <class S>
void pairs(const OperationTask& t, const S* src, S* dst, const Geometry& g, bool ledge) {
  const TaskRectangle& a = g.area;
  const int k = g.k, span = g.span(), reach = g.size - 2 * k;
  forBands(t, a.y1, a.y2, [&](int first, int last) {
    RowRing<std::int32_t> greys(k, static_cast<std::size_t>(g.gx2 - g.gx1 + 1));
    auto fill = [&](int y, std::int32_t* out) { greyRow<Grey::Samples>(src, g.w, y, g.gx1, g.gx2, out); };
    std::vector<std::int32_t> largest(static_cast<std::size_t>(span));
    for (int y = first; y <= last; ++y) {
      std::fill(largest.begin(), largest.end(), 0);
      const std::int32_t* centre = greys.row(y, fill);
      for (int dy = -k; dy <= k; ++dy) {
        if (y + dy < 0 || y + dy >= g.h) continue;
        if (ledge && (y - dy < 0 || y - dy >= g.h)) continue;
        const std::int32_t* ahead = greys.row(y + dy, fill);
        const std::int32_t* behind = ledge ? greys.row(y - dy, fill) : centre;
        for (int dx = -k; dx <= k && dx + dy <= reach; ++dx) {
          // The columns of the area for which the offset's pixels lie inside the image.
          const int lo = std::max(a.x1, ledge ? std::abs(dx) : std::max(0, -dx));
          const int hi = std::min(a.x2, ledge ? g.w - 1 - std::abs(dx) : std::min(g.w - 1, g.w - 1 - dx));
          if (lo > hi) continue;
          const std::int32_t* p = ahead + (lo + dx - g.gx1);
          const std::int32_t* q = behind + (ledge ? lo - dx - g.gx1 : lo - g.gx1);
          std::int32_t* m = largest.data() + (lo - a.x1);
          for (int j = 0, n = hi - lo + 1; j < n; ++j) m[j] = std::max(m[j], std::abs(p[j] - q[j]));
        }
      }
      S* out = dst + at(g.w, a.x1, y);
      for (int i = 0; i < span; ++i, out += 3) writeGrey(out, largest[static_cast<std::size_t>(i)]);
    }
  });
}

void edgeDetect(OperationTask& t, Measure measure, int size, float scale) {
  sourceOnly24or48(t);
  size = std::clamp(size, 1, 31);
  const int k = size / 2;
  Geometry g{t.task.width, t.task.height, k, size, window::widened(t.task, k), 0, 0};
  g.gx1 = std::max(g.area.x1 - k, 0);
  g.gx2 = std::min(g.area.x2 + k, g.w - 1);
  const Rewrite how = coversImage(g.area) ? Rewrite::All : Rewrite::Part;
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src;
    S* dst;
    if constexpr (sizeof(S) == 1) {
      src = sourceRgb24(t);
      dst = writableRgb24(t, how);
    } else {
      src = sourceRgb48(t);
      dst = writableRgb48(t, how);
    }
    switch (measure) {
      case Measure::Variance:
        variance(t, src, dst, g, scale);
        break;
      case Measure::Range:
        range(t, src, dst, g);
        break;
      case Measure::Ledge:
      case Measure::Homogenity:
        pairs(t, src, dst, g, measure == Measure::Ledge);
        break;
    }
  };
  if (takeSourceDepth(t, how) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
  t.result = widenedTo(t.result, g.area.x1, g.area.y1, g.area.x2, g.area.y2);
}

}  // namespace

void installEdgeStatisticsRoutines() {
  using A = const RoutineArgs&;
  installRoutine(RoutineId::variance_edge_detect,
                 [](OperationTask& t, A a) { edgeDetect(t, Measure::Variance, intArg(a, 0), floatArg(a, 1)); });
  installRoutine(RoutineId::range_edge_detect,
                 [](OperationTask& t, A a) { edgeDetect(t, Measure::Range, intArg(a, 0), 0); });
  installRoutine(RoutineId::ledge_edge_detect,
                 [](OperationTask& t, A a) { edgeDetect(t, Measure::Ledge, intArg(a, 0), 0); });
  installRoutine(RoutineId::homogenity_edge_detect,
                 [](OperationTask& t, A a) { edgeDetect(t, Measure::Homogenity, intArg(a, 0), 0); });
}

}  // namespace k5
