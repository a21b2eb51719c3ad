// The displacement engine: maps applied by key position against the plain remap of maps.h, the
// five-point mean, 8-bit indices, blackening, and the maps' lifetime in an image user (built once
// per binding and image size, never freed under a running task, refused when they do not fit).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "maps.h"
#include "platform/testing.h"
#include "support/allocation_limit.h"

using namespace k5;
using namespace k5::optest;

namespace {

// Random entries over a w × h picture: about one in five destinations has none; the key is the
// source position or the destination's own.
Entries randomEntries(int w, int h, bool sourceKey, std::uint32_t seed) {
  Random15 random(seed);
  EntryWriter e(w, h, sourceKey);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (random.next() % 5 != 0) e.map(x, y, random.next() % w, random.next() % h);
  return e.e;
}

// Applies entries through the engine as a builder would have left them, on a task of its own.
struct Applied {
  Picture picture;
  TaskRectangle result;
};
Applied apply(const Picture& source, const Picture& earlier, const Entries& entries, const std::vector<TaskRectangle>& runs,
              int interpolation, int threads, bool zero = false) {
  auto s = keeperOf(source);
  auto w = keeperOf(earlier);
  OperationTask t;
  t.currentSource = s.get();
  t.working = w.get();
  t.interpolation = interpolation;
  t.threads = threads;
  t.task = t.result = wholeOf(source);
  const FxMaps m = newFxMaps(t);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].s >= 0) m.set(i, entries[i].s % source.w, entries[i].s / source.w, entries[i].kx, entries[i].ky);
  Applied a;
  // Several runs on the same maps, as later changes of the source bring them.
  for (const TaskRectangle& r : runs) {
    t.task = t.result = r;
    zero ? zero_fx_data(t, r) : copy_fx_data(t, r);
    a.result = t.result;
  }
  a.picture = pictureOf(*w);
  return a;
}

}  // namespace

TEST(DisplacementEngine, ARunRedoesExactlyTheDestinationsKeyedInItsRectangle) {
  struct Size {
    int w, h;
  } sizes[] = {{9, 7}, {40, 30}};
  for (const Size& size : sizes)
    for (bool sourceKey : {true, false})
      for (Depth depth : {Depth::Rgb24, Depth::Rgb48, Depth::Indexed8})
        for (int interpolation : {1, 2}) {
          const int w = size.w, h = size.h;
          const Picture source = randomPicture(w, h, depth, 3);
          const Picture earlier = randomPicture(w, h, depth, 4);
          const Entries entries = randomEntries(w, h, sourceKey, 5);
          // A 3 × 3 change, one row (through the index by key row), a band of whole rows, all.
          const std::vector<TaskRectangle> rects = {
              {3, 2, 5, 4, w, h}, {0, h / 2, w - 1, h / 2, w, h}, {2, 1, 6, h - 2, w, h}, wholeOf(source)};
          for (const TaskRectangle& r : rects)
            for (int threads : {1, 0}) {
              SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (sourceKey ? " source keys " : " destination keys ") +
                           depthName(depth) + " interpolation " + std::to_string(interpolation) + " rectangle " +
                           std::to_string(r.x1) + "," + std::to_string(r.y1) + "-" + std::to_string(r.x2) + "," +
                           std::to_string(r.y2) + (threads == 1 ? " one core" : " all cores"));
              const Applied a = apply(source, earlier, entries, {r}, interpolation, threads);
              ASSERT_TRUE(a.picture == remap(source, earlier, entries, r, interpolation));
              EXPECT_EQ(a.result, redoneSpan(entries, r));
            }
          // Runs after runs on the same maps: every run rewrites its own selection over the last.
          SCOPED_TRACE("three runs in a row");
          Picture want = earlier;
          for (const TaskRectangle& r : rects) want = remap(source, want, entries, r, interpolation);
          ASSERT_TRUE(apply(source, earlier, entries, rects, interpolation, 0).picture == want);
        }
}

TEST(DisplacementEngine, TheMeanHasFiveTermsInsideFourOnAnEdgeThreeInACornerAndSkipsUnmappedNeighbours) {
  // 5 × 4, every pixel showing itself except (3, 2), which has no source.
  const Picture source = filled(5, 4, Depth::Rgb24, [](int x, int y, int c) { return 10 * x + 60 * y + c; });
  const Picture earlier = filled(5, 4, Depth::Rgb24, [](int, int, int) { return 7; });
  EntryWriter e(5, 4, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      if (x != 3 || y != 2) e.map(x, y, x, y);
  const Picture out = apply(source, earlier, e.e, {wholeOf(source)}, 2, 1).picture;
  auto red = [&](int x, int y) { return 10 * x + 60 * y; };
  // Corner (0, 0): itself, (1, 0), (0, 1).
  EXPECT_EQ(out.at(0, 0), (red(0, 0) + red(1, 0) + red(0, 1)) / 3);
  // Bottom edge (2, 0): itself, (1, 0), (3, 0), (2, 1).
  EXPECT_EQ(out.at(2, 0), (red(2, 0) + red(1, 0) + red(3, 0) + red(2, 1)) / 4);
  // Inside (1, 1): five terms.
  EXPECT_EQ(out.at(1, 1), (red(1, 1) + red(0, 1) + red(2, 1) + red(1, 0) + red(1, 2)) / 5);
  // (2, 2) beside the unmapped (3, 2): four terms; the truncation shows in the blue channel.
  EXPECT_EQ(out.at(2, 2, 2), (red(2, 2) + red(1, 2) + red(2, 1) + red(2, 3) + 4 * 2) / 4);
  // The unmapped pixel keeps the earlier picture.
  EXPECT_EQ(out.at(3, 2), 7);
  // Nearest neighbour copies.
  const Picture nearest = apply(source, earlier, e.e, {wholeOf(source)}, 1, 1).picture;
  EXPECT_EQ(nearest.at(1, 1), red(1, 1));
}

TEST(DisplacementEngine, EightBitSourcesAreCopiedIndexForIndexWithTheirPalette) {
  const Picture source = randomPicture(12, 8, Depth::Indexed8, 6);
  Picture earlier = randomPicture(12, 8, Depth::Indexed8, 7);
  const Entries entries = randomEntries(12, 8, true, 8);
  for (int interpolation : {1, 2}) {
    const Picture out = apply(source, earlier, entries, {wholeOf(source)}, interpolation, 0).picture;
    EXPECT_TRUE(out.palette == source.palette);
    for (int i = 0; i < 12 * 8; ++i) {
      const Entry& en = entries[static_cast<std::size_t>(i)];
      EXPECT_EQ(out.samples[static_cast<std::size_t>(i)],
                en.s < 0 ? earlier.samples[static_cast<std::size_t>(i)] : source.samples[static_cast<std::size_t>(en.s)]);
    }
  }
}

TEST(DisplacementEngine, ZeroFxDataBlackensExactlyTheSelection) {
  for (Depth depth : {Depth::Rgb24, Depth::Rgb48, Depth::Indexed8}) {
    SCOPED_TRACE(depthName(depth));
    const Picture source = randomPicture(20, 14, depth, 9);
    const Picture earlier = randomPicture(20, 14, depth, 10);
    const Entries entries = randomEntries(20, 14, true, 11);
    const TaskRectangle part{4, 3, 9, 6, 20, 14};
    for (const TaskRectangle& r : {wholeOf(source), part}) {
      const Applied a = apply(source, earlier, entries, {r}, 2, 0, true);
      EXPECT_TRUE(a.picture == remap(source, earlier, entries, r, 2, true));
      EXPECT_EQ(a.result, redoneSpan(entries, r));
    }
  }
}

TEST(DisplacementEngine, SlotsHoldingSomethingElseOrAnotherSizeAreNoMaps) {
  auto s = keeperOf(randomPicture(6, 5, Depth::Rgb24, 12));
  OperationTask t;
  t.currentSource = s.get();
  t.task = TaskRectangle{0, 0, 5, 4, 6, 5};
  EXPECT_FALSE(fxMaps(t));
  t.caches[0] = std::vector<int>(30);  // a family's own scratch data
  EXPECT_FALSE(fxMaps(t));
  ASSERT_TRUE(newFxMaps(t));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(fxMaps(t).index[i], -1);
  t.task = TaskRectangle{0, 0, 4, 5, 5, 6};
  EXPECT_FALSE(fxMaps(t)) << "maps of 6 x 5 are not maps of 5 x 6";
}

// --- The maps in an image user ------------------------------------------------------------------

namespace {

class MapUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    registerOperationEventHandlers(exec);
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    installOperationRoutines();
    _exec = nullptr;
    _library = nullptr;
  }
  bool idle(image_user& u) {
    return pf::test::pump([&] { return u.requestCount() == 0 && pendingEventCount() == 0 && runningTasks() == 0; });
  }
  std::unique_ptr<image_keeper> holding(const Picture& p) {
    auto k = keeperOf(p);
    k->otherUsersPlusPlus();
    return k;
  }
  // The pixels that some entry maps and where the two pictures differ.
  static int differencesWhereMapped(const Picture& got, const image_keeper& want, const Entries& entries) {
    const Picture w = pictureOf(want);
    int differ = 0, mapped = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].s < 0) continue;
      ++mapped;
      for (std::size_t c = 0; c < 3; ++c) differ += got.samples[i * 3 + c] != w.samples[i * 3 + c] ? 1 : 0;
    }
    EXPECT_GT(mapped, 0);
    return differ;
  }
  // Changes the source in a rectangle and tells its users.
  void paint(image_keeper& k, const TaskRectangle& r) {
    Bytes& s = *k.mutableRaw24();
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x)
        for (int c = 0; c < 3; ++c) {
          std::uint8_t& v = s[static_cast<std::size_t>((y * k.width() + x) * 3 + c)];
          v = static_cast<std::uint8_t>(255 - v);
        }
    k.putRaster(static_cast<UserObserver*>(nullptr), r.x1, r.y1, r.x2, r.y2);
  }

  library lib;
  TaskCommandHandler exec;
  forsoka board;
};

}  // namespace

TEST_F(MapUsers, AChangeRedoesTheDestinationsKeyedInItAndHandsOverTheirRows) {
  // "Swirl" keys by source position, "Pinch" by destination position.
  struct Case {
    const char* name;
    std::vector<std::string> fields;
  } cases[] = {{"Swirl", {"120", "20", "14"}}, {"Pinch", {"60", "20", "14", "0"}}};
  const TaskRectangle changed{16, 10, 18, 12, 40, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture start = randomPicture(40, 30, Depth::Rgb24, 13);
    auto source = holding(start);
    const Picture blank = filled(40, 30, Depth::Rgb24, [](int, int, int) { return 1; });
    auto target = holding(blank);
    image_user user;
    user.setMultitasking(0);
    source->registerMe(&user);
    user.perform(c.name, source.get(), target.get(), ArgumentBlock::fromFields(c.fields));
    ASSERT_TRUE(idle(user));
    const Picture first = pictureOf(*target);
    // The maps the run built, from a task run of the same operation.
    OpRun built = runOp(c.name, c.fields, start, start, wholeOf(start), {.interpolation = 2});
    const Entries entries = entriesOf(built, 40, 30);
    ASSERT_FALSE(entries.empty());
    paint(*source, changed);
    ASSERT_TRUE(idle(user));
    const Picture after = pictureOf(*target);
    const Picture redone = remap(pictureOf(*source), first, entries, changed, 2);
    const TaskRectangle span = redoneSpan(entries, changed);
    EXPECT_EQ(user.resultRectangle(), span);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(after.at(x, y, ch), y >= span.y1 && y <= span.y2 ? redone.at(x, y, ch) : first.at(x, y, ch))
              << x << "," << y;
    source->unregisterMe(&user);
  }
}

TEST_F(MapUsers, RunsReuseTheMapsUntilABindingOrASizeChangeBuildsNewOnes) {
  // "Waves" with three centres draws them when it builds its maps: maps built again move them.
  const std::vector<std::string> fields = {"0", "0", "3", "2", "40", "0", "0", "0", "0"};
  const Picture start = randomPicture(30, 20, Depth::Rgb24, 14);
  auto source = holding(start);
  auto target = holding(start);
  image_user user;
  user.setMultitasking(0);
  source->registerMe(&user);
  user.perform("Waves", source.get(), target.get(), ArgumentBlock::fromFields(fields));
  ASSERT_TRUE(idle(user));
  const Picture first = pictureOf(*target);
  // The first run drew the centres from the user's generator at seed 1.
  OpRun built = runOp("Waves", fields, start, start, wholeOf(start));
  const Entries entries = entriesOf(built, 30, 20);
  ASSERT_TRUE(first == pictureOf(*built.working));

  // A change of the whole source without a binding: the same maps.
  paint(*source, wholeOf(start));
  ASSERT_TRUE(idle(user));
  EXPECT_TRUE(pictureOf(*target) == remap(pictureOf(*source), first, entries, wholeOf(start), 2));

  // Bound again with the same fields: new maps, with centres drawn further along the sequence.
  user.perform("Waves", source.get(), target.get(), ArgumentBlock::fromFields(fields));
  ASSERT_TRUE(idle(user));
  EXPECT_FALSE(pictureOf(*target) == remap(pictureOf(*source), first, entries, wholeOf(start), 2));
  source->unregisterMe(&user);

  // A source that changes its size gets maps of the new size: "Swirl" as a fresh user computes it.
  const std::vector<std::string> swirl = {"150", "12", "9"};
  auto other = holding(start);
  auto out = holding(start);
  image_user second;
  second.setMultitasking(0);
  other->registerMe(&second);
  second.perform("Swirl", other.get(), out.get(), ArgumentBlock::fromFields(swirl));
  ASSERT_TRUE(idle(second));
  const Picture larger = randomPicture(36, 24, Depth::Rgb24, 15);
  auto bigger = keeperOf(larger);
  other->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 35, 23, 36, 24, bigger->planes(), false);
  ASSERT_TRUE(idle(second));
  ASSERT_EQ(out->width(), 36);
  ASSERT_EQ(out->height(), 24);
  // Outside the swirl's reach the target keeps what the working keeper held before.
  OpRun wanted = runOp("Swirl", swirl, larger, larger, wholeOf(larger));
  EXPECT_EQ(differencesWhereMapped(pictureOf(*out), *wanted.working, entriesOf(wanted, 36, 24)), 0);
  other->unregisterMe(&second);
}

namespace {

// A stand-in for "Swirl" that waits for the test before it runs the real routine.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, open = false;
};
Gate* gate = nullptr;
RoutineFn realSwirl = nullptr;

}  // namespace

TEST_F(MapUsers, ARebindingWhileATaskRunsNeverFreesItsMapsAndTheNextRunBuildsItsOwn) {
  realSwirl = routine(RoutineId::swirl);
  Gate g;
  gate = &g;
  installRoutine(RoutineId::swirl, [](OperationTask& t, const RoutineArgs& a) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->inside = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [] { return gate->open; });
    lock.unlock();
    realSwirl(t, a);
  });
  const Picture start = randomPicture(40, 30, Depth::Rgb24, 16);
  auto source = holding(start);
  auto target = holding(start);
  image_user user;
  source->registerMe(&user);
  user.perform("Swirl", source.get(), target.get(), ArgumentBlock::fromFields({"200", "10", "10"}));
  {
    std::unique_lock<std::mutex> lock(g.mutex);
    g.changed.wait(lock, [&] { return g.inside; });
  }
  // The task is inside its routine on its worker: bind other fields now.
  user.perform("Swirl", source.get(), target.get(), ArgumentBlock::fromFields({"-90", "30", "20"}));
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.open = true;
  }
  g.changed.notify_all();
  ASSERT_TRUE(idle(user));
  installOperationRoutines();
  // Where the new swirl maps a pixel, the target shows it; elsewhere the first run's result stays.
  OpRun wanted = runOp("Swirl", {"-90", "30", "20"}, start, start, wholeOf(start));
  EXPECT_EQ(differencesWhereMapped(pictureOf(*target), *wanted.working, entriesOf(wanted, 40, 30)), 0);
  source->unregisterMe(&user);
  gate = nullptr;
}

TEST(DisplacementEngine, MapsThatCannotBeHadFailTheTask) {
  // The picture's planes fit; the maps (three of 4 bytes a pixel) do not.
  const Picture picture = randomPicture(600, 500, Depth::Rgb24, 17);
  auto source = keeperOf(picture);
  k5::test::LargeAllocationsFail refuse(600 * 500 * 4 - 1);
  OpRun run = runOp("Swirl", {"90", "300", "250"}, *source, *source, wholeOf(picture));
  EXPECT_EQ(run.outcome, TaskOutcome::Failed);
}
