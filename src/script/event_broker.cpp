#include "script/event_broker.h"

#include <exception>
#include <mutex>
#include <vector>

#include "core/event_handlers.h"
#include "core/task_command_handler.h"
#include "script/methods.h"
#include "script/program.h"
#include "script/token.h"

namespace k5 {

namespace {

// One method call as both threads see it. The presentation thread fills in the error and the
// result while the script thread waits; the answer's completion orders those writes before the
// script thread reads them.
struct CallRequest {
  ZazToken* target = nullptr;
  ZazToken* method = nullptr;
  std::vector<ZazToken*> arguments;
  std::string argumentTypes;
  std::optional<std::string> error;
  ZazToken* result = nullptr;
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
  event->taskId = program.taskId();
  // The handler serves the call only while the run is live: a live run's thread is still waiting
  // here, so the program and the tokens the request points at are all there.
  ZazProgram* served = &program;
  event->method = [shared, served] {
    MethodRequest r{shared->target, shared->method, shared->arguments, shared->argumentTypes};
    shared->error = callMethod(*served, &shared->result, r);
    return 0;
  };
  auto answer = event->answer->get_future();
  ++requests_;
  _master_postEvent(kEventScriptCall, std::move(event));

  BrokerAnswer out;
  if (!waitForAnswer(answer, control_, program.taskId())) {
    out.stopped = true;
    return out;
  }
  try {
    if (!answer.get()) {
      out.stopped = true;
      return out;
    }
  } catch (const std::exception&) {
    // The record was dropped unserved (the program is ending) or the method threw.
    out.error = kNotServed;
    return out;
  }
  out.error = std::move(shared->error);
  out.result = shared->result;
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
  if (!waitForAnswer(done, control_, program.taskId())) {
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
