// The editor when memory runs short: large allocations fail on purpose (support/allocation_limit.h)
// while a user paints, undoes, clones, turns or opens a picture. Each of these is refused with a
// message box and a line on the status board, the picture stays as it was, and the program goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/options.h"
#include "core/status.h"
#include "display/canvas/overlay_pixels.h"
#include "display/editor/editor_actions.h"
#include "display/editor/editor_window.h"
#include "display/editor/undo_store.h"
#include "display/paint/brush_engine.h"
#include "display/paint/painting.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/paint_job.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "support/allocation_limit.h"
#include "support/temp_dir.h"
#include "support/test_keepers.h"
#include "editor_fixture.h"

using namespace k5;

namespace {

// A picture whose colour plane (10 MB) and opacity plane (3.4 MB) are both larger than anything
// the windows of a 1024 × 768 screen allocate, so failing those sizes fails the picture's memory only.
constexpr int W = 2000, H = 1700;
constexpr std::size_t kFailFrom = std::size_t{3300} << 10;

class EditorMemory : public k5::test::EditorFixture {
 protected:
  editor_window* editorWith() {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(test::numberedKeeper(W, H, {.raw24 = true, .alpha8 = true}).release(), 0);
    e->beIt(1);
    settle();
    return e;
  }
  std::vector<std::string> boardTexts() const {
    std::vector<std::string> texts;
    if (_forsoka)
      for (auto& l : _forsoka->lines()) texts.push_back(l.text);
    return texts;
  }
  bool onBoard(const std::string& text) const {
    auto t = boardTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool undoEnabled() { return main->menu().isItemEnabled(1623); }
  // A filled circle over the middle of the picture, painted through its job.
  void paintCircle(editor_window& e) {
    ShapeRequest r;
    r.tool = 4;
    r.ax = W / 2, r.ay = H / 2, r.bx = W / 2 + 300, r.by = H / 2;
    r.press = {W / 2 + 300, H / 2};
    r.editor = &e.paintEditor();
    r.target = e.imageKeeper();
    shapePainter(r);
  }
};

std::uint8_t red(const image_keeper& k, int x, int y) { return (*k.raw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3]; }

}  // namespace

// The clone shares the picture's planes, so a paint needs a copy of its own: without the memory the
// paint is refused whole, and both windows keep their picture.
TEST_F(EditorMemory, APaintWithoutMemoryForItsCopyIsRefusedWithABox) {
  _options->set("foregroundRed", 250L);
  editor_window* e = editorWith();
  image_keeper* k = e->imageKeeper();
  e->doAction("clone");
  settle();
  ASSERT_EQ(editors().size(), 2u);
  e->beIt(1);
  const Plane8 before = k->planes().raw24;
  const std::uint8_t middle = red(*k, W / 2, H / 2);
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    test::LargeAllocationsFail fail(kFailFrom);
    paintCircle(*e);
    settle();
    EXPECT_GT(fail.refused(), 0u);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": " + paintRefusedText());
  }
  EXPECT_EQ(k->planes().raw24, before);
  EXPECT_EQ(red(*k, W / 2, H / 2), middle);
  EXPECT_TRUE(onBoard(paintRefusedText()));
  EXPECT_EQ(e->undoList().count(), 0) << "no step for a paint that did not happen";
  EXPECT_FALSE(undoEnabled());
  // With memory back the same paint is done.
  paintCircle(*e);
  settle();
  EXPECT_EQ(red(*k, W / 2, H / 2), 250);
  for (editor_window* other : editors()) {
    if (other == e) continue;
    EXPECT_EQ(other->imageKeeper()->planes().raw24, before) << "the clone kept its picture";
  }
  k->clearTouched();
}

// Nothing else holds the picture: a rectangle over all of it stores a step that shares the planes,
// and that step is what gives way when the paint's copy does not fit; the paint is then done in the
// picture's own planes, without a box. (Its coverage fits: only the colour plane's copy fails.)
TEST_F(EditorMemory, APaintWhoseStepCannotBeKeptIsDoneWithoutIt) {
  _options->set("foregroundRed", 250L);
  editor_window* e = editorWith();
  image_keeper* k = e->imageKeeper();
  k->createAlpha("full");
  const Bytes* colour = k->raw24().get();
  {
    test::LargeAllocationsFail fail(std::size_t{8} << 20);
    ShapeRequest r;
    r.tool = 9;
    r.ax = -20, r.ay = -20, r.bx = W + 20, r.by = H + 20;
    r.press = {W + 20, H + 20};
    r.editor = &e->paintEditor();
    r.target = k;
    shapePainter(r);
    settle();
    EXPECT_GT(fail.refused(), 0u);
  }
  EXPECT_EQ(red(*k, W / 2, H / 2), 250);
  EXPECT_EQ(k->raw24().get(), colour) << "painted in place";
  EXPECT_EQ(e->undoList().count(), 0);
  EXPECT_FALSE(undoEnabled());
  EXPECT_TRUE(onBoard(undoStepsDroppedText(1)));
  k->clearTouched();
}

// Edit > Undo of a rectangle needs the picture's plane for itself while a clone shares it.
TEST_F(EditorMemory, AnUndoWithoutMemoryKeepsThePictureAndItsStep) {
  _options->set("foregroundRed", 250L);
  editor_window* e = editorWith();
  image_keeper* k = e->imageKeeper();
  e->undoStore(10, 10, 19, 19, 0);
  (*k->mutableRaw24())[(15 * W + 15) * 3] = 99;
  e->doAction("clone");
  settle();
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    test::LargeAllocationsFail fail(kFailFrom);
    e->doAction("undo");
    settle();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": " + undoRefusedText());
  }
  EXPECT_EQ(red(*k, 15, 15), 99);
  EXPECT_EQ(e->undoList().count(), 1);
  EXPECT_TRUE(e->undoAvailable());
  EXPECT_TRUE(onBoard(undoRefusedText()));
  e->doAction("undo");
  settle();
  EXPECT_EQ(red(*k, 15, 15), 15) << "the step still puts the picture back";
  k->clearTouched();
}

TEST_F(EditorMemory, ACloneWithoutMemoryOpensNoWindow) {
  editor_window* e = editorWith();
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    test::LargeAllocationsFail fail(kFailFrom);
    e->doAction("cloneImageOnly");  // a new opacity plane for the copy
    settle();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": " + cloneRefusedText());
  }
  EXPECT_EQ(editors().size(), 1u);
  EXPECT_TRUE(onBoard(cloneRefusedText()));
}

// Image > Rotate needs new planes of the turned size; a mirror needs the planes for itself while a
// clone shares them, the colour and the opacity alike.
TEST_F(EditorMemory, ATurnWithoutMemoryLeavesThePicture) {
  editor_window* e = editorWith();
  image_keeper* k = e->imageKeeper();
  e->doAction("clone");
  settle();
  const Plane8 colour = k->planes().raw24, alpha = k->planes().alpha8;
  for (const char* turn : {"rotateCW", "mirrorH"}) {
    {
      pf::test::Prompts prompts;
      prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
      test::LargeAllocationsFail fail(kFailFrom);
      e->ivc().doAction(turn);
      settle();
      ASSERT_EQ(prompts.asked().size(), 1u) << turn;
      EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": " + turnRefusedText());
    }
    EXPECT_EQ(k->planes().raw24, colour) << turn;
    EXPECT_EQ(k->planes().alpha8, alpha) << turn;
    EXPECT_EQ(k->width(), W);
    EXPECT_EQ(k->height(), H);
    EXPECT_FALSE(k->isTouched()) << turn;
  }
  EXPECT_TRUE(onBoard(turnRefusedText()));
}

// An operation whose result cannot be had: the target is left as it was, and the user is told.
TEST_F(EditorMemory, AnOperationWithoutMemoryForItsResultLeavesThePicture) {
  editor_window* e = editorWith();
  image_keeper* k = e->imageKeeper();
  const Plane8 colour = k->planes().raw24;
  auto* copy = new image_keeper;
  copy->clone(*k, true, true);
  auto* user = new image_user;
  user->setMultitasking(0);
  user->setOneShot(true);
  copy->registerMe(user);
  k->registerMe(user);
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    test::LargeAllocationsFail fail(kFailFrom);
    user->perform("Sharpen", copy, k, ArgumentBlock());
    settle();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": " + operationRefusedText());
  }
  EXPECT_EQ(k->planes().raw24, colour);
  // The board keeps the engine's own words; the box says what became of the picture.
  EXPECT_TRUE(onBoard("operation failed: not enough memory"));
}

TEST_F(EditorMemory, AnOpenWithoutMemoryForThePictureSaysSo) {
  k5test::TempDir dir;
  const std::string path = dir.file("large.ppm");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fprintf(f, "P6\n%d %d\n255\n", W, H);
    std::string row(static_cast<std::size_t>(W) * 3, '\x40');
    for (int y = 0; y < H; ++y) std::fwrite(row.data(), 1, row.size(), f);
    std::fclose(f);
  }
  _options->set("multitasking", 0L);
  editor_window* e = editor_window::create();
  settle();
  {
    pf::test::Prompts prompts;
    prompts.message(kNotEnoughMemoryTitle, pf::Answer::Ok);
    test::LargeAllocationsFail fail(kFailFrom);
    e->open(path);
    settle();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], std::string("message: ") + kNotEnoughMemoryTitle + ": Not enough memory to load " +
                                      path + ".");
  }
  EXPECT_TRUE(onBoard("Not enough memory to load " + path + "."));
  // With memory back the file opens.
  e->open(path);
  settle();
  ASSERT_TRUE(e->imageKeeper());
  EXPECT_EQ(e->imageKeeper()->width(), W);
}
