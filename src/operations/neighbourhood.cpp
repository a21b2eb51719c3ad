// Neighbourhood threshold filters over the 3 × 3 window, clipped to the image: "Enhance" averages
// the neighbours whose grey level is close to the pixel's, "Diffuse" those far from it; "Emphasis
// Body" whitens pixels with more than one set pixel around them, "Proximity" shades each set pixel
// by the share of set pixels around it. Enhance and Diffuse make an 8-bit source 24-bit first;
// Emphasis Body and Proximity work in the source's own depth, 8-bit indices included.
//
// Every rule reads the source only and writes the rectangle's rows of its own band, so the bytes are
// the same for every number of cores.

#include <algorithm>
#include <array>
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

Rewrite rewriteOf(const TaskRectangle& r) { return coversImage(r) ? Rewrite::All : Rewrite::Part; }

// --- Enhance and Diffuse ------------------------------------------------------------------------------

// Per pixel: the mean of the window's pixels whose grey level differs from the pixel's by at most T
// (Enhance) or by at least T (Diffuse), T = trunc(threshold × 2.55); black when none qualifies.
template <class S>
void averageByGrey(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int k, int threshold,
                   bool far) {
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - k, 0), gx2 = std::min(r.x2 + k, w - 1);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    RowRing<int> greys(k, static_cast<std::size_t>(gx2 - gx1 + 1));
    auto fill = [&](int y, int* out) { greyRow<Grey::HighBytes>(src, w, y, gx1, gx2, out); };
    std::vector<const int*> rows(static_cast<std::size_t>(2 * k + 1));
    for (int y = first; y <= last; ++y) {
      const Range window = around(y, k, h);
      for (int py = window.lo; py <= window.hi; ++py) rows[static_cast<std::size_t>(py - window.lo)] = greys.row(py, fill);
      const int* centre = greys.row(y, fill);
      S* out = dst + at(w, r.x1, y);
      for (int x = r.x1; x <= r.x2; ++x, out += 3) {
        const Range cols = around(x, k, w);
        const int g0 = centre[x - gx1];
        std::int64_t sum[3] = {0, 0, 0};
        int count = 0;
        for (int py = window.lo; py <= window.hi; ++py) {
          const int* g = rows[static_cast<std::size_t>(py - window.lo)];
          const S* p = src + at(w, cols.lo, py);
          for (int px = cols.lo; px <= cols.hi; ++px, p += 3) {
            const int d = std::abs(g[px - gx1] - g0);
            if (far ? d >= threshold : d <= threshold) {
              sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
              ++count;
            }
          }
        }
        if (count == 0) count = 1;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<S>(sum[c] / count);
      }
    }
  });
}

void enhanceOrDiffuse(OperationTask& t, int size, int threshold, bool diffuse) {
  sourceOnly24or48(t);
  const int level = toInt(threshold * 2.55);
  const int k = window::halfOf(size);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    const std::uint16_t* src = sourceRgb48(t);
    averageByGrey(t, src, writableRgb48(t, how), r, k, level, diffuse);
  } else {
    const std::uint8_t* src = sourceRgb24(t);
    averageByGrey(t, src, writableRgb24(t, how), r, k, level, diffuse);
  }
}

// --- Emphasis Body and Proximity -------------------------------------------------------------------------

// Which pixels are set: at 8 bits a palette index other than 0, at 24 and 48 bits a pixel with a
// sample other than 0; and, per channel, which samples are.
template <class S, int Channels>
struct SetPixels {
  const S* plane;
  int w;
  const S* pixel(int x, int y) const {
    return plane + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * Channels;
  }
  bool set(int x, int y) const {
    const S* p = pixel(x, y);
    if constexpr (Channels == 1)
      return p[0] != 0;
    else
      return p[0] != 0 || p[1] != 0 || p[2] != 0;
  }
};

template <class S, int Channels>
void emphasisBody(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, S white) {
  const int w = t.task.width, h = t.task.height;
  const SetPixels<S, Channels> in{src, w};
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, 1, h);
      for (int x = r.x1; x <= r.x2; ++x) {
        const Range cols = around(x, 1, w);
        int count = 0;
        for (int py = rows.lo; py <= rows.hi; ++py)
          for (int px = cols.lo; px <= cols.hi; ++px) count += in.set(px, py) ? 1 : 0;
        S* out = dst + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * Channels;
        const S* p = in.pixel(x, y);
        for (int c = 0; c < Channels; ++c) out[c] = count > 1 ? white : p[c];
      }
    }
  });
}

template <class S, int Channels>
void proximity(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int maxValue) {
  const int w = t.task.width, h = t.task.height;
  const SetPixels<S, Channels> in{src, w};
  // trunc(k × M / n) for the n ≤ 9 pixels of a window, k of them set.
  std::array<std::array<S, 10>, 10> share{};
  for (int n = 1; n <= 9; ++n)
    for (int k = 0; k <= n; ++k)
      share[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] =
          static_cast<S>(toInt(static_cast<double>(k) * maxValue / n));
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, 1, h);
      for (int x = r.x1; x <= r.x2; ++x) {
        const Range cols = around(x, 1, w);
        S* out = dst + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * Channels;
        if (!in.set(x, y)) {
          for (int c = 0; c < Channels; ++c) out[c] = static_cast<S>(maxValue);
          continue;
        }
        int count[3] = {0, 0, 0};
        for (int py = rows.lo; py <= rows.hi; ++py)
          for (int px = cols.lo; px <= cols.hi; ++px) {
            const S* p = in.pixel(px, py);
            for (int c = 0; c < Channels; ++c) count[c] += p[c] != 0 ? 1 : 0;
          }
        const auto& shares = share[static_cast<std::size_t>(rows.count() * cols.count())];
        for (int c = 0; c < Channels; ++c) out[c] = shares[static_cast<std::size_t>(count[c])];
      }
    }
  });
}

void emphasisBodyFilter(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8: {
      // White is index 255; the indices keep the source's palette.
      copyPalette(t);
      const std::uint8_t* src = sourceIndices(t);
      emphasisBody<std::uint8_t, 1>(t, src, writableIndices(t, how), r, 255);
      return;
    }
    case Depth::Rgb24: {
      const std::uint8_t* src = sourceRgb24(t);
      emphasisBody<std::uint8_t, 3>(t, src, writableRgb24(t, how), r, 255);
      return;
    }
    case Depth::Rgb48: {
      const std::uint16_t* src = sourceRgb48(t);
      emphasisBody<std::uint16_t, 3>(t, src, writableRgb48(t, how), r, 65535);
      return;
    }
  }
}

void proximityFilter(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8: {
      std::uint8_t* palette = writablePalette(t, Rewrite::All);
      for (int i = 0; i < 256; ++i) palette[i] = palette[256 + i] = palette[512 + i] = static_cast<std::uint8_t>(i);
      const std::uint8_t* src = sourceIndices(t);
      proximity<std::uint8_t, 1>(t, src, writableIndices(t, how), r, 255);
      return;
    }
    case Depth::Rgb24: {
      const std::uint8_t* src = sourceRgb24(t);
      proximity<std::uint8_t, 3>(t, src, writableRgb24(t, how), r, 255);
      return;
    }
    case Depth::Rgb48: {
      const std::uint16_t* src = sourceRgb48(t);
      proximity<std::uint16_t, 3>(t, src, writableRgb48(t, how), r, 65535);
      return;
    }
  }
}

}  // namespace

void installNeighbourhoodRoutines() {
  using A = const RoutineArgs&;
  installRoutine(RoutineId::enhance,
                 [](OperationTask& t, A a) { enhanceOrDiffuse(t, intArg(a, 0), intArg(a, 1), false); });
  installRoutine(RoutineId::diffuse,
                 [](OperationTask& t, A a) { enhanceOrDiffuse(t, intArg(a, 0), intArg(a, 1), true); });
  installRoutine(RoutineId::empasis_body, [](OperationTask& t, A) { emphasisBodyFilter(t); });
  installRoutine(RoutineId::proximity, [](OperationTask& t, A) { proximityFilter(t); });
}

}  // namespace k5
