// Drops onto image view canvases as the window system hands them over: thumbnails dragged off a grid
// with the right button, another program's files, and canvases dragged onto canvases; a modified
// image is asked about before a drop replaces it.
#include <gtest/gtest.h>

#include "browse/canvas_drops.h"
#include "browse/drag_drop.h"
#include "browse/icon_view.h"
#include "display/canvas/canvas_drag.h"
#include "display/canvas/image_view_canvas.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"

using namespace k5;
using K = pf::MouseEvent::Kind;

namespace {

class CanvasDrop : public k5test::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    options.set("allowCanvasDrop", 1L);
    options.set("allowCanvasDrag", 1L);
    installCanvasDrops();
    frame.show();
  }
  void TearDown() override {
    pf::test::dragRunner() = {};
    dragState() = DragState{};
    BrowseTest::TearDown();
  }
  // A keeper of w × h pixels of one grey.
  static image_keeper* picture(int w, int h, std::uint8_t grey) {
    auto* k = new image_keeper;
    k->setWidth(w);
    k->setHeight(h);
    k->setRaw24(newPlane8(static_cast<std::size_t>(w) * h * 3, grey));
    return k;
  }
  // What the drag started by a right-button move over the window carries (the drag itself runs
  // `during`, as the window system would run the drop while the drag lasts).
  template <class During>
  void rightDrag(pf::Window& source, pf::Point from, During during) {
    pf::test::dragRunner() = [&](pf::Window&, const pf::DragData& data) {
      ++drags;
      during(data);
      return pf::DragOperation::Copy;
    };
    const int before = drags;
    pf::test::mouse(source, K::Press, 2, from);
    pf::test::mouse(source, K::Move, 0, {from.x + 2, from.y});  // within the drag distance: not yet
    EXPECT_EQ(drags, before);
    pf::test::mouse(source, K::Move, 0, {from.x + 10, from.y + 3});
    pf::test::dragRunner() = {};
  }
  pf::Frame frame{1, nullptr, {10, 10, 1000, 640}, "drops"};
  int drags = 0;
};

pf::Point inFirstCell(const ZazIconView& v) {
  CellGeometry g = cellGeometry(v.metrics(), v.size().height, 0, 0);
  return {g.x0 + 70, g.yB + 70};
}

}  // namespace

TEST_F(CanvasDrop, AThumbnailOnAModifiedImageAsksFirstAndCancelKeepsTheImage) {
  std::vector<std::string> paths = pictures(2);
  ZazIconView grid(8701, &frame, &frame, {0, 0, 480, 600});
  grid.doAction("beAdvanced");
  grid.setContent(listOf(paths));
  grid.refreshContents(0);
  image_view_canvas canvas(7200, &frame, &frame, {500, 100, 300, 300});
  canvas.initializePart();
  image_keeper* edited = picture(30, 20, 90);
  edited->setFileName(dir.file("edited.ppm"));
  edited->touch();
  canvas.setImageKeeper(edited, 0);
  // A small view of the same image (the main window's info bar has two) keeps no changes in reach.
  image_view_canvas cell(7201, &frame, &frame, {820, 100, 70, 70});
  cell.setIs7070(1);
  cell.setIsReadOnly(1);
  cell.setImageKeeper(edited, 0);

  // Cancel: the image and its changes stay; the drop is not taken.
  rightDrag(grid, inFirstCell(grid), [&](const pf::DragData& data) {
    EXPECT_TRUE(canvasDragHooks().enter(canvas, data));
    pf::test::Prompts prompts;
    prompts.message("Image Modified", pf::Answer::Cancel);
    EXPECT_FALSE(canvasDragHooks().drop(canvas, data, {}));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_NE(prompts.asked()[0].find(dir.file("edited.ppm")), std::string::npos) << prompts.asked()[0];
  });
  EXPECT_EQ(drags, 1);
  EXPECT_TRUE(grid.content().item(0).selected()) << "the right button drags the thumbnail under it";
  EXPECT_EQ(canvas.boundKeeper(), edited);
  EXPECT_TRUE(edited->isTouched());

  // Dismiss: the changes go and the thumbnail's file loads in the image's place.
  rightDrag(grid, inFirstCell(grid), [&](const pf::DragData& data) {
    pf::test::Prompts prompts;
    prompts.message("Image Modified", pf::Answer::No);
    EXPECT_TRUE(canvasDragHooks().drop(canvas, data, {}));
  });
  EXPECT_EQ(drags, 2);
  ASSERT_NE(canvas.boundKeeper(), nullptr);
  EXPECT_NE(canvas.boundKeeper(), edited);
  drain();
  EXPECT_EQ(canvas.boundKeeper()->fileName(), paths[0]);
  EXPECT_EQ(canvas.boundKeeper()->width(), 4);
  EXPECT_FALSE(canvas.boundKeeper()->isTouched());
  EXPECT_EQ(dragState().sourceGrid, nullptr) << "the drop ends the drag";

  // An unmodified image is replaced without a question.
  rightDrag(grid, inFirstCell(grid), [&](const pf::DragData& data) { EXPECT_TRUE(canvasDragHooks().drop(canvas, data, {})); });
  drain();
  EXPECT_EQ(canvas.boundKeeper()->fileName(), paths[0]);

  // Save: the modified image is written to its file before the drop replaces it.
  canvas.boundKeeper()->setFileName(dir.file("saved.png"));
  canvas.boundKeeper()->setFileFormatName("PNG");
  canvas.boundKeeper()->touch();
  rightDrag(grid, inFirstCell(grid), [&](const pf::DragData& data) {
    pf::test::Prompts prompts;
    prompts.message("Image Modified", pf::Answer::Yes);
    EXPECT_TRUE(canvasDragHooks().drop(canvas, data, {}));
  });
  drain();
  EXPECT_TRUE(pf::fileExists(dir.file("saved.png")));
  EXPECT_EQ(canvas.boundKeeper()->fileName(), paths[0]);

  // A thumbnail whose file has gone (a batched move performed since) loads nothing: the board says so.
  forsoka board;
  ASSERT_TRUE(pf::removeFile(paths[0]));
  image_keeper* shown = canvas.boundKeeper();
  rightDrag(grid, inFirstCell(grid), [&](const pf::DragData& data) { EXPECT_FALSE(canvasDragHooks().drop(canvas, data, {})); });
  EXPECT_EQ(canvas.boundKeeper(), shown);
  ASSERT_FALSE(board.lines().empty());
  EXPECT_EQ(board.lines().back().text, "The dropped file is not there: " + paths[0]);
}

TEST_F(CanvasDrop, TheRightButtonReleasedInPlaceOpensTheMenuAndStartsNoDrag) {
  ZazIconView grid(8701, &frame, &frame, {0, 0, 480, 600});
  grid.doAction("beDirectory");
  grid.setContent(listOf(pictures(3)));
  grid.refreshContents(0);
  pf::test::dragRunner() = [&](pf::Window&, const pf::DragData&) {
    ++drags;
    return pf::DragOperation::None;
  };
  {
    pf::test::Prompts prompts;
    prompts.popup(0);
    pf::test::mouse(grid, K::Press, 2, inFirstCell(grid));
    EXPECT_EQ(prompts.asked().size(), 0u) << "the menu waits for the release";
    pf::test::mouse(grid, K::Move, 0, {inFirstCell(grid).x + 1, inFirstCell(grid).y});
    pf::test::mouse(grid, K::Release, 2, inFirstCell(grid));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].rfind("popup:", 0), 0u);
  }
  EXPECT_EQ(drags, 0);
  EXPECT_EQ(grid.content().numSelected(), 0);
  // Over empty space there is nothing to drag; a release away from the press is no click either.
  pf::test::mouse(grid, K::Press, 2, {400, 20});
  pf::test::mouse(grid, K::Move, 0, {420, 40});
  pf::test::mouse(grid, K::Release, 2, {420, 40});
  EXPECT_EQ(drags, 0);
}

TEST_F(CanvasDrop, OtherProgramsFilesAndCanvasesOntoCanvases) {
  std::vector<std::string> paths = pictures(1);
  image_view_canvas a(7201, &frame, &frame, {0, 0, 200, 200}), b(7202, &frame, &frame, {210, 0, 200, 200}),
      empty(7203, &frame, &frame, {420, 0, 200, 200}), preview(7204, &frame, &frame, {630, 0, 70, 70});
  for (image_view_canvas* c : {&a, &b, &empty, &preview}) c->initializePart();
  preview.setIs7070(1);
  preview.setIsReadOnly(1);
  image_keeper* aImage = picture(100, 80, 10);
  a.setImageKeeper(aImage, 0);
  b.setImageKeeper(picture(200, 100, 20), 0);
  auto* blank = new image_keeper;
  blank->beQZ(false);
  empty.setImageKeeper(blank, 0);

  // Another program's URI list: its regular files only; a folder alone is refused at once.
  pf::DragData folderOnly, files;
  folderOnly.formats["text/uri-list"] = uriList({dir.path()});
  files.formats["text/uri-list"] = uriList({dir.path(), paths[0]});
  EXPECT_FALSE(canvasDragHooks().enter(empty, folderOnly));
  EXPECT_FALSE(canvasDragHooks().enter(preview, files)) << "a read-only canvas takes no drops";
  EXPECT_FALSE(canvasDragHooks().drop(preview, files, {}));
  EXPECT_TRUE(canvasDragHooks().enter(empty, files));
  EXPECT_TRUE(canvasDragHooks().drop(empty, files, {}));
  drain();
  EXPECT_EQ(empty.boundKeeper()->fileName(), paths[0]);

  // A 100 × 80 selection onto a 200 × 100 image lands centred, at (50, 10), with nothing around it.
  auto* mask = new image_keeper;
  mask->setWidth(100);
  mask->setHeight(80);
  mask->setRaw8(newPlane8(100 * 80, 0));
  (*mask->mutableRaw8())[0] = 255;                // (0, 0)
  (*mask->mutableRaw8())[79 * 100 + 99] = 255;    // (99, 79)
  a.setMaskImageKeeper(mask);
  image_keeper* bImage = b.boundKeeper();
  rightDrag(a, {50, 50}, [&](const pf::DragData& data) {
    EXPECT_TRUE(canvasDragHooks().enter(b, data));
    EXPECT_FALSE(canvasDragHooks().drop(a, data, {true, false})) << "onto itself";
    EXPECT_TRUE(canvasDragHooks().drop(b, data, {true, false}));
  });
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(b.boundKeeper(), bImage) << "a selection onto an image keeps the image";
  ASSERT_NE(b.maskImageKeeper(), nullptr);
  ASSERT_EQ(b.maskImageKeeper()->width(), 200);
  ASSERT_EQ(b.maskImageKeeper()->height(), 100);
  const Bytes& m = *b.maskImageKeeper()->raw8();
  EXPECT_EQ(m[10 * 200 + 50], 255);
  EXPECT_EQ(m[89 * 200 + 149], 255);
  EXPECT_EQ(std::count(m.begin(), m.end(), 255), 2);
  ASSERT_NE(b.antsImageKeeper(), nullptr) << "the ants are figured for the new mask";

  // Without a selection: linked the image is shared, copied it is a clone of its own.
  a.setMaskImageKeeper(nullptr);
  rightDrag(a, {50, 50}, [&](const pf::DragData& data) { EXPECT_TRUE(canvasDragHooks().drop(empty, data, {true, true})); });
  EXPECT_EQ(empty.boundKeeper(), aImage);
  rightDrag(a, {50, 50}, [&](const pf::DragData& data) {
    EXPECT_FALSE(canvasDragHooks().drop(empty, data, {true, true})) << "it shows that image already";
    EXPECT_TRUE(canvasDragHooks().drop(b, data, {true, false}));
  });
  ASSERT_NE(b.boundKeeper(), aImage);
  EXPECT_EQ(b.boundKeeper()->width(), 100);
  EXPECT_EQ(b.maskImageKeeper(), nullptr) << "the old selection goes with the old image";

  // A drag from a read-only canvas does not start.
  preview.setImageKeeper(picture(10, 10, 1), 0);
  const int before = drags;
  pf::test::dragRunner() = [&](pf::Window&, const pf::DragData&) {
    ++drags;
    return pf::DragOperation::None;
  };
  pf::test::mouse(preview, K::Press, 2, {5, 5});
  pf::test::mouse(preview, K::Move, 0, {30, 30});
  EXPECT_EQ(drags, before);
}
