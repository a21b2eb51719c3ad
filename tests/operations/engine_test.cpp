// The routines as the engine runs them for an image user: live reruns of a changed rectangle, the
// editor's one-shot mirror and turn, and what the user is told when a task fails.
#include <gtest/gtest.h>

#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "picture.h"
#include "platform/testing.h"

using namespace k5;
using namespace k5::optest;

namespace {

class Users : public ::testing::Test {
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
    return pf::test::pump([&] { return u.requestCount() == 0 && pendingEventCount() == 0; });
  }
  // A source and a target keeper, both held by the test.
  std::unique_ptr<image_keeper> holding(const Picture& p) {
    auto k = keeperOf(p);
    k->otherUsersPlusPlus();
    return k;
  }
  // Changes the source's pixels in the rectangle and tells its users, as an editor's stroke does.
  void paint(image_keeper& k, const TaskRectangle& r) {
    Bytes& s = *k.mutableRaw24();
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x)
        for (int c = 0; c < 3; ++c) {
          std::uint8_t& v = s[static_cast<std::size_t>((y * k.width() + x) * 3 + c)];
          v = static_cast<std::uint8_t>(v / 2 + 60);
        }
    k.putRaster(static_cast<UserObserver*>(nullptr), r.x1, r.y1, r.x2, r.y2);
  }

  library lib;
  TaskCommandHandler exec;
  forsoka board;
};

}  // namespace

TEST_F(Users, ARerunAfterAChangeRecomputesOnlyTheChangedRectangle) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    bool wholeRows;
  } cases[] = {{"Negate", {}, false},
               {"Brightness", {"40"}, false},
               {"Gamma Adjustment", {"1.7"}, true},
               {"Histogram Equalization", {"10", "240"}, false}};
  const TaskRectangle changed{5, 3, 9, 6, 16, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = holding(randomPicture(16, 10, Depth::Rgb24, 21));
    auto target = holding(randomPicture(16, 10, Depth::Rgb24, 22));
    image_user user;
    user.setMultitasking(0);
    source->registerMe(&user);
    const ArgumentBlock block = ArgumentBlock::fromFields(c.fields);
    user.perform(c.name, source.get(), target.get(), block);
    ASSERT_TRUE(idle(user));
    const Picture first = pictureOf(*target);
    // Something else writes into the target's pixels; only what the rerun computes replaces them.
    auto scribble = keeperOf(randomPicture(16, 10, Depth::Rgb24, 23));
    target->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 15, 9, 16, 10, scribble->planes(), false);
    const Picture scribbled = pictureOf(*target);
    paint(*source, changed);
    ASSERT_TRUE(idle(user));
    const Picture after = pictureOf(*target);
    // What a fresh run over the whole changed source gives.
    auto fresh = holding(pictureOf(*source));
    auto freshTarget = holding(randomPicture(16, 10, Depth::Rgb24, 24));
    image_user check;
    check.setMultitasking(0);
    check.perform(c.name, fresh.get(), freshTarget.get(), block);
    ASSERT_TRUE(idle(check));
    const Picture whole = pictureOf(*freshTarget);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inRows = y >= changed.y1 && y <= changed.y2;
        const bool inside = inRows && (c.wholeRows || (x >= changed.x1 && x <= changed.x2));
        for (int ch = 0; ch < 3; ++ch) {
          // Rows y1..y2 come whole from the working keeper, which keeps the first run elsewhere.
          const int want = inside ? whole.at(x, y, ch) : inRows ? first.at(x, y, ch) : scribbled.at(x, y, ch);
          ASSERT_EQ(after.at(x, y, ch), want) << x << "," << y;
        }
      }
    source->unregisterMe(&user);
  }
}

TEST_F(Users, TheEditorsOneShotMirrorAndTurnComputeAndLetGo) {
  // As the editor's mirror and turn commands bind them: a copy of the image as the source, the
  // image itself as the target, inline, the user deleting itself once it has delivered.
  const Picture picture = randomPicture(6, 4, Depth::Rgb24, 30);
  struct Case {
    const char* name;
    const char* flag;
    int w, h;
    std::function<void(int x, int y, int& tx, int& ty)> place;
  } cases[] = {
      {"Mirror", "1", 6, 4, [](int x, int y, int& tx, int& ty) { tx = 5 - x, ty = y; }},
      {"Mirror", "0", 6, 4, [](int x, int y, int& tx, int& ty) { tx = x, ty = 3 - y; }},
      {"Rotate90", "0", 4, 6, [](int x, int y, int& tx, int& ty) { tx = 3 - y, ty = x; }},
      {"Rotate90", "1", 4, 6, [](int x, int y, int& tx, int& ty) { tx = y, ty = 5 - x; }},
  };
  for (const Case& c : cases) {
    auto image = holding(picture);
    auto* copy = new image_keeper;
    copy->clone(*image, true, true);
    auto* user = new image_user;
    user->setMultitasking(0);
    user->setOneShot(true);
    copy->registerMe(user);
    image->registerMe(user);
    user->perform(c.name, copy, image.get(), ArgumentBlock::fromFields({c.flag}));
    ASSERT_TRUE(pf::test::pump([&] { return pendingEventCount() == 0 && image->users().empty(); }))
        << c.name << " " << c.flag << ": the user let go of the image";
    ASSERT_EQ(image->width(), c.w);
    ASSERT_EQ(image->height(), c.h);
    const Picture out = pictureOf(*image);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        int tx = 0, ty = 0;
        c.place(x, y, tx, ty);
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out.at(tx, ty, ch), picture.at(x, y, ch)) << c.name << " " << c.flag;
      }
  }
}

TEST_F(Users, AFailedTaskSaysSoAndLeavesTheTargetAlone) {
  image_keeper shortPlane;
  shortPlane.otherUsersPlusPlus();
  Planes p;
  p.raw24 = newPlane8(10);
  shortPlane.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 3, 3, 4, 4, p, true);
  const Picture before = randomPicture(4, 4, Depth::Rgb24, 31);
  auto target = holding(before);
  image_user user;
  user.setMultitasking(0);
  user.perform("Negate", &shortPlane, target.get(), ArgumentBlock());
  ASSERT_TRUE(idle(user));
  bool said = false;
  for (const auto& line : board.lines()) said = said || line.text == "operation failed: not enough memory";
  EXPECT_TRUE(said);
  EXPECT_TRUE(pictureOf(*target) == before);
}

TEST_F(Users, TheUsersCoresReachItsRoutines) {
  static int seen = -1;
  installRoutine(RoutineId::negate, [](OperationTask& t, const RoutineArgs&) { seen = t.threads; });
  auto source = holding(randomPicture(4, 4, Depth::Rgb24, 32));
  auto target = holding(randomPicture(4, 4, Depth::Rgb24, 33));
  image_user user;
  user.setMultitasking(0);
  user.setThreads(3);
  user.perform("Negate", source.get(), target.get(), ArgumentBlock());
  ASSERT_TRUE(idle(user));
  EXPECT_EQ(seen, 3);
}
