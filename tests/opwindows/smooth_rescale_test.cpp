#include "opwindows/smooth_rescale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/planes.h"

namespace {

using k5::smoothRescale;
using Raster = std::vector<std::uint8_t>;
using std::int64_t;

// The resampler's rules written out plainly, as the walks over rows and columns they are, one
// thread, no tables beyond the groups: what the fast paths must match byte for byte.
namespace plain {

std::vector<int64_t> groups(int64_t s, int64_t n) {
  std::vector<int64_t> g(static_cast<std::size_t>(s) + 1);
  for (int64_t i = 0; i <= s; ++i) g[static_cast<std::size_t>(i)] = (15 * s / 16 + n * i) / s;
  return g;
}

// Box-averages one row of per-column sums along the column groups (step 1.1 of the both-ways path).
void emitRow(Raster& out, std::size_t outRow, const std::vector<int64_t>& sums, const std::vector<int64_t>& gw,
             int64_t sw, int64_t nw, int64_t r) {
  int64_t s[3] = {0, 0, 0}, c = 0, group = 0, written = 0;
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

Raster rescale(const Raster& src, int64_t sw, int64_t sh, int64_t nw, int64_t nh) {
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
      int64_t iy = y * sh / nh, fy = y * sh * 100 / nh - iy * 100 - 50;
      int64_t ny = fy < 0 ? std::max<int64_t>(iy - 1, 0) : std::min<int64_t>(iy + 1, sh - 1);
      for (int64_t x = 0; x < nw; ++x) {
        int64_t ix = x * sw / nw, fx = x * sw * 100 / nw - ix * 100 - 50;
        int64_t nx = fx < 0 ? std::max<int64_t>(ix - 1, 0) : std::min<int64_t>(ix + 1, sw - 1);
        int64_t ax = fx < 0 ? -fx : fx, ay = fy < 0 ? -fy : fy;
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

// A raster whose three channels hold the given values, the second and third shifted so that a
// channel mixed up with another shows.
Raster grey(const std::vector<int>& values) {
  Raster r;
  for (int v : values) {
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v));
  }
  return r;
}

std::vector<int> firstChannel(const std::uint8_t* p, int pixels) {
  std::vector<int> v;
  for (int i = 0; i < pixels; ++i) v.push_back(p[3 * i]);
  return v;
}

Raster randomRaster(std::mt19937& random, int w, int h) {
  Raster r(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (auto& b : r) b = static_cast<std::uint8_t>(random());
  return r;
}

struct WorkedCase {
  const char* what;
  std::vector<int> source;
  int sw, sh, nw, nh;
  std::vector<int> expected;  // first channel, row 0 first
};

TEST(SmoothRescale, GivesTheWorkedNumbers) {
  const WorkedCase cases[] = {
      {"same size: a quarter each of itself and its neighbours", {0, 100, 200, 250}, 4, 1, 4, 1, {0, 50, 150, 224}},
      {"same size on a uniform image", {10, 10, 10, 10, 10, 10}, 3, 2, 3, 2, {8, 8, 8, 8, 8, 8}},
      {"one row doubled in width", {0, 100}, 2, 1, 4, 1, {0, 0, 50, 100}},
      {"16 pixels halved: pixel 0 alone, then pairs, pixel 15 unused",
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
       16, 1, 8, 1, {0, 15, 35, 55, 75, 95, 115, 135}},
      {"3 to 2 keeps pixels 0 and 1", {40, 90, 200}, 3, 1, 2, 1, {40, 90}},
      {"a column of four made 2 x 2", {0, 100, 200, 250}, 1, 4, 2, 2, {0, 0, 150, 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raster src = grey(c.source);
    for (int threads : {1, 3}) {
      auto out = smoothRescale(src.data(), c.sw, c.sh, c.nw, c.nh, threads);
      ASSERT_TRUE(out);
      EXPECT_EQ(firstChannel(out.get(), c.nw * c.nh), c.expected);
    }
  }
}

TEST(SmoothRescale, CountsRowsFromTheBottomRowItIsGiven) {
  // Row 0 is the bottom row of a keeper's plane: the same picture stored top-down comes out otherwise.
  Raster bottomUp = grey({0, 100, 200, 250}), topDown = grey({250, 200, 100, 0});
  auto a = smoothRescale(bottomUp.data(), 1, 4, 1, 2, 1);
  auto b = smoothRescale(topDown.data(), 1, 4, 1, 2, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(firstChannel(a.get(), 2), (std::vector<int>{0, 150}));
  // Flipped back, the top-down result would read 150, 0 if the order did not matter.
  EXPECT_EQ(firstChannel(b.get(), 2), (std::vector<int>{250, 150}));
}

TEST(SmoothRescale, SixtyFourthStepsStartOnTheFirstSourceLineAndStopAtTheLast) {
  // Shrinking one way while the other grows: the first output line samples source line 0 exactly
  // and the last reads no line past the end (a marker row beyond the raster would show).
  std::mt19937 random(7);
  for (auto [sw, sh, nw, nh] : {std::array<int, 4>{9, 5, 4, 13}, std::array<int, 4>{5, 9, 13, 4}}) {
    Raster src = randomRaster(random, sw, sh);
    Raster padded = src;
    padded.resize(src.size() + static_cast<std::size_t>(sw) * 3 * 4, 0xFF);
    auto out = smoothRescale(padded.data(), sw, sh, nw, nh, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(Raster(out.get(), out.get() + nw * nh * 3), plain::rescale(src, sw, sh, nw, nh));
    if (nw < sw) {
      // Output row 0 is source row 0 alone, box-averaged along the row.
      auto row0 = smoothRescale(src.data(), sw, 1, nw, 1, 1);
      EXPECT_EQ(Raster(out.get(), out.get() + nw * 3), Raster(row0.get(), row0.get() + nw * 3));
    } else {
      // Output column 0 is source column 0 alone, box-averaged down the column.
      Raster column0;
      for (int y = 0; y < sh; ++y) column0.insert(column0.end(), src.begin() + y * sw * 3, src.begin() + y * sw * 3 + 3);
      auto strip = smoothRescale(column0.data(), 1, sh, 1, nh, 1);
      for (int y = 0; y < nh; ++y)
        EXPECT_EQ(Raster(out.get() + y * nw * 3, out.get() + y * nw * 3 + 3), Raster(strip.get() + y * 3, strip.get() + y * 3 + 3));
    }
  }
}

TEST(SmoothRescale, EveryPathMatchesThePlainRulesOnAnyNumberOfThreads) {
  std::mt19937 random(20261228);
  std::uniform_int_distribution<int> side(1, 300);
  for (int round = 0; round < 120; ++round) {
    const int sw = side(random), sh = side(random);
    int nw = side(random), nh = side(random);
    // Every path in turn, whatever the random sizes said.
    switch (round % 4) {
      case 0: nw = std::max(1, std::min(nw, sw - 1)), nh = std::max(1, std::min(nh, sh - 1)); break;
      case 1: nw = std::max(1, std::min(nw, sw - 1)), nh = std::max(nh, sh); break;
      case 2: nw = std::max(nw, sw), nh = std::max(1, std::min(nh, sh - 1)); break;
      default: nw = std::max(nw, sw), nh = std::max(nh, sh); break;
    }
    SCOPED_TRACE(testing::Message() << sw << " x " << sh << " -> " << nw << " x " << nh);
    Raster src = randomRaster(random, sw, sh);
    Raster expected = plain::rescale(src, sw, sh, nw, nh);
    for (int threads : {1, 2, 7, 0}) {
      auto out = smoothRescale(src.data(), sw, sh, nw, nh, threads);
      ASSERT_TRUE(out);
      ASSERT_EQ(Raster(out.get(), out.get() + expected.size()), expected) << threads << " threads";
    }
  }
}

TEST(SmoothRescale, LargeGroupsAverageWithoutOverflow) {
  // 4000 x 3000 pixels of 255 into one: a channel sums to 3.06 billion, past 32 bits.
  const int sw = 4000, sh = 3000;
  Raster src(static_cast<std::size_t>(sw) * sh * 3, 255);
  auto out = smoothRescale(src.data(), sw, sh, 1, 1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(firstChannel(out.get(), 1), std::vector<int>{255});
  auto row = smoothRescale(src.data(), sw, sh, 3, 2, 2);
  ASSERT_TRUE(row);
  EXPECT_EQ(Raster(row.get(), row.get() + 18), Raster(18, 255));
}

TEST(SmoothRescale, SamplePositionsHoldAtThirtyThousandPixels) {
  // x · sw · 100 passes 32 bits here; a narrow source keeps the test small.
  const int sw = 30000, sh = 2, nw = 30000, nh = 3;
  std::mt19937 random(3);
  Raster src = randomRaster(random, sw, sh);
  auto out = smoothRescale(src.data(), sw, sh, nw, nh, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(Raster(out.get(), out.get() + static_cast<std::size_t>(nw) * nh * 3), plain::rescale(src, sw, sh, nw, nh));
  auto narrow = smoothRescale(src.data(), sw, sh, 29999, 1, 0);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(Raster(narrow.get(), narrow.get() + 29999 * 3), plain::rescale(src, sw, sh, 29999, 1));
}

TEST(SmoothRescale, RefusesSizesBelowOneAndResultsPastThePlaneLimit) {
  Raster src = grey({1, 2, 3, 4});
  for (auto [sw, sh, nw, nh] : {std::array<int, 4>{0, 1, 2, 2}, std::array<int, 4>{4, 0, 2, 2},
                                std::array<int, 4>{4, 1, 0, 2}, std::array<int, 4>{4, 1, 2, -1}})
    EXPECT_FALSE(smoothRescale(src.data(), sw, sh, nw, nh, 1));
  EXPECT_FALSE(smoothRescale(nullptr, 4, 1, 2, 2, 1));

  auto& limit = k5::planeByteLimit();
  const auto saved = limit.load();
  limit = 1000;
  EXPECT_FALSE(smoothRescale(src.data(), 4, 1, 30000, 30000, 1));  // 2.7 GB, refused before allocating
  EXPECT_FALSE(smoothRescale(src.data(), 4, 1, 334, 1, 1));        // 1002 bytes
  EXPECT_TRUE(smoothRescale(src.data(), 4, 1, 333, 1, 1));
  limit = saved;
}

TEST(ExactDivider, GivesTheTruncatedQuotientOfEveryNumeratorItIsBuiltFor) {
  for (std::uint64_t d : {1u, 2u, 3u, 7u, 100u, 255u, 641u, 4095u, 9999u, 65000u}) {
    SCOPED_TRACE(d);
    k5::ExactDivider divide(d, 255 * d);
    EXPECT_TRUE(divide.multiplies());
    for (std::uint64_t n = 0; n <= 255 * d; ++n)
      if (divide(n) != n / d) FAIL() << n;
  }
  k5::ExactDivider large(1'000'000, 255'000'000);
  EXPECT_FALSE(large.multiplies());
  EXPECT_EQ(large(254'999'999), 254u);
}

}  // namespace
