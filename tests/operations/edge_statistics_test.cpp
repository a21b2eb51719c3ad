// The statistical edge detectors against plain scans of their definitions, the margin they rewrite
// and hand on, and the edge cases their definitions name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "neighbourhood_pictures.h"
#include "platform/testing.h"

using namespace k5;
using namespace k5::optest;

namespace {

enum class Measure { Variance, Range, Ledge, Homogenity };

const char* nameOf(Measure m) {
  switch (m) {
    case Measure::Variance: return "Edge Detect (Variance)";
    case Measure::Range: return "Edge Detect (Range)";
    case Measure::Ledge: return "Edge Detect (Ledge)";
    case Measure::Homogenity: return "Edge Detect (Homogenity)";
  }
  return "";
}

// The detector as defined: every pixel of the rectangle widened by k (clipped) is written; grey
// levels of the samples as stored; windows clipped to the image.
Picture detectorScan(const Picture& src, Picture out, const TaskRectangle& r, Measure measure, int size, float scale) {
  size = std::clamp(size, 1, 31);
  const int k = size / 2, top = src.maxValue();
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < src.w && y < src.h; };
  auto g = [&](int x, int y) { return greySamples(src, x, y); };
  for (int y = std::max(r.y1 - k, 0); y <= std::min(r.y2 + k, src.h - 1); ++y)
    for (int x = std::max(r.x1 - k, 0); x <= std::min(r.x2 + k, src.w - 1); ++x) {
      long long value = 0;
      if (measure == Measure::Variance || measure == Measure::Range) {
        long long s = 0;
        int lo = 1 << 30, hi = -1;
        for (int py = y - k; py <= y + k; ++py)
          for (int px = x - k; px <= x + k; ++px) {
            if (!in(px, py)) continue;
            const long long d = g(x, y) - g(px, py);
            s += d * d;
            lo = std::min(lo, g(px, py)), hi = std::max(hi, g(px, py));
          }
        if (measure == Measure::Range) {
          value = hi - lo;
        } else {
          const double v = static_cast<double>(scale) * static_cast<double>(s);
          value = v <= 0 ? 0 : v >= top ? top : static_cast<long long>(v);
        }
      } else {
        for (int dy = -k; dy <= k; ++dy)
          for (int dx = -k; dx <= k; ++dx) {
            if (dx + dy > size - 2 * k) continue;
            if (measure == Measure::Ledge) {
              if (in(x + dx, y + dy) && in(x - dx, y - dy))
                value = std::max<long long>(value, std::abs(g(x + dx, y + dy) - g(x - dx, y - dy)));
            } else if (in(x + dx, y + dy)) {
              value = std::max<long long>(value, std::abs(g(x, y) - g(x + dx, y + dy)));
            }
          }
      }
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = static_cast<int>(value);
    }
  return out;
}

TaskRectangle widenedBy(const TaskRectangle& r, int k) {
  return {std::max(r.x1 - k, 0), std::max(r.y1 - k, 0), std::min(r.x2 + k, r.width - 1),
          std::min(r.y2 + k, r.height - 1), r.width, r.height};
}

}  // namespace

TEST(EdgeStatistics, EveryDetectorEqualsItsPlainScanAtEveryDepthRectangleAndCoreCount) {
  std::uint32_t seed = 300;
  const Picture bigSource = sameGreyPicture(640, 240, Depth::Rgb24, 17);
  for (Measure measure : {Measure::Variance, Measure::Range, Measure::Ledge, Measure::Homogenity})
    for (int size : {1, 2, 3, 4, 5, 8, 31}) {
      const float scale = size < 4 ? 0.013f : 0.0004f;
      std::vector<std::string> fields = {std::to_string(size)};
      if (measure == Measure::Variance) fields.push_back(size < 4 ? "0.013" : "0.0004");
      for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
        const std::string label = std::string(nameOf(measure)) + " " + std::to_string(size) + " " + depthName(depth);
        const Picture source = sameGreyPicture(kW, kH, depth, ++seed);
        const Picture earlier = sameGreyPicture(kW, kH, depth, ++seed);
        const Depth computed = depth == Depth::Indexed8 ? Depth::Rgb24 : depth;
        // At 48 bits the variance is on the 16-bit scale: a scale 1/65536 as large keeps it unsaturated.
        float s = scale;
        std::vector<std::string> f = fields;
        if (depth == Depth::Rgb48 && measure == Measure::Variance) {
          s = scale / 65536.0f;
          char text[32];
          std::snprintf(text, sizeof text, "%.9g", static_cast<double>(s));
          f[1] = text;
        }
        // The field as the block's reader takes it: a double, then single precision.
        if (measure == Measure::Variance) s = static_cast<float>(std::stod(f[1]));
        for (const TaskRectangle& r : testRectangles()) {
          SCOPED_TRACE(label + " rectangle " + std::to_string(r.x1) + "," + std::to_string(r.y1));
          TaskRectangle result;
          const Picture want = detectorScan(asDepth(source, computed), asDepth(earlier, computed), r, measure, size, s);
          EXPECT_TRUE(runOn(nameOf(measure), f, source, &earlier, r, 1, &result) == want);
          EXPECT_EQ(result, widenedBy(r, std::clamp(size, 1, 31) / 2)) << "the margin is handed on";
        }
        if (size > 5 || depth == Depth::Indexed8) continue;
        const Picture big = asDepth(bigSource, depth);
        const TaskRectangle part{3, 2, 630, 231, 640, 240};
        const Picture want = detectorScan(big, big, part, measure, size, s);
        for (int threads : {1, 0, 3}) {
          SCOPED_TRACE(label + " on " + std::to_string(threads) + " threads (0: all)");
          EXPECT_TRUE(runOn(nameOf(measure), f, big, nullptr, part, threads) == want);
        }
      }
    }
}

TEST(EdgeStatistics, EdgeCases) {
  const Picture flat = filled(9, 8, Depth::Rgb24, [](int, int, int c) { return 90 + c; });
  const Picture black = filled(9, 8, Depth::Rgb24, [](int, int, int) { return 0; });
  for (Measure m : {Measure::Variance, Measure::Range, Measure::Ledge, Measure::Homogenity}) {
    EXPECT_TRUE(runOn(nameOf(m), {"3", "100"}, flat) == black) << nameOf(m) << ": a flat picture is black";
    EXPECT_TRUE(runOn(nameOf(m), {"5", "100"}, asDepth(flat, Depth::Rgb48)) == asDepth(black, Depth::Rgb48)) << nameOf(m);
  }
  // A black and a white pixel in one window: the full range, 255 or 65535.
  const Picture step = filled(6, 4, Depth::Rgb24, [](int x, int, int) { return x < 3 ? 0 : 255; });
  EXPECT_EQ(runOn(nameOf(Measure::Range), {"3"}, step).at(2, 1, 0), 255);
  EXPECT_EQ(runOn(nameOf(Measure::Range), {"3"}, asDepth(step, Depth::Rgb48)).at(3, 2, 1), 65535);
  EXPECT_EQ(runOn(nameOf(Measure::Range), {"3"}, step).at(0, 1, 0), 0);
  // The last row and column are processed like the others.
  EXPECT_EQ(runOn(nameOf(Measure::Ledge), {"3"}, step).at(3, 3, 2), 255);
  // Scale 0: black; a large scale saturates every pixel whose window is not flat; a negative one
  // gives 0.
  EXPECT_TRUE(runOn(nameOf(Measure::Variance), {"3", "0"}, step) == filled(6, 4, Depth::Rgb24, [](int, int, int) { return 0; }));
  const Picture saturated = runOn(nameOf(Measure::Variance), {"3", "1000"}, step);
  EXPECT_EQ(saturated.at(2, 0, 0), 255);
  EXPECT_EQ(saturated.at(0, 0, 0), 0);
  EXPECT_EQ(runOn(nameOf(Measure::Variance), {"3", "1000"}, asDepth(step, Depth::Rgb48)).at(3, 0, 0), 65535);
  EXPECT_EQ(runOn(nameOf(Measure::Variance), {"3", "-5"}, step).at(2, 0, 0), 0);
  // Sizes 0 and 1 (k = 0): the window is the pixel itself.
  for (const char* size : {"0", "1"}) {
    EXPECT_TRUE(runOn(nameOf(Measure::Range), {size}, step) == filled(6, 4, Depth::Rgb24, [](int, int, int) { return 0; }));
    EXPECT_TRUE(runOn(nameOf(Measure::Variance), {size, "9"}, step) ==
                filled(6, 4, Depth::Rgb24, [](int, int, int) { return 0; }));
  }
  // Sizes are held to 1 … 31, so an unbounded size costs no more than 31 × 31.
  const Picture noise = randomPicture(40, 36, Depth::Rgb24, 3);
  EXPECT_TRUE(runOn(nameOf(Measure::Range), {"1000000"}, noise) == runOn(nameOf(Measure::Range), {"31"}, noise));
  EXPECT_TRUE(runOn(nameOf(Measure::Ledge), {"-7"}, noise) == runOn(nameOf(Measure::Ledge), {"1"}, noise));
  // Homogenity leaves out (1, 1) for size 3: a pixel differing from its upper right neighbour only.
  Picture corner = filled(3, 3, Depth::Rgb24, [](int x, int y, int) { return x == 2 && y == 2 ? 200 : 50; });
  EXPECT_EQ(runOn(nameOf(Measure::Homogenity), {"3"}, corner).at(1, 1, 0), 0);
  EXPECT_EQ(runOn(nameOf(Measure::Homogenity), {"3"}, corner).at(2, 1, 0), 150) << "(0, 1) is in the set";
}

namespace {

class EdgeUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    registerOperationEventHandlers(exec);
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    _exec = nullptr;
    _library = nullptr;
  }
  library lib;
  TaskCommandHandler exec;
  forsoka board;
};

}  // namespace

// A rerun over part of the image rewrites the rectangle and k pixels around it, and the target gets
// all of it.
TEST_F(EdgeUsers, ARerunDeliversTheMarginItRewrote) {
  auto source = keeperOf(randomPicture(20, 16, Depth::Rgb24, 41));
  auto target = keeperOf(randomPicture(20, 16, Depth::Rgb24, 42));
  source->otherUsersPlusPlus();
  target->otherUsersPlusPlus();
  image_user user;
  user.setMultitasking(0);
  source->registerMe(&user);
  user.perform(nameOf(Measure::Range), source.get(), target.get(), ArgumentBlock::fromFields({"5"}));
  ASSERT_TRUE(pf::test::pump([&] { return user.requestCount() == 0 && pendingEventCount() == 0; }));
  // The source changes in one rectangle; the rerun computes it widened by 2.
  Bytes& s = *source->mutableRaw24();
  for (int y = 6; y <= 8; ++y)
    for (int x = 7; x <= 10; ++x)
      for (int c = 0; c < 3; ++c) s[static_cast<std::size_t>((y * 20 + x) * 3 + c)] = static_cast<std::uint8_t>(40 * c);
  source->putRaster(static_cast<UserObserver*>(nullptr), 7, 6, 10, 8);
  ASSERT_TRUE(pf::test::pump([&] { return user.requestCount() == 0 && pendingEventCount() == 0; }));
  const Picture whole = detectorScan(pictureOf(*source), pictureOf(*source), wholeOf(pictureOf(*source)), Measure::Range, 5, 0);
  const Picture got = pictureOf(*target);
  for (int y = 4; y <= 10; ++y)
    for (int x = 5; x <= 12; ++x) ASSERT_EQ(got.at(x, y, 0), whole.at(x, y, 0)) << x << "," << y;
  source->unregisterMe(&user);
}
