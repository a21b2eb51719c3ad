// The point tone operations against their rules written out plainly, pixel by pixel, and the edge
// cases their definitions name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The weights 11, 16 and 5 add up to 32, so the shift by 5 divides by their sum and three equal
// samples give back that same value. The result is floored: (200, 0, 0) gives 2200 >> 5 = 68.
int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }
// The grey of a pixel as most rules take it: 8-bit samples, or the high bytes of 16-bit ones.
int greyOf(const int* rgb, bool deep) {
  return deep ? grey(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8) : grey(rgb[0], rgb[1], rgb[2]);
}
// Keeps all 16 bits, unlike greyOf(), which drops the low bytes first. Fade, Grayscale and Bright
// Solarize use this one at 48 bits, and the two can't be swapped without changing the expected
// samples.
int grey16(const int* rgb) { return (11 * rgb[0] + 16 * rgb[1] + 5 * rgb[2]) >> 5; }
// The range is tested before the cast, because converting a double that does not fit an int is
// undefined. Values inside the range are truncated, not rounded.
int clampInt(double v, int hi) { return v < 0 ? 0 : v > hi ? hi : static_cast<int>(v); }

// One operation's rule: the new value of channel c of a pixel (samples of 8 bits, or 16 when deep),
// and at 8 bits the new palette colour (none for the operations that make an 8-bit source 24-bit).
struct Rule {
  std::string name;
  std::vector<std::string> fields;
  // rgb must hold the pixel's three source samples even though one channel is asked for, since
  // most rules need the grey level of all three.
  std::function<int(const int* rgb, int c, bool deep)> pixel;
  std::function<void(int* rgb)> colour;  // empty: an 8-bit source becomes 24-bit
  bool wholeRows = false;                // 24 and 48 bits: every column of the rows
  bool allIndices = false;               // 8 bits: the whole index plane comes from the source
};

// The fields are what the operation receives, while each lambda carries the same setting as its
// own constant, so the two must be changed together ("37" and 37 * 2.55, for example).
std::vector<Rule> rules() {
  std::vector<Rule> v;
  // Turns a pixel rule into a palette rule. Palette entries are bytes at every depth, hence deep
  // is false.
  auto byPixel = [](std::function<int(const int*, int, bool)> f) {
    return [f](int* rgb) {
      // The colour is rewritten in place, so the rule reads from a copy; otherwise the new red
      // would enter the grey level used for green and blue.
      const int in[3] = {rgb[0], rgb[1], rgb[2]};
      for (int c = 0; c < 3; ++c) rgb[c] = f(in, c, false);
    };
  };
  {
    // The product is taken in double and then narrowed to float. The pictures are compared for
    // exact equality, so the types and the order of the arithmetic are part of the rule.
    const float a = static_cast<float>(37 * 2.55);
    v.push_back({"Brightness",
                 {"37"},
                 [a](const int* p, int c, bool deep) {
                   // The grey is a high byte (0 to 255) while the sample has 16 bits, so the
                   // factor is not divided by 256 here. Grey 128 adds about 12077 at 48 bits and
                   // about 47 at 24 bits, the same step on both scales.
                   if (deep) {
                     float s = p[c] + greyOf(p, true) * a;
                     return s > 65535 ? 65535 : static_cast<int>(s);
                   }
                   float k = a / 256;
                   float s = p[c] + greyOf(p, false) * k;
                   return s > 255 ? 255 : static_cast<int>(s);
                 },
                 nullptr});
  }
  {
    const float a = static_cast<float>(60 * 2.55);
    // The same offset goes to all three channels, and its sign depends on which side of grey 128
    // the pixel lies. With a about 153, grey 228 adds about 60 and grey 28 takes about 60 away, so
    // both ends need the clamp.
    v.push_back({"Contrast",
                 {"60"},
                 [a](const int* p, int c, bool deep) {
                   if (deep) return clampInt(p[c] + (greyOf(p, true) - 128) * a, 65535);
                   float k = a / 256;
                   return clampInt(p[c] + (greyOf(p, false) - 128) * k, 255);
                 },
                 nullptr});
  }
  {
    const float g = 2.2f;
    auto gamma = [g](const int* p, int c, bool deep) {
      // Zero is answered before the logarithm, which would be minus infinity.
      if (p[c] == 0) return 0;
      if (deep) {
        // The sample is brought to the 0 to 255 scale, put through the 8-bit formula and scaled
        // back by 257. At gamma 2.2 a value of 100 gives 10 * 8.11, so 81 at 24 bits.
        double s = 257 * (10 * std::exp(std::log(p[c] / 257.0) / g));
        return s > 65535 ? 65535 : static_cast<int>(s);
      }
      double s = 10 * std::exp(std::log(static_cast<double>(p[c])) / g);
      return s > 255 ? 255 : static_cast<int>(s);
    };
    // The last flag makes expected() apply gamma to every column of the rectangle's rows at 24 and
    // 48 bits. At 8 bits only the palette changes colour, and the indices still follow the
    // rectangle.
    v.push_back({"Gamma Adjustment", {"2.2"}, gamma, byPixel(gamma), true});
  }
  auto negate = [](const int* p, int c, bool deep) { return (deep ? 65535 : 255) - p[c]; };
  v.push_back({"Negate", {}, negate, byPixel(negate)});
  auto threshold = [](const int* p, int, bool deep) { return greyOf(p, deep) > 90 ? (deep ? 65535 : 255) : 0; };
  // The comparison is strict, so a grey equal to the level gives 0. The final flag says that at 8
  // bits the indices outside the rectangle are replaced as well.
  v.push_back({"Threshold", {"90", "0"}, threshold, byPixel(threshold), false, true});
  // Each channel is cut on its own, against the full 16-bit sample at 48 bits. A uniform 23100
  // lies above 90 * 256 = 23040 and turns white here, while the grey form sees its high byte 90
  // and gives black.
  auto primary = [](const int* p, int c, bool deep) {
    return p[c] > (deep ? 90 * 256 : 90) ? (deep ? 65535 : 255) : 0;
  };
  v.push_back({"Threshold", {"90", "1"}, primary, byPixel(primary), false, true});
  v.push_back(
      {"Solarize",
       {"120"},
       [](const int* p, int c, bool deep) { return greyOf(p, deep) <= 120 ? (deep ? 65535 : 255) - p[c] : p[c]; },
       nullptr});
  {
    const float s = static_cast<float>(70 / 100.0);
    v.push_back({"Bright Solarize",
                 {"70"},
                 [s](const int* p, int c, bool deep) {
                   // The gain grows with the distance from middle grey: grey 64 at strength 0.7
                   // gives 0.7 / 128 * 64 = 0.35, so a sample of 100 becomes 135. As it multiplies
                   // the sample, a zero stays zero.
                   float k = s / 128;
                   if (deep) {
                     // The 16-bit distance from 32768 is divided by 256 to match the 8-bit
                     // distance from 128.
                     float f = k * std::abs(32768 - grey16(p)) / 256;
                     float r = p[c] + p[c] * f;
                     return r > 65535 ? 65535 : static_cast<int>(r);
                   }
                   float f = k * std::abs(128 - greyOf(p, false));
                   float r = p[c] + p[c] * f;
                   return r > 255 ? 255 : static_cast<int>(r);
                 },
                 nullptr});
  }
  {
    auto fade = [](const int* p, int c, bool deep) {
      float k = 30 / 100.0f;
      int g = deep ? grey16(p) : greyOf(p, false);
      // A weighted mean of the sample and the grey, truncated: 200 with grey 68 gives 140 + 20.4,
      // so 160.
      return static_cast<int>(p[c] * (1 - k) + g * k);
    };
    v.push_back({"Fade", {"30"}, fade, byPixel(fade)});
  }
  auto greyscale = [](const int* p, int, bool deep) { return deep ? grey16(p) : greyOf(p, false); };
  // Without a colour rule expected() would widen an 8-bit source to 24 bits, so the tests must
  // leave out this pairing.
  v.push_back({"Grayscale", {}, greyscale, nullptr});  // its 8-bit form is tested on its own
  return v;
}

ArgumentBlock blockOf(const std::vector<std::string>& fields) {
  return fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields);
}

// The working keeper after the rule ran over the rectangle, from the source and the working
// keeper's earlier picture.
Picture expected(const Rule& rule, const Picture& source, Picture out, const TaskRectangle& r) {
  // out comes in by value as the earlier picture and is overwritten only where the rule writes, so
  // whatever is left untouched is the earlier result.
  Picture src = source;
  if (src.depth == Depth::Indexed8 && !rule.colour) {
    // Both pictures are widened, each through its own palette, so that the pixels outside the
    // rectangle keep the earlier picture's colours.
    src = asDepth(src, Depth::Rgb24);
    out = asDepth(out, Depth::Rgb24);
  }
  if (src.depth == Depth::Indexed8) {
    // The whole palette is rebuilt from the source's, whatever the rectangle. Pixels outside it
    // may keep their earlier indices but now refer to the new colours.
    for (int i = 0; i < 256; ++i) {
      int rgb[3] = {src.palette[static_cast<std::size_t>(i)], src.palette[static_cast<std::size_t>(256 + i)],
                    src.palette[static_cast<std::size_t>(512 + i)]};
      rule.colour(rgb);
      for (int c = 0; c < 3; ++c) out.palette[static_cast<std::size_t>(256 * c + i)] = rgb[c];
    }
    // The indices are copied unchanged, since the tone change lies entirely in the palette.
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x)
        if (rule.allIndices || (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2)) out.at(x, y) = src.at(x, y);
    return out;
  }
  const bool deep = src.depth == Depth::Rgb48;
  // Rectangle bounds are inclusive, so the last row and column are computed too.
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = rule.wholeRows ? 0 : r.x1; x <= (rule.wholeRows ? src.w - 1 : r.x2); ++x) {
      const int p[3] = {src.at(x, y, 0), src.at(x, y, 1), src.at(x, y, 2)};
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = rule.pixel(p, c, deep);
    }
  return out;
}

// Large enough for several bands of rows, so that "all cores" splits the work.
constexpr int kW = 640, kH = 240;

}  // namespace

TEST(PointTone, EveryRoutineEqualsItsRuleAtEveryDepthOnOneAndAllCores) {
  std::uint32_t seed = 1;
  for (const Rule& rule : rules())
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      // This form replaces the indices as well as the palette, which expected() can't express; the
      // next test covers it.
      if (rule.name == "Grayscale" && depth == Depth::Indexed8) continue;
      const Picture source = randomPicture(kW, kH, depth, ++seed);
      const Picture earlier = randomPicture(kW, kH, depth, ++seed);
      const TaskRectangle part{37, 11, 601, 190, kW, kH};
      // The whole-image run passes no working picture, so its working keeper starts as the source,
      // and the expectation starts from the source too.
      const Picture whole = expected(rule, source, source, wholeOf(source));
      const Picture partial = expected(rule, source, earlier, part);
      // 1 asks for one core and 0 for all of them; both must give exactly the same picture.
      for (int threads : {1, 0}) {
        SCOPED_TRACE(rule.name + " " + (rule.fields.empty() ? "" : rule.fields.back()) + " " + depthName(depth) +
                     " on " + (threads == 1 ? "one core" : "all cores"));
        TaskRun a = runTaskOn(rule.name, blockOf(rule.fields), source, nullptr, wholeOf(source), threads);
        ASSERT_EQ(a.outcome, TaskOutcome::Computed);
        EXPECT_TRUE(pictureOf(*a.working) == whole) << "whole image";
        EXPECT_EQ(a.result, wholeOf(source));
        TaskRun b = runTaskOn(rule.name, blockOf(rule.fields), source, &earlier, part, threads);
        ASSERT_EQ(b.outcome, TaskOutcome::Computed);
        EXPECT_TRUE(pictureOf(*b.working) == partial) << "a rectangle: the rest keeps the earlier result";
        // The reported rectangle stays the requested one, even for gamma, which writes whole rows
        // at 24 and 48 bits.
        EXPECT_EQ(b.result, part);
      }
    }
}

TEST(PointTone, GrayscaleOnAnEightBitImageGivesItsGreyLevelsAsIndicesWithAGreyRamp) {
  // Each index occurs exactly once, at pixel y * 16 + x.
  Picture ramp = filled(16, 16, Depth::Indexed8, [](int x, int y, int) { return y * 16 + x; });
  // The three channels run differently, so a wrong weight or a swapped channel would show. Index
  // 100 is (100, 155, 188), whose grey is 4520 >> 5 = 141.
  for (int i = 0; i < 256; ++i) {
    ramp.palette[static_cast<std::size_t>(i)] = i;                    // red
    ramp.palette[static_cast<std::size_t>(256 + i)] = 255 - i;        // green
    ramp.palette[static_cast<std::size_t>(512 + i)] = (i * 7) & 255;  // blue
  }
  const Picture earlier = randomPicture(16, 16, Depth::Indexed8, 5);
  const TaskRectangle part{2, 3, 9, 12, 16, 16};
  TaskRun run = runTaskOn("Grayscale", ArgumentBlock(), ramp, &earlier, part, 0);
  const Picture out = pictureOf(*run.working);
  ASSERT_EQ(out.depth, Depth::Indexed8);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out.palette[static_cast<std::size_t>(256 * c + i)], i) << "a grey ramp";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int i = y * 16 + x;
      const bool inside = x >= part.x1 && x <= part.x2 && y >= part.y1 && y <= part.y2;
      // Inside the rectangle the index is now the grey level of the source colour; outside, the
      // earlier index remains, although the palette has been replaced by the ramp.
      ASSERT_EQ(out.at(x, y), inside ? grey(i, 255 - i, (i * 7) & 255) : earlier.at(x, y)) << x << "," << y;
    }
}

// The edge cases of the definitions, on a small picture.
TEST(PointTone, EdgeCases) {
  const Picture colours =
      filled(4, 3, Depth::Rgb24, [](int x, int y, int c) { return (x * 70 + y * 40 + c * 90) % 256; });
  // Widening multiplies by 257, so each high byte equals the 24-bit sample and the same levels can
  // be used at both depths.
  const Picture deepColours = asDepth(colours, Depth::Rgb48);
  auto run = [](const std::string& name, std::vector<std::string> fields, const Picture& p) {
    TaskRun r = runTaskOn(name, blockOf(fields), p, nullptr, wholeOf(p), 0);
    // An EXPECT is needed here because the lambda returns a picture, and a fatal ASSERT only works
    // in functions returning void.
    EXPECT_EQ(r.outcome, TaskOutcome::Computed) << name;
    return pictureOf(*r.working);
  };
  auto every = [](const Picture& p, const std::function<bool(int x, int y, int c, int v)>& ok) {
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        for (int c = 0; c < p.channels(); ++c)
          if (!ok(x, y, c, p.at(x, y, c))) return false;
    return true;
  };
  for (const Picture* p : {&colours, &deepColours}) {
    SCOPED_TRACE(depthName(p->depth));
    const int top = p->maxValue();
    EXPECT_TRUE(run("Brightness", {"0"}, *p) == *p);
    EXPECT_TRUE(run("Brightness", {"-20"}, *p) == *p) << "below 0 is taken as 0";
    EXPECT_TRUE(run("Contrast", {"0"}, *p) == *p);
    EXPECT_TRUE(run("Negate", {}, run("Negate", {}, *p)) == *p);
    EXPECT_TRUE(run("Negate", {"1"}, *p) == run("Negate", {}, *p)) << "the Partial box changes nothing";
    // Threshold: 255 (or more) black, -1 white.
    for (const char* level : {"255", "256", "1000"})
      EXPECT_TRUE(every(run("Threshold", {level}, *p), [](int, int, int, int v) { return v == 0; })) << level;
    // Grey levels and samples start at 0, so all of them lie above -1.
    EXPECT_TRUE(every(run("Threshold", {"-1"}, *p), [top](int, int, int, int v) { return v == top; }));
    EXPECT_TRUE(every(run("Threshold", {"-1", "1"}, *p), [top](int, int, int, int v) { return v == top; }));
    // Solarize: -1 keeps every pixel, 255 inverts every one.
    EXPECT_TRUE(run("Solarize", {"-1"}, *p) == *p);
    // The grey is taken from bytes and can't exceed 255, so every pixel meets the "at or below"
    // test and is inverted.
    EXPECT_TRUE(run("Solarize", {"255"}, *p) == run("Negate", {}, *p));
    EXPECT_TRUE(run("Bright Solarize", {"0"}, *p) == *p);
    EXPECT_TRUE(run("Fade", {"0"}, *p) == *p);
  }
  // A pixel whose grey equals the level turns black.
  const Picture flat = filled(2, 1, Depth::Rgb24, [](int x, int, int) { return x == 0 ? 100 : 101; });
  const Picture cut = run("Threshold", {"100"}, flat);
  EXPECT_EQ(cut.at(0, 0, 0), 0);
  EXPECT_EQ(cut.at(1, 0, 0), 255);
  // Gamma: 0 works as 0.1 and 25 as 10; gamma 1 turns 26 and above white and keeps 0.
  const Picture ramp = filled(256, 1, Depth::Rgb24, [](int x, int, int) { return x; });
  EXPECT_TRUE(run("Gamma Adjustment", {"0"}, ramp) == run("Gamma Adjustment", {"0.1"}, ramp));
  EXPECT_TRUE(run("Gamma Adjustment", {"25"}, ramp) == run("Gamma Adjustment", {"10"}, ramp));
  EXPECT_TRUE(run("Gamma Adjustment", {"-3"}, ramp) == run("Gamma Adjustment", {"0.1"}, ramp));
  const Picture unit = run("Gamma Adjustment", {"1"}, ramp);
  EXPECT_EQ(unit.at(0, 0, 0), 0);
  // At gamma 1 the formula is ten times the sample: 26 gives 260, which is cut to 255, while 25
  // would give only about 250.
  for (int x = 26; x < 256; ++x) ASSERT_EQ(unit.at(x, 0, 0), 255) << x;
  // At 48 bits gamma brightens as it does at 24: the high bytes stay within one of the 24-bit result.
  const Picture deepRamp = asDepth(ramp, Depth::Rgb48);
  for (const char* g : {"0.5", "1", "2.2", "4"}) {
    const Picture a = run("Gamma Adjustment", {g}, ramp), b = run("Gamma Adjustment", {g}, deepRamp);
    // The two depths truncate at different points, so one step is allowed. A result of 200.5 is
    // 200 at 24 bits, but 257 * 200.5 truncates to 51528, whose high byte is 201.
    for (int x = 0; x < 256; ++x)
      ASSERT_LE(std::abs((b.at(x, 0, 0) >> 8) - a.at(x, 0, 0)), 1) << "gamma " << g << " at " << x;
  }
  // Brightness 100 takes a mid-grey pixel nearly white.
  const Picture mid = filled(1, 1, Depth::Rgb24, [](int, int, int) { return 128; });
  // The sum is 128 + 128 * 255 / 256 = 255.5, which is cut to 255.
  EXPECT_GE(run("Brightness", {"100"}, mid).at(0, 0, 0), 250);
  // Bright Solarize keeps black at any strength, and middle grey.
  const Picture blackAndGrey = filled(2, 1, Depth::Rgb24, [](int x, int, int) { return x == 0 ? 0 : 128; });
  // Black has nothing to multiply, and grey 128 is at distance 0, so its gain is 0.
  EXPECT_TRUE(run("Bright Solarize", {"100"}, blackAndGrey) == blackAndGrey);
  // Fade 50 moves each channel halfway to the grey level.
  const Picture red = filled(1, 1, Depth::Rgb24, [](int, int, int c) { return c == 0 ? 200 : 0; });
  const Picture halfway = run("Fade", {"50"}, red);
  // The grey of (200, 0, 0) is 68, so red goes to 134 and green to 34.
  EXPECT_EQ(halfway.at(0, 0, 0), (200 + grey(200, 0, 0)) / 2);
  EXPECT_EQ(halfway.at(0, 0, 1), grey(200, 0, 0) / 2);
  // Fade outside 0 to 100 stays in the sample range.
  EXPECT_TRUE(every(run("Fade", {"400"}, colours), [](int, int, int, int v) { return v >= 0 && v <= 255; }));
  EXPECT_TRUE(every(run("Fade", {"-300"}, deepColours), [](int, int, int, int v) { return v >= 0 && v <= 65535; }));
  // Grayscale on an 8-bit ramp: indices equal grey levels.
  const Picture greys = filled(16, 16, Depth::Indexed8, [](int x, int y, int) { return y * 16 + x; });
  // The palette is already the grey ramp, so both the indices and the palette must come back
  // unchanged.
  EXPECT_TRUE(run("Grayscale", {}, greys) == greys);
}

TEST(PointTone, WhichOperationsKeepAnEightBitImageEightBit) {
  const Picture indexed = randomPicture(6, 5, Depth::Indexed8, 9);
  // Besides the operations in rules(), this table includes Equalize and Histogram Equalization,
  // for which only the resulting depth is checked.
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    bool keeps8;
  } cases[] = {
      {"Negate", {}, true},
      {"Threshold", {"100"}, true},
      {"Threshold", {"100", "1"}, true},
      {"Gamma Adjustment", {"2"}, true},
      {"Grayscale", {}, true},
      {"Fade", {"50"}, true},
      {"Equalize", {}, true},
      {"Brightness", {"10"}, false},
      {"Contrast", {"10"}, false},
      {"Solarize", {"100"}, false},
      {"Bright Solarize", {"10"}, false},
      {"Histogram Equalization", {"0", "255"}, false},
  };
  for (const Case& c : cases) {
    TaskRun run = runTaskOn(c.name, blockOf(c.fields), indexed, nullptr, wholeOf(indexed), 0);
    ASSERT_EQ(run.outcome, TaskOutcome::Computed) << c.name;
    // pictureOf() reports the deepest colour plane, so a keeper that gained a 24-bit plane counts
    // as no longer 8-bit.
    EXPECT_EQ(pictureOf(*run.working).depth == Depth::Indexed8, c.keeps8) << c.name;
    // An operation that widens must also widen the task's snapshot of the source, not just the
    // working keeper.
    EXPECT_EQ(pictureOf(*run.source).depth == Depth::Indexed8, c.keeps8) << c.name << ": the source itself";
  }
}

TEST(PointTone, AOneByOneImageRunsEveryLoopOnce) {
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48})
    for (const Rule& rule : rules()) {
      // The seed is fixed, so all rules at one depth see the same pixel.
      const Picture dot = randomPicture(1, 1, depth, 77);
      TaskRun run = runTaskOn(rule.name, blockOf(rule.fields), dot, nullptr, wholeOf(dot), 0);
      EXPECT_EQ(run.outcome, TaskOutcome::Computed) << rule.name << " " << depthName(depth);
      // Grayscale at 8 bits is only checked for its outcome, as expected() would return a 24-bit
      // picture for it.
      if (rule.name != "Grayscale" || depth != Depth::Indexed8) {
        EXPECT_TRUE(pictureOf(*run.working) == expected(rule, dot, dot, wholeOf(dot)))
            << rule.name << " " << depthName(depth);
      }
    }
}
