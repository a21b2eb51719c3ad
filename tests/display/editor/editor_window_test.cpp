#include "display/editor/editor_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/library.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "shell/progress_bar.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "platform/ui/app.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_actions.h"
#include "display/editor/editor_layout.h"
#include "image/image_keeper.h"
#include "operations/routines.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "platform/os/files.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"
#include "editor_fixture.h"

using namespace k5;
using k5::test::colourAt;
using k5::test::pictureKeeper;

namespace {

const std::string kBuildFolder = pf::currentFolder();

class EditorWindow : public k5::test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    lastOpenPath.clear();
  }
  void TearDown() override {
    EditorFixture::TearDown();
    lastOpenPath.clear();
    installOperationRoutines();
  }
  editor_window* current() {
    EditorLink* e = main ? main->currentEditorWindow() : nullptr;
    return e ? editor_window::fromCanvas(e->canvas()) : nullptr;
  }
  std::string writeImage(const std::string& name, const std::string& size) {
    std::string path = dir.file(name);
    std::string command = "/usr/bin/convert -size " + size + " gradient:red-blue " + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }
  // Opens a file through the main window's File > Open... as a user would.
  editor_window* openThroughMenu(const std::string& path) {
    {
      pf::test::Prompts prompts;
      prompts.openFile("Open...", path);
      main->doAction("editorWindow");
    }
    editor_window* e = current();
    if (!e) return nullptr;
    pf::test::pump([&] { return e->imageKeeper() && e->imageKeeper()->width() > 0 && pendingEventCount() == 0; });
    settle();
    return e;
  }

  // A new editor showing the keeper, as the shell's creators make one.
  editor_window* showing(image_keeper* keeper) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(keeper, 0);
    settle();
    return e;
  }
  std::vector<std::string> boardTexts() const {
    std::vector<std::string> texts;
    if (_forsoka)
      for (auto& l : _forsoka->lines()) texts.push_back(l.text);
    return texts;
  }

  k5test::TempDir dir{true};
};

// The colour selector while it is open, as the editor sees it.
struct FakeColours : ColourWindowLink {
  std::vector<ImageLink*> images;
  int redraws = 0;
  void setImageKeeper(ImageLink* image) override { images.push_back(image); }
  void setPenNumber(int) override {}
  void drawColorCanvas(int x0, int y0, int x1, int y1) override { redraws += x0 == 0 && y0 == 0 && x1 == 255 && y1 == 255; }
};

// Mirrors the rows (argument 0) or the columns (1) of the task's source into the working keeper.
void fakeMirror(OperationTask& t, const RoutineArgs& args) {
  const int columns = std::get<int>(args.at(0));
  t.currentSource->only24();
  t.working->only24();
  const Bytes& in = *t.currentSource->raw24();
  Bytes& out = *t.working->mutableRaw24();
  const int w = t.task.width, h = t.task.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = columns ? w - 1 - x : x, sy = columns ? y : h - 1 - y;
      for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>((y * w + x) * 3 + c)] = in[static_cast<std::size_t>((sy * w + sx) * 3 + c)];
    }
}

pf::Colour pixelOf(const image_keeper& k, int x, int y) {
  const std::uint8_t* p = k.raw24()->data() + (static_cast<std::size_t>(y) * k.width() + x) * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(EditorWindow, OpenFromTheMenuLoadsFitsAndShowsTheImage) {
  std::string path = writeImage("gradient.png", "300x200");
  editor_window* e = openThroughMenu(path);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id(), 6500);
  EXPECT_EQ(lastOpenPath, path);
  ASSERT_TRUE(e->imageKeeper());
  EXPECT_EQ(e->imageKeeper()->width(), 300);
  // The frame fits the image and its bars: the client is the image plus 18 pixels.
  EXPECT_EQ(e->clientCanvas().size(), (pf::Size{318, 218}));
  EXPECT_EQ(e->ivc().rect(), (pf::Rect{0, 18, 300, 200}));
  ASSERT_TRUE(e->verticalScrollBar());
  EXPECT_EQ(e->verticalScrollBar()->rect(), (pf::Rect{300, 18, 18, 200}));
  EXPECT_EQ(e->horizontalScrollBar()->rect(), (pf::Rect{50, 0, 250, 18}));
  EXPECT_EQ(e->title(), path);  // the image's name
  ASSERT_TRUE(e->zoomCombo());
  EXPECT_EQ(e->zoomCombo()->text(), "100%");
  // The canvas shows the image: red at the top, blue at the bottom.
  pf::Colour top = e->ivc().surface().pixel(150, 199), bottom = e->ivc().surface().pixel(150, 0);
  EXPECT_GT(top.red, 200);
  EXPECT_GT(bottom.blue, 200);
  EXPECT_EQ(current(), e);
}

TEST_F(EditorWindow, ZoomingFromTheComboKeepsTheCentreAndScrollingMovesTheView) {
  std::string path = writeImage("big.png", "3000x2000");
  editor_window* e = openThroughMenu(path);
  ASSERT_TRUE(e && e->verticalScrollBar());
  pf::Size client = e->clientCanvas().size();
  EXPECT_EQ(client.width, 1024 - 8 - 3);  // a desktop-wide frame's client less 3
  // The first layout shows the top-left corner.
  EXPECT_EQ(e->scrollX(), 0);
  EXPECT_EQ(e->scrollY(), 2000 - e->verticalScrollBar()->visibleCount());
  auto centre = [&] {
    float z = e->ivc().zoomLevel();
    return std::pair<double, double>{(e->scrollX() + e->ivc().size().width / 2.0) / z,
                                     (e->scrollY() + e->ivc().size().height / 2.0) / z};
  };
  e->horizontalScrollBar()->moveSliderTo(1000);
  e->verticalScrollBar()->moveSliderTo(600);
  EXPECT_EQ(e->scrollX(), 1000);
  EXPECT_EQ(e->scrollY(), 2000 - e->verticalScrollBar()->visibleCount() - 600);
  auto before = centre();
  e->zoomCombo()->type("50");
  settle();
  EXPECT_EQ(e->zoomCombo()->text(), "50%");
  EXPECT_FLOAT_EQ(e->ivc().zoomLevel(), 0.5f);
  auto after = centre();
  EXPECT_NEAR(after.first, before.first, 4.0);
  EXPECT_NEAR(after.second, before.second, 4.0);
  e->zoomCombo()->select(8);  // "200%"
  settle();
  EXPECT_EQ(e->zoomCombo()->text(), "200%");
  EXPECT_NEAR(centre().first, before.first, 4.0);
  EXPECT_NEAR(centre().second, before.second, 4.0);
  // Typed text out of range shows as what it became.
  e->zoomCombo()->type("3000");
  settle();
  EXPECT_EQ(e->zoomCombo()->text(), "2500%");
  e->zoomCombo()->type("abc");
  settle();
  EXPECT_EQ(e->zoomCombo()->text(), "100%");
  // A line and a page of the vertical bar move the view by a row and a view.
  e->verticalScrollBar()->moveSliderTo(0);
  int top = e->scrollY();
  e->verticalScrollBar()->lineBy(1);
  EXPECT_EQ(e->scrollY(), top - 1);
  e->verticalScrollBar()->pageBy(1);
  EXPECT_EQ(e->scrollY(), top - 1 - e->verticalScrollBar()->visibleCount());
}

TEST_F(EditorWindow, ANewEditorHasItsBarsControlsAndHolds) {
  delete editor_window::create();  // the name counter starts
  int berry = _options->getInt("number1");
  int holds = main->quitHoldCount();
  editor_window* e = editor_window::create();
  settle();
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->title(), "Vorn K5 Image Editor");
  EXPECT_EQ(e->rect().size(), (pf::Size{466, 306}));
  EXPECT_EQ(e->rect().x, 103);
  EXPECT_EQ(e->clientCanvas().id(), 32776);
  EXPECT_EQ(e->clientCanvas().background(), (pf::Colour{235, 235, 235}));
  EXPECT_EQ(e->ivc().id(), 6500);
  EXPECT_EQ(e->progressBar().id(), 6501);
  EXPECT_EQ(e->progressBar().rect(), (pf::Rect{0, 0, 50, 18}));
  EXPECT_FALSE(e->verticalScrollBar());  // no bars without an image
  EXPECT_EQ(_library->itemByClass("editorWindow"), e);
  EXPECT_EQ(main->quitHoldCount(), holds + 1);
  EXPECT_EQ(_options->getInt("number1"), berry + 1);
  EXPECT_FALSE(e->berryName().empty());
  EXPECT_EQ(_options->getInt("undoLevelsMax"), 16);
  EXPECT_EQ(_options->get("editorToolBarMode", ""), "above");
  EXPECT_EQ(current(), e);

  ASSERT_TRUE(e->toolBar());
  EXPECT_EQ(e->toolBar()->buttons(), (std::vector<int>{28673, 28674, 28685, 28677, 28678, 28679}));
  EXPECT_TRUE(e->toolBar()->isButtonEnabled(28673));
  EXPECT_TRUE(e->toolBar()->isButtonEnabled(28674));
  for (int off : {28685, 28677, 28678, 28679}) EXPECT_FALSE(e->toolBar()->isButtonEnabled(off)) << off;
  EXPECT_EQ(e->zoomLabel()->id(), 6521);
  EXPECT_EQ(e->zoomLabel()->text(), "Zoom: ");
  EXPECT_EQ(e->zoomCombo()->id(), 6522);
  EXPECT_EQ(e->zoomCombo()->count(), 16);
  EXPECT_EQ(e->zoomCombo()->itemText(15), "1600%");
  EXPECT_EQ(e->zoomCombo()->text(), "100%");
  // The label and the combo keep to the bar's right end, and leave a bar too narrow for them.
  int w = e->clientCanvas().size().width;
  EXPECT_EQ(e->zoomLabel()->rect().x, w - 173);
  EXPECT_EQ(e->zoomCombo()->rect().x, w - 98);
  e->onResize(pf::Size{300, 200});
  EXPECT_EQ(e->zoomLabel()->rect().x, kOutOfSight);
  EXPECT_EQ(e->zoomCombo()->rect().x, 202);

  // Progress is brought into range; the bar shows 100 as 99.
  e->setPercent(150);
  EXPECT_EQ(e->progressBar().shownPercent(), 99);
  e->setPercent(-5);
  EXPECT_EQ(e->progressBar().shownPercent(), 0);

  e->close();
  ASSERT_TRUE(pf::test::pump([&] { return editors().empty(); }));
  EXPECT_EQ(main->quitHoldCount(), holds);
  EXPECT_EQ(current(), nullptr);
}

TEST_F(EditorWindow, WithoutTheSettingAboveThereIsNoToolBar) {
  _options->set("editorToolBarMode", "left");
  editor_window* e = showing(pictureKeeper(60, 40));
  EXPECT_FALSE(e->toolBar());
  EXPECT_FALSE(e->zoomCombo());
  EXPECT_EQ(e->clientCanvas().size(), (pf::Size{78, 58}));
  e->doAction("updateZoomSpinButton");  // nothing to show it in
}

TEST_F(EditorWindow, TheMainWindowsEditorActionsReachARealWindow) {
  main->doAction("editorWindowBlank");
  settle();
  editor_window* blank = current();
  ASSERT_TRUE(blank);
  // The script's new EditorWindow finds it as the newest of its class.
  EXPECT_EQ(_library->itemByClass("editorWindow"), blank);
  ASSERT_TRUE(blank->imageKeeper());
  EXPECT_TRUE(blank->imageKeeper()->isQZ());
  for (const std::string& t : boardTexts()) EXPECT_EQ(t.find("is not built yet"), std::string::npos) << t;
  // Its Open dialog starts from the placeholder's (empty) name, even with a last path set.
  lastOpenPath = "/somewhere/*.*";
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open...", std::nullopt);
    blank->doAction("open");
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"open: Open...: "}));
  }
  // A new editor without an image starts from the last path; imagesPath fills an empty one.
  lastOpenPath.clear();
  _options->set("imagesPath", "./photos");
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open...", std::nullopt);
    main->doAction("editorWindow");
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"open: Open...: " + pf::currentFolder() + "/photos/*.*"}));
  }
  EXPECT_EQ(editors().size(), 2u);
  // The tool bar's Open asks too.
  editor_window* e = current();
  ASSERT_TRUE(e);
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open...", std::nullopt);
    EXPECT_TRUE(e->toolBar()->press(28673));
  }
}

TEST_F(EditorWindow, ActivationMakesAnEditorCurrentWithTheToolAndTheColourWindow) {
  FakeColours colours;
  main->setColorWindow(&colours);
  editor_window* first = showing(pictureKeeper(40, 30));
  editor_window* second = showing(pictureKeeper(50, 20));
  EXPECT_EQ(current(), second);
  main->doAction("line");
  EXPECT_EQ(main->drawAction(), 1);
  first->notify("activated");
  EXPECT_EQ(current(), first);
  EXPECT_EQ(first->drawAction(), 1);
  ASSERT_FALSE(colours.images.empty());
  EXPECT_EQ(keeperOf(colours.images.back()), first->imageKeeper());
  EXPECT_GE(colours.redraws, 1);
  main->doAction("freehand");
  second->notify("focusGained");
  EXPECT_EQ(current(), second);
  EXPECT_EQ(second->drawAction(), 14);
  main->setColorWindow(nullptr);
}

TEST_F(EditorWindow, ClosingAModifiedImageHandsACopyToTheDialogAndAnUnmodifiedOneDoesNot) {
  struct Asked {
    std::shared_ptr<ImageLink> copy;
    std::string line1, line2, action;
  };
  std::vector<Asked> asked;
  shellServices().imageModifiedDialog = [&](std::shared_ptr<ImageLink> copy, const std::string& line1,
                                            const std::string& line2, const std::string& action) {
    asked.push_back({std::move(copy), line1, line2, action});
  };
  std::string path = writeImage("shown.png", "40x30");
  editor_window* plain = openThroughMenu(path);
  ASSERT_TRUE(plain);
  plain->doAction("close");
  settle();
  EXPECT_TRUE(editors().empty());
  EXPECT_TRUE(asked.empty());

  editor_window* e = openThroughMenu(path);
  ASSERT_TRUE(e && e->imageKeeper());
  e->imageKeeper()->touch();
  main->doAction("close");
  settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].line1, "Image was modified:");
  EXPECT_EQ(asked[0].line2, path);
  EXPECT_EQ(asked[0].action, "allowSaveSaveAs");
  // The copy outlives the window and saves to the image's file.
  image_keeper* copy = keeperOf(asked[0].copy.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->width(), 40);
  std::remove(path.c_str());
  asked[0].copy->save();
  EXPECT_TRUE(pf::test::pump([&] { return pf::fileExists(path) && runningTasks() == 0; }));

  // An image without a file offers Save As only.
  editor_window* untitled = showing(pictureKeeper(20, 10, true));
  untitled->imageKeeper()->touch();
  untitled->close();
  settle();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].line1, "");
  EXPECT_EQ(asked[1].line2, "Image was modified.");
  EXPECT_EQ(asked[1].action, "allowSaveAs");
  EXPECT_TRUE(editors().empty());
  asked.clear();
  settle();
}

TEST_F(EditorWindow, ShadowsShareTheImageClonesCopyIt) {
  image_keeper* k = pictureKeeper(40, 30, true);
  editor_window* e = showing(k);
  e->doAction("shadow");
  settle();
  editor_window* shadow = current();
  ASSERT_TRUE(shadow && shadow != e);
  EXPECT_EQ(shadow->imageKeeper(), k);
  e->doAction("clone");
  settle();
  editor_window* clone = current();
  ASSERT_TRUE(clone && clone->imageKeeper() != k);
  EXPECT_EQ(clone->imageKeeper()->width(), 40);
  EXPECT_TRUE(clone->imageKeeper()->alpha8());
  e->doAction("cloneImageOnly");
  settle();
  // The pixels alone: the copy is opaque.
  ASSERT_TRUE(current()->imageKeeper()->alpha8());
  EXPECT_EQ((*current()->imageKeeper()->alpha8())[0], 255);
  e->doAction("cloneAlphaOnly");
  settle();
  // Built from the opacity: a grey image, every pixel 128.
  ASSERT_TRUE(current()->imageKeeper()->raw8());
  EXPECT_EQ((*current()->imageKeeper()->raw8())[3 * 40 + 3], 128);
  EXPECT_EQ(editors().size(), 5u);

  // A crop in one window shows in the shadow too, and counts as a change.
  e->setBandCorners(10.7f, 20.2f, 3.9f, 5.5f);
  e->setBandShown(true);
  main->setCurrentEditorWindow(e);
  main->doAction("cropSelection");
  settle();
  EXPECT_FALSE(e->bandShown());
  EXPECT_EQ(k->width(), 8);
  EXPECT_EQ(k->height(), 16);
  EXPECT_TRUE(k->isTouched());
  EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(3, 5));
  for (editor_window* w : {e, shadow}) {
    EXPECT_EQ(w->ivc().rect().size(), (pf::Size{8, 16}));
    EXPECT_EQ(w->ivc().surface().pixel(0, 0), colourAt(3, 5));
  }
  // Without a band nothing happens.
  e->doDrawAction(17);
  EXPECT_EQ(k->width(), 8);
  // An editor without an image makes no shadow or clone.
  editor_window* empty = editor_window::create();
  settle();
  std::size_t count = editors().size();
  empty->doAction("clone");
  empty->doAction("shadow");
  settle();
  EXPECT_EQ(editors().size(), count);
  for (editor_window* w : editors()) w->imageKeeper() ? w->imageKeeper()->clearTouched() : void();
}

TEST_F(EditorWindow, TheRubberBandBecomesPartOfTheMaskWithItsAnts) {
  editor_window* e = showing(pictureKeeper(12, 25));
  e->doAction("maskRubber");  // no band shown: nothing
  EXPECT_FALSE(e->ivc().maskImageKeeper());
  e->setBandCorners(10.7f, 20.2f, 3.9f, 5.5f);
  e->setBandShown(true);
  e->doAction("maskRubber");
  EXPECT_FALSE(e->bandShown());
  image_keeper* mask = e->ivc().maskImageKeeper();
  ASSERT_TRUE(mask && mask->raw8());
  EXPECT_EQ((*mask->raw8())[5 * 12 + 3], 255);
  EXPECT_EQ((*mask->raw8())[20 * 12 + 10], 255);
  EXPECT_EQ((*mask->raw8())[4 * 12 + 3], 0);
  image_keeper* ants = e->ivc().antsImageKeeper();
  ASSERT_TRUE(ants && ants->raw8());
  EXPECT_EQ((*ants->raw8())[5 * 12 + 3], 255);  // a corner of the outline
  EXPECT_EQ((*ants->raw8())[10 * 12 + 6], 0);   // inside
  // The crop cuts the mask with the image.
  e->setBandCorners(3, 5, 10, 20);
  e->setBandShown(true);
  e->doDrawAction(17);
  ASSERT_TRUE(e->ivc().maskImageKeeper());
  EXPECT_EQ(e->ivc().maskImageKeeper()->width(), 8);
  EXPECT_EQ(e->ivc().maskImageKeeper()->height(), 16);
  for (std::uint8_t v : *e->ivc().maskImageKeeper()->raw8()) ASSERT_EQ(v, 255);
  // Painting the selection with no band shown paints nothing; the main window's killSelection
  // takes a shown band away.
  e->doAction("paintSelection");
  e->setBandShown(true);
  main->setCurrentEditorWindow(e);
  main->doAction("killSelection");
  EXPECT_FALSE(e->bandShown());
  e->imageKeeper()->clearTouched();
}

TEST_F(EditorWindow, EditSelectionMakesAMaskCropsAndPaintsIntoTheMask) {
  image_keeper* k = pictureKeeper(40, 30);
  editor_window* e = showing(k);
  pf::Menu& menu = main->menu();
  // Edit > Selection > Add Band to Mask.
  e->setBandCorners(5, 4, 24, 19);
  e->setBandShown(true);
  ASSERT_TRUE(menu.choose(2545));
  image_keeper* mask = e->ivc().maskImageKeeper();
  ASSERT_TRUE(mask && mask->raw8());
  EXPECT_EQ((*mask->raw8())[4 * 40 + 5], 255);
  EXPECT_EQ((*mask->raw8())[19 * 40 + 24], 255);
  EXPECT_EQ((*mask->raw8())[3 * 40 + 5], 0);
  EXPECT_TRUE(e->ivc().antsImageKeeper());
  // Crop to Band cuts the image and its mask.
  e->setBandCorners(0, 0, 14, 9);
  e->setBandShown(true);
  ASSERT_TRUE(menu.choose(2547));
  settle();
  EXPECT_EQ(k->width(), 15);
  EXPECT_EQ(k->height(), 10);
  EXPECT_EQ(pixelOf(*k, 14, 9), colourAt(14, 9));
  EXPECT_EQ(main->infoBarText(1539)->text(), "untitled 15x10x24");
  ASSERT_TRUE(e->ivc().maskImageKeeper());
  EXPECT_EQ(e->ivc().maskImageKeeper()->width(), 15);
  EXPECT_EQ((*e->ivc().maskImageKeeper()->raw8())[4 * 15 + 5], 255);
  EXPECT_EQ((*e->ivc().maskImageKeeper()->raw8())[3 * 15 + 5], 0);
  // Clear Band takes a band away and leaves the mask.
  e->setBandCorners(1, 1, 8, 8);
  e->setBandShown(true);
  ASSERT_TRUE(menu.choose(2551));
  EXPECT_FALSE(e->bandShown());
  EXPECT_TRUE(e->ivc().maskImageKeeper());
  // With Mask Editing on, Paint Selection selects the band instead of painting the picture.
  ASSERT_TRUE(menu.choose(2541));
  ASSERT_TRUE(_maskOn);
  const Bytes before = *k->raw24();
  e->setBandCorners(0, 0, 2, 2);
  e->setBandShown(true);
  ASSERT_TRUE(menu.choose(2549));
  settle();
  EXPECT_EQ(*k->raw24(), before);
  EXPECT_EQ((*e->ivc().maskImageKeeper()->raw8())[0], 255);
  EXPECT_EQ((*e->ivc().maskImageKeeper()->raw8())[2 * 15 + 2], 255);
  ASSERT_TRUE(menu.choose(2541));
  EXPECT_FALSE(_maskOn);
  k->clearTouched();
}

TEST_F(EditorWindow, MirrorAndTurnRunInlineAndArriveWithTheirDelivery) {
  installRoutine(RoutineId::mirror, fakeMirror);
  image_keeper* k = pictureKeeper(6, 4);
  editor_window* e = showing(k);
  e->doDrawAction(200);
  // The result comes with the task's event; the window may even close first.
  settle();
  EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(5, 0));
  EXPECT_TRUE(k->isTouched());
  EXPECT_EQ(e->ivc().surface().pixel(0, 0), colourAt(5, 0));
  e->doDrawAction(201);
  e->close();
  settle();
  EXPECT_TRUE(editors().empty());
}

TEST_F(EditorWindow, AWindowClosedBeforeItsRedrawLeavesNothingBehind) {
  editor_window* e = showing(pictureKeeper(64, 48));
  std::size_t before = pendingEventCount();
  e->onResize();  // posts the deferred redraw
  EXPECT_EQ(pendingEventCount(), before + 1);
  delete e;
  settle();
  EXPECT_TRUE(editors().empty());
}

TEST_F(EditorWindow, SaveTakesFileSavesChoiceForAnUntitledImage) {
  editor_window* e = showing(pictureKeeper(20, 10));
  std::string out = dir.file("saved.png");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", std::nullopt);
    EXPECT_TRUE(e->toolBar()->press(28674));
  }
  EXPECT_EQ(e->imageKeeper()->fileName(), "");
}

TEST_F(EditorWindow, SaveAsGivesTheImageItsNewNameAndCountsItAsSaved) {
  ZazFileFormat* dialog = nullptr;
  shellServices().saveFormatDialog = [&](ImageLink& image) { dialog = openSaveFormatDialog(keeperOf(&image)); };
  editor_window* e = openThroughMenu(writeImage("shown.png", "40x30"));
  ASSERT_TRUE(e && e->imageKeeper());
  image_keeper* k = e->imageKeeper();
  k->touch();
  const std::string saved = dir.file("saved as.png");
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", saved);
    main->doAction("saveAs");  // File > Save As...
  }
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->formatList().selectedText(), "PNG");
  EXPECT_TRUE(dialog->onCommand(ZazFileFormat::kOk));
  settle();
  EXPECT_TRUE(pf::fileExists(saved));
  EXPECT_EQ(k->fileName(), saved);
  EXPECT_FALSE(k->isTouched()) << "the file holds the picture shown";
  EXPECT_EQ(e->title(), saved);
  EXPECT_EQ(main->infoBarText(1539)->text(), saved + " 40x30x48");  // the gradient has 16-bit samples
  {
    pf::test::Prompts prompts;  // closing asks nothing: every question would fail the test
    e->doAction("close");
    settle();
  }
  EXPECT_TRUE(editors().empty());

  // An edit while the dialog is open is not in the file: the image stays modified.
  e = openThroughMenu(saved);
  ASSERT_TRUE(e && e->imageKeeper());
  e->imageKeeper()->touch();
  const std::string second = dir.file("second.png");
  dialog = nullptr;
  {
    pf::test::Prompts prompts;
    prompts.saveFile("Save image...", second);
    main->doAction("saveAs");
  }
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(e->imageKeeper()->raw48());
  (*e->imageKeeper()->mutableRaw48())[0] ^= 0xffff;
  e->imageKeeper()->touch();
  EXPECT_TRUE(dialog->onCommand(ZazFileFormat::kOk));
  settle();
  EXPECT_TRUE(pf::fileExists(second));
  EXPECT_TRUE(e->imageKeeper()->isTouched());
  std::string modified;
  shellServices().imageModifiedDialog = [&](std::shared_ptr<ImageLink>, const std::string&, const std::string& line2,
                                            const std::string&) { modified = line2; };
  e->doAction("close");
  settle();
  EXPECT_EQ(modified, second) << "the edit after the save is offered for saving";
}

TEST_F(EditorWindow, AFileThatDoesNotLoadLeavesTheEditorUsable) {
  std::string path = dir.file("broken.png");
  ASSERT_TRUE(pf::writeFileAtomic(path, "\x89PNG\r\n\x1a\nnot really"));
  editor_window* e = nullptr;
  {
    pf::test::Prompts prompts;
    prompts.openFile("Open...", path);
    main->doAction("editorWindow");
    e = current();
    ASSERT_TRUE(e);
    pf::test::pump([&] { return pendingEventCount() == 0 && runningTasks() == 0; }, 3000);
    settle();
  }
  // The loader's placeholder (a cross) shows in a frame fitted to it.
  ASSERT_TRUE(e->imageKeeper());
  EXPECT_EQ(e->imageKeeper()->width(), 256);
  EXPECT_TRUE(e->imageKeeper()->hasColourPlane());
  EXPECT_EQ(e->clientCanvas().size(), (pf::Size{274, 274}));
  EXPECT_EQ(editors().size(), 1u);
}

TEST_F(EditorWindow, PictureAtHalfSize) {
  std::string path = writeImage("picture.png", "400x300");
  editor_window* e = openThroughMenu(path);
  ASSERT_TRUE(e);
  e->zoomCombo()->select(3);  // "50%"
  settle();
  EXPECT_EQ(e->zoomCombo()->text(), "50%");
  EXPECT_EQ(e->ivc().rect().size(), (pf::Size{200, 150}));
  EXPECT_TRUE(pf::test::snapshot(*e, kBuildFolder + "/editor_window.png"));
}

TEST_F(EditorWindow, TheScriptsCropCountsRowsFromTheTop) {
  image_keeper* k = pictureKeeper(40, 30);
  editor_window* e = showing(k);
  EXPECT_FALSE(e->setBand(0, 0, std::nan(""), 5));
  EXPECT_EQ(k->width(), 40);
  // Rows 2..11 from the top are rows 18..27 from the bottom; the far corner is limited to the image.
  ASSERT_TRUE(e->setBand(5, 2, 1e9, 11));
  EXPECT_EQ(k->width(), 35);
  EXPECT_EQ(k->height(), 10);
  EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(5, 18));
  k->clearTouched();
}

TEST_F(EditorWindow, AMinimizedEditorShowsItsImageAsTheIcon) {
  editor_window* e = showing(pictureKeeper(40, 30));
  e->minimize();
  pf::test::pump([&] { return e->isMinimized(); }, 1000);
  // Nothing to compare with but that it draws without trouble; and a pen from a palette.
  e->updateMinimizedIcon(0);
  e->setPenNumber(1);  // the same: nothing
  e->setPenNumber(7);
  EXPECT_EQ(e->penNumber(), 7);
  EXPECT_EQ(e->penRed(), 255);  // no palette: the colour stays
  e->restore();
}

// A 6000 × 4000 image: its frame keeps the top edge it opened with and fits the screen below it, so
// the main window's menu bar above stays uncovered and the frame's title bar stays on the screen.
TEST_F(EditorWindow, ALargeImagesFrameFitsTheScreenBelowItsTopEdge) {
  std::string path = writeImage("huge.png", "6000x4000");
  editor_window* e = openThroughMenu(path);
  ASSERT_TRUE(e && e->verticalScrollBar());
  const pf::Rect area = pf::availableArea(), frame = e->rect();
  EXPECT_EQ(frame.top(), editor_window::defaultFramingSpec().top()) << "the top edge stays";
  EXPECT_GE(frame.x, area.x);
  EXPECT_GE(frame.y, area.y);
  EXPECT_LE(frame.right(), area.right());
  EXPECT_LE(frame.top(), area.top());
  EXPECT_GT(frame.width, area.width - 20) << "as wide as the screen allows";
  // Above the main window's client lie its menu bar and tool bar.
  EXPECT_LE(frame.top(), main->clientRectFor(main->rect()).top()) << "the main window's menus lie above the editor";
}
