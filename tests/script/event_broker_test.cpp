// The event broker without windows: a script thread's calls and `new` go to the presentation
// thread (this test's, pumping) as events, each waits on its own request and completes once no task
// runs; a stopped run leaves its waiting request, which later completes into nothing of the run's;
// a request dropped unserved wakes its script with an error; the run state outlives the program.
#include "script/event_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/event_handlers.h"
#include "core/idle_completions.h"
#include "core/library.h"
#include "core/master.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "platform/os/threads.h"
#include "platform/testing.h"
#include "script/methods.h"
#include "script/program.h"

using namespace k5;

namespace {

struct Output : ScriptOutput {
  std::string text;
  std::thread::id thread;
  std::string statusText() const override { return text; }
  void setStatusText(const std::string& t) override {
    text = t;
    thread = std::this_thread::get_id();
  }
};

struct Master : MasterWindow {
  std::vector<std::string> actions;
  int made = 0;
  void doAction(const std::string& a) override {
    actions.push_back(a);
    if (_library) _library->add("editorWindow", &made);
  }
  void openDialog(const std::string&) override {}
};

// One run on a script thread of its own, holding what the script window's thread holds.
struct Run {
  std::shared_ptr<ZazProgram> program;
  std::shared_ptr<ScriptRunState> state;
  std::unique_ptr<EventBroker> broker;
  std::int32_t task = 0;
  std::promise<std::string> result;
  std::weak_ptr<ZazProgram> watch;
};

std::shared_future<std::string> start(const std::string& source, Output& out, std::int32_t task,
                                      std::shared_ptr<ScriptRunState>* state, std::weak_ptr<ZazProgram>* watch) {
  auto run = std::make_shared<Run>();
  run->program = std::make_shared<ZazProgram>(source);
  run->program->owner = &out;
  run->state = std::make_shared<ScriptRunState>([](std::int32_t id) { return _exec && _exec->isValidID(id); });
  run->broker = std::make_unique<EventBroker>(*run->state);
  run->program->setBroker(run->broker.get());
  run->program->setRunControl(run->state.get());
  run->task = task;
  *state = run->state;
  *watch = run->program;
  std::shared_future<std::string> result = run->result.get_future().share();
  EXPECT_TRUE(pf::startThread("script", ZazProgram::kScriptThreadStack, [run]() mutable {
    std::string r = run->program->runCode(run->task);
    auto promise = std::move(run->result);
    run.reset();  // the program goes with the thread
    promise.set_value(std::move(r));
  }));
  return result;
}

bool ready(const std::shared_future<std::string>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class Broker : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _master = &master;
    _library = &registry;
    installShellEventHandlers(exec);
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0; }, 2000);
    discardPendingEvents();
    while (runningTasks() > 0) tasksDelta(-1);
    _exec = nullptr;
    _master = nullptr;
    _library = nullptr;
  }
  TaskCommandHandler exec;
  Master master;
  library registry;
  Output out;
  std::shared_ptr<ScriptRunState> state;
  std::weak_ptr<ZazProgram> program;
};

TEST_F(Broker, CallsAreServedHereAndCompleteWhenNoTaskRuns) {
  tasksDelta(+1);
  auto result = start("ScriptWindow.print(\"one\");\nScriptWindow.print(\"two\");", out, exec.getID(), &state, &program);
  ASSERT_TRUE(pf::test::pump([] { return queuedIdleCompletions() > 0; }, 20000));
  EXPECT_EQ(out.text, "one");
  EXPECT_EQ(out.thread, std::this_thread::get_id());
  EXPECT_FALSE(ready(result));
  tasksDelta(-1);
  ASSERT_TRUE(pf::test::pump([&] { return ready(result); }, 20000));
  EXPECT_EQ(result.get(), "done");
  EXPECT_EQ(out.text, "two");
}

TEST_F(Broker, AStoppedRunLeavesItsRequestWhichCompletesIntoNothingOfTheRuns) {
  tasksDelta(+1);
  const std::int32_t task = exec.getID();
  auto result = start("ScriptWindow.print(\"waiting\");\nScriptWindow.print(\"never\");", out, task, &state, &program);
  ASSERT_TRUE(pf::test::pump([] { return queuedIdleCompletions() > 0; }, 20000));
  state->stop();
  exec.doneID(task);
  ASSERT_TRUE(pf::test::pump([&] { return ready(result); }, 20000));
  EXPECT_EQ(result.get(), "Program terminated by user request.");
  EXPECT_TRUE(pf::test::pump([&] { return program.expired(); }, 2000));
  // The program is gone; completing the request it left touches none of it.
  tasksDelta(-1);
  EXPECT_EQ(queuedIdleCompletions(), 0u);
  EXPECT_EQ(out.text, "waiting");
  // Pause and resume reach the shared run state, never the program.
  state->pause();
  state->resume();
}

TEST_F(Broker, NewAsksTheMainWindowAndNamesTheWindow) {
  auto result = start("e = new EditorWindow;\nScriptWindow.print(\"after\");", out, exec.getID(), &state, &program);
  ASSERT_TRUE(pf::test::pump([&] { return ready(result); }, 20000));
  EXPECT_EQ(result.get(), "done");
  ASSERT_EQ(master.actions, std::vector<std::string>{"editorWindowBlank"});
  EXPECT_EQ(registry.itemName(&master.made), "e");
  EXPECT_EQ(out.text, "after");
}

TEST_F(Broker, ARequestDroppedUnservedWakesItsScriptWithAnError) {
  // Wake-ups lost: the record waits in the queue until the shut-down frees it.
  setEventWaker([](std::uint64_t) {});
  auto result = start("ScriptWindow.print(\"x\");", out, exec.getID(), &state, &program);
  ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 1; }, 20000));
  discardPendingEvents();
  setEventWaker({});
  ASSERT_TRUE(pf::test::pump([&] { return ready(result); }, 20000));
  EXPECT_NE(result.get().find("The request could not be served."), std::string::npos) << result.get();
  EXPECT_EQ(out.text, "");
}

TEST_F(Broker, DeleteGoesToTheInstalledCloser) {
  auto result = start("delete e;", out, exec.getID(), &state, &program);
  ASSERT_TRUE(pf::test::pump([&] { return ready(result); }, 20000));
  EXPECT_NE(result.get().find("No matching object found."), std::string::npos);
  std::string asked;
  EventBroker::setCloser([&](const std::string& name) -> std::optional<std::string> {
    asked = name;
    return std::nullopt;
  });
  auto closed = start("delete e;", out, exec.getID(), &state, &program);
  ASSERT_TRUE(pf::test::pump([&] { return ready(closed); }, 20000));
  EventBroker::setCloser({});
  EXPECT_EQ(closed.get(), "done");
  EXPECT_EQ(asked, "e");
}

}  // namespace
