// The worker pool: its workers, the order it runs jobs in, cancelling, and its end.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/worker_pool.h"

namespace {

void waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int threadsOfThisProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(WorkerPool, RunsAtMostItsWorkersAtOnceOnLargeStacks) {
  const int before = threadsOfThisProcess();
  std::atomic<int> running{0}, most{0}, done{0};
  {
    pf::WorkerPool pool("test pool", 3);
    EXPECT_EQ(pool.workers(), 3);
    EXPECT_EQ(threadsOfThisProcess(), before + 3);
    for (int i = 0; i < 40; ++i)
      pool.submit(0, [&](bool cancelled) {
        EXPECT_FALSE(cancelled);
        int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // A deep frame: a worker's stack holds far more than a small thread's 64 KB.
        volatile char deep[512 * 1024];
        deep[0] = 1;
        deep[sizeof deep - 1] = deep[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
        ++done;
      });
    waitFor([&] { return done == 40; });
  }
  EXPECT_EQ(done.load(), 40);
  EXPECT_LE(most.load(), 3);
  // A joined thread can still be listed for a moment: the kernel wakes the joiner before it has
  // taken the thread out of the process's list.
  waitFor([&] { return threadsOfThisProcess() == before; });
  EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(WorkerPool, HigherPrioritiesFirstAndEqualOnesInOrder) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::mutex m;
  std::vector<int> order;
  {
    pf::WorkerPool pool("test pool", 1);
    pool.submit(100, [gate](bool) { gate.wait(); });  // holds the one worker until all are queued
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto add = [&](long long priority, int tag) {
      pool.submit(priority, [&, tag](bool) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(tag);
      });
    };
    add(1, 10), add(1, 11), add(2, 20), add(1, 12), add(2, 21), add(0, 0);
    open.set_value();
    waitFor([&] {
      std::lock_guard<std::mutex> lock(m);
      return order.size() == 6;
    });
  }
  EXPECT_EQ(order, (std::vector<int>{20, 21, 10, 11, 12, 0}));
}

TEST(WorkerPool, JobsLeftAtTheEndAreAnsweredAsCancelled) {
  std::atomic<int> cancelled{0}, ran{0};
  {
    pf::WorkerPool pool("test pool", 1);
    for (int i = 0; i < 200; ++i)
      pool.submit(0, [&](bool c) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++(c ? cancelled : ran);
      });
  }
  EXPECT_EQ(cancelled + ran, 200);
  EXPECT_GT(cancelled.load(), 0);
}

TEST(WorkerPool, ACancelledJobIsAnsweredAtOnceAndAStartedOneCannotBe) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::promise<void> started;
  std::vector<std::string> seen;
  std::mutex m;
  {
    pf::WorkerPool pool("test pool", 1);
    std::uint64_t first = pool.submit(0, [&, gate](bool) {
      started.set_value();
      gate.wait();
    });
    started.get_future().wait();
    std::uint64_t late = pool.submit(0, [&](bool cancelled) {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(cancelled ? "late cancelled" : "late ran");
    });
    pool.submit(5, [&](bool cancelled) {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(cancelled ? "urgent cancelled" : "urgent ran");
    });
    EXPECT_FALSE(pool.cancel(first));
    EXPECT_TRUE(pool.cancel(late));
    EXPECT_FALSE(pool.cancel(late));
    EXPECT_FALSE(pool.cancel(999999));
    EXPECT_EQ(pool.queued(), 2u);
    open.set_value();
    waitFor([&] {
      std::lock_guard<std::mutex> lock(m);
      return seen.size() == 2;
    });
  }
  // The cancelled answer comes before any job that was still waiting, whatever its priority.
  EXPECT_EQ(seen, (std::vector<std::string>{"late cancelled", "urgent ran"}));
}
