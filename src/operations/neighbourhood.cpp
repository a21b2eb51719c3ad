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
#include <type_traits>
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

// One row of pixels taken apart for the 3 × 3 windows of the rows around it: the grey levels and the
// three channels, each for the columns gx1 … gx2 (V: 16-bit values for 8-bit samples, 32-bit for
// 16-bit ones, wide enough for the sums of nine).
template <class V>
struct SplitRow {
  const V *grey, *red, *green, *blue;
};

template <class V, class S>
K5_ROW_CLONES void splitSamples(const S* __restrict p, std::size_t n, V* __restrict grey, V* __restrict red,
                                V* __restrict green, V* __restrict blue) {
  for (std::size_t i = 0; i < n; ++i) {
    const int r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
    red[i] = static_cast<V>(r), green[i] = static_cast<V>(g), blue[i] = static_cast<V>(b);
    if constexpr (sizeof(S) == 1)
      grey[i] = static_cast<V>((11 * r + 16 * g + 5 * b) >> 5);
    else
      grey[i] = static_cast<V>((11 * (r >> 8) + 16 * (g >> 8) + 5 * (b >> 8)) >> 5);
  }
}

template <class V, class S>
void splitRow(const S* src, int w, int y, int gx1, int gx2, V* out) {
  const std::size_t n = static_cast<std::size_t>(gx2 - gx1 + 1);
  splitSamples(src + at(w, gx1, y), n, out, out + n, out + 2 * n, out + 3 * n);
}

// The planar means of a row back into its pixels.
template <class V, class S>
K5_ROW_CLONES void joinSamples(const V* __restrict red, const V* __restrict green, const V* __restrict blue,
                               std::size_t n, S* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) {
    out[3 * i] = static_cast<S>(red[i]);
    out[3 * i + 1] = static_cast<S>(green[i]);
    out[3 * i + 2] = static_cast<S>(blue[i]);
  }
}

template <class V>
SplitRow<V> splitRowAt(const V* row, int gx1, int gx2) {
  const std::size_t n = static_cast<std::size_t>(gx2 - gx1 + 1);
  return {row, row + n, row + 2 * n, row + 3 * n};
}

// The means of the windows of the columns c … c + n − 1 of a row whose three window rows lie inside
// the image and whose columns have both neighbours: all nine taps, the sums in registers, the means
// into means[0 … 3n − 1] (the reds of the n pixels, then their greens, then their blues).
template <bool Far, class V>
K5_ROW_CLONES void averageRowImpl(
    const V* __restrict g0, const V* __restrict g1, const V* __restrict g2, const V* __restrict r0,
    const V* __restrict r1, const V* __restrict r2, const V* __restrict n0, const V* __restrict n1,
    const V* __restrict n2, const V* __restrict b0, const V* __restrict b1, const V* __restrict b2, int n, V threshold,
    V* __restrict reds, V* __restrict greens, V* __restrict blues) {
  for (int j = 1; j <= n; ++j) {
    const V centre = g1[j];
    V sr = 0, sg = 0, sb = 0, count = 0;
    auto tap = [&](const V* g, const V* r, const V* gr, const V* b, int i) {
      const V v = g[i];
      const V d = std::max(static_cast<V>(v - centre), static_cast<V>(centre - v));
      const V takes = static_cast<V>(Far ? d >= threshold : d <= threshold);
      const V mask = static_cast<V>(-takes);
      sr = static_cast<V>(sr + (r[i] & mask));
      sg = static_cast<V>(sg + (gr[i] & mask));
      sb = static_cast<V>(sb + (b[i] & mask));
      count = static_cast<V>(count + takes);
    };
    tap(g0, r0, n0, b0, j - 1), tap(g0, r0, n0, b0, j), tap(g0, r0, n0, b0, j + 1);
    tap(g1, r1, n1, b1, j - 1), tap(g1, r1, n1, b1, j), tap(g1, r1, n1, b1, j + 1);
    tap(g2, r2, n2, b2, j - 1), tap(g2, r2, n2, b2, j), tap(g2, r2, n2, b2, j + 1);
    // sum / count truncated: the sums of nine samples are exact in single precision, and a quotient
    // that is not whole lies at least 1/9 from the next whole number, far beyond its rounding.
    const float divisor = static_cast<float>(count + (count == 0));
    reds[j - 1] = static_cast<V>(static_cast<float>(sr) / divisor);
    greens[j - 1] = static_cast<V>(static_cast<float>(sg) / divisor);
    blues[j - 1] = static_cast<V>(static_cast<float>(sb) / divisor);
  }
}

template <bool Far, class V>
void averageRowOf(const SplitRow<V>* rows, int c, int n, V threshold, V* means) {
  const int o = c - 1;  // the first column's left neighbour
  averageRowImpl<Far>(rows[0].grey + o, rows[1].grey + o, rows[2].grey + o, rows[0].red + o, rows[1].red + o,
                      rows[2].red + o, rows[0].green + o, rows[1].green + o, rows[2].green + o, rows[0].blue + o,
                      rows[1].blue + o, rows[2].blue + o, n, threshold, means, means + n, means + 2 * n);
}

void averageRow(const SplitRow<std::int16_t>* rows, int c, int n, std::int16_t t, bool far,
                              std::int16_t* means) {
  if (far)
    averageRowOf<true>(rows, c, n, t, means);
  else
    averageRowOf<false>(rows, c, n, t, means);
}
void averageRow(const SplitRow<std::int32_t>* rows, int c, int n, std::int32_t t, bool far,
                              std::int32_t* means) {
  if (far)
    averageRowOf<true>(rows, c, n, t, means);
  else
    averageRowOf<false>(rows, c, n, t, means);
}

// Per pixel: the mean of the window's pixels whose grey level differs from the pixel's by at most T
// (Enhance) or by at least T (Diffuse), T = trunc(threshold × 2.55); black when none qualifies.
template <class S>
void averageByGrey(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int k, int threshold,
                   bool far) {
  using V = std::conditional_t<sizeof(S) == 1, std::int16_t, std::int32_t>;
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - k, 0), gx2 = std::min(r.x2 + k, w - 1);
  // Grey levels differ by 0 … 255: a threshold beyond that range acts as its nearest end.
  const V level = static_cast<V>(std::clamp(threshold, -1, 256));
  // The columns with both neighbours inside the image (3 × 3 windows only).
  const int ix1 = std::max(r.x1, 1), ix2 = std::min(r.x2, w - 2);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    RowRing<V> split(k, 4 * static_cast<std::size_t>(gx2 - gx1 + 1));
    auto fill = [&](int y, V* out) { splitRow(src, w, y, gx1, gx2, out); };
    std::vector<SplitRow<V>> rows(static_cast<std::size_t>(2 * k + 1));
    std::vector<V> means(static_cast<std::size_t>(std::max(ix2 - ix1 + 1, 0)) * 3);
    for (int y = first; y <= last; ++y) {
      const Range window = around(y, k, h);
      for (int py = window.lo; py <= window.hi; ++py)
        rows[static_cast<std::size_t>(py - window.lo)] = splitRowAt(split.row(py, fill), gx1, gx2);
      const SplitRow<V>& centre = rows[static_cast<std::size_t>(y - window.lo)];
      auto plain = [&](int x) {
        const Range cols = around(x, k, w);
        const int g0 = centre.grey[x - gx1];
        std::int64_t sum[3] = {0, 0, 0};
        int count = 0;
        for (int py = window.lo; py <= window.hi; ++py) {
          const SplitRow<V>& row = rows[static_cast<std::size_t>(py - window.lo)];
          for (int px = cols.lo; px <= cols.hi; ++px) {
            const int d = std::abs(row.grey[px - gx1] - g0);
            if (far ? d >= level : d <= level) {
              sum[0] += row.red[px - gx1], sum[1] += row.green[px - gx1], sum[2] += row.blue[px - gx1];
              ++count;
            }
          }
        }
        if (count == 0) count = 1;
        S* out = dst + at(w, x, y);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<S>(sum[c] / count);
      };
      const bool fullWindows = k == 1 && window.count() == 3 && ix1 <= ix2;
      if (!fullWindows) {
        for (int x = r.x1; x <= r.x2; ++x) plain(x);
        continue;
      }
      for (int x = r.x1; x < ix1; ++x) plain(x);
      averageRow(rows.data(), ix1 - gx1, ix2 - ix1 + 1, level, far, means.data());
      const std::size_t n = static_cast<std::size_t>(ix2 - ix1 + 1);
      joinSamples(means.data(), means.data() + n, means.data() + 2 * n, n, dst + at(w, ix1, y));
      for (int x = ix2 + 1; x <= r.x2; ++x) plain(x);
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
// sample other than 0; and, per channel, which samples are. One row of flags holds, for the columns
// gx1 … gx2, one byte per pixel for the pixel and (at 24 and 48 bits) one for each channel.
template <class S, int Channels>
K5_ROW_CLONES void setFlags(const S* __restrict p, std::size_t n, std::uint8_t* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (Channels == 1) {
      out[i] = p[i] != 0;
    } else {
      const std::uint8_t r = p[3 * i] != 0, g = p[3 * i + 1] != 0, b = p[3 * i + 2] != 0;
      out[i] = static_cast<std::uint8_t>(r | g | b);
      out[n + i] = r, out[2 * n + i] = g, out[3 * n + i] = b;
    }
  }
}

constexpr int planesOf(int channels) { return channels == 1 ? 1 : 4; }

// The flags of a window, counted: for each plane of flags, the number set in the window of every
// pixel x1 … x2 of row y, clipped to the image.
template <int Channels>
class WindowCounts {
 public:
  WindowCounts(int w, int gx1, int gx2, int x1, int x2)
      : w_(w), gx1_(gx1), x1_(x1), x2_(x2), length_(static_cast<std::size_t>(gx2 - gx1 + 1)),
        columns_(length_), counts_(static_cast<std::size_t>(planesOf(Channels)) * span()) {}

  std::size_t length() const { return length_; }
  std::size_t span() const { return static_cast<std::size_t>(x2_ - x1_ + 1); }
  // The count of plane q for the pixel x1 + i.
  const std::uint8_t* plane(int q) const { return counts_.data() + static_cast<std::size_t>(q) * span(); }

  void count(const std::uint8_t* const* rows, int rowCount) {
    for (int q = 0; q < planesOf(Channels); ++q) {
      const std::size_t at = static_cast<std::size_t>(q) * length_;
      std::uint8_t* col = columns_.data();
      std::copy_n(rows[0] + at, length_, col);
      for (int r = 1; r < rowCount; ++r) {
        const std::uint8_t* row = rows[r] + at;
        for (std::size_t c = 0; c < length_; ++c) col[c] = static_cast<std::uint8_t>(col[c] + row[c]);
      }
      std::uint8_t* out = counts_.data() + static_cast<std::size_t>(q) * span();
      const int ix1 = std::max(x1_, 1), ix2 = std::min(x2_, w_ - 2);
      for (int x = x1_; x <= x2_; ++x) {
        if (x == ix1 && ix1 <= ix2) {
          const std::uint8_t* c = col + (ix1 - gx1_);
          std::uint8_t* o = out + (ix1 - x1_);
          for (int j = 0, n = ix2 - ix1 + 1; j < n; ++j) o[j] = static_cast<std::uint8_t>(c[j - 1] + c[j] + c[j + 1]);
          x = ix2;
          continue;
        }
        const Range cols = around(x, 1, w_);
        int sum = 0;
        for (int px = cols.lo; px <= cols.hi; ++px) sum += col[px - gx1_];
        out[x - x1_] = static_cast<std::uint8_t>(sum);
      }
    }
  }

 private:
  int w_, gx1_, x1_, x2_;
  std::size_t length_;
  std::vector<std::uint8_t> columns_, counts_;
};

// The window's flags of every pixel of the rectangle, row by row: body(y, window rows, centre row's
// flags from column gx1 on, counts).
template <class S, int Channels, class Body>
void countSetPixels(const OperationTask& t, const S* src, const TaskRectangle& r, Body body) {
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - 1, 0), gx2 = std::min(r.x2 + 1, w - 1);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    WindowCounts<Channels> counts(w, gx1, gx2, r.x1, r.x2);
    RowRing<std::uint8_t> flags(1, static_cast<std::size_t>(planesOf(Channels)) * counts.length());
    auto fill = [&](int y, std::uint8_t* out) {
      const S* p = src + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(gx1)) *
                             Channels;
      setFlags<S, Channels>(p, counts.length(), out);
    };
    const std::uint8_t* rows[3] = {};
    for (int y = first; y <= last; ++y) {
      const Range window = around(y, 1, h);
      for (int py = window.lo; py <= window.hi; ++py) rows[py - window.lo] = flags.row(py, fill);
      counts.count(rows, window.count());
      body(y, window, rows[y - window.lo], counts);
    }
  });
}

template <class S, int Channels>
S* pixelAt(S* plane, int w, int x, int y) {
  return plane + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * Channels;
}

// More than one set pixel in the window, the pixel itself included: white; otherwise the pixel.
template <class S, int Channels>
void emphasisBody(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, S white) {
  const int w = t.task.width;
  countSetPixels<S, Channels>(t, src, r, [&](int y, const Range&, const std::uint8_t*, const WindowCounts<Channels>& counts) {
    const std::uint8_t* set = counts.plane(0);
    const S* in = pixelAt<const S, Channels>(src, w, r.x1, y);
    S* out = pixelAt<S, Channels>(dst, w, r.x1, y);
    for (std::size_t i = 0, n = counts.span(); i < n; ++i)
      for (int c = 0; c < Channels; ++c)
        out[i * Channels + static_cast<std::size_t>(c)] = set[i] > 1 ? white : in[i * Channels + static_cast<std::size_t>(c)];
  });
}

// Full windows of nine: trunc(k × M / 9), which in integers is k · M / 9, or white for an unset pixel.
template <class S, int Channels>
K5_ROW_CLONES void shareOfNine(const std::uint8_t* __restrict set, const std::uint8_t* __restrict k0,
                               const std::uint8_t* __restrict k1, const std::uint8_t* __restrict k2, std::size_t n,
                               S* __restrict out) {
  constexpr int top = sizeof(S) == 1 ? 255 : 65535;
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (Channels == 1) {
      out[i] = static_cast<S>(set[i] ? k0[i] * top / 9 : top);
    } else {
      out[3 * i] = static_cast<S>(set[i] ? k0[i] * top / 9 : top);
      out[3 * i + 1] = static_cast<S>(set[i] ? k1[i] * top / 9 : top);
      out[3 * i + 2] = static_cast<S>(set[i] ? k2[i] * top / 9 : top);
    }
  }
}

// A set pixel: per channel trunc(k × M / n), k of the window's n pixels set in that channel (at 8 bits
// k set pixels); an unset one: white.
template <class S, int Channels>
void proximity(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int maxValue) {
  const int w = t.task.width;
  const int gx1 = std::max(r.x1 - 1, 0);
  std::array<std::array<S, 10>, 10> share{};
  for (int n = 1; n <= 9; ++n)
    for (int k = 0; k <= n; ++k)
      share[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] =
          static_cast<S>(toInt(static_cast<double>(k) * maxValue / n));
  // The columns with both neighbours inside the image.
  const int ix1 = std::max(r.x1, 1), ix2 = std::min(r.x2, w - 2);
  countSetPixels<S, Channels>(
      t, src, r, [&](int y, const Range& window, const std::uint8_t* centre, const WindowCounts<Channels>& counts) {
        S* out = pixelAt<S, Channels>(dst, w, r.x1, y);
        const std::uint8_t* k[3] = {counts.plane(Channels == 1 ? 0 : 1), counts.plane(Channels == 1 ? 0 : 2),
                                    counts.plane(Channels == 1 ? 0 : 3)};
        const std::uint8_t* set = centre + (r.x1 - gx1);
        auto each = [&](int x) {
          const std::size_t i = static_cast<std::size_t>(x - r.x1);
          const auto& shares = share[static_cast<std::size_t>(window.count() * around(x, 1, w).count())];
          for (int c = 0; c < Channels; ++c)
            out[i * Channels + static_cast<std::size_t>(c)] = set[i] ? shares[k[c][i]] : static_cast<S>(maxValue);
        };
        if (window.count() < 3 || ix1 > ix2) {
          for (int x = r.x1; x <= r.x2; ++x) each(x);
          return;
        }
        for (int x = r.x1; x < ix1; ++x) each(x);
        const std::size_t from = static_cast<std::size_t>(ix1 - r.x1);
        shareOfNine<S, Channels>(set + from, k[0] + from, k[1] + from, k[2] + from, static_cast<std::size_t>(ix2 - ix1 + 1),
                                 out + from * Channels);
        for (int x = ix2 + 1; x <= r.x2; ++x) each(x);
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
