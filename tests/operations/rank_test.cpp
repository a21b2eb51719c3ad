// The rank and morphology filters against plain scans of their definitions, pixel by pixel, on
// pictures full of equal grey levels, and the edge cases their definitions name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "neighbourhood_pictures.h"
#include "operations/median_network.h"

using namespace k5;
using namespace k5::optest;

namespace {

int halfOf(int size) { return std::clamp(size, 1, 31) / 2; }

// The window of (x, y) in scan order: plane rows ascending, then columns, clipped to the image.
template <class Visit>
void scan(const Picture& p, int x, int y, int k, Visit visit) {
  for (int py = y - k; py <= y + k; ++py)
    for (int px = x - k; px <= x + k; ++px)
      if (px >= 0 && py >= 0 && px < p.w && py < p.h) visit(px, py);
}

void copyColour(const Picture& from, int fx, int fy, Picture& to, int x, int y) {
  for (int c = 0; c < 3; ++c) to.at(x, y, c) = from.at(fx, fy, c);
}

// "Minimum": the first pixel whose grey level is strictly lower than every one seen before (the
// search starting above 255); "Maximum" the same with the highest. Grey by the high bytes.
Picture extremeScan(const Picture& src, Picture out, const TaskRectangle& r, int size, bool maximum) {
  const int k = halfOf(size);
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      int best = maximum ? -1 : 256, bx = -1, by = -1;
      scan(src, x, y, k, [&](int px, int py) {
        const int g = greyHigh(src, px, py);
        if (maximum ? g > best : g < best) best = g, bx = px, by = py;
      });
      copyColour(src, bx, by, out, x, y);
    }
  return out;
}

// "Median": the window's pixels in scan order, sorted stably by grey level (of the samples), the
// entry at index count / 2.
Picture medianScan(const Picture& src, Picture out, const TaskRectangle& r, int size) {
  const int k = halfOf(size);
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      std::vector<std::array<int, 3>> window;  // grey, x, y
      scan(src, x, y, k, [&](int px, int py) { window.push_back({greySamples(src, px, py), px, py}); });
      std::stable_sort(window.begin(), window.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
      const auto& chosen = window[window.size() / 2];
      copyColour(src, chosen[1], chosen[2], out, x, y);
    }
  return out;
}

// Two filters: the second reads the first one's picture of the whole image.
Picture twoScans(const Picture& src, Picture out, const TaskRectangle& r, int size, bool maximumFirst) {
  const Picture first = extremeScan(src, src, wholeOf(src), size, maximumFirst);
  return extremeScan(first, std::move(out), r, size, !maximumFirst);
}

// "Erode" / "Dilate": the mean of the neighbours (the pixel itself left out) strictly below / above
// the threshold, when there are at least `count` of them.
Picture averageScan(const Picture& src, Picture out, const TaskRectangle& r, int threshold, float count, bool above) {
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      long long sum[3] = {0, 0, 0};
      int n = 0;
      scan(src, x, y, 1, [&](int px, int py) {
        if (px == x && py == y) return;
        const int g = greySamples(src, px, py);
        if (above ? g > threshold : g < threshold) {
          for (int c = 0; c < 3; ++c) sum[c] += src.at(px, py, c);
          ++n;
        }
      });
      if (n > 0 && static_cast<float>(n) >= count)
        for (int c = 0; c < 3; ++c) out.at(x, y, c) = static_cast<int>(sum[c] / n);
    }
  return out;
}

const int kMasks[4][9] = {{0, 1, 0, 0, 1, 0, 0, 1, 0},
                          {0, 0, 0, 1, 1, 1, 0, 0, 0},
                          {0, 1, 0, 1, 1, 1, 0, 1, 0},
                          {1, 1, 1, 1, 1, 1, 1, 1, 1}};

// "Spatial Erode" / "Spatial Dilate": of the mask's candidates strictly above the threshold the
// darkest / brightest, the first in visiting order on a tie; a diagonal one mixed 0.71 : 0.29 with
// the centre when the flag is set.
Picture spatialScan(const Picture& src, Picture out, const TaskRectangle& r, int mask, int threshold, bool diagonal,
                    bool brightest) {
  const int* m = kMasks[std::clamp(mask, 0, 3)];
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      int best = -1, bdx = 0, bdy = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int px = x + dx, py = y + dy;
          if (px < 0 || py < 0 || px >= src.w || py >= src.h || !m[(dy + 1) * 3 + dx + 1]) continue;
          const int g = greySamples(src, px, py);
          if (g <= threshold) continue;
          if (best < 0 || (brightest ? g > best : g < best)) best = g, bdx = dx, bdy = dy;
        }
      if (best < 0) continue;
      for (int c = 0; c < 3; ++c) {
        const int v = src.at(x + bdx, y + bdy, c);
        out.at(x, y, c) = diagonal && bdx != 0 && bdy != 0 ? static_cast<int>(0.71 * v + 0.29 * src.at(x, y, c)) : v;
      }
    }
  return out;
}

Picture twoSpatialScans(const Picture& src, Picture out, const TaskRectangle& r, int mask, int threshold,
                        bool diagonal, bool brightestFirst) {
  const Picture first = spatialScan(src, src, wholeOf(src), mask, threshold, diagonal, brightestFirst);
  return spatialScan(first, std::move(out), r, mask, threshold, diagonal, !brightestFirst);
}

// "Soften": the pixels of the window whose three samples each lie within 10 (2560) of the centre's.
Picture softenScan(const Picture& src, Picture out, const TaskRectangle& r) {
  const int limit = src.depth == Depth::Rgb48 ? 2560 : 10;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      double sum[3] = {0, 0, 0};
      int n = 0;
      scan(src, x, y, 1, [&](int px, int py) {
        for (int c = 0; c < 3; ++c)
          if (std::abs(src.at(px, py, c) - src.at(x, y, c)) >= limit) return;
        for (int c = 0; c < 3; ++c) sum[c] += src.at(px, py, c);
        ++n;
      });
      for (int c = 0; c < 3; ++c)
        out.at(x, y, c) = n < 2 ? src.at(x, y, c) : static_cast<int>(0.7 * src.at(x, y, c) + 0.3 * (sum[c] / n));
    }
  return out;
}

// One operation with its fields and its plain scan. Thresholds are on the grey scale of the
// samples, so at 48 bits (m = 257) the fields and the scan take them times m.
struct Case {
  std::string name;
  std::function<std::vector<std::string>(int m)> fields;
  std::function<Picture(const Picture& src, Picture out, const TaskRectangle& r, int m)> scan;
  bool small = false;  // only on the small picture (wide windows)
};

std::vector<Case> cases() {
  std::vector<Case> v;
  auto fixed = [](std::vector<std::string> f) { return [f](int) { return f; }; };
  for (int size : {1, 2, 3, 4, 5, 7, 31}) {
    const bool small = size > 5;
    const auto f = fixed({std::to_string(size)});
    v.push_back({"Minimum", f, [size](auto& src, auto out, auto& r, int) { return extremeScan(src, out, r, size, false); },
                 small});
    v.push_back({"Maximum", f, [size](auto& src, auto out, auto& r, int) { return extremeScan(src, out, r, size, true); },
                 small});
    v.push_back({"Median", f, [size](auto& src, auto out, auto& r, int) { return medianScan(src, out, r, size); }, small});
  }
  for (int size : {3, 5}) {
    const auto f = fixed({std::to_string(size)});
    v.push_back({"Closing", f, [size](auto& src, auto out, auto& r, int) { return twoScans(src, out, r, size, false); }});
    v.push_back({"Opening", f, [size](auto& src, auto out, auto& r, int) { return twoScans(src, out, r, size, true); }});
  }
  auto t = [](int v, int m) { return std::to_string(v * m); };
  v.push_back({"Erode", [t](int m) { return std::vector<std::string>{t(120, m), "2"}; },
               [](auto& src, auto out, auto& r, int m) { return averageScan(src, out, r, 120 * m, 2, false); }});
  v.push_back({"Dilate", [t](int m) { return std::vector<std::string>{t(90, m), "3.5"}; },
               [](auto& src, auto out, auto& r, int m) { return averageScan(src, out, r, 90 * m, 3.5f, true); }});
  v.push_back({"Dilate", [t](int m) { return std::vector<std::string>{t(90, m), "0"}; },
               [](auto& src, auto out, auto& r, int m) { return averageScan(src, out, r, 90 * m, 0, true); }});
  for (int mask = 0; mask < 4; ++mask)
    for (int diagonal = 0; diagonal < 2; ++diagonal) {
      auto f = [=](int m) { return std::vector<std::string>{std::to_string(mask), t(80, m), std::to_string(diagonal)}; };
      v.push_back({"Spatial Erode", f, [=](auto& src, auto out, auto& r, int m) {
                     return spatialScan(src, out, r, mask, 80 * m, diagonal != 0, false);
                   }});
      v.push_back({"Spatial Dilate", f, [=](auto& src, auto out, auto& r, int m) {
                     return spatialScan(src, out, r, mask, 80 * m, diagonal != 0, true);
                   }});
    }
  v.push_back({"Spatial Crack", [t](int m) { return std::vector<std::string>{"2", t(60, m), "1"}; },
               [](auto& src, auto out, auto& r, int m) { return twoSpatialScans(src, out, r, 2, 60 * m, true, true); }});
  v.push_back({"Spatial Grasp", [t](int m) { return std::vector<std::string>{"3", t(60, m), "0"}; },
               [](auto& src, auto out, auto& r, int m) { return twoSpatialScans(src, out, r, 3, 60 * m, false, false); }});
  v.push_back({"Soften", fixed({"1", "2", "3"}), [](auto& src, auto out, auto& r, int) { return softenScan(src, out, r); }});
  return v;
}

}  // namespace

TEST(RankFilters, EveryRoutineEqualsItsPlainScanAtEveryDepthRectangleAndCoreCount) {
  std::uint32_t seed = 100;
  const Picture bigSource = sameGreyPicture(640, 240, Depth::Rgb24, 7);
  for (const Case& c : cases())
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      const int m = depth == Depth::Rgb48 ? 257 : 1;
      const std::vector<std::string> fields = c.fields(m);
      const std::string label = c.name + " " + fields[0] + " " + depthName(depth);
      const Picture source = sameGreyPicture(kW, kH, depth, ++seed);
      const Picture earlier = sameGreyPicture(kW, kH, depth, ++seed);
      // An 8-bit source is made 24-bit first, and the working keeper follows.
      const Depth computed = depth == Depth::Indexed8 ? Depth::Rgb24 : depth;
      const Picture colour = asDepth(source, computed), earlierColour = asDepth(earlier, computed);
      for (const TaskRectangle& r : testRectangles()) {
        SCOPED_TRACE(label + " rectangle " + std::to_string(r.x1) + "," + std::to_string(r.y1) + "-" +
                     std::to_string(r.x2) + "," + std::to_string(r.y2));
        EXPECT_TRUE(runOn(c.name, fields, source, &earlier, r, 1) == c.scan(colour, earlierColour, r, m));
      }
      if (c.small || depth == Depth::Indexed8) continue;
      // A picture of several bands of rows: the same bytes on one core and on all.
      const Picture big = asDepth(bigSource, depth);
      const TaskRectangle part{3, 2, 630, 231, 640, 240};
      const Picture want = c.scan(big, big, part, m);
      for (int threads : {1, 0, 3}) {
        SCOPED_TRACE(label + " on " + std::to_string(threads) + " threads (0: all)");
        EXPECT_TRUE(runOn(c.name, fields, big, nullptr, part, threads) == want);
      }
    }
}

// Every input of zeros and ones: a network that selects the middle of those selects the middle of
// anything. 64 inputs at a time, one bit each.
TEST(RankFilters, TheMedianNetworksSelectTheMiddleOfEveryInput) {
  for (const SelectionNetwork* net : {&kMedianOf9, &kMedianOf25}) {
    const int n = net->wires;
    SCOPED_TRACE(std::to_string(n) + " wires");
    ASSERT_EQ(net->output, n / 2);
    // Lane l of word w holds bit w of the input number base + l.
    const std::uint64_t lowBits[6] = {0xaaaaaaaaaaaaaaaaull, 0xccccccccccccccccull, 0xf0f0f0f0f0f0f0f0ull,
                                      0xff00ff00ff00ff00ull, 0xffff0000ffff0000ull, 0xffffffff00000000ull};
    // Lanes whose own six bits hold at least j ones.
    std::uint64_t atLeast[8] = {};
    for (int l = 0; l < 64; ++l)
      for (int j = 0; j <= __builtin_popcount(static_cast<unsigned>(l)); ++j) atLeast[j] |= std::uint64_t{1} << l;
    bool allRight = true;
    for (std::uint64_t base = 0; base < (std::uint64_t{1} << n) && allRight; base += 64) {
      std::uint64_t v[32];
      for (int w = 0; w < n; ++w) v[w] = w < 6 ? lowBits[w] : (base >> w & 1) ? ~std::uint64_t{0} : 0;
      for (std::size_t i = 0; i < net->size; ++i) {
        const Comparator& c = net->comparators[i];
        const std::uint64_t lo = v[c.lo] & v[c.hi], hi = v[c.lo] | v[c.hi];
        v[c.lo] = lo, v[c.hi] = hi;
      }
      // The middle of n bits is 1 when at least n − n/2 of them are.
      const int need = n - n / 2 - __builtin_popcountll(base);
      const std::uint64_t want = need <= 0 ? ~std::uint64_t{0} : need > 6 ? 0 : atLeast[need];
      allRight = v[net->output] == want;
    }
    EXPECT_TRUE(allRight);
  }
}

TEST(RankFilters, WindowSizesTiesAndTheMedianAtACorner) {
  const Picture noise = randomPicture(9, 7, Depth::Rgb24, 5);
  EXPECT_TRUE(runOn("Minimum", {"1"}, noise) == noise) << "a 1 × 1 window copies";
  EXPECT_TRUE(runOn("Maximum", {"1"}, noise) == noise);
  EXPECT_TRUE(runOn("Median", {"1"}, noise) == noise);
  EXPECT_TRUE(runOn("Minimum", {"3"}, noise) == runOn("Minimum", {"2"}, noise)) << "sizes 2 and 3: a 3 × 3 window";
  // One dark pixel: Minimum 3 spreads it over its 3 × 3 block, Minimum 5 over 5 × 5.
  Picture dot = filled(9, 9, Depth::Rgb24, [](int x, int y, int c) { return x == 4 && y == 4 ? 10 + c : 200; });
  for (int size : {3, 5}) {
    const Picture out = runOn("Minimum", {std::to_string(size)}, dot);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool near = std::abs(x - 4) <= size / 2 && std::abs(y - 4) <= size / 2;
        ASSERT_EQ(out.at(x, y, 1), near ? 11 : 200) << size << ": " << x << "," << y;
      }
  }
  // Two colours of one grey level: (32, 100, 7) and (48, 89, 7). Every window of this picture
  // holds only those two; the first in scan order (lower row, then left column) wins.
  Picture twins = filled(4, 3, Depth::Rgb24, [](int x, int y, int c) {
    const bool second = (x + y) % 2 == 1;
    const int colour[2][3] = {{32, 100, 7}, {48, 89, 7}};
    return colour[second ? 1 : 0][c];
  });
  for (const char* name : {"Minimum", "Maximum"}) {
    const Picture out = runOn(name, {"3"}, twins);
    // (1, 1): the window starts at (0, 0), the first colour; (2, 1): at (1, 0), the second.
    EXPECT_EQ(out.at(1, 1, 0), 32) << name;
    EXPECT_EQ(out.at(2, 1, 0), 48) << name;
    EXPECT_EQ(out.at(0, 0, 0), 32) << name;
  }
  // A corner window holds 4 pixels; sorted, the third lowest (index 2) is taken.
  Picture corner = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return 10 * (y * 3 + x) + 5; });
  corner.at(0, 0, 0) = corner.at(0, 0, 1) = corner.at(0, 0, 2) = 90;  // greys at the corner: 90, 15, 35, 45
  EXPECT_EQ(runOn("Median", {"3"}, corner).at(0, 0, 0), 45);
  // Closing is Minimum then Maximum, Opening Maximum then Minimum.
  const Picture mixed = sameGreyPicture(12, 10, Depth::Rgb24, 8);
  EXPECT_TRUE(runOn("Closing", {"3"}, mixed) == runOn("Maximum", {"3"}, runOn("Minimum", {"3"}, mixed)));
  EXPECT_TRUE(runOn("Opening", {"5"}, mixed) == runOn("Minimum", {"5"}, runOn("Maximum", {"5"}, mixed)));
}

TEST(RankFilters, ErodeDilateAndTheSpatialFiltersEdgeCases) {
  const Picture noise = randomPicture(7, 6, Depth::Rgb24, 9);
  const Picture earlier = randomPicture(7, 6, Depth::Rgb24, 10);
  const TaskRectangle whole = wholeOf(noise);
  // At most 8 neighbours: a count of 9 never writes.
  EXPECT_TRUE(runOn("Erode", {"256", "9"}, noise, &earlier, whole, 0) == earlier);
  EXPECT_TRUE(runOn("Dilate", {"-1", "9"}, noise, &earlier, whole, 0) == earlier);
  // A corner has 3 neighbours: with count 3 it changes only when all 3 qualify.
  Picture corner = filled(4, 4, Depth::Rgb24, [](int, int, int) { return 200; });
  for (int c = 0; c < 3; ++c) corner.at(1, 0, c) = corner.at(0, 1, c) = 30, corner.at(1, 1, c) = 60;
  Picture out = runOn("Erode", {"100", "3"}, corner);
  EXPECT_EQ(out.at(0, 0, 0), 40) << "(30 + 30 + 60) / 3";
  corner.at(1, 1, 0) = corner.at(1, 1, 1) = corner.at(1, 1, 2) = 150;
  EXPECT_EQ(runOn("Erode", {"100", "3"}, corner).at(0, 0, 0), 200) << "two of three: not written";
  // A count of 0 (or below) with no qualifying neighbour has no mean: the pixel is not written.
  EXPECT_TRUE(runOn("Erode", {"0", "0"}, noise, &earlier, whole, 0) == earlier);
  EXPECT_TRUE(runOn("Dilate", {"255", "-3"}, noise, &earlier, whole, 0) == earlier);
  // No grey level lies above 255: Spatial Dilate with threshold 255 writes nothing.
  EXPECT_TRUE(runOn("Spatial Dilate", {"3", "255", "0"}, noise, &earlier, whole, 0) == earlier);
  // Mask 0 sees the pixel and those directly above and below it only.
  Picture column = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return x == 1 && y != 1 ? 250 : 100; });
  column.at(0, 1, 0) = column.at(2, 1, 0) = 120;  // brighter left and right neighbours do not count
  out = runOn("Spatial Erode", {"0", "50", "0"}, column);
  EXPECT_EQ(out.at(1, 1, 0), 100) << "the darkest of above, centre and below";
  out = runOn("Spatial Dilate", {"0", "50", "0"}, column);
  EXPECT_EQ(out.at(1, 1, 0), 250);
  EXPECT_EQ(runOn("Spatial Dilate", {"1", "50", "0"}, column).at(1, 1, 0), 120) << "mask 1: left, centre, right";
  // A mask outside 0 … 3 is brought into it.
  EXPECT_TRUE(runOn("Spatial Erode", {"7", "50", "1"}, noise) == runOn("Spatial Erode", {"3", "50", "1"}, noise));
  EXPECT_TRUE(runOn("Spatial Erode", {"-2", "50", "1"}, noise) == runOn("Spatial Erode", {"0", "50", "1"}, noise));
  // The diagonal mix: a bright diagonal neighbour only (250 against a centre of 100).
  Picture diagonal = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return x == 2 && y == 2 ? 250 : 10; });
  diagonal.at(1, 1, 0) = diagonal.at(1, 1, 1) = diagonal.at(1, 1, 2) = 100;
  EXPECT_EQ(runOn("Spatial Dilate", {"3", "50", "1"}, diagonal).at(1, 1, 0), static_cast<int>(0.71 * 250 + 0.29 * 100));
  EXPECT_EQ(runOn("Spatial Dilate", {"3", "50", "0"}, diagonal).at(1, 1, 0), 250);
}

TEST(RankFilters, SoftenMixesOnlyWithSimilarPixels) {
  // An isolated pixel: every neighbour differs by 10 or more in some channel.
  Picture lone = filled(3, 3, Depth::Rgb24, [](int x, int, int c) { return c == 0 ? 100 + 10 * (x - 1) : 50; });
  lone.at(1, 0, 1) = lone.at(1, 2, 1) = 60;
  EXPECT_EQ(runOn("Soften", {}, lone).at(1, 1, 0), 100);
  EXPECT_EQ(runOn("Soften", {}, lone).at(1, 1, 1), 50);
  // All nine similar: 70 % of the centre and 30 % of the nine-pixel mean, truncated.
  Picture close = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return 100 + x + 3 * y; });
  const double mean = (100 + 101 + 102 + 103 + 104 + 105 + 106 + 107 + 108) / 9.0;
  EXPECT_EQ(runOn("Soften", {}, close).at(1, 1, 2), static_cast<int>(0.7 * 104 + 0.3 * mean));
  // 48 bits: similar within 2560.
  Picture deep = filled(3, 3, Depth::Rgb48, [](int x, int, int) { return 30000 + 2559 * x; });
  EXPECT_EQ(runOn("Soften", {}, deep).at(0, 0, 0), static_cast<int>(0.7 * 30000 + 0.3 * ((30000 * 2 + 32559 * 2) / 4.0)));
}

TEST(RankFilters, OutlineComputesNothing) {
  const Picture noise = randomPicture(5, 5, Depth::Rgb24, 11);
  TaskRun run = runTaskOn("Outline", blockOf({"1", "2", "3", "1"}), noise, nullptr, wholeOf(noise), 0);
  EXPECT_EQ(run.outcome, TaskOutcome::NothingToCompute);
  EXPECT_TRUE(pictureOf(*run.working) == noise);
}
