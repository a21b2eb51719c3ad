#pragma once
// The broker of a script run in the program: every method call and every `new` goes to the
// presentation thread as an event (5026 a call, 5028 a new editor window, 5029 a new operation
// window) and the script thread waits for that one request's answer. The request is shared by the
// two threads, so a waiter that leaves (its run stopped, its window closed) leaves nothing behind
// that the presentation thread could write into; and each request completes on its own, in the
// order they were served, once no task of the application runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "script/broker.h"

namespace k5 {

class EventBroker : public ScriptBroker {
 public:
  // The run's state says whether the run may go on while its thread waits, and its stop wakes a
  // waiting call at once; it must outlive the broker.
  explicit EventBroker(ScriptRunState& state) : state_(state) {}

  BrokerAnswer call(ZazProgram& program, const MethodRequest& request) override;
  BrokerAnswer newWindow(ZazProgram& program, const std::string& action, const std::string& className,
                         const std::string* objectName) override;
  std::optional<std::string> closeByName(ZazProgram& program, const std::string& name) override;

  // What `delete` does: closes the newest registered window of that class or object name, null or
  // the script error. Installed by the objects file; without it nothing is found.
  using Closer = std::function<std::optional<std::string>(const std::string& name)>;
  static void setCloser(Closer closer);

  // Requests this broker posted, for tests and the benchmark.
  std::uint64_t requests() const { return requests_; }

 private:
  ScriptRunState& state_;
  std::uint64_t requests_ = 0;
};

}  // namespace k5
