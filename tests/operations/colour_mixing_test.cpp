// The colour mixing operations against their rules written out plainly, pixel by pixel, and the edge
// cases their definitions name.
#include <gtest/gtest.h>

#include <cmath>

#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/colour_space.h"
#include "image/image_user.h"
#include "picture.h"
#include "platform/testing.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The weights add up to 32, so the shift by 5 gives an equal-channel pixel back unchanged: 255 ·
// 32 >> 5 = 255, and 65535 likewise at 48 bits.
int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }
// Both bounds are tested before the cast, so a real beyond the range of int is not converted.
// Inside the range the fraction is dropped, not rounded: 127.9 gives 127.
int truncClamp(double v, int hi) { return v < 0 ? 0 : v > hi ? hi : static_cast<int>(v); }

// The rule of one operation: the working picture after a run over the rectangle, from the source (at
// the depth the routine reads) and the working picture before.
using Reference = std::function<Picture(const Picture& source, Picture out, const TaskRectangle& r)>;

// Works in reals from 0 to 1 whatever the depth: each channel is divided by the largest sample,
// shifted as hue, saturation and lightness, and scaled back. The rectangle's corners are
// inclusive, here and in the other references.
Picture hueReference(float dh, float ds, float dl, const Picture& src, Picture out, const TaskRectangle& r) {
  const double top = src.maxValue();
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      double h = 0, s = 0, l = 0, rgb[3];
      RGB_to_HSL(src.at(x, y, 0) / top, src.at(x, y, 1) / top, src.at(x, y, 2) / top, &h, &s, &l);
      // Hue is a fraction of a full turn, so dh = 1 is half a turn. With dh from -1 to 1 the shift
      // is at most 0.5, which is why one wrap in either direction is enough.
      h = h + 0.5 * dh;
      if (h < 0) h += 1;
      else if (h >= 1) h -= 1;
      // The change is relative to the pixel's own value: s = 0.5 with ds = -0.4 becomes 0.3. A
      // saturation of 0 stays 0, so greys stay grey whatever ds is.
      s = s + s * ds;
      if (s < 0) s = 0;
      if (s >= 1) s = 1;
      l = l + l * dl;
      if (l < 0) l = 0;
      if (l >= 1) l = 1;
      HSL_to_RGB(h, s, l, &rgb[0], &rgb[1], &rgb[2]);
      // Truncation after the trip through HSL can lose one step when the real lands just below a
      // whole number; EdgeCases allows for that.
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = truncClamp(rgb[c] * top, src.maxValue());
    }
  return out;
}

// off holds an x, y pair for each channel in the order red, green, blue. The pair says where the
// channel is read from, so a positive x moves that channel's picture to the left.
Picture offcolorReference(const int off[6], const Picture& src, Picture out, const TaskRectangle& r) {
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x)
      for (int c = 0; c < 3; ++c) {
        // The sum is taken in 64 bits because offsets reach both ends of int: x = 1 plus
        // 2147483647 would overflow an int before the bounds test could reject it.
        const long long sx = x + static_cast<long long>(off[2 * c]), sy = y + static_cast<long long>(off[2 * c + 1]);
        const bool in = sx >= 0 && sx < src.w && sy >= 0 && sy < src.h;
        // A position outside the source gives 0 in that channel alone; nothing wraps round or
        // repeats the edge.
        out.at(x, y, c) = in ? src.at(static_cast<int>(sx), static_cast<int>(sy), c) : 0;
      }
  return out;
}

// The seed fixes three weights for the whole picture, so the rectangle has no influence on them.
// Order matters: the first draw picks the branch, the next two give the fractions, and a swap
// would yield other weights from the same seed.
Picture psychedelicReference(int seed, const Picture& src, Picture out, const TaskRectangle& r) {
  // A negative seed is taken modulo 2^32, so -5 becomes 4294967291.
  Random15 random(static_cast<std::uint32_t>(seed));
  auto fraction = [&random] { return (random.next() % 4096) / 4096.0; };
  const int k = random.next() % 3;
  float a = 0, b = 0, c = 0;
  // The weights need not add up to 1. With both fractions 0.5, a = 0.5, b = 0.25 and c = 0.75, a
  // sum of 1.5. The other two branches are the same rule with the roles rotated.
  if (k == 0) {
    a = static_cast<float>(fraction());
    b = static_cast<float>(fraction() * (1 - a));
    c = 1 - b;
  } else if (k == 1) {
    b = static_cast<float>(fraction());
    c = static_cast<float>(fraction() * (1 - b));
    a = 1 - c;
  } else {
    c = static_cast<float>(fraction());
    a = static_cast<float>(fraction() * (1 - c));
    b = 1 - a;
  }
  const int mask = src.maxValue();
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      const float R = static_cast<float>(src.at(x, y, 0)), G = static_cast<float>(src.at(x, y, 1)),
                  B = static_cast<float>(src.at(x, y, 2));
      // Each row uses the same weights rotated by one place. Sums above the largest sample wrap
      // through the mask instead of clamping: white at 24 bits with weights 0.5, 0.25 and 0.75
      // gives 382, and 382 & 255 = 126.
      out.at(x, y, 0) = static_cast<int>(R * a + G * b + B * c) & mask;
      out.at(x, y, 1) = static_cast<int>(R * b + G * c + B * a) & mask;
      out.at(x, y, 2) = static_cast<int>(R * c + G * a + B * b) & mask;
    }
  return out;
}

// With the polarity meaning the same at both depths: inverted when p = 0.
Picture equateReference(int m, int p, const Picture& src, Picture out, const TaskRectangle& r) {
  // Worked at 24 bits: pixel (100, 50, 20) has grey 62, so v = 193 and d = 93, 143, 173. With m =
  // 0, p = 1 that is the result; p = 0 gives 162, 112, 82. With m = 1, p = 0 those three fold into
  // one grey, and the pixel becomes (0, 124, 0).
  const int top = src.maxValue();
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      const int v = top - grey(src.at(x, y, 0), src.at(x, y, 1), src.at(x, y, 2));
      int ch[3];
      for (int c = 0; c < 3; ++c) {
        int d = v - src.at(x, y, c);
        // A channel brighter than v would give a negative difference; it counts as 0, which p = 0
        // later turns into the full value.
        d = d < 0 ? 0 : d > top ? top : d;
        if (m == 0) {
          ch[c] = d;
          if (p == 0) ch[c] = top - ch[c];
        } else {
          // The two branches start from opposite values and flip on opposite tests, so both end
          // with d for a nonzero p and top - d for p = 0.
          ch[c] = top - d;
          if (p != 0) ch[c] = top - ch[c];
        }
      }
      // The grey is taken from the three finished channels, after the polarity; only then are red
      // and blue cleared.
      if (m != 0) {
        const int g = grey(ch[0], ch[1], ch[2]);
        ch[0] = ch[2] = 0;
        ch[1] = g;
      }
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = ch[c];
    }
  return out;
}

// The factor table as the definition builds it: w · h × 3 reals in pixel order from the generator.
std::vector<float> flickerTable(Random15& random, int w, int h, int t, int f, float v) {
  // The generator comes in by reference and is left just after the last draw, which callers use to
  // predict what follows. A pixel takes three draws when f is nonzero and one when f is 0, so the
  // number and order of draws are part of the rule.
  auto fraction = [&random] { return (random.next() % 4096) / 4096.0; };
  std::vector<float> table;
  const float q = static_cast<float>(t) / 100.0f;
  for (int i = 0; i < w * h; ++i) {
    const int k = random.next() % 3;
    float r[3];
    if (f != 0) {
      // With t = 40 and both fractions 0.5: x = 0.2, y = 0.1, z = 0.3, so k = 0 gives the factors
      // 0.8, 0.9, 0.7 and k = 1 gives 0.7, 0.8, 0.9. A t above 100 can push factors below 0.
      const float x = static_cast<float>(fraction() * q);
      const float y = static_cast<float>(fraction() * (q - x));
      float z = q - y;
      if (z < 0) z = 0;
      if (k == 0) r[0] = 1 - x, r[1] = 1 - y, r[2] = 1 - z;
      if (k == 1) r[0] = 1 - z, r[1] = 1 - x, r[2] = 1 - y;
      if (k == 2) r[0] = 1 - y, r[1] = 1 - z, r[2] = 1 - x;
    } else {
      // Two channels get v and the one picked by k gets 1 - q. With v = 1 one channel is dimmed;
      // with v = 0 it is the only one left.
      r[0] = r[1] = r[2] = v;
      r[k] = 1 - q;
    }
    table.insert(table.end(), r, r + 3);
  }
  return table;
}

// Whole rows, into a 24-bit picture whatever the source.
Picture flickerApply(const std::vector<float>& table, const Picture& src, Picture out, const TaskRectangle& r) {
  // The picture outside the redrawn rows is kept, but it too has to be brought to 24 bits for the
  // comparison.
  out = asDepth(out, Depth::Rgb24);
  // Only the rectangle's rows count; x1 and x2 are ignored. The table is indexed by the position
  // in the full picture, so a partial run meets the same factors as a whole one.
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = 0; x < src.w; ++x)
      for (int c = 0; c < 3; ++c) {
        const float k = table[static_cast<std::size_t>((y * src.w + x) * 3 + c)];
        const int v = static_cast<int>(static_cast<float>(src.at(x, y, c)) * k);
        // A 48-bit sample is multiplied at full depth and loses its low byte afterwards: 32768 ·
        // 0.5 = 16384, >> 8 = 64. The mask keeps the low eight bits of a negative product, so -10
        // becomes 246.
        out.at(x, y, c) = src.depth == Depth::Rgb48 ? (v >> 8) & 255 : v & 255;
      }
  return out;
}

// The name and fields go to the operation as they are; the reference must carry the same values
// already parsed.
struct Case {
  std::string name;
  std::vector<std::string> fields;
  Reference reference;
};

std::vector<Case> cases() {
  std::vector<Case> v;
  auto hue = [](float dh, float ds, float dl) {
    return [=](const Picture& s, Picture o, const TaskRectangle& r) { return hueReference(dh, ds, dl, s, o, r); };
  };
  v.push_back({"Hue and Saturation", {"0.3", "-0.4", "0.25"}, hue(0.3f, -0.4f, 0.25f)});
  v.push_back({"Hue and Saturation", {"-0.9", "0.8", "-0.5"}, hue(-0.9f, 0.8f, -0.5f)});
  v.push_back({"Hue and Saturation", {"0.5"}, hue(0.5f, 0, 0)});  // missing fields are 0
  // Static, because the lambda uses the array without capturing it and runs after cases() has
  // returned.
  static const int kOffsets[6] = {5, -3, -7, 2, 0, 11};
  v.push_back({"Offcolor",
               {"5", "-3", "-7", "2", "0", "11"},
               [](const Picture& s, Picture o, const TaskRectangle& r) { return offcolorReference(kOffsets, s, o, r); }});
  // The smallest int is written as a difference because 2147483648 does not fit an int literal.
  // Red and green fall wholly outside the source and come out black, while blue is read one column
  // left and one row down.
  static const int kFar[6] = {2147483647, 0, 0, -2147483647 - 1, -1, 1};
  v.push_back({"Offcolor",
               {"2147483647", "0", "0", "-2147483648", "-1", "1"},
               [](const Picture& s, Picture o, const TaskRectangle& r) { return offcolorReference(kFar, s, o, r); }});
  for (int seed : {1, 77, -5})
    v.push_back({"Psychedelic", {std::to_string(seed)}, [seed](const Picture& s, Picture o, const TaskRectangle& r) {
                   return psychedelicReference(seed, s, o, r);
                 }});
  for (int m : {0, 1})
    for (int p : {0, 1})
      v.push_back({"Equate Exposure", {std::to_string(m), std::to_string(p)},
                   [m, p](const Picture& s, Picture o, const TaskRectangle& r) { return equateReference(m, p, s, o, r); }});
  return v;
}

constexpr int kW = 300, kH = 250;

// Runs the operation on a source of the depth and compares with the reference, whole and in part.
void compareWithReference(const std::string& name, const std::vector<std::string>& fields, Depth depth,
                          const std::function<Picture(const Picture&, Picture, const TaskRectangle&)>& reference,
                          std::uint32_t seed) {
  // Two seeds are used up here, seed and seed + 1, so callers step by 2 to get fresh pictures each
  // time.
  const Picture source = randomPicture(kW, kH, depth, seed);
  const Picture earlier = randomPicture(kW, kH, depth, seed + 1);
  // An indexed source is expected to be processed as 24-bit colour, so its references are computed
  // at that depth.
  const Depth read = depth == Depth::Indexed8 ? Depth::Rgb24 : depth;
  const TaskRectangle part{37, 11, 251, 190, kW, kH};
  const Picture whole = reference(asDepth(source, read), asDepth(source, read), wholeOf(source));
  // Starting from the earlier picture makes an error visible both ways: a pixel written outside
  // the rectangle, or one left unwritten inside it.
  const Picture partial = reference(asDepth(source, read), asDepth(earlier, read), part);
  for (int threads : {1, 0}) {
    SCOPED_TRACE(name + " " + (fields.empty() ? "" : fields[0]) + " " + depthName(depth) + " on " +
                 (threads == 1 ? "one core" : "all cores"));
    TaskRun a = runTaskOn(name, ArgumentBlock::fromFields(fields), source, nullptr, wholeOf(source), threads);
    // A fatal check, since the working picture is dereferenced next. It leaves this helper only;
    // the calling test goes on with its next case.
    ASSERT_EQ(a.outcome, TaskOutcome::Computed);
    EXPECT_TRUE(pictureOf(*a.working) == whole) << "whole image";
    EXPECT_EQ(a.result, wholeOf(source));
    TaskRun b = runTaskOn(name, ArgumentBlock::fromFields(fields), source, &earlier, part, threads);
    ASSERT_EQ(b.outcome, TaskOutcome::Computed);
    EXPECT_TRUE(pictureOf(*b.working) == partial) << "a rectangle: the rest keeps the earlier result";
    // The reported rectangle is expected to be the requested one, also for the flicker operations,
    // whose pixels change over whole rows.
    EXPECT_EQ(b.result, part);
  }
}

}  // namespace

TEST(ColourMixing, EveryRoutineEqualsItsRuleAtEveryDepthOnOneAndAllCores) {
  std::uint32_t seed = 10;
  for (const Case& c : cases())
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      compareWithReference(c.name, c.fields, depth, c.reference, seed += 2);
    }
}

TEST(ColourMixing, FlickerAndPixelDrawEqualTheirFactorTableAndGoOnWithTheGenerator) {
  // t, f and v are the arguments flickerTable needs to model the given fields. Pixel Draw has a
  // single field, the percentage, and corresponds to f = 0 with v = 0.
  struct FlickerCase {
    std::string name;
    std::vector<std::string> fields;
    int t, f;
    float v;
  } flickers[] = {{"Flicker", {"1", "40"}, 40, 1, 1.0f},
                  {"Flicker", {"0", "65"}, 65, 0, 1.0f},
                  {"Pixel Draw", {"30"}, 30, 0, 0.0f},
                  {"Flicker", {"1", "250"}, 250, 1, 1.0f}};  // out of range: factors below 0 keep the low bits
  std::uint32_t seed = 40;
  for (const FlickerCase& c : flickers)
    for (Depth depth : {Depth::Rgb24, Depth::Rgb48}) {
      // Made anew for each depth, so both depths are checked against the same table; the draws do
      // not depend on the samples.
      Random15 start(1);  // the generator of a task that nothing seeded
      const std::vector<float> table = flickerTable(start, kW, kH, c.t, c.f, c.v);
      compareWithReference(c.name, c.fields, depth,
                           [&table](const Picture& s, Picture o, const TaskRectangle& r) {
                             TaskRectangle rows = r;
                             return flickerApply(table, s, o, rows);
                           },
                           seed += 2);
      // The generator goes on after the draws of every pixel.
      const Picture source = randomPicture(kW, kH, depth, 3);
      TaskRun run = runTaskOn(c.name, ArgumentBlock::fromFields(c.fields), source, nullptr, wholeOf(source), 0);
      // flickerTable has already moved start past its draws: 300 · 250 · 3 = 225000 with f = 1,
      // 75000 with f = 0. The copy keeps start itself in place, as next() advances the generator.
      Random15 after = start;
      EXPECT_EQ(run.random.next(), after.next()) << c.name;
      EXPECT_EQ(run.working->raw48(), nullptr) << "a 24-bit result only";
    }
}

TEST(ColourMixing, TheGeneratorMovesOnByManyDrawsAtOnce) {
  // Zero must leave the generator where it is. Comparing the value after the jump shows that
  // discard(n) lands in the same place as n single steps.
  for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
    Random15 stepped(99), jumped(99);
    for (std::uint64_t k = 0; k < n; ++k) stepped.next();
    jumped.discard(n);
    EXPECT_EQ(stepped.next(), jumped.next()) << n;
  }
}

TEST(ColourMixing, EdgeCases) {
  auto run = [](const std::string& name, const std::vector<std::string>& fields, const Picture& p) {
    TaskRun r = runTaskOn(name, ArgumentBlock::fromFields(fields), p, nullptr, wholeOf(p), 0);
    EXPECT_EQ(r.outcome, TaskOutcome::Computed) << name;
    return pictureOf(*r.working);
  };
  {
    // No shift gives each colour back, a channel at most one lower; grey stays grey, black black.
    const Picture p = randomPicture(64, 32, Depth::Rgb24, 5);
    const Picture out = run("Hue and Saturation", {"0", "0", "0"}, p);
    // The one step lower comes from the truncation on the way back from HSL, so the result may
    // never be above the source.
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
      ASSERT_LE(out.samples[i], p.samples[i]);
      ASSERT_GE(out.samples[i], p.samples[i] - 1);
    }
    Picture colours = filled(4, 1, Depth::Rgb24, [](int x, int, int c) {
      const int rgb[4][3] = {{255, 0, 0}, {128, 128, 128}, {0, 0, 0}, {0, 0, 255}};
      return rgb[x][c];
    });
    // A shift of 1 is half a turn. Red goes from hue 0 to 0.5, cyan; blue from 2/3 to 7/6, which
    // wraps to 1/6, yellow. Thirds are not exact in binary, hence the tolerance on blue's green
    // channel.
    const Picture turned = run("Hue and Saturation", {"1", "0", "0"}, colours);
    EXPECT_EQ((std::vector<int>(turned.samples.begin(), turned.samples.begin() + 3)), (std::vector<int>{0, 255, 255}))
        << "red becomes cyan";
    EXPECT_EQ((std::vector<int>(turned.samples.begin() + 3, turned.samples.begin() + 6)),
              (std::vector<int>{128, 128, 128}));
    EXPECT_EQ((std::vector<int>(turned.samples.begin() + 6, turned.samples.begin() + 9)), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(turned.at(3, 0, 0), 255) << "blue becomes yellow, a channel possibly one lower";
    EXPECT_GE(turned.at(3, 0, 1), 254);
    EXPECT_EQ(turned.at(3, 0, 2), 0);
  }
  {
    const Picture p = randomPicture(20, 6, Depth::Rgb24, 6);
    EXPECT_TRUE(run("Offcolor", {"0", "0", "0", "0", "0", "0"}, p) == p);
    const Picture shifted = run("Offcolor", {"5", "0", "0", "0", "0", "0"}, p);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x) {
        // Red is read five columns to the right, so in a width of 20 the last five columns have no
        // source and turn black.
        ASSERT_EQ(shifted.at(x, y, 0), x < 15 ? p.at(x + 5, y, 0) : 0);
        ASSERT_EQ(shifted.at(x, y, 1), p.at(x, y, 1));
      }
  }
  {
    const Picture p = randomPicture(40, 20, Depth::Rgb24, 7);
    EXPECT_TRUE(run("Psychedelic", {"123"}, p) == run("Psychedelic", {"123"}, p)) << "the seed decides the mix";
    EXPECT_FALSE(run("Psychedelic", {"123"}, p) == run("Psychedelic", {"124"}, p));
    // Pure red, green and blue show the three weights, each channel a rotation of the others.
    Picture primaries = filled(3, 1, Depth::Rgb24, [](int x, int, int c) { return x == c ? 200 : 0; });
    // Red shows the weights as (a, b, c), green as (b, c, a) and blue as (c, a, b). No weight
    // exceeds 1, so 200 times a weight stays below 256 and the mask does not disturb the
    // comparison.
    const Picture m = run("Psychedelic", {"9"}, primaries);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(m.at(0, 0, c), m.at(1, 0, (c + 2) % 3));
      EXPECT_EQ(m.at(0, 0, c), m.at(2, 0, (c + 1) % 3));
    }
  }
  {
    // White: v = 0, d = 0; polarity 1 keeps it, 0 inverts it; the same at 48 bits.
    for (Depth depth : {Depth::Rgb24, Depth::Rgb48}) {
      const int top = depth == Depth::Rgb48 ? 65535 : 255;
      const Picture white = filled(2, 2, depth, [top](int, int, int) { return top; });
      EXPECT_EQ(run("Equate Exposure", {"0", "1"}, white).samples, std::vector<int>(12, 0)) << depthName(depth);
      EXPECT_EQ(run("Equate Exposure", {"0", "0"}, white).samples, std::vector<int>(12, top)) << depthName(depth);
      const Picture green = run("Equate Exposure", {"1", "0"}, white);
      EXPECT_EQ(green.at(0, 0, 0), 0);
      EXPECT_EQ(green.at(0, 0, 1), grey(top, top, top));
      EXPECT_EQ(run("Equate Exposure", {"1", "1"}, white).at(0, 0, 1), 0);
    }
    // A 48-bit copy gives its 24-bit result, not the negative of it.
    const Picture p = randomPicture(32, 8, Depth::Rgb24, 8);
    for (const char* polarity : {"0", "1"}) {
      const Picture narrow = run("Equate Exposure", {"1", polarity}, p);
      const Picture deep = run("Equate Exposure", {"1", polarity}, asDepth(p, Depth::Rgb48));
      // The deep run rounds its grey at 16 bits and drops the low byte last, so small differences
      // from the narrow run are expected.
      for (std::size_t i = 0; i < narrow.samples.size(); ++i)
        ASSERT_NEAR(deep.samples[i] >> 8, narrow.samples[i], 2) << polarity << " at " << i;
    }
  }
  {
    const Picture p = randomPicture(30, 10, Depth::Rgb24, 9);
    EXPECT_TRUE(run("Flicker", {"1", "0"}, p) == p) << "percent 0: every factor 1";
    EXPECT_TRUE(run("Flicker", {"0", "0"}, p) == p);
    // At 0 percent the picked channel has factor 1 and the other two 0, so whatever survives must
    // equal the source exactly.
    const Picture drawn = run("Pixel Draw", {"0"}, p);
    for (int i = 0; i < 300; ++i) {
      int kept = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = drawn.samples[static_cast<std::size_t>(3 * i + c)];
        if (v != 0) {
          ASSERT_EQ(v, p.samples[static_cast<std::size_t>(3 * i + c)]);
          ++kept;
        }
      }
      // At most one, not exactly one: the surviving channel may be 0 in the source and then cannot
      // be told from a cleared one.
      ASSERT_LE(kept, 1) << "one channel survives";
    }
  }
}

namespace {

// Puts a library and a command handler of its own behind the global pointers for each test, so
// that an image_user can run operations through events instead of a direct runTaskOn call.
class FlickerUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    registerOperationEventHandlers(exec);
  }
  void TearDown() override {
    // Events and tasks must drain before the pointers are cleared, because they may still use the
    // handler and the library. Both objects are destroyed after TearDown, so pointers left set
    // would dangle.
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    _exec = nullptr;
    _library = nullptr;
  }
  // Pumps events until the user has no open requests and the queue is empty. Results may be read
  // from the target only after this.
  bool idle(image_user& u) {
    return pf::test::pump([&] { return u.requestCount() == 0 && pendingEventCount() == 0; });
  }
  library lib;
  TaskCommandHandler exec;
  forsoka board;
};

}  // namespace

TEST_F(FlickerUsers, APartialRerunKeepsTheFactorsAndANewBindingDrawsNewOnes) {
  const int w = 24, h = 16;
  auto source = keeperOf(randomPicture(w, h, Depth::Rgb24, 50));
  auto target = keeperOf(randomPicture(w, h, Depth::Rgb24, 51));
  source->otherUsersPlusPlus();
  target->otherUsersPlusPlus();
  image_user user;
  user.setMultitasking(0);
  source->registerMe(&user);
  // A separate copy taken before the first perform, so it stands where the operation's own draws
  // will begin and can predict its table.
  Random15 generator = user.random();
  const std::vector<float> first = flickerTable(generator, w, h, 60, 1, 1.0f);
  user.perform("Flicker", source.get(), target.get(), ArgumentBlock::fromFields({"1", "60"}));
  ASSERT_TRUE(idle(user));
  // The target passed in gives the size and depth only: the rectangle covers the whole picture, so
  // every sample is overwritten and the check does not compare the target with itself.
  EXPECT_TRUE(pictureOf(*target) == flickerApply(first, pictureOf(*source), pictureOf(*target), wholeOf(pictureOf(*source))));

  // A stroke over a few rows: those rows are redrawn with the same factors.
  Bytes& s = *source->mutableRaw24();
  // Inverts rows 5 to 8 over their full width, 3 · 24 bytes a row, so bytes 360 to 647. The
  // announced rectangle spans only columns 2 to 10, yet the whole rows must be redrawn for the
  // comparison below to hold.
  for (int i = 3 * w * 5; i < 3 * w * 9; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - s[static_cast<std::size_t>(i)]);
  source->putRaster(static_cast<UserObserver*>(nullptr), 2, 5, 10, 8);
  ASSERT_TRUE(idle(user));
  const Picture changed = pictureOf(*source);
  EXPECT_TRUE(pictureOf(*target) == flickerApply(first, changed, pictureOf(*target), wholeOf(changed)));

  // Bound again: new factors, from where the generator stands.
  const std::vector<float> second = flickerTable(generator, w, h, 60, 1, 1.0f);
  user.perform("Flicker", source.get(), target.get(), ArgumentBlock::fromFields({"1", "60"}));
  ASSERT_TRUE(idle(user));
  // Were the tables equal, the next check could not tell a new binding from reused factors.
  EXPECT_NE(first, second);
  EXPECT_TRUE(pictureOf(*target) == flickerApply(second, changed, pictureOf(*target), wholeOf(changed)));
  // The user is declared after the source and so destroyed before it; it has to be taken off the
  // source's list first.
  source->unregisterMe(&user);
}

// Sixteen operations run on five field blocks at three depths. The pixel values are left open,
// since only completion and a 9 by 7 result are required for missing, unparsable or extreme
// fields.
TEST(ColourPairFamilies, MissingAndExtremeFieldsComputeAPictureOfTheSourcesSize) {
  const char* const names[] = {"Hue and Saturation", "Offcolor", "Psychedelic", "Equate Exposure", "Flicker",
                               "Pixel Draw", "Shine", "Strip Screen", "Disolve", "Disolve Blurred",
                               "Highlight Difference", "Similarity", "Streak", "Halo", "Emboss (Classic)",
                               "AntiAlias"};
  // Pass counts stay small: every pass costs its time.
  const std::vector<std::vector<std::string>> blocks = {
      {},
      std::vector<std::string>(10, "nan"),
      {"2147483647", "3", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647",
       "2147483647", "2147483647"},
      {"-2147483648", "-2147483648", "-2147483648", "-2147483648", "-2147483648", "-2147483648", "-2147483648",
       "-2147483648", "-2147483648", "-2147483648"},
      {"3e38", "2", "-3e38", "3e38", "1", "3e38", "-3e38", "1", "3e38", "3e38"},
  };
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48})
    for (const char* name : names)
      for (const auto& fields : blocks) {
        const Picture p = randomPicture(9, 7, depth, 300);
        TaskRun t = runTaskOn(name, fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields), p, nullptr,
                              wholeOf(p), 0);
        SCOPED_TRACE(std::string(name) + " " + depthName(depth) + " " + (fields.empty() ? "no fields" : fields[0]));
        EXPECT_EQ(t.outcome, TaskOutcome::Computed);
        const Picture out = pictureOf(*t.working);
        EXPECT_EQ(out.w, 9);
        EXPECT_EQ(out.h, 7);
        EXPECT_FALSE(out.samples.empty());
      }
}
