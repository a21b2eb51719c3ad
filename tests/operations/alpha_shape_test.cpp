// The alpha-shape effects ("Cutout", "Drop Shadow", "Glow", "Surround", "Noise Mask"): the distance
// map by its passes against the direct method, the box blur against a plain k × k sum, the worked
// values, the limits that keep every read inside its mask, and the snapshot of colours and patterns
// a task takes when it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "operations/alpha_shape.h"
#include "picture.h"
#include "platform/testing.h"
#include "shell/pattern_images.h"

using namespace k5;
using namespace k5::optest;

namespace {

using Fields = std::vector<std::string>;

// A task as the engine runs it, with the colours and patterns it would have taken at its start.
struct Drawing {
  DrawingColours colours;
  // Null means no pattern, and the plain colour is used. In mode 1 a fill pattern takes the place
  // of the foreground colour and a line pattern that of the border colour.
  std::shared_ptr<const PatternImage> line, fill;
};

// Fills in a task record by hand and runs it on the calling thread, without the engine's queue. A
// separate working picture lets a test see which pixels the effect left alone; without one, the
// working picture starts out equal to the source.
TaskRun runWith(const std::string& name, const Fields& fields, const image_keeper& source,
                const TaskRectangle& rect, int threads, const Drawing& drawing = {},
                const image_keeper* working = nullptr) {
  AsyncTaskData record;
  record.name = name;
  record.args = ArgumentBlock::fromFields(std::span<const std::string>(fields));
  record.source = taskSnapshot(source);
  record.working = taskSnapshot(working ? *working : source);
  // These are plain pointers into snapshots the record owns, so the snapshots may be moved out
  // only after runTask has returned.
  record.work.currentSource = record.source.get();
  record.work.working = record.working.get();
  // The result starts out as the requested rectangle. Effects that enlarge the picture replace it,
  // the others leave it as it is.
  record.work.task = record.work.result = rect;
  record.work.threads = threads;
  record.work.colours = drawing.colours;
  record.work.linePattern = drawing.line;
  record.work.fillPattern = drawing.fill;
  TaskRun run;
  run.outcome = runTask(record);
  run.source = std::move(record.source);
  run.working = std::move(record.working);
  run.result = record.work.result;
  run.random = record.work.random;
  return run;
}

TaskRun runWith(const std::string& name, const Fields& fields, const Picture& source,
                int threads = 0, const Drawing& drawing = {}) {
  auto k = keeperOf(source);
  return runWith(name, fields, *k, wholeOf(source), threads, drawing);
}

// A picture of random colours whose opacity is the shape in(x, y) (255 inside, 0 outside).
Picture shaped(int w, int h, const std::function<bool(int, int)>& in, std::uint32_t seed = 5) {
  // The colours are random even where the shape is transparent, so a pixel that is wrongly written
  // or wrongly cleared shows up in a comparison.
  Picture p = randomPicture(w, h, Depth::Rgb24, seed);
  p.alpha8.resize(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.alpha8[static_cast<std::size_t>(y * w + x)] = in(x, y) ? 255 : 0;
  return p;
}

int alphaAt(const Picture& p, int x, int y) { return p.alpha8[static_cast<std::size_t>(y * p.w + x)]; }

// Random blobs: a few discs and rectangles and some lone pixels.
std::vector<std::uint8_t> randomShape(int w, int h, std::uint32_t seed) {
  // The seed decides the whole shape, so a failure reported with its seed can be repeated.
  Random15 random(seed);
  std::vector<std::uint8_t> m(static_cast<std::size_t>(w * h), 0);
  const int blobs = 1 + random.next() % 4;
  for (int b = 0; b < blobs; ++b) {
    const int cx = random.next() % w, cy = random.next() % h, r = 1 + random.next() % 6;
    const bool disc = random.next() & 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int dx = x - cx, dy = y - cy;
        // Rectangles are about half as high as they are wide. With r = 1, r / 2 is 0 and the blob
        // is a single row of up to 3 pixels. Blobs may run over the edge; just the part inside is
        // drawn.
        if (disc ? dx * dx + dy * dy <= r * r : (std::abs(dx) <= r && std::abs(dy) <= r / 2))
          m[static_cast<std::size_t>(y * w + x)] = 255;
      }
  }
  // Lone pixels get the value 1 instead of 255, so the distance functions are also tested on the
  // smallest nonzero value that counts as shape.
  for (int i = 0, lone = random.next() % 5; i < lone; ++i) m[static_cast<std::size_t>(random.next() % (w * h))] = 1;
  return m;
}

// Turns any nonzero mask value into an opacity of 255, so the lone pixels of value 1 become fully
// opaque in the picture.
Picture withMask(const std::vector<std::uint8_t>& mask, int w, int h, std::uint32_t seed) {
  return shaped(w, h, [&](int x, int y) { return mask[static_cast<std::size_t>(y * w + x)] != 0; }, seed);
}

}  // namespace

// --- Distances ------------------------------------------------------------------------------------

TEST(DistanceMap, ALonePixelGivesTheStepsAndTheirSums) {
  std::vector<std::uint8_t> mask(81, 0);
  // Row 4, column 4 of a 9 × 9 mask, the exact centre, which leaves four pixels of room on every
  // side.
  mask[4 * 9 + 4] = 1;
  const std::vector<float> d = distance_map(mask.data(), 9, 9, 4);
  auto at = [&](int dx, int dy) { return d[static_cast<std::size_t>((4 + dy) * 9 + 4 + dx)]; };
  // The map is compared for exact equality, so these constants have to be the same floats the
  // passes add up. A knight's move is a step of its own, √5 ≈ 2.236, and not 1 + 1.414.
  const float corner = 1.4142136f, knight = std::sqrt(5.0f);
  EXPECT_EQ(at(0, 0), 0.0f);
  for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) EXPECT_EQ(at(dx, dy), 1.0f);
  for (auto [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) EXPECT_EQ(at(dx, dy), corner);
  for (auto [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) EXPECT_EQ(at(dx, dy), 2.0f);
  for (auto [dx, dy] : {std::pair{2, 1}, {1, 2}, {-2, -1}, {-1, -2}, {2, -1}, {-1, 2}}) EXPECT_EQ(at(dx, dy), knight);
  // No single step covers two right and two down, so the value is the float sum of two corner
  // steps.
  EXPECT_EQ(at(2, 2), corner + corner);
  EXPECT_NEAR(at(2, 2), 2.828427f, 1e-6f);
}

TEST(DistanceMap, TooFewPassesReachFurtherWithTheScanThanAgainstIt) {
  std::vector<std::uint8_t> mask(81, 0);
  mask[4 * 9 + 4] = 1;
  const std::vector<float> one = distance_map(mask.data(), 9, 9, 0);
  // Rows after the mask's are reached in the same pass, rows before it only one or two rows deep.
  EXPECT_EQ(one[8 * 9 + 4], 4.0f);
  // 99999 is the value of a pixel that no step has reached yet.
  EXPECT_EQ(one[0 * 9 + 4], 99999.0f);
  EXPECT_EQ(one[1 * 9 + 4], 99999.0f);
  // That is about 3.236, where the true distance is 2: a pixel can be reached and still hold too
  // large a value until a later pass lowers it.
  EXPECT_EQ(one[2 * 9 + 4], std::sqrt(5.0f) + 1.0f);  // from its left neighbour, a knight's move from the mask
  EXPECT_EQ(one[3 * 9 + 4], 1.0f);
  // The same mask with limit 4 has passes enough to reach the rows before the mask and to bring
  // the 3.236 down to 2.
  const std::vector<float> enough = distance_map(mask.data(), 9, 9, 4);
  EXPECT_EQ(enough[0 * 9 + 4], 4.0f);
  EXPECT_EQ(enough[1 * 9 + 4], 3.0f);
  EXPECT_EQ(enough[2 * 9 + 4], 2.0f);
}

TEST(DistanceMap, TheDirectMethodGivesThePassesValuesBelowTheLimit) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    // Varies the size with the seed so that width and height do not change in step: seed 1 gives
    // 27 × 20, seed 2 gives 34 × 25.
    const int w = 20 + static_cast<int>(seed * 7 % 31), h = 15 + static_cast<int>(seed * 5 % 23);
    const std::vector<std::uint8_t> mask = randomShape(w, h, seed);
    for (int limit = 1; limit <= 20; ++limit) {
      const std::vector<float> passes = distance_map(mask.data(), w, h, limit);
      const std::vector<float> direct = distancesBelow(mask.data(), w, h, limit);
      ASSERT_EQ(direct.size(), passes.size());
      for (std::size_t i = 0; i < passes.size(); ++i) {
        const float lim = static_cast<float>(limit);
        // One value below the limit is enough to demand equality, so a pixel that one method puts
        // inside the limit and the other outside fails. Where both are at or past it, the values
        // may differ.
        if (passes[i] < lim || direct[i] < lim) {
          ASSERT_EQ(direct[i], passes[i]) << "seed " << seed << " limit " << limit << " pixel " << i;
        } else {
          ASSERT_GE(direct[i], lim);
        }
      }
    }
  }
}

// --- Box blur -------------------------------------------------------------------------------------

TEST(BoxBlur, MatchesAPlainSumAtTheEdgesOfItsRange) {
  const int w = 37, h = 29;
  Random15 random(9);
  std::vector<std::uint8_t> in(static_cast<std::size_t>(w * h));
  // About a quarter of the values are forced to 0, so the sums meet empty stretches as well as
  // busy ones.
  for (auto& v : in) v = (random.next() & 3) == 0 ? 0 : static_cast<std::uint8_t>(random.next() & 255);
  for (int k = 1; k <= 21; k += 2)
    for (int border : {k / 2, k / 2 + 3, 10}) {
      if (border < k / 2) continue;
      // Starts as a copy of the input because pixels inside the border are expected to pass
      // through unchanged.
      std::vector<std::uint8_t> expect = in;
      // The border is at least k / 2, which keeps the window in the picture: for k = 21 and border
      // 10, y runs from 10 to 18 and the rows read from 0 to 28.
      for (int y = border; y <= h - 1 - border; ++y)
        for (int x = border; x <= w - 1 - border; ++x) {
          int sum = 0;
          // The minus binds first and division cuts towards zero, so k = 5 gives -5 / 2 = -2 and
          // the window runs from -2 to 2, five wide.
          for (int v = -k / 2; v <= k / 2; ++v)
            for (int u = -k / 2; u <= k / 2; ++u) sum += in[static_cast<std::size_t>((y + v) * w + x + u)];
          // The mean is cut off, not rounded. The largest possible sum, 255 × 441 = 112455, fits
          // an int easily.
          expect[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(sum / (k * k));
        }
      for (int threads : {1, 4}) {
        // Filled with 7 so that a byte the blur forgets to write, in the border above all, differs
        // from what is expected.
        std::vector<std::uint8_t> out(in.size(), 7);
        box_blur(in.data(), out.data(), w, h, k, border, threads);
        ASSERT_EQ(out, expect) << "k " << k << " border " << border << " threads " << threads;
      }
    }
}

// --- Worked values --------------------------------------------------------------------------------

TEST(AlphaShape, TheWorkedValues) {
  // A 20 × 20 square in a 100 × 100 picture, from (20, 20) to (39, 39).
  const Picture square = shaped(100, 100, [](int x, int y) { return x >= 20 && x < 40 && y >= 20 && y < 40; });
  Drawing drawing;
  drawing.colours.foreground = {200, 100, 50};
  drawing.colours.background = {0, 0, 250};
  drawing.colours.border = {10, 20, 30};

  {
    SCOPED_TRACE("Cutout mode 0 unshifted and sharp: the shape turns white, the rest stays");
    TaskRun run = runWith("Cutout", {"0", "0", "0", "0", "0"}, square);
    const Picture out = pictureOf(*run.working);
    EXPECT_EQ(out.at(20, 20, 0), 255);
    EXPECT_EQ(out.at(39, 39, 2), 255);
    EXPECT_EQ(out.at(19, 20, 1), square.at(19, 20, 1));
    EXPECT_TRUE(run.result == wholeOf(square));
  }
  {
    SCOPED_TRACE("Cutout mode 2: black, and transparent where the shifted shape covers it");
    // Moved 4 right, the shape covers x from 24 to 43. Column 30 is covered, while column 21
    // belongs to the shape but not to its moved copy, so it turns opaque black.
    TaskRun run = runWith("Cutout", {"4", "0", "0", "0", "2"}, square);
    const Picture out = pictureOf(*run.working);
    EXPECT_EQ(out.at(30, 30, 0), 0);
    EXPECT_EQ(alphaAt(out, 30, 30), 0);    // covered by the shape moved 4 right
    EXPECT_EQ(alphaAt(out, 21, 30), 255);  // not covered: s = 0
    EXPECT_EQ(alphaAt(out, 10, 10), 0);    // outside the shape, as it was
  }
  {
    SCOPED_TRACE("Drop Shadow (5, 5) on 100 x 100: 150 x 150, the shadow 5 right and 5 down");
    TaskRun run = runWith("Drop Shadow", {"5", "5", "0", "0", "0"}, square);
    const Picture out = pictureOf(*run.working);
    // The margin is the larger shift plus 20 on every side: 5 + 20 = 25, and 100 + 2 × 25 = 150. y
    // counts upwards, so "down" lowers it.
    ASSERT_EQ(out.w, 150);
    ASSERT_EQ(out.h, 150);
    EXPECT_TRUE(run.result == (TaskRectangle{0, 0, 149, 149, 150, 150}));
    // The shape sits at (45 … 64, 45 … 64), its shadow at (50 … 69, 40 … 59).
    EXPECT_EQ(alphaAt(out, 69, 40), 255);
    EXPECT_EQ(out.at(69, 40, 0), 0);   // 255 − s
    // One column right of the shadow and, on the next line, one row below it: both must be empty,
    // which fixes the shadow's corner to the pixel.
    EXPECT_EQ(alphaAt(out, 70, 40), 0);
    EXPECT_EQ(alphaAt(out, 69, 39), 0);
    EXPECT_EQ(alphaAt(out, 55, 55), 255);  // the shape itself
    EXPECT_EQ(out.at(55, 55, 1), square.at(30, 30, 1));
  }
  {
    SCOPED_TRACE("Glow 10, 100 %: alpha 129 at distance 5, in the foreground colour");
    const Picture dot = shaped(11, 11, [](int x, int y) { return x == 5 && y == 5; });
    TaskRun run = runWith("Glow", {"10", "100", "0"}, dot, 0, drawing);
    const Picture out = pictureOf(*run.working);
    // The radius of 10 is added on each side, 11 + 20 = 31, which moves the dot from (5, 5) to
    // (15, 15).
    ASSERT_EQ(out.w, 31);
    // Column 20 is 5 away from the dot: 256 - 254 × 5 / 10 = 129. The last field is 0, so the
    // colour stays the plain foreground instead of fading to the background.
    EXPECT_EQ(alphaAt(out, 20, 15), 129);
    EXPECT_EQ(out.at(20, 15, 0), 200);
    EXPECT_EQ(out.at(20, 15, 2), 50);
    EXPECT_EQ(alphaAt(out, 25, 15), 0);  // distance 10: transparent black
    EXPECT_EQ(out.at(25, 15, 0), 0);
    EXPECT_EQ(alphaAt(out, 15, 15), 255);
  }
  {
    SCOPED_TRACE("Surround 2, 4, 3: margin 18, steps 3 to 5 of every 6 opaque");
    const Picture dot = shaped(5, 5, [](int x, int y) { return x == 2 && y == 2; });
    TaskRun run = runWith("Surround", {"2", "4", "3", "0"}, dot, 0, drawing);
    const Picture out = pictureOf(*run.working);
    // The period is 2 + 4 = 6 and it is repeated 3 times, a margin of 18 on each side. The dot
    // moves from (2, 2) to (20, 20).
    ASSERT_EQ(out.w, 5 + 36);
    EXPECT_TRUE(run.result == (TaskRectangle{0, 0, 40, 40, 41, 41}));
    for (int d = 1; d <= 20; ++d) {
      const int x = 20 + d;
      if (x >= out.w) break;
      // Within a period the first steps are the gap: distances 1 and 2 are clear, 3 to 5 opaque, 6
      // to 8 clear, 9 to 11 opaque. From 18 on nothing is drawn.
      const bool opaque = d < 18 && d % 6 >= 3;
      EXPECT_EQ(alphaAt(out, x, 20), opaque ? 255 : 0) << "distance " << d;
      if (opaque) {
        EXPECT_EQ(out.at(x, 20, 0), 200) << "distance " << d;
      }
    }
  }
  {
    SCOPED_TRACE("Noise Mask: 0 gives 1 to 4, 98 gives 1 to 254, 99 gives 1 to 255, never 0");
    // 128 × 128 gives 16384 random values for a range of at most 255, so both ends of the range
    // turn up.
    const Picture full = shaped(128, 128, [](int, int) { return true; });
    for (auto [amount, top] : {std::pair{"0", 4}, {"98", 254}, {"99", 255}}) {
      TaskRun run = runWith("Noise Mask", {amount}, full);
      const Picture out = pictureOf(*run.working);
      // A set keeps its values sorted, so its first and last elements are the smallest and the
      // largest opacity in the picture.
      std::set<int> seen(out.alpha8.begin(), out.alpha8.end());
      EXPECT_EQ(*seen.begin(), 1) << amount;
      EXPECT_EQ(*seen.rbegin(), top) << amount;
      EXPECT_EQ(out.samples, full.samples) << amount;
    }
  }
}

// Glow and Surround on random shapes against their rules over the passes' distance map.
TEST(AlphaShape, GlowAndSurroundFollowThePassesOnRandomShapes) {
  Drawing drawing;
  drawing.colours.foreground = {250, 128, 3};
  drawing.colours.background = {7, 77, 177};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const int w = 30 + static_cast<int>(seed * 3), h = 24;
    const Picture p = withMask(randomShape(w, h, seed), w, h, seed);
    // The margin is worked out by hand here: Glow's is its radius of 7, Surround's is (1 + 3) × 2
    // = 8. The expected canvas is built from it without asking the effect.
    struct Case {
      const char* name;
      Fields fields;
      int margin;
    };
    for (const Case& c : {Case{"Glow", {"7", "80", "1"}, 7}, Case{"Surround", {"1", "3", "2", "0"}, 8}}) {
      const int W = w + 2 * c.margin, H = h + 2 * c.margin;
      std::vector<std::uint8_t> mask(static_cast<std::size_t>(W * H), 0);
      Picture expect;
      expect.w = W, expect.h = H, expect.depth = Depth::Rgb24;
      expect.samples.assign(static_cast<std::size_t>(W * H * 3), 0);
      expect.alpha8.assign(static_cast<std::size_t>(W * H), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Moves each source pixel by the margin in both directions. Canvas pixels outside the
          // source keep the transparent black they were filled with.
          const std::size_t to = static_cast<std::size_t>((y + c.margin) * W + x + c.margin);
          expect.alpha8[to] = alphaAt(p, x, y);
          mask[to] = static_cast<std::uint8_t>(alphaAt(p, x, y));
          for (int ch = 0; ch < 3; ++ch) expect.samples[to * 3 + static_cast<std::size_t>(ch)] = p.at(x, y, ch);
        }
      // Taken over the enlarged canvas, since the halo and the bands lie mostly outside the source
      // picture.
      const std::vector<float> d = distance_map(mask.data(), W, H, c.margin);
      for (std::size_t i = 0; i < d.size(); ++i) {
        float v = d[i];
        const float r = static_cast<float>(c.margin);
        if (std::string(c.name) == "Glow") {
          // Distance 0 is the shape itself, which keeps its own pixels. From the radius outwards
          // the canvas keeps what was copied there, or stays transparent black.
          if (!(v > 0 && v < r)) continue;
          // 0.8 is the 80 in the fields. At distance 1 with radius 7 this is 0.8 × (256 - 254 / 7)
          // ≈ 175.8, cut to 175.
          expect.alpha8[i] = std::clamp(static_cast<int>(0.8f * (256.0f - 254.0f * v / r)), 0, 255);
          const float f = v / r;
          // The last field is 1, so the colour fades with the distance. One step from the shape,
          // red is 250 × 6 / 7 + 7 × 1 / 7 ≈ 215.3, stored as 215.
          for (int ch = 0; ch < 3; ++ch)
            expect.samples[i * 3 + static_cast<std::size_t>(ch)] = static_cast<int>(
                static_cast<float>(drawing.colours.foreground[static_cast<std::size_t>(ch)]) * (1.0f - f) +
                static_cast<float>(drawing.colours.background[static_cast<std::size_t>(ch)]) * f);
        } else {
          // Cut to a whole number before the modulo: 6.4 becomes 6 and then 2, which is drawn; 5.8
          // becomes 5 and then 1, which is not. Distances of 8 and more keep their value and fail
          // the test on the next line.
          if (v < r) v = static_cast<float>(static_cast<int>(v) % 4);
          if (!(v > 1 && v < 4)) continue;
          expect.alpha8[i] = 255;
          for (int ch = 0; ch < 3; ++ch)
            expect.samples[i * 3 + static_cast<std::size_t>(ch)] = drawing.colours.foreground[static_cast<std::size_t>(ch)];
        }
      }
      // Both thread counts are held to the same expected picture, so a seam between the workers'
      // shares would show.
      for (int threads : {1, 5}) {
        TaskRun run = runWith(c.name, c.fields, p, threads, drawing);
        ASSERT_EQ(run.outcome, TaskOutcome::Computed);
        EXPECT_TRUE(pictureOf(*run.working) == expect) << c.name << " seed " << seed << " threads " << threads;
      }
    }
  }
}

TEST(AlphaShape, ModeOneBlendsTheColoursOrThePatterns) {
  const Picture square = shaped(12, 12, [](int x, int y) { return x >= 2 && x < 10 && y >= 2 && y < 10; });
  Drawing drawing;
  drawing.colours.foreground = {200, 100, 50};
  drawing.colours.border = {10, 20, 30};
  // Divides by 256, so full coverage s = 255 still lets a trace of the border through: 200 over 10
  // gives 199.22 + 0.04, cut to 199.
  auto blend = [](int fg, int bd, int s) {
    const float f = static_cast<float>(s) / 256.0f;
    return static_cast<int>(static_cast<float>(fg) * f + static_cast<float>(bd) * (1.0f - f));
  };
  {
    TaskRun run = runWith("Cutout", {"0", "0", "0", "0", "1"}, square, 0, drawing);
    const Picture out = pictureOf(*run.working);
    EXPECT_EQ(out.at(5, 5, 0), blend(200, 10, 255));
    EXPECT_EQ(out.at(5, 5, 2), blend(50, 30, 255));
  }
  {
    auto fill = std::make_shared<PatternImage>();
    // A pattern of two pixels in one row, repeated over the picture: even columns take the first
    // colour and odd columns the second, in every row.
    fill->width = 2, fill->height = 1;
    fill->rgb = {1, 2, 3, 240, 230, 220};
    Drawing patterned = drawing;
    patterned.fill = fill;
    TaskRun run = runWith("Cutout", {"0", "0", "0", "0", "1"}, square, 0, patterned);
    const Picture out = pictureOf(*run.working);
    EXPECT_EQ(out.at(4, 5, 0), blend(1, 10, 255));
    EXPECT_EQ(out.at(5, 5, 0), blend(240, 10, 255));
    EXPECT_EQ(out.at(5, 7, 2), blend(220, 30, 255));
  }
  {
    // Drop Shadow's shadow pixels take the same blend at canvas coordinates, alpha s.
    auto line = std::make_shared<PatternImage>();
    // One column of two rows, so this pattern changes with y where the fill pattern above changes
    // with x.
    line->width = 1, line->height = 2;
    line->rgb = {90, 90, 90, 0, 0, 0};
    Drawing patterned = drawing;
    patterned.line = line;
    TaskRun run = runWith("Drop Shadow", {"3", "0", "0", "0", "1"}, square, 0, patterned);
    const Picture out = pictureOf(*run.working);
    const int m = 23;  // 3 + 20
    // Column 9 is the last of the shape. Moved by the margin and the shift it is 35, while the
    // shape itself ends at 32, so this pixel is shadow alone. Row 28 is even and takes the 90.
    const int j = 9 + m + 3, i = 5 + m;
    EXPECT_EQ(alphaAt(out, j, i), 255);
    EXPECT_EQ(out.at(j, i, 0), blend(200, i % 2 == 0 ? 90 : 0, 255));
  }
}

TEST(AlphaShape, TheLimitsKeepEveryReadInside) {
  const Picture square = shaped(30, 30, [](int x, int y) { return x >= 8 && x < 22 && y >= 8 && y < 22; });
  // Each pair holds fields out of range and the fields they must be cut to; both runs have to give
  // the same picture and the same rectangle.
  struct Case {
    const char* name;
    Fields over, at;
  };
  for (const Case& c : {Case{"Cutout", {"3", "-2", "5000", "0", "0"}, {"3", "-2", "119", "0", "0"}},
                        Case{"Drop Shadow", {"3", "-2", "5000", "0", "0"}, {"3", "-2", "109", "0", "0"}},
                        Case{"Glow", {"-5", "100", "0"}, {"0", "100", "0"}},
                        Case{"Surround", {"-2", "-4", "3", "0"}, {"0", "0", "3", "0"}},
                        Case{"Noise Mask", {"-40"}, {"0"}}}) {
    TaskRun over = runWith(c.name, c.over, square);
    TaskRun at = runWith(c.name, c.at, square);
    EXPECT_TRUE(pictureOf(*over.working) == pictureOf(*at.working)) << c.name;
    EXPECT_TRUE(over.result == at.result) << c.name;
  }
  // No band and no margin without a period or a count.
  for (auto fields : {Fields{"0", "0", "3", "0"}, {"2", "4", "0", "0"}}) {
    // The first set has a period of 0 + 0, which the band rule would use as a divisor; the second
    // has a period but repeats it zero times. Either way the picture must come back the same size
    // and untouched.
    TaskRun run = runWith("Surround", fields, square);
    EXPECT_TRUE(pictureOf(*run.working) == square);
    EXPECT_TRUE(run.result == wholeOf(square));
  }
  // A glow stronger than 100 % saturates instead of wrapping.
  const Picture dot = shaped(3, 3, [](int x, int y) { return x == 1 && y == 1; });
  // The dot moves to (11, 11), so the pixel checked below is at distance 1: 3 × (256 - 25.4) ≈
  // 691, held at 255. Kept to its low byte, it would have been 179.
  const Picture out = pictureOf(*runWith("Glow", {"10", "300", "0"}, dot).working);
  EXPECT_EQ(alphaAt(out, 12, 11), 255);
  // A canvas too large to hold fails the task; nothing wraps.
  for (auto fields : {Fields{"2000000000", "100", "0"}}) {
    // The width would be 3 + 2 × 2000000000, beyond what an int holds.
    TaskRun run = runWith("Glow", fields, dot);
    EXPECT_EQ(run.outcome, TaskOutcome::Failed);
  }
  // The smallest int has no positive counterpart, so a margin taken from its absolute value does
  // not fit an int either.
  EXPECT_EQ(runWith("Drop Shadow", {"-2147483648", "0", "0", "0", "0"}, dot).outcome, TaskOutcome::Failed);
  EXPECT_EQ(runWith("Surround", {"2147483647", "2147483647", "2147483647", "0"}, dot).outcome, TaskOutcome::Failed);
}

TEST(AlphaShape, DepthsAndOpacityPlanes) {
  const std::vector<std::uint8_t> mask = randomShape(26, 20, 3);
  Picture p = withMask(mask, 26, 20, 4);
  Drawing drawing;
  drawing.colours.foreground = {12, 34, 56};
  {
    SCOPED_TRACE("48-bit Surround draws the foreground × 257 and stays 48-bit");
    Picture deep = asDepth(p, Depth::Rgb48);
    TaskRun run = runWith("Surround", {"1", "3", "2", "0"}, deep, 0, drawing);
    const Picture out = pictureOf(*run.working);
    ASSERT_EQ(out.depth, Depth::Rgb48);
    TaskRun shallow = runWith("Surround", {"1", "3", "2", "0"}, p, 0, drawing);
    const Picture ref = pictureOf(*shallow.working);
    EXPECT_EQ(out.alpha8, ref.alpha8);
    // Guards against a test that passes on nothing: if the loop below found no band pixel, none of
    // its checks would have run.
    bool drew = false;
    for (std::size_t i = 0; i < out.alpha8.size(); ++i)
      if (out.alpha8[i] == 255 && ref.alpha8[i] == 255 && ref.samples[i * 3] == 12 && ref.samples[i * 3 + 1] == 34) {
        drew = true;
        // 257 spreads 8 bits over 16, from 0 to 0 and from 255 to 65535; the foreground red of 12
        // becomes 3084.
        EXPECT_EQ(out.samples[i * 3], 12 * 257);
        EXPECT_EQ(out.samples[i * 3 + 2], 56 * 257);
      }
    EXPECT_TRUE(drew);
  }
  {
    SCOPED_TRACE("A 16-bit opacity plane alone counts as its high bytes");
    auto with8 = keeperOf(p);
    auto with16 = keeperOf(p);
    auto a16 = newPlane16(p.alpha8.size());
    // Opaque pixels get 255 × 256 + 7 = 65287. The stray 7 in the low byte must have no effect,
    // and transparent pixels stay exactly 0.
    for (std::size_t i = 0; i < p.alpha8.size(); ++i) (*a16)[i] = static_cast<std::uint16_t>(p.alpha8[i] * 256 + (p.alpha8[i] ? 7 : 0));
    // Taken away so that the 16-bit plane is the sole source of opacity in this keeper.
    with16->setAlpha8(nullptr);
    with16->setAlpha16(a16);
    for (const char* name : {"Glow", "Drop Shadow", "Cutout", "Noise Mask"}) {
      auto fields = std::string(name) == "Glow" ? Fields{"4", "90", "0"}
                                                : Fields{"2", "2", "30", "0", "2"};
      if (std::string(name) == "Noise Mask") fields = {"50"};
      TaskRun a = runWith(name, fields, *with8, wholeOf(p), 0, drawing);
      TaskRun b = runWith(name, fields, *with16, wholeOf(p), 0, drawing);
      EXPECT_TRUE(pictureOf(*a.working) == pictureOf(*b.working)) << name;
      // The effect leaves its opacity in an 8-bit plane; a 16-bit plane left beside it would still
      // hold the old shape.
      EXPECT_FALSE(b.working->alpha16()) << name;
    }
  }
  {
    SCOPED_TRACE("No opacity plane: the whole picture is the shape");
    Picture bare = p;
    bare.alpha8.clear();
    Picture full = p;
    std::fill(full.alpha8.begin(), full.alpha8.end(), 255);
    for (const char* name : {"Glow", "Drop Shadow", "Cutout"}) {
      auto fields = std::string(name) == "Glow" ? Fields{"4", "90", "0"}
                                                : Fields{"2", "2", "30", "0", "0"};
      TaskRun a = runWith(name, fields, bare, 0, drawing);
      TaskRun b = runWith(name, fields, full, 0, drawing);
      // Compared before the pictures, because two runs that both failed could also end up equal.
      EXPECT_EQ(a.outcome, TaskOutcome::Computed) << name;
      EXPECT_TRUE(pictureOf(*a.working) == pictureOf(*b.working)) << name;
    }
  }
  {
    SCOPED_TRACE("An 8-bit source becomes 24-bit");
    Picture indexed = filled(10, 10, Depth::Indexed8, [](int x, int y, int) { return (x * 25 + y) & 255; });
    indexed.alpha8.assign(100, 255);
    TaskRun run = runWith("Glow", {"3", "100", "0"}, indexed);
    EXPECT_EQ(pictureOf(*run.working).depth, Depth::Rgb24);
    // The source in the task's record is converted as well, not the working picture alone.
    EXPECT_EQ(pictureOf(*run.source).depth, Depth::Rgb24);
  }
}

TEST(AlphaShape, PartialRectanglesAndCores) {
  const std::vector<std::uint8_t> mask = randomShape(40, 32, 11);
  const Picture p = withMask(mask, 40, 32, 12);
  auto source = keeperOf(p);
  const Picture before = randomPicture(40, 32, Depth::Rgb24, 13);
  Picture earlier = before;
  // The shape has opacities of 0 and 255, so 77 marks a pixel of the working picture that the
  // effect has not touched.
  earlier.alpha8.assign(40 * 32, 77);
  auto working = keeperOf(earlier);
  // Both corners are inclusive: columns 5 to 20 and rows 6 to 25 of a 40 × 32 picture.
  const TaskRectangle part{5, 6, 20, 25, 40, 32};
  for (auto [name, fields] : {std::pair{"Cutout", Fields{"3", "4", "45", "0", "2"}},
                              {"Noise Mask", {"40"}}}) {
    TaskRun run = runWith(name, fields, *source, part, 0, {}, working.get());
    const Picture out = pictureOf(*run.working);
    EXPECT_TRUE(run.result == part) << name;
    // Without this, an effect that did nothing at all would pass the check on the pixels outside
    // the rectangle.
    bool changed = false;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= part.x1 && x <= part.x2 && y >= part.y1 && y <= part.y2;
        const bool same = out.at(x, y, 0) == earlier.at(x, y, 0) && alphaAt(out, x, y) == 77;
        if (!inside) {
          EXPECT_TRUE(same) << name << " " << x << "," << y;
        }
        changed = changed || (inside && !same);
      }
    EXPECT_TRUE(changed) << name;
  }
  // The enlarging effects render the whole canvas whatever was asked for and report it grown.
  TaskRun grown = runWith("Glow", {"6", "100", "0"}, *source, part, 0);
  // The margin of 6 on both sides adds 12 to the far corner and to the size: 20 and 25 become 32
  // and 37, and 40 × 32 becomes 52 × 44. The near corner keeps its 5, 6.
  EXPECT_TRUE(grown.result == (TaskRectangle{5, 6, 32, 37, 52, 44}));
  TaskRun whole = runWith("Glow", {"6", "100", "0"}, *source, wholeOf(p), 0);
  EXPECT_TRUE(pictureOf(*grown.working) == pictureOf(*whole.working));
  // One core and many give the same bytes.
  for (auto [name, fields] : {std::pair{"Cutout", Fields{"3", "-4", "70", "0", "0"}},
                              {"Drop Shadow", {"-6", "4", "55", "0", "0"}},
                              {"Glow", {"9", "100", "1"}},
                              {"Surround", {"1", "2", "4", "0"}}}) {
    TaskRun one = runWith(name, fields, *source, wholeOf(p), 1);
    TaskRun many = runWith(name, fields, *source, wholeOf(p), 6);
    EXPECT_TRUE(pictureOf(*one.working) == pictureOf(*many.working)) << name;
  }
}

// --- The snapshot at the task's start ------------------------------------------------------------

namespace {

// Points the program's globals at objects of its own, so tasks can be started through image_user
// as the program does it and read their colours from these options.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    _options = &options;
    registerOperationEventHandlers(exec);
    // The test body runs on this same thread, so the pattern callbacks can compare against it to
    // find out whether a worker called them.
    presentation = std::this_thread::get_id();
  }
  // Waits for running tasks and pending events first, since they may still use the globals cleared
  // below. Then the routines and the pattern source the tests replaced are put back.
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    installOperationRoutines();
    setTaskPatternSource({});
    _exec = nullptr;
    _library = nullptr;
    _options = nullptr;
  }
  library lib;
  TaskCommandHandler exec;
  forsoka board;
  ZazOptions options;
  static inline std::thread::id presentation;
};

// A slow stand-in for Cutout: it records what the task took, then waits until it is released.
struct Gate {
  // Guards the other members, which the routine and the test thread both read and write.
  std::mutex m;
  std::condition_variable cv;
  // The routine sets started and the test sets released, so each side knows the other has reached
  // its point without relying on sleeps.
  bool started = false, released = false;
  DrawingColours seen;
  std::shared_ptr<const PatternImage> line;
};
// The installed routine captures nothing, so it reaches the test's Gate through this pointer.
Gate* gate = nullptr;

}  // namespace

TEST_F(Snapshot, ASettingsChangeDuringATaskReachesOnlyTheNextRun) {
  Gate g;
  gate = &g;
  std::atomic<int> readyCalls{0};
  auto first = std::make_shared<PatternImage>();
  first->width = first->height = 1;
  first->rgb = {1, 1, 1};
  // Replaced later by the test thread and read by the callback on that same thread, so it needs no
  // lock. A task that has started holds its own reference to the earlier pattern.
  std::shared_ptr<const PatternImage> current = first;
  // The shell's pattern images, failing when asked for from any thread but the presentation one.
  setTaskPatternSource({[&] {
                          if (std::this_thread::get_id() != presentation) ADD_FAILURE() << "ready on a worker";
                          ++readyCalls;
                        },
                        [&] {
                          if (std::this_thread::get_id() != presentation) ADD_FAILURE() << "pattern on a worker";
                          return current;
                        },
                        [] { return std::shared_ptr<const PatternImage>(); }});
  // Stands in for the effect and stops in the middle of the task. Waiting gives the mutex back, so
  // the test can read what was recorded while the routine is still running.
  installRoutine(RoutineId::cutout, [](OperationTask& t, const RoutineArgs&) {
    std::unique_lock<std::mutex> lock(gate->m);
    gate->seen = t.colours;
    gate->line = t.linePattern;
    gate->started = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [] { return gate->released; });
  });
  options.setInt("foregroundRed", 10);
  options.setInt("borderBlue", 400);  // clamped to 255
  options.setInt("backgroundGreen", -3);
  auto source = keeperOf(shaped(8, 8, [](int, int) { return true; }));
  source->otherUsersPlusPlus();
  auto target = keeperOf(shaped(8, 8, [](int, int) { return true; }));
  target->otherUsersPlusPlus();
  image_user user;
  // The colours and the pattern have to be taken during this call: later changes to the options
  // come too late for this run.
  user.perform("Cutout", source.get(), target.get(), ArgumentBlock::fromFields({"0", "0", "0", "0", "1"}));
  {
    std::unique_lock<std::mutex> lock(g.m);
    g.cv.wait(lock, [&] { return g.started; });
  }
  // Changed while the routine is known to be waiting, so a task that read the options late would
  // see 99.
  options.setInt("foregroundRed", 99);
  // Equal in content but another object, so comparing the pointers tells which of the two patterns
  // a run was given.
  auto second = std::make_shared<PatternImage>(*first);
  current = second;
  {
    std::lock_guard<std::mutex> lock(g.m);
    EXPECT_EQ(g.seen.foreground[0], 10);
    EXPECT_EQ(g.seen.border[2], 255);
    EXPECT_EQ(g.seen.background[1], 0);
    EXPECT_EQ(g.line, first);
    // Set under the lock and before the notification, so the waiting routine cannot miss it. It
    // stays true, which lets the second run pass without stopping.
    g.released = true;
    g.cv.notify_all();
  }
  ASSERT_TRUE(pf::test::pump([&] { return user.requestCount() == 0 && pendingEventCount() == 0; }));
  // The source is asked to get ready once per run, not once per pattern.
  EXPECT_EQ(readyCalls.load(), 1);
  // The next run takes the new values.
  g.started = false;
  // Repeats the effect with the same fields and keepers over the whole 8 × 8 picture, whose
  // corners are inclusive.
  user.perform(0, 0, 7, 7);
  {
    std::unique_lock<std::mutex> lock(g.m);
    g.cv.wait(lock, [&] { return g.started; });
    EXPECT_EQ(g.seen.foreground[0], 99);
    EXPECT_EQ(g.line, second);
  }
  ASSERT_TRUE(pf::test::pump([&] { return user.requestCount() == 0 && pendingEventCount() == 0; }));
  EXPECT_EQ(readyCalls.load(), 2);
  // The Gate is about to leave scope. No request is left at this point, so no routine can still be
  // using the pointer.
  gate = nullptr;
}

TEST_F(Snapshot, OnlyTheAlphaShapeEffectsTakeColoursAndOnlyTwoThePatterns) {
  std::atomic<int> readyCalls{0};
  // The two pattern callbacks are left empty; counting calls to the first is enough to see whether
  // a task asked for patterns.
  setTaskPatternSource({[&] { ++readyCalls; }, {}, {}});
  options.setInt("foregroundRed", 42);
  // Static so that the routines below, which capture nothing, can write to it.
  static DrawingColours seen;
  installRoutine(RoutineId::negate, [](OperationTask& t, const RoutineArgs&) { seen = t.colours; });
  installRoutine(RoutineId::glow, [](OperationTask& t, const RoutineArgs&) { seen = t.colours; });
  auto source = keeperOf(shaped(4, 4, [](int, int) { return true; }));
  source->otherUsersPlusPlus();
  auto target = keeperOf(shaped(4, 4, [](int, int) { return true; }));
  target->otherUsersPlusPlus();
  for (auto [name, colour] : {std::pair{"Negate", 0}, {"Glow", 42}}) {
    // Cleared for each effect, so a colour recorded by the one before cannot pass for this one's.
    seen = {};
    image_user user;
    // Runs the task inline, so seen is written and read on one thread and needs no lock.
    user.setMultitasking(0);
    user.perform(name, source.get(), target.get(), ArgumentBlock::fromFields({"1", "100", "0"}));
    ASSERT_TRUE(pf::test::pump([&] { return user.requestCount() == 0 && pendingEventCount() == 0; }));
    EXPECT_EQ(seen.foreground[0], colour) << name;
  }
  // Covers both runs: Glow takes the colours without asking for patterns, and Negate takes
  // neither.
  EXPECT_EQ(readyCalls.load(), 0);
}
