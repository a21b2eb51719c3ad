// "Picasso", "Oilyfy" and "Motion Blur" against their definitions written out plainly (one band,
// one pixel after the other), and the edge cases the definitions name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "maps.h"

using namespace k5;
using namespace k5::optest;

namespace {

int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

float wrapAngle(float a) {
  if (a < 0) return static_cast<float>(a + 6.2831852);
  if (a > 6.2831852) return static_cast<float>(a - 6.2831852);
  return a;
}

// Each band draws from a generator seeded with the 32-bit FNV-1a hash of the source's bytes of rows
// y … y + ch − 1 (within the picture) followed by the four bytes of y, least significant first.
std::uint32_t seedOf(const Picture& in, int y, int ch) {
  std::uint32_t hash = 2166136261u;
  for (int row = y; row <= std::min(y + ch - 1, in.h - 1); ++row)
    for (int x = 0; x < in.w; ++x)
      for (int c = 0; c < 3; ++c) hash = (hash ^ static_cast<std::uint32_t>(in.at(x, row, c))) * 16777619u;
  for (int k = 0; k < 4; ++k) hash = (hash ^ ((static_cast<std::uint32_t>(y) >> (8 * k)) & 255u)) * 16777619u;
  return hash;
}

Picture picassoRef(const Picture& in, const Picture& earlier, const TaskRectangle& r, int cw, int ch, int radius) {
  const int w = in.w, h = in.h;
  cw = std::clamp(cw, 1, w), ch = std::clamp(ch, 1, h);
  Picture out = earlier;
  const int ylo = std::max(r.y1 / ch * ch - 2 * radius, 0), yhi = std::min(r.y2 / ch * ch + 2 * radius, h - 1);
  for (int y = ylo; y <= yhi; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = 0;
  for (int y = ylo; y <= yhi; y += ch) {
    Random15 random(seedOf(in, y, ch));
    for (int x = 0; x < w; x += cw) {
      const float angle = static_cast<float>((random.next() % 360) / 360.0 * 2 * 3.1415926);
      const int n = ch * cw / 10 + 2;
      int sum[3] = {0, 0, 0}, px = 0, py = 0;
      for (int k = 0; k < n; ++k) {
        px = std::min(random.next() % cw + x, w - 1);
        py = std::min(random.next() % ch + y, h - 1);
        for (int c = 0; c < 3; ++c) sum[c] += in.at(px, py, c);
      }
      const int m[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
      for (int yy = std::max(py - radius, 0); yy <= std::min(py + radius, h - 1); ++yy)
        for (int xx = std::max(px - radius, 0); xx <= std::min(px + radius, w - 1); ++xx) {
          const float a = xx == px && yy == py
                              ? 0.0f
                              : static_cast<float>(wrapAngle(static_cast<float>(std::atan2(py - yy, px - xx) - angle)) * 0.7);
          const float d = static_cast<float>(std::sqrt(static_cast<double>((py - yy) * (py - yy) + (px - xx) * (px - xx))));
          if (!(d < radius)) continue;
          const float k = static_cast<float>(a / 6.2831852 * 0.5 + 0.5);
          if (grey(out.at(xx, yy, 0), out.at(xx, yy, 1), out.at(xx, yy, 2)) < grey(m[0], m[1], m[2]) * k)
            for (int c = 0; c < 3; ++c) out.at(xx, yy, c) = static_cast<int>(m[c] * k);
        }
    }
  }
  return out;
}

Picture oilyfyRef(const Picture& in, const Picture& earlier, int size) {
  if (size < 2) size = 2;
  const int half = size / 2, w = in.w, h = in.h;
  Picture out = earlier;
  for (int y = 0; y < h - 1; ++y)
    for (int x = 0; x < w - 1; ++x)
      for (int c = 0; c < 3; ++c) {
        std::vector<int> count(256, 0);
        int best = 0, most = 0;
        // The window's positions within 0 ≤ column < w − 1, 0 ≤ row < h − 1, rows outer.
        for (int row = std::max(y - half, 0); row <= std::min(y + half, h - 2); ++row)
          for (int col = std::max(x - half, 0); col <= std::min(x + half, w - 2); ++col) {
            const int v = in.at(col, row, c);
            if (++count[static_cast<std::size_t>(v)] > most) most = count[static_cast<std::size_t>(v)], best = v;
          }
        out.at(x, y, c) = best;
      }
  return out;
}

// The smear pixel by pixel from the far end; 24 bits read the source, 48 bits the picture being
// smeared. Weights that sum to 0 leave the smear; blends are kept within the sample range.
Picture motionBlurRef(const Picture& in, const Picture& earlier, int dx, int dy, int sw, int bw, int steps) {
  const int w = in.w, h = in.h;
  const bool deep = in.depth == Depth::Rgb48;
  Picture out = earlier;
  if (steps == 0) steps = 1;
  const int kx = std::max(dx / steps, 1), ky = std::max(dy / steps, 1);
  const int y0 = dy >= 0 ? h - 1 : 0, y1 = dy >= 0 ? 0 : h - 1, ys = dy >= 0 ? -1 : 1;
  const int x0 = dx >= 0 ? w - 1 : 0, x1 = dx >= 0 ? 0 : w - 1, xs = dx >= 0 ? -1 : 1;
  for (int y = y0; y != y1; y += ys)
    for (int x = x0; x != x1; x += xs)
      for (int c = 0; c < 3; ++c) {
        long long sum = 0, n = 0;
        for (long long r = std::max(y + std::min(dy, 0), 0); r <= std::min<long long>(y + static_cast<long long>(std::max(dy, 0)), h - 1); r += ky)
          for (long long q = std::max(x + std::min(dx, 0), 0); q <= std::min<long long>(x + static_cast<long long>(std::max(dx, 0)), w - 1); q += kx) {
            sum += deep ? out.at(static_cast<int>(q), static_cast<int>(r), c) : in.at(static_cast<int>(q), static_cast<int>(r), c);
            ++n;
          }
        out.at(x, y, c) = static_cast<int>((sum + n / 2) / n);
      }
  if (static_cast<long long>(sw) + bw != 0)
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
      const long long v = (static_cast<long long>(sw) * in.samples[i] + static_cast<long long>(bw) * out.samples[i]) / (static_cast<long long>(sw) + bw);
      out.samples[i] = static_cast<int>(std::clamp<long long>(v, 0, in.maxValue()));
    }
  return out;
}

}  // namespace

TEST(Painterly, PicassoPaintsTheBandsOfItsDefinitionOnOneCoreAndOnAll) {
  const Picture p = randomPicture(83, 61, Depth::Rgb24, 70);
  const Picture earlier = randomPicture(83, 61, Depth::Rgb24, 71);
  struct Case {
    int cw, ch, r;
  } cases[] = {{10, 10, 3}, {7, 5, 6}, {1, 1, 1}, {0, -3, 2}, {200, 9, 4}, {12, 12, -2}};
  const TaskRectangle rows{0, 25, 82, 27, 83, 61};
  for (const Case& c : cases)
    for (const TaskRectangle& r : {wholeOf(p), rows})
      for (int threads : {1, 0}) {
        SCOPED_TRACE(std::to_string(c.cw) + " x " + std::to_string(c.ch) + " radius " + std::to_string(c.r) + " rows " +
                     std::to_string(r.y1) + "-" + std::to_string(r.y2));
        OpRun run = runOp("Picasso", {std::to_string(c.cw), std::to_string(c.ch), std::to_string(c.r)}, p, earlier, r,
                          {.threads = threads});
        ASSERT_TRUE(pictureOf(*run.working) == picassoRef(p, earlier, r, c.cw, c.ch, c.r));
        EXPECT_EQ(run.result, r);
      }
}

TEST(Picasso, AChangeInRows25To27RepaintsRows14To26TheSameWayEveryTime) {
  const Picture p = randomPicture(60, 50, Depth::Rgb24, 72);
  const TaskRectangle rows{10, 25, 20, 27, 60, 50};
  const Picture a = randomPicture(60, 50, Depth::Rgb24, 73), b = randomPicture(60, 50, Depth::Rgb24, 74);
  const Picture first = pictureOf(*runOp("Picasso", {"10", "10", "3"}, p, a, rows).working);
  const Picture second = pictureOf(*runOp("Picasso", {"10", "10", "3"}, p, b, rows).working);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x)
      for (int c = 0; c < 3; ++c) {
        // Rows 14 to 26 are cleared and repainted, the same from either earlier picture. Strokes of
        // the band at 14 reach 3 rows lower, those of the band at 24 (centres up to row 33) 3 rows
        // higher; the rest stays.
        if (y >= 14 && y <= 26) {
          ASSERT_EQ(first.at(x, y, c), second.at(x, y, c)) << x << "," << y;
        }
        if (y < 11 || y > 36) {
          ASSERT_EQ(first.at(x, y, c), a.at(x, y, c)) << x << "," << y;
        }
      }
  // Pixels no stroke reaches stay black; a stroke never darkens what an earlier one lightened.
  const Picture sparse = pictureOf(*runOp("Picasso", {"10", "10", "2"}, p, a, wholeOf(p)).working);
  int black = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) black += sparse.at(x, y, 0) == 0 && sparse.at(x, y, 1) == 0 && sparse.at(x, y, 2) == 0;
  EXPECT_GT(black, 60 * 50 / 2);
  // An 8-bit source becomes 24-bit.
  const Picture indexed = randomPicture(20, 20, Depth::Indexed8, 75);
  OpRun run = runOp("Picasso", {"5", "5", "3"}, indexed, indexed, wholeOf(indexed));
  EXPECT_EQ(pictureOf(*run.source).depth, Depth::Rgb24);
  EXPECT_TRUE(pictureOf(*run.working) == picassoRef(asDepth(indexed, Depth::Rgb24), asDepth(indexed, Depth::Rgb24), wholeOf(indexed), 5, 5, 3));
}

TEST(Painterly, OilyfyTakesTheRunningLeaderOfItsWindow) {
  const Picture p = randomPicture(47, 39, Depth::Rgb24, 76);
  // Few values, so that counts tie often.
  Picture few = p;
  for (int& s : few.samples) s &= 3;
  const Picture earlier = randomPicture(47, 39, Depth::Rgb24, 77);
  for (int size : {0, 1, 2, 3, 4, 5, 9, 1000})
    for (int threads : {1, 0}) {
      SCOPED_TRACE("size " + std::to_string(size));
      OpRun run = runOp("Oilyfy", {std::to_string(size)}, few, earlier, TaskRectangle{3, 3, 5, 5, 47, 39}, {.threads = threads});
      ASSERT_TRUE(pictureOf(*run.working) == oilyfyRef(few, earlier, size));
    }
  // Sizes 0 and 1 use a 3 × 3 window, 4 and 5 a 5 × 5 one.
  auto at = [&](int size) { return pictureOf(*runOp("Oilyfy", {std::to_string(size)}, p, earlier, wholeOf(p)).working); };
  EXPECT_TRUE(at(0) == at(3));
  EXPECT_TRUE(at(1) == at(2));
  EXPECT_TRUE(at(4) == at(5));
  EXPECT_FALSE(at(3) == at(5));
  // A window counting 10, 20, 10, 20 gives 10; 20, 10, 20, 10 gives 20 (pixel (0, 0) of a 3 × 3
  // picture counts (0, 0), (1, 0), (0, 1), (1, 1)).
  for (int first : {10, 20}) {
    const int second = 30 - first;
    const Picture tie = filled(3, 3, Depth::Rgb24, [&](int x, int, int) { return x == 0 ? first : x == 1 ? second : 99; });
    const Picture out = pictureOf(*runOp("Oilyfy", {"2"}, tie, tie, wholeOf(tie)).working);
    EXPECT_EQ(out.at(0, 0, 1), first);
    // The last row and column stay.
    EXPECT_EQ(out.at(2, 1, 0), 99);
  }
}

TEST(Painterly, MotionBlurSmearsAndBlendsAsDefined) {
  struct Case {
    int dx, dy, sw, bw, steps;
  } cases[] = {{8, 0, 1, 1, 4},    {-20, -20, 1, 1, 4}, {-5, 3, 2, 1, 7},     {5, -7, 1, 3, -2},  {0, 0, 1, 1, 1},
               {3, 9, 0, 1, 0},    {-3, -4, 5, -2, -2}, {6, 6, 0, 0, 2},      {9, -9, -1, 1, 3},  {-12, 5, 1, 2, -3},
               {100000, 0, 1, 1, 1}, {7, 100000, 1, 1, 1000000}, {-2147483647, 4, 1, 1, -1}};
  for (Depth depth : {Depth::Rgb24, Depth::Rgb48})
    for (const Case& c : cases)
      for (int threads : {1, 0}) {
        const Picture p = randomPicture(31, 23, depth, 78);
        const Picture earlier = randomPicture(31, 23, depth, 79);
        SCOPED_TRACE(depthName(depth) + " " + std::to_string(c.dx) + ", " + std::to_string(c.dy) + ", " + std::to_string(c.sw) +
                     ", " + std::to_string(c.bw) + ", " + std::to_string(c.steps));
        OpRun run = runOp("Motion Blur",
                          {std::to_string(c.dx), std::to_string(c.dy), std::to_string(c.sw), std::to_string(c.bw), std::to_string(c.steps)},
                          p, earlier, TaskRectangle{2, 2, 3, 3, 31, 23}, {.threads = threads});
        ASSERT_TRUE(pictureOf(*run.working) == motionBlurRef(p, earlier, c.dx, c.dy, c.sw, c.bw, c.steps));
      }
}

TEST(Painterly, MotionBlursWorkedCases) {
  const Picture p = randomPicture(40, 10, Depth::Rgb24, 80);
  const Picture earlier = randomPicture(40, 10, Depth::Rgb24, 81);
  auto blur = [&](int dx, int dy, int sw, int bw, int steps) {
    return pictureOf(*runOp("Motion Blur", {std::to_string(dx), std::to_string(dy), std::to_string(sw), std::to_string(bw),
                                           std::to_string(steps)},
                            p, earlier, wholeOf(p))
                          .working);
  };
  // (8, 0), steps 4, weights 0 and 1: the pure smear of columns x, x + 2, …, x + 8 of the pixel's row.
  const Picture smear = blur(8, 0, 0, 1, 4);
  for (int y = 1; y < 10; ++y)
    for (int x = 1; x < 40; ++x) {
      int sum = 0, n = 0;
      for (int q = x; q <= std::min(x + 8, 39); q += 2) sum += p.at(q, y, 0), ++n;
      ASSERT_EQ(smear.at(x, y, 0), (sum + n / 2) / n) << x << "," << y;
    }
  // The near end (column 0, row 0) is not smeared.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(smear.at(0, y, 1), earlier.at(0, y, 1));
  // Weights 1 and 0 give the source; 1 and 1 the truncated mean; 0 and 0 leave the smear.
  EXPECT_TRUE(blur(8, 0, 1, 0, 4) == p);
  const Picture mean = blur(8, 0, 1, 1, 4);
  EXPECT_EQ(mean.at(5, 5, 2), (p.at(5, 5, 2) + smear.at(5, 5, 2)) / 2);
  EXPECT_TRUE(blur(8, 0, 0, 0, 4) == smear);
  // dx = −5 samples every column from x − 5 to x, whatever steps is.
  EXPECT_TRUE(blur(-5, 0, 0, 1, 2) == blur(-5, 0, 0, 1, 5));
  const Picture left = blur(-5, 0, 0, 1, 3);
  int sum = 0;
  for (int q = 5; q <= 10; ++q) sum += p.at(q, 4, 0);
  EXPECT_EQ(left.at(10, 4, 0), (sum + 3) / 6);
}

TEST(Painterly, MotionBlurMatchesItsDefinitionForManyDirectionsAndStrides) {
  // Wide enough for several strips of columns, with directions, strides and steps of every sign.
  Random15 random(82);
  for (Depth depth : {Depth::Rgb24, Depth::Rgb48}) {
    const Picture p = randomPicture(150, 21, depth, 83);
    const Picture earlier = randomPicture(150, 21, depth, 84);
    for (int k = 0; k < 60; ++k) {
      const int dx = random.next() % 41 - 20, dy = random.next() % 31 - 15, steps = random.next() % 11 - 5;
      SCOPED_TRACE(depthName(depth) + " " + std::to_string(dx) + ", " + std::to_string(dy) + " steps " + std::to_string(steps));
      OpRun run = runOp("Motion Blur", {std::to_string(dx), std::to_string(dy), "0", "1", std::to_string(steps)}, p, earlier,
                        wholeOf(p), {.threads = 1});
      ASSERT_TRUE(pictureOf(*run.working) == motionBlurRef(p, earlier, dx, dy, 0, 1, steps));
    }
  }
}
