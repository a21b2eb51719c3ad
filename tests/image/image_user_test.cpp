#include "image/image_user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "engine_support.h"
#include "fakes.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"
#include "platform/testing.h"

using namespace k5;
using k5test::at24;
using k5test::fill;

namespace {

// A stand-in for the negate routine: every channel of the rectangle inverted. Tests can hold it at
// its start until they let it go, to change the source while a task runs.
struct Probe {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0, permits = 1 << 30;
  std::vector<TaskRectangle> rects;
  std::vector<std::thread::id> threads;
  std::vector<int> partial;

  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    started = 0;
    permits = 1 << 30;
    rects.clear();
    threads.clear();
    partial.clear();
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    permits = 0;
  }
  void allow(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    permits += n;
    changed.notify_all();
  }
  int startedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }
} probe;

void fakeNegate(OperationTask& t, const RoutineArgs& args) {
  {
    std::unique_lock<std::mutex> lock(probe.mutex);
    ++probe.started;
    probe.rects.push_back(t.task);
    probe.threads.push_back(std::this_thread::get_id());
    probe.partial.push_back(std::get<int>(args.at(0)));
    probe.changed.notify_all();
    probe.changed.wait_for(lock, std::chrono::seconds(10), [] { return probe.permits > 0; });
    --probe.permits;
  }
  image_keeper& src = *t.currentSource;
  image_keeper& out = *t.working;
  src.only24();
  out.only24();
  const Bytes& in = *src.raw24();
  Bytes& o = *out.mutableRaw24();
  for (int y = t.task.y1; y <= t.task.y2; ++y)
    for (int x = t.task.x1; x <= t.task.x2; ++x)
      for (int c = 0; c < 3; ++c) {
        std::size_t i = static_cast<std::size_t>((y * t.task.width + x) * 3 + c);
        o[i] = static_cast<std::uint8_t>(255 - in[i]);
      }
}

// Writes the next numbers of the user's generator into the red samples of row 0.
void fakeNoise(OperationTask& t, const RoutineArgs&) {
  t.working->only24();
  Bytes& o = *t.working->mutableRaw24();
  for (int x = 0; x < t.task.width; ++x) o[static_cast<std::size_t>(3 * x)] = static_cast<std::uint8_t>(t.random.next());
}

class ProbeUser : public image_user {
 public:
  explicit ProbeUser(bool* deleted) : deleted_(deleted) {}
  ~ProbeUser() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

struct FakeOperationCanvas : OperationCanvas {
  image_keeper* keeper = nullptr;
  image_user* user = nullptr;
  image_keeper* imageKeeper() override { return keeper; }
  void setImageKeeper(image_keeper* k, int) override { keeper = k; }
  void setImageUser(image_user* u) override { user = u; }
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    // The engine's own handlers run the events; the queue's handler counts each task-done event on
    // its way to them.
    registerOperationEventHandlers(engine);
    for (int id : {kEventTaskDone, kEventTaskProgress, kEventUserProgress, kEventPaintJob, kEventPaintBand})
      exec.setEventHandler(id, [this, id](std::unique_ptr<EventRecord> record) {
        if (id == kEventTaskDone) ++tasksDone;
        engine.doTheCommand(id, std::move(record));
      });
    probe.reset();
    installRoutine(RoutineId::negate, fakeNegate);
    installRoutine(RoutineId::grayscale, fakeNoise);
    source.otherUsersPlusPlus();
    target.otherUsersPlusPlus();
    fill(source, 8, 6, k5test::rgb24(8, 6, [](int x, int y, int c) { return x * 20 + y * 3 + c; }));
  }
  void TearDown() override {
    probe.allow(1 << 20);
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    installOperationRoutines();  // the real routines back in place of the stand-ins
    _exec = nullptr;
    _library = nullptr;
  }
  bool idle(image_user& u) {
    return pf::test::pump([&] { return u.requestCount() == 0 && pendingEventCount() == 0; });
  }
  void expectNegated(const image_keeper& k, const image_keeper& of) {
    ASSERT_TRUE(k.raw24());
    ASSERT_EQ(k.width(), of.width());
    for (int y = 0; y < of.height(); ++y)
      for (int x = 0; x < of.width(); ++x) ASSERT_EQ(at24(k, x, y, 1), 255 - at24(of, x, y, 1)) << x << "," << y;
  }

  library lib;
  TaskCommandHandler exec, engine;
  forsoka board;
  int tasksDone = 0;
  image_keeper source, target;
};

}  // namespace

TEST_F(Engine, AnOperationRunsOnAWorkerAndItsResultReachesTheTarget) {
  image_user user;
  user.perform("Negate", &source, &target, ArgumentBlock::fromFields({"1"}));
  EXPECT_EQ(user.requestCount(), 1);
  EXPECT_EQ(runningTasks(), 1);
  ASSERT_TRUE(idle(user));
  expectNegated(target, source);
  EXPECT_EQ(tasksDone, 1);
  EXPECT_EQ(runningTasks(), 0);
  ASSERT_EQ(probe.threads.size(), 1u);
  EXPECT_NE(probe.threads[0], std::this_thread::get_id());
  EXPECT_EQ(probe.partial[0], 1);
  EXPECT_EQ(probe.rects[0], (TaskRectangle{0, 0, 7, 5, 8, 6}));
  EXPECT_EQ(user.resultRectangle(), (TaskRectangle{0, 0, 7, 5, 8, 6}));
}

TEST_F(Engine, ChangesDuringATaskCostExactlyOneRerunOfTheWholeImage) {
  image_user user;
  source.registerMe(&user);
  probe.hold();
  user.perform("Negate", &source, &target, ArgumentBlock());
  ASSERT_TRUE(pf::test::pump([] { return probe.startedCount() == 1; }));
  // Three changes of parts of the source while the first task runs.
  source.putRaster(static_cast<UserObserver*>(nullptr), 1, 1, 2, 2);
  source.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 0, 0);
  source.putRaster(static_cast<UserObserver*>(nullptr), 3, 4, 5, 5);
  EXPECT_EQ(user.requestCount(), 4);
  probe.allow(1);
  ASSERT_TRUE(pf::test::pump([] { return probe.startedCount() == 2; }));
  EXPECT_EQ(user.requestCount(), 1) << "the rerun counts as the one running request";
  probe.allow(1);
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(probe.startedCount(), 2);
  EXPECT_EQ(tasksDone, 2);
  EXPECT_EQ(probe.rects[1], (TaskRectangle{0, 0, 7, 5, 8, 6}));
  source.unregisterMe(&user);
}

TEST_F(Engine, ClosingTheOwnerDuringATaskDeliversNothingAndRunsNothingMore) {
  bool deleted = false;
  auto* user = new ProbeUser(&deleted);
  source.registerMe(user);
  probe.hold();
  user->perform("Negate", &source, &target, ArgumentBlock());
  ASSERT_TRUE(pf::test::pump([] { return probe.startedCount() == 1; }));
  source.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 1, 1);  // a pending request
  image_user::closeByOwner(user);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(user->isKilled());
  probe.allow(5);
  ASSERT_TRUE(pf::test::pump([&] { return deleted; }));
  pf::test::pump(50);
  EXPECT_EQ(probe.startedCount(), 1) << "no rerun for an owner that has gone";
  EXPECT_FALSE(target.hasColourPlane());
  EXPECT_EQ(tasksDone, 1);
  EXPECT_EQ(runningTasks(), 0);
  EXPECT_TRUE(source.users().empty());

  bool idleDeleted = false;
  image_user::closeByOwner(new ProbeUser(&idleDeleted));
  EXPECT_TRUE(idleDeleted) << "an idle user goes at once";
}

TEST_F(Engine, AnInlineTaskHasComputedWhenPerformReturnsAndDeliversThroughTheQueue) {
  image_user user;
  user.setMultitasking(0);
  user.perform("Negate", &source, &target, ArgumentBlock());
  EXPECT_EQ(probe.startedCount(), 1);
  EXPECT_EQ(probe.threads[0], std::this_thread::get_id());
  EXPECT_FALSE(target.hasColourPlane()) << "the target changes only when 5001 is handled";
  ASSERT_TRUE(idle(user));
  expectNegated(target, source);
}

TEST_F(Engine, AOneShotUserDeliversThenGoesWithTheCopyItHeld) {
  // The editor's mirror and rotate: a copy is the source, the shown image the target; whoever
  // started it returns at once, and the result comes later.
  bool userGone = false, copyGone = false;
  struct WatchedKeeper : image_keeper {
    explicit WatchedKeeper(bool* gone) : gone(gone) {}
    ~WatchedKeeper() override { *gone = true; }
    bool* gone;
  };
  auto* copy = new WatchedKeeper(&copyGone);
  copy->clone(source, true, true);
  auto* user = new ProbeUser(&userGone);
  user->setMultitasking(0);
  user->setOneShot(true);
  copy->registerMe(user);
  target.registerMe(user);
  user->perform("Negate", copy, &target, ArgumentBlock());
  EXPECT_FALSE(userGone);
  EXPECT_FALSE(copyGone);
  ASSERT_TRUE(pf::test::pump([&] { return userGone; }));
  EXPECT_TRUE(copyGone);
  expectNegated(target, source);
  EXPECT_TRUE(target.users().empty());
  EXPECT_EQ(target.numberOfUsers(), 1);  // the test's own hold
}

TEST_F(Engine, RectanglesOutsideTheImageAreIgnoredAndPartsRecomputeOnlyThemselves) {
  image_user user;
  user.perform("Negate", &source, &target, ArgumentBlock());
  ASSERT_TRUE(idle(user));
  Raster r;
  r.width = 8, r.height = 6;
  for (auto [x1, y1, x2, y2] : {std::array{0, 0, 8, 5}, {0, 0, 7, 6}, {-1, 0, 3, 3}, {4, 0, 3, 3}}) {
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    user.putRaster(&source, r);
  }
  EXPECT_EQ(user.requestCount(), 0);
  // A part of the source changes: only that part is computed and handed over.
  Bytes& s = *source.mutableRaw24();
  s[(2 * 8 + 3) * 3 + 1] = 0;
  r.x1 = 3, r.y1 = 2, r.x2 = 4, r.y2 = 2;
  user.putRaster(&source, r);
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(probe.rects.back(), (TaskRectangle{3, 2, 4, 2, 8, 6}));
  EXPECT_EQ(at24(target, 3, 2, 1), 255);
  expectNegated(target, source);
}

TEST_F(Engine, TheTaskWorksOnASnapshotWhileTheSourceIsReplaced) {
  image_user user;
  source.registerMe(&user);
  probe.hold();
  user.perform("Negate", &source, &target, ArgumentBlock());
  ASSERT_TRUE(pf::test::pump([] { return probe.startedCount() == 1; }));
  // A reload while the task runs: the old planes go away from the keeper, another depth and size.
  Planes reloaded = k5test::rgb48(5, 3, [](int, int, int) { return 1000; });
  source.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 4, 2, 5, 3, reloaded, true);
  source.setRaw24(nullptr);
  probe.allow(1 << 20);
  ASSERT_TRUE(idle(user));
  // The first result was computed from the old pixels; the source's change rebinds the operation to
  // the new size, and the last result is computed from the new pixels.
  EXPECT_GE(probe.startedCount(), 2);
  EXPECT_EQ(target.width(), 5);
  EXPECT_EQ(target.height(), 3);
  EXPECT_EQ(at24(target, 4, 2, 0), 255 - (1000 >> 8));
  source.unregisterMe(&user);
}

TEST_F(Engine, ASizeChangeOfTheSourceRebindsAndRunsOverTheWholeNewImage) {
  image_user user;
  source.registerMe(&user);
  user.perform("Negate", &source, &target, ArgumentBlock::fromFields({"1"}));
  ASSERT_TRUE(idle(user));
  fill(source, 3, 9, k5test::flat24(3, 9, 10, 20, 30));
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(user.lastWidth(), 3);
  EXPECT_EQ(user.lastHeight(), 9);
  EXPECT_EQ(probe.rects.back(), (TaskRectangle{0, 0, 2, 8, 3, 9}));
  EXPECT_EQ(probe.partial.back(), 1) << "the argument block survives the rebinding";
  expectNegated(target, source);
  source.unregisterMe(&user);
}

TEST_F(Engine, NamesWithoutAComputationLeaveTheTargetAloneWithOneEventEach) {
  fill(target, 2, 2, k5test::flat24(2, 2, 9, 9, 9));
  const Bytes before = *target.raw24();
  struct Case {
    const char* name;
    ArgumentBlock block;
    bool notAvailable;
  } cases[] = {
      {"No Such Operation", ArgumentBlock(), false},
      {"Combine", ArgumentBlock(), false},                                        // a special canvas's name
      {"Edge Detect (Gradient)", ArgumentBlock::fromFields({"3", "9"}), false},  // selects no kernel
      {"Rotate", ArgumentBlock::fromFields({"1"}), false},                        // no effect by design
      {"Outline", ArgumentBlock::fromFields({"1", "1", "1", "1"}), false},
      {"Streak", ArgumentBlock::fromFields({"5"}), true},                         // no routine yet
  };
  int events = 0;
  for (const auto& c : cases) {
    image_user user;
    user.perform(c.name, &source, &target, c.block);
    ASSERT_TRUE(idle(user)) << c.name;
    EXPECT_EQ(tasksDone, ++events) << c.name;
    EXPECT_EQ(*target.raw24(), before) << c.name;
    bool said = false;
    for (const auto& line : board.lines()) said = said || line.text == "operation not available";
    EXPECT_EQ(said, c.notAvailable) << c.name;
  }
}

TEST_F(Engine, AKernelOperationConvolvesAndMakesAnEightBitSourceColourEverywhere) {
  image_keeper grey;
  grey.otherUsersPlusPlus();
  Planes p;
  p.raw8 = std::make_shared<Bytes>(16, 200);
  p.rgb = greyRamp();
  fill(grey, 4, 4, p);
  k5test::FakeCanvas canvas;
  grey.registerMe(&canvas);
  image_user user;
  grey.registerMe(&user);
  user.perform("Smooth", &grey, &target, ArgumentBlock());
  ASSERT_TRUE(idle(user));
  ASSERT_TRUE(target.raw24());
  EXPECT_EQ(at24(target, 1, 1, 0), 200);
  // The corner: taps weighing 2 + 1 + 1 + 1, scaled by (9 / 4) / 10 in single precision, just
  // below 0.225.
  EXPECT_EQ(at24(target, 0, 0, 2), 224);
  EXPECT_TRUE(grey.raw24()) << "the source itself became 24-bit";
  EXPECT_FALSE(grey.raw8());
  EXPECT_FALSE(canvas.received.empty()) << "and its windows were told";
  EXPECT_EQ(probe.startedCount(), 0);
  pf::test::pump(30);
  EXPECT_EQ(tasksDone, 1) << "the source's own change started no further run";
  grey.unregisterMe(&user);
}

TEST_F(Engine, EachUserDrawsItsOwnReproducibleRandomNumbers) {
  image_keeper ta, tb;
  image_user a, b;
  ta.otherUsersPlusPlus();
  tb.otherUsersPlusPlus();
  a.perform("Grayscale", &source, &ta, ArgumentBlock());
  b.perform("Grayscale", &source, &tb, ArgumentBlock());
  ASSERT_TRUE(idle(a));
  ASSERT_TRUE(idle(b));
  Random15 expected(1);
  for (int x = 0; x < 8; ++x) {
    int v = expected.next() & 255;
    EXPECT_EQ(at24(ta, x, 0, 0), v);
    EXPECT_EQ(at24(tb, x, 0, 0), v);
  }
  // A second run continues the user's own sequence.
  a.perform(0, 0, 7, 5);
  ASSERT_TRUE(idle(a));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at24(ta, x, 0, 0), expected.next() & 255);
}

TEST_F(Engine, SetResultWhileATaskRunsChangesNothing) {
  image_keeper extra;
  extra.otherUsersPlusPlus();
  image_user user;
  probe.hold();
  user.perform("Negate", &source, &target, ArgumentBlock());
  user.setResult(&extra);
  EXPECT_EQ(user.result(), nullptr);
  probe.allow(10);
  ASSERT_TRUE(idle(user));
  user.setResult(&extra);
  EXPECT_EQ(user.result(), &extra);
  // A change the result keeper pushes reruns the operation.
  fill(extra, 8, 6, k5test::flat24(8, 6, 0, 0, 0));
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(probe.startedCount(), 2);
  // The target is never a result: an edit of it stays.
  user.setResult(&target);
  EXPECT_EQ(user.result(), &extra);
  fill(target, 8, 6, k5test::flat24(8, 6, 9, 9, 9));
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(probe.startedCount(), 2);
}

TEST_F(Engine, BindingToCanvasesRegistersAndShowsTheSourceInAnEmptyTarget) {
  auto* shown = new image_keeper;
  fill(*shown, 8, 6, source.planes());
  FakeOperationCanvas from, to;
  from.keeper = shown;
  {
    image_user user;
    user.perform("Negate", &from, &to, ArgumentBlock());
    EXPECT_EQ(to.user, &user);
    EXPECT_EQ(to.keeper, shown);
    EXPECT_EQ(user.target(), shown);
    EXPECT_EQ(shown->users().size(), 1u);
    ASSERT_TRUE(idle(user));
    expectNegated(*shown, source);
    shown->otherUsersPlusPlus();
  }
  EXPECT_TRUE(shown->users().empty()) << "the user let its keepers go";
  shown->otherUsersMinusMinus();
  EXPECT_TRUE(image_keeper::release(shown));
}

TEST_F(Engine, ProgressEventsShowOnTheTargetOnlyWhenTheSettingAsks) {
  ZazOptions options;
  _options = &options;
  image_user user;
  user.perform("Negate", &source, &target, ArgumentBlock());
  ASSERT_TRUE(idle(user));
  auto post = [&](int percent) {
    auto task = std::make_unique<AsyncTaskData>();
    task->user = &user;
    task->percent = percent;
    _master_postEvent(kEventTaskProgress, std::move(task));
    auto again = std::make_unique<UserProgressEvent>();
    again->user = &user;
    _master_postEvent(kEventUserProgress, std::move(again));
    EXPECT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
  };
  post(40);
  EXPECT_EQ(user.percent(), 40);
  EXPECT_EQ(target.percent(), 0);
  options.set("showOperationPercent", 1);
  post(70);
  EXPECT_EQ(target.percent(), 70);
  _options = nullptr;
}
