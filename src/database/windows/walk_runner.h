#pragma once
// A walk of the batched windows on a worker: the worker hands each outcome over as it is known, the
// window takes them once a frame. The state outlives the window, so a walk stopped by a closing
// window ends its current line harmlessly.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/threads.h"

namespace k5 {

template <class Outcome>
class WalkRunner {
 public:
  using Sink = std::function<void(const Outcome&)>;
  using Walk = std::function<void(const std::atomic<bool>& stop, const Sink& sink)>;

  // Starts the walk; one that could not start counts as finished at once. ended, when given, runs
  // on the worker once the walk has finished (to wake the window at once, not at its next frame).
  void start(const std::string& name, Walk walk, std::function<void()> ended = {}) {
    auto state = state_;
    bool started = pf::startThread(name, 0, [state, walk = std::move(walk), ended = std::move(ended)] {
      walk(state->stop, [&](const Outcome& o) {
        std::lock_guard lock(state->mutex);
        state->outcomes.push_back(o);
      });
      {
        std::lock_guard lock(state->mutex);
        state->finished = true;
      }
      if (ended) ended();
    });
    if (!started) {
      std::lock_guard lock(state_->mutex);
      state_->finished = true;
    }
  }
  void stop() { state_->stop = true; }
  // Moves the outcomes so far into out; true once the walk has ended (and all are taken).
  bool take(std::deque<Outcome>& out) {
    std::lock_guard lock(state_->mutex);
    out.swap(state_->outcomes);
    return state_->finished;
  }

 private:
  struct State {
    std::mutex mutex;
    std::deque<Outcome> outcomes;
    std::atomic<bool> stop{false};
    bool finished = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace k5
