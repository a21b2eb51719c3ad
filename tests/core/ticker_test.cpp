/*
 * Drives ZazTicker by hand, one tick() per step, and watches three outputs: actions sent to the
 * master window, wake-ups for posted events, and calls to registered listeners. The tick count is
 * static and passes from one ticker to the next, so the fixture resets it before each test; it
 * also installs the master and the waker and removes them afterwards.
 */
#include "core/ticker.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/master.h"
#include "core/task_command_handler.h"

using namespace k5;

namespace {

struct FakeMaster : MasterWindow {
  std::vector<std::string> actions;
  void doAction(const std::string& a) override { actions.push_back(a); }
};

struct Counter : TickListener {
  int calls = 0;
  std::vector<int>* order = nullptr;
  int name = 0;
  void onIntuitick() override {
    ++calls;
    if (order) order->push_back(name);
  }
};

class Ticker : public ::testing::Test {
 protected:
  void SetUp() override {
    ZazTicker::resetTickCountForTests();
    _master = &master;
    std::vector<std::uint64_t>* w = &wakes;
    setEventWaker([w](std::uint64_t s) { w->push_back(s); });
  }
  void TearDown() override {
    _master = nullptr;
    // The waker holds a pointer to this fixture's wakes vector, so it must be gone before the
    // fixture is destroyed.
    setEventWaker({});
    discardPendingEvents();
  }
  FakeMaster master;
  std::vector<std::uint64_t> wakes;
};

}  // namespace

TEST_F(Ticker, SecondTickScheduleAndKeepAliveCadence) {
  ZazTicker ticker(ZazTicker::Drive::Manual);
  std::vector<int> secondTicks;
  for (int t = 1; t <= 7200; ++t) {
    std::size_t before = master.actions.size();
    ticker.tick();
    if (master.actions.size() != before) {
      EXPECT_EQ(master.actions.back(), "secondTick");
      secondTicks.push_back(t);
    }
  }
  // After tick 64 the action comes every 1024 ticks up to 6144, then after 512 more at 6656, then
  // every 256. So 6400, though a multiple of 256, is not in the schedule.
  EXPECT_EQ(secondTicks, (std::vector<int>{64, 1024, 2048, 3072, 4096, 5120, 6144, 6656, 6912, 7168}));
  EXPECT_EQ(wakes.size(), 7200u / 64) << "one keep-alive event every 64 ticks";
  EXPECT_EQ(pendingEventCount(), 7200u / 64);
  EXPECT_FALSE(ZazTicker::isSecondTick(6400));
}

TEST_F(Ticker, ListenersNewestFirstOnEveryTickWhateverTheirPeriod) {
  ZazTicker ticker(ZazTicker::Drive::Manual);
  std::vector<int> order;
  Counter a, b;
  a.order = b.order = &order;
  a.name = 1;
  b.name = 2;
  ticker.registerMe(&a, 5);
  ticker.registerMe(&b);
  ticker.registerMe(&a, 5);  // again: replaces its node, now the newest
  for (int i = 0; i < 3; ++i) ticker.tick();
  EXPECT_EQ(a.calls, 3);
  EXPECT_EQ(b.calls, 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));
  Counter stranger;
  // Unregistering a listener that was never registered must leave the others in place.
  ticker.unregisterMe(&stranger);
  ticker.unregisterMe(&a);
  ticker.tick();
  EXPECT_EQ(a.calls, 3);
  EXPECT_EQ(b.calls, 4);
}

TEST_F(Ticker, ASecondTickerContinuesTheCount) {
  {
    ZazTicker first(ZazTicker::Drive::Manual);
    for (int i = 0; i < 40; ++i) first.tick();
    EXPECT_EQ(_ticker, &first);
  }
  EXPECT_EQ(_ticker, nullptr);
  ZazTicker second(ZazTicker::Drive::Manual);
  // 40 ticks from the first ticker and 24 here reach 64, the first scheduled action; a count that
  // restarted would stop at 24.
  for (int i = 0; i < 24; ++i) second.tick();
  EXPECT_EQ(ZazTicker::tickCount(), 64);
  EXPECT_EQ(master.actions, (std::vector<std::string>{"secondTick"}));
}
