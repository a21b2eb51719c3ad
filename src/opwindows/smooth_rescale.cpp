#include "opwindows/smooth_rescale.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "image/parallel_rows.h"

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
    const Sum* p = sums + 3 * static_cast<std::size_t>(columnStart[k]);
    const int c = columnStart[k + 1] - columnStart[k];
    std::uint64_t s0, s1, s2;
    if (c == 1) {
      s0 = p[0], s1 = p[1], s2 = p[2];
    } else if (c == 2) {
      s0 = static_cast<std::uint64_t>(p[0] + p[3]), s1 = static_cast<std::uint64_t>(p[1] + p[4]),
      s2 = static_cast<std::uint64_t>(p[2] + p[5]);
    } else {
      s0 = s1 = s2 = 0;
      for (const Sum* end = p + 3 * c; p < end; p += 3) {
        s0 += static_cast<std::uint64_t>(p[0]);
        s1 += static_cast<std::uint64_t>(p[1]);
        s2 += static_cast<std::uint64_t>(p[2]);
      }
    }
    const ExactDivider& divide = dividers[columns.sizeOf[k]];
    out[3 * k] = static_cast<uint8_t>(divide(s0));
    out[3 * k + 1] = static_cast<uint8_t>(divide(s1));
    out[3 * k + 2] = static_cast<uint8_t>(divide(s2));
  }
}

// Per column and channel, the sum of the source rows from..to−1 (at least one).
template <typename Sum>
void sumRows(Sum* sums, const uint8_t* source, std::size_t rowBytes, int from, int to) {
  const uint8_t* row = source + static_cast<std::size_t>(from) * rowBytes;
  for (std::size_t b = 0; b < rowBytes; ++b) sums[b] = row[b];
  for (int i = from + 1; i < to; ++i) {
    row = source + static_cast<std::size_t>(i) * rowBytes;
    for (std::size_t b = 0; b < rowBytes; ++b) sums[b] = static_cast<Sum>(sums[b] + row[b]);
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

// ⌊v / 100⌋ for v ≤ 43,690 (41,944 = ⌈2^22 / 100⌉, and 43,690 · 96 < 2^22 as in ExactDivider): every
// product of the enlarging path stays below 25,501, so a 16-bit multiply-high does the division.
inline std::uint16_t div100(std::uint16_t v) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>((std::uint32_t{v} * 41944u) >> 16) >> 6);
}

// The row loops of the enlarging path, apart so that the compiler sees their lengths and that the
// rows they write overlap nothing they read.
void weightsFor(std::uint16_t ay, const std::uint16_t* __restrict ax, std::uint16_t* __restrict w1,
                std::uint16_t* __restrict w2, std::uint16_t* __restrict w3, std::uint16_t* __restrict w4,
                std::size_t n) {
  const auto ry = static_cast<std::uint16_t>(100 - ay);
  for (std::size_t b = 0; b < n; ++b) {
    w1[b] = div100(static_cast<std::uint16_t>(ay * ax[b]));
    w2[b] = div100(static_cast<std::uint16_t>((100 - ax[b]) * ay));
    w3[b] = div100(static_cast<std::uint16_t>(ry * ax[b]));
    w4[b] = static_cast<std::uint16_t>(100 - w1[b] - w2[b] - w3[b]);
  }
}

void blendRow(uint8_t* __restrict out, const uint8_t* __restrict p1, const uint8_t* __restrict p2,
              const uint8_t* __restrict p3, const uint8_t* __restrict p4, const std::uint16_t* __restrict w1,
              const std::uint16_t* __restrict w2, const std::uint16_t* __restrict w3,
              const std::uint16_t* __restrict w4, std::size_t n) {
  for (std::size_t b = 0; b < n; ++b)
    out[b] = static_cast<uint8_t>(div100(static_cast<std::uint16_t>(p1[b] * w1[b])) +
                                  div100(static_cast<std::uint16_t>(p2[b] * w2[b])) +
                                  div100(static_cast<std::uint16_t>(p3[b] * w3[b])) +
                                  div100(static_cast<std::uint16_t>(p4[b] * w4[b])));
}

void spreadRow(const uint8_t* __restrict in, const int* __restrict here, const int* __restrict neighbour,
               uint8_t* __restrict toHere, uint8_t* __restrict toNeighbour, std::size_t n) {
  for (std::size_t b = 0; b < n; ++b) {
    toHere[b] = in[here[b]];
    toNeighbour[b] = in[neighbour[b]];
  }
}

bool enlarge(uint8_t* result, const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  const std::size_t resultRow = 3 * static_cast<std::size_t>(nw), sourceRow = 3 * static_cast<std::size_t>(sw);
  // Per output byte (column and channel): where its two source samples lie in a row, and |fx|.
  std::vector<int> here, neighbour;
  std::vector<std::uint16_t> distance;
  try {
    here.resize(resultRow);
    neighbour.resize(resultRow);
    distance.resize(resultRow);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int x = 0; x < nw; ++x) {
    const int64_t ix = int64_t{x} * sw / nw;
    const int64_t fx = int64_t{x} * sw * 100 / nw - ix * 100 - 50;
    const int64_t nx = fx < 0 ? std::max<int64_t>(ix - 1, 0) : std::min<int64_t>(ix + 1, sw - 1);
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::size_t b = 3 * static_cast<std::size_t>(x) + ch;
      here[b] = static_cast<int>(3 * ix + static_cast<int64_t>(ch));
      neighbour[b] = static_cast<int>(3 * nx + static_cast<int64_t>(ch));
      distance[b] = static_cast<std::uint16_t>(fx < 0 ? -fx : fx);
    }
  }
  return inRowBands(nh, threads, 4, [&](int first, int last) {
    // A source row spread out to the output's columns, once at ix and once at nx: consecutive output
    // rows mostly read the same two source rows, so the last few spread rows are kept.
    struct Spread {
      int row = -1;
      std::vector<std::uint8_t> here, neighbour;
    };
    Spread slots[4];
    int nextSlot = 0;
    const std::size_t n = resultRow;  // a local, so that the loops below know their length
    // The row, spread; the row that must stay (the other one of the same output row) keeps its slot.
    auto spread = [&](int row, int keep) -> const Spread& {
      for (const Spread& s : slots)
        if (s.row == row) return s;
      if (slots[nextSlot].row == keep && keep >= 0) nextSlot = (nextSlot + 1) % 4;
      Spread& s = slots[nextSlot];
      nextSlot = (nextSlot + 1) % 4;
      s.here.resize(n);
      s.neighbour.resize(n);
      spreadRow(source + static_cast<std::size_t>(row) * sourceRow, here.data(), neighbour.data(), s.here.data(),
                s.neighbour.data(), n);
      s.row = row;
      return s;
    };
    std::vector<std::uint16_t> w1(n), w2(n), w3(n), w4(n);
    for (int y = first; y <= last; ++y) {
      const int64_t iy = int64_t{y} * sh / nh;
      const int64_t fy = int64_t{y} * sh * 100 / nh - iy * 100 - 50;
      const int64_t ny = fy < 0 ? std::max<int64_t>(iy - 1, 0) : std::min<int64_t>(iy + 1, sh - 1);
      weightsFor(static_cast<std::uint16_t>(fy < 0 ? -fy : fy), distance.data(), w1.data(), w2.data(), w3.data(),
                 w4.data(), n);
      const Spread& upper = spread(static_cast<int>(ny), -1);
      const Spread& lower = spread(static_cast<int>(iy), static_cast<int>(ny));
      // (nx, ny), (ix, ny), (nx, iy), (ix, iy)
      blendRow(result + static_cast<std::size_t>(y) * n, upper.neighbour.data(), upper.here.data(),
               lower.neighbour.data(), lower.here.data(), w1.data(), w2.data(), w3.data(), w4.data(), n);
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
    // Up to 257 rows of 255 fit a 16-bit sum, twice the lanes of a 32-bit one; a side holds at most
    // 65,535 rows, which fit 32 bits.
    std::vector<std::uint16_t> narrow(sourceRow);
    std::vector<std::int32_t> wide;
    for (int k = first; k <= last; ++k) {
      const int from = rowStart[static_cast<std::size_t>(k)], to = rowStart[static_cast<std::size_t>(k) + 1];
      uint8_t* out = result + static_cast<std::size_t>(k) * resultRow;
      if (to - from <= 257) {
        sumRows(narrow.data(), source, sourceRow, from, to);
        averageGroups(out, narrow.data(), columnStart, columns, to - from);
      } else {
        wide.resize(sourceRow);
        sumRows(wide.data(), source, sourceRow, from, to);
        averageGroups(out, wide.data(), columnStart, columns, to - from);
      }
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

Plane8 smoothRescale(const uint8_t* source, int sw, int sh, int nw, int nh, int threads) {
  if (!source || sw < 1 || sh < 1 || nw < 1 || nh < 1) return nullptr;
  const int64_t bytes = int64_t{nw} * nh * 3;
  if (bytes > planeByteLimit().load(std::memory_order_relaxed)) return nullptr;
  Plane8 result = newPlane8(static_cast<std::size_t>(bytes));
  if (!result) return nullptr;
  uint8_t* out = result->data();
  bool done;
  if (nw < sw && nh < sh)
    done = rescaleShrinkBoth(out, source, sw, sh, nw, nh, threads);
  else if (nw < sw)
    done = rescaleShrinkWidth(out, source, sw, sh, nw, nh, threads);
  else if (nh < sh)
    done = rescaleShrinkHeight(out, source, sw, sh, nw, nh, threads);
  else
    done = enlarge(out, source, sw, sh, nw, nh, threads);
  if (!done) return nullptr;
  return result;
}

}  // namespace k5
