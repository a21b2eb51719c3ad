#pragma once
// A window's searches off the presentation thread: jobs run one after the other on a worker of the
// window's own, in the order sent, and each result is handed back on the presentation thread
// unless the window has retired its jobs by then (closed, or cancelled them). A job gets copies of
// what it needs, never the window.
//
// Without an event loop (a headless tool or test) a job runs at once on the calling thread.

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "browse/search_logic.h"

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

// Frees a large list on a thread of its own (giving back the storage of a million entries takes
// longer than a frame); a small one is freed here.
void freeElsewhere(std::unique_ptr<ZazFileList> list);

// The comprehensive search's actions, one after the other on a SearchJobs worker: Perform, the
// pushes and pulls, the set operations and the copies for View. The sides travel with each job
// and come back with its result, so the presentation thread only swaps them in; an action that
// comes while a job runs waits for it, in the order sent.
class ComprehensiveSearchJobs {
 public:
  // What Perform searches, made on the presentation thread when its turn comes (the boxes' bit
  // sets, f14, the texts); an empty function when Perform does not run.
  using Search = std::function<std::unique_ptr<ZazFileList>()>;
  struct Hooks {
    std::function<Search()> perform;
    // A job started or ended: the buttons, the counters and the pointer to show again.
    std::function<void()> changed;
    // A copy of a side's list for a new browser (View).
    std::function<void(std::unique_ptr<ZazFileList>)> view;
  };
  explicit ComprehensiveSearchJobs(Hooks hooks);
  ComprehensiveSearchJobs(const ComprehensiveSearchJobs&) = delete;
  ComprehensiveSearchJobs& operator=(const ComprehensiveSearchJobs&) = delete;

  // "leftPerform", "leftView", "rightView" and the sides' actions; false for any other name.
  bool doAction(const std::string& name);
  // Drops the waiting actions, the jobs not started and the results not delivered; the sides a
  // job held start afresh.
  void cancel();

  bool busy() const { return !sides_; }
  // Jobs sent whose results have not been shown (the waiting actions come after them).
  int pending() const { return jobs_.pending(); }
  bool enabled(SearchButton b) const { return sides_ && sides_->enabled(b); }
  const std::string& leftCounter() const { return leftCounter_; }
  const std::string& rightCounter() const { return rightCounter_; }
  // The sides between jobs; null while a job holds them.
  const SearchSides* sides() const { return sides_.get(); }

 private:
  struct Outcome {
    std::unique_ptr<SearchSides> sides;
    std::unique_ptr<ZazFileList> view;
  };
  void start(const std::string& name);
  void finished(Outcome& outcome);

  Hooks hooks_;
  std::unique_ptr<SearchSides> sides_;
  std::string leftCounter_ = "---", rightCounter_ = "---";
  std::deque<std::string> waiting_;
  SearchJobs jobs_;  // last: retired first
};

}  // namespace k5
