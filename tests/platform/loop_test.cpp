#include "platform/os/loop.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/threads.h"
#include "platform/testing.h"

TEST(Loop, PostAndSendFromAWorkerRunOnThePresentationThread) {
  ASSERT_TRUE(pf::isPresentationThread());
  long gui = pf::currentThreadId();
  std::atomic<long> postedOn{0}, sentOn{0};
  std::atomic<bool> sendReturned{false};
  ASSERT_TRUE(pf::startThread("worker", 64 * 1024, [&] {
    EXPECT_FALSE(pf::isPresentationThread());
    pf::post([&] { postedOn = pf::currentThreadId(); });
    pf::send([&] { sentOn = pf::currentThreadId(); });
    sendReturned = true;
  }));
  ASSERT_TRUE(pf::test::pump([&] { return sendReturned && postedOn != 0; }));
  EXPECT_EQ(postedOn, gui);
  EXPECT_EQ(sentOn, gui);
}

TEST(Loop, SendOnThePresentationThreadRunsAtOnce) {
  bool ran = false;
  pf::send([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Threads, PriorityClassAndLevelReachTheThread) {
  std::atomic<bool> done{false};
  pf::ThreadPriority seen;
  ASSERT_TRUE(pf::startThread("idle", 0, [&] {
    pf::setThreadPriority(pf::PriorityClass::Idle, 10);
    seen = pf::threadPriority();
    done = true;
  }));
  ASSERT_TRUE(pf::test::pump([&] { return done.load(); }));
  EXPECT_EQ(seen.cls, pf::PriorityClass::Idle);
  EXPECT_EQ(seen.nice, 19 - 10 * 19 / 31);

  done = false;
  ASSERT_TRUE(pf::startThread("background", 0, [&] {
    pf::setThreadPriority(pf::PriorityClass::Idle, 10);
    pf::setThreadBackground(6);  // regular work again, six steps down
    seen = pf::threadPriority();
    done = true;
  }));
  ASSERT_TRUE(pf::test::pump([&] { return done.load(); }));
  EXPECT_EQ(seen.cls, pf::PriorityClass::Regular);
  EXPECT_EQ(seen.nice, 6);
}
