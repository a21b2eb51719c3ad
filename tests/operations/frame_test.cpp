// The frame of the routines: the depth choice, the planes a routine writes, the helpers for numbers
// and result rectangles, and what a task reports when it cannot work.
#include "operations/frame.h"

#include <gtest/gtest.h>

#include <limits>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The keepers own the planes and t holds bare pointers to them, so a Task has to stay alive for as
// long as its t is used. Both rectangles start as the whole source picture.
struct Task {
  std::unique_ptr<image_keeper> source, working;
  OperationTask t;
  Task(const Picture& s, const Picture& w) : source(keeperOf(s)), working(keeperOf(w)) {
    t.currentSource = source.get();
    t.working = working.get();
    t.task = t.result = wholeOf(s);
  }
};

}  // namespace

TEST(Frame, TheWorkingKeeperTakesTheSourcesDeepestPlaneAndKeepsItsPixelsAsFarAsItCan) {
  const Picture indexed = randomPicture(5, 4, Depth::Indexed8, 1);
  const Picture colour = randomPicture(5, 4, Depth::Rgb24, 2);
  const Picture deep = randomPicture(5, 4, Depth::Rgb48, 3);
  // The members are references, so the pictures above must outlive the table. The expected depth
  // follows the source in each row, whether the working picture starts shallower, deeper or equal.
  struct Case {
    const Picture& source;
    const Picture& working;
    Depth depth;
  } cases[] = {{colour, indexed, Depth::Rgb24},
               {deep, colour, Depth::Rgb48},
               {colour, deep, Depth::Rgb24},
               {indexed, indexed, Depth::Indexed8}};
  for (const Case& c : cases) {
    Task task(c.source, c.working);
    EXPECT_EQ(takeSourceDepth(task.t), c.depth);
    const Picture kept = pictureOf(*task.working);
    EXPECT_EQ(kept.depth, c.depth);
    EXPECT_TRUE(kept == asDepth(c.working, c.depth)) << "converted, not replaced";
    // In the Indexed8 case both this and the next comparison expect a null plane, since neither
    // colour depth applies.
    EXPECT_EQ(task.working->raw24() != nullptr, c.depth == Depth::Rgb24) << "one colour plane only";
    EXPECT_EQ(task.working->raw48() != nullptr, c.depth == Depth::Rgb48);
  }
  // A routine that rewrites everything gets its planes fresh, without the old pixels converted.
  Task all(deep, indexed);
  EXPECT_EQ(takeSourceDepth(all.t, Rewrite::All), Depth::Rgb48);
  EXPECT_FALSE(all.working->raw8()) << "the 8-bit picture is dropped";
  std::uint16_t* fresh = writableRgb48(all.t, Rewrite::All);
  // Stops here on a null plane, because the next line dereferences it.
  ASSERT_TRUE(all.working->raw48());
  EXPECT_EQ(fresh, all.working->raw48()->data());
}

TEST(Frame, WritablePlanesAreTheTasksOwnAndAFullRewriteCopiesNothing) {
  const Picture colour = randomPicture(6, 3, Depth::Rgb24, 4);
  auto source = keeperOf(colour);
  // As at a user's first run: the working keeper shares the source's planes.
  auto working = taskSnapshot(*source);
  OperationTask t;
  t.currentSource = source.get();
  t.working = working.get();
  t.task = wholeOf(colour);
  // This extra reference keeps the original plane alive, so its address cannot be reused by a new
  // plane, and it is one of the two owners counted at the end.
  const Plane8 shared = source->raw24();
  std::uint8_t* part = writableRgb24(t, Rewrite::Part);
  EXPECT_NE(part, shared->data()) << "a shared plane is copied before it is written";
  EXPECT_TRUE(pictureOf(*working) == colour) << "with its samples";
  part[0] = 7;
  EXPECT_EQ((*source->raw24())[0], colour.samples[0]) << "the source never changes";
  // The first snapshot already owns a private copy, so the full rewrite needs a new one that still
  // shares the source's plane.
  auto second = taskSnapshot(*source);
  t.working = second.get();
  std::uint8_t* all = writableRgb24(t, Rewrite::All);
  EXPECT_NE(all, shared->data());
  EXPECT_EQ(shared.use_count(), 2) << "the source and this test hold it; the working keeper let go";
}

TEST(Frame, ATaskThatCannotHaveItsPlanesFailsAndOneWithoutColourComputesNothing) {
  // A plane shorter than the picture cannot be read: the task fails as out of memory would.
  image_keeper shortPlane;
  Planes p;
  // A 4 x 4 picture at three bytes a pixel needs 48 bytes; this plane has 10.
  p.raw24 = newPlane8(10);
  shortPlane.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 3, 3, 4, 4, p, true);
  EXPECT_EQ(runTaskOn("Negate", ArgumentBlock(), shortPlane, nullptr, TaskRectangle{0, 0, 3, 3, 4, 4}, 0).outcome,
            TaskOutcome::Failed);
  image_keeper opacityOnly;
  Planes a;
  a.alpha8 = newPlane8(16, 255);
  opacityOnly.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 3, 3, 4, 4, a, true);
  for (const char* name : {"Negate", "Brightness", "Equalize", "Mirror", "Rotate90"})
    EXPECT_EQ(runTaskOn(name, ArgumentBlock(), opacityOnly, nullptr, TaskRectangle{0, 0, 3, 3, 4, 4}, 0).outcome,
              TaskOutcome::NothingToCompute)
        << name;
}

TEST(Frame, NumbersAndArguments) {
  // The conversion cuts towards zero, saturates at the int limits and turns NaN into 0. A bare
  // cast of such out-of-range values would be undefined behaviour.
  EXPECT_EQ(toInt(2.9), 2);
  EXPECT_EQ(toInt(-2.9), -2);
  EXPECT_EQ(toInt(1e30), std::numeric_limits<int>::max());
  EXPECT_EQ(toInt(-1e30), std::numeric_limits<int>::min());
  EXPECT_EQ(toInt(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(clampTo8(255.9), 255);
  EXPECT_EQ(clampTo8(-0.5), 0);
  EXPECT_EQ(clampTo16(70000), 65535);
  // The fraction goes first, then the value wraps instead of clamping: 260 - 256 = 4, and -3 + 256
  // = 253.
  EXPECT_EQ(lowBits8(260.7), 4);
  EXPECT_EQ(lowBits8(-3.5), 253);
  EXPECT_EQ(lowBits16(65537), 1);
  const RoutineArgs args{7, 2.5f, -1.75};
  EXPECT_EQ(intArg(args, 0), 7);
  EXPECT_EQ(intArg(args, 1), 2);
  EXPECT_EQ(intArg(args, 2), -1);
  EXPECT_EQ(floatArg(args, 0), 7.0f);
  EXPECT_EQ(doubleArg(args, 2), -1.75);
  EXPECT_EQ(intArg(args, 3), 0) << "missing";
  // The low byte is dropped, not rounded, so 0x0080 counts as 0x00. The 16-bit grey keeps full
  // samples; its weights 11 + 16 + 5 make 32, hence the shift by 5, here giving 34261.
  std::uint16_t rgb[3] = {0x1234, 0xff00, 0x0080};
  EXPECT_EQ(greyOfHighBytes(rgb), grey8(0x12, 0xff, 0x00));
  EXPECT_EQ(grey16(rgb), (11 * 0x1234 + 16 * 0xff00 + 5 * 0x80) >> 5);
}

TEST(Frame, ResultRectangles) {
  const TaskRectangle r{0, 1, 2, 3, 10, 6};
  // Mirroring swaps and reflects the inclusive ends: columns 0 to 2 of 10 become 9 - 2 = 7 to 9 -
  // 0 = 9, and below, rows 1 to 3 of 6 become 2 to 4.
  EXPECT_EQ(mirroredRectangle(r, true), (TaskRectangle{7, 1, 9, 3, 10, 6}));
  EXPECT_EQ(mirroredRectangle(r, false), (TaskRectangle{0, 2, 2, 4, 10, 6}));
  EXPECT_EQ(turnedImage(10, 6), (TaskRectangle{0, 0, 5, 9, 6, 10}));
  // The first corner stays, while the last corner and the size grow by twice the 4.
  EXPECT_EQ(enlargedBy(r, 4), (TaskRectangle{0, 1, 10, 11, 18, 14}));
  // The result is the union of both rectangles cut to the image: -3 becomes 0 and 12 becomes 5.
  EXPECT_EQ(widenedTo(r, -3, 2, 4, 12), (TaskRectangle{0, 1, 4, 5, 10, 6}));
  EXPECT_TRUE(coversImage(TaskRectangle{0, 0, 9, 5, 10, 6}));
  EXPECT_FALSE(coversImage(r));
  EXPECT_TRUE(coversEveryRow(TaskRectangle{3, 0, 4, 5, 10, 6}));
  EXPECT_EQ(wholeRows(r), (TaskRectangle{0, 1, 9, 3, 10, 6}));
}
