// Drops onto thumbnail grids as the window system hands them over: what a drag of the program's own
// thumbnails carries, with Shift and Ctrl, from this process or another.
#include <gtest/gtest.h>
#include <unistd.h>

#include "browse/drag_drop.h"
#include "browse/icon_view.h"
#include "core/paths.h"
#include "database/transferer.h"
#include "platform/ui/frame.h"
#include "support/browse_support.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

class DropWindow : public k5test::BrowseTest {
 protected:
  pf::Frame frame{1, nullptr, {10, 10, 1000, 640}, "grids"};
  pf::DragData dragOf(const ZazIconView& source, std::int64_t pid) {
    DragItems items{pid, source.bitmapProvider()->kind, {}};
    for (int i = 0; i < source.content().count(); ++i)
      if (source.content().item(i).selected()) items.paths.emplace_back(source.content().pathView(i));
    pf::DragData data;
    data.formats[kDragItemsType] = encodeDragItems(items);
    data.formats["text/uri-list"] = uriList(items.paths);
    return data;
  }
};

}  // namespace

TEST_F(DropWindow, ShiftDropOntoAnotherFolderQueuesMovesOnceAndStrangersAreRefused) {
  k5test::TempDir queues, a, b;
  transferer t(queues.path());
  ZazIconView source(8701, &frame, &frame, {0, 0, 480, 600}), target(8702, &frame, &frame, {490, 0, 480, 600}),
      unset(8703, &frame, &frame, {0, 0, 100, 100});
  for (ZazIconView* v : {&source, &target, &unset}) v->doAction("beDirectory");
  source.setSoleSourceDirectory(a.path());
  target.setSoleSourceDirectory(b.path());
  drain();
  auto list = std::make_unique<ZazFileList>();
  for (const char* name : {"x.jpg", "y.jpg"}) list->add(fullName(a.path(), name));
  source.setContent(std::move(list));
  source.content().item(0).setSelected(true);

  // Another process's items are outside drops: the grid does nothing with them.
  dragState() = DragState{&source, true};
  EXPECT_FALSE(target.onDrop(dragOf(source, ::getpid() + 1), {false, true}));
  EXPECT_TRUE(t.entries().empty());

  EXPECT_TRUE(target.onDrop(dragOf(source, ::getpid()), {false, true}));
  ASSERT_EQ(t.entries().size(), 1u);
  EXPECT_EQ(t.entries()[0].kind, TransferKind::Move);
  EXPECT_EQ(t.entries()[0].target, fullName(b.path(), "x.jpg"));
  EXPECT_EQ(source.content().count(), 1);
  EXPECT_EQ(target.content().count(), 1);
  // The drag's other items find the drop handled.
  source.content().item(0).setSelected(true);
  EXPECT_FALSE(target.onDrop(dragOf(source, ::getpid()), {false, true}));
  EXPECT_EQ(t.entries().size(), 1u);

  // A directory grid with no folder refuses, saying why; a drop onto the own grid queues nothing.
  dragState() = DragState{&source, true};
  EXPECT_FALSE(unset.onDrop(dragOf(source, ::getpid()), {true, false}));
  EXPECT_EQ(unset.content().count(), 0);
  dragState() = DragState{&source, true};
  EXPECT_FALSE(source.onDrop(dragOf(source, ::getpid()), {false, true}));
  EXPECT_EQ(t.entries().size(), 1u);
  dragState() = DragState{};
}
