#include "opwindows/smooth_rescale.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "image/parallel_rows.h"
#include "raster/planes.h"

namespace k5 {

// With m = ⌈2^40 / d⌉ = (2^40 + e) / d, 0 ≤ e < d, and n = q·d + r (0 ≤ r < d):
//   n·m / 2^40 = q + (r + n·e / 2^40) / d,
// so ⌊n·m / 2^40⌋ = q whenever n·e < 2^40, which n·d < 2^40 guarantees; n < 2^24 keeps n·m in 64 bits.
ExactDivider::ExactDivider(std::uint64_t divisor, std::uint64_t largestNumerator) : divisor_(divisor == 0 ? 1 : divisor) {
  constexpr std::uint64_t one = std::uint64_t{1} << kShift;
  if (largestNumerator < (std::uint64_t{1} << 24) && largestNumerator * divisor_ < one) {
    magic_ = (one + divisor_ - 1) / divisor_;
    multiply_ = true;
  }
}

namespace {

using std::int64_t;
using std::uint8_t;

// The output pixel k of a shrinking direction averages the source pixels i with
// g(i) = (⌊15s/16⌋ + n·i) / s = k. g starts at 0, rises by at most one a step and reaches n at i = s,
// so the groups are runs: group k is [start[k], start[k + 1]). Pixels from start[n] on belong to no
// output pixel.
std::vector<int> groupStarts(int s, int n) {
  std::vector<int> start(static_cast<std::size_t>(n) + 1, s);
  const int64_t offset = int64_t{15} * s / 16;
  int next = 0;
  for (int i = 0; i <= s && next <= n; ++i) {
    const int64_t g = (offset + int64_t{n} * i) / s;
    while (next <= g && next <= n) start[static_cast<std::size_t>(next++)] = i;
  }
  return start;
}

// The sizes the groups come in and, for each group, which of them it has. Past the first group every
// group holds ⌊s/n⌋ or ⌈s/n⌉ pixels (its bounds are ⌈(k·s − o)/n⌉ for a fixed o), and the first one
// can be shorter: three sizes at most.
struct GroupSizes {
  std::vector<int> sizes;
  std::vector<std::uint16_t> sizeOf;
};

GroupSizes groupSizes(const std::vector<int>& start) {
  GroupSizes g;
  const std::size_t n = start.size() - 1;
  g.sizeOf.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const int size = start[k + 1] - start[k];
    auto at = std::find(g.sizes.begin(), g.sizes.end(), size);
    if (at == g.sizes.end()) {
      g.sizes.push_back(size);
      at = g.sizes.end() - 1;
    }
    g.sizeOf[k] = static_cast<std::uint16_t>(at - g.sizes.begin());
  }
  return g;
}

// A band of output rows fails only by running out of memory; the others finish, and the call
// reports the failure.
template <typename Body>
bool inRowBands(int rows, int threads, int minRows, Body body) {
  std::atomic<bool> failed{false};
  parallelRows(0, rows - 1, threads, minRows, [&](int first, int last) {
    try {
      body(first, last);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  return !failed;
}

// Box averages along a row of sums: output pixel k is ⌊⌊S / r⌋ / c⌋ over its c columns, which is
// ⌊S / (r·c)⌋ for these non-negative numbers.
template <typename Sum>
void averageGroups(uint8_t* out, const Sum* sums, const std::vector<int>& columnStart, const GroupSizes& columns,
                   int64_t rows) {
  std::vector<ExactDivider> dividers(columns.sizes.size());
  for (std::size_t i = 0; i < columns.sizes.size(); ++i) {
    const auto d = static_cast<std::uint64_t>(rows * columns.sizes[i]);
    dividers[i] = ExactDivider(d, 255 * d);
  }
  const std::size_t n = columnStart.size() - 1;
  for (std::size_t k = 0; k < n; ++k) {
    int64_t s0 = 0, s1 = 0, s2 = 0;
    const Sum* p = sums + 3 * static_cast<std::size_t>(columnStart[k]);
    const Sum* end = sums + 3 * static_cast<std::size_t>(columnStart[k + 1]);
    for (; p < end; p += 3) {
      s0 += p[0];
      s1 += p[1];
      s2 += p[2];
    }
    const ExactDivider& divide = dividers[columns.sizeOf[k]];
    out[3 * k] = static_cast<uint8_t>(divide(static_cast<std::uint64_t>(s0)));
    out[3 * k + 1] = static_cast<uint8_t>(divide(static_cast<std::uint64_t>(s1)));
    out[3 * k + 2] = static_cast<uint8_t>(divide(static_cast<std::uint64_t>(s2)));
  }
}

// The position a/64 of a 1/64-step sample between two source pixels, the offset −32 raised to 0.
struct SixtyFourths {
  int near, far, fraction;
};

SixtyFourths sixtyFourths(int64_t index, int64_t sourceLength, int64_t newLength) {
  int64_t a = index * sourceLength * 64 / newLength - 32;
  if (a < 0) a = 0;
  SixtyFourths s;
  s.near = static_cast<int>(a / 64);
  s.far = s.near + 1 < sourceLength ? s.near + 1 : s.near;
  s.fraction = static_cast<int>(a % 64);
  return s;
}

bool enlarge(uint8_t* result, const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  struct Column {
    int here, neighbour;  // byte offsets of ix and nx in a row
    int distance;         // |fx|, 0…50
  };
  std::vector<Column> columns;
  try {
    columns.resize(static_cast<std::size_t>(nw));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int x = 0; x < nw; ++x) {
    const int64_t ix = int64_t{x} * sw / nw;
    const int64_t fx = int64_t{x} * sw * 100 / nw - ix * 100 - 50;
    const int64_t nx = fx < 0 ? std::max<int64_t>(ix - 1, 0) : std::min<int64_t>(ix + 1, sw - 1);
    columns[static_cast<std::size_t>(x)] = {static_cast<int>(3 * ix), static_cast<int>(3 * nx),
                                            static_cast<int>(fx < 0 ? -fx : fx)};
  }
  const std::size_t sourceRow = 3 * static_cast<std::size_t>(sw), resultRow = 3 * static_cast<std::size_t>(nw);
  return inRowBands(nh, threads, 4, [&](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const int64_t iy = int64_t{y} * sh / nh;
      const int64_t fy = int64_t{y} * sh * 100 / nh - iy * 100 - 50;
      const int64_t ny = fy < 0 ? std::max<int64_t>(iy - 1, 0) : std::min<int64_t>(iy + 1, sh - 1);
      const unsigned ay = static_cast<unsigned>(fy < 0 ? -fy : fy);
      // The four weights for each column distance of this row.
      unsigned weights[51][4];
      for (unsigned ax = 0; ax <= 50; ++ax) {
        const unsigned w1 = ay * ax / 100, w2 = (100 - ax) * ay / 100, w3 = (100 - ay) * ax / 100;
        weights[ax][0] = w1;
        weights[ax][1] = w2;
        weights[ax][2] = w3;
        weights[ax][3] = 100 - w1 - w2 - w3;
      }
      const uint8_t* here = source + static_cast<std::size_t>(iy) * sourceRow;
      const uint8_t* neighbour = source + static_cast<std::size_t>(ny) * sourceRow;
      uint8_t* out = result + static_cast<std::size_t>(y) * resultRow;
      for (int x = 0; x < nw; ++x, out += 3) {
        const Column& c = columns[static_cast<std::size_t>(x)];
        const unsigned* w = weights[c.distance];
        const uint8_t* p1 = neighbour + c.neighbour;  // (nx, ny)
        const uint8_t* p2 = neighbour + c.here;       // (ix, ny)
        const uint8_t* p3 = here + c.neighbour;       // (nx, iy)
        const uint8_t* p4 = here + c.here;            // (ix, iy)
        for (int ch = 0; ch < 3; ++ch)
          out[ch] = static_cast<uint8_t>(p1[ch] * w[0] / 100 + p2[ch] * w[1] / 100 + p3[ch] * w[2] / 100 +
                                         p4[ch] * w[3] / 100);
      }
    }
  });
}

}  // namespace

bool rescaleShrinkBoth(uint8_t* result, const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  std::vector<int> columnStart, rowStart;
  GroupSizes columns;
  try {
    columnStart = groupStarts(sw, nw);
    rowStart = groupStarts(sh, nh);
    columns = groupSizes(columnStart);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t sourceRow = 3 * static_cast<std::size_t>(sw), resultRow = 3 * static_cast<std::size_t>(nw);
  return inRowBands(nh, threads, 2, [&](int first, int last) {
    // A column sum holds at most 65,535 rows of 255.
    std::vector<std::int32_t> sums(sourceRow);
    for (int k = first; k <= last; ++k) {
      const int from = rowStart[static_cast<std::size_t>(k)], to = rowStart[static_cast<std::size_t>(k) + 1];
      std::fill(sums.begin(), sums.end(), 0);
      for (int i = from; i < to; ++i) {
        const uint8_t* row = source + static_cast<std::size_t>(i) * sourceRow;
        std::int32_t* s = sums.data();
        for (std::size_t b = 0; b < sourceRow; ++b) s[b] += row[b];
      }
      averageGroups(result + static_cast<std::size_t>(k) * resultRow, sums.data(), columnStart, columns, to - from);
    }
  });
}

bool rescaleShrinkWidth(uint8_t* result, const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  std::vector<int> columnStart;
  GroupSizes columns;
  try {
    columnStart = groupStarts(sw, nw);
    columns = groupSizes(columnStart);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t sourceRow = 3 * static_cast<std::size_t>(sw), resultRow = 3 * static_cast<std::size_t>(nw);
  return inRowBands(nh, threads, 4, [&](int first, int last) {
    std::vector<std::uint16_t> values(sourceRow);
    for (int y = first; y <= last; ++y) {
      const SixtyFourths at = sixtyFourths(y, sh, nh);
      const uint8_t* r0 = source + static_cast<std::size_t>(at.near) * sourceRow;
      const uint8_t* r1 = source + static_cast<std::size_t>(at.far) * sourceRow;
      const unsigned f = static_cast<unsigned>(at.fraction), g = 64 - f;
      std::uint16_t* v = values.data();
      for (std::size_t b = 0; b < sourceRow; ++b) v[b] = static_cast<std::uint16_t>((r1[b] * f + r0[b] * g) >> 6);
      averageGroups(result + static_cast<std::size_t>(y) * resultRow, v, columnStart, columns, 1);
    }
  });
}

bool rescaleShrinkHeight(uint8_t* result, const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  std::vector<int> rowStart, near, far, fraction;
  try {
    rowStart = groupStarts(sh, nh);
    near.resize(static_cast<std::size_t>(nw));
    far.resize(static_cast<std::size_t>(nw));
    fraction.resize(static_cast<std::size_t>(nw));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int x = 0; x < nw; ++x) {
    const SixtyFourths at = sixtyFourths(x, sw, nw);
    near[static_cast<std::size_t>(x)] = 3 * at.near;
    far[static_cast<std::size_t>(x)] = 3 * at.far;
    fraction[static_cast<std::size_t>(x)] = at.fraction;
  }
  const std::size_t sourceRow = 3 * static_cast<std::size_t>(sw), resultRow = 3 * static_cast<std::size_t>(nw);
  return inRowBands(nh, threads, 2, [&](int first, int last) {
    std::vector<std::int32_t> sums(resultRow);
    for (int k = first; k <= last; ++k) {
      const int from = rowStart[static_cast<std::size_t>(k)], to = rowStart[static_cast<std::size_t>(k) + 1];
      std::fill(sums.begin(), sums.end(), 0);
      for (int i = from; i < to; ++i) {
        const uint8_t* row = source + static_cast<std::size_t>(i) * sourceRow;
        std::int32_t* s = sums.data();
        for (int x = 0; x < nw; ++x, s += 3) {
          const unsigned f = static_cast<unsigned>(fraction[static_cast<std::size_t>(x)]), g = 64 - f;
          const uint8_t* p0 = row + near[static_cast<std::size_t>(x)];
          const uint8_t* p1 = row + far[static_cast<std::size_t>(x)];
          s[0] += static_cast<std::int32_t>((p1[0] * f + p0[0] * g) >> 6);
          s[1] += static_cast<std::int32_t>((p1[1] * f + p0[1] * g) >> 6);
          s[2] += static_cast<std::int32_t>((p1[2] * f + p0[2] * g) >> 6);
        }
      }
      const auto r = static_cast<std::uint64_t>(to - from);
      const ExactDivider divide(r, 255 * r);
      uint8_t* out = result + static_cast<std::size_t>(k) * resultRow;
      for (std::size_t b = 0; b < resultRow; ++b) out[b] = static_cast<uint8_t>(divide(static_cast<std::uint64_t>(sums[b])));
    }
  });
}

RescaledPixels smoothRescale(const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  if (!source || sw < 1 || sh < 1 || nw < 1 || nh < 1) return nullptr;
  const int64_t bytes = int64_t{nw} * nh * 3;
  if (bytes > planeByteLimit().load(std::memory_order_relaxed)) return nullptr;
  RescaledPixels result(new (std::nothrow) uint8_t[static_cast<std::size_t>(bytes)]);
  if (!result) return nullptr;
  bool done;
  if (nw < sw && nh < sh)
    done = rescaleShrinkBoth(result.get(), source, sw, sh, nw, nh, threads);
  else if (nw < sw)
    done = rescaleShrinkWidth(result.get(), source, sw, sh, nw, nh, threads);
  else if (nh < sh)
    done = rescaleShrinkHeight(result.get(), source, sw, sh, nw, nh, threads);
  else
    done = enlarge(result.get(), source, sw, sh, nw, nh, threads);
  if (!done) return nullptr;
  return result;
}

}  // namespace k5
