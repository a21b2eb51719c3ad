// The iterative pair filters against their passes written out plainly, and the edge cases their
// definitions name.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The threshold as the definition computes it, for 8-bit samples.
long long thresholdOf(int t) { return static_cast<long long>(std::trunc(t * 2.55 * t * 3)); }

// The definition: two buffers of the source, the passes from one into the other, then the last
// output as the whole working picture. At 48 bits the threshold is scaled by 257².
Picture pairReference(const std::string& name, int passes, int t, float blur, const Picture& src,
                      const TaskRectangle& r) {
  const bool smaller = name == "Disolve" || name == "Similarity";
  const bool keepUnchosen = name == "Disolve" || name == "Disolve Blurred";
  const int top = src.maxValue();
  const long long scale = src.depth == Depth::Rgb48 ? 66049 : 1;
  const long long T = thresholdOf(t) > LLONG_MAX / scale ? LLONG_MAX : thresholdOf(t) * scale;
  int y1 = r.y1, y2 = r.y2;
  if (name == "Disolve Blurred") y1 = std::max(y1 - passes, 0), y2 = std::min(y2 + passes, src.h - 1);
  Picture in = src, out = src;
  for (int n = 0; n < passes; ++n) {
    for (int y = std::max(y1, 1); y <= std::min(src.h - 2, y2); ++y)
      for (int x = std::max(r.x1, 1); x <= std::min(src.w - 2, r.x2); ++x) {
        const int pairs[4][4] = {{x, y - 1, x, y + 1}, {x + 1, y - 1, x - 1, y + 1}, {x - 1, y, x + 1, y},
                                 {x - 1, y - 1, x + 1, y + 1}};
        long long best = T;
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
          long long d = 0;
          for (int c = 0; c < 3; ++c) {
            const long long e = in.at(pairs[k][0], pairs[k][1], c) - in.at(pairs[k][2], pairs[k][3], c);
            d += e * e;
          }
          if (smaller ? d < best : d > best) best = d, chosen = k;
        }
        for (int c = 0; c < 3; ++c) {
          const int cv = in.at(x, y, c);
          int& o = out.at(x, y, c);
          if (chosen < 0) {
            o = keepUnchosen ? cv : 0;
            continue;
          }
          const int p = in.at(pairs[chosen][0], pairs[chosen][1], c), q = in.at(pairs[chosen][2], pairs[chosen][3], c);
          if (name == "Disolve" || (name == "Disolve Blurred" && (chosen == 0 || chosen == 2))) {
            o = (p + cv + q) / 3;
          } else if (name == "Disolve Blurred") {
            const float k = 1 + blur, outer = 1 - blur / 2;
            const float v = (outer * p + k * cv + outer * q) / 3;
            o = v < 0 ? 0 : v > top ? top : static_cast<int>(v);
          } else {
            const double v = (p + cv + q) * static_cast<double>(1.05f) / 3;
            o = v > top ? top : static_cast<int>(v);
          }
        }
      }
    std::swap(in, out);
  }
  return in;
}

const char* const kNames[] = {"Disolve", "Disolve Blurred", "Highlight Difference", "Similarity"};

std::vector<std::string> fields(const std::string& name, int t, int passes, int blur) {
  std::vector<std::string> v{std::to_string(t), std::to_string(passes)};
  if (name == "Disolve Blurred") v.push_back(std::to_string(blur));
  return v;
}

Picture run(const std::string& name, const std::vector<std::string>& f, const Picture& p, const TaskRectangle& r,
            int threads = 0) {
  TaskRun t = runTaskOn(name, ArgumentBlock::fromFields(f), p, nullptr, r, threads);
  EXPECT_EQ(t.outcome, TaskOutcome::Computed) << name;
  EXPECT_EQ(t.result, r) << name;
  return pictureOf(*t.working);
}

}  // namespace

TEST(PairFilters, EveryFilterEqualsItsPassesAtEveryDepthOnOneAndAllCores) {
  struct Setting {
    int t, passes, blur;
  } settings[] = {{20, 1, 50}, {40, 3, 120}, {7, 2, 250}, {0, 2, 0},
                  {10000000, 1, 50}};  // a threshold far above every distance, even scaled to 16 bits
  std::uint32_t seed = 100;
  for (const char* name : kNames)
    for (const Setting& s : settings)
      for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
        // Smooth areas beside noise, so that pairs below and above the threshold both occur.
        Picture source = randomPicture(160, 120, depth, ++seed);
        const int top = source.maxValue();
        for (int y = 0; y < 120; ++y)
          for (int x = 0; x < 80; ++x)
            if (depth != Depth::Indexed8)
              for (int c = 0; c < 3; ++c) source.at(x, y, c) = (x * 3 + y + c * 20) * top / 600 + source.at(x, y, c) % 4;
        const Picture read = asDepth(source, depth == Depth::Indexed8 ? Depth::Rgb24 : depth);
        const float blur = static_cast<float>(s.blur / 100.0);
        for (const TaskRectangle& r : {wholeOf(source), TaskRectangle{10, 20, 150, 70, 160, 120}}) {
          const Picture want = pairReference(name, s.passes, s.t, blur, read, r);
          for (int threads : {1, 0}) {
            SCOPED_TRACE(std::string(name) + " t " + std::to_string(s.t) + " passes " + std::to_string(s.passes) + " " +
                         depthName(depth) + (threads == 1 ? " one core" : " all cores") + (r.x1 ? " part" : " whole"));
            EXPECT_TRUE(run(name, fields(name, s.t, s.passes, s.blur), source, r, threads) == want);
          }
        }
      }
}

TEST(PairFilters, TheThresholdTableAndFlatPictures) {
  EXPECT_EQ(thresholdOf(1), 7);
  EXPECT_EQ(thresholdOf(5), 191);
  // A flat picture: similarity brightens by the single-precision 1.05, highlighting turns black.
  for (int v : {100, 200}) {
    const Picture flat = filled(12, 9, Depth::Rgb24, [v](int, int, int) { return v; });
    const Picture similar = run("Similarity", {"10", "1"}, flat, wholeOf(flat));
    const Picture highlighted = run("Highlight Difference", {"10", "1"}, flat, wholeOf(flat));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool outer = x == 0 || y == 0 || x == 11 || y == 8;
        ASSERT_EQ(similar.at(x, y, 1), outer ? v : v == 100 ? 104 : 209);
        ASSERT_EQ(highlighted.at(x, y, 1), outer ? v : 0);
      }
  }
}

TEST(PairFilters, NoPassesCopyTheSourceAndTheOuterRowsAndColumnsStay) {
  for (const char* name : kNames) {
    const Picture p = randomPicture(20, 15, Depth::Rgb24, 120);
    EXPECT_TRUE(run(name, fields(name, 30, 0, 50), p, wholeOf(p)) == p) << name;
    EXPECT_TRUE(run(name, fields(name, 30, -4, 50), p, wholeOf(p)) == p) << name << ": a negative count is 0";
    const Picture many = run(name, fields(name, 30, 9, 50), p, wholeOf(p));
    for (int x = 0; x < 20; ++x)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(many.at(x, 0, c), p.at(x, 0, c));
        ASSERT_EQ(many.at(x, 14, c), p.at(x, 14, c));
      }
    for (int y = 0; y < 15; ++y)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(many.at(0, y, c), p.at(0, y, c));
        ASSERT_EQ(many.at(19, y, c), p.at(19, y, c));
      }
    const Picture tiny = randomPicture(2, 7, Depth::Rgb24, 121);
    EXPECT_TRUE(run(name, fields(name, 30, 3, 50), tiny, wholeOf(tiny)) == tiny) << name << ": nothing inside";
  }
  // Threshold 0: "Disolve" never selects a pair, "Similarity" blackens every inner pixel.
  const Picture p = randomPicture(10, 10, Depth::Rgb24, 122);
  EXPECT_TRUE(run("Disolve", {"0", "3"}, p, wholeOf(p)) == p);
  EXPECT_EQ(run("Similarity", {"0", "1"}, p, wholeOf(p)).at(4, 4, 0), 0);
}

TEST(PairFilters, TiesGoToThePairExaminedFirst) {
  // Every pair of the middle pixel at the same distance: the vertical pair is averaged.
  Picture p = filled(3, 3, Depth::Rgb24, [](int, int, int) { return 0; });
  auto set = [&p](int x, int y, int v) {
    for (int c = 0; c < 3; ++c) p.at(x, y, c) = v;
  };
  set(1, 1, 90);
  set(1, 0, 30), set(1, 2, 60);   // vertical: 30 apart
  set(2, 0, 120), set(0, 2, 90);  // rising diagonal: 30 apart
  set(0, 1, 0), set(2, 1, 30);    // horizontal: 30 apart
  set(0, 0, 200), set(2, 2, 230); // falling diagonal: 30 apart
  const Picture out = run("Disolve", {"50", "1"}, p, wholeOf(p));
  EXPECT_EQ(out.at(1, 1, 0), (30 + 90 + 60) / 3);
}

TEST(PairFilters, AFortyEightBitCopySelectsThePairsOfItsPicture) {
  // The threshold meets squared 16-bit distances scaled by 257²: a 48-bit copy of a picture averages
  // the same pairs in a pass over it, so its result is its 24-bit result within rounding.
  Picture p = randomPicture(40, 30, Depth::Rgb24, 130);
  for (int& s : p.samples) s = 100 + s % 24;
  for (const char* name : kNames) {
    const Picture narrow = run(name, fields(name, 6, 1, 60), p, wholeOf(p));
    const Picture deep = run(name, fields(name, 6, 1, 60), asDepth(p, Depth::Rgb48), wholeOf(p));
    int differing = 0;
    for (std::size_t i = 0; i < narrow.samples.size(); ++i) differing += std::abs((deep.samples[i] >> 8) - narrow.samples[i]) > 2;
    EXPECT_EQ(differing, 0) << name;
  }
}

TEST(PairFilters, APictureThatSettlesEndsAnyNumberOfPasses) {
  // Two billion passes from a script over pictures that stop changing within a few: the result of
  // the few, in their time.
  const Picture noisy = randomPicture(12, 9, Depth::Rgb24, 140);
  const Picture flat = filled(12, 9, Depth::Rgb24, [](int, int, int) { return 90; });
  struct Case {
    const char* name;
    int t;
    const Picture& source;
  } cases[] = {{"Disolve", 0, noisy}, {"Similarity", 0, noisy}, {"Similarity", 10, flat}, {"Disolve Blurred", 0, flat}};
  for (const Case& c : cases) {
    const Picture want = pairReference(c.name, 400, c.t, 0, c.source, wholeOf(c.source));
    EXPECT_TRUE(run(c.name, fields(c.name, c.t, 2'000'000'000, 0), c.source, wholeOf(c.source)) == want) << c.name;
  }
}
