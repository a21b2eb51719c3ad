#include "script/event_broker.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "core/event_handlers.h"
#include "core/idle_completions.h"
#include "core/task_command_handler.h"
#include "script/methods.h"
#include "script/program.h"
#include "script/token.h"

namespace k5 {

namespace {

// One method call as both threads see it. The presentation thread fills in the error and the
// result while the script thread waits on the request's own condition; the request's lock orders
// those writes before the script thread reads them. Nothing of the script thread's is written:
// a waiter that left leaves the request to whoever holds it last.
struct CallRequest {
  enum class State { Waiting, Complete, Retired, Dropped };
  ZazToken* target = nullptr;
  ZazToken* method = nullptr;
  std::vector<ZazToken*> arguments;
  std::string argumentTypes;
  std::optional<std::string> error;
  ZazToken* result = nullptr;

  std::mutex lock;
  std::condition_variable changed;
  State state = State::Waiting;
  bool served = false;

  void finish(State s) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (state == State::Waiting) state = s;
    }
    changed.notify_all();
  }
  void wake() {
    { std::lock_guard<std::mutex> guard(lock); }
    changed.notify_all();
  }
};

// Held only by the event's method: when the event goes unserved (its run retired, or the queue
// freed at shut-down), the request learns it as the method is destroyed.
struct ServeGuard {
  ServeGuard() = default;
  ServeGuard(const ServeGuard&) = delete;
  ServeGuard& operator=(const ServeGuard&) = delete;
  std::shared_ptr<CallRequest> request;
  ~ServeGuard() {
    if (!request->served) request->finish(CallRequest::State::Dropped);
  }
};

std::mutex closerLock;
EventBroker::Closer& closer() {
  static EventBroker::Closer c;
  return c;
}

const char kNotServed[] = "0 The request could not be served.";

}  // namespace

void EventBroker::setCloser(Closer c) {
  std::lock_guard<std::mutex> lock(closerLock);
  closer() = std::move(c);
}

BrokerAnswer EventBroker::call(ZazProgram& program, const MethodRequest& request) {
  auto shared = std::make_shared<CallRequest>();
  shared->target = request.target;
  shared->method = request.method;
  shared->arguments.assign(request.arguments.begin(), request.arguments.end());
  shared->argumentTypes = request.argumentTypes;

  auto event = std::make_unique<ScriptCallEvent>();
  const std::int32_t task = program.taskId();
  event->taskId = task;
  // The handler serves the call only while the run is live: a live run's thread is still waiting
  // here, so the program and the tokens the request points at are all there.
  ZazProgram* served = &program;
  auto guard = std::make_shared<ServeGuard>();
  guard->request = shared;
  event->method = [guard = std::move(guard), served, task] {
    CallRequest& r = *guard->request;
    r.served = true;
    MethodRequest call{r.target, r.method, r.arguments, r.argumentTypes};
    try {
      r.error = callMethod(*served, &r.result, call);
    } catch (const std::exception&) {
      // A method that cannot finish (memory ran out) fails the script, not the program.
      r.result = nullptr;
      r.error = kNotServed;
    }
    // Complete once the loads and operations the call started have ended, in the order served.
    completeWhenIdle([request = guard->request, task] {
      request->finish(_exec && _exec->isValidID(task) ? CallRequest::State::Complete : CallRequest::State::Retired);
    });
    return 0;
  };
  ++requests_;
  state_.setStopWaker([shared] { shared->wake(); });
  _master_postEvent(kEventScriptCall, std::move(event));

  BrokerAnswer out;
  {
    std::unique_lock<std::mutex> lock(shared->lock);
    // A retirement that does not go through the run state (a task id retired elsewhere) is seen
    // at the next look, as the interpreter's own checks see it.
    while (shared->state == CallRequest::State::Waiting && state_.live(task))
      shared->changed.wait_for(lock, std::chrono::milliseconds(100));
    const CallRequest::State state = shared->state;
    lock.unlock();
    state_.setStopWaker({});
    if (state == CallRequest::State::Complete) {
      out.error = std::move(shared->error);
      out.result = shared->result;
    } else if (state == CallRequest::State::Dropped && state_.live(task)) {
      out.error = kNotServed;
    } else {
      out.stopped = true;
    }
  }
  return out;
}

BrokerAnswer EventBroker::newWindow(ZazProgram& program, const std::string& action, const std::string& className,
                                    const std::string* objectName) {
  auto event = std::make_unique<ScriptNewEvent>();
  event->taskId = program.taskId();
  event->name = action;
  event->className = className;
  if (objectName) event->objectName = *objectName;
  auto done = event->done->get_future();
  const bool operation = className == "operationsWindow";
  ++requests_;
  _master_postEvent(operation ? kEventScriptNewOperation : kEventScriptNewWindow, std::move(event));

  BrokerAnswer out;
  if (!waitForAnswer(done, state_, program.taskId())) {
    out.stopped = true;
    return out;
  }
  try {
    out.stopped = !done.get();
  } catch (const std::exception&) {
    out.error = kNotServed;
  }
  return out;
}

std::optional<std::string> EventBroker::closeByName(ZazProgram&, const std::string& name) {
  Closer c;
  {
    std::lock_guard<std::mutex> lock(closerLock);
    c = closer();
  }
  if (!c) return "0 No matching object found.";
  return c(name);
}

}  // namespace k5
