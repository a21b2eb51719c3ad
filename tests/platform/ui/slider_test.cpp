// The layer's slider: its scale, what it tells and when, its marks and colours.
#include "platform/ui/slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/canvas.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

namespace {

class Sliders : public ::testing::Test {
 protected:
  pf::Frame frame{1, nullptr, {10, 10, 400, 200}, "t"};
  pf::Canvas client{2, &frame, {0, 0, 400, 200}};
  void SetUp() override {
    frame.setClient(&client);
    frame.show();
    pf::test::pump(10);
  }
  // Notices in order of arrival. Tests clear the list between steps, so that an expectation covers
  // just the moves since the last clear.
  std::vector<std::string> seen;
  void watch(pf::Window& w) {
    w.attach([this](pf::Window&, const std::string& e) { seen.push_back(e); });
    w.enableNotification();
  }
};

TEST_F(Sliders, TheArmStaysOnTheScaleAndTellsWhoMovedIt) {
  pf::Slider slider(10, &client, {10, 10, 312, 33}, 256);
  watch(slider);
  EXPECT_EQ(slider.tickCount(), 256);
  EXPECT_EQ(slider.armTick(), 0);
  slider.setArmTick(255);
  EXPECT_EQ(seen, (std::vector<std::string>{"changed"})) << "the program's move";
  // 300 is held to the last tick, 255, where the arm already stands, so this move sends nothing.
  slider.setArmTick(300);
  EXPECT_EQ(slider.armTick(), 255);
  EXPECT_EQ(seen.size(), 1u) << "no change, no notice";
  slider.setArmTick(-4);
  EXPECT_EQ(slider.armTick(), 0);
  seen.clear();
  slider.dragArmTo(100);
  EXPECT_EQ(slider.armTick(), 100);
  EXPECT_EQ(seen, (std::vector<std::string>{"changed", "armMoved"}));
  seen.clear();
  // The arm walks tick by tick, 100 to 99 to 98, and each tick sends its own pair of notices.
  slider.stepArm(-2);
  EXPECT_EQ(slider.armTick(), 98);
  EXPECT_EQ(seen, (std::vector<std::string>{"changed", "armMoved", "changed", "armMoved"}));
  seen.clear();
  // The arm already stands at 98, so the one notice expected below comes from setArmTick(7).
  slider.dragArmTo(98);
  slider.setArmTick(7);
  EXPECT_EQ(seen, (std::vector<std::string>{"changed"})) << "a user's move that changed nothing is no move";
  // Five ticks run from 0 to 4, so the arm is pulled back from 7 to the new last tick.
  slider.setTickCount(5);
  EXPECT_EQ(slider.armTick(), 4);
  slider.setEnabled(false);
  slider.dragArmTo(0);
  EXPECT_EQ(slider.armTick(), 4) << "a disabled slider takes no user";
}

TEST_F(Sliders, MarksOfTwoLengthsOnAColouredGround) {
  pf::Slider slider(10, &client, {10, 10, 312, 33}, 101);
  // 101 ticks are numbered 0 to 100. Every tenth mark is 9 pixels long and the others 4, which the
  // pixel checks below rely on.
  for (int t = 0; t <= 100; ++t) slider.setTickLength(t, t % 10 == 0 ? 9 : 4);
  slider.setColours({255, 0, 0}, {0, 0, 255});
  EXPECT_EQ(slider.tickLength(10), 9);
  EXPECT_EQ(slider.tickLength(11), 4);
  // Tick 101 lies one past the end of the scale and answers with length 0.
  EXPECT_EQ(slider.tickLength(101), 0);
  EXPECT_TRUE(slider.isColoured());
  EXPECT_EQ(slider.backgroundColour(), (pf::Colour{255, 0, 0}));
  int first = slider.tickPosition(0), last = slider.tickPosition(100);
  EXPECT_LT(first, last);
  EXPECT_GE(first, 0);
  EXPECT_LT(last, 312);
  // Positions are whole pixels, so the middle tick may be off by one through rounding.
  EXPECT_NEAR(slider.tickPosition(50), (first + last) / 2, 1);
  pf::test::pump(10);
  std::string png = pf::currentFolder() + "/slider_marks.png";
  ASSERT_TRUE(pf::test::snapshot(slider, png));
  pf::Bitmap shot = pf::Bitmap::load(png);
  ASSERT_FALSE(shot.isNull());
  const int ten = slider.tickPosition(10), eleven = slider.tickPosition(11);
  // Marks start at row 0, so a length of 9 covers rows 0 to 8 and a length of 4 covers rows 0 to
  // 3. Row 6 at tick 11 therefore shows the ground.
  EXPECT_EQ(shot.pixel(ten, 0), (pf::Colour{0, 0, 255}));
  EXPECT_EQ(shot.pixel(ten, 8), (pf::Colour{0, 0, 255})) << "a long mark";
  EXPECT_EQ(shot.pixel(eleven, 3), (pf::Colour{0, 0, 255}));
  EXPECT_EQ(shot.pixel(eleven, 6), (pf::Colour{255, 0, 0})) << "a short one ends; the ground shows";
  slider.setAllTickLengths(0);
  EXPECT_EQ(slider.tickLength(10), 0);
}

TEST_F(Sliders, AVerticalScaleRunsUpwards) {
  pf::Slider slider(10, &client, {10, 10, 33, 150}, 11, pf::Slider::Orientation::Vertical);
  EXPECT_TRUE(slider.isVertical());
  // Positions grow with the tick number on a vertical scale too.
  EXPECT_LT(slider.tickPosition(0), slider.tickPosition(10));
  slider.stepArm(3);
  EXPECT_EQ(slider.armTick(), 3);
}

}  // namespace
