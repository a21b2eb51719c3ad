/*
 * Exercises the handlers that serve event records for scans, scripts, modified images and small
 * windows, with fakes recording what reaches them. Most records are served on the spot through the
 * fixture's run(); script calls from other threads are posted and served while the test pumps
 * events. A record tied to a task takes effect while that task's id is live, and once doneID has
 * retired it the record is dropped or answered with nothing. Script answers also wait until the
 * count of running tasks is back at zero.
 */
#include "core/event_handlers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/idle_completions.h"
#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "platform/os/threads.h"
#include "platform/testing.h"

using namespace k5;

namespace {

// Keeps plain actions and dialogs apart, so a test can tell by which of the two ways a script's
// request arrived.
struct FakeMaster : MasterWindow {
  std::vector<std::string> actions, dialogs;
  void doAction(const std::string& a) override { actions.push_back(a); }
  void openDialog(const std::string& n) override { dialogs.push_back(n); }
};

// Holds the content through a shared pointer as a view would, so a test's weak pointer shows
// whether the list was handed over or freed.
struct FakeView : IconViewLink {
  std::vector<std::string> calls;
  std::shared_ptr<void> content;
  void setContent(std::shared_ptr<void> list) override {
    content = std::move(list);
    calls.push_back("setContent");
  }
  void refreshContents(int) override { calls.push_back("refresh"); }
  void setInfoText(const std::string& t) override { calls.push_back("info:" + t); }
};

struct FakeImage : ImageLink {
  std::string name;
  std::string fileName() const override { return name; }
  void setFileName(const std::string& n) override { name = n; }
  std::string fileFormatName() const override { return "PNG"; }
  ImagePlanes planes() const override { return {}; }
  void save() override {}
};

// The handlers find their partners through globals, so the fixture points these at its own members
// for the length of one test.
class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _master = &master;
    _library = &registry;
    installShellEventHandlers(exec);
  }
  // Events still waiting are served or thrown away first, while the globals and the members behind
  // them are valid. The services are emptied because tests store functions there that refer to
  // their own locals.
  void TearDown() override {
    pf::test::pump(20);
    discardPendingEvents();
    _exec = nullptr;
    _master = nullptr;
    _library = nullptr;
    _ticker = nullptr;
    shellServices() = ShellServices{};
  }
  template <class R>
  int run(int id, std::unique_ptr<R> record, std::int32_t task = 0) {
    // The task id passed here overwrites one already in the record, and the default 0 is for
    // events that belong to no task. Calling doTheCommand directly avoids the queue, so the
    // effects can be checked on the next line.
    record->taskId = task;
    record->id = id;
    return exec.doTheCommand(id, std::move(record));
  }
  TaskCommandHandler exec;
  FakeMaster master;
  library registry;
  forsoka board;
};

}  // namespace

TEST_F(Handlers, ScanEventsReachOnlyViewsWhoseTaskIsLive) {
  FakeView view;
  std::int32_t task = exec.getID();
  auto result = std::make_unique<ScanResultEvent>();
  result->view = &view;
  result->list = std::make_shared<int>(7);
  std::weak_ptr<void> list = result->list;
  run(kEventScanResult, std::move(result), task);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"setContent", "refresh"}));
  EXPECT_FALSE(list.expired());  // the view holds it now

  // Stands for the scan being at work. The done event has to take this back, hence the count of 0
  // below.
  tasksDelta(+1);
  auto done = std::make_unique<ScanDoneEvent>();
  done->view = &view;
  done->directory = std::make_shared<int>(1);
  std::weak_ptr<void> listing = done->directory;
  run(kEventScanDone, std::move(done), task);
  EXPECT_EQ(runningTasks(), 0);
  EXPECT_TRUE(listing.expired());
  EXPECT_EQ(view.calls.back(), "info:");

  exec.doneID(task);
  view.calls.clear();
  auto late = std::make_unique<ScanResultEvent>();
  late->view = &view;
  late->list = std::make_shared<int>(8);
  std::weak_ptr<void> lateList = late->list;
  run(kEventScanResult, std::move(late), task);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(lateList.expired());  // a retired scan's list is freed with its record
}

TEST_F(Handlers, ScriptCallsAreAnsweredPerRequestFromAnyNumberOfScripts) {
  std::int32_t first = exec.getID(), second = exec.getID();
  std::atomic<int> answered{0};
  std::vector<std::optional<std::int32_t>> results(2);
  auto script = [&](int index, std::int32_t task, std::int32_t value) {
    auto call = std::make_unique<ScriptCallEvent>();
    call->taskId = task;
    call->method = [value] { return value; };
    // Fetched before the post, because posting moves the record away and the promise with it.
    auto future = call->answer->get_future();
    _master_postEvent(kEventScriptCall, std::move(call));
    // Blocks the script's thread until the call is served. That happens in the pump on the test's
    // thread, which therefore must come before the joins.
    results[static_cast<std::size_t>(index)] = future.get();
    ++answered;
  };
  std::thread a(script, 0, first, 11), b(script, 1, second, 22);
  ASSERT_TRUE(pf::test::pump([&] { return answered == 2; }));
  a.join();
  b.join();
  EXPECT_EQ(results[0], 11);
  EXPECT_EQ(results[1], 22);

  // A retired run gets its answer too: nothing, and the method is not called.
  exec.doneID(first);
  auto call = std::make_unique<ScriptCallEvent>();
  bool called = false;
  call->method = [&] {
    called = true;
    return 1;
  };
  auto future = call->answer->get_future();
  run(kEventScriptCall, std::move(call), first);
  EXPECT_FALSE(future.get().has_value());
  EXPECT_FALSE(called);

  // A call dropped unhandled at shut-down wakes its script instead of leaving it waiting.
  auto dropped = std::make_unique<ScriptCallEvent>();
  dropped->taskId = second;
  auto orphan = dropped->answer->get_future();
  // A waker that does nothing leaves the posted record in the queue. Discarding it then destroys
  // the unanswered promise, which the waiting future reports as a future_error.
  setEventWaker([](std::uint64_t) {});
  _master_postEvent(kEventScriptCall, std::move(dropped));
  discardPendingEvents();
  setEventWaker({});
  EXPECT_THROW(orphan.get(), std::future_error);
}

TEST_F(Handlers, ScriptCallsCompleteInOrderOnlyOnceNoTaskRuns) {
  std::int32_t task = exec.getID(), other = exec.getID();
  tasksDelta(+1);  // a load the first call started
  std::vector<std::future<std::optional<std::int32_t>>> answers;
  for (std::int32_t t : {task, other, task}) {
    auto call = std::make_unique<ScriptCallEvent>();
    call->method = [t] { return t; };
    answers.push_back(call->answer->get_future());
    run(kEventScriptCall, std::move(call), t);
  }
  // A wait of zero seconds just asks for the state: a timeout means not answered yet, and the test
  // does not hang.
  for (auto& a : answers) EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(queuedIdleCompletions(), 3u);

  // The second run stops while its call waits: it gets nothing, the others their values.
  exec.doneID(other);
  std::vector<int> order;
  completeWhenIdle([&] { order.push_back(4); });
  // The count reaches zero and the whole queue runs inside this call, so the answers can be read
  // straight away.
  tasksDelta(-1);
  EXPECT_EQ(queuedIdleCompletions(), 0u);
  EXPECT_EQ(answers[0].get(), task);
  EXPECT_FALSE(answers[1].get().has_value());
  EXPECT_EQ(answers[2].get(), task);
  EXPECT_EQ(order, (std::vector<int>{4}));

  // With nothing running a call completes as it is served.
  auto call = std::make_unique<ScriptCallEvent>();
  call->method = [] { return 5; };
  auto now = call->answer->get_future();
  run(kEventScriptCall, std::move(call), task);
  EXPECT_EQ(now.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(now.get(), 5);
}

TEST(IdleCompletions, RunInTheOrderQueuedAndNeverInsideOneAnother) {
  std::vector<int> order;
  tasksDelta(+1);
  completeWhenIdle([&] {
    order.push_back(1);
    // A completion that itself starts and ends a task does not run the next one inside it.
    tasksDelta(+1);
    // The count touches zero here while the first completion is still running. Running the next
    // one at that moment would give 1, 3, 2.
    tasksDelta(-1);
    order.push_back(2);
  });
  completeWhenIdle([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  tasksDelta(-1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(runningTasks(), 0);
}

TEST_F(Handlers, ScriptNewRunsTheActionAndNamesTheNewObject) {
  std::int32_t task = exec.getID();
  int window = 0;
  // The fake main window makes nothing, so an object registered beforehand plays the new window.
  // The registry is asked by address, and a plain int is enough for that.
  registry.add("editorWindow", &window);
  auto made = std::make_unique<ScriptNewEvent>();
  made->name = "editorWindowBlank";
  made->className = "editorWindow";
  made->objectName = "pic";
  auto done = made->done->get_future();
  run(kEventScriptNewWindow, std::move(made), task);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(master.actions, (std::vector<std::string>{"editorWindowBlank"}));
  EXPECT_EQ(registry.itemName(&window), "pic");

  // Translates a script's class name into the dialog to open; the result must arrive as openDialog
  // and not as an action.
  shellServices().operationForScriptClass = [](const std::string& c) { return c == "BrightnessWindow" ? "brightness" : ""; };
  auto op = std::make_unique<ScriptNewEvent>();
  op->name = "BrightnessWindow";
  run(kEventScriptNewOperation, std::move(op), task);
  EXPECT_EQ(master.dialogs, (std::vector<std::string>{"brightness"}));

  exec.doneID(task);
  auto retired = std::make_unique<ScriptNewEvent>();
  retired->name = "editorWindowBlank";
  auto refused = retired->done->get_future();
  run(kEventScriptNewWindow, std::move(retired), task);
  EXPECT_FALSE(refused.get());
  // Still the one action from the first request: the refused one did not reach the main window.
  EXPECT_EQ(master.actions.size(), 1u);
}

TEST_F(Handlers, ScriptEndReachesItsWindowOnlyWhileTheRunIsLive) {
  struct Window : ScriptWindowLink {
    std::vector<std::string> results;
    void doneExecute(const std::string& r) override { results.push_back(r); }
  } window;
  std::int32_t task = exec.getID();
  auto end = std::make_unique<ScriptEndedEvent>();
  end->window = &window;
  end->result = "done";
  run(kEventScriptEnded, std::move(end), task);
  exec.doneID(task);
  auto late = std::make_unique<ScriptEndedEvent>();
  late->window = &window;
  late->result = "late";
  run(kEventScriptEnded, std::move(late), task);
  EXPECT_EQ(window.results, (std::vector<std::string>{"done"}));
}

TEST_F(Handlers, ImageModifiedAsksOnlyWithMainWindowAndTickerAndReleasesTheCloneOtherwise) {
  auto clone = std::make_shared<FakeImage>();
  clone->name = "/pics/cat.png";
  std::weak_ptr<FakeImage> watch = clone;
  auto record = std::make_unique<ImageModifiedEvent>();
  // Moved in, so the record holds the last reference and the weak pointer expires as soon as the
  // handler lets the record go.
  record->clone = std::move(clone);
  run(kEventImageModified, std::move(record));  // no ticker yet
  EXPECT_TRUE(watch.expired());

  ZazTicker ticker(ZazTicker::Drive::Manual);
  std::vector<std::string> asked;
  std::shared_ptr<ImageLink> held;
  shellServices().imageModifiedDialog = [&](std::shared_ptr<ImageLink> c, const std::string& l1, const std::string& l2,
                                            const std::string& action) {
    held = std::move(c);
    asked = {l1, l2, action};
  };
  struct Case {
    const char* name;
    std::vector<std::string> asked;
  };
  // A named image shows its path and may be saved under it or another name. Without a name the
  // first line stays empty and only saving under a new name is offered.
  for (const Case& c : {Case{"/pics/cat.png", {"Image was modified:", "/pics/cat.png", "allowSaveSaveAs"}},
                        Case{"", {"", "Image was modified.", "allowSaveAs"}}}) {
    SCOPED_TRACE(c.name);
    auto image = std::make_shared<FakeImage>();
    image->name = c.name;
    auto r = std::make_unique<ImageModifiedEvent>();
    r->clone = image;
    // Emptied for each case, so an answer left from the one before cannot pass for this one.
    asked.clear();
    run(kEventImageModified, std::move(r));
    EXPECT_EQ(held, image) << "the dialog took the clone itself";
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(Handlers, SmallEventsReachTheirWindows) {
  struct Rules : ActionWindowLink {
    std::vector<std::string> actions;
    void doAction(const std::string& a) override { actions.push_back(a); }
  } rules;
  for (int id : {kEventRulesMore, kEventRulesFewer}) {
    auto r = std::make_unique<RulesEvent>();
    r->window = &rules;
    run(id, std::move(r));
  }
  EXPECT_EQ(rules.actions, (std::vector<std::string>{"showRules+1", "showRules-1"}));

  struct Canvas : CanvasLink {
    int shown = 0;
    ImageLink* imageKeeper() override { return nullptr; }
    void doAction(const std::string&) override {}
    void showImage(int flag) override { shown += flag; }
  } canvas;
  auto life = std::make_shared<int>(0);
  // Shares the life of the int but points at the canvas on the stack. The canvas can thus appear
  // gone to the event without being destroyed or deleted.
  std::shared_ptr<CanvasLink> handle(life, &canvas);
  auto again = std::make_unique<CanvasEvent>();
  again->canvas = handle;
  run(kEventShowImageAgain, std::move(again));
  EXPECT_EQ(canvas.shown, 1);
  // A canvas gone before its event comes is not touched.
  auto late = std::make_unique<CanvasEvent>();
  late->canvas = handle;
  handle.reset();
  // Both owners have to let go before the event's reference expires; with one left the canvas
  // would be shown a second time.
  life.reset();
  run(kEventShowImageAgain, std::move(late));
  EXPECT_EQ(canvas.shown, 1);
}

