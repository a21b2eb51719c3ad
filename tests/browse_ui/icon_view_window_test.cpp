// The thumbnail grid as a window: its drawing, bars, menu, pointer and prompts, offscreen.
#include <gtest/gtest.h>

#include "browse/icon_view.h"
#include "browse/icon_menu.h"
#include "core/paths.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"
#include "support/browse_support.h"

using namespace k5;

namespace {

// Also the base of the view's menu ids: the row at offset 16 is command 8717.
constexpr int kViewId = 8701;

// Tests build their view as a local with the frame as its parent, so the view is destroyed before
// the fixture's frame.
class IconViewWindow : public k5test::BrowseTest {
 protected:
  pf::Frame frame{1, nullptr, {10, 10, 700, 640}, "grid"};

  // A point inside the thumbnail box of a screen cell.
  static pf::Point inBox(const ZazIconView& v, int r, int c, int dx = 70, int dy = 70) {
    // The cell is worked out from the view's height at this moment, so a point taken before a
    // resize no longer fits after it. The default offsets of 70 and 70 aim at the middle of the
    // box.
    CellGeometry g = cellGeometry(v.metrics(), v.size().height, r, c);
    return {g.x0 + dx, g.yB + dy};
  }
};

}  // namespace

TEST_F(IconViewWindow, TwelvePicturesOfEveryShapeDrawInTheirCells) {
  std::vector<std::string> paths;
  // An ASSERT inside a lambda returns from the lambda alone: a failed write marks the test as
  // failed, but the pictures after it are still written.
  auto picture = [&](const std::string& name, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    paths.push_back(dir.file(name));
    ASSERT_TRUE(k5test::writePpm(paths.back(), w, h, rgb));
  };
  // List order decides the cell. With four columns item n sits in row n / 4, column n % 4, so
  // these four fill row 0 and the broken file, item 5, lands in row 1, column 1.
  picture("a_wide.ppm", 300, 100, 200, 30, 30);
  picture("b_tall.ppm", 100, 300, 30, 200, 30);
  picture("c_thin.ppm", 1, 1000, 30, 30, 200);
  picture("d_square.ppm", 64, 64, 250, 200, 0);
  std::vector<std::uint8_t> grey(40 * 30, 120);
  paths.push_back(dir.file("e_palette.pgm"));
  ASSERT_TRUE(k5test::writePgm(paths.back(), 40, 30, grey));
  paths.push_back(dir.file("f_broken.jpg"));
  // The length is given because the literal is taken with its closing zero: four bytes and eleven
  // characters make 15, and the zero is the sixteenth.
  ASSERT_TRUE(pf::writeFileAtomic(paths.back(), std::string("\xFF\xD8\xFF\xE0 not really", 16)));
  for (int i = 0; i < 6; ++i) picture("g" + std::to_string(i) + ".ppm", 20 + 30 * i, 90, static_cast<std::uint8_t>(40 * i), 100, 160);

  ZazIconView view(kViewId, &frame, &frame);
  view.initializePart();
  frame.show();
  view.show();
  // onResize is called by hand so that the columns are laid out for 640 by 576 before the list
  // arrives, without waiting for a resize event.
  view.setRect({0, 0, 640, 576});
  view.onResize();
  view.setContent(listOf(paths));
  view.content().item(3).setSelected(true);
  view.refreshContents(0);
  // The pixels below can be judged only after the thumbnail loads have come in and the view has
  // painted, hence the drain first and the pump after it.
  drain();
  pf::test::pump(50);
  EXPECT_EQ(view.layout().columns, 4);
  ASSERT_TRUE(pf::test::snapshot(view, pf::currentFolder() + "/icon_view.png"));

  const pf::Bitmap& s = view.surface();
  auto at = [&](pf::Point p) { return s.pixel(p.x, p.y); };
  // The wide picture fills its box's width, centred upright: its middle and nothing above it.
  EXPECT_EQ(at(inBox(view, 0, 0)), (pf::Colour{200, 30, 30}));
  // With the middle at 70 the box is about 140 across. A 3:1 picture filling that width is about
  // 47 high and covers roughly 47 to 93, so 130 lies above it.
  EXPECT_EQ(at(inBox(view, 0, 0, 70, 130)), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(at(inBox(view, 0, 1)), (pf::Colour{30, 200, 30}));
  // The same sum turned on its side: the tall picture covers roughly 47 to 93 across, and 10 is
  // left of it.
  EXPECT_EQ(at(inBox(view, 0, 1, 10, 70)), (pf::Colour{255, 255, 255}));
  // Scaled to a height of 140, a 1 x 1000 picture would be 0.14 pixels wide; rounding that to
  // nothing would leave this point white.
  EXPECT_EQ(at(inBox(view, 0, 2, 70, 70)), (pf::Colour{30, 30, 200}));  // one pixel wide, at the centre
  // Small pictures are enlarged to the box: at its own 64 pixels, centred, this one would begin
  // near 38 and leave the corner at 5, 5 white.
  EXPECT_EQ(at(inBox(view, 0, 3, 5, 5)), (pf::Colour{250, 200, 0}));
  EXPECT_EQ(at(inBox(view, 1, 0)), (pf::Colour{120, 120, 120}));
  // The broken file shows the cross: dark on its diagonal, white off it.
  EXPECT_NE(at(inBox(view, 1, 1, 70, 70)), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(at(inBox(view, 1, 1, 70, 20)), (pf::Colour{255, 255, 255}));
  // The selected item's label is inverted: black under its text.
  CellGeometry selectedCell = cellGeometry(view.metrics(), 576, 0, 3), plainCell = cellGeometry(view.metrics(), 576, 0, 2);
  // Both bands are scanned along the same single row, at y + 2. The limits are loose because
  // strokes of the label's text may cross that row, in white on the inverted band and in black on
  // the plain one.
  int black = 0, plainBlack = 0;
  for (int x = selectedCell.labelBand.x; x < selectedCell.labelBand.right(); ++x)
    if (s.pixel(x, selectedCell.labelBand.y + 2) == pf::Colour{0, 0, 0}) ++black;
  for (int x = plainCell.labelBand.x; x < plainCell.labelBand.right(); ++x)
    if (s.pixel(x, plainCell.labelBand.y + 2) == pf::Colour{0, 0, 0}) ++plainBlack;
  EXPECT_GT(black, 30);
  EXPECT_LT(plainBlack, 5);
  // Labels stay inside their band: the gap between cells is white.
  EXPECT_EQ(s.pixel(plainCell.labelBand.right() + 2, plainCell.labelBand.y + 8), (pf::Colour{255, 255, 255}));
}

// No rectangle is set here, so the bars are checked against the size the view is built with, 512
// by 384.
TEST_F(IconViewWindow, BarsScrollTheGridAndTheMenuIsTheTable) {
  ZazIconView view(kViewId, &frame, &frame);
  view.initializePart();
  ASSERT_NE(view.verticalBar(), nullptr);
  EXPECT_EQ(view.verticalBar()->id(), 1601);
  EXPECT_EQ(view.horizontalBar()->id(), 1600);
  // The bar is 18 wide at the right edge and starts at 18, leaving the corner strip to the
  // horizontal bar.
  EXPECT_EQ(view.verticalBar()->rect(), (pf::Rect{512 - 18, 18, 18, 384 - 18}));
  view.setContent(listOf(pictures(30)));
  view.refreshContents(0);
  EXPECT_EQ(view.verticalBar()->rangeEnd(), 10);
  // The slider counts rows, not pixels, and the grid follows within the call: position 2 puts row
  // 2 at the top.
  view.verticalBar()->moveSliderTo(2);
  EXPECT_EQ(view.topRow(), 2);

  pf::PopupMenu& menu = view.popUpMenu();
  for (const IconMenuRow& row : iconMenuRows()) {
    // This must be an ASSERT: the text is read only from an item known to exist. Separators are
    // checked for presence and not for a label.
    ASSERT_TRUE(menu.hasItem(kViewId + row.offset)) << row.offset;
    if (row.kind != IconMenuRow::Kind::Separator) {
      EXPECT_EQ(menu.itemText(kViewId + row.offset), row.label);
    }
  }
  EXPECT_EQ(menu.itemText(kViewId + 57), "Advanced Brower...");
  EXPECT_FALSE(menu.isItemEnabled(kViewId + 12));
  EXPECT_FALSE(menu.isItemChecked(kViewId + 16));
  EXPECT_FALSE(menu.isItemChecked(kViewId + 17));
  view.doAction("beDirectory");
  EXPECT_TRUE(menu.isItemEnabled(kViewId + 12));
  ASSERT_NE(view.bitmapProvider(), nullptr);
  EXPECT_EQ(view.bitmapProvider()->kind, 257);

  // The menu button brings the menu up; its choice comes back as the view's command.
  {
    // The choice has to be queued before the menu comes up, because dispatchContextMenu returns
    // only after the choice has been carried out: the mode is read straight afterwards with no
    // pump.
    pf::test::Prompts prompts;
    prompts.popup(kViewId + 16);
    EXPECT_TRUE(view.dispatchContextMenu(inBox(view, 0, 0)));
  }
  EXPECT_EQ(view.showUsingMode(), "name");
  EXPECT_TRUE(menu.isItemChecked(kViewId + 16));
  EXPECT_FALSE(menu.isItemChecked(kViewId + 17));
  EXPECT_FALSE(view.dispatchCommand(kViewId + 99));
}

TEST_F(IconViewWindow, DraggingCapturesThePointerAndOpenAllAsksPastTwenty) {
  int opened = 0;
  // The hook counts instead of opening an editor. It refers to a local, so it is good only while
  // this test runs.
  browseLinks().openEditor = [&](const std::string&) { ++opened; };
  ZazIconView view(kViewId, &frame, &frame);
  view.initializePart();
  frame.show();
  view.show();
  view.setContent(listOf(pictures(21)));
  view.refreshContents(0);
  pf::test::mouse(view, pf::MouseEvent::Kind::Press, 1, inBox(view, 0, 0));
  EXPECT_TRUE(view.capturesPointer());
  // With the button held, the thumbnails the pointer passes over join the selection: the pressed
  // one, its neighbour and the one below make three. The release at 3, 3 adds none and ends the
  // capture.
  pf::test::mouse(view, pf::MouseEvent::Kind::Move, 0, inBox(view, 0, 1));
  pf::test::mouse(view, pf::MouseEvent::Kind::Move, 0, inBox(view, 1, 1));
  pf::test::mouse(view, pf::MouseEvent::Kind::Release, 1, {3, 3});
  EXPECT_FALSE(view.capturesPointer());
  EXPECT_EQ(view.content().numSelected(), 3);

  // Twenty-one is one past the limit. The refusal is for the whole request, not a cut to the first
  // twenty, so opened stays 0 until one item is deselected.
  for (int i = 0; i < 21; ++i) view.content().item(i).setSelected(true);
  {
    pf::test::Prompts prompts;
    prompts.message("Open All Error", pf::Answer::Ok);
    view.selected("openAll", 0);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0], "message: Open All Error: Too many files selected; please select 20 or less.");
  }
  EXPECT_EQ(opened, 0);
  view.content().item(20).setSelected(false);
  view.selected("openAll", 0);
  EXPECT_EQ(opened, 20);
}

// A double click as the window system delivers it (press, release, double click, release) opens the
// picture and leaves its selection as it was, also in a browser's grid, where a press on a selected
// thumbnail waits to see whether it becomes a drag.
TEST_F(IconViewWindow, ADoubleClickOpensAndLeavesTheSelection) {
  std::vector<std::string> opened;
  browseLinks().openEditor = [&](const std::string& path) { opened.push_back(path); };
  ZazIconView view(kViewId, &frame, &frame);
  view.initializePart();
  view.doAction("beDirectory");
  frame.show();
  view.show();
  view.setContent(listOf(pictures(6)));
  view.refreshContents(0);
  view.content().item(1).setSelected(true);
  // Thumbnail 0 starts unselected and thumbnail 1 selected, so both starting states are tried, and
  // index == 1 is the right answer each time. The size check catches a picture opened twice.
  for (int index : {0, 1}) {
    pf::test::mouse(view, pf::MouseEvent::Kind::DoubleClick, 1, inBox(view, 0, index));
    EXPECT_EQ(view.content().item(index).selected(), index == 1) << index;
    EXPECT_FALSE(view.capturesPointer());
    ASSERT_EQ(opened.size(), static_cast<std::size_t>(index + 1));
    EXPECT_EQ(opened.back(), view.content().path(index));
  }
  EXPECT_EQ(view.content().numSelected(), 1);
}

TEST_F(IconViewWindow, TheWheelScrollsAndAShortFolderAfterAScrolledLongOneShowsItsPictures) {
  auto folder = [&](const std::string& name, int n, std::uint8_t red) {
    const std::string path = dir.file(name);
    // EXPECT is used because ASSERT needs a function returning void, and this lambda returns the
    // path.
    EXPECT_TRUE(pf::makeFolder(path));
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(k5test::writePpm(path + "/p" + std::to_string(100 + i) + ".ppm", 8, 8,
                                   std::vector<std::uint8_t>(8 * 8 * 3, red)));
    return path;
  };
  // Sixty pictures at four across make 15 rows, three make one. The fill goes into all three
  // channels, giving greys of 40 and 200 that tell the folders apart.
  const std::string longFolder = folder("long", 60, 40), shortFolder = folder("short", 3, 200);
  ZazIconView view(kViewId, &frame, &frame);
  view.initializePart();
  frame.show();
  view.show();
  view.setRect({0, 0, 640, 576});
  view.onResize();
  view.setSoleSourceDirectory(longFolder);
  drain();
  ASSERT_EQ(view.content().count(), 60);
  ASSERT_EQ(view.layout().columns, 4);

  // Over the pictures, not over a bar: a notch is a row, away from the user is up.
  pf::test::wheel(view, inBox(view, 1, 1), -3);
  EXPECT_EQ(view.topRow(), 3);
  EXPECT_EQ(view.verticalBar()->sliderPosition(), 3);
  pf::test::wheel(view, inBox(view, 1, 1), 1);
  EXPECT_EQ(view.topRow(), 2);
  pf::test::wheel(view, inBox(view, 0, 0), 10);
  EXPECT_EQ(view.topRow(), 0) << "the top stops the wheel";

  // A rescan comes back where the grid was.
  view.verticalBar()->moveSliderTo(5);
  // Without this the check after the rescan could pass on a grid that had not scrolled.
  ASSERT_EQ(view.topRow(), 5);
  view.refreshNow();
  drain();
  EXPECT_EQ(view.topRow(), 5);

  view.verticalBar()->moveSliderTo(view.verticalBar()->rangeEnd());
  // The grid has to be well past the short folder's single row: a top row carried over from the
  // long folder would leave the view blank.
  ASSERT_GT(view.topRow(), 10);
  view.setSoleSourceDirectory(shortFolder);
  drain();
  pf::test::pump(20);
  ASSERT_EQ(view.content().count(), 3);
  EXPECT_EQ(view.topRow(), 0);
  EXPECT_EQ(view.verticalBar()->sliderPosition(), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(view.surface().pixel(inBox(view, 0, c).x, inBox(view, 0, c).y), (pf::Colour{200, 200, 200})) << c;
}
