/*
 * Checks convolve against hand-worked values and against a slow second implementation. A kernel
 * comes from the operation table through kernelFor, or from bare weights through kernelOf;
 * convolve reads the source keeper and writes the rectangle into the working keeper, which the
 * tests fill beforehand with other values so that untouched pixels show. The cases cover scaling,
 * borders, clamping, two-kernel gradients, 8-bit sources, 16-bit samples, splitting over threads
 * and refusals. The last part compares whole pictures with reference().
 */
#include "image/convolution.h"

#include <gtest/gtest.h>

#include "engine_support.h"
#include "image/image_keeper.h"
#include "image/kernels.h"
#include "image/operation_table.h"

#include <cmath>

#include "core/random15.h"

using namespace k5;
using k5test::at24;
using k5test::at48;
using k5test::fill;

namespace {

// Does not check that the weights number n · n; the refusal test depends on that to build a broken
// kernel.
KernelState kernelOf(int n, std::vector<int> first, std::vector<int> second = {}) {
  KernelState k;
  k.n = n;
  k.first = std::move(first);
  k.second = std::move(second);
  return k;
}

// Takes the path of a real operation, from text fields through the table to a planned kernel. The
// name must be one that findOperation knows, since the entry is used directly. An empty rectangle
// will do because only the kernel is kept.
KernelState kernelFor(const char* name, std::initializer_list<std::string_view> fields) {
  const OperationEntry* op = findOperation(name);
  return op->plan(readFields(*op, ArgumentBlock::fromFields(fields)), TaskRectangle{}).kernel;
}

// The right and bottom edges are inclusive, hence w - 1 and h - 1; the last two values are the
// size of the image.
TaskRectangle whole(int w, int h) { return {0, 0, w - 1, h - 1, w, h}; }

}  // namespace

TEST(Kernels, BuildersTable) {
  using V = std::vector<int>;
  // Weights are listed row by row. In the low-pass cross the side weight is half the centre in
  // whole numbers: 7 / 2 = 3, with corners of 1.
  struct Case {
    const char* name;
    V values;
  } cases[] = {
      {"shatter 3", kernels::shatter(3, false)},
      {"shatter 5", kernels::shatter(5, false)},
      {"shatter 3 diagonal", kernels::shatter(3, true)},
      {"blur 3/2", kernels::blur(3, 2)},
      {"unblur 3/3", kernels::unblur(3, 3)},
      {"unblur 5/2", kernels::unblur(5, 2)},
      {"low-pass cross", kernels::lowPass(3, 7, true)},
      {"low-pass", kernels::lowPass(3, 7, false)},
      {"high-pass 3", kernels::highPass(3, 9, -2)},
      {"high-pass 5", kernels::highPass(5, 20, -1)},
  };
  // Matched with cases by position, so the two lists must keep the same order and length. The
  // empty entries are filled in before the comparison.
  V expected[] = {
      {0, 1, 0, 1, 0, 1, 0, 1, 0},
      {},  // filled below: ones at 7, 10, 14, 17
      {1, 0, 1, 0, 0, 0, 1, 0, 1},
      {2, 2, 2, 2, 1, 2, 2, 2, 2},
      {-3, -3, -3, -3, 9, -3, -3, -3, -3},
      {},  // all −2, centre 25
      {1, 3, 1, 3, 7, 3, 1, 3, 1},
      {1, 1, 1, 1, 7, 1, 1, 1, 1},
      {0, -2, 0, -2, 9, -2, 0, -2, 0},
      {},  // all −1, corners 0, centre 20
  };
  expected[1] = V(25, 0);
  // Index = row · 5 + column: 7 and 17 are the middle of rows 1 and 3, 10 and 14 the ends of row
  // 2.
  for (int i : {7, 10, 14, 17}) expected[1][static_cast<std::size_t>(i)] = 1;
  expected[5] = V(25, -2);
  expected[5][12] = 25;
  expected[9] = V(25, -1);
  for (int i : {0, 4, 20, 24}) expected[9][static_cast<std::size_t>(i)] = 0;
  expected[9][12] = 20;
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].values, expected[i]) << cases[i].name;
  // A fixed kernel added or removed must be counted here too.
  EXPECT_EQ(kernels::allFixed().size(), 31u);
}

TEST(Convolution, FlatImagesTable) {
  // Away from the border a flat image keeps its level under kernels whose divisor is exact, loses
  // one level where the single-precision scale lies below the exact reciprocal, and goes black
  // under edge detectors.
  struct Case {
    const char* name;
    KernelState kernel;
    // Blur 5/1 shows the lost level: 1/25 as a float is slightly under 0.04, so 2500 times it is
    // just below 100 and is cut to 99. For the divisor −7 the float lies slightly beyond the exact
    // value, and 100 survives.
    int centre;  // expected level of an interior pixel of a flat 100 image
  } cases[] = {
      {"Smooth", kernelFor("Smooth", {}), 100},
      {"Sharpen", kernelFor("Sharpen", {}), 100},
      {"Blur 3/0", kernelFor("Blur", {"3", "0"}), 100},
      {"Blur 5/0", kernelFor("Blur", {"5", "0"}), 100},
      {"Blur 5/1 (divisor 25)", kernelFor("Blur", {"5", "1"}), 99},
      {"Blur 5/2 (divisor 49)", kernelFor("Blur", {"5", "2"}), 99},
      {"Unblur 3/2 (divisor −7)", kernelFor("Unblur", {"3", "2"}), 100},
      {"Unblur 3/0", kernelFor("Unblur", {"3", "0"}), 0},
      {"Emboss 3", kernelFor("Emboss (Directional)", {"3", "3"}), 100},
      {"Laplacian", kernelFor("Edge Detect (Laplacian)", {}), 0},
      {"Sobel", kernelFor("Edge Detect (Sobel)", {}), 0},
      {"Kirsch", kernelFor("Edge Detect (Kirsch)", {}), 0},
      {"Gradient 5", kernelFor("Edge Detect (Gradient)", {"3", "5"}), 0},
      {"Shatter 7", kernelFor("Shatter", {"7", "0"}), 100},
      {"Low-Pass cross", kernelFor("Low-Pass Spacial", {"3", "6", "1"}), 100},
      {"High-Pass 3", kernelFor("High-Pass Spacial", {"3", "9", "-2"}), 100},
      {"Difference 5/1", kernelFor("Edge Detect (Difference)", {"5", "1"}), 0},
      {"Prewitt", kernelFor("Edge Detect (Prewitt)", {}), 0},
  };
  for (const auto& c : cases) {
    // In a 9 × 9 image the pixel (4, 4) has its full neighbourhood even for n = 7, which reaches
    // from 1 to 7, so no border scaling enters the result.
    image_keeper source, working;
    fill(source, 9, 9, k5test::flat24(9, 9, 100, 100, 100));
    fill(working, 9, 9, k5test::flat24(9, 9, 1, 2, 3));
    ASSERT_TRUE(convolve(c.kernel, source, working, whole(9, 9))) << c.name;
    EXPECT_EQ(at24(working, 4, 4, 0), c.centre) << c.name;
    EXPECT_EQ(at24(working, 4, 4, 2), c.centre) << c.name;
  }
}

// The scale is multiplied by n · n / taps, which counts the taps inside the image and not their
// weight. With equal weights a flat image is therefore kept at the border, and with unequal ones
// it is not.
TEST(Convolution, BorderTapsAreLeftOutAndTheRestScaledUp) {
  image_keeper source, working;
  fill(source, 5, 4, k5test::flat24(5, 4, 64, 64, 64));
  fill(working, 5, 4, k5test::flat24(5, 4, 0, 0, 0));
  // Blur type 1 (all ones): a corner has 4 taps, 4v × 9/4 / 9 = v.
  ASSERT_TRUE(convolve(kernelFor("Blur", {"3", "1"}), source, working, whole(5, 4)));
  EXPECT_EQ(at24(working, 0, 0, 0), 64);
  EXPECT_EQ(at24(working, 4, 3, 1), 64);
  // Blur type 0 brightens a flat corner: its 4 taps weigh 8 + 1 + 1 + 1, scaled by (9 / 4) / 16;
  // a bottom-edge pixel has 6 taps weighing 13, scaled by (9 / 6) / 16.
  ASSERT_TRUE(convolve(kernelFor("Blur", {"3", "0"}), source, working, whole(5, 4)));
  // 11 · 64 · 9 = 6336, then / 4 = 1584 and / 16 = 99. The divisions leave no remainder, so
  // whole-number arithmetic gives the exact value.
  EXPECT_EQ(at24(working, 0, 0, 0), 11 * 64 * 9 / 4 / 16);
  // 13 · 64 · 9 = 7488, then / 6 = 1248 and / 16 = 78.
  EXPECT_EQ(at24(working, 2, 0, 0), 13 * 64 * 9 / 6 / 16);
}

TEST(Convolution, TheFirstKernelRowWeightsTheRowBelowAndOnlyTheRectangleIsWritten) {
  // A horizontal step: rows 0..2 are 0, rows 3..5 are 200. Difference variant 0 subtracts the row
  // below (kernel row 0 is the plane row under the pixel).
  image_keeper source, working;
  fill(source, 4, 6, k5test::rgb24(4, 6, [](int, int y, int) { return y >= 3 ? 200 : 0; }));
  fill(working, 4, 6, k5test::flat24(4, 6, 7, 7, 7));
  // The rectangle covers columns 1 to 2 and rows 1 to 4. Were the kernel rows taken the other way
  // up, row 3 would subtract row 4 and give 0, and row 2 would give −200, clamped to 0.
  ASSERT_TRUE(convolve(kernelOf(3, kernels::fixed(kernels::kDifference3[0])), source, working, {1, 1, 2, 4, 4, 6}));
  EXPECT_EQ(at24(working, 1, 3, 0), 200);  // 200 − 0 at the step
  EXPECT_EQ(at24(working, 1, 2, 0), 0);
  EXPECT_EQ(at24(working, 2, 4, 0), 0);
  EXPECT_EQ(at24(working, 0, 3, 0), 7) << "outside the rectangle";
  EXPECT_EQ(at24(working, 1, 5, 0), 7) << "outside the rectangle";
}

TEST(Convolution, TwoKernelsGiveTheGradientMagnitudeAndClampAtFullScale) {
  image_keeper source, working;
  // The step lies between columns 2 and 3, so both of these columns see it, while columns 0 and 4
  // have equal neighbours.
  fill(source, 6, 6, k5test::rgb48(6, 6, [](int x, int, int) { return x >= 3 ? 65535 : 0; }));
  fill(working, 6, 6, k5test::rgb48(6, 6, [](int, int, int) { return 1; }));
  // The result is the root of the sum of two squares, so it has no sign: column 5, where the
  // bright side is on the left, comes out as bright as column 3.
  ASSERT_TRUE(convolve(kernelFor("Edge Detect (Sobel)", {}), source, working, whole(6, 6)));
  ASSERT_TRUE(working.raw48());
  EXPECT_FALSE(working.raw24());
  EXPECT_EQ(at48(working, 3, 3, 0), 65535);
  EXPECT_EQ(at48(working, 2, 3, 1), 65535);
  EXPECT_EQ(at48(working, 0, 3, 2), 0);
  EXPECT_EQ(at48(working, 4, 3, 2), 0);
  // At the image's edge the taps outside are left out, so the edge column sees a step of its own.
  EXPECT_EQ(at48(working, 5, 3, 2), 65535);
}

TEST(Convolution, EightBitSourcesAreMadeColourAndTheWorkingKeeperFollows) {
  image_keeper source, working;
  Planes p;
  // The pixels are palette indices, and averaging indices would mean nothing; the colours must be
  // looked up first. The palette keeps its reds together at the front, so byte 3 is the red of
  // index 3.
  p.raw8 = std::make_shared<Bytes>(16, 3);
  p.rgb = greyRamp();
  (*p.rgb)[3] = 90;  // index 3 is (90, 3, 3)
  fill(source, 4, 4, p);
  fill(working, 4, 4, p);
  ASSERT_TRUE(convolve(kernelFor("Smooth", {}), source, working, whole(4, 4)));
  ASSERT_TRUE(source.raw24());
  EXPECT_FALSE(source.raw8());
  ASSERT_TRUE(working.raw24());
  EXPECT_EQ(at24(working, 1, 1, 0), 90);
  EXPECT_EQ(at24(working, 1, 1, 1), 3);
}

TEST(Convolution, LargeWeightsNeitherOverflowNorWrap) {
  image_keeper source, working;
  fill(source, 5, 5, k5test::rgb48(5, 5, [](int x, int y, int) { return (x + y) % 2 ? 65535 : 0; }));
  fill(working, 5, 5, k5test::rgb48(5, 5, [](int, int, int) { return 0; }));
  // Products of such weights with 16-bit samples need 64 bits: 25 · 65535 · 2147483647 is about
  // 3.5e15. Only success is checked here, and the next call overwrites the pixels.
  KernelState k = kernelFor("High-Pass Spacial", {"5", "2147483647", "-2147483647"});
  ASSERT_TRUE(convolve(k, source, working, whole(5, 5)));
  KernelState k2 = kernelFor("Low-Pass Spacial", {"3", "2000000000", "1"});
  // The exact quotient lies a hair below 43690, so cutting the fraction may give 43689; hence the
  // tolerance of 1.
  ASSERT_TRUE(convolve(k2, source, working, whole(5, 5)));
  // The black centre weighs 2e9, its four white neighbours 1e9 each: 4e9 · 65535 / (6e9 + 4).
  EXPECT_NEAR(at48(working, 2, 2, 0), 43690, 1);
}

TEST(Convolution, SplittingTheRowsAcrossCoresGivesTheSameBits) {
  const int w = 301, h = 517;
  auto noise = [](int x, int y, int c) { return (x * 7919 + y * 104729 + c * 31 + (x * y) % 97) & 255; };
  for (const char* name : {"Sharpen", "Blur", "Edge Detect (Sobel)", "Shatter"}) {
    KernelState k = std::string(name) == "Blur" ? kernelFor(name, {"5", "2"}) :
                    std::string(name) == "Shatter" ? kernelFor(name, {"7", "0"}) : kernelFor(name, {});
    image_keeper source, one, many;
    fill(source, w, h, k5test::rgb24(w, h, noise));
    fill(one, w, h, k5test::flat24(w, h, 0, 0, 0));
    fill(many, w, h, k5test::flat24(w, h, 0, 0, 0));
    // Rows 2 to 512 make 511 rows, which eight threads cannot share evenly. The rectangle also
    // stays off some image edges, so its own edges are not the same as the border.
    TaskRectangle r{3, 2, w - 1, h - 5, w, h};
    ASSERT_TRUE(convolve(k, source, one, r, 1)) << name;
    ASSERT_TRUE(convolve(k, source, many, r, 8)) << name;
    // Compares the whole planes, so a write outside the rectangle by one of the runs would show as
    // well.
    EXPECT_EQ(*one.raw24(), *many.raw24()) << name;
  }
}

TEST(Convolution, RefusesWhatItCannotCompute) {
  image_keeper source, working;
  fill(source, 4, 4, k5test::flat24(4, 4, 1, 1, 1));
  fill(working, 4, 4, k5test::flat24(4, 4, 5, 5, 5));
  // The refused inputs are, in order: a default kernel, an even size, which has no centre, 8
  // weights where 9 are needed, a rectangle outside the image, and a source without pixels.
  EXPECT_FALSE(convolve(KernelState{}, source, working, whole(4, 4)));
  EXPECT_FALSE(convolve(kernelOf(4, std::vector<int>(16, 1)), source, working, whole(4, 4)));
  EXPECT_FALSE(convolve(kernelOf(3, std::vector<int>(8, 1)), source, working, whole(4, 4)));
  EXPECT_FALSE(convolve(kernelFor("Smooth", {}), source, working, {5, 5, 9, 9, 4, 4}));
  image_keeper empty;
  EXPECT_FALSE(convolve(kernelFor("Smooth", {}), empty, working, whole(4, 4)));
  // All 4 · 4 · 3 = 48 bytes still hold 5: a refused call must leave the working picture as it
  // was.
  EXPECT_EQ(*working.raw24(), Bytes(48, 5));
}

namespace {

// The convolution as defined, pixel by pixel, without any of the fast paths.
template <class T>
std::vector<T> reference(const std::vector<T>& src, int w, int h, const KernelState& k, int maxValue) {
  std::vector<T> out(src.size());
  const int n = k.n, half = n / 2;
  long long divisor = 0;
  for (int v : k.first) divisor += v;
  // An edge detector's weights sum to 0 and are used undivided. The sum comes from the first
  // kernel alone, and the second kernel shares its divisor.
  if (divisor == 0) divisor = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        long long s1 = 0, s2 = 0;
        int taps = 0;
        for (int r = 0; r < n; ++r)
          for (int c = 0; c < n; ++c) {
            // Row 0 of the kernel meets the plane row before the pixel's, with no flip.
            int px = x - half + c, py = y - half + r;
            // The pixel itself is inside the image, so at least one tap remains and the division
            // by taps below is sound.
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            ++taps;
            // Widened before multiplying, so that the products and sums are 64-bit.
            long long sample = src[static_cast<std::size_t>((py * w + px) * 3 + ch)];
            s1 += k.first[static_cast<std::size_t>(r * n + c)] * sample;
            if (!k.second.empty()) s2 += k.second[static_cast<std::size_t>(r * n + c)] * sample;
          }
        // Rounded to float on purpose: with a scale in full double precision the flat 5/1 blur
        // would give 100 instead of 99, and exact comparison would fail.
        double scale = static_cast<float>(static_cast<double>(n * n) / taps / static_cast<double>(divisor));
        double v = static_cast<double>(s1) * scale;
        if (!k.second.empty()) {
          // Both sums lose their fraction before they are squared, and the root is cut again
          // below; leaving out a cut can change the level by one.
          double a = std::trunc(v), b = std::trunc(static_cast<double>(s2) * scale);
          v = std::sqrt(a * a + b * b);
        }
        v = std::trunc(v);
        // Clamped before the conversion, because a value out of T's range would not convert
        // meaningfully.
        out[static_cast<std::size_t>((y * w + x) * 3 + ch)] = static_cast<T>(v < 0 ? 0 : v > maxValue ? maxValue : v);
      }
  return out;
}

}  // namespace

TEST(Convolution, MatchesTheDefinitionAtEveryPixelAndDepth) {
  // A fixed seed repeats the same pictures in each run. The kernels draw from one sequence, so
  // changing their order changes the noise they get.
  Random15 random(3);
  auto noise = [&](int, int, int) { return random.next() & 255; };
  const int w = 23, h = 17;
  // The high-pass entry has 20 weights of −20 around 300, a divisor of −100. In the last entry the
  // second kernel sums to 0 but is still divided by the 3 of the first.
  std::vector<KernelState> kernels = {
      kernelFor("Sharpen", {}),
      kernelFor("Blur", {"5", "3"}),
      kernelFor("Unblur", {"5", "2"}),           // negative divisor
      kernelFor("Unblur", {"3", "0"}),           // sum 0
      kernelFor("Shatter", {"7", "1"}),
      kernelFor("Emboss (Directional)", {"3", "6"}),
      kernelFor("Edge Detect (Prewitt)", {}),
      kernelFor("High-Pass Spacial", {"5", "300", "-20"}),  // sums too wide for 16 bits
      kernelOf(3, {1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 0, -1, 2, 0, -2, 1, 0, -1}),  // two kernels, divisor 3
  };
  for (const KernelState& k : kernels) {
    image_keeper source, working;
    fill(source, w, h, k5test::rgb24(w, h, noise));
    fill(working, w, h, k5test::flat24(w, h, 0, 0, 0));
    // Three threads here and two below, so the split rows are held to the definition too, borders
    // included.
    ASSERT_TRUE(convolve(k, source, working, whole(w, h), 3));
    EXPECT_EQ(*working.raw24(), reference(*source.raw24(), w, h, k, 255)) << "24-bit, n = " << k.n;

    image_keeper deep, deepOut;
    fill(deep, w, h, k5test::rgb48(w, h, [&](int, int, int) { return random.next() * 2; }));
    fill(deepOut, w, h, k5test::rgb48(w, h, [](int, int, int) { return 0; }));
    ASSERT_TRUE(convolve(k, deep, deepOut, whole(w, h), 2));
    EXPECT_EQ(*deepOut.raw48(), reference(*deep.raw48(), w, h, k, 65535)) << "48-bit, n = " << k.n;
  }
}

TEST(Convolution, SixteenBitPixelsOutsideTheRectangleKeepEverySample) {
  image_keeper source, working;
  fill(source, 6, 6, k5test::rgb48(6, 6, [](int, int, int) { return 40000; }));
  // 12345 is 0x3039, with two different bytes: a trip through 8 bits would not bring it back.
  fill(working, 6, 6, k5test::rgb48(6, 6, [](int, int, int) { return 12345; }));
  ASSERT_TRUE(convolve(kernelFor("Smooth", {}), source, working, {2, 2, 3, 3, 6, 6}));
  EXPECT_EQ(at48(working, 2, 2, 0), 40000);
  EXPECT_EQ(at48(working, 0, 0, 0), 12345);
  EXPECT_EQ(at48(working, 5, 4, 2), 12345);
}
