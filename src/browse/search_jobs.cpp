#include "browse/search_jobs.h"

#include "platform/os/loop.h"
#include "platform/os/threads.h"

namespace k5 {

struct SearchJobs::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stop = false;
  bool running = false;  // a worker thread is serving the queue
};

SearchJobs::SearchJobs() : state_(std::make_shared<State>()), generation_(std::make_shared<int>(0)) {}

SearchJobs::~SearchJobs() {
  ++*generation_;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stop = true;
  state_->jobs.clear();
  state_->wake.notify_all();
}

void SearchJobs::cancel() {
  ++*generation_;
  pending_ = 0;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->jobs.clear();
}

void SearchJobs::send(std::function<void()> work, std::function<void()> deliver) {
  if (!pf::hasEventLoop()) {
    work();
    deliver();
    return;
  }
  ++pending_;
  // The delivery checks, on the presentation thread, that the jobs are still those of this window
  // and of this generation; the window's destructor and cancel run on that thread too.
  std::weak_ptr<int> generation = generation_;
  const int sent = *generation_;
  auto job = [work = std::move(work), deliver = std::move(deliver), generation, sent, this] {
    work();
    pf::post([deliver, generation, sent, this] {
      auto g = generation.lock();
      if (!g || *g != sent) return;
      --pending_;
      deliver();
    });
  };
  std::shared_ptr<State> state = state_;
  std::unique_lock<std::mutex> lock(state->mutex);
  state->jobs.push_back(std::move(job));
  state->wake.notify_one();
  if (state->running) return;
  state->running = true;
  bool started = pf::startThread("k5 search", 0, [state] {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
      state->wake.wait(lock, [&] { return state->stop || !state->jobs.empty(); });
      if (state->stop) return;
      std::function<void()> next = std::move(state->jobs.front());
      state->jobs.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  });
  if (!started) {
    // No worker: the job runs here rather than never; its result is still delivered later.
    state->running = false;
    std::function<void()> here = std::move(state->jobs.back());
    state->jobs.pop_back();
    lock.unlock();
    here();
  }
}

void freeElsewhere(std::unique_ptr<ZazFileList> list) {
  constexpr int kLarge = 100000;
  if (!list || list->count() < kLarge) return;
  auto held = std::make_shared<std::unique_ptr<ZazFileList>>(std::move(list));
  // Should no thread start, the list goes with the function here.
  pf::startThread("k5 free", 0, [held] { held->reset(); });
}

ComprehensiveSearchJobs::ComprehensiveSearchJobs(Hooks hooks)
    : hooks_(std::move(hooks)), sides_(std::make_unique<SearchSides>()) {}

bool ComprehensiveSearchJobs::doAction(const std::string& name) {
  if (name != "leftPerform" && name != "leftView" && name != "rightView" && !SearchSides::handles(name)) return false;
  if (busy())
    waiting_.push_back(name);
  else
    start(name);
  return true;
}

void ComprehensiveSearchJobs::start(const std::string& name) {
  Search search;
  if (name == "leftPerform") {
    if (hooks_.perform) search = hooks_.perform();
    if (!search) return;
  }
  // The sides go with the job: copying, sorting and freeing lists of a million paths is its work,
  // and nothing here touches them until they come back.
  auto carried = std::make_shared<Outcome>();
  carried->sides = std::move(sides_);
  if (hooks_.changed) hooks_.changed();
  jobs_.run<Outcome>(
      [carried, search = std::move(search), name] {
        Outcome out = std::move(*carried);
        if (search) {
          if (std::unique_ptr<ZazFileList> list = search()) out.sides->setLeft(std::move(list));
        } else if (name == "leftView" || name == "rightView") {
          out.view = out.sides->copyOf(name == "rightView");
        } else {
          out.sides->doAction(name);
        }
        return out;
      },
      [this](Outcome& out) { finished(out); });
}

void ComprehensiveSearchJobs::finished(Outcome& out) {
  sides_ = std::move(out.sides);
  leftCounter_ = sides_->leftCounter();
  rightCounter_ = sides_->rightCounter();
  if (hooks_.changed) hooks_.changed();
  if (out.view && hooks_.view) hooks_.view(std::move(out.view));
  while (!busy() && !waiting_.empty()) {
    std::string next = std::move(waiting_.front());
    waiting_.pop_front();
    start(next);
  }
}

void ComprehensiveSearchJobs::cancel() {
  waiting_.clear();
  jobs_.cancel();
  if (!sides_) {
    sides_ = std::make_unique<SearchSides>();
    leftCounter_ = rightCounter_ = "---";
  }
}

}  // namespace k5
