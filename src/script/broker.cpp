/*
 * Keeps the run state a script thread polls, and serves broker requests on the calling thread.
 * pause(), resume() and stop() first set an atomic flag, then wake a napping thread through
 * changed(); live() reports the stop, which is final because nothing clears it. DirectBroker hands
 * calls to callMethod and answers window requests with a script error.
 */
#include "script/broker.h"

#include <thread>

#include "script/methods.h"

namespace k5 {

void RunControl::nap(std::chrono::milliseconds time) const { std::this_thread::sleep_for(time); }

ScriptRunState::ScriptRunState(std::function<bool(std::int32_t)> isLiveId) : isLiveId_(std::move(isLiveId)) {}

bool ScriptRunState::live(std::int32_t taskId) const {
  if (stopped_.load(std::memory_order_relaxed)) return false;
  return !isLiveId_ || isLiveId_(taskId);
}

void ScriptRunState::nap(std::chrono::milliseconds time) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before the first wait, so a run that is not paused returns at once,
  // and a spurious wake-up goes back to waiting.
  wake_.wait_for(lock, time, [this] { return stopped_.load() || !paused_.load(); });
}

void ScriptRunState::changed() {
  // Taking the lock orders the change before a napping thread's test of it.
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

void ScriptRunState::pause() {
  paused_.store(true);
  changed();
}
void ScriptRunState::resume() {
  paused_.store(false);
  changed();
}
void ScriptRunState::stop() {
  stopped_.store(true);
  changed();
  std::function<void()> waker;
  {
    // The waker is copied under the lock but called after its release, so it may take locks of its
    // own or call setStopWaker without a deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    waker = stopWaker_;
  }
  if (waker) waker();
}

void ScriptRunState::setStopWaker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  stopWaker_ = std::move(waker);
}

BrokerAnswer DirectBroker::call(ZazProgram& program, const MethodRequest& request) {
  BrokerAnswer answer;
  answer.error = callMethod(program, &answer.result, request);
  return answer;
}

BrokerAnswer DirectBroker::newWindow(ZazProgram&, const std::string&, const std::string&, const std::string*) {
  BrokerAnswer answer;
  answer.error = "0 Windows cannot be opened here.";
  return answer;
}

std::optional<std::string> DirectBroker::closeByName(ZazProgram&, const std::string&) {
  return "0 No matching object found.";
}

}  // namespace k5
