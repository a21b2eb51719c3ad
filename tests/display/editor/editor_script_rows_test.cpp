// The EditorWindow rows as a script reaches them: a run on a thread of its own whose every call and
// `new` is served on the presentation thread through the script events, completing once no task
// runs, as the script window's runs are served.
#include "display/editor/editor_script_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/event_handlers.h"
#include "core/idle_completions.h"
#include "core/options.h"
#include "core/status.h"
#include "editor_fixture.h"
#include "script/event_broker.h"
#include "script/keeper_rows.h"
#include "script/methods.h"
#include "script/program.h"
#include "support/temp_dir.h"

using namespace k5;
using k5::test::colourAt;
using k5::test::pictureKeeper;

namespace {

struct ScriptRun {
  std::string result;
  std::unique_ptr<ZazProgram> program;
  // The integer variable of that name, -1 when the run left none.
  int integer(const std::string& name) {
    ZazToken* t = program->findVariable(name);
    return t ? t->intValue : -1;
  }
};

class EditorRows : public k5::test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    installImageKeeperRows();
    installEditorWindowRows();
    if (_options) _options->set("multitasking", 1L);
  }

  // Runs the script on its own thread while this one serves its requests, as a script window's run.
  ScriptRun run(const std::string& source) {
    ScriptRun out;
    out.program = std::make_unique<ZazProgram>(source);
    out.program->setBroker(&broker);
    out.program->setRunControl(&runState);
    out.program->keepVariablesAfterRun(true);
    std::atomic<bool> ended{false};
    std::int32_t task = _exec->getID();
    std::thread script([&] {
      out.result = out.program->runCode(task);
      ended = true;
    });
    bool finished = pf::test::pump([&] { return ended.load(); });
    if (!finished) _exec->doneID(task);  // wakes a run stuck on a call, so the thread can be joined
    pf::test::pump([&] { return ended.load(); });
    script.join();
    _exec->doneID(task);
    EXPECT_TRUE(finished) << source;
    settle();
    return out;
  }
  // The newest editor, the target of "EditorWindow".
  editor_window* newest() {
    std::vector<editor_window*> all = editors();
    return all.empty() ? nullptr : all.front();
  }
  editor_window* showing(image_keeper* keeper) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(keeper, 0);
    settle();
    return e;
  }

  // As a script window's run has them.
  ScriptRunState runState{[](std::int32_t id) { return _exec && _exec->isValidID(id); }};
  EventBroker broker{runState};
  k5test::TempDir dir{true};
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

pf::Colour pixelOf(const image_keeper& k, int x, int y) {
  const std::uint8_t* p = k.raw24()->data() + (static_cast<std::size_t>(y) * k.width() + x) * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(EditorRows, CropTakesWidthAndHeightAndCropBySizeTheSecondCorner) {
  // On a 6 × 6 picture; script rows count from the top, so script row y is stored row 5 - y. The
  // stored origin of the result is (x, row) of the picture.
  struct Case {
    const char* call;
    int width, height, x, row;
  } cases[] = {
      {"crop(3, 2, 2, 1)", 2, 1, 3, 3},        // (3, 2) to (4, 2)
      {"cropBySize(3, 2, 2, 1)", 2, 2, 2, 3},  // (3, 2) to (2, 1): either corner first
      {"cropBySize(10, -4, 4, 3)", 2, 4, 4, 2},  // corners limited to the image
      {"crop(0, 0, 2147483647, 2147483647)", 6, 6, 0, 0},  // a size past the integer limits does not wrap
      {"crop(1, 1, 0, 0)", 2, 2, 0, 4},        // (1, 1) to (0, 0)
      {"cropBySize(2, 2, 2, 2)", 1, 1, 2, 3},
  };
  for (const Case& c : cases) {
    editor_window* e = showing(pictureKeeper(6, 6));
    ScriptRun r = run(std::string("EditorWindow.") + c.call + ";");
    EXPECT_EQ(r.result, "done") << c.call;
    image_keeper* k = e->imageKeeper();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->width(), c.width) << c.call;
    EXPECT_EQ(k->height(), c.height) << c.call;
    if (k->width() == c.width && k->height() == c.height) {
      EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(c.x, c.row)) << c.call;
      EXPECT_EQ(pixelOf(*k, c.width - 1, c.height - 1), colourAt(c.x + c.width - 1, c.row + c.height - 1)) << c.call;
    }
    EXPECT_FALSE(e->bandShown()) << c.call;  // the crop used the band and let it go
    delete e;
    settle();
  }
}

TEST_F(EditorRows, RowsThatNeedTheImageFailOnAnEditorWithoutOne) {
  editor_window* e = editor_window::create();
  settle();
  ASSERT_FALSE(e->imageKeeper());
  for (const char* call : {"EditorWindow.load(\"x.png\");", "EditorWindow.crop(0, 0, 1, 1);",
                           "EditorWindow.cropBySize(0, 0, 1, 1);", "n = EditorWindow.imageKeeper().width();",
                           "n = EditorWindow.copyOfImageKeeper().width();"}) {
    ScriptRun r = run(call);
    EXPECT_TRUE(endsWith(r.result, "Editor Window did not have an image keeper.")) << call << "\n" << r.result;
  }
  // The rows that act on the canvas alone do nothing there, and the run goes on.
  ScriptRun r = run("EditorWindow.setZoom(300); EditorWindow.rotateClockwise(); EditorWindow.mirrorVertical(); "
              "EditorWindow.showAlpha(); EditorWindow.pick(); EditorWindow.put(); n = 1;");
  EXPECT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("n"), 1);
  EXPECT_EQ(e->ivc().zoomLevel(), 3.0f);
  EXPECT_FALSE(e->imageKeeper());
  // Wrong argument letters are the dispatcher's: no row of that name takes them.
  r = run("EditorWindow.crop(1, 2, 3);");
  EXPECT_TRUE(endsWith(r.result, "Arguments do not match any for 'crop'.")) << r.result;
  r = run("EditorWindow.setZoom(\"200\");");
  EXPECT_TRUE(endsWith(r.result, "Arguments do not match any for 'setZoom'.")) << r.result;
}

TEST_F(EditorRows, ImageKeeperRowsShareTheShownImageOrCopyIt) {
  editor_window* e = showing(pictureKeeper(5, 3));
  image_keeper* shown = e->imageKeeper();
  // Script variables are never targets: a keeper is reached through the editor showing it.
  _library->setItemName(e, "first");
  ScriptRun r = run(
      "w = first.imageKeeper().width(); h = first.imageKeeper().height();"
      "c = first.copyOfImageKeeper(); second = new EditorWindow; second.setImageKeeper(c);"
      "second.imageKeeper().blank(); red = first.imageKeeper().pixelRed(4, 0); copied = second.imageKeeper().pixelRed(4, 0);");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("w"), 5);
  EXPECT_EQ(r.integer("h"), 3);
  EXPECT_EQ(r.integer("red"), colourAt(4, 2).red);  // the copy's blank left the shown image alone
  EXPECT_EQ(r.integer("copied"), 0);
  EXPECT_EQ(e->imageKeeper(), shown);
  delete newest();
  settle();

  // setImageKeeper shows the given keeper: the same one, or a copy made by the script.
  r = run("a = first.imageKeeper(); w = new EditorWindow; w.setImageKeeper(a); same = w.imageKeeper().width();");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("same"), 5);
  EXPECT_EQ(newest()->imageKeeper(), shown);
  r = run("EditorWindow.setImageKeeper(EditorWindow.copyOfImageKeeper()); n = EditorWindow.imageKeeper().height();");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("n"), 3);
  ASSERT_TRUE(newest()->imageKeeper());
  EXPECT_NE(newest()->imageKeeper(), shown);
  EXPECT_EQ(pixelOf(*newest()->imageKeeper(), 4, 2), colourAt(4, 2));
  EXPECT_EQ(e->imageKeeper(), shown);
}

TEST_F(EditorRows, NamedEditorsAreReachedAfterOthersOpened) {
  ScriptRun r = run("w = new EditorWindow; x = new EditorWindow; w.setZoom(200); EditorWindow.setZoom(50);");
  ASSERT_EQ(r.result, "done");
  std::vector<editor_window*> all = editors();
  ASSERT_EQ(all.size(), 2u);
  // Newest first: x, then w.
  EXPECT_EQ(all[1]->ivc().zoomLevel(), 2.0f);
  EXPECT_EQ(all[0]->ivc().zoomLevel(), 0.5f);
  ASSERT_TRUE(all[1]->zoomCombo());
  EXPECT_EQ(all[1]->zoomCombo()->text(), "200%");
  // The object name stays with its window after yet another opens.
  r = run("y = new EditorWindow; w.setZoom(400);");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(all[1]->ivc().zoomLevel(), 4.0f);
  EXPECT_EQ(newest()->ivc().zoomLevel(), 1.0f);
}

TEST_F(EditorRows, LoadCompletesOnlyWhenTheImageIsThere) {
  std::string path = dir.file("gradient.png");
  ASSERT_EQ(std::system(("/usr/bin/convert -size 2000x1500 gradient:red-blue " + path).c_str()), 0);
  // The next statement is served only once the load has ended: it reads the loaded pixels. (The
  // image is large enough that a call completed early would be served well before the load ends.)
  ScriptRun r = run("w = new EditorWindow; w.load(\"" + path + "\"); width = w.imageKeeper().width(); red = "
              "w.imageKeeper().pixelRed(0, 0); blue = w.imageKeeper().pixelBlue(0, 1499);");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("width"), 2000);
  EXPECT_GT(r.integer("red"), 240);  // the top row is red
  EXPECT_GT(r.integer("blue"), 240);
  EXPECT_EQ(runningTasks(), 0);
  EXPECT_EQ(queuedIdleCompletions(), 0u);
  editor_window* e = newest();
  ASSERT_TRUE(e && e->imageKeeper());
  EXPECT_FALSE(e->imageKeeper()->isQZ());
  EXPECT_TRUE(e->verticalScrollBar());  // laid out for the image, as File > Open does

  // A file that cannot be read ends the load too; the call completes and the run goes on.
  r = run("EditorWindow.load(\"" + dir.file("missing.png") + "\"); n = 1;");
  EXPECT_EQ(r.result, "done");
  EXPECT_EQ(r.integer("n"), 1);
  EXPECT_EQ(runningTasks(), 0);
}

TEST_F(EditorRows, CanvasRowsTurnMirrorShowAndMakeWindows) {
  editor_window* e = showing(pictureKeeper(3, 2));
  ScriptRun r = run("EditorWindow.rotateClockwise();");
  ASSERT_EQ(r.result, "done");
  image_keeper* k = e->imageKeeper();
  ASSERT_EQ(k->width(), 2);
  ASSERT_EQ(k->height(), 3);
  run("EditorWindow.rotateCounterClockwise(); EditorWindow.mirrorHorizontal();");
  ASSERT_EQ(k->width(), 3);
  EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(0, 1));  // about the horizontal axis: rows swapped
  run("EditorWindow.mirrorHorizontal(); EditorWindow.mirrorVertical();");
  EXPECT_EQ(pixelOf(*k, 0, 0), colourAt(2, 0));  // about the vertical axis: columns swapped

  run("EditorWindow.showAlpha();");
  EXPECT_EQ(e->ivc().imageShown(), 0);
  run("EditorWindow.showImage();");
  EXPECT_EQ(e->ivc().imageShown(), 1);

  // shadow: a new window on the same image; clone: on a copy of it.
  r = run("EditorWindow.shadow();");
  ASSERT_EQ(r.result, "done");
  ASSERT_EQ(editors().size(), 2u);
  EXPECT_EQ(newest()->imageKeeper(), k);
  delete newest();
  settle();
  run("EditorWindow.clone();");
  ASSERT_EQ(editors().size(), 2u);
  editor_window* clone = newest();
  ASSERT_NE(clone->imageKeeper(), k);
  EXPECT_EQ(pixelOf(*clone->imageKeeper(), 2, 1), pixelOf(*k, 2, 1));

  // pick on one editor, put on another: the picked pixels are copied into the other's own keeper.
  delete clone;
  settle();
  r = run("EditorWindow.pick();");
  ASSERT_EQ(r.result, "done");
  image_keeper* blank = pictureKeeper(3, 2);
  std::fill(blank->mutableRaw24()->begin(), blank->mutableRaw24()->end(), std::uint8_t{0});
  editor_window* target = showing(blank);
  r = run("EditorWindow.put();");
  ASSERT_EQ(r.result, "done");
  EXPECT_EQ(target->imageKeeper(), blank);
  EXPECT_EQ(pixelOf(*blank, 2, 1), pixelOf(*k, 2, 1));
  EXPECT_EQ(pixelOf(*blank, 0, 0), pixelOf(*k, 0, 0));
}
