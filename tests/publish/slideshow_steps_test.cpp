// The slideshow's rules: where the ticker's steps go and where the show ends, the bounds of the
// shown index, the shuffle, the delay and the image view's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "publish/slideshow_steps.h"

using namespace k5;

namespace {

using D = SlideDirection;

TEST(SlideshowSteps, TickerStepsAndTheEndsOfTheShow) {
  struct Case {
    int index, count;
    D direction;
    bool cycle;
    int next;
    bool ended;
  };
  const Case cases[] = {
      {2, 3, D::Forward, true, 3, false},   // past the end: "showCurrent" then shows entry 0
      {2, 3, D::Forward, false, 2, true},   // stays on the last entry, the play button pops out
      {0, 3, D::Forward, false, 1, false},
      {0, 3, D::Backward, true, 0, true},   // backward play ends on the first entry whatever the cycle
      {0, 3, D::Backward, false, 0, true},
      {2, 3, D::Backward, false, 1, false},
      {0, 0, D::Forward, false, 1, false},  // an empty list: "showCurrent" shows the placeholder
      {4, 0, D::Random, false, 4, false},   // random on an empty list keeps the index
  };
  for (const Case& c : cases) {
    Random15 random;
    const SlideStep step = tickStep(c.index, c.count, c.direction, c.cycle, random);
    EXPECT_EQ(step.index, c.next) << c.index << " of " << c.count;
    EXPECT_EQ(step.ended, c.ended) << c.index << " of " << c.count;
  }
  // Random play never ends and stays inside the list.
  Random15 random;
  for (int i = 0; i < 200; ++i) {
    const SlideStep step = tickStep(1, 3, D::Random, false, random);
    EXPECT_FALSE(step.ended);
    EXPECT_TRUE(step.index >= 0 && step.index < 3);
  }
}

TEST(SlideshowSteps, ShownIndexWrapsForManualStepsAndAfterRemovals) {
  EXPECT_EQ(boundedIndex(3, 3), 0);   // forward on the last entry shows the first
  EXPECT_EQ(boundedIndex(-1, 3), 2);  // backward on the first shows the last
  EXPECT_EQ(boundedIndex(1, 2), 1);   // accepted at 1 of 3: the entry that moved into 1
  EXPECT_EQ(boundedIndex(2, 2), 0);   // accepted the last of 3: entry 0
  EXPECT_EQ(boundedIndex(7, 0), 7);   // empty: nothing to bound
}

TEST(SlideshowSteps, DirectionDelayAndCountdown) {
  EXPECT_EQ(slideDirectionFrom("forward"), D::Forward);
  EXPECT_EQ(slideDirectionFrom("backward"), D::Backward);
  EXPECT_EQ(slideDirectionFrom("random"), D::Random);
  // A hand-edited capital counts by its letter, so the show still moves.
  EXPECT_EQ(slideDirectionFrom("Forward"), D::Forward);
  EXPECT_EQ(slideDirectionFrom("Backward"), D::Backward);
  EXPECT_EQ(slideDirectionFrom("RANDOM"), D::Random);
  EXPECT_EQ(slideDirectionFrom("sideways"), D::Forward);
  EXPECT_EQ(slideDirectionFrom(""), D::Forward);

  EXPECT_EQ(countdownFor(5), 60);
  EXPECT_EQ(countdownFor(0), 60);
  EXPECT_EQ(countdownFor(1), 12);
  EXPECT_EQ(countdownFor(500), 120 * 12);
  EXPECT_EQ(countdownFor(-3), 12);
}

TEST(SlideshowSteps, ShuffleDrawsEveryEntryOnceFromTheSeededGenerator) {
  Random15 random;
  EXPECT_TRUE(shuffled({}, random).empty());
  EXPECT_EQ(shuffled({"only"}, random), (std::vector<std::string>{"only"}));
  Random15 seeded(1);
  EXPECT_EQ(shuffled({"a", "b", "c", "d", "e"}, seeded), (std::vector<std::string>{"b", "e", "a", "c", "d"}));

  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back(std::to_string(i));
  Random15 other(7);
  std::vector<std::string> mixed = shuffled(many, other);
  EXPECT_NE(mixed, many);
  std::sort(mixed.begin(), mixed.end());
  std::sort(many.begin(), many.end());
  EXPECT_EQ(mixed, many);
}

TEST(SlideshowSteps, LongListsDrawThirtyBits) {
  Random15 random;
  int highest = 0;
  for (int i = 0; i < 2000; ++i) highest = std::max(highest, drawBelow(random, 100000));
  EXPECT_GT(highest, 32767);
  EXPECT_LT(highest, 100000);
  Random15 small;
  for (int i = 0; i < 100; ++i) EXPECT_LT(drawBelow(small, 32768), 32768);
}

TEST(SlideshowSteps, ImageViewPlace) {
  // The window's own image area, 319 × 288: a 268 square, centred across.
  ViewPlace shown = slideViewPlace({319, 288}, false);
  EXPECT_EQ(shown.at, (pf::Point{25, 10}));
  EXPECT_EQ(shown.side, 268);
  ViewPlace tall = slideViewPlace({200, 300}, false);
  EXPECT_EQ(tall.at, (pf::Point{10, 60}));
  EXPECT_EQ(tall.side, 180);
  ViewPlace placeholder = slideViewPlace({319, 288}, true);
  EXPECT_EQ(placeholder.at, (pf::Point{89, 74}));
  EXPECT_EQ(placeholder.side, 140);
}

}  // namespace
