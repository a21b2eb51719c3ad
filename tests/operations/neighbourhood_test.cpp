// The neighbourhood threshold filters against plain scans of their definitions, and the edge cases
// their definitions name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "neighbourhood_pictures.h"

using namespace k5;
using namespace k5::optest;

namespace {

// "Enhance" / "Diffuse": the mean of the 3 × 3 window's pixels whose grey level (of the high bytes)
// differs from the centre's by at most / at least T = trunc(threshold × 2.55).
Picture averageScan(const Picture& src, Picture out, const TaskRectangle& r, int threshold, bool far) {
  const int t = static_cast<int>(threshold * 2.55);
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      long long sum[3] = {0, 0, 0};
      int n = 0;
      for (int py = y - 1; py <= y + 1; ++py)
        for (int px = x - 1; px <= x + 1; ++px) {
          if (px < 0 || py < 0 || px >= src.w || py >= src.h) continue;
          const int d = std::abs(greyHigh(src, px, py) - greyHigh(src, x, y));
          if (far ? d < t : d > t) continue;
          for (int c = 0; c < 3; ++c) sum[c] += src.at(px, py, c);
          ++n;
        }
      if (n == 0) n = 1;
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = static_cast<int>(sum[c] / n);
    }
  return out;
}

bool isSet(const Picture& p, int x, int y) {
  if (p.depth == Depth::Indexed8) return p.at(x, y) != 0;
  return p.at(x, y, 0) != 0 || p.at(x, y, 1) != 0 || p.at(x, y, 2) != 0;
}

// The number of window pixels, and per channel the number whose sample is set (at 8 bits one count
// of set pixels).
void countSet(const Picture& p, int x, int y, int& n, int* k) {
  n = 0;
  k[0] = k[1] = k[2] = 0;
  for (int py = y - 1; py <= y + 1; ++py)
    for (int px = x - 1; px <= x + 1; ++px) {
      if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
      ++n;
      for (int c = 0; c < p.channels(); ++c) k[c] += p.at(px, py, c) != 0;
    }
}

// "Emphasis Body": more than one set pixel in the window, the pixel included: white.
Picture emphasisScan(const Picture& src, Picture out, const TaskRectangle& r) {
  out.palette = src.palette;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      int set = 0;
      for (int py = y - 1; py <= y + 1; ++py)
        for (int px = x - 1; px <= x + 1; ++px)
          if (px >= 0 && py >= 0 && px < src.w && py < src.h && isSet(src, px, py)) ++set;
      for (int c = 0; c < src.channels(); ++c) out.at(x, y, c) = set > 1 ? src.maxValue() : src.at(x, y, c);
    }
  return out;
}

// "Proximity": a set pixel gets trunc(k × M / n) per channel, an unset one white; at 8 bits the
// palette becomes a grey ramp.
Picture proximityScan(const Picture& src, Picture out, const TaskRectangle& r) {
  if (src.depth == Depth::Indexed8)
    for (int i = 0; i < 768; ++i) out.palette[static_cast<std::size_t>(i)] = i % 256;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      int n = 0, k[3];
      countSet(src, x, y, n, k);
      for (int c = 0; c < src.channels(); ++c)
        out.at(x, y, c) = isSet(src, x, y) ? static_cast<int>(static_cast<double>(k[c]) * src.maxValue() / n)
                                           : src.maxValue();
    }
  return out;
}

// Sparse pictures (a third of the pixels black, some samples 0), so that set and unset pixels mix.
Picture sparsePicture(int w, int h, Depth depth, std::uint32_t seed) {
  Picture p = sameGreyPicture(w, h, depth, seed);
  Random15 random(seed + 1000);
  for (int& s : p.samples)
    if (random.next() % 3 == 0) s = 0;
  return p;
}

}  // namespace

TEST(NeighbourhoodFilters, EveryRoutineEqualsItsPlainScanAtEveryDepthRectangleAndCoreCount) {
  struct Case {
    std::string name;
    std::vector<std::string> fields;
    std::function<Picture(const Picture& src, Picture out, const TaskRectangle& r)> scan;
    bool ownDepth;  // works on 8-bit pictures as they are
  };
  const std::vector<Case> cases = {
      {"Enhance", {"20"}, [](auto& s, auto o, auto& r) { return averageScan(s, o, r, 20, false); }, false},
      {"Enhance", {"0"}, [](auto& s, auto o, auto& r) { return averageScan(s, o, r, 0, false); }, false},
      {"Enhance", {"100"}, [](auto& s, auto o, auto& r) { return averageScan(s, o, r, 100, false); }, false},
      {"Diffuse", {"15"}, [](auto& s, auto o, auto& r) { return averageScan(s, o, r, 15, true); }, false},
      {"Diffuse", {"0"}, [](auto& s, auto o, auto& r) { return averageScan(s, o, r, 0, true); }, false},
      {"Emphasis Body", {}, [](auto& s, auto o, auto& r) { return emphasisScan(s, o, r); }, true},
      {"Proximity", {}, [](auto& s, auto o, auto& r) { return proximityScan(s, o, r); }, true},
  };
  std::uint32_t seed = 500;
  const Picture bigSource = sparsePicture(640, 240, Depth::Rgb24, 27);
  for (const Case& c : cases)
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      const std::string label = c.name + " " + (c.fields.empty() ? "" : c.fields[0]) + " " + depthName(depth);
      const Picture source = sparsePicture(kW, kH, depth, ++seed);
      const Picture earlier = sparsePicture(kW, kH, depth, ++seed);
      const Depth computed = depth == Depth::Indexed8 && !c.ownDepth ? Depth::Rgb24 : depth;
      for (const TaskRectangle& r : testRectangles()) {
        SCOPED_TRACE(label + " rectangle " + std::to_string(r.x1) + "," + std::to_string(r.y1));
        const Picture want = c.scan(asDepth(source, computed), asDepth(earlier, computed), r);
        EXPECT_TRUE(runOn(c.name, c.fields, source, &earlier, r, 1) == want);
      }
      if (depth == Depth::Indexed8) continue;
      const Picture big = asDepth(bigSource, depth);
      const TaskRectangle part{3, 2, 630, 231, 640, 240};
      const Picture want = c.scan(big, big, part);
      for (int threads : {1, 0, 3}) {
        SCOPED_TRACE(label + " on " + std::to_string(threads) + " threads (0: all)");
        EXPECT_TRUE(runOn(c.name, c.fields, big, nullptr, part, threads) == want);
      }
    }
}

TEST(NeighbourhoodFilters, EdgeCases) {
  // Enhance 0 averages only pixels of exactly the centre's grey; 100 (T = 254) all but those a
  // full 255 away.
  Picture bw = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; });
  bw.at(1, 1, 0) = 3;  // grey 1: next to black (1 away) but not to white (254 away)
  Picture out = runOn("Enhance", {"0"}, bw);
  EXPECT_EQ(out.at(1, 1, 0), 3) << "only the pixel itself";
  out = runOn("Enhance", {"100"}, bw);
  EXPECT_EQ(out.at(1, 1, 0), (3 + 4 * 0 + 4 * 255) / 9) << "white 254 away qualifies";
  EXPECT_EQ(out.at(0, 0, 0), (0 + 3) / 2) << "a black corner: not its white neighbours";
  // Diffuse 0 is the plain 3 × 3 mean; a flat picture under Diffuse 1 is black.
  const Picture noise = randomPicture(6, 5, Depth::Rgb24, 12);
  const Picture mean = runOn("Diffuse", {"0"}, noise);
  int sum = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 1; x < 4; ++x) sum += noise.at(x, y, 2);
  EXPECT_EQ(mean.at(2, 1, 2), sum / 9);
  const Picture flat = filled(6, 5, Depth::Rgb48, [](int, int, int c) { return 30000 + c; });
  EXPECT_TRUE(runOn("Diffuse", {"1"}, flat) == filled(6, 5, Depth::Rgb48, [](int, int, int) { return 0; }));
  // Emphasis Body: a lone set pixel keeps its value; two touching ones both become white; a black
  // pixel touching two set pixels too.
  Picture dots = filled(5, 3, Depth::Rgb24, [](int, int, int) { return 0; });
  dots.at(0, 1, 0) = 40;                      // alone
  dots.at(3, 0, 1) = 50, dots.at(4, 1, 2) = 60;  // touching
  out = runOn("Emphasis Body", {}, dots);
  EXPECT_EQ(out.at(0, 1, 0), 40);
  EXPECT_EQ(out.at(0, 1, 1), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out.at(3, 0, c), 255);
    EXPECT_EQ(out.at(4, 1, c), 255);
    EXPECT_EQ(out.at(3, 1, c), 255) << "black, touching both";
    EXPECT_EQ(out.at(1, 1, c), 0) << "black, touching one";
  }
  // At 8 bits white is index 255 and the palette stays the source's.
  Picture indexed = filled(3, 3, Depth::Indexed8, [](int x, int, int) { return x == 0 ? 7 : 0; });
  for (int i = 0; i < 768; ++i) indexed.palette[static_cast<std::size_t>(i)] = (i * 37) % 256;
  out = runOn("Emphasis Body", {}, indexed);
  ASSERT_EQ(out.depth, Depth::Indexed8);
  EXPECT_EQ(out.at(0, 1), 255);
  EXPECT_EQ(out.at(2, 1), 0);
  EXPECT_EQ(out.palette, indexed.palette);
  // Proximity: a black pixel becomes white; a set pixel in a set block keeps the maximum in each
  // channel set all over; a set corner whose three neighbours are black gets trunc(255 / 4) = 63.
  Picture block = filled(4, 4, Depth::Rgb24, [](int x, int y, int c) { return x < 3 && y < 3 && c != 1 ? 9 : 0; });
  out = runOn("Proximity", {}, block);
  EXPECT_EQ(out.at(1, 1, 0), 255);
  EXPECT_EQ(out.at(1, 1, 1), 0) << "no set sample in that channel";
  EXPECT_EQ(out.at(3, 3, 1), 255) << "black becomes white";
  Picture lone = filled(3, 3, Depth::Rgb48, [](int x, int y, int c) { return x == 0 && y == 0 && c == 2 ? 5 : 0; });
  out = runOn("Proximity", {}, lone);
  EXPECT_EQ(out.at(0, 0, 2), 65535 / 4);
  EXPECT_EQ(out.at(0, 0, 0), 0);
  Picture lone24 = filled(3, 3, Depth::Rgb24, [](int x, int y, int c) { return x == 0 && y == 0 && c == 2 ? 5 : 0; });
  EXPECT_EQ(runOn("Proximity", {}, lone24).at(0, 0, 2), 63);
  // On 8 bits the palette becomes a grey ramp.
  out = runOn("Proximity", {}, indexed);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out.palette[static_cast<std::size_t>(256 + i)], i);
  EXPECT_EQ(out.at(0, 0), 255 * 2 / 4) << "two of the corner's four pixels are set";
  EXPECT_EQ(out.at(1, 1), 255);
}
