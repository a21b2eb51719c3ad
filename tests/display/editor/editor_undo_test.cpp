// The editor's undo through the main window's Edit > Undo (of painted shapes too), and its record in
// an objects file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/library.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "display/canvas/display_services.h"
#include "display/canvas/merge_square.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/paint_job.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "platform/os/files.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "support/test_keepers.h"
#include "editor_fixture.h"

using namespace k5;

namespace {

// The main window sends its commands to the current editor, so most tests here depend on which
// window was made current last, not only on which one they hold a pointer to.
class EditorUndo : public k5::test::EditorFixture {
 protected:
  // beIt(1) makes the new window the current one, so each call takes main-window commands away
  // from the editor made before it.
  editor_window* editorWith(int w, int h) {
    editor_window* e = editor_window::create();
    // release() gives up the smart pointer's ownership, so nothing in this helper frees the
    // keeper; the tests then reach it through the window by plain pointer.
    e->ivc().setImageKeeper(test::numberedKeeper(w, h, {.raw24 = true, .alpha8 = true}).release(), 0);
    e->beIt(1);
    settle();
    return e;
  }
  bool undoEnabled() { return main->menu().isItemEnabled(1623); }
};

// Rows are packed without padding, three bytes a pixel with red first: in an 8-wide picture pixel
// (2, 1) starts at byte (1 * 8 + 2) * 3 = 30. The keeper must have a raw24 plane and the point
// must lie inside it, as neither is checked.
std::uint8_t red(const image_keeper& k, int x, int y) { return (*k.raw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3]; }

}  // namespace

TEST_F(EditorUndo, EditUndoPutsTheNewestStepBackAndTheMenuFollows) {
  _options->del("undoLevelsMax");
  editor_window* e = editorWith(8, 6);
  image_keeper* k = e->imageKeeper();
  EXPECT_FALSE(undoEnabled());
  // Twenty stores against a depth of sixteen: four steps have to fall out.
  for (int i = 0; i < 20; ++i) e->undoStore(0, 0, 3, 3, 0);
  EXPECT_EQ(e->undoList().count(), 16) << "sixteen steps without the setting";
  EXPECT_TRUE(undoEnabled());
  (*k->mutableRaw24())[0] = 99;
  // The pixel was set to 99 after the last store, so the newest step still holds its old value 0;
  // undo writes that back and uses up one step, 16 to 15.
  main->doAction("undo");
  settle();
  EXPECT_EQ(red(*k, 0, 0), 0);
  EXPECT_EQ(e->undoList().count(), 15);
  e->undoList().clear();
  e->undoStore(0, 0, 1, 1, 0);
  // This time undo goes to the editor itself, and the menu must still learn that the only step is
  // gone.
  e->doAction("undo");
  EXPECT_FALSE(undoEnabled());
}

TEST_F(EditorUndo, UndoAfterACropOrAnOpenWritesNothingPastThePlanes) {
  editor_window* e = editorWith(10, 8);
  image_keeper* k = e->imageKeeper();
  // The step reaches the last pixel, (9, 7), of the 10 × 8 picture. After the crop to 3 × 3 its
  // whole rectangle lies outside, so writing it back would run past the planes.
  e->undoStore(5, 4, 9, 7, 0);
  e->setBand(0, 0, 2, 2);
  e->setBandShown(true);
  // Action 17 crops to the band, which must be shown or nothing happens. Both corners belong to
  // the band, so 0 to 2 leaves three columns.
  e->doDrawAction(17);
  ASSERT_EQ(k->width(), 3);
  e->doAction("undo");  // the step of the larger picture is dropped unwritten
  EXPECT_EQ(k->width(), 3);
  EXPECT_TRUE(e->undoList().empty());
  e->undoStore(0, 0, 2, 2, 0);
  // This step would still fit the 3 × 3 picture, yet opening drops it, even though the path names
  // no file.
  e->open("/no/such/file.png");
  EXPECT_TRUE(e->undoList().empty());
  settle();
}

TEST_F(EditorUndo, TheRecordHoldsTheClientRectangleAndTheCanvasFollows) {
  editor_window* e = editorWith(6, 4);
  e->ivc().setZoomLevel(200.0f);
  // The rectangle is given as a client area and converted to a frame, because the record is
  // checked for client coordinates, not for the frame's.
  e->setRect(e->frameRectFor({120, 200, 440, 300}));
  settle();
  EXPECT_EQ(e->clientRectFor(e->rect()), (pf::Rect{120, 200, 440, 300}));
  _library->clearSignatures();
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(e->saveAt(f), 1);
  std::rewind(f);
  char head[72];
  ASSERT_EQ(std::fread(head, 1, 72, f), 72u);
  EXPECT_EQ(std::string(head + 8, 4), "EW__");
  EXPECT_EQ(std::string(head + 68, 4), "EW_E");
  std::int32_t x, y, w, h, self;
  // The values lie eight bytes apart, the window's serial at 24 and the rectangle from 32. memcpy
  // reads them in the machine's byte order without needing an aligned address.
  std::memcpy(&self, head + 24, 4);
  std::memcpy(&x, head + 32, 4);
  std::memcpy(&y, head + 40, 4);
  std::memcpy(&w, head + 48, 4);
  std::memcpy(&h, head + 56, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(self), _library->serialOf(e));
  EXPECT_EQ((std::array{x, y, w, h}), (std::array{120, 200, 440, 300}));
  // The canvas's record follows its keeper's and names this window as its owner.
  std::string all;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) all.push_back(static_cast<char>(c));
  // The explicit length 12 matters: the pattern contains zero bytes, and without a length the
  // string would end after \x04.
  std::size_t canvas = all.find(std::string("KINx\x04\0\0\0IVC_", 12));
  ASSERT_NE(canvas, std::string::npos);
  EXPECT_GT(canvas, 72u);
  std::int32_t owner;
  ASSERT_EQ(all.substr(canvas + 26716, 4), "EW_l");
  // The owner is the four bytes right after the EW_l tag, and must equal the serial read from the
  // window's own record.
  std::memcpy(&owner, all.data() + canvas + 26720, 4);
  EXPECT_EQ(owner, self);

  std::rewind(f);
  // The record is loaded into a second window while the first stays open, so the values checked
  // below come from the file.
  editor_window* back = editor_window::create();
  ASSERT_EQ(back->loadAt(f), 1);
  std::fclose(f);
  settle();
  EXPECT_EQ(back->clientRectFor(back->rect()), (pf::Rect{120, 200, 440, 300}));
  ASSERT_TRUE(back->imageKeeper());
  EXPECT_EQ(back->imageKeeper()->width(), 6);
  EXPECT_EQ(back->ivc().zoomNumerator(), 200);
}

TEST_F(EditorUndo, ANewUserTurnsAnImageAndPutsOnePictureIntoAnother) {
  forsoka* board = _forsoka;
  // A small picture: both shapes fit the smallest frame, which keeps its size; the view turns anyway.
  editor_window* small = editorWith(30, 20);
  main->doAction("rotateCW");  // Image > Rotate > 90' Clockwise
  settle();
  EXPECT_EQ(small->ivc().rect().size(), (pf::Size{20, 30}));
  // An image left touched counts as modified, and closing its window would offer to save it.
  small->imageKeeper()->clearTouched();

  editor_window* a = editorWith(300, 200);
  pf::Size before = a->clientCanvas().size();
  main->doAction("rotateCW");
  settle();
  ASSERT_EQ(a->imageKeeper()->width(), 200);
  ASSERT_EQ(a->imageKeeper()->height(), 300);
  // The bars add 18 pixels in both directions, so a 318 × 218 client becomes 218 × 318 and a plain
  // swap of the sides is the right expectation.
  EXPECT_EQ(a->clientCanvas().size(), (pf::Size{before.height, before.width})) << "the frame refits";
  EXPECT_EQ(a->ivc().rect().size(), (pf::Size{200, 300}));

  // Pick takes the current editor as the source, so it has to run before the next two windows are
  // made.
  main->doAction("pick");  // View > Pick
  editor_window* b = editorWith(200, 300);
  editor_window* c = editorWith(8, 8);
  // Creating c made it current; without this the first put would go to c.
  b->beIt(1);
  main->doAction("putImage");  // Put > Image Only
  settle();
  EXPECT_EQ(*b->imageKeeper()->raw24(), *a->imageKeeper()->raw24());
  c->beIt(1);
  main->doAction("putImage");
  settle();
  // The picked picture is 200 × 300 and c is 8 × 8, so the put is refused: c keeps its size and
  // the board says why.
  EXPECT_EQ(c->imageKeeper()->width(), 8);
  ASSERT_TRUE(board && !board->lines().empty());
  EXPECT_NE(board->lines().back().text.find("another size"), std::string::npos);
  for (editor_window* e : {a, b, c}) e->imageKeeper()->clearTouched();
}

TEST_F(EditorUndo, AfterATurnUndoIsOffAndAPaintBringsItBack) {
  // The square case matters because a turn leaves 5 × 5 at 5 × 5: comparing sizes alone would not
  // show that the step is out of date.
  for (pf::Size size : {pf::Size{6, 4}, pf::Size{5, 5}}) {
    editor_window* e = editorWith(size.width, size.height);
    e->undoStore(0, 0, 2, 2, 0);
    EXPECT_TRUE(undoEnabled());
    main->doAction("rotateCW");  // Image > Rotate > 90' Clockwise
    settle();
    EXPECT_FALSE(undoEnabled()) << size.width << " x " << size.height << ": the step is of the picture before the turn";
    EXPECT_FALSE(e->undoAvailable());
    e->undoStore(0, 0, 1, 1, 0);
    EXPECT_TRUE(undoEnabled());
    e->imageKeeper()->clearTouched();
    e->close();
    settle();
  }
}

// Completed shapes painted into the editor's image through their paint jobs.
TEST_F(EditorUndo, ACircleIsPaintedThroughItsJobAndUndoneWhole) {
  for (int opacity : {100, 50}) {
    _options->set("foregroundRed", 250L);
    _options->set("foregroundOpacity", static_cast<long>(opacity));
    _options->set("penWidth", 1L);
    editor_window* e = editorWith(40, 30);
    image_keeper* k = e->imageKeeper();
    const std::uint8_t before = red(*k, 20, 15), corner = red(*k, 1, 1);
    ShapeRequest r;
    r.tool = 4;
    // The centre is (20, 15) and the radius 8. Pixel (1, 1) is more than 23 away, so it must stay
    // as it was.
    r.ax = 20, r.ay = 15, r.bx = 28, r.by = 15;
    r.press = {28, 15};
    r.editor = &e->paintEditor();
    r.target = k;
    shapePainter(r);
    settle();
    // At 50 the result is half the old value plus half of 250, cut to a whole number: an old value
    // of 61 gives 155.5, so 155.
    const int expected = opacity == 100 ? 250 : static_cast<int>(before * 0.5f + 250 * 0.5f);
    EXPECT_EQ(red(*k, 20, 15), expected) << opacity;
    EXPECT_EQ(red(*k, 1, 1), corner);
    EXPECT_TRUE(k->isTouched());
    ASSERT_EQ(e->undoList().count(), 1) << "one step for one paint";
    main->doAction("undo");
    settle();
    EXPECT_EQ(red(*k, 20, 15), before) << opacity;
    k->clearTouched();
    delete e;
    settle();
  }
}

// Paint that lands in a floating layer or in the mask float is a step of that keeper, and Edit > Undo
// puts it back there; the image is left alone throughout.
TEST_F(EditorUndo, PaintIntoALayerOrTheMaskFloatIsUndoneThere) {
  _options->set("foregroundRed", 250L);
  _options->set("foregroundOpacity", 100L);
  _options->set("borderOpacity", 100L);
  _options->set("penWidth", 1L);
  editor_window* e = editorWith(40, 30);
  image_keeper* k = e->imageKeeper();
  // A copy of the bytes, not a reference, so later comparisons are with the pixels before any
  // paint.
  const Bytes image = *k->raw24();

  // A 10 × 10 layer at (15, 10); coverage of the rectangle 18..22 × 13..17 only.
  image_keeper* layer = test::numberedKeeper(10, 10, {.raw24 = true}, 3).release();
  FloatItem item;
  item.x = 15, item.y = 10;
  ASSERT_TRUE(e->ivc().setFloatImageKeeper(layer, &item));
  const Bytes layerBefore = *layer->raw24();
  // Builds a 5 × 5 coverage plane with one value throughout; the corners 0 and 4 are both
  // included, hence 25 bytes.
  auto cover = [](int value) {
    auto c = std::make_shared<image_keeper>();
    Planes p;
    p.raw8 = std::make_shared<Bytes>(25, static_cast<std::uint8_t>(value));
    c->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 4, 4, 5, 5, p, true);
    return c;
  };
  // Full fill coverage and zero line coverage, so only the foreground colour should land.
  auto fill = cover(255), line = cover(0);
  ASSERT_TRUE(_painting);
  // The rectangle and the layer's origin are both in image coordinates. Subtracting (15, 10) puts
  // the paint on layer pixels 3..7 × 3..7.
  _painting->do_paint(&e->paintEditor(), nullptr, 18, 13, 22, 17, fill.get(), line.get(), 18, 13, layer, 15, 10, 1);
  EXPECT_EQ(red(*layer, 5, 5), 250) << "image pixel (20, 15) is layer pixel (5, 5)";
  ASSERT_EQ(e->undoList().count(), 1);
  main->doAction("undo");
  settle();
  EXPECT_EQ(*layer->raw24(), layerBefore);
  EXPECT_EQ(*k->raw24(), image);
  EXPECT_TRUE(e->undoList().empty());

  // With a mask float, a circle's job paints the float; undo restores the float.
  image_keeper* floating = test::pictureKeeper(40, 30, true);
  e->ivc().setMaskFloatImageKeeper(floating);
  const Bytes floatBefore = *floating->raw24();
  ShapeRequest r;
  r.tool = 4;
  r.ax = 20, r.ay = 15, r.bx = 26, r.by = 15;
  r.press = {26, 15};
  r.editor = &e->paintEditor();
  // The request still names the image as its target, but while a mask float is set the paint goes
  // to the float.
  r.target = k;
  shapePainter(r);
  settle();
  EXPECT_EQ(red(*floating, 20, 15), 250);
  EXPECT_EQ(*k->raw24(), image);
  ASSERT_EQ(e->undoList().count(), 1);
  main->doAction("undo");
  settle();
  EXPECT_EQ(*floating->raw24(), floatBefore);
  EXPECT_EQ(*k->raw24(), image);
  k->clearTouched();
}

TEST_F(EditorUndo, SnapshotOfPaintedShapes) {
  _options->set("toolsAntiAlias", 1L);
  _options->set("textAntiAlias", 1L);
  _options->set("textAntiAliasSmooth", 1L);
  _options->set("penWidth", 3L);
  _options->set("pieWedgeStyle", 4L);
  _options->set("starPoints", 5L);
  _options->set("fontAngle", "30");
  _options->set("fontSize", 14L);
  _options->set("foregroundRed", 230L);
  _options->set("foregroundGreen", 180L);
  _options->set("borderBlue", 200L);
  editor_window* e = editorWith(300, 180);
  image_keeper* k = e->imageKeeper();
  // Takes the request by value, so the caller's copy stays without editor and target. Settling
  // after each shape finishes its job before the next starts or pixels are read.
  auto paint = [&](ShapeRequest r) {
    r.editor = &e->paintEditor();
    r.target = k;
    shapePainter(r);
    settle();
  };
  ShapeRequest circle;
  circle.tool = 4, circle.ax = 50, circle.ay = 120, circle.bx = 85, circle.by = 120;
  paint(circle);
  ShapeRequest pie;
  pie.tool = 7, pie.ax = 150, pie.ay = 120, pie.bx = 190, pie.by = 130, pie.cx = 150, pie.cy = 80;
  paint(pie);
  ShapeRequest star;
  star.tool = 12, star.ax = 240, star.ay = 110, star.press = {240, 160};
  // Read before painting, for comparison afterwards. The star's point is at (240, 160), so (240,
  // 150) lies ten pixels inside that tip.
  const std::uint8_t centre = red(*k, 240, 110), tip = red(*k, 240, 150);
  paint(star);
  EXPECT_NE(red(*k, 240, 110), centre) << "the star's centre is filled";
  EXPECT_NE(red(*k, 240, 150), tip);
  ShapeRequest text;
  text.tool = 19, text.ax = 40, text.ay = 30, text.text = "Vorn K5\r\npaints";
  paint(text);
  // Four shapes, the text among them, make one step each.
  EXPECT_EQ(e->undoList().count(), 4);
  EXPECT_TRUE(pf::test::snapshot(*e, pf::currentFolder() + "/editor_paint.png"));
  k->clearTouched();
}
