#pragma once
// The seams between a running script and the rest of the program. The interpreter touches no
// window and no image itself: every method call on a window or an image, every `new` and every
// `delete` goes to a ScriptBroker, and whether the run may go on is asked of a RunControl.
//
// The script runtime's broker carries a request to the presentation thread (the events 5026, 5028
// and 5029), where callMethod serves it, and waits for the answer with waitForAnswer. The answer's
// record is shared between the two threads (a promise), so nothing is ever written into storage
// of a script thread that has stopped waiting, and every request has its own completion, so a
// request served while another waits never displaces the other's mark.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace k5 {

class ZazProgram;
class ZazToken;

// Whether a run may go on. The interpreter asks at the start of every statement, at every loop
// pass and while it waits for an answer.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // False once the run's task id has been retired: the user stopped it, or its window closed.
  virtual bool live(std::int32_t taskId) const = 0;
  // True while the user has the run paused.
  virtual bool paused() const { return false; }
  // The interpreter's wait while the run is paused: up to the given time, or less when the run is
  // resumed or stopped meanwhile.
  virtual void nap(std::chrono::milliseconds time) const;
};

// The run state a script window keeps for its run. The window pauses, resumes and stops through
// it rather than through the program, which its thread deletes on its own time; hold it in a
// shared_ptr that both sides keep.
class ScriptRunState : public RunControl {
 public:
  // isLiveId tells whether the task id is still valid (TaskCommandHandler::isValidID); without it
  // the run is live until stop().
  explicit ScriptRunState(std::function<bool(std::int32_t)> isLiveId = {});
  bool live(std::int32_t taskId) const override;
  bool paused() const override { return paused_.load(std::memory_order_relaxed); }
  void nap(std::chrono::milliseconds time) const override;

  void pause();
  void resume();
  void stop();
  // Called by stop(), on the stopping thread: a waiter on a condition of its own (a request's)
  // wakes at once instead of at its next look. Empty clears it.
  void setStopWaker(std::function<void()> waker);

 private:
  void changed();
  std::function<bool(std::int32_t)> isLiveId_;
  std::function<void()> stopWaker_;  // guarded by mutex_
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
};

// A method call as the script thread hands it over: the target token (the identifier before the
// first "." or the result of the previous call of a chain), the method name token, the argument
// tokens and their type letters ("i", "f", "s", "k" each).
struct MethodRequest {
  ZazToken* target = nullptr;
  ZazToken* method = nullptr;
  std::span<ZazToken* const> arguments;
  std::string_view argumentTypes;
};

// What a request gave.
struct BrokerAnswer {
  bool stopped = false;              // the run was retired while it waited; nothing came back
  std::optional<std::string> error;  // a script error text, caret digit first
  ZazToken* result = nullptr;        // a temporary of the calling program, or null
};

class ScriptBroker {
 public:
  virtual ~ScriptBroker() = default;
  // Serves a method call (callMethod, where the objects live) and returns once it is complete:
  // with the runtime, once the loads and operations it started have ended too.
  virtual BrokerAnswer call(ZazProgram& program, const MethodRequest& request) = 0;
  // `new`: the action "editorWindowBlank" with the class "editorWindow", or an operation window's
  // script class name with the class "operationsWindow". The newest registered object of the class
  // then takes objectName when there is one.
  virtual BrokerAnswer newWindow(ZazProgram& program, const std::string& action, const std::string& className,
                                 const std::string* objectName) = 0;
  // `delete`: closes the newest registered window of that class or object name; null or the
  // script error. Called on the script thread (the registry's close-by-name walks under its lock).
  virtual std::optional<std::string> closeByName(ZazProgram& program, const std::string& name) = 0;
};

// Serves every call at once on the calling thread, where no window exists and none can be
// opened: the headless runner, tests and fuzzing. Calls reach callMethod directly; `new` and
// `delete` find nothing to work on.
class DirectBroker : public ScriptBroker {
 public:
  BrokerAnswer call(ZazProgram& program, const MethodRequest& request) override;
  BrokerAnswer newWindow(ZazProgram& program, const std::string& action, const std::string& className,
                         const std::string* objectName) override;
  std::optional<std::string> closeByName(ZazProgram& program, const std::string& name) override;
};

// Waits for an answer the way a script waits for the presentation thread: up to 100 ms at a
// time, asking after each wait whether the run is still live. False when the run was retired
// first; the answer is then never read.
template <class T>
bool waitForAnswer(std::future<T>& answer, const RunControl& control, std::int32_t taskId) {
  while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (!control.live(taskId)) return false;
  return true;
}

}  // namespace k5
