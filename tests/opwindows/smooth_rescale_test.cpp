/*
 * Checks the smooth resampler against hand-worked values and against the plain version in
 * plain_rescale.h, byte for byte. Small grey rasters pin down the rules, while random ones with
 * fixed seeds drive every path on several thread counts, which must not alter the result. Further
 * tests go to the extremes of size, to refused requests and to the divider that replaces division
 * where it can. The size-limit test changes a shared limit and restores it.
 */
#include "opwindows/smooth_rescale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "opwindows/plain_rescale.h"
#include "raster/planes.h"

namespace {

using k5::smoothRescale;
using k5test::Raster;
namespace plain = k5test::plain;

// A raster of grey pixels of the given values.
Raster grey(const std::vector<int>& values) {
  Raster r;
  for (int v : values) {
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v));
  }
  return r;
}

// Takes every third byte, which is enough for grey pixels, whose channels are equal.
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
  // In the first case the last pixel blends 200 and 250, each twice at a quarter: 50 + 50 + 62 +
  // 62 = 224. In the 3 to 2 case the groups are 0, 1, 2, 2, so pixel 2 is never written.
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
      EXPECT_EQ(firstChannel(out->data(), c.nw * c.nh), c.expected);
    }
  }
}

TEST(SmoothRescale, CountsRowsFromTheBottomRowItIsGiven) {
  // Row 0 is the bottom row of a keeper's plane: the same picture stored top-down comes out otherwise.
  Raster bottomUp = grey({0, 100, 200, 250}), topDown = grey({250, 200, 100, 0});
  // Four rows into two averages row 0 alone, then rows 1 and 2, and leaves row 3 out. That is why
  // the results are 0, 150 and 250, 150 and not mirror images.
  auto a = smoothRescale(bottomUp.data(), 1, 4, 1, 2, 1);
  auto b = smoothRescale(topDown.data(), 1, 4, 1, 2, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(firstChannel(a->data(), 2), (std::vector<int>{0, 150}));
  // Flipped back, the top-down result would read 150, 0 if the order did not matter.
  EXPECT_EQ(firstChannel(b->data(), 2), (std::vector<int>{250, 150}));
}

TEST(SmoothRescale, SixtyFourthStepsStartOnTheFirstSourceLineAndStopAtTheLast) {
  // Shrinking one way while the other grows: the first output line samples source line 0 exactly
  // and the last reads no line past the end (a marker row beyond the raster would show).
  std::mt19937 random(7);
  for (auto [sw, sh, nw, nh] : {std::array<int, 4>{9, 5, 4, 13}, std::array<int, 4>{5, 9, 13, 4}}) {
    Raster src = randomRaster(random, sw, sh);
    Raster padded = src;
    // Four rows of 0xFF follow the real pixels, while the expected bytes come from the raster
    // without them, so a read past the last row would change the output.
    padded.resize(src.size() + static_cast<std::size_t>(sw) * 3 * 4, 0xFF);
    auto out = smoothRescale(padded.data(), sw, sh, nw, nh, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(Raster(out->data(), out->data() + nw * nh * 3), plain::rescale(src, sw, sh, nw, nh));
    if (nw < sw) {
      // Output row 0 is source row 0 alone, box-averaged along the row.
      auto row0 = smoothRescale(src.data(), sw, 1, nw, 1, 1);
      EXPECT_EQ(Raster(out->data(), out->data() + nw * 3), Raster(row0->data(), row0->data() + nw * 3));
    } else {
      // Output column 0 is source column 0 alone, box-averaged down the column.
      Raster column0;
      // Collects the three bytes at the start of each source row into a raster one pixel wide.
      for (int y = 0; y < sh; ++y) column0.insert(column0.end(), src.begin() + y * sw * 3, src.begin() + y * sw * 3 + 3);
      auto strip = smoothRescale(column0.data(), 1, sh, 1, nh, 1);
      for (int y = 0; y < nh; ++y)
        EXPECT_EQ(Raster(out->data() + y * nw * 3, out->data() + y * nw * 3 + 3), Raster(strip->data() + y * 3, strip->data() + y * 3 + 3));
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
      // A shrinking side is capped at one below its source but never below 1, so a source side of
      // 1 stays 1 and that round takes a different path.
      case 0: nw = std::max(1, std::min(nw, sw - 1)), nh = std::max(1, std::min(nh, sh - 1)); break;
      case 1: nw = std::max(1, std::min(nw, sw - 1)), nh = std::max(nh, sh); break;
      case 2: nw = std::max(nw, sw), nh = std::max(1, std::min(nh, sh - 1)); break;
      default: nw = std::max(nw, sw), nh = std::max(nh, sh); break;
    }
    SCOPED_TRACE(testing::Message() << sw << " x " << sh << " -> " << nw << " x " << nh);
    Raster src = randomRaster(random, sw, sh);
    Raster expected = plain::rescale(src, sw, sh, nw, nh);
    // The same bytes are required for each thread count, including 7, which can exceed the number
    // of rows.
    for (int threads : {1, 2, 7, 0}) {
      auto out = smoothRescale(src.data(), sw, sh, nw, nh, threads);
      ASSERT_TRUE(out);
      ASSERT_EQ(Raster(out->data(), out->data() + expected.size()), expected) << threads << " threads";
    }
  }
}

TEST(SmoothRescale, LargeGroupsAverageWithoutOverflow) {
  // 4000 x 3000 pixels of 255 into one: a channel sums to 3.06 billion, past 32 bits.
  const int sw = 4000, sh = 3000;
  Raster src(static_cast<std::size_t>(sw) * sh * 3, 255);
  auto out = smoothRescale(src.data(), sw, sh, 1, 1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(firstChannel(out->data(), 1), std::vector<int>{255});
  // Box averages of a uniform raster must return it exactly, whatever the group sizes; the
  // enlarging path would turn 255 into 4 * 63 = 252.
  auto row = smoothRescale(src.data(), sw, sh, 3, 2, 2);
  ASSERT_TRUE(row);
  EXPECT_EQ(Raster(row->data(), row->data() + 18), Raster(18, 255));
}

TEST(SmoothRescale, SamplePositionsHoldAtThirtyThousandPixels) {
  // x · sw · 100 passes 32 bits here; a narrow source keeps the test small.
  const int sw = 30000, sh = 2, nw = 30000, nh = 3;
  std::mt19937 random(3);
  Raster src = randomRaster(random, sw, sh);
  // Neither side shrinks, so this takes the four-pixel blend, where x * sw * 100 comes close to 90
  // billion.
  auto out = smoothRescale(src.data(), sw, sh, nw, nh, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(Raster(out->data(), out->data() + static_cast<std::size_t>(nw) * nh * 3), plain::rescale(src, sw, sh, nw, nh));
  // Both sides shrink here. From 30000 to 29999 columns each group is a single column except one
  // pair, columns 28125 and 28126, and the last group closes only at the step past the final
  // column.
  auto narrow = smoothRescale(src.data(), sw, sh, 29999, 1, 0);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(Raster(narrow->data(), narrow->data() + 29999 * 3), plain::rescale(src, sw, sh, 29999, 1));
}

TEST(SmoothRescale, RefusesSizesBelowOneAndResultsPastThePlaneLimit) {
  Raster src = grey({1, 2, 3, 4});
  for (auto [sw, sh, nw, nh] : {std::array<int, 4>{0, 1, 2, 2}, std::array<int, 4>{4, 0, 2, 2},
                                std::array<int, 4>{4, 1, 0, 2}, std::array<int, 4>{4, 1, 2, -1}})
    EXPECT_FALSE(smoothRescale(src.data(), sw, sh, nw, nh, 1));
  EXPECT_FALSE(smoothRescale(nullptr, 4, 1, 2, 2, 1));

  auto& limit = k5::planeByteLimit();
  const auto saved = limit.load();
  // The limit counts bytes of the result at three per pixel: 334 pixels need 1002 and are refused,
  // 333 need 999 and pass. It is restored at the end, and the EXPECT checks between cannot return
  // before that.
  limit = 1000;
  EXPECT_FALSE(smoothRescale(src.data(), 4, 1, 30000, 30000, 1));  // 2.7 GB, refused before allocating
  EXPECT_FALSE(smoothRescale(src.data(), 4, 1, 334, 1, 1));        // 1002 bytes
  EXPECT_TRUE(smoothRescale(src.data(), 4, 1, 333, 1, 1));
  limit = saved;
}

TEST(ExactDivider, GivesTheTruncatedQuotientOfEveryNumeratorItIsBuiltFor) {
  for (std::uint64_t d : {1u, 2u, 3u, 7u, 100u, 255u, 641u, 4095u, 9999u, 65000u}) {
    SCOPED_TRACE(d);
    // 255 * d is the largest sum that d bytes can reach, so the divider is built for exactly the
    // range an average over d pixels needs.
    k5::ExactDivider divide(d, 255 * d);
    EXPECT_TRUE(divide.multiplies());
    // Tries every numerator in that range and reports only a mismatch, since a reciprocal that is
    // slightly off fails only at some of them.
    for (std::uint64_t n = 0; n <= 255 * d; ++n)
      if (divide(n) != n / d) FAIL() << n;
  }
  k5::ExactDivider large(1'000'000, 255'000'000);
  EXPECT_FALSE(large.multiplies());
  // This divisor is not handled by multiplication, yet the quotient must still be exact:
  // 254.999999 truncates to 254, and the slightest rounding up would give 255.
  EXPECT_EQ(large(254'999'999), 254u);
}

}  // namespace
