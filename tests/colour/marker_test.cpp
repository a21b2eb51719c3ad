// The selection marker: its pulse, its ticker registration and what it asks its canvas to paint.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "colour/marker.h"
#include "core/ticker.h"

using namespace k5;

namespace {

// Drives a ZazMarker by hand through a manual ticker and checks its pulse, its registration and
// the areas it asks to have repainted. setAction() chooses the shape and place, start() registers
// the marker, and a tick then draws one step and moves the phase on by 8. The canvas only records
// the areas asked for; what was drawn is read back from drawnStep(). The ticker belongs to the
// fixture, so it exists before a test's marker and outlives it.
struct Canvas : MarkerCanvas {
  void repaintMark(const MarkArea& area) override { repaints.push_back(area); }
  std::vector<MarkArea> repaints;
};

struct Marker : ::testing::Test {
  ZazTicker ticker{ZazTicker::Drive::Manual};
  Canvas canvas;
};

// The set drops repeats, so its size counts distinct pixels; a pixel visited twice would go
// unnoticed.
std::set<std::pair<int, int>> pixelsOf(int kind, int x, int y) {
  std::set<std::pair<int, int>> out;
  ZazMarker::forEachPixel(kind, x, y, [&](int px, int py) { out.insert({px, py}); });
  return out;
}

}  // namespace

TEST_F(Marker, TheFirstStepAfterSetActionIs183AndThePulseGoesRound) {
  ZazMarker m(nullptr, &canvas);
  m.setAction(ZazMarker::kCross, 20, 30);
  m.start();
  std::vector<int> greys;
  // From phase 0 the grey falls by 8 a tick to 183 - 15 * 8 = 63 at index 15, then climbs to 63 +
  // 16 * 8 = 191 at index 31. The cycle is 32 ticks long, and the 33rd shows the wrap back to 183.
  for (int i = 0; i < 33; ++i) {
    ticker.tick();
    greys.push_back(m.drawnStep().grey);
  }
  EXPECT_EQ(greys[0], 183);
  EXPECT_EQ(greys[14], 71);
  EXPECT_EQ(greys[15], 63);
  EXPECT_EQ(greys[16], 71);
  EXPECT_EQ(greys[30], 183);
  EXPECT_EQ(greys[31], 191);
  EXPECT_EQ(greys[32], 183);
  EXPECT_EQ(*std::min_element(greys.begin(), greys.end()), 63);
}

TEST_F(Marker, PhasesAtTheTurns) {
  ZazMarker m(nullptr, &canvas);
  m.setAction(ZazMarker::kCellFrame, 0, 240);
  // On the way down the grey is 183 - phase, so 110 gives 73; on the way up it is phase - 57, so
  // 248 gives 191.
  for (auto [phase, grey] : {std::pair{120, 63}, {248, 191}, {0, 183}, {110, 73}}) {
    m.setPhase(phase);
    m.doWork();
    EXPECT_EQ(m.drawnStep().grey, grey) << phase;
  }
}

TEST_F(Marker, StartTwiceIsOneRegistrationAndStopTwiceIsHarmless) {
  int steps = 0;
  struct Counting : MarkerCanvas {
    int* n;
    explicit Counting(int* n) : n(n) {}
    void repaintMark(const MarkArea&) override { ++*n; }
  } counting(&steps);
  ZazMarker m(nullptr, &counting);
  m.setAction(ZazMarker::kCross, 5, 5);
  m.start();
  m.start();
  EXPECT_TRUE(ticker.isRegistered(&m));
  ticker.tick();
  EXPECT_EQ(steps, 1) << "one step a tick";
  EXPECT_EQ(m.phase(), 8);
  m.stop();
  m.stop();
  EXPECT_FALSE(m.isRunning());
  EXPECT_FALSE(ticker.isRegistered(&m));
  EXPECT_FALSE(m.drawnStep().shown);
  ticker.tick();
  EXPECT_EQ(m.phase(), 8);
}

TEST_F(Marker, DeletingARunningMarkerUnregistersIt) {
  auto m = std::make_unique<ZazMarker>(nullptr, &canvas);
  m->start();
  ASSERT_TRUE(ticker.isRegistered(m.get()));
  // Kept only as an address to look up after the marker is gone; it is not dereferenced here.
  const ZazMarker* was = m.get();
  m.reset();
  EXPECT_FALSE(ticker.isRegistered(was));
  ticker.tick();  // nothing calls the marker that went
}

TEST_F(Marker, StepsAskForTheirAreaAndAMoveShowsAtTheNextTick) {
  ZazMarker m(nullptr, &canvas);
  m.setAction(ZazMarker::kCross, 100, 50);
  EXPECT_TRUE(canvas.repaints.empty()) << "setting the shape draws nothing";
  m.start();
  ticker.tick();
  ASSERT_EQ(canvas.repaints.size(), 1u);
  EXPECT_EQ(canvas.repaints[0], (MarkArea{95, 45, 105, 55}));
  EXPECT_TRUE(m.drawnStep().shown);
  // Six ticks in all bring the phase to 48, where the next grey would be 135; only a restarted
  // pulse gives the 183 below.
  for (int i = 0; i < 5; ++i) ticker.tick();
  canvas.repaints.clear();
  m.setAction(ZazMarker::kCellFrame, 16, 224);
  EXPECT_FALSE(m.drawnStep().shown) << "the old place goes";
  ASSERT_EQ(canvas.repaints.size(), 1u);
  EXPECT_EQ(canvas.repaints[0], (MarkArea{95, 45, 105, 55}));
  ticker.tick();
  EXPECT_EQ(canvas.repaints.back(), (MarkArea{18, 226, 29, 237}));
  EXPECT_EQ(m.drawnStep().grey, 183) << "the pulse starts again";
  EXPECT_EQ(m.drawnStep().x, 16);
}

TEST_F(Marker, TheShapes) {
  auto cross = pixelsOf(ZazMarker::kCross, 10, 10);
  EXPECT_EQ(cross.size(), 20u);
  EXPECT_FALSE(cross.count({10, 10})) << "the point itself stays free";
  for (auto p : {std::pair{5, 10}, {9, 10}, {11, 10}, {15, 10}, {10, 5}, {10, 9}, {10, 11}, {10, 15}}) EXPECT_TRUE(cross.count(p));
  EXPECT_FALSE(cross.count({4, 10}));
  EXPECT_FALSE(cross.count({11, 11}));
  auto frame = pixelsOf(ZazMarker::kCellFrame, 16, 32);
  // The sides run from offset 2 to offset 13, twelve pixels each, and share their corners: 4 * 12
  // - 4 = 44.
  EXPECT_EQ(frame.size(), 44u);
  for (auto p : {std::pair{18, 34}, {29, 34}, {18, 45}, {29, 45}, {23, 34}, {18, 40}}) EXPECT_TRUE(frame.count(p));
  EXPECT_FALSE(frame.count({19, 35})) << "an outline";
  EXPECT_FALSE(frame.count({17, 33}));
  EXPECT_EQ(ZazMarker::areaOf(ZazMarker::kCellFrame, 16, 32), (MarkArea{18, 34, 29, 45}));
}
