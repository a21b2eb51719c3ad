// The comprehensive search's jobs on their worker, with a stand-in for the presentation thread's
// event loop: actions keep the order they were sent in, the sides travel with the jobs, and a
// closed or disconnected search never sees a result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "browse/search_jobs.h"
#include "core/paths.h"
#include "database/support.h"
#include "platform/os/loop.h"

using namespace k5;

namespace {

// The presentation thread of these tests: posted calls wait in a queue until the test serves them.
// One object for the whole run: a worker may still hold it after a test has taken it away.
class TestLoop : public pf::EventLoop {
 public:
  bool hasApplication() const override { return true; }
  bool isLoopThread() const override { return std::this_thread::get_id() == thread_; }
  bool post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
    ++posted_;
    wake_.notify_all();
    return true;
  }
  std::unique_ptr<pf::TimerHandle> startTimer(int, std::function<void()>) override { return nullptr; }

  void install() {
    thread_ = std::this_thread::get_id();
    pf::installEventLoop(this);
  }
  // Serves posted calls until done() holds or the time runs out; done() is asked between calls.
  bool pump(const std::function<bool()>& done, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (done()) return true;
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_until(lock, until, [&] { return !queue_.empty(); })) return done();
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
    }
  }
  int posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }

 private:
  std::thread::id thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  int posted_ = 0;
};

TestLoop& testLoop() {
  static TestLoop* loop = new TestLoop;  // never freed: see above
  return *loop;
}

// Holds a worker inside its job until the test lets it go.
class Latch {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    wake_.notify_all();
    wake_.wait(lock, [&] { return open_; });
  }
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return entered_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool entered_ = false, open_ = false;
};

std::set<std::string> paths(const ZazFileList* l) {
  std::set<std::string> out;
  if (l)
    for (int i = 0; i < l->count(); ++i) out.insert(l->path(i));
  return out;
}

class SearchJobsTest : public k5test::DatabaseTest {
 protected:
  void SetUp() override { testLoop().install(); }
  void TearDown() override { pf::installEventLoop(nullptr); }

  // Hooks that note what reaches the presentation thread; Perform's searches come from results,
  // in turn, each waiting at its latch when it has one.
  ComprehensiveSearchJobs::Hooks hooks() {
    return {[this]() -> ComprehensiveSearchJobs::Search {
              ++prepared;
              if (results.empty()) return {};
              std::vector<std::string> names = results.front();
              results.pop_front();
              Latch* latch = latches.empty() ? nullptr : latches.front();
              if (!latches.empty()) latches.pop_front();
              return [this, names, latch] {
                if (std::this_thread::get_id() != main) offThread = true;
                if (latch) latch->wait();
                auto l = std::make_unique<ZazFileList>();
                for (const std::string& n : names) l->add(n);
                return l;
              };
            },
            [this] {
              ++changed;
              if (std::this_thread::get_id() != main) hooksOffThread = true;
            },
            [this](std::unique_ptr<ZazFileList> copy) { views.push_back(std::move(copy)); }};
  }

  std::thread::id main = std::this_thread::get_id();
  std::deque<std::vector<std::string>> results;
  std::deque<Latch*> latches;
  int prepared = 0, changed = 0;
  std::atomic<bool> offThread{false}, hooksOffThread{false};
  std::vector<std::unique_ptr<ZazFileList>> views;
};

}  // namespace

TEST_F(SearchJobsTest, ActionsSentMeanwhileKeepTheirOrder) {
  Latch first;
  results = {{"/p/b.jpg", "/p/a.jpg"}, {"/p/c.jpg"}};
  latches = {&first};
  ComprehensiveSearchJobs jobs(hooks());
  EXPECT_TRUE(jobs.enabled(SearchButton::Perform));
  EXPECT_TRUE(jobs.doAction("leftPerform"));
  first.waitEntered();
  for (const char* a : {"leftPrimaryPush", "leftPerform", "rightPrimaryPull", "add", "leftView", "rightView"})
    EXPECT_TRUE(jobs.doAction(a)) << a;
  EXPECT_FALSE(jobs.doAction("refresh")) << "the window's own";
  EXPECT_TRUE(jobs.busy());
  EXPECT_EQ(jobs.sides(), nullptr) << "the job holds the sides";
  for (const auto& b : kSearchButtonSpecs) EXPECT_FALSE(jobs.enabled(b.button)) << b.id;
  EXPECT_EQ(jobs.pending(), 1);
  EXPECT_EQ(prepared, 1) << "the second Perform is made when its turn comes";
  EXPECT_EQ(jobs.leftCounter(), "---");

  first.open();
  ASSERT_TRUE(testLoop().pump([&] { return !jobs.busy() && jobs.pending() == 0 && views.size() == 2; }));
  EXPECT_TRUE(offThread);
  EXPECT_FALSE(hooksOffThread) << "results are swapped in on the presentation thread";
  EXPECT_EQ(prepared, 2);
  ASSERT_NE(jobs.sides(), nullptr);
  // The first result went onto the stack and came back on the right; the second is added to it.
  EXPECT_EQ(paths(jobs.sides()->left()), std::set<std::string>{"/p/c.jpg"});
  EXPECT_EQ(paths(jobs.sides()->right()), (std::set<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
  EXPECT_EQ(jobs.leftCounter(), "1");
  EXPECT_EQ(jobs.rightCounter(), "3");
  EXPECT_EQ(paths(views[0].get()), std::set<std::string>{"/p/c.jpg"}) << "View copies the side as it was then";
  EXPECT_EQ(paths(views[1].get()), (std::set<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
  EXPECT_EQ(jobs.sides()->primaryDepth(), 0u);
  EXPECT_FALSE(jobs.enabled(SearchButton::RightPullP));
  EXPECT_TRUE(jobs.enabled(SearchButton::RightClear));
  EXPECT_GE(changed, 2 * 7) << "busy and idle shown for each job";

  // A Perform that does not run (no database, a box whose attribute went) leaves everything as it was.
  EXPECT_TRUE(jobs.doAction("leftPerform"));
  EXPECT_FALSE(jobs.busy());
  EXPECT_EQ(jobs.leftCounter(), "1");
}

TEST_F(SearchJobsTest, AClosedSearchGetsNoResult) {
  Latch held;
  results = {{"/p/a.jpg"}};
  latches = {&held};
  auto jobs = std::make_unique<ComprehensiveSearchJobs>(hooks());
  jobs->doAction("leftPerform");
  held.waitEntered();
  jobs->doAction("leftView");
  jobs->doAction("add");
  const int before = testLoop().posted();
  const int shown = changed;
  jobs.reset();
  held.open();
  // The worker finishes its job and posts it; serving that post must find no one to give it to.
  ASSERT_TRUE(testLoop().pump([&] { return testLoop().posted() > before; }));
  testLoop().pump([] { return false; }, 50);
  EXPECT_EQ(changed, shown);
  EXPECT_TRUE(views.empty());
}

TEST_F(SearchJobsTest, ADisconnectMidSearchCancelsThenTheSearchCloses) {
  auto db = connect();
  ASSERT_TRUE(db);
  for (int i = 0; i < 200; ++i) catalogue.files->catalogue("/many/f" + std::to_string(i) + ".jpg");
  Latch held;
  // Perform as the window makes it: the database match on the worker under the gate.
  ComprehensiveSearchJobs::Hooks h = hooks();
  h.perform = [&]() -> ComprehensiveSearchJobs::Search {
    ++prepared;
    ZazDatabase* now = connectedDatabase();
    if (!now) return {};
    std::string status;
    auto allowed = allowedObjects(*now, {}, &status);
    return [&held, allowed = *allowed] {
      held.wait();
      std::shared_lock<std::shared_mutex> gate(databaseGate());
      ZazDatabase* d = connectedDatabase();
      return d ? searchList(*d, "DB:/*", "", allowed) : nullptr;
    };
  };
  auto jobs = std::make_unique<ComprehensiveSearchJobs>(h);
  jobs->doAction("leftPerform");
  held.waitEntered();
  jobs->doAction("leftPrimaryPush");
  jobs->doAction("leftView");
  // The shell's order on a disconnect: the search cancels its jobs, closes, then the database goes
  // (waiting for a match that holds the gate).
  jobs->cancel();
  EXPECT_FALSE(jobs->busy()) << "the sides start afresh";
  EXPECT_EQ(jobs->leftCounter(), "---");
  EXPECT_TRUE(jobs->enabled(SearchButton::Perform));
  EXPECT_EQ(jobs->pending(), 0);
  const int shown = changed;
  const int before = testLoop().posted();
  jobs.reset();
  held.open();
  db.reset();
  ASSERT_TRUE(testLoop().pump([&] { return testLoop().posted() > before; }));
  testLoop().pump([] { return false; }, 50);
  EXPECT_EQ(changed, shown);
  EXPECT_TRUE(views.empty());
  EXPECT_EQ(prepared, 1);
}

TEST_F(SearchJobsTest, CancelledResultsNeverShowAndLaterJobsStillRun) {
  Latch held;
  results = {{"/old.jpg"}, {"/new.jpg"}};
  latches = {&held};
  ComprehensiveSearchJobs jobs(hooks());
  jobs.doAction("leftPerform");
  held.waitEntered();
  jobs.doAction("rightView");
  jobs.cancel();
  jobs.doAction("leftPerform");
  held.open();
  ASSERT_TRUE(testLoop().pump([&] { return jobs.pending() == 0 && !jobs.busy(); }));
  testLoop().pump([] { return false; }, 50);
  ASSERT_NE(jobs.sides(), nullptr);
  EXPECT_EQ(paths(jobs.sides()->left()), std::set<std::string>{"/new.jpg"});
  EXPECT_EQ(jobs.leftCounter(), "1");
  EXPECT_TRUE(views.empty()) << "the View sent before the cancel is dropped";
}
