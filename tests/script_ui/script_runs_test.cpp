// Script runs on their threads, the presentation thread serving their requests: a call that waits
// for the tasks it started, stop while a call waits and while paused, closing mid-run, two windows
// whose requests interleave, execute right after stop, pause and resume after the end, `new`, and
// a thread that cannot start.
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <string>

#include "core/idle_completions.h"
#include "fixture.h"
#include "script/broker.h"

namespace k5::test {
namespace {

using W = ZazScriptWindow;

// Waits until a served request waits for the running tasks.
bool requestWaits(int ms = 20000) {
  return pf::test::pump([] { return queuedIdleCompletions() > 0; }, ms);
}

TEST_F(ScriptWindows, ACallCompletesOnlyWhenTheTasksItStartedHaveEnded) {
  W& w = open();
  tasksDelta(+1);  // as a load the call started
  run(w, "ScriptWindow.print(\"served\");\nScriptWindow.print(\"next\");");
  ASSERT_TRUE(requestWaits());
  EXPECT_EQ(w.statusText(), "served");  // served at once...
  ticks(3);                              // ...and not complete while a task runs
  pf::test::pump(30);
  EXPECT_TRUE(w.isRunning());
  EXPECT_EQ(w.statusText(), "served");
  tasksDelta(-1);
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  EXPECT_EQ(runningTasks(), 0);
}

TEST_F(ScriptWindows, StopWhileACallWaitsEndsTheThreadAndIgnoresItsEnd) {
  W& w = open();
  tasksDelta(+1);
  run(w, "ScriptWindow.print(\"waiting\");\nScriptWindow.print(\"never\");");
  ASSERT_TRUE(requestWaits());
  const std::int32_t task = w.taskId();
  w.doAction("stop");
  EXPECT_FALSE(w.isRunning());
  EXPECT_EQ(w.taskId(), 0);
  EXPECT_FALSE(_exec->isValidID(task));
  EXPECT_EQ(w.statusText(), "Execution stopped; Ready...");
  // The thread leaves its wait at its next look at the run; its end event changes nothing.
  ASSERT_TRUE(ended(w));
  pf::test::pump([] { return pendingEventCount() == 0; });
  EXPECT_EQ(w.statusText(), "Execution stopped; Ready...");
  EXPECT_EQ(w.errorWindow(), nullptr);
  // The abandoned request completes into its own shared record, touching nothing of the run.
  tasksDelta(-1);
  EXPECT_EQ(queuedIdleCompletions(), 0u);
  EXPECT_EQ(w.statusText(), "Execution stopped; Ready...");
}

TEST_F(ScriptWindows, StopWhilePausedAndPauseResumeAfterTheEnd) {
  _options->setInt("scriptMaxLoop", -1);
  W& w = open();
  run(w, "i = 0;\nwhile (1 == 1) { i = i + 1; }");
  w.doAction("pause");
  EXPECT_EQ(w.statusText(), "Paused.");
  w.doAction("pause");
  EXPECT_EQ(w.statusText(), "Paused.");
  w.doAction("resume");
  EXPECT_EQ(w.statusText(), "Execution resumed...");
  w.doAction("pause");
  w.doAction("stop");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution stopped; Ready...");

  // After a run's end, pause and resume find no run and reach no program.
  run(w, "ScriptWindow.print(\"short\");");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  w.doAction("pause");
  w.doAction("resume");
  EXPECT_EQ(w.statusText(), "Execution complete.");
}

TEST_F(ScriptWindows, ExecuteRightAfterStopStartsANewRun) {
  _options->setInt("scriptMaxLoop", -1);
  W& w = open();
  run(w, "while (1 == 1) { ScriptWindow.print(\"first\"); }");
  ASSERT_TRUE(pf::test::pump([&] { return w.statusText() == "first"; }));
  const std::int32_t firstTask = w.taskId();
  w.doAction("stop");
  run(w, "ScriptWindow.print(\"second\");");
  EXPECT_TRUE(w.isRunning());
  EXPECT_NE(w.taskId(), firstTask);
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  EXPECT_TRUE(w.isRunning() == false);
  // Execute while running does nothing.
  run(w, "while (1 == 1) { ScriptWindow.print(\"third\"); }");
  const std::int32_t third = w.taskId();
  w.editArea().setText("ScriptWindow.print(\"other\");");
  w.doAction("execute");
  EXPECT_EQ(w.taskId(), third);
  w.doAction("stop");
  ASSERT_TRUE(ended(w));
}

TEST_F(ScriptWindows, ClosingMidRunRetiresTheRunAndItsThreadEnds) {
  W& w = open();
  tasksDelta(+1);
  run(w, "ScriptWindow.print(\"waiting\");\nScriptWindow.print(\"never\");");
  ASSERT_TRUE(requestWaits());
  const std::int32_t task = w.taskId();
  std::shared_ptr<ScriptRunState> state = w.runState();
  ASSERT_TRUE(state);
  delete &w;
  EXPECT_FALSE(_exec->isValidID(task));
  EXPECT_FALSE(state->live(task));
  // The thread lets go of its program at its next look.
  ASSERT_TRUE(pf::test::pump([&] { return state.use_count() == 1; }, 20000));
  tasksDelta(-1);
  pf::test::pump([] { return pendingEventCount() == 0; });
  EXPECT_EQ(_library->itemByClass("scriptWindow"), nullptr);
}

TEST_F(ScriptWindows, TwoWindowsWithInterleavedRequestsEachCompleteTheirOwn) {
  W& a = open();
  W& b = open();
  ASSERT_NE(&a, &b);
  const std::string loop = "for (i = 0; i < 200; i = i + 1) { ScriptWindow.print(i); }\n";
  run(a, loop + "ScriptWindow.print(\"a done\");");
  run(b, loop + "ScriptWindow.print(\"b done\");");
  ASSERT_TRUE(ended(a));
  ASSERT_TRUE(ended(b));
  EXPECT_EQ(a.statusText(), "Execution complete.");
  EXPECT_EQ(b.statusText(), "Execution complete.");

  // A request of one run waiting for a task holds back neither the other's completion order nor
  // its own: both wait, then both complete.
  tasksDelta(+1);
  run(a, "ScriptWindow.print(\"a\");");
  run(b, "ScriptWindow.print(\"b\");");
  ASSERT_TRUE(pf::test::pump([&] { return a.statusText() == "a" && b.statusText() == "b"; }));
  EXPECT_GT(queuedIdleCompletions(), 0u);
  pf::test::pump(30);
  EXPECT_TRUE(a.isRunning());
  EXPECT_TRUE(b.isRunning());
  // Stopping one leaves the other's request in place.
  b.doAction("stop");
  tasksDelta(-1);
  ASSERT_TRUE(ended(a));
  ASSERT_TRUE(ended(b));
  EXPECT_EQ(a.statusText(), "Execution complete.");
  EXPECT_EQ(b.statusText(), "Execution stopped; Ready...");
}

TEST_F(ScriptWindows, NewEditorWindowOpensOneForTheScript) {
  W& w = open();
  const std::size_t before = _library->items("editorWindow").size();
  run(w, "e = new EditorWindow;\nScriptWindow.print(\"made\");");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  const auto editors = _library->items("editorWindow");
  ASSERT_EQ(editors.size(), before + 1);
  EXPECT_EQ(_library->itemName(editors.front()), "e");
}

TEST_F(ScriptWindows, AScriptLoadsAnImageAndItsNextCallSeesIt) {
  const std::string file = dir.file("cat.ppm");
  std::string bytes = "P6\n40 30\n255\n";
  bytes.append(40 * 30 * 3, '\x50');
  ASSERT_TRUE(pf::writeFileAtomic(file, bytes));
  W& w = open();
  std::vector<std::pair<std::string, int>> seen;  // each status text with the tasks running then
  w.setStatusObserver([&](const std::string& text) { seen.emplace_back(text, runningTasks()); });
  run(w, "w = new EditorWindow;\nw.load(\"" + file + "\");\nScriptWindow.print(w.imageKeeper().width());\n"
         "v = new EditorWindow;\nw.setZoom(200);");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
  auto width = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.first == "40"; });
  ASSERT_NE(width, seen.end());
  EXPECT_EQ(width->second, 0);  // the load had ended when the next call was served
  EXPECT_EQ(_library->items("editorWindow").size(), 2u);
}

bool refuseThread(const std::string&, std::size_t, std::function<void()>) { return false; }

TEST_F(ScriptWindows, AThreadThatCannotStartLeavesTheWindowIdle) {
  W& w = open();
  W::setThreadStarter(refuseThread);
  {
    pf::test::Prompts prompts;
    prompts.message("Script", pf::Answer::Ok);
    run(w, "ScriptWindow.print(\"x\");");
    EXPECT_EQ(prompts.asked().at(0), "message: Script: The script thread could not be started.");
  }
  EXPECT_FALSE(w.isRunning());
  EXPECT_EQ(w.taskId(), 0);
  EXPECT_EQ(w.statusText(), "Execution failed.");
  EXPECT_FALSE(w.lastProgramAlive());
  W::setThreadStarter(nullptr);
  run(w, "");
  ASSERT_TRUE(ended(w));
  EXPECT_EQ(w.statusText(), "Execution complete.");
}

}  // namespace
}  // namespace k5::test
