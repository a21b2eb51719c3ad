// Painting, undo, the brush and the keeper's intake when memory runs short: under a real address-space
// limit in a child process (an injected allocator failure under AddressSanitizer), and with injected
// failures of large allocations in the test process itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/status.h"
#include "display/editor/undo_store.h"
#include "display/paint/brush_engine.h"
#include "display/paint/painting.h"
#include "image/image_keeper.h"
#include "platform/testing.h"
#include "support/allocation_limit.h"
#include "support/test_keepers.h"

namespace k5 {
namespace {

using test::LargeAllocationsFail;
using test::numberedKeeper;

// The editor as the painting sees it, with an undo list behind it as the editor window has.
struct UndoEditor : PaintEditor {
  UndoList list;
  image_keeper* image = nullptr;
  std::unique_ptr<image_keeper> mask;
  image_keeper* floatingSelection() override { return nullptr; }
  std::vector<Layer> floatingLayers() override { return {}; }
  CanvasObserver* canvas() override { return nullptr; }
  image_keeper* maskImageKeeper() override { return mask.get(); }
  void undoStore(image_keeper*, int x1, int y1, int x2, int y2, bool m) override {
    list.store(image, mask.get(), x1, y1, x2, y2, m ? 1 : 0, 16);
  }
  void dropUndoStore() override { list.removeNewest(list.lastStored()); }
};

// What the user was told: the message boxes and the status board's lines.
std::vector<std::string>& boxes() {
  static std::vector<std::string> told;
  return told;
}
class Told {
 public:
  Told() {
    sink_ = _userMessageSink;
    boxes().clear();
    _userMessageSink = [](const std::string& title, const std::string& text, int) {
      boxes().push_back(title + ": " + text);
    };
  }
  ~Told() { _userMessageSink = sink_; }
  // What waits for the end of the event comes first.
  bool onBoard(const std::string& text) const {
    pf::test::pump();
    return std::any_of(board_.lines().begin(), board_.lines().end(), [&](const auto& l) { return l.text == text; });
  }

 private:
  UserMessageSink sink_;
  forsoka board_;
};

std::string box(const std::string& text) { return std::string(kNotEnoughMemoryTitle) + ": " + text; }
// The boxes shown once the event is over.
const std::vector<std::string>& shown() {
  pf::test::pump();
  return boxes();
}

// A coverage keeper of w × h samples of one value.
std::unique_ptr<image_keeper> coverage(int w, int h, std::uint8_t value) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  p.raw8 = newPlane8(static_cast<std::size_t>(w) * h, value);
  p.rgb = greyRamp();
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

// Fills the whole picture with the foreground colour (black without settings).
void fillAll(Painting& painting, UndoEditor& editor, image_keeper& image, image_keeper& fill, image_keeper& line) {
  painting.do_paint(&editor, nullptr, 0, 0, image.width() - 1, image.height() - 1, &fill, &line, 0, 0, &image, 0, 0, 1);
}

// Every pixel has this red (and the foreground's green and blue, 0).
bool allRed(const image_keeper& k, int red) {
  const Bytes& p = *k.raw24();
  for (std::size_t i = 0; i + 2 < p.size(); i += 3)
    if (p[i] != red || p[i + 1] != 0 || p[i + 2] != 0) return false;
  return true;
}

}  // namespace

// A picture of 9 MB, and never more than 6 MB to spare: "fill, fill, fill once more" keeps going by
// dropping the oldest steps; a paint whose copy is held elsewhere and an undo that needs a copy are
// refused whole, with a box and a board line; the process lives throughout.
TEST(PaintMemory, UnderAMemoryLimitPaintAndUndoGoOnOrAreRefusedWhole) {
  test::ChildResult child = test::runInChild([] {
    int failures = 0;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok) ++failures, test::tell(what);
    };
    constexpr int W = 2000, H = 1500;
    Told told;
    ZazOptions options;
    _options = &options;
    Painting painting;
    UndoEditor editor;
    auto image = numberedKeeper(W, H, {.raw24 = true});
    editor.image = image.get();
    auto fill = coverage(W, H, 255), line = coverage(W, H, 0);
    auto fillWith = [&](long red) {
      options.set("foregroundRed", red);
      fillAll(painting, editor, *image, *fill, *line);
    };
    fillWith(10);
    fillWith(20);
    check(editor.list.count() == 2, "two fills, two steps");

    test::limitAddressSpace(std::size_t{6} << 20);
    // Fill once more: its copy fits once the oldest step has given its picture back.
    fillWith(30);
    check(allRed(*image, 30), "the third fill did not happen");
    check(editor.list.count() == 2, "the oldest step made room, the newest two stayed");
    check(told.onBoard(undoStepsDroppedText(1)), "no line for the dropped step");
    check(shown().empty(), "a box for a paint that was done");
    editor.list.restore(image.get(), nullptr);
    check(allRed(*image, 20), "the newest step does not undo to the second fill");
    editor.list.restore(image.get(), nullptr);
    check(allRed(*image, 10), "the step before does not undo to the first fill");

    // A save holds the picture and nothing else is left to give: the paint is refused whole. (The
    // undos gave two pictures back, so the limit is drawn in again.)
    test::limitAddressSpace(std::size_t{6} << 20);
    Plane8 held = image->planes().raw24;
    fillWith(40);
    check(image->raw24() == held && allRed(*image, 10), "the refused paint changed the picture");
    check(shown() == std::vector<std::string>{box(paintRefusedText())}, "no box for the refused paint");
    check(told.onBoard(paintRefusedText()), "no board line for the refused paint");
    check(editor.list.empty(), "the refused paint left its step");

    // Without the hold the paint goes ahead in the picture's own plane, and its step is what gives way.
    held.reset();
    fillWith(50);
    check(allRed(*image, 50), "the paint without its step did not happen");
    check(editor.list.empty(), "a step that was given back is still listed");
    check(shown().size() == 1, "a box for the paint that was done");

    // An undo whose copy cannot be had leaves the picture and its step.
    editor.list.store(image.get(), nullptr, 10, 10, 19, 19, 0, 16);
    (*image->mutableRaw24())[(15 * W + 15) * 3] = 200;
    held = image->planes().raw24;
    bool refused = false;
    try {
      editor.list.restore(image.get(), nullptr);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    check(refused, "the undo that cannot have its copy did not say so");
    check(image->raw24() == held && (*image->raw24())[(15 * W + 15) * 3] == 200, "the refused undo changed the picture");
    check(editor.list.count() == 1, "the refused undo lost its step");
    _options = nullptr;
    return failures;
  });
  EXPECT_TRUE(child.exited) << "killed by signal " << child.status;
  EXPECT_EQ(child.status, 0) << child.said;
  EXPECT_EQ(child.said, "");
  if (!test::addressSpaceLimitWorks()) std::printf("under AddressSanitizer: an injected allocator failure stood in\n");
}

TEST(UndoMemory, TheOldestStepsOfAllEditorsGoBeyondTheBudgetButNeverTheNewest) {
  setUndoByteBudget(70000);
  auto small = numberedKeeper(100, 100, {.raw24 = true}), large = numberedKeeper(300, 100, {.raw24 = true});
  {
    UndoList a, b;
    EXPECT_EQ(a.store(small.get(), nullptr, -5, -5, 500, 500, 0, 16), UndoList::Stored::Stored);  // 30000 bytes
    EXPECT_EQ(b.store(small.get(), nullptr, 0, 0, 99, 99, 0, 16), UndoList::Stored::Stored);
    EXPECT_EQ(undoBytesHeld(), 60000);
    a.store(small.get(), nullptr, 0, 0, 99, 99, 0, 16);
    EXPECT_EQ(a.count(), 1) << "the oldest step of all went, and it was this list's";
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(undoBytesHeld(), 60000);
    // Alone more than the budget: the newest stays, everything older goes.
    EXPECT_EQ(b.store(large.get(), nullptr, 0, 0, 299, 99, 0, 16), UndoList::Stored::Stored);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(undoBytesHeld(), 90000);
    // Until the next step: a rectangle, which holds its own copy's bytes.
    a.store(large.get(), nullptr, 0, 0, 9, 9, 0, 16);
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(undoBytesHeld(), 300);
  }
  EXPECT_EQ(undoBytesHeld(), 0) << "lists that go take their bytes along";
  setUndoByteBudget(0);
  EXPECT_GT(undoByteBudget(), 0);
}

TEST(UndoMemory, AStepWhoseCopyCannotBeHadIsSkippedOnceEveryOlderStepHasGone) {
  auto image = numberedKeeper(1000, 1000, {.raw24 = true});
  UndoList mine, other;
  other.store(image.get(), nullptr, 0, 0, 9, 9, 0, 16);
  mine.store(image.get(), nullptr, 0, 0, 9, 9, 0, 16);
  mine.store(image.get(), nullptr, 5, 5, 19, 19, 0, 16);
  {
    Told told;
    LargeAllocationsFail fail(1 << 20);
    EXPECT_EQ(mine.store(image.get(), nullptr, 0, 0, 899, 899, 0, 16), UndoList::Stored::Skipped);
    EXPECT_GT(fail.refused(), 3u) << "tried again after each step given back";
    EXPECT_TRUE(told.onBoard(undoStepsDroppedText(3))) << "one line for the three steps";
  }
  EXPECT_TRUE(mine.empty()) << "no hole: the older steps are gone too";
  EXPECT_TRUE(other.empty()) << "the other editor's step was given back first";
  EXPECT_EQ(mine.store(image.get(), nullptr, 0, 0, 899, 899, 0, 16), UndoList::Stored::Stored);
}

// The selection is painted through the mask's own undo step: a step of the whole mask shares its plane,
// which the paint must leave to the step.
TEST(PaintMemory, APaintOverTheWholeMaskIsUndoneToTheMaskBefore) {
  constexpr int W = 30, H = 20;
  auto image = numberedKeeper(W, H, {.raw24 = true});
  UndoEditor editor;
  editor.image = image.get();
  editor.mask = test::maskKeeper(W, H, 0);
  auto fill = coverage(W, H, 255), line = coverage(W, H, 0);
  Painting painting;
  _maskOn = true;
  fillAll(painting, editor, *image, *fill, *line);
  _maskOn = false;
  const Bytes& painted = *editor.mask->raw8();
  EXPECT_TRUE(std::all_of(painted.begin(), painted.end(), [](std::uint8_t v) { return v == 255; }));
  ASSERT_EQ(editor.list.count(), 1);
  EXPECT_EQ(editor.list.restore(image.get(), editor.mask.get()), editor.mask.get());
  const Bytes& back = *editor.mask->raw8();
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST(PaintMemory, AStrokeWhoseCopyCannotBeHadEndsUnpaintedWithABox) {
  auto image = numberedKeeper(1000, 800, {.raw24 = true});
  const Plane8 held = image->planes().raw24;  // a save's copy
  const Bytes before = *held;
  Told told;
  const std::int32_t opacity = _lineOpacity.load();
  _lineOpacity = 100;
  BrushEngine brush;
  int stored = 0, dropped = 0;
  {
    LargeAllocationsFail fail(1 << 20);
    for (int i = 0; i < 3; ++i)
      brush.realTimeDraw({image.get(), nullptr, nullptr}, 10.0f + i, 10, 40.0f + i, 30, 14,
                         [&](image_keeper&) { ++stored; }, [&] { ++dropped; });
  }
  EXPECT_EQ(*image->raw24(), before);
  EXPECT_EQ(image->raw24(), held);
  EXPECT_FALSE(image->isTouched());
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(dropped, 1) << "the stroke's step goes with it";
  EXPECT_EQ(shown(), std::vector<std::string>{box(brushRefusedText())}) << "one box for the stroke";
  EXPECT_TRUE(told.onBoard(brushRefusedText()));
  // Memory back: the next stroke paints into a copy and leaves the held picture alone.
  brush.init();
  brush.realTimeDraw({image.get(), nullptr, nullptr}, 10, 10, 40, 30, 14);
  EXPECT_NE(*image->raw24(), before);
  EXPECT_EQ(*held, before);
  EXPECT_TRUE(image->isTouched());
  _lineOpacity = opacity;
}

// A loaded picture is opaque all over: a fill leaves its opacity plane alone instead of copying it to
// write the same values, and still makes covered pixels opaque where they were not.
TEST(PaintMemory, AFillLeavesAnOpaquePicturesOpacityPlaneUncopied) {
  constexpr int W = 40, H = 30;
  auto image = numberedKeeper(W, H, {.raw24 = true});
  image->createAlpha("full");
  UndoEditor editor;
  editor.image = image.get();
  auto fill = coverage(W, H, 255), line = coverage(W, H, 0);
  Painting painting;
  const Plane8 opaque = image->planes().alpha8;
  fillAll(painting, editor, *image, *fill, *line);
  EXPECT_EQ(image->planes().alpha8, opaque);
  EXPECT_TRUE(allRed(*image, 0));
  (*image->mutableAlpha8())[5] = 7;
  const Plane8 shared = image->planes().alpha8;
  fillAll(painting, editor, *image, *fill, *line);
  EXPECT_NE(image->planes().alpha8, shared);
  EXPECT_EQ((*image->alpha8())[5], 255);
  EXPECT_EQ((*shared)[5], 7) << "the undo step keeps the opacity as it was";
}

// An operation's result that arrives larger than the image: without memory for the new planes the
// image keeps its own, whole.
TEST(PaintMemory, AnIntakeWithoutMemoryLeavesTheKeeperAsItWas) {
  auto image = numberedKeeper(300, 200, {.raw24 = true, .alpha8 = true});
  auto result = numberedKeeper(1000, 800, {.raw24 = true, .alpha8 = true}, 9);
  const Plane8 colour = image->planes().raw24, alpha = image->planes().alpha8;
  const int geometry = image->geometryChanges();
  {
    LargeAllocationsFail fail(1 << 20);
    EXPECT_THROW(image->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 999, 799, 1000, 800, result->planes(), false),
                 std::bad_alloc);
  }
  EXPECT_EQ(image->raw24(), colour);
  EXPECT_EQ(image->alpha8(), alpha);
  EXPECT_EQ(image->width(), 300);
  EXPECT_EQ(image->height(), 200);
  EXPECT_EQ(image->geometryChanges(), geometry);
  image->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 999, 799, 1000, 800, result->planes(), false);
  EXPECT_EQ(image->width(), 1000);
  EXPECT_EQ(*image->raw24(), *result->raw24());
}

}  // namespace k5
