// "Anamorph", "Creep" and "Kool Koi" against their definitions written out plainly, the edge cases
// the definitions name, and the limits that keep every read inside the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "maps.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The weights 11, 16 and 5 add up to 32, so the shift by 5 divides by their sum: a pixel with
// three equal samples of 200 gives 6400 >> 5 = 200. Fractions are dropped.
int grey(const Picture& p, int x, int y) { return (11 * p.at(x, y, 0) + 16 * p.at(x, y, 1) + 5 * p.at(x, y, 2)) >> 5; }

// A pixel whose position, or a neighbour of it, lies outside, or whose geometry is not finite,
// keeps its own colour; a neighbour at the position itself gives its sample.
Picture anamorphRef(const Picture& in, double radius, double angle, int interpolate, int flip) {
  const int w = in.w, h = in.h;
  // Starting from a copy means that every "continue" below leaves the pixel its own colour.
  Picture out = in;
  const double pi = std::atan(1.0) * 4;
  const double hw = w * 0.5, hh = h * 0.5;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      // dy counts upward. The centre lies at column w/2 - 0.5 and row h/2 + 0.5, which is (34.5,
      // 25.5) for 70 x 50, so moving either half shifts the whole mapping.
      double dx = i - hw + 0.5, dy = hh + 0.5 - j;
      const double r = std::sqrt(dx * dx + dy * dy);
      // With a radius of 0 or more this also keeps r above 0 for the division rho / r.
      if (r <= radius) continue;
      const double a1 = (2 * angle - 90) / 180 * pi, a2 = (90 - angle) / 180 * pi;
      const double L = std::sin(a1) / std::sin(a2) * (r - radius);
      // Multiplied out, rho is radius - sin(a1) * (r - radius). For radius 15, angle 60 and r =
      // 25, sin(a1) and sin(a2) are both 0.5, L is 10 and rho is 10, so k is 0.4. Beyond r = 45
      // rho is negative and the pixel stays.
      const double rho = radius - std::sin(a2) * L;
      // At an angle of exactly 90, sin(a2) is 0 and L becomes infinite. At 270 the sine is merely
      // close to 0, so L is huge but finite and the pixel is still mapped.
      if (!std::isfinite(L) || !std::isfinite(rho) || rho < 0) continue;
      const double k = rho / r;
      // Rows count downward while dy counts upward, so without flip a pixel above the centre
      // samples below it. Negating dy makes it sample its own half.
      if (flip) dy = -dy;
      const double fx = k * dx + hw, fy = k * dy + hh;
      int ix, iy;
      if (!trunc30(fx, ix) || !trunc30(fy, iy)) continue;
      if (!interpolate) {
        if (ix < 0 || ix >= w || iy < 0 || iy >= h) continue;
        for (int c = 0; c < 3; ++c) out.at(i, j, c) = in.at(ix, iy, c);
        continue;
      }
      // A whole fx steps back as well: fx = 5 with ix = 5 gives 4, and the position itself is then
      // the neighbour ix + 1. An fx of 0 gives -1 and the pixel keeps its colour.
      if (ix >= fx) --ix;
      if (iy >= fy) --iy;
      if (ix < 0 || ix + 1 >= w || iy < 0 || iy + 1 >= h) continue;
      const int nx[4] = {ix, ix + 1, ix, ix + 1}, ny[4] = {iy, iy, iy + 1, iy + 1};
      double weight[4], sum = 0;
      int exact = -1;
      // The loop ends at an exact neighbour, which leaves later weights unset. They are not read,
      // because the colour loop then takes that sample directly.
      for (int n = 0; n < 4 && exact < 0; ++n) {
        const double d2 = (fx - nx[n]) * (fx - nx[n]) + (fy - ny[n]) * (fy - ny[n]);
        if (d2 == 0) exact = n;
        // Weights are inverse squared distances. In the middle of four pixels each d2 is 0.5, each
        // weight 2 and the sum 8, so each neighbour counts a quarter.
        weight[n] = d2 == 0 ? 0 : 1 / d2;
        sum += weight[n];
      }
      for (int c = 0; c < 3; ++c) {
        if (exact >= 0) {
          out.at(i, j, c) = in.at(nx[exact], ny[exact], c);
          continue;
        }
        double v = 0;
        for (int n = 0; n < 4; ++n) v += weight[n] / sum * in.at(nx[n], ny[n], c);
        // The cast drops the fraction, so a tiny rounding difference near a whole number changes
        // the sample. Keep the order of the arithmetic above, because the tests compare for
        // equality.
        out.at(i, j, c) = static_cast<int>(v);
      }
    }
  return out;
}

// Draws follow the scan order; windows beyond the picture draw as its size.
Picture creepRef(const Picture& in, int width, int height, int stepX, int stepY, int length, int mode, std::uint32_t seed) {
  const int w = in.w, h = in.h;
  Picture out = in;
  // One stream serves all the draws, so an extra, missing or reordered draw changes everything
  // after it.
  Random15 random(seed);
  width = std::min(width, w), height = std::min(height, h);
  // The count uses the limited window: 10 x 8 gives 8 + 4 = 12, and 500 x 90 on a 45 x 33 picture
  // gives 1485 / 10 + 4 = 152.
  const long long candidates = static_cast<long long>(width) * height / 10 + 4;
  // The pick outlives the pixel: those off the grid lines reuse the latest one. Pixel (0, 0) is on
  // both lines, so these zeros are replaced before use.
  int bx = 0, by = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Whole lines count, not just crossings. With steps 5 and 4, every pixel of row 4 picks
      // anew, but on row 5 just those at x = 0, 5, 10 and so on.
      if (x % stepX == 0 || y % stepY == 0) {
        // Columns past the edge are drawn again, not clamped, and rejected draws use up the stream
        // too. An offset of 0 is always inside, so a fit exists even at the last column.
        do bx = random.next() % width + x;
        while (bx >= w);
        do by = random.next() % height + y;
        while (by >= h);
        int best = grey(in, bx, by);
        for (long long k = 0; k < candidates; ++k) {
          int cx, cy;
          do cx = random.next() % width + x;
          while (cx >= w);
          do cy = random.next() % height + y;
          while (cy >= h);
          const int g = grey(in, cx, cy);
          // Mode 0 looks for the brightest pixel and mode 1 for the darkest; on a tie the earlier
          // one stays. Any other mode keeps the first pick, yet its candidates are still drawn.
          if ((mode == 0 && g > best) || (mode == 1 && g < best)) bx = cx, by = cy, best = g;
        }
      }
      const int centreX = x + stepX, centreY = y + stepY;
      const int colourX = std::min(centreX, w - 1), colourY = std::min(centreY, h - 1);
      // The angle is taken from the pick to the centre. When they coincide it is 0, and the streak
      // runs straight down, since the sine moves x and the cosine moves y.
      const float theta = centreX == bx && centreY == by ? 0.0f : static_cast<float>(std::atan2(centreY - by, centreX - bx));
      float fx = static_cast<float>(centreX), fy = static_cast<float>(centreY);
      for (int n = 0; n < length; ++n) {
        // Each step is rounded to float before the next one starts from it. Adding up in double
        // could end in another pixel.
        fx = static_cast<float>(fx + std::sin(static_cast<double>(theta)));
        fy = static_cast<float>(fy + std::cos(static_cast<double>(theta)));
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        // Casting turns -0.5 into 0, so values above -1 count as inside. The loop goes on after an
        // outside point because a streak can enter later: from centre (45, 10) with pick (40, 12),
        // the first step reaches x = 44.63 in a picture 45 wide.
        if (fx > -1 && fy > -1 && ix < w && iy < h)
          for (int c = 0; c < 3; ++c) out.at(ix, iy, c) = in.at(colourX, colourY, c);
      }
    }
  return out;
}

Picture koolKoiRef(const Picture& in, int drawn, int applied, std::uint32_t seed) {
  const int w = in.w, h = in.h;
  Picture a = in;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      // The larger distance wins, so a pixel on either grid line gets m = 10, while (9, 9) of a
      // cell gets 1.
      const int m = std::max(10 - x % 10, 10 - y % 10);
      const float f = static_cast<float>(m * 25 / 255.0);
      // A grey of exactly 128 counts as dark. Light pixels darken towards the grid lines, dark
      // ones lose most away from them.
      const bool light = grey(in, x, y) > 128;
      for (int c = 0; c < 3; ++c)
        a.at(x, y, c) = light ? static_cast<int>(in.at(x, y, c) * (1 - f)) : static_cast<int>(in.at(x, y, c) * (0.5 * f + 0.5));
    }
  drawn = std::clamp(drawn, 0, 32);
  applied = std::clamp(applied, 0, drawn);
  Random15 random(seed);
  std::vector<int> angle, amp;
  // All pairs are drawn before any is used, angle first. With 4 drawn and 2 applied, the first two
  // pairs make the layers.
  for (int i = 0; i < drawn; ++i) {
    angle.push_back(random.next() % 360);
    amp.push_back(random.next() % 3 + 1);
  }
  // Whole division: 57 x 43 gives 2, and a width and height adding up to less than 40 give 0,
  // which makes both waves flat.
  const int s = (h + w) / 40;
  for (int i = 0; i < applied; ++i) {
    // A layer reads the finished layer before it and writes to its own copy; rippling in place
    // would sample pixels already moved.
    Picture b = a;
    const float theta = static_cast<float>(angle[static_cast<std::size_t>(i)] / 360.0 * 6.2821852);
    const float kx = static_cast<float>(std::cos(static_cast<double>(theta)) * s * 6.2821852);
    const float ky = static_cast<float>(std::sin(static_cast<double>(theta)) * s * 6.2821852);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float dx = static_cast<float>(std::cos(static_cast<double>(y) / h * ky) * amp[static_cast<std::size_t>(i)]);
        const float dy = static_cast<float>(std::sin(static_cast<double>(x) / w * kx) * amp[static_cast<std::size_t>(i)]);
        // The remainder of a negative number is negative: w = 2, x = 0 and dx = -3 give -1 % 2 =
        // -1, which the second + w turns into 1.
        const int u = ((static_cast<int>(x + dx + w) % w) + w) % w, v = ((static_cast<int>(y + dy + h) % h) + h) % h;
        for (int c = 0; c < 3; ++c) b.at(x, y, c) = a.at(u, v, c);
      }
    a = b;
  }
  return a;
}

// The rectangle is shared by all calls, so a reference kept from one picture changes at the next
// call. Compare or pass it at once.
const TaskRectangle& whole(const Picture& p) {
  static TaskRectangle r;
  r = wholeOf(p);
  return r;
}

}  // namespace

TEST(TextureEffects, AnamorphFollowsItsDefinitionOnOneCoreAndOnAll) {
  const Picture p = randomPicture(70, 50, Depth::Rgb24, 60);
  // The farthest pixel centre is about 42.9 away, so radius 100 leaves the picture as it is and
  // radius 40 reaches just the corners. A radius of -5 excludes no pixel.
  struct Case {
    double radius, angle;
    int interpolate, flip;
  } cases[] = {{15, 60, 0, 0}, {15, 60, 1, 0}, {20, 75, 1, 1}, {10, 30, 1, 0}, {40, 50, 0, 1}, {0, 89, 1, 0},
               {100, 60, 1, 0}, {-5, 70, 1, 1}, {12, 270, 1, 0}};
  for (const Case& c : cases)
    for (int threads : {1, 0}) {
      SCOPED_TRACE("radius " + std::to_string(c.radius) + " angle " + std::to_string(c.angle) + " interpolate " +
                   std::to_string(c.interpolate) + " flip " + std::to_string(c.flip));
      // The routine takes interpolate before flip, the reverse of the operation's text fields.
      OpRun run = callRoutine(RoutineId::anamorph, {c.radius, c.angle, 1, 0, 0, c.interpolate, c.flip, 0}, p, p, whole(p),
                              {.threads = threads});
      ASSERT_TRUE(pictureOf(*run.working) == anamorphRef(p, c.radius, c.angle, c.interpolate, c.flip));
      EXPECT_EQ(run.result, whole(p)) << "the result rectangle stays the task's";
    }
}

TEST(TextureEffects, AnamorphsEdgeCases) {
  const Picture p = randomPicture(60, 40, Depth::Rgb24, 61);
  // This goes through the text fields and so through their rule for 90; an angle of exactly 90 has
  // to be passed by callRoutine.
  auto op = [&](const std::vector<std::string>& fields) {
    return pictureOf(*runOp("Anamorph", fields, p, p, whole(p)).working);
  };
  // An angle field of 90 is 91 (an angle of 90 itself leaves every pixel, below).
  EXPECT_TRUE(op({"10", "90", "1", "1"}) == op({"10", "91", "1", "1"}));
  EXPECT_TRUE(op({"10", "90", "1", "1"}) == anamorphRef(p, 10, 91, 1, 1));
  // At 91 rho is about 20 - r, so pixels between 10 and 20 from the centre are mapped. A true 90
  // would return p.
  EXPECT_FALSE(op({"10", "90", "1", "1"}) == p);
  // Inside the radius every pixel stays.
  const Picture out = op({"15", "70", "0", "1"});
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 60; ++i)
      if (std::hypot(i - 30 + 0.5, 20 + 0.5 - j) <= 15) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(i, j, c), p.at(i, j, c));
      }
  // The fields are radius, angle, flip, interpolate; flip mirrors the sampled rows.
  EXPECT_TRUE(op({"15", "70", "1", "0"}) == anamorphRef(p, 15, 70, 0, 1));
  EXPECT_TRUE(op({"15", "70", "0", "1"}) == anamorphRef(p, 15, 70, 1, 0));
  // An angle of exactly 90 has no finite mirror: every pixel stays.
  OpRun ninety = callRoutine(RoutineId::anamorph, {10.0, 90.0, 1, 0, 0, 1, 0, 0}, p, p, whole(p));
  EXPECT_TRUE(pictureOf(*ninety.working) == p);
  // A neighbour at the mapped position itself gives its sample: fx and fy whole numbers.
  const Picture even = filled(4, 4, Depth::Rgb24, [](int x, int y, int c) { return 40 * x + 10 * y + c; });
  OpRun run = callRoutine(RoutineId::anamorph, {0.0, 60.0, 1, 0, 0, 1, 0, 0}, even, even, whole(even));
  EXPECT_TRUE(pictureOf(*run.working) == anamorphRef(even, 0, 60, 1, 0));
  // 8- and 48-bit sources become 24-bit.
  for (Depth depth : {Depth::Indexed8, Depth::Rgb48}) {
    const Picture q = randomPicture(30, 20, depth, 62);
    OpRun r = runOp("Anamorph", {"5", "60", "0", "1"}, q, q, whole(q));
    EXPECT_TRUE(pictureOf(*r.working) == anamorphRef(asDepth(q, Depth::Rgb24), 5, 60, 1, 0)) << depthName(depth);
    EXPECT_EQ(pictureOf(*r.source).depth, Depth::Rgb24);
  }
}

TEST(TextureEffects, CreepFollowsItsDefinitionAndTakesTheWholeImage) {
  const Picture p = randomPicture(45, 33, Depth::Rgb24, 63);
  // The numbers follow from the fields: each step is half the window side, and the length is 0.7
  // of the longer side, cut to a whole number. For 6 x 12 that is 3, 6 and 8.
  struct Case {
    std::vector<std::string> fields;
    int width, height, stepX, stepY, length, mode;
  } cases[] = {
      {{"0", "10", "8"}, 10, 8, 5, 4, 7, 0},
      {{"1", "6", "12"}, 6, 12, 3, 6, 8, 1},
      {{"2", "4", "4"}, 4, 4, 2, 2, 2, 2},
      // Fields of 1 are 2: steps of 1 make every pixel a grid point, streaks of trunc(2 · 0.7) = 1.
      {{"0", "1", "1"}, 2, 2, 1, 1, 1, 0},
      // A window above the picture's size draws as the size; steps and length as the fields say.
      {{"1", "500", "90"}, 500, 90, 250, 45, 350, 1},
  };
  // The task covers a small part, so the result can equal the whole picture just when the
  // operation widens it.
  const TaskRectangle part{5, 5, 9, 9, 45, 33};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + " " + c.fields[1] + " " + c.fields[2]);
    OpRun run = runOp("Creep", c.fields, p, p, part, {.seed = 77});
    EXPECT_TRUE(pictureOf(*run.working) == creepRef(p, c.width, c.height, c.stepX, c.stepY, c.length, c.mode, 77));
    // Unseeded, it draws a new picture every run: the target takes all of it.
    EXPECT_EQ(run.result, whole(p));
  }
  // A cell centre past the top right corner takes the corner's colour.
  const Picture tiny = randomPicture(3, 2, Depth::Rgb24, 64);
  OpRun small = runOp("Creep", {"0", "40", "40"}, tiny, tiny, whole(tiny), {.seed = 5});
  EXPECT_TRUE(pictureOf(*small.working) == creepRef(tiny, 40, 40, 20, 20, 28, 0, 5));
}

TEST(TextureEffects, KoolKoiShadesItsGridAndRipplesItsLayers) {
  // The two worked factors: gray 200 on a grid line, gray 100 at (9, 9) of its cell.
  Picture p = filled(20, 20, Depth::Rgb24, [](int x, int y, int) { return x == 0 && y == 3 ? 200 : x == 9 && y == 9 ? 100 : 0; });
  OpRun shaded = callRoutine(RoutineId::kool_koi, {0, 0}, p, p, whole(p));
  const Picture s = pictureOf(*shaded.working);
  const float lineFactor = static_cast<float>(10 * 25 / 255.0);
  // Row 3 at x = 0 has m = 10, so the factor is about 0.0196 and 200 becomes 3. At (9, 9) the
  // factor is about 0.549 and 100 becomes 54.
  EXPECT_EQ(s.at(0, 3, 0), static_cast<int>(200 * (1 - lineFactor)));
  EXPECT_EQ(s.at(9, 9, 1), static_cast<int>(100 * (0.5 * static_cast<float>(25 / 255.0) + 0.5)));
  const Picture q = randomPicture(57, 43, Depth::Rgb24, 65);
  struct Case {
    int drawn, applied;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 2}, {32, 32}};
  for (const Case& c : cases)
    for (int threads : {1, 0}) {
      SCOPED_TRACE(std::to_string(c.drawn) + " drawn, " + std::to_string(c.applied) + " applied");
      OpRun run = callRoutine(RoutineId::kool_koi, {c.drawn, c.applied}, q, q, TaskRectangle{3, 3, 4, 4, 57, 43},
                              {.threads = threads, .seed = 9});
      ASSERT_TRUE(pictureOf(*run.working) == koolKoiRef(q, c.drawn, c.applied, 9));
      EXPECT_EQ(run.result, whole(q));
    }
  // The table passes amount div 10 + 1 layers; above 32 they are 32.
  OpRun three = runOp("Kool Koi", {"25"}, q, q, whole(q), {.seed = 9});
  // 25 gives 2 + 1 = 3 layers; 400 gives 41, which is held to 32.
  EXPECT_TRUE(pictureOf(*three.working) == koolKoiRef(q, 3, 3, 9));
  OpRun many = runOp("Kool Koi", {"400"}, q, q, whole(q), {.seed = 9});
  EXPECT_TRUE(pictureOf(*many.working) == koolKoiRef(q, 32, 32, 9));
  // Pictures under 3 pixels wrap with a true modulo.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 5}, std::pair{2, 2}}) {
    const Picture t = randomPicture(w, h, Depth::Rgb24, 66);
    // 60 gives 7 layers. These pictures are so small that s is 0: every layer is a plain sideways
    // shift by 1 to 3 pixels, often more than the width.
    OpRun run = runOp("Kool Koi", {"60"}, t, t, whole(t), {.seed = 3});
    EXPECT_TRUE(pictureOf(*run.working) == koolKoiRef(t, 7, 7, 3)) << w << " x " << h;
  }
}
