// Equalize and Histogram Equalization against their definitions written out plainly, and the edge
// cases those name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// Runs the engine's two histogram operations and compares whole pictures with reference versions
// written out here. grey weighs a pixel into one level; 11, 16 and 5 add up to 32, so the shift by
// 5 keeps it in the range of its samples. Both references take their statistics from such levels
// whatever the rectangle, and only then change samples. The later tests add results worked out by
// hand for flat images, reversed or oversized levels and a rectangle smaller than the image.
int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }
int greyAt(const Picture& p, int x, int y) { return grey(p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)); }

// A palette picture is changed in its palette alone, and its indices go from source into out only
// inside r. The other depths ignore out and r and stretch the whole source.
Picture equalized(const Picture& source, Picture out, const TaskRectangle& r) {
  if (source.depth == Depth::Indexed8) {
    int lo = 16581375, hi = 0;
    for (int i = 0; i < 256; ++i) {
      int g = grey(source.palette[static_cast<std::size_t>(i)], source.palette[static_cast<std::size_t>(256 + i)],
                   source.palette[static_cast<std::size_t>(512 + i)]);
      lo = std::min(lo, g), hi = std::max(hi, g);
    }
    // The + 1 keeps the divisor above zero when every colour has the same grey. It also holds the
    // lightest grey just under the top: a range of 0 to 255 gives 255 * 255 / 256, cut down to
    // 254.
    float scale = 255.0f / (hi - lo + 1);
    for (int i = 0; i < 256; ++i) {
      int g = grey(source.palette[static_cast<std::size_t>(i)], source.palette[static_cast<std::size_t>(256 + i)],
                   source.palette[static_cast<std::size_t>(512 + i)]);
      float v = (g - lo) * scale;
      // g is never below lo here, so only the upper bound needs a check.
      int level = static_cast<int>(v > 255 ? 255 : v);
      for (int c = 0; c < 3; ++c) out.palette[static_cast<std::size_t>(256 * c + i)] = level;
    }
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) out.at(x, y) = source.at(x, y);
    return out;
  }
  // Every pixel of the image; grey from the full samples.
  const int top = source.maxValue();
  int lo = 16581375, hi = 0;
  for (int y = 0; y < source.h; ++y)
    for (int x = 0; x < source.w; ++x) lo = std::min(lo, greyAt(source, x, y)), hi = std::max(hi, greyAt(source, x, y));
  float scale = static_cast<float>(top) / (hi - lo + 1);
  Picture result = source;
  for (int& c : result.samples) {
    // c is a single channel while lo and hi are greys, so it can fall outside them on either side.
    // A flat 140, 100, 60 has grey 107 and scale 255: 33 * 255 is cut to 255, and -7 * 255 is
    // raised to 0.
    float v = (c - lo) * scale;
    c = static_cast<int>(std::max(std::min(v, static_cast<float>(top)), 0.0f));
  }
  return result;
}

// Expects three-channel samples, so callers convert a palette picture first. Pixels outside r keep
// what out came in with.
Picture histogramEqualized(const Picture& source, Picture out, const TaskRectangle& r, int low, int high) {
  const bool deep = source.depth == Depth::Rgb48;
  // 16-bit greys are counted by their high byte, so 256 bins serve both depths.
  std::array<long long, 256> cum{};
  for (int y = 0; y < source.h; ++y)
    for (int x = 0; x < source.w; ++x)
      ++cum[static_cast<std::size_t>(deep ? greyAt(source, x, y) >> 8 : greyAt(source, x, y))];
  // From here on cum[v] is the number of pixels whose grey is at most v.
  for (std::size_t i = 1; i < 256; ++i) cum[i] += cum[i - 1];
  const float n = static_cast<float>(source.w * source.h);
  const float range = static_cast<float>(high - low);
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x)
      for (int c = 0; c < 3; ++c) {
        int v = source.at(x, y, c);
        // The table comes from greys but is looked up with each channel's own value. For two
        // pixels of grey 100 and 200 and levels 0 to 255, cum[200] is 2 and gives 2 * 127.5 = 255.
        // The grouping matters, since another order can round differently and change the integer
        // cut from it.
        float level = static_cast<float>(cum[static_cast<std::size_t>(deep ? v >> 8 : v)]) * (range / n) + low;
        // 257 carries level 255 to 65535, the top of a 16-bit sample.
        if (deep) level *= 257;
        out.at(x, y, c) = std::clamp(static_cast<int>(level), 0, source.maxValue());
      }
  return out;
}

}  // namespace

TEST(Histogram, BothRoutinesEqualTheirDefinitionsAtEveryDepthOnOneAndAllCores) {
  const int w = 600, h = 220;
  const TaskRectangle part{50, 17, 550, 200, w, h};
  std::uint32_t seed = 100;
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
    // Colours from a narrow band, so that the stretch has something to do.
    Picture source = randomPicture(w, h, depth, ++seed);
    for (int& s : source.samples) s = depth == Depth::Rgb48 ? 9000 + s / 3 : depth == Depth::Rgb24 ? 40 + s / 3 : s;
    const Picture earlier = randomPicture(w, h, depth, ++seed);
    // Histogram Equalization is expected to turn a palette picture into 24-bit colour, so its
    // reference gets converted copies. Equalize keeps the palette and is compared with the
    // unconverted pictures.
    const Picture colourSource = depth == Depth::Indexed8 ? asDepth(source, Depth::Rgb24) : source;
    const Picture colourEarlier = depth == Depth::Indexed8 ? asDepth(earlier, Depth::Rgb24) : earlier;
    for (int threads : {1, 0}) {
      SCOPED_TRACE(depthName(depth) + (threads == 1 ? " on one core" : " on all cores"));
      TaskRun a = runTaskOn("Equalize", ArgumentBlock(), source, &earlier, part, threads);
      ASSERT_EQ(a.outcome, TaskOutcome::Computed);
      EXPECT_TRUE(pictureOf(*a.working) == equalized(source, earlier, part));
      EXPECT_EQ(a.result, part) << "the rows handed on stay the task's";
      TaskRun b = runTaskOn("Histogram Equalization", ArgumentBlock::fromFields({"20", "230"}), source, &earlier, part,
                            threads);
      ASSERT_EQ(b.outcome, TaskOutcome::Computed);
      EXPECT_TRUE(pictureOf(*b.working) == histogramEqualized(colourSource, colourEarlier, part, 20, 230));
      TaskRun c = runTaskOn("Histogram Equalization", ArgumentBlock::fromFields({"0", "255"}), source, nullptr,
                            wholeOf(source), threads);
      EXPECT_TRUE(pictureOf(*c.working) == histogramEqualized(colourSource, colourSource, wholeOf(source), 0, 255));
    }
  }
}

TEST(Histogram, EdgeCases) {
  auto run = [](const std::string& name, std::vector<std::string> fields, const Picture& p) {
    TaskRun r = runTaskOn(name, fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields), p, nullptr,
                          wholeOf(p), 0);
    EXPECT_EQ(r.outcome, TaskOutcome::Computed) << name;
    return pictureOf(*r.working);
  };
  // Grey levels spanning 0 to 255 still scale by 255 / 256: 255 becomes 254.
  const Picture greys = filled(256, 1, Depth::Rgb24, [](int x, int, int) { return x; });
  const Picture stretched = run("Equalize", {}, greys);
  EXPECT_EQ(stretched.at(255, 0, 0), 254);
  EXPECT_EQ(stretched.at(0, 0, 0), 0);
  // A uniform image: every channel above the level turns 255, at or below it 0.
  const Picture uniform = filled(3, 2, Depth::Rgb24, [](int, int, int c) { return c == 0 ? 140 : c == 1 ? 100 : 60; });
  // This is 3440 >> 5 = 107, so only the channel of 140 lies above it.
  const int level = grey(140, 100, 60);
  const Picture flat = run("Equalize", {}, uniform);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(flat.at(1, 1, c), uniform.at(1, 1, c) > level ? 255 : 0) << c;
  // An 8-bit image with a coloured palette becomes grey, its range taken over all 256 colours.
  const Picture indexed = randomPicture(8, 8, Depth::Indexed8, 3);
  const Picture grey8 = run("Equalize", {}, indexed);
  ASSERT_EQ(grey8.depth, Depth::Indexed8);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(grey8.palette[static_cast<std::size_t>(i)], grey8.palette[static_cast<std::size_t>(256 + i)]);
    EXPECT_EQ(grey8.palette[static_cast<std::size_t>(i)], grey8.palette[static_cast<std::size_t>(512 + i)]);
  }
  // The pixels keep their indices, as the whole change sits in the palette.
  EXPECT_EQ(grey8.samples, indexed.samples);
  // Histogram Equalization 0 to 255: the top of the histogram maps to 255, values below the darkest
  // grey to 0.
  const Picture two = filled(2, 1, Depth::Rgb24, [](int x, int, int) { return x == 0 ? 100 : 200; });
  const Picture spread = run("Histogram Equalization", {"0", "255"}, two);
  EXPECT_EQ(spread.at(1, 0, 0), 255);
  const Picture dark = filled(2, 1, Depth::Rgb24, [](int x, int, int c) { return x == 0 ? 100 : c == 0 ? 50 : 200; });
  EXPECT_EQ(run("Histogram Equalization", {"0", "255"}, dark).at(1, 0, 0), 0) << "50 is below every grey level";
  // L = H gives every channel L; L > H turns the order round.
  for (int v : run("Histogram Equalization", {"77", "77"}, greys).samples) ASSERT_EQ(v, 77);
  // A pixel of 10 has a count of 11 and lands on 244, while 200 has a count of 201 and lands on
  // 54.
  const Picture inverted = run("Histogram Equalization", {"255", "0"}, greys);
  EXPECT_GT(inverted.at(10, 0, 0), inverted.at(200, 0, 0));
  // Levels outside 0 to 255 are brought back into the sample range.
  for (int v : run("Histogram Equalization", {"-400", "900"}, greys).samples) ASSERT_TRUE(v >= 0 && v <= 255);
  for (int v : run("Histogram Equalization", {"-400", "900"}, asDepth(greys, Depth::Rgb48)).samples)
    ASSERT_TRUE(v >= 0 && v <= 65535);
}

TEST(Histogram, StatisticsCoverTheWholeImageWhateverTheRectangle) {
  // The rectangle holds middle greys only; the image's darkest and lightest pixels lie outside it.
  Picture p = filled(10, 10, Depth::Rgb24, [](int x, int y, int) { return 100 + x + y; });
  p.at(0, 0, 0) = p.at(0, 0, 1) = p.at(0, 0, 2) = 0;
  p.at(9, 9, 0) = p.at(9, 9, 1) = p.at(9, 9, 2) = 255;
  const TaskRectangle middle{3, 3, 6, 6, 10, 10};
  TaskRun run = runTaskOn("Equalize", ArgumentBlock(), p, nullptr, middle, 0);
  const Picture out = pictureOf(*run.working);
  // 108 * 255 / 256 is cut down to 107. Statistics from the rectangle alone, greys 106 to 112,
  // would give 2 * 255 / 7, cut down to 72.
  EXPECT_EQ(out.at(4, 4, 0), static_cast<int>(108 * (255.0f / 256))) << "the range 0 … 255 of the whole image";
  EXPECT_EQ(out.at(9, 9, 0), 254) << "every pixel of the image is stretched";
}

TEST(Histogram, AOneByOneImage) {
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
    const Picture dot = randomPicture(1, 1, depth, 60);
    const Picture colour = depth == Depth::Indexed8 ? asDepth(dot, Depth::Rgb24) : dot;
    TaskRun a = runTaskOn("Equalize", ArgumentBlock(), dot, nullptr, wholeOf(dot), 0);
    EXPECT_TRUE(pictureOf(*a.working) == equalized(dot, dot, wholeOf(dot))) << depthName(depth);
    TaskRun b =
        runTaskOn("Histogram Equalization", ArgumentBlock::fromFields({"5", "250"}), dot, nullptr, wholeOf(dot), 0);
    // With one pixel the count is 0 or 1, so each channel ends at level 5 or 250, times 257 at 48
    // bits.
    EXPECT_TRUE(pictureOf(*b.working) == histogramEqualized(colour, colour, wholeOf(dot), 5, 250)) << depthName(depth);
  }
}
