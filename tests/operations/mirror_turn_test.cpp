// Mirror and the quarter turn: pixels move and keep their values, at every depth, with their mask and
// opacity; the result rectangle tells the engine which rows changed.
#include <gtest/gtest.h>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

TaskRun run(const std::string& name, const char* flag, const Picture& p, const Picture* earlier, const TaskRectangle& r,
            int threads = 0) {
  return runTaskOn(name, ArgumentBlock::fromFields({flag}), p, earlier, r, threads);
}

// Pixel (x, y) of a picture as one number per channel, whatever the depth.
std::vector<int> pixel(const Picture& p, int x, int y) {
  std::vector<int> v;
  for (int c = 0; c < p.channels(); ++c) v.push_back(p.at(x, y, c));
  if (!p.alpha8.empty()) v.push_back(p.alpha8[static_cast<std::size_t>(y * p.w + x)]);
  return v;
}

}  // namespace

TEST(MirrorTurn, MirrorMovesTheRectangleToItsMirroredPlaceAndReportsIt) {
  // 4 × 2: (0, 0) goes to (3, 0) left to right, to (0, 1) top to bottom.
  const Picture small = filled(4, 2, Depth::Rgb24, [](int x, int y, int c) { return x * 10 + y * 100 + c; });
  const Picture across = pictureOf(*run("Mirror", "1", small, nullptr, wholeOf(small)).working);
  const Picture down = pictureOf(*run("Mirror", "0", small, nullptr, wholeOf(small)).working);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel(across, 3 - x, y), pixel(small, x, y));
      EXPECT_EQ(pixel(down, x, 1 - y), pixel(small, x, y));
    }
  // The first character decides: "10" is flag 1; "0", "2", a blank or no block give flag 0.
  EXPECT_TRUE(pictureOf(*run("Mirror", "10", small, nullptr, wholeOf(small)).working) == across);
  for (const char* other : {"0", "2", " 1", ""})
    EXPECT_TRUE(pictureOf(*run("Mirror", other, small, nullptr, wholeOf(small)).working) == down)
        << "'" << other << "'";
  EXPECT_TRUE(pictureOf(*runTaskOn("Mirror", ArgumentBlock(), small, nullptr, wholeOf(small), 0).working) == down);

  // The columns 0 to 2 of a 10-wide picture are written to 7 to 9 and reported there.
  const Picture wide = randomPicture(10, 4, Depth::Rgb24, 4);
  const Picture earlier = randomPicture(10, 4, Depth::Rgb24, 5);
  const TaskRectangle left{0, 1, 2, 2, 10, 4};
  TaskRun part = run("Mirror", "1", wide, &earlier, left);
  EXPECT_EQ(part.result, (TaskRectangle{7, 1, 9, 2, 10, 4}));
  const Picture out = pictureOf(*part.working);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool written = y >= 1 && y <= 2 && x >= 7;
      EXPECT_EQ(pixel(out, x, y), written ? pixel(wide, 9 - x, y) : pixel(earlier, x, y)) << x << "," << y;
    }
  // Top to bottom the rows are mirrored instead.
  EXPECT_EQ(run("Mirror", "0", wide, &earlier, left).result, (TaskRectangle{0, 1, 2, 2, 10, 4}));
  EXPECT_EQ(run("Mirror", "0", wide, &earlier, TaskRectangle{0, 0, 2, 0, 10, 4}).result,
            (TaskRectangle{0, 3, 2, 3, 10, 4}));
}

TEST(MirrorTurn, QuarterTurnsOfAThreeByTwoPictureBothWays) {
  // Row 0 (bottom): a b c; row 1: d e f.
  const Picture abc = filled(3, 2, Depth::Rgb24, [](int x, int y, int c) { return (y * 3 + x + 1) * 10 + c; });
  auto letter = [&](char l) {
    int i = l - 'a';
    return pixel(abc, i % 3, i / 3);
  };
  struct Case {
    const char* flag;
    const char* rows;  // from the bottom, two letters each
  } cases[] = {{"1", "cfbead"}, {"0", "daebfc"}};
  for (const Case& c : cases) {
    TaskRun turned = run("Rotate90", c.flag, abc, nullptr, wholeOf(abc));
    EXPECT_EQ(turned.result, (TaskRectangle{0, 0, 1, 2, 2, 3})) << "the whole turned image, 2 wide and 3 high";
    EXPECT_EQ(turned.working->width(), 2);
    EXPECT_EQ(turned.working->height(), 3);
    const Picture out = pictureOf(*turned.working);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(pixel(out, x, y), letter(c.rows[y * 2 + x])) << c.flag << " " << x << "," << y;
  }
  // Also after a run for a small rectangle the whole turned image is reported.
  EXPECT_EQ(run("Rotate90", "1", abc, nullptr, TaskRectangle{1, 1, 1, 1, 3, 2}).result,
            (TaskRectangle{0, 0, 1, 2, 2, 3}));
}

TEST(MirrorTurn, EveryDepthWithItsOpacityOnOneAndAllCores) {
  const int w = 700, h = 230;
  std::uint32_t seed = 40;
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
    Picture source = randomPicture(w, h, depth, ++seed);
    source.alpha8 = randomPicture(w, h, Depth::Indexed8, ++seed).samples;
    for (int threads : {1, 0})
      for (const char* flag : {"0", "1"}) {
        SCOPED_TRACE(depthName(depth) + " flag " + flag + (threads == 1 ? " on one core" : " on all cores"));
        const Picture mirrored = pictureOf(*run("Mirror", flag, source, nullptr, wholeOf(source), threads).working);
        const Picture turned = pictureOf(*run("Rotate90", flag, source, nullptr, wholeOf(source), threads).working);
        ASSERT_EQ(mirrored.depth, depth);
        ASSERT_EQ(turned.depth, depth);
        EXPECT_EQ(mirrored.palette, source.palette) << "indices keep their colours";
        EXPECT_EQ(turned.palette, source.palette);
        ASSERT_EQ(turned.w, h);
        bool same = true;
        for (int y = 0; y < h && same; ++y)
          for (int x = 0; x < w && same; ++x) {
            const bool across = flag[0] == '1';
            same = pixel(mirrored, across ? w - 1 - x : x, across ? y : h - 1 - y) == pixel(source, x, y) &&
                   pixel(turned, across ? y : h - 1 - y, across ? w - 1 - x : x) == pixel(source, x, y);
          }
        EXPECT_TRUE(same);
      }
  }
}

TEST(MirrorTurn, AMaskedColourPictureKeepsItsColoursAndItsMaskMoves) {
  // raw8 beside raw24 is a mask: the colours are not reduced to 256 through it.
  const Picture colours = randomPicture(12, 6, Depth::Rgb24, 8);
  auto source = keeperOf(colours);
  Planes marks;
  marks.raw8 = newPlane8(72);
  for (std::size_t i = 0; i < 72; ++i) (*marks.raw8)[i] = static_cast<std::uint8_t>(i);
  marks.raw24 = source->raw24();
  source->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 11, 5, 12, 6, marks, true);
  TaskRun mirrored = runTaskOn("Mirror", ArgumentBlock::fromFields({"1"}), *source, nullptr, wholeOf(colours), 0);
  ASSERT_TRUE(mirrored.working->raw24());
  ASSERT_TRUE(mirrored.working->raw8());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      const std::size_t from = static_cast<std::size_t>(y * 12 + x), to = static_cast<std::size_t>(y * 12 + 11 - x);
      for (int c = 0; c < 3; ++c) ASSERT_EQ((*mirrored.working->raw24())[3 * to + c], colours.at(x, y, c));
      ASSERT_EQ((*mirrored.working->raw8())[to], from);
    }
}

TEST(MirrorTurn, ATurnAfterAChangedRectangleUpdatesTheTurnedPixelsOfThatRectangle) {
  const Picture before = randomPicture(9, 5, Depth::Rgb24, 11);
  Picture after = before;
  const TaskRectangle changed{6, 1, 7, 3, 9, 5};
  for (int y = changed.y1; y <= changed.y2; ++y)
    for (int x = changed.x1; x <= changed.x2; ++x)
      for (int c = 0; c < 3; ++c) after.at(x, y, c) = 255 - before.at(x, y, c);
  for (const char* flag : {"0", "1"}) {
    TaskRun first = run("Rotate90", flag, before, nullptr, wholeOf(before));
    Picture earlier = pictureOf(*first.working);
    // The working keeper keeps the turned picture between runs, sized to the source again.
    earlier.w = before.w, earlier.h = before.h;
    TaskRun again = run("Rotate90", flag, after, &earlier, changed);
    const Picture rerun = pictureOf(*again.working);
    const Picture whole = pictureOf(*run("Rotate90", flag, after, nullptr, wholeOf(after)).working);
    EXPECT_TRUE(rerun == whole) << flag;
  }
}

TEST(MirrorTurn, RotateByAnAngleComputesNothing) {
  const Picture p = randomPicture(5, 4, Depth::Rgb24, 2);
  const Picture earlier = randomPicture(5, 4, Depth::Rgb24, 3);
  TaskRun r = runTaskOn("Rotate", ArgumentBlock::fromFields({"45"}), p, &earlier, wholeOf(p), 0);
  EXPECT_EQ(r.outcome, TaskOutcome::NothingToCompute);
  EXPECT_TRUE(pictureOf(*r.working) == earlier);
}

TEST(MirrorTurn, AOneByOnePictureAndSixteenBitOpacityMoveToo) {
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48})
    for (const char* name : {"Mirror", "Rotate90"}) {
      const Picture dot = randomPicture(1, 1, depth, 50);
      TaskRun r = run(name, "1", dot, nullptr, wholeOf(dot));
      EXPECT_EQ(r.outcome, TaskOutcome::Computed) << name;
      EXPECT_TRUE(pictureOf(*r.working) == dot) << name << " " << depthName(depth);
    }
  // 16-bit opacity turns with its pixels.
  auto k = keeperOf(randomPicture(3, 2, Depth::Rgb48, 51));
  Planes p = k->planes();
  p.alpha16 = newPlane16(6);
  for (std::size_t i = 0; i < 6; ++i) (*p.alpha16)[i] = static_cast<std::uint16_t>(1000 * (i + 1));
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 2, 1, 3, 2, p, true);
  TaskRun turned =
      runTaskOn("Rotate90", ArgumentBlock::fromFields({"1"}), *k, nullptr, TaskRectangle{0, 0, 2, 1, 3, 2}, 0);
  ASSERT_TRUE(turned.working->alpha16());
  // Clockwise: (x, y) goes to row 2 - x, column y of the 2-wide picture.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ((*turned.working->alpha16())[static_cast<std::size_t>((2 - x) * 2 + y)], 1000 * (y * 3 + x + 1));
}
