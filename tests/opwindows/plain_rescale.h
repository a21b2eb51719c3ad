/*
 * Resizes a raster of three bytes per pixel in integer arithmetic, choosing one of four paths by
 * which sides shrink. A shrinking side is box-averaged over the groups that groups() lays out; a
 * side that grows or stays while the other shrinks is interpolated in 64ths between two
 * neighbouring lines. When neither side shrinks, four pixels are blended with weights in
 * hundredths. The truncating divisions and their order are part of the result, so rearranging them
 * changes bytes. Sizes must be at least 1, as they are used as divisors unchecked.
 */
#pragma once
// The smooth resampler's rules written out plainly, as the walks over rows and columns they are, one
// thread, no tables beyond the groups: what the fast paths must match byte for byte (the tests), and
// what they are timed against (the benchmark).

#include <algorithm>
#include <cstdint>
#include <vector>

namespace k5test {

using Raster = std::vector<std::uint8_t>;

namespace plain {

using std::int64_t;

inline std::vector<int64_t> groups(int64_t s, int64_t n) {
  std::vector<int64_t> g(static_cast<std::size_t>(s) + 1);
  for (int64_t i = 0; i <= s; ++i) g[static_cast<std::size_t>(i)] = (15 * s / 16 + n * i) / s;
  return g;
}

// Box-averages one row of per-column sums along the column groups (step 1.1 of the both-ways path).
inline void emitRow(Raster& out, std::size_t outRow, const std::vector<int64_t>& sums, const std::vector<int64_t>& gw,
             int64_t sw, int64_t nw, int64_t r) {
  int64_t s[3] = {0, 0, 0}, c = 0, group = 0, written = 0;
  // Runs one step past the last pixel because a group may close only there: for 100 to 99 the
  // value changes to 99 at j = 100. The check below keeps that step from reading a pixel.
  for (int64_t j = 0; j <= sw; ++j) {
    if (gw[static_cast<std::size_t>(j)] != group) {
      for (int ch = 0; ch < 3; ++ch)
        out[(outRow * static_cast<std::size_t>(nw) + static_cast<std::size_t>(written)) * 3 + ch] =
            static_cast<std::uint8_t>(s[ch] / r / (c == 0 ? 1 : c));
      ++written;
      s[0] = s[1] = s[2] = 0;
      c = 0;
      group = gw[static_cast<std::size_t>(j)];
    }
    if (j < sw) {
      for (int ch = 0; ch < 3; ++ch) s[ch] += sums[static_cast<std::size_t>(j * 3 + ch)];
      ++c;
    }
  }
}

inline Raster rescale(const Raster& src, int64_t sw, int64_t sh, int64_t nw, int64_t nh) {
  Raster out(static_cast<std::size_t>(nw * nh * 3), 0xEE);
  auto at = [&](int64_t x, int64_t y, int ch) { return int64_t{src[static_cast<std::size_t>((y * sw + x) * 3 + ch)]}; };
  auto put = [&](int64_t x, int64_t y, int ch, int64_t v) {
    out[static_cast<std::size_t>((y * nw + x) * 3 + ch)] = static_cast<std::uint8_t>(v);
  };
  if (nw < sw && nh < sh) {
    auto gw = groups(sw, nw), gh = groups(sh, nh);
    std::vector<int64_t> sums(static_cast<std::size_t>(sw * 3), 0);
    int64_t r = 0, group = 0, rowsOut = 0;
    for (int64_t i = 0; i <= sh; ++i) {
      // The finished group is written before row i is added, since row i already belongs to the
      // next one.
      if (gh[static_cast<std::size_t>(i)] != group) {
        emitRow(out, static_cast<std::size_t>(rowsOut++), sums, gw, sw, nw, r);
        std::fill(sums.begin(), sums.end(), 0);
        r = 0;
        group = gh[static_cast<std::size_t>(i)];
      }
      if (i < sh) {
        for (int64_t j = 0; j < sw; ++j)
          for (int ch = 0; ch < 3; ++ch) sums[static_cast<std::size_t>(j * 3 + ch)] += at(j, i, ch);
        ++r;
      }
    }
  } else if (nw < sw) {
    auto gw = groups(sw, nw);
    for (int64_t y = 0; y < nh; ++y) {
      // The position in 64ths of a source row, moved back by half a row. With sh = 5 and nh = 13,
      // y = 1 gives 24 - 32, clamped to 0, and y = 2 gives 49 - 32 = 17, so 47 parts of row 0 and
      // 17 of row 1.
      int64_t a = y * sh * 64 / nh - 32;
      if (a < 0) a = 0;
      int64_t r0 = a / 64, r1 = r0 + 1 < sh ? r0 + 1 : r0, f = a % 64;
      std::vector<int64_t> v(static_cast<std::size_t>(sw * 3));
      for (int64_t j = 0; j < sw; ++j)
        for (int ch = 0; ch < 3; ++ch)
          v[static_cast<std::size_t>(j * 3 + ch)] = (at(j, r1, ch) * f + at(j, r0, ch) * (64 - f)) >> 6;
      emitRow(out, static_cast<std::size_t>(y), v, gw, sw, nw, 1);
    }
  } else if (nh < sh) {
    std::vector<int64_t> c0(static_cast<std::size_t>(nw)), c1(c0.size()), f(c0.size());
    for (int64_t x = 0; x < nw; ++x) {
      int64_t e = x * sw * 64 / nw - 32;
      if (e < 0) e = 0;
      c0[static_cast<std::size_t>(x)] = e / 64;
      f[static_cast<std::size_t>(x)] = e % 64;
      c1[static_cast<std::size_t>(x)] = c0[static_cast<std::size_t>(x)] < sw - 1 ? c0[static_cast<std::size_t>(x)] + 1
                                                                                : c0[static_cast<std::size_t>(x)];
    }
    auto gh = groups(sh, nh);
    std::vector<int64_t> sums(static_cast<std::size_t>(nw * 3), 0);
    int64_t r = 0, group = 0, rowsOut = 0;
    for (int64_t i = 0; i <= sh; ++i) {
      if (gh[static_cast<std::size_t>(i)] != group) {
        for (int64_t x = 0; x < nw; ++x)
          for (int ch = 0; ch < 3; ++ch) put(x, rowsOut, ch, sums[static_cast<std::size_t>(x * 3 + ch)] / r);
        ++rowsOut;
        std::fill(sums.begin(), sums.end(), 0);
        r = 0;
      }
      if (i < sh) {
        // Each sample is cut to a whole number before it is summed, so interpolating after the
        // vertical average would give other bytes.
        for (int64_t x = 0; x < nw; ++x) {
          const auto xi = static_cast<std::size_t>(x);
          for (int ch = 0; ch < 3; ++ch)
            sums[xi * 3 + static_cast<std::size_t>(ch)] +=
                (at(c1[xi], i, ch) * f[xi] + at(c0[xi], i, ch) * (64 - f[xi])) >> 6;
        }
        ++r;
      }
      group = gh[static_cast<std::size_t>(i)];
    }
  } else {
    for (int64_t y = 0; y < nh; ++y) {
      // fy is the distance from the middle of source row iy in hundredths, and its sign picks the
      // neighbour above or below in index, clamped at the edges.
      int64_t iy = y * sh / nh, fy = y * sh * 100 / nh - iy * 100 - 50;
      int64_t ny = fy < 0 ? std::max<int64_t>(iy - 1, 0) : std::min<int64_t>(iy + 1, sh - 1);
      for (int64_t x = 0; x < nw; ++x) {
        int64_t ix = x * sw / nw, fx = x * sw * 100 / nw - ix * 100 - 50;
        int64_t nx = fx < 0 ? std::max<int64_t>(ix - 1, 0) : std::min<int64_t>(ix + 1, sw - 1);
        int64_t ax = fx < 0 ? -fx : fx, ay = fy < 0 ? -fy : fy;
        // w4 takes what rounding left over, so the weights total 100. At unchanged size both
        // distances are 50 and each weight is 25; as each product is truncated separately, a
        // uniform 10 becomes 4 * 2 = 8.
        int64_t w1 = ay * ax / 100, w2 = (100 - ax) * ay / 100, w3 = (100 - ay) * ax / 100, w4 = 100 - w1 - w2 - w3;
        for (int ch = 0; ch < 3; ++ch)
          put(x, y, ch,
              at(nx, ny, ch) * w1 / 100 + at(ix, ny, ch) * w2 / 100 + at(nx, iy, ch) * w3 / 100 +
                  at(ix, iy, ch) * w4 / 100);
      }
    }
  }
  return out;
}

}  // namespace plain

}  // namespace k5test
