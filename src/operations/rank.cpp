// Rank and morphology filters: "Minimum", "Maximum" and "Median" choose a whole colour from the
// pixel's window by its grey level; "Opening" and "Closing" run two of them; "Erode" and "Dilate"
// average the neighbours beyond a grey threshold; the four spatial filters pick by a structuring
// mask; "Soften" mixes each pixel with its similar neighbours. An 8-bit source is made 24-bit first.
//
// Every rule reads the source only and writes the rectangle's rows of its own band, so the bytes are
// the same for every number of cores. The faster schedules below compute exactly the rule's bytes
// (the tests hold the plain scans beside them):
//
//   Minimum, Maximum: the first pixel in scan order with the lowest grey is the least key
//   (grey, row, column); the least key of a window is the least of its rows' least keys, so the
//   window is taken in two passes, along each row and then across the rows.
//   Median: the keys (grey << 16 | scan index) of a window are all different and sort as the stable
//   sort by grey does, so a selection network for the middle key finds the same pixel as sorting.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "operations/families.h"
#include "operations/frame.h"
#include "operations/median_network.h"
#include "operations/window_rows.h"

namespace k5 {

namespace {

using window::around;
using window::at;
using window::forBands;
using window::Grey;
using window::greyOf;
using window::greyRow;
using window::Range;
using window::RowRing;

Rewrite rewriteOf(const TaskRectangle& r) { return coversImage(r) ? Rewrite::All : Rewrite::Part; }

template <class S>
void copyPixel(const S* from, S* to) {
  to[0] = from[0], to[1] = from[1], to[2] = from[2];
}

// Copies the rectangle's pixels from one colour plane into another of the same image.
template <class S>
void copyRectangle(const S* from, S* to, int w, const TaskRectangle& r) {
  const std::size_t count = static_cast<std::size_t>(r.x2 - r.x1 + 1) * 3;
  for (int y = r.y1; y <= r.y2; ++y) std::copy_n(from + at(w, r.x1, y), count, to + at(w, r.x1, y));
}

// --- Minimum and Maximum ----------------------------------------------------------------------------

// The row loops of the two passes, vectorised.
// Along a row: out[j] = the least (grey << 8 | dx + k) over dx = −k … k of the greys g[j + k + dx].
K5_ROW_CLONES void leastAlong(const std::uint16_t* __restrict g, std::size_t n, int k, std::uint16_t* __restrict out) {
  for (std::size_t j = 0; j < n; ++j) out[j] = 0xffff;
  for (int dx = -k; dx <= k; ++dx) {
    const std::uint16_t* from = g + (dx + k);
    const auto tag = static_cast<std::uint16_t>(dx + k);
    for (std::size_t j = 0; j < n; ++j) {
      const auto key = static_cast<std::uint16_t>(from[j] << 8 | tag);
      out[j] = key < out[j] ? key : out[j];
    }
  }
}
// Across the rows: the row's least key with its row put between grey and column, (grey, dy + k,
// dx + k), into the least so far.
K5_ROW_CLONES void leastAcross(const std::uint16_t* __restrict keys, std::size_t n, std::uint32_t tag,
                               std::uint32_t* __restrict best) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key = static_cast<std::uint32_t>(keys[i] & 0xff00u) << 8 | tag | (keys[i] & 0xffu);
    best[i] = key < best[i] ? key : best[i];
  }
}
template <class S>
K5_ROW_CLONES void greysOf(const S* __restrict p, std::size_t n, bool turned, std::uint16_t* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) {
    int g;
    if constexpr (sizeof(S) == 1)
      g = (11 * p[3 * i] + 16 * p[3 * i + 1] + 5 * p[3 * i + 2]) >> 5;
    else
      g = (11 * (p[3 * i] >> 8) + 16 * (p[3 * i + 1] >> 8) + 5 * (p[3 * i + 2] >> 8)) >> 5;
    out[i] = static_cast<std::uint16_t>(turned ? 255 - g : g);
  }
}

// For every pixel of r: the colour of the first pixel in scan order whose grey level is the lowest
// (or, with highest, the highest) of its window of half-size k.
template <class S>
void extremes(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int k, bool highest) {
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - k, 0), gx2 = std::min(r.x2 + k, w - 1);
  const int span = r.x2 - r.x1 + 1;
  // The columns whose window row lies wholly inside the image.
  const int ix1 = std::max(r.x1, k), ix2 = std::min(r.x2, w - 1 - k);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    std::vector<std::uint16_t> grey(static_cast<std::size_t>(gx2 - gx1 + 1));
    std::vector<std::uint32_t> best(static_cast<std::size_t>(span));
    // Along the row: (grey << 8 | dx + k), least first; the grey of Maximum is turned over.
    RowRing<std::uint16_t> along(k, static_cast<std::size_t>(span));
    auto fill = [&](int y, std::uint16_t* out) {
      greysOf(src + at(w, gx1, y), grey.size(), highest, grey.data());
      if (ix1 <= ix2)
        leastAlong(grey.data() + (ix1 - k - gx1), static_cast<std::size_t>(ix2 - ix1 + 1), k, out + (ix1 - r.x1));
      for (int x = r.x1; x <= r.x2; ++x) {
        if (x == ix1 && ix1 <= ix2) x = ix2 + 1;
        if (x > r.x2) break;
        const Range cols = around(x, k, w);
        std::uint16_t least = 0xffff;
        for (int px = cols.lo; px <= cols.hi; ++px)
          least = std::min(least, static_cast<std::uint16_t>(grey[static_cast<std::size_t>(px - gx1)] << 8 | (px - x + k)));
        out[x - r.x1] = least;
      }
    };
    for (int y = first; y <= last; ++y) {
      std::fill(best.begin(), best.end(), std::numeric_limits<std::uint32_t>::max());
      const Range rows = around(y, k, h);
      for (int py = rows.lo; py <= rows.hi; ++py)
        leastAcross(along.row(py, fill), best.size(), static_cast<std::uint32_t>(py - y + k) << 8, best.data());
      S* out = dst + at(w, r.x1, y);
      for (int i = 0; i < span; ++i, out += 3) {
        const int dx = static_cast<int>(best[static_cast<std::size_t>(i)] & 0xffu) - k;
        const int dy = static_cast<int>(best[static_cast<std::size_t>(i)] >> 8 & 0xffu) - k;
        copyPixel(src + at(w, r.x1 + i + dx, y + dy), out);
      }
    }
  });
}

// --- Median -------------------------------------------------------------------------------------------

template <std::size_t Lanes, std::size_t Wires, const SelectionNetwork& Net, std::size_t... I>
void runNetwork(std::array<std::array<std::uint32_t, Lanes>, Wires>& v, std::index_sequence<I...>) {
  auto step = [&v](const Comparator c) {
    auto& a = v[c.lo];
    auto& b = v[c.hi];
    for (std::size_t l = 0; l < Lanes; ++l) {
      const std::uint32_t lo = std::min(a[l], b[l]), hi = std::max(a[l], b[l]);
      if (c.lowUsed) a[l] = lo;
      if (c.highUsed) b[l] = hi;
    }
  };
  (step(Net.comparators[I]), ...);
}

// The middle keys of the full windows of `Lanes` neighbouring pixels. keys[r] holds the keys' grey
// part (grey << 16) of window row r from the first pixel's leftmost column on.
template <int K, const SelectionNetwork& Net>
struct MiddleOfWindows {
  static constexpr std::size_t kLanes = 16;
  static constexpr int kSide = 2 * K + 1;
  static constexpr std::size_t kWires = static_cast<std::size_t>(kSide * kSide);

  static void run(const std::uint32_t* const* keys, std::uint32_t* middle) {
    std::array<std::array<std::uint32_t, kLanes>, kWires> v;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const std::uint32_t index = static_cast<std::uint32_t>(r * kSide + c);
        const std::uint32_t* from = keys[r] + c;
        auto& wire = v[static_cast<std::size_t>(index)];
        for (std::size_t l = 0; l < kLanes; ++l) wire[l] = from[l] | index;
      }
    runNetwork<kLanes, kWires, Net>(v, std::make_index_sequence<Net.size>{});
    for (std::size_t l = 0; l < kLanes; ++l) middle[l] = v[static_cast<std::size_t>(Net.output)][l];
  }
};

// For every pixel of r: the colour of the entry at index count / 2 of its window's pixels sorted
// stably by grey level (scan order among equal greys).
template <class S>
void median(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int k) {
  const int w = t.task.width, h = t.task.height, side = 2 * k + 1;
  const int gx1 = std::max(r.x1 - k, 0), gx2 = std::min(r.x2 + k, w - 1);
  const int ix1 = std::max(r.x1, k), ix2 = std::min(r.x2, w - 1 - k);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    RowRing<std::uint32_t> greys(k, static_cast<std::size_t>(gx2 - gx1 + 1));
    auto fill = [&](int y, std::uint32_t* out) {
      greyRow<Grey::Samples>(src, w, y, gx1, gx2, out);
      for (int i = 0, n = gx2 - gx1 + 1; i < n; ++i) out[i] <<= 16;
    };
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(side * side));
    std::vector<const std::uint32_t*> rowKeys(static_cast<std::size_t>(side));
    auto write = [&](int x, int y, std::uint32_t key) {
      const int index = static_cast<int>(key & 0xffffu);
      copyPixel(src + at(w, x + index % side - k, y + index / side - k), dst + at(w, x, y));
    };
    auto bySorting = [&](int x, int y) {
      const Range rows = around(y, k, h), cols = around(x, k, w);
      std::size_t n = 0;
      for (int py = rows.lo; py <= rows.hi; ++py) {
        const std::uint32_t* g = greys.row(py, fill);
        for (int px = cols.lo; px <= cols.hi; ++px)
          keys[n++] = g[px - gx1] | static_cast<std::uint32_t>((py - y + k) * side + (px - x + k));
      }
      auto middle = keys.begin() + static_cast<std::ptrdiff_t>(n / 2);
      std::nth_element(keys.begin(), middle, keys.begin() + static_cast<std::ptrdiff_t>(n));
      write(x, y, *middle);
    };
    auto byNetwork = [&](auto network, int y) {
      using Net = decltype(network);
      constexpr int lanes = static_cast<int>(Net::kLanes);
      for (int dy = -k; dy <= k; ++dy) rowKeys[static_cast<std::size_t>(dy + k)] = greys.row(y + dy, fill);
      std::array<const std::uint32_t*, Net::kSide> from;
      std::uint32_t middle[Net::kLanes];
      int x = ix1;
      for (; x + lanes - 1 <= ix2; x += lanes) {
        for (int rr = 0; rr < side; ++rr) from[static_cast<std::size_t>(rr)] = rowKeys[static_cast<std::size_t>(rr)] + (x - k - gx1);
        Net::run(from.data(), middle);
        for (int l = 0; l < lanes; ++l) write(x + l, y, middle[l]);
      }
      for (; x <= ix2; ++x) bySorting(x, y);
    };
    for (int y = first; y <= last; ++y) {
      const bool fullRows = y - k >= 0 && y + k <= h - 1;
      if (!fullRows || ix1 > ix2 || (k != 1 && k != 2)) {
        for (int x = r.x1; x <= r.x2; ++x) bySorting(x, y);
        continue;
      }
      for (int x = r.x1; x < ix1; ++x) bySorting(x, y);
      if (k == 1)
        byNetwork(MiddleOfWindows<1, kMedianOf9>{}, y);
      else
        byNetwork(MiddleOfWindows<2, kMedianOf25>{}, y);
      for (int x = ix2 + 1; x <= r.x2; ++x) bySorting(x, y);
    }
  });
}

// --- Runs of one rank filter or two -----------------------------------------------------------------

enum class Rank { Minimum, Maximum, Median };

template <class S>
void rankPass(const OperationTask& t, Rank which, const S* src, S* dst, const TaskRectangle& r, int k) {
  if (which == Rank::Median)
    median(t, src, dst, r, k);
  else
    extremes(t, src, dst, r, k, which == Rank::Maximum);
}

template <class S>
const S* sourcePlane(const OperationTask& t) {
  if constexpr (sizeof(S) == 1)
    return sourceRgb24(t);
  else
    return sourceRgb48(t);
}
template <class S>
S* workingPlane(OperationTask& t, Rewrite how) {
  if constexpr (sizeof(S) == 1)
    return writableRgb24(t, how);
  else
    return writableRgb48(t, how);
}

// A plane of the image's size for an intermediate picture: only the rows and columns a run fills are
// ever read, so it is not cleared.
template <class S>
std::unique_ptr<S[]> temporaryPlane(const OperationTask& t) {
  return std::unique_ptr<S[]>(new S[pixelCount(t) * 3]);
}

void rankFilter(OperationTask& t, Rank which, int size) {
  sourceOnly24or48(t);
  const int k = window::halfOf(size);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    rankPass(t, which, src, workingPlane<S>(t, how), r, k);
  };
  if (takeSourceDepth(t, how) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

// The second filter reads the first one's picture over the rectangle widened by its window, so
// that a run over part of the image gives there what a run over the whole image gives.
void twoRankFilters(OperationTask& t, Rank firstFilter, Rank secondFilter, int size) {
  sourceOnly24or48(t);
  const int k = window::halfOf(size);
  const TaskRectangle& r = t.task;
  const TaskRectangle wider = window::widened(r, k);
  const Rewrite how = rewriteOf(r);
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    auto between = temporaryPlane<S>(t);
    rankPass(t, firstFilter, src, between.get(), wider, k);
    rankPass(t, secondFilter, static_cast<const S*>(between.get()), workingPlane<S>(t, how), r, k);
  };
  if (takeSourceDepth(t, how) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

// --- Erode and Dilate ---------------------------------------------------------------------------------

// The neighbours of the 3 × 3 window (the pixel itself left out) whose grey level lies strictly
// below the threshold (Erode) or strictly above it (Dilate) are averaged, channel by channel, when
// there are at least minimumCount of them; otherwise the pixel is not written.
template <class S>
void averageBeyond(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int threshold,
                   float minimumCount, bool above) {
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - 1, 0), gx2 = std::min(r.x2 + 1, w - 1);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    RowRing<int> greys(1, static_cast<std::size_t>(gx2 - gx1 + 1));
    auto fill = [&](int y, int* out) { greyRow<Grey::Samples>(src, w, y, gx1, gx2, out); };
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, 1, h);
      const int* g[3] = {};
      for (int py = rows.lo; py <= rows.hi; ++py) g[py - y + 1] = greys.row(py, fill);
      for (int x = r.x1; x <= r.x2; ++x) {
        const Range cols = around(x, 1, w);
        std::int64_t sum[3] = {0, 0, 0};
        int count = 0;
        for (int py = rows.lo; py <= rows.hi; ++py)
          for (int px = cols.lo; px <= cols.hi; ++px) {
            if (px == x && py == y) continue;
            const int grey = g[py - y + 1][px - gx1];
            if (above ? grey > threshold : grey < threshold) {
              const S* p = src + at(w, px, py);
              sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
              ++count;
            }
          }
        if (count == 0 || !(static_cast<float>(count) >= minimumCount)) continue;
        S* out = dst + at(w, x, y);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<S>(sum[c] / count);
      }
    }
  });
}

void erodeOrDilate(OperationTask& t, int threshold, float minimumCount, bool dilate) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    averageBeyond(t, src, workingPlane<S>(t, Rewrite::Part), r, threshold, minimumCount, dilate);
  };
  if (takeSourceDepth(t, Rewrite::Part) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

// --- The spatial filters ------------------------------------------------------------------------------

// Mask entry (dy + 1) · 3 + (dx + 1) belongs to the neighbour at (dx, dy).
constexpr bool kMasks[4][9] = {
    {false, true, false, false, true, false, false, true, false},  // vertical line
    {false, false, false, true, true, true, false, false, false},  // horizontal line
    {false, true, false, true, true, true, false, true, false},    // plus
    {true, true, true, true, true, true, true, true, true},        // square
};

// Of the mask's candidates whose grey level lies strictly above the threshold, the darkest (Spatial
// Erode) or the brightest (Spatial Dilate), the first in visiting order on a tie; a diagonal one is
// mixed with the centre when the diagonal flag is set. No candidate: the pixel is not written.
template <class S>
void spatialPass(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r, int mask, int threshold,
                 bool diagonal, bool brightest) {
  const bool* m = kMasks[std::clamp(mask, 0, 3)];
  const int w = t.task.width, h = t.task.height;
  const int gx1 = std::max(r.x1 - 1, 0), gx2 = std::min(r.x2 + 1, w - 1);
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    RowRing<int> greys(1, static_cast<std::size_t>(gx2 - gx1 + 1));
    auto fill = [&](int y, int* out) { greyRow<Grey::Samples>(src, w, y, gx1, gx2, out); };
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, 1, h);
      const int* g[3] = {};
      for (int py = rows.lo; py <= rows.hi; ++py) g[py - y + 1] = greys.row(py, fill);
      for (int x = r.x1; x <= r.x2; ++x) {
        int chosenDx = 0, chosenDy = 0, chosenGrey = 0;
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy) {
          if (y + dy < 0 || y + dy >= h) continue;
          for (int dx = -1; dx <= 1; ++dx) {
            if (x + dx < 0 || x + dx >= w || !m[(dy + 1) * 3 + dx + 1]) continue;
            const int grey = g[dy + 1][x + dx - gx1];
            if (grey <= threshold) continue;
            if (!found || (brightest ? grey > chosenGrey : grey < chosenGrey)) {
              found = true;
              chosenDx = dx, chosenDy = dy, chosenGrey = grey;
            }
          }
        }
        if (!found) continue;
        const S* candidate = src + at(w, x + chosenDx, y + chosenDy);
        S* out = dst + at(w, x, y);
        if (diagonal && chosenDx != 0 && chosenDy != 0) {
          const S* centre = src + at(w, x, y);
          for (int c = 0; c < 3; ++c) out[c] = static_cast<S>(toInt(0.71 * candidate[c] + 0.29 * centre[c]));
        } else {
          copyPixel(candidate, out);
        }
      }
    }
  });
}

void spatial(OperationTask& t, int mask, int threshold, int diagonal, bool brightest) {
  sourceOnly24or48(t);
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    spatialPass(t, src, workingPlane<S>(t, Rewrite::Part), t.task, mask, threshold, diagonal != 0, brightest);
  };
  if (takeSourceDepth(t, Rewrite::Part) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

// The first pass's picture starts as the source (a pixel it does not write keeps the source's
// colour) and covers the rectangle widened by the mask's reach, which the second pass reads.
void twoSpatialPasses(OperationTask& t, int mask, int threshold, int diagonal, bool brightestFirst) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const TaskRectangle wider = window::widened(r, 1);
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    auto between = temporaryPlane<S>(t);
    copyRectangle(src, between.get(), t.task.width, wider);
    spatialPass(t, src, between.get(), wider, mask, threshold, diagonal != 0, brightestFirst);
    spatialPass(t, static_cast<const S*>(between.get()), workingPlane<S>(t, Rewrite::Part), r, mask, threshold,
                diagonal != 0, !brightestFirst);
  };
  if (takeSourceDepth(t, Rewrite::Part) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

// --- Soften -------------------------------------------------------------------------------------------

// The pixels of the 3 × 3 window whose three samples each differ from the centre's by less than
// 10 (2560 at 48 bits) are similar, the centre among them. With another similar pixel beside the
// centre each channel becomes trunc(0.7 × centre + 0.3 × mean over the similar pixels); otherwise
// the pixel keeps its colour.
template <class S>
void soften(const OperationTask& t, const S* src, S* dst, const TaskRectangle& r) {
  const int w = t.task.width, h = t.task.height;
  const int limit = sizeof(S) == 1 ? 10 : 2560;
  forBands(t, r.y1, r.y2, [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const Range rows = around(y, 1, h);
      for (int x = r.x1; x <= r.x2; ++x) {
        const Range cols = around(x, 1, w);
        const S* centre = src + at(w, x, y);
        std::int64_t sum[3] = {0, 0, 0};
        int count = 0;
        for (int py = rows.lo; py <= rows.hi; ++py) {
          const S* p = src + at(w, cols.lo, py);
          for (int px = cols.lo; px <= cols.hi; ++px, p += 3) {
            if (std::abs(p[0] - centre[0]) >= limit || std::abs(p[1] - centre[1]) >= limit ||
                std::abs(p[2] - centre[2]) >= limit)
              continue;
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            ++count;
          }
        }
        S* out = dst + at(w, x, y);
        if (count < 2) {
          copyPixel(centre, out);
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          const double mean = static_cast<double>(sum[c]) / count;
          out[c] = static_cast<S>(toInt(0.7 * centre[c] + 0.3 * mean));
        }
      }
    }
  });
}

void softenFilter(OperationTask& t) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  auto run = [&](auto sample) {
    using S = decltype(sample);
    const S* src = sourcePlane<S>(t);
    soften(t, src, workingPlane<S>(t, how), r);
  };
  if (takeSourceDepth(t, how) == Depth::Rgb48)
    run(std::uint16_t{});
  else
    run(std::uint8_t{});
}

}  // namespace

void installRankRoutines() {
  using A = const RoutineArgs&;
  installRoutine(RoutineId::minimum, [](OperationTask& t, A a) { rankFilter(t, Rank::Minimum, intArg(a, 0)); });
  installRoutine(RoutineId::maximum, [](OperationTask& t, A a) { rankFilter(t, Rank::Maximum, intArg(a, 0)); });
  installRoutine(RoutineId::median, [](OperationTask& t, A a) { rankFilter(t, Rank::Median, intArg(a, 0)); });
  // "Closing" is Minimum followed by Maximum, "Opening" Maximum followed by Minimum.
  installRoutine(RoutineId::closing,
                 [](OperationTask& t, A a) { twoRankFilters(t, Rank::Minimum, Rank::Maximum, intArg(a, 0)); });
  installRoutine(RoutineId::opening,
                 [](OperationTask& t, A a) { twoRankFilters(t, Rank::Maximum, Rank::Minimum, intArg(a, 0)); });
  installRoutine(RoutineId::erode,
                 [](OperationTask& t, A a) { erodeOrDilate(t, intArg(a, 0), floatArg(a, 1), false); });
  installRoutine(RoutineId::dilate,
                 [](OperationTask& t, A a) { erodeOrDilate(t, intArg(a, 0), floatArg(a, 1), true); });
  installRoutine(RoutineId::spatial_erode,
                 [](OperationTask& t, A a) { spatial(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), false); });
  installRoutine(RoutineId::spatial_dilate,
                 [](OperationTask& t, A a) { spatial(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), true); });
  // "Spatial Crack" dilates, then erodes; "Spatial Grasp" erodes, then dilates.
  installRoutine(RoutineId::spatial_crack,
                 [](OperationTask& t, A a) { twoSpatialPasses(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), true); });
  installRoutine(RoutineId::spatial_grasp,
                 [](OperationTask& t, A a) { twoSpatialPasses(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), false); });
  // Its three fields are read and not used.
  installRoutine(RoutineId::soften, [](OperationTask& t, A) { softenFilter(t); });
}

}  // namespace k5
