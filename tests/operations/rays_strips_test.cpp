// "Shine" and "Strip Screen" against their rules written out plainly, and the edge cases their
// definitions name.
#include <gtest/gtest.h>

#include <cmath>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }
int greyOf(const Picture& p, int x, int y) { return grey(p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)); }

// Every bright pixel in scan order pushes its four rays over the picture, starting from the source.
Picture shineReference(int percent, const Picture& src) {
  Picture out = src;
  const int top = src.maxValue();
  const bool deep = src.depth == Depth::Rgb48;
  const long long level = static_cast<int>(percent * 2.55);
  for (int y = 1; y <= src.h - 2; ++y)
    for (int x = 0; x <= src.w - 2; ++x) {
      if (greyOf(src, x, y) <= (deep ? level * 256 : level)) continue;
      for (int j = 0; j < 4; ++j) {
        const double a = 6.2821852 / 8 + j * (6.2821852 / 4);
        for (int r = 0; r < 10; ++r) {
          const double px = std::trunc(x + r * std::cos(a)), py = std::trunc(y + r * std::sin(a));
          if (px < 0 || px > src.w - 1 || py < 0 || py > src.h - 2) continue;
          const int qx = static_cast<int>(px), qy = static_cast<int>(py);
          for (int c = 0; c < 3; ++c) {
            int& o = out.at(qx, qy, c);
            const int s = src.at(x, y, c);
            if (r == 0) {
              o = o != 0 && s != 0 ? top : 0;
              continue;
            }
            const float f = static_cast<float>(0.2 / r + 0.15 + 1);
            const float k = static_cast<float>(s) * f / static_cast<float>(top);
            const float v = static_cast<float>(o) * k;
            o = v > static_cast<float>(top) ? top : static_cast<int>(v);
          }
        }
      }
    }
  return out;
}

struct Strips {
  int c;
  float scale;
  int grey, average;  // the fields in their order: gray sense third, average ink fourth
  int ink[3], paper[3];
};

Picture stripReference(const Strips& p, const Picture& src, Picture out) {
  const int top = src.maxValue();
  const int unit = top == 255 ? 1 : 257;
  const int c = p.c < 2 ? 2 : p.c, half = c / 2;
  for (int f = half; f < src.h - c; f += c)
    for (int x = 0; x < src.w; ++x) {
      long long tone = 0, sum[3] = {0, 0, 0};
      for (int y = f - half; y <= f + half - 1; ++y) {
        const int g = greyOf(src, x, y);
        tone += p.grey != 0 ? g : top - g;
        for (int k = 0; k < 3; ++k) sum[k] += src.at(x, y, k);
      }
      long long level = static_cast<long long>(std::trunc(static_cast<double>(p.scale) * static_cast<double>(tone)));
      int ink[3], paper[3];
      for (int k = 0; k < 3; ++k) {
        ink[k] = p.average != 0 ? static_cast<int>(sum[k] / c) : p.ink[k] * unit;
        paper[k] = p.paper[k] * unit;
      }
      for (int k = 0; k < half; ++k) {
        if (level < top) {
          for (int ch = 0; ch < 3; ++ch) out.at(x, f + k, ch) = paper[ch];
        } else {
          for (int ch = 0; ch < 3; ++ch) out.at(x, f + k, ch) = ink[ch];
          level -= top;
          if (level >= top) {
            for (int ch = 0; ch < 3; ++ch) out.at(x, f - k, ch) = ink[ch];
            level -= top;
          }
        }
      }
    }
  return out;
}

std::vector<std::string> fieldsOf(const Strips& p) {
  std::vector<std::string> v{std::to_string(p.c), std::to_string(p.scale), std::to_string(p.grey),
                             std::to_string(p.average)};
  for (int k : p.ink) v.push_back(std::to_string(k));
  for (int k : p.paper) v.push_back(std::to_string(k));
  return v;
}

TaskRun run(const std::string& name, const std::vector<std::string>& fields, const Picture& source,
            const Picture* working, const TaskRectangle& r, int threads) {
  TaskRun t = runTaskOn(name, ArgumentBlock::fromFields(fields), source, working, r, threads);
  EXPECT_EQ(t.outcome, TaskOutcome::Computed) << name;
  return t;
}

}  // namespace

TEST(RaysStrips, ShineEqualsItsRuleAtEveryDepthOnOneAndAllCores) {
  std::uint32_t seed = 60;
  for (int percent : {90, 60, 100, -1})
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      // Bright and dark areas, so that both lonely and crowded rays occur, near the borders too.
      Picture source = randomPicture(200, 150, depth, ++seed);
      if (depth != Depth::Indexed8)
        for (int y = 0; y < 150; ++y)
          for (int x = 0; x < 200; ++x)
            if ((x / 16 + y / 16) % 3 == 0)
              for (int c = 0; c < 3; ++c) source.at(x, y, c) = source.maxValue() - source.at(x, y, c) / 8;
      const Picture earlier = randomPicture(200, 150, depth, ++seed);
      const Picture want = shineReference(percent, asDepth(source, depth == Depth::Indexed8 ? Depth::Rgb24 : depth));
      for (int threads : {1, 0}) {
        SCOPED_TRACE(std::to_string(percent) + " " + depthName(depth) + (threads == 1 ? " one core" : " all cores"));
        // Every run starts from the source and renders the whole picture, whatever the rectangle.
        const TaskRectangle part{20, 30, 60, 40, 200, 150};
        TaskRun t = run("Shine", {"0", std::to_string(percent)}, source, &earlier, part, threads);
        EXPECT_TRUE(pictureOf(*t.working) == want);
        EXPECT_EQ(t.result, wholeOf(source));
      }
    }
}

TEST(RaysStrips, ShineEdgeCases) {
  // One bright pixel on black: its non-zero channels go to the maximum, the rays stay black.
  Picture dark = filled(30, 30, Depth::Rgb24, [](int x, int y, int c) { return x == 12 && y == 14 && c != 1 ? 250 : 0; });
  dark.at(12, 14, 1) = 0;
  const Picture lit = pictureOf(*run("Shine", {"0", "20"}, dark, nullptr, wholeOf(dark), 0).working);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(lit.at(x, y, c), x == 12 && y == 14 && c != 1 ? 255 : 0);

  // At 100 % (t = 254) only grey 255 shines.
  Picture two = filled(40, 20, Depth::Rgb24, [](int, int, int) { return 100; });
  for (int c = 0; c < 3; ++c) two.at(10, 10, c) = 255, two.at(30, 10, c) = 254;
  const Picture shone = pictureOf(*run("Shine", {"0", "100"}, two, nullptr, wholeOf(two), 0).working);
  EXPECT_GT(shone.at(11, 11, 0), 100) << "a ray of the white pixel";
  EXPECT_EQ(shone.at(31, 11, 0), 100) << "grey 254 does not shine";

  // A second run over the same pixels gives the first run's picture again, not brighter rays.
  const Picture picture = randomPicture(50, 40, Depth::Rgb24, 70);
  TaskRun first = run("Shine", {"0", "70"}, picture, nullptr, wholeOf(picture), 0);
  const Picture once = pictureOf(*first.working);
  TaskRun second = runTaskOn("Shine", ArgumentBlock::fromFields({"0", "70"}), *first.source, first.working.get(),
                             TaskRectangle{3, 3, 9, 9, 50, 40}, 0);
  EXPECT_TRUE(pictureOf(*second.working) == once);

  // The top row is never lit; tiny pictures have no pixel to consider.
  Picture bright = filled(8, 8, Depth::Rgb24, [](int, int, int) { return 200; });
  const Picture rays = pictureOf(*run("Shine", {"0", "10"}, bright, nullptr, wholeOf(bright), 0).working);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(rays.at(x, 7, 0), 200);
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 2}}) {
    const Picture tiny = filled(w, h, Depth::Rgb24, [](int, int, int) { return 240; });
    EXPECT_TRUE(pictureOf(*run("Shine", {"0", "10"}, tiny, nullptr, wholeOf(tiny), 0).working) == tiny);
  }
}

TEST(RaysStrips, StripScreenEqualsItsRuleAtEveryDepthOnOneAndAllCores) {
  const Strips cases[] = {{10, 0.02f, 0, 0, {10, 20, 30}, {240, 230, 220}},
                          {7, 0.05f, 1, 0, {0, 0, 255}, {255, 255, 0}},
                          {12, 0.1f, 0, 1, {1, 2, 3}, {200, 100, 50}},
                          {1, 0.3f, 1, 1, {9, 9, 9}, {250, 250, 250}},  // taken as 2
                          {300, 1.0f, 0, 0, {0, 0, 0}, {255, 255, 255}}};  // higher than the picture
  std::uint32_t seed = 80;
  for (const Strips& p : cases)
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      const Picture source = randomPicture(120, 97, depth, ++seed);
      const Picture earlier = randomPicture(120, 97, depth, ++seed);
      const Depth read = depth == Depth::Indexed8 ? Depth::Rgb24 : depth;
      Strips scaled = p;
      // At 48 bits the tone is counted in 16-bit samples, so the scale is the same.
      const Picture want = stripReference(scaled, asDepth(source, read), asDepth(earlier, read));
      for (int threads : {1, 0}) {
        SCOPED_TRACE(std::to_string(p.c) + " " + depthName(depth) + (threads == 1 ? " one core" : " all cores"));
        TaskRun t = run("Strip Screen", fieldsOf(p), source, &earlier, TaskRectangle{5, 5, 20, 20, 120, 97}, threads);
        EXPECT_TRUE(pictureOf(*t.working) == want);
        EXPECT_EQ(t.result, wholeOf(source)) << "the whole picture is rendered and handed on";
      }
    }
}

TEST(RaysStrips, StripScreenEdgeCases) {
  const Picture source = randomPicture(30, 100, Depth::Rgb24, 90);
  const Picture earlier = randomPicture(30, 100, Depth::Rgb24, 91);
  // Scale 0: every strip's centre row and the rows above it up to half − 1 get the paper; strips
  // are centred on 5, 15, …, 85 and rows 90 to 99 keep what the working keeper held.
  const Strips blank{10, 0, 0, 0, {1, 2, 3}, {201, 202, 203}};
  const Picture out = pictureOf(*run("Strip Screen", fieldsOf(blank), source, &earlier, wholeOf(source), 0).working);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool paper = y < 90 && y % 10 >= 5;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(x, y, c), paper ? 201 + c : earlier.at(x, y, c)) << x << "," << y;
    }
  // A black picture with its lightness summed at scale 1: every row of every strip gets the ink.
  const Picture black = filled(4, 40, Depth::Rgb24, [](int, int, int) { return 0; });
  const Strips full{10, 1, 0, 0, {7, 8, 9}, {255, 255, 255}};
  const Picture inked = pictureOf(*run("Strip Screen", fieldsOf(full), black, nullptr, wholeOf(black), 0).working);
  for (int y = 1; y < 30; ++y) EXPECT_EQ(inked.at(0, y, 0), y % 10 == 0 ? 0 : 7) << y;
  // At 48 bits the colour fields are 16-bit colours (× 257).
  const Picture deep = asDepth(black, Depth::Rgb48);
  const Picture deepInked = pictureOf(*run("Strip Screen", fieldsOf(full), deep, nullptr, wholeOf(deep), 0).working);
  EXPECT_EQ(deepInked.at(0, 5, 0), 7 * 257);
  EXPECT_EQ(deepInked.at(0, 5, 2), 9 * 257);
}
