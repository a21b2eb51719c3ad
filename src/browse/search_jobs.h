#pragma once
// A window's searches off the presentation thread: jobs run one after the other on a worker of the
// window's own, in the order sent, and each result is handed back on the presentation thread
// unless the window has retired its jobs by then (closed, or cancelled them). A job gets copies of
// what it needs, never the window.
//
// Without an event loop (a headless tool or test) a job runs at once on the calling thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace k5 {

class SearchJobs {
 public:
  SearchJobs();
  ~SearchJobs();  // retires every job: nothing is delivered after this
  SearchJobs(const SearchJobs&) = delete;
  SearchJobs& operator=(const SearchJobs&) = delete;

  // work runs on the worker, done with its result on the presentation thread.
  template <class R>
  void run(std::function<R()> work, std::function<void(R&)> done) {
    auto result = std::make_shared<R>();
    send([work = std::move(work), result] { *result = work(); }, [done = std::move(done), result] { done(*result); });
  }
  // Drops the jobs not started and every result not yet delivered.
  void cancel();
  // Jobs sent whose results have not been delivered (or dropped).
  int pending() const { return pending_; }

 private:
  struct State;
  void send(std::function<void()> work, std::function<void()> deliver);
  std::shared_ptr<State> state_;
  int pending_ = 0;
  std::shared_ptr<int> generation_;
};

}  // namespace k5
