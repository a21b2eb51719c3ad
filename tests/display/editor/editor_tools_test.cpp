// The drawing tools on a real editor canvas: the pointer through the layer's events, the feedback on
// the canvas's surface, the Edit menu's Tool cascade.

#include <gtest/gtest.h>

#include "core/command_map.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "editor_fixture.h"

using namespace k5;
using Kind = pf::MouseEvent::Kind;

namespace {


struct InfoLog : InfoBar {
  std::vector<std::string> info;
  void setImageText(const std::string&) override {}
  void setInfoText(const std::string& t) override { info.push_back(t); }
  void setTasksText(const std::string&) override {}
};

class EditorTools : public k5::test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    editor = editor_window::create();
    editor->ivc().setImageKeeper(k5::test::pictureKeeper(200, 100), 0);
    settle();
    editor->ivc().setZoomLevel(400.0f);
    settle();
    editor->resize({640, 420});
    settle();
    editor->notify("activated");
    settle();
    infoBar = _infoBar;
    _infoBar = &log;
  }
  void TearDown() override {
    _infoBar = infoBar;
    EditorFixture::TearDown();
  }
  pf::Canvas& canvas() { return editor->ivc(); }
  void move(int x, int y) { pf::test::mouse(canvas(), Kind::Move, 0, {x, y}); }
  void press(int x, int y, int button = 1) { pf::test::mouse(canvas(), Kind::Press, button, {x, y}); }
  void release(int x, int y, int button = 1) { pf::test::mouse(canvas(), Kind::Release, button, {x, y}); }
  void click(int x, int y, int button = 1) {
    press(x, y, button);
    release(x, y, button);
  }
  std::vector<std::uint8_t> surface() { return canvas().surface().rgbRowsBottomUp(); }
  // The image pixel under a canvas position at 400 %.
  pf::Point imageAt(int x, int y) { return {(x + editor->scrollX()) / 4, (y + editor->scrollY()) / 4}; }

  editor_window* editor = nullptr;
  InfoBar* infoBar = nullptr;
  InfoLog log;
};

}  // namespace

TEST_F(EditorTools, ToolCascadeSelectsAndChecksTheTool) {
  pf::Menu& menu = main->menu();
  EXPECT_TRUE(menu.isItemChecked(2505));  // the arrow to begin with
  ASSERT_TRUE(menu.choose(2515));         // Edit > Tool > Circle
  EXPECT_EQ(main->drawAction(), 4);
  EXPECT_TRUE(menu.isItemChecked(2515));
  EXPECT_FALSE(menu.isItemChecked(2505));
  ASSERT_TRUE(menu.choose(2507));  // Selector: the arrow with the selector mode
  EXPECT_EQ(main->drawAction(), 0);
  EXPECT_TRUE(main->selectorMode());
  EXPECT_TRUE(menu.isItemChecked(2507));
}

// Without a window manager (or when activation arrives late) a press is the first word an editor
// hears: it makes the editor current and acts, so a drag there still draws its band.
TEST_F(EditorTools, APressChoosesItsEditorBeforeItActs) {
  editor_window* other = editor_window::create();
  other->ivc().setImageKeeper(k5::test::pictureKeeper(200, 100), 0);
  settle();
  other->notify("activated");
  settle();
  ASSERT_EQ(main->currentEditorWindow(), static_cast<EditorLink*>(other));

  press(40, 40);
  move(120, 100);
  release(120, 100);
  EXPECT_EQ(main->currentEditorWindow(), static_cast<EditorLink*>(editor));
  EXPECT_TRUE(editor->bandShown());
}

TEST_F(EditorTools, ReadoutBandNudgeAndRemoval) {
  ASSERT_EQ(editor->ivc().zoomNumerator() / editor->ivc().zoomDenominator(), 4);
  move(41, 9);
  pf::Point at = imageAt(41, 9);
  ASSERT_FALSE(log.info.empty());
  EXPECT_EQ(log.info.back(), std::to_string(at.x) + " x " + std::to_string(99 - at.y));

  const std::vector<std::uint8_t> fresh = surface();
  press(40, 40);
  move(60, 50);
  move(120, 100);
  release(120, 100);
  ASSERT_TRUE(editor->bandShown());
  EXPECT_TRUE(canvas().capturesPointer() == false);
  // The outline is inverted: the band's lower-left corner pixel, on the canvas.
  DrawingTools& t = editor->tools();
  WindowBox box = t.bandBox();
  pf::Colour c = canvas().surface().pixel(box.x1, box.y1);
  std::size_t i = (std::size_t(box.y1) * canvas().surface().width() + box.x1) * 3;
  EXPECT_EQ(c.red, 255 - fresh[i]);
  EXPECT_EQ(c.green, 255 - fresh[i + 1]);
  // A click just outside the left edge moves it a pixel.
  float left = std::min(t.bandX1, t.bandX2);
  click(box.x1 - 8, (box.y1 + box.y2) / 2);
  EXPECT_EQ(std::min(t.bandX1, t.bandX2), left - 1);
  EXPECT_TRUE(editor->bandShown());
  // A repaint of part of the canvas leaves the band whole.
  std::vector<std::uint8_t> withBand = surface();
  editor->ivc().showImage(pf::Rect{editor->scrollX() + box.x1, editor->scrollY() + box.y1, 30, 30});
  EXPECT_EQ(surface(), withBand);
  // The menu button takes it away, and no menu opens.
  click(box.x1 + 20, box.y1 + 20, 2);
  EXPECT_FALSE(editor->bandShown());
  EXPECT_EQ(surface(), fresh);
}

TEST_F(EditorTools, EveryToolLeavesTheCanvasAsItWas) {
  move(5, 5);
  move(5, 5);
  const std::vector<std::uint8_t> fresh = surface();
  std::vector<std::size_t> infos;
  for (const char* tool : {"line", "starLine", "connectedLine", "circle", "oval", "arc", "pie", "chord", "rectangle",
                           "polygon", "truePolygon", "trueStar", "text", "window"}) {
    main->doAction(tool);
    std::size_t before = log.info.size();
    move(30, 30);
    click(30, 30);
    for (int step = 0; step < 6; ++step) move(40 + step * 7, 35 + step * 3);
    click(80, 60);
    move(90, 20);
    move(95, 25);
    // Abandoned with the menu button; the pointer's last preview goes with it.
    press(95, 25, 2);
    release(95, 25, 2);
    EXPECT_EQ(surface(), fresh) << tool;
    infos.push_back(log.info.size() - before);
    EXPECT_EQ(editor->clickState(), 1) << tool;
    EXPECT_FALSE(canvas().capturesPointer()) << tool;
  }
  EXPECT_GT(infos[3], 0u);  // the circle shows its measures
  // The completed shapes were painted; closing the editor need not ask about them.
  if (image_keeper* k = editor->ivc().imageKeeper()) k->clearTouched();
}

TEST_F(EditorTools, ScreenshotOfBandAndCircle) {
  press(20, 20);
  move(100, 80);
  release(100, 80);
  ASSERT_TRUE(editor->bandShown());
  main->doAction("circle");
  DrawingTools& t = editor->tools();
  // The tool is adopted at the press, which takes the band away: the band is drawn again for the
  // picture.
  click(300, 150);
  pf::Point a = imageAt(40, 40), b = imageAt(200, 120);
  t.bandX1 = float(a.x);
  t.bandY1 = float(a.y);
  t.bandX2 = float(b.x);
  t.bandY2 = float(b.y);
  t.bandShown = 1;
  t.drawRubberBand(1);
  move(420, 230);
  EXPECT_TRUE(t.previewVisible());
  EXPECT_NE(log.info.back().find(" r "), std::string::npos);
  EXPECT_TRUE(pf::test::snapshot(*editor, pf::currentFolder() + "/editor_tools.png"));
}

// Without a window manager the window system reports an editor's activation after the press that
// reached it; with the same tool that activation must leave the shape the press began alone.
TEST_F(EditorTools, AnActivationAfterThePressKeepsTheShape) {
  main->doAction("circle");
  const std::vector<std::uint8_t> fresh = surface();
  press(100, 100);
  editor->notify("activated");
  editor->notify("focusGained");
  release(100, 100);
  move(140, 120);
  EXPECT_EQ(editor->clickState(), 2);
  EXPECT_TRUE(editor->tools().previewVisible());
  EXPECT_TRUE(canvas().capturesPointer());
  EXPECT_NE(surface(), fresh);

  click(140, 120);
  EXPECT_EQ(editor->clickState(), 1);
  EXPECT_FALSE(canvas().capturesPointer());
  ASSERT_NE(editor->imageKeeper(), nullptr);
  EXPECT_TRUE(editor->imageKeeper()->isTouched());
  editor->imageKeeper()->clearTouched();
}

// A press in another window while a shape holds the pointer is that window's: the shape goes
// unpainted with its preview, the pointer is let go and the press reaches the window under it.
TEST_F(EditorTools, APressInAnotherWindowEndsTheShapeAndReachesThatWindow) {
  const pf::Rect e = editor->rect();
  pf::Frame other(4242, nullptr, {std::min(e.right() + 20, 1024 - 150), 300, 140, 140}, "Other");
  std::vector<pf::MouseEvent> heard;
  pf::MouseHandler ears([&](const pf::MouseEvent& m) {
    heard.push_back(m);
    return true;
  });
  other.addHandler(&ears);
  other.show();
  settle();
  ASSERT_GE(other.rect().x, e.right());

  for (const char* tool : {"circle", "polygon", "text"}) {
    heard.clear();
    main->doAction(tool);
    const std::vector<std::uint8_t> fresh = surface();
    move(60, 60);
    click(60, 60);
    move(100, 90);
    ASSERT_TRUE(canvas().capturesPointer()) << tool;
    if (std::string(tool) != "text") {  // no text.dat: no text to show
      EXPECT_NE(surface(), fresh) << tool;
    }

    pf::test::mouseOver(other, Kind::Press, 1, {70, 70});
    EXPECT_FALSE(canvas().capturesPointer()) << tool;
    EXPECT_EQ(editor->clickState(), 1) << tool;
    EXPECT_TRUE(editor->tools().strokePoints().empty()) << tool;
    EXPECT_EQ(surface(), fresh) << tool;
    EXPECT_FALSE(editor->imageKeeper()->isTouched()) << tool;
    ASSERT_EQ(heard.size(), 1u) << tool;
    EXPECT_EQ(heard[0].kind, Kind::Press);
    EXPECT_EQ(heard[0].at.x, 70);
    EXPECT_EQ(heard[0].at.y, 70);
    // The release comes where the window system saw the press held, the editor: it goes on too.
    const pf::Rect o = other.rect();
    pf::test::mouse(*editor, Kind::Release, 1, {o.x - e.x + 70, o.y - e.y + 70});
    ASSERT_EQ(heard.size(), 3u) << tool;  // the release and its click
    EXPECT_EQ(heard[1].kind, Kind::Release);
    EXPECT_EQ(heard[2].kind, Kind::Click);
  }

  // A window lying over the canvas takes its presses just the same.
  other.setRect({e.x + 40, e.y + 40, 140, 140});
  other.raise();
  settle();
  heard.clear();
  main->doAction("circle");
  move(60, 60);
  click(60, 60);
  ASSERT_TRUE(canvas().capturesPointer());
  pf::test::mouseOver(other, Kind::Press, 1, {70, 70});
  EXPECT_FALSE(canvas().capturesPointer());
  EXPECT_EQ(editor->clickState(), 1);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(editor->imageKeeper()->isTouched());
  other.removeHandler(&ears);
}

// Within the editor's own window the held pointer keeps the shape: a press on its scroll bar is the
// shape's next point, where the pointer was last tracked on the image.
TEST_F(EditorTools, APressElsewhereInTheEditorStillCompletesTheShape) {
  main->doAction("circle");
  move(60, 60);
  click(60, 60);
  move(100, 90);
  ASSERT_TRUE(canvas().capturesPointer());
  ASSERT_NE(editor->verticalScrollBar(), nullptr);
  pf::test::mouseOver(*editor->verticalScrollBar(), Kind::Press, 1, {5, 5});
  pf::test::mouseOver(*editor->verticalScrollBar(), Kind::Release, 1, {5, 5});
  EXPECT_EQ(editor->clickState(), 1);
  EXPECT_FALSE(canvas().capturesPointer());
  EXPECT_TRUE(editor->imageKeeper()->isTouched());
  editor->imageKeeper()->clearTouched();
}

// A tool chosen in the main window shows at the pointer's next move, not only after a press; a
// shape under way keeps its tool until it is done or given up.
TEST_F(EditorTools, AToolChosenInTheMainWindowShowsAtTheNextMove) {
  move(20, 20);
  move(20, 20);
  const std::vector<std::uint8_t> fresh = surface();
  main->doAction("line");
  move(100, 100);
  EXPECT_EQ(editor->drawAction(), 1);
  click(100, 100);
  move(140, 120);
  ASSERT_TRUE(editor->tools().previewVisible());

  main->doAction("arrow");
  move(150, 125);
  EXPECT_EQ(editor->drawAction(), 1);
  EXPECT_EQ(editor->clickState(), 2);
  click(150, 125, 2);  // given up
  move(60, 60);
  EXPECT_EQ(editor->drawAction(), 0);
  pf::Point at = imageAt(60, 60);
  EXPECT_EQ(log.info.back(), std::to_string(at.x) + " x " + std::to_string(99 - at.y));
  EXPECT_EQ(surface(), fresh);
  EXPECT_FALSE(editor->imageKeeper()->isTouched());
}

// A pencil drag paints under the pointer as it moves, and Edit > Undo takes the whole stroke back.
TEST_F(EditorTools, ABrushStrokeIsUndoneWholeWithEditUndo) {
  _options->set("penTool", "pencil");
  _options->set("penWidth", 3L);
  _options->set("foregroundRed", 255L);
  _options->set("foregroundGreen", 255L);
  _options->set("foregroundBlue", 255L);
  image_keeper* k = editor->ivc().imageKeeper();
  ASSERT_TRUE(k);
  const Bytes before = *k->raw24();
  main->doAction("freehand");
  move(40, 40);
  press(40, 40);
  for (int step = 1; step <= 8; ++step) move(40 + step * 20, 40 + step * 5);
  release(200, 80);
  settle();
  ASSERT_TRUE(k->raw24());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += (*k->raw24())[i] != before[i];
  EXPECT_GT(changed, 20u) << "the stroke painted";
  EXPECT_EQ(editor->undoList().count(), 1) << "one step for the stroke";
  EXPECT_TRUE(main->menu().isItemEnabled(1623));
  main->doAction("undo");
  settle();
  EXPECT_EQ(*k->raw24(), before);
  EXPECT_TRUE(editor->undoList().empty());
  _options->del("penTool");
  k->clearTouched();
}

// Qt reports a quick second press as a double click: the tools still see it as the press it is.
// A polygon closes on a quick second click at its last corner, and the window tool fills on a quick
// second click as on a slow one.
TEST_F(EditorTools, AQuickSecondClickIsAPressForTheTools) {
  image_keeper* k = editor->ivc().imageKeeper();
  ASSERT_TRUE(k);
  const Bytes before = *k->raw24();
  auto changed = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < before.size(); ++i) n += (*k->raw24())[i] != before[i];
    return n;
  };
  main->doAction("polygon");
  move(40, 40);
  click(40, 40);
  move(200, 60);
  click(200, 60);
  move(120, 200);
  pf::test::mouse(canvas(), Kind::DoubleClick, 1, {120, 200});
  settle();
  EXPECT_EQ(editor->clickState(), 1);
  EXPECT_FALSE(canvas().capturesPointer());
  EXPECT_GT(changed(), 20u) << "the polygon was painted";
  EXPECT_EQ(editor->undoList().count(), 1);

  const Bytes polygon = *k->raw24();
  main->doAction("window");
  move(300, 150);
  pf::test::mouse(canvas(), Kind::DoubleClick, 1, {300, 150});
  settle();
  EXPECT_EQ(editor->clickState(), 2) << "the second press filled";
  EXPECT_TRUE(*k->raw24() != polygon) << "the window tool filled";
  EXPECT_EQ(editor->undoList().count(), 2);
  k->clearTouched();
}
