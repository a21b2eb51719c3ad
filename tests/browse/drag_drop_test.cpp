// Drag and drop without windows: which drops do what, the mask offsets, what a drag carries, and
// thumbnails dropped onto directory grids.
#include "browse/drag_drop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "browse/icon_view_core.h"
#include "core/paths.h"
#include "database/transferer.h"
#include "platform/os/files.h"
#include "support/browse_support.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::BrowseTest;
using k5test::RecordingView;
using P = ZazBitmapProvider;

namespace {

// The grid kinds and kCanvas have the lowest bit set. kCanvasNoDrop is kCanvas without it (0x4000
// against 0x4001), and the table below expects that bit to decide whether a canvas takes a drop.
constexpr int kDirectory = 0x101, kVirtual = 0x201, kAdvanced = 0x401, kLone = 0x801, kCanvas = 0x4001,
              kCanvasNoDrop = 0x4000, kColour = 0x200000;

}  // namespace

// The first flag alone leaves a copy a copy; together with the second it turns a move into a link.
TEST(DragDrop, OperationFromTheHeldKeys) {
  EXPECT_EQ(operationFor(false, false), DropOperation::Copy);
  EXPECT_EQ(operationFor(true, false), DropOperation::Copy);
  EXPECT_EQ(operationFor(false, true), DropOperation::Move);
  EXPECT_EQ(operationFor(true, true), DropOperation::Link);
}

// A row hands one context to dropDecision and compares the action, the queue flag and the refusal
// text. Most contexts differ from a base by a field or two, so a failing row points at one rule.
// share and askFirst have no column and are checked after the loop.
TEST(DragDrop, DecisionTable) {
  struct Case {
    const char* what;
    DropContext context;
    DropAction action;
    bool queue;
    const char* refusal;
  };
  // The folders default to two different ones, which keeps the own-folder rule out of rows about
  // something else. The target folder comes before the source folder.
  auto thumbs = [](int target, DropOperation op, std::string targetFolder = "/b", std::string sourceFolder = "/a") {
    DropContext c;
    c.sourceKind = kDirectory;
    c.targetKind = target;
    c.source = DragSource::Thumbnails;
    c.operation = op;
    c.sourceFolder = std::move(sourceFolder);
    c.targetFolder = std::move(targetFolder);
    return c;
  };
  auto canvas = [](DropOperation op) {
    DropContext c;
    c.sourceKind = kCanvas;
    c.targetKind = kCanvas;
    c.source = DragSource::Canvas;
    c.operation = op;
    return c;
  };
  // The folders still differ here, so the Nothing expected for this move can come from sameWindow
  // alone.
  DropContext same = thumbs(kDirectory, DropOperation::Move);
  same.sameWindow = true;
  DropContext modified;
  modified.targetKind = kCanvas;
  modified.source = DragSource::Thumbnails;
  modified.pathLength = 9;
  modified.targetModified = true;
  DropContext load = modified;
  load.targetModified = false;
  DropContext oneChar = load;
  oneChar.pathLength = 1;
  DropContext noDrop = load;
  noDrop.targetKind = kCanvasNoDrop;
  DropContext outsideOnGrid = thumbs(kDirectory, DropOperation::Copy);
  outsideOnGrid.source = DragSource::Outside;
  // Carrying a selection over needs a mask at the source and an image at the target. maskOnEmpty
  // has just the mask and falls back to the whole image.
  DropContext selection = canvas(DropOperation::Copy);
  selection.sourceHasMask = selection.targetHasImage = true;
  DropContext maskOnEmpty = canvas(DropOperation::Copy);
  maskOnEmpty.sourceHasMask = true;
  DropContext sameImage = canvas(DropOperation::Link);
  sameImage.sameImage = true;
  DropContext colour;
  colour.sourceKind = colour.targetKind = kColour;
  colour.source = DragSource::Colour;
  DropContext colourOnCanvas = colour;
  colourOnCanvas.targetKind = kCanvas;
  colourOnCanvas.pathLength = 0;
  DropContext thumbOnColour = load;
  thumbOnColour.targetKind = kColour;

  // The queue flag is true in two rows, copy and move onto a directory grid that has a folder,
  // where files are transferred as well as thumbnails. "/a/" against "/a" shows that a trailing
  // slash does not make another folder. An empty target folder brings the refusal text for a
  // directory grid, while virtual, advanced and lone grids take the drop without one.
  const Case cases[] = {
      {"move onto a directory grid", thumbs(kDirectory, DropOperation::Move), DropAction::Thumbnails, true, ""},
      {"copy onto a directory grid", thumbs(kDirectory, DropOperation::Copy), DropAction::Thumbnails, true, ""},
      {"link of thumbnails", thumbs(kDirectory, DropOperation::Link), DropAction::Nothing, false, ""},
      {"onto a directory grid without a folder", thumbs(kDirectory, DropOperation::Move, ""), DropAction::Nothing, false,
       "Choose a folder first"},
      {"onto the own folder", thumbs(kDirectory, DropOperation::Move, "/a/", "/a"), DropAction::Nothing, false, ""},
      {"onto the own grid", same, DropAction::Nothing, false, ""},
      {"onto a virtual folder grid", thumbs(kVirtual, DropOperation::Move, ""), DropAction::Thumbnails, false, ""},
      {"onto an advanced grid", thumbs(kAdvanced, DropOperation::Copy, ""), DropAction::Thumbnails, false, ""},
      {"onto a lone grid", thumbs(kLone, DropOperation::Copy, ""), DropAction::Thumbnails, false, ""},
      {"another program's files onto a grid", outsideOnGrid, DropAction::Nothing, false, ""},
      {"a thumbnail onto a canvas", load, DropAction::LoadImage, false, ""},
      {"onto a modified canvas", modified, DropAction::AskThenLoadImage, false, ""},
      {"a one-character path", oneChar, DropAction::Nothing, false, ""},
      {"onto a canvas that takes no drops", noDrop, DropAction::Nothing, false, ""},
      {"a canvas linked", canvas(DropOperation::Link), DropAction::CanvasImage, false, ""},
      {"a canvas copied", canvas(DropOperation::Copy), DropAction::CanvasImage, false, ""},
      {"a canvas moved (it offers copy and link)", canvas(DropOperation::Move), DropAction::Nothing, false, ""},
      {"a selection onto an image", selection, DropAction::CanvasSelection, false, ""},
      {"a selection onto an empty canvas takes the image", maskOnEmpty, DropAction::CanvasImage, false, ""},
      {"onto a canvas showing the same image", sameImage, DropAction::Nothing, false, ""},
      {"a colour onto a colour button", colour, DropAction::Colour, false, ""},
      {"a colour onto a canvas", colourOnCanvas, DropAction::Nothing, false, ""},
      {"a thumbnail onto a colour button", thumbOnColour, DropAction::Nothing, false, ""},
  };
  for (const Case& c : cases) {
    DropDecision d = dropDecision(c.context);
    EXPECT_EQ(d.action, c.action) << c.what;
    EXPECT_EQ(d.queue, c.queue) << c.what;
    EXPECT_EQ(d.refusal, c.refusal) << c.what;
  }
  // Link and copy of a canvas both come out as CanvasImage; share is what tells them apart.
  EXPECT_TRUE(dropDecision(canvas(DropOperation::Link)).share);
  EXPECT_FALSE(dropDecision(canvas(DropOperation::Copy)).share);
  // Whatever replaces a modified image asks first; a selection carried over replaces nothing.
  DropContext canvasOnModified = canvas(DropOperation::Copy);
  canvasOnModified.targetModified = true;
  DropContext selectionOnModified = selection;
  selectionOnModified.targetModified = true;
  EXPECT_TRUE(dropDecision(modified).askFirst);
  EXPECT_FALSE(dropDecision(load).askFirst);
  EXPECT_TRUE(dropDecision(canvasOnModified).askFirst);
  EXPECT_FALSE(dropDecision(selectionOnModified).askFirst);
  // What a window refuses at once, before any drop.
  EXPECT_FALSE(acceptsAtEnter(kDirectory, DragSource::Canvas));
  // acceptsAtEnter gets the kind and the source but no DropContext, so folders, modification and
  // path length have to wait for dropDecision.
  EXPECT_FALSE(acceptsAtEnter(kColour, DragSource::Thumbnails));
  EXPECT_TRUE(acceptsAtEnter(kCanvas, DragSource::Outside));
  EXPECT_TRUE(P::isBrowserKind(kLone));
  EXPECT_FALSE(P::isBrowserKind(kCanvas));
}

// The offset is half of target minus mask. 100 - 201 is -101, which halves to -50 where rounding
// down would give -51; 80 - 103 is -23 and gives -11 rather than -12.
TEST(DragDrop, MaskOffsetsCentreTruncatingTowardZero) {
  struct Case {
    int tw, th, mw, mh;
    Offset expected;
  } cases[] = {
      {200, 100, 100, 80, {50, 10}},
      {201, 101, 100, 80, {50, 10}},    // odd: the half pixel is dropped
      {100, 80, 200, 100, {-50, -10}},  // a larger mask
      {100, 80, 201, 103, {-50, -11}},  // odd and negative: toward zero, not down
      {64, 64, 64, 64, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(centringOffset(c.tw, c.th, c.mw, c.mh), c.expected) << c.tw << "x" << c.th << " " << c.mw << "x" << c.mh;
}

TEST(DragDrop, ItemsAndUriListsRoundTripAnyBytes) {
  // Space, # and % have to be escaped in a URI, and the last name is not valid UTF-8, so paths
  // must be handled as bytes and not as text.
  std::vector<std::string> paths = {"/p/plain.jpg", "/p/with space.jpg", "/p/hash#1.jpg", "/p/100%.jpg",
                                    std::string("/p/\xff\xfe-latin1-\xe9.jpg")};
  DragItems items{static_cast<std::int64_t>(::getpid()), kDirectory, paths};
  std::string bytes = encodeDragItems(items);
  ASSERT_EQ(decodeDragItems(bytes), items);
  EXPECT_TRUE(fromThisProcess(items));
  DragItems other = items;
  other.pid = items.pid + 1;
  EXPECT_FALSE(fromThisProcess(*decodeDragItems(encodeDragItems(other)))) << "another process's items are outside drops";
  // The decoder wants the exact length: an empty buffer, a cut of even one byte and one byte too
  // many give no items instead of a partial list.
  for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(10), bytes.size() - 1})
    EXPECT_FALSE(decodeDragItems(bytes.substr(0, cut))) << "cut at " << cut;
  EXPECT_FALSE(decodeDragItems(bytes + "x"));

  std::string list = uriList(paths);
  EXPECT_NE(list.find("file:///p/with%20space.jpg\r\n"), std::string::npos);
  EXPECT_NE(list.find("hash%231.jpg"), std::string::npos);
  EXPECT_NE(list.find("100%25.jpg"), std::string::npos);
  EXPECT_EQ(pathsFromUriList(list), paths);

  // Three lines survive: localhost counts as this machine, file:/ with a single slash is accepted,
  // and the last line needs no line end. The others fall to being a comment, another host, another
  // scheme, an escaped line break or NUL, an invalid escape, or relative.jpg standing in the
  // host's place with no path after it.
  std::string hostile =
      "# a comment\r\n"
      "file://otherhost/p/remote.jpg\r\n"
      "file://localhost/p/local.jpg\r\n"
      "file:/p/short.jpg\r\n"
      "http://example.invalid/x.jpg\r\n"
      "file:///p/line%0Abreak.jpg\r\n"
      "file:///p/nul%00.jpg\r\n"
      "file:///p/bad%zz.jpg\r\n"
      "file://relative.jpg\r\n"
      "file:///p/last.jpg";
  EXPECT_EQ(pathsFromUriList(hostile), (std::vector<std::string>{"/p/local.jpg", "/p/short.jpg", "/p/last.jpg"}));
}

TEST_F(BrowseTest, ThumbnailsDroppedOntoADirectoryGridQueueMovesAndLeaveTheSource) {
  k5test::TempDir queues, a, b;
  // dropThumbnails is not given the transferer, yet its transfers show up in this one, so it has
  // to exist before the first drop.
  transferer t(queues.path());
  RecordingView source, target;
  source.doAction("beDirectory");
  target.doAction("beDirectory");
  source.setSoleSourceDirectory(a.path());
  target.setSoleSourceDirectory(b.path());
  // The scans of the two empty folders end here, before the source gets its list by hand.
  drain();
  auto list = std::make_unique<ZazFileList>();
  for (const char* name : {"x.jpg", "y.jpg", "z.jpg", "w.jpg"}) list->add(fullName(a.path(), name));
  source.setContent(std::move(list));
  // The grid keeps its own order (by name): w, x, y, z.
  for (int i = 0; i < source.content().count(); ++i)
    source.content().item(i).setSelected(source.content().pathView(i) != fullName(a.path(), "y.jpg"));

  // w, x and z go, and the return value counts the queued transfers. None of these files exists on
  // disk, so the drop itself does not need them.
  EXPECT_EQ(dropThumbnails(source, target, DropOperation::Move), 3);
  ASSERT_EQ(source.content().count(), 1);
  EXPECT_EQ(source.content().pathView(0), fullName(a.path(), "y.jpg"));
  ASSERT_EQ(target.content().count(), 3);
  EXPECT_EQ(target.content().pathView(0), fullName(a.path(), "z.jpg")) << "last to first, under their present paths";
  auto entries = t.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, TransferKind::Move);
  EXPECT_EQ(entries[0].source, fullName(a.path(), "z.jpg"));
  EXPECT_EQ(entries[0].target, fullName(b.path(), "z.jpg"));

  // A copy keeps the thumbnails, unselected; nothing is queued onto a grid with no folder.
  source.content().item(0).setSelected(true);
  // The copy is listed ahead of the three moves queued before it, which is why front() finds it
  // below.
  EXPECT_EQ(dropThumbnails(source, target, DropOperation::Copy), 1);
  EXPECT_EQ(source.content().count(), 1);
  EXPECT_FALSE(source.content().item(0).selected());
  EXPECT_EQ(t.entries().front().kind, TransferKind::Copy);
  EXPECT_EQ(t.entries().front().target, fullName(b.path(), "y.jpg"));
  RecordingView virtualGrid;
  virtualGrid.doAction("beVirtual");
  source.content().item(0).setSelected(true);
  // The thumbnail arrives in the virtual grid although 0 is returned, because no transfer was
  // queued. The source keeps its thumbnail even though the operation is Move.
  EXPECT_EQ(dropThumbnails(source, virtualGrid, DropOperation::Move), 0);
  EXPECT_EQ(virtualGrid.content().count(), 1);
  EXPECT_EQ(source.content().count(), 1) << "only a directory grid moves files";
  EXPECT_EQ(t.entries().size(), 4u);
}
