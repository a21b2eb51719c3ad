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
  std::lock_guard<std::mutex> lock(state->mutex);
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
    state->running = false;
    state->jobs.pop_back();
    --pending_;
  }
}

}  // namespace k5
