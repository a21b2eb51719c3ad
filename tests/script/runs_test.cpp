// Runs on threads of their own: stopped while waiting for an answer and while paused, paused and
// resumed, two at once through one serving thread, and a loop without a limit that still sees
// its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/os/threads.h"
#include "script_support.h"

using k5::BrokerAnswer;
using k5::MethodRequest;
using k5::ScriptRunState;
using k5::ZazProgram;
using k5test::runScript;

namespace {

// A broker in the runtime's manner: each request is queued for a serving thread (the test's,
// standing in for the presentation thread), and the script thread waits for the answer.
class QueueBroker : public k5::ScriptBroker {
 public:
  BrokerAnswer call(ZazProgram& program, const MethodRequest& request) override {
    auto answer = std::make_shared<std::promise<BrokerAnswer>>();
    std::future<BrokerAnswer> future = answer->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back([&program, request, answer] {
        BrokerAnswer a;
        a.error = k5::callMethod(program, &a.result, request);
        answer->set_value(std::move(a));
      });
    }
    queued_.notify_all();
    if (!k5::waitForAnswer(future, *control, program.taskId())) return BrokerAnswer{true, {}, nullptr};
    return future.get();
  }
  BrokerAnswer newWindow(ZazProgram&, const std::string&, const std::string&, const std::string*) override {
    return {};
  }
  std::optional<std::string> closeByName(ZazProgram&, const std::string&) override { return std::nullopt; }

  // Serves one queued request, waiting for one when none is there.
  void serveOne() {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.wait(lock, [this] { return !queue_.empty(); });
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    next();
  }
  // Waits until a request is queued, without serving it.
  void awaitRequest() {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.wait(lock, [this] { return !queue_.empty(); });
  }

  const k5::RunControl* control = nullptr;

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

// Tells the test when the run first naps (it is then paused).
class WatchedRunState : public ScriptRunState {
 public:
  void nap(std::chrono::milliseconds time) const override {
    if (!told_.exchange(true)) napping.set_value();
    ScriptRunState::nap(time);
  }
  mutable std::promise<void> napping;

 private:
  mutable std::atomic<bool> told_{false};
};

std::future<std::string> start(ZazProgram& program) {
  return std::async(std::launch::async, [&program] { return program.runCode(7); });
}

}  // namespace

TEST(Runs, StopWhileWaitingForAnAnswer) {
  k5test::ScopedOptions settings;
  ScriptRunState state;
  QueueBroker broker;
  broker.control = &state;
  ZazProgram program("ScriptWindow.print(1); x = 1;");
  program.keepVariablesAfterRun(true);
  program.setBroker(&broker);
  program.setRunControl(&state);
  std::future<std::string> result = start(program);
  broker.awaitRequest();
  state.stop();
  EXPECT_EQ(result.get(), "Program terminated by user request.");
  EXPECT_EQ(program.findVariable("x"), nullptr);
  // The request is served late, as a presentation thread might: the answer goes to nobody.
  broker.serveOne();
}

TEST(Runs, StopWhilePaused) {
  k5test::ScopedOptions settings;
  for (bool byProgram : {true, false}) {
    WatchedRunState state;
    ZazProgram program("x = 1;");
    program.keepVariablesAfterRun(true);
    program.setRunControl(&state);
    if (byProgram)
      program.doAction("pause");
    else
      state.pause();
    std::future<std::string> result = start(program);
    state.napping.get_future().wait();
    state.stop();
    EXPECT_EQ(result.get(), "Program terminated by user request.");
    EXPECT_EQ(program.findVariable("x"), nullptr);
  }
}

TEST(Runs, PausedRunGoesOnWhenResumed) {
  k5test::ScopedOptions settings;
  WatchedRunState state;
  k5test::RecordingOutput output;
  ZazProgram program("ScriptWindow.printVersion();");
  program.owner = &output;
  k5::DirectBroker direct;
  program.setBroker(&direct);
  program.setRunControl(&state);
  state.pause();
  std::future<std::string> result = start(program);
  state.napping.get_future().wait();
  EXPECT_TRUE(output.texts.empty());
  state.resume();
  EXPECT_EQ(result.get(), "done");
  EXPECT_EQ(output.texts, std::vector<std::string>{"1.0a"});
}

TEST(Runs, ARetiredTaskEndsAtItsNextStatementEvenInALoopWithoutLimit) {
  // A control that is live for a number of questions, then retired, as a stop would retire it.
  class Countdown : public k5::RunControl {
   public:
    explicit Countdown(int n) : left(n) {}
    bool live(std::int32_t) const override { return --left > 0; }
    mutable int left;
  };
  Countdown before(1);
  EXPECT_EQ(runScript("x = 1;", std::nullopt, nullptr, &before).result, "Program task zombied; Exiting.");
  // An empty body runs no statement: the loop's own passes must ask.
  Countdown during(5000);
  EXPECT_EQ(runScript("while (1) { }", -1, nullptr, &during).result, "Program task zombied; Exiting.");
  Countdown nested(5000);
  EXPECT_EQ(runScript("while (1) { for (i = 0; 1; i = i) { } }", -1, nullptr, &nested).result,
            "Program task zombied; Exiting.");
}

TEST(Runs, TwoProgramsAtOnceServedByOneThread) {
  k5test::ScopedOptions settings;
  ScriptRunState state;
  QueueBroker broker;
  broker.control = &state;
  k5test::RecordingOutput first, second;
  const char* source = "for (i = 0; i < 20; i = i + 1) { n = Math.rand(); ScriptWindow.printAppend(n % 10); }";
  ZazProgram a(source), b("for (i = 0; i < 20; i = i + 1) ScriptWindow.printAppend(i % 10);");
  for (auto [program, output] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
    program->owner = output;
    program->setBroker(&broker);
    program->setRunControl(&state);
  }
  std::future<std::string> ra = start(a), rb = start(b);
  for (int i = 0; i < 40; ++i) broker.serveOne();
  EXPECT_EQ(ra.get(), "done");
  EXPECT_EQ(rb.get(), "done");
  EXPECT_EQ(second.text, "Executing program...12345678901234567890");  // the step runs before the body
  // Math runs on the script thread with the program's own generator: the same digits as alone.
  k5test::RecordingOutput alone;
  ZazProgram c(source);
  c.owner = &alone;
  k5::DirectBroker direct;
  c.setBroker(&direct);
  EXPECT_EQ(c.runCode(1), "done");
  EXPECT_EQ(first.text, alone.text);
  EXPECT_EQ(first.text.size(), 40u);
}

TEST(Runs, TheDeepestNestingFitsInAScriptThread) {
  // Nested calls are the deepest recursion a level can make; 256 of them, then one more. (Without
  // the sanitizers they fit in 1 MiB, the least any worker gets; with them they need about 2 MiB.)
  auto nestedCalls = [](int depth) {
    std::string s = "x = ";
    for (int i = 0; i < depth; ++i) s += "Math.abs(";
    s += "-1";
    for (int i = 0; i < depth; ++i) s += ")";
    return s + ";";
  };
  for (int depth : {256, 257}) {
    k5test::ScopedOptions settings;
    ZazProgram program(nestedCalls(depth));
    program.keepVariablesAfterRun(true);
    std::promise<std::string> result;
    ASSERT_TRUE(pf::startThread("script", ZazProgram::kScriptThreadStack, [&] { result.set_value(program.runCode(1)); }));
    std::string text = result.get_future().get();
    if (depth == 256) {
      EXPECT_EQ(text, "done");
      EXPECT_EQ(program.findVariable("x")->intValue, 1);
    } else {
      EXPECT_NE(text.find("Nesting too deep (more than 256 levels)."), std::string::npos);
    }
  }
}
