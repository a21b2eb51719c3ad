/*
 * Simulates drags over a canvas and checks when the outline marking it as a drop target is shown.
 * Two payloads of different types go with an enter hook that accepts just one of them, so
 * acceptance depends on the payload a test drags in. Each test builds its own drop site on the
 * shared canvas.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/drag.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

namespace {

struct DropEmphasis : ::testing::Test {
  pf::Frame frame{1, nullptr, {10, 10, 300, 200}, "t"};
  pf::Canvas canvas{2, &frame};
  pf::DragData thumbnails{{{"application/x-vorn-k5-items", "x"}}};
  pf::DragData colour{{{"text/plain", "red"}}};
  int leaves = 0;

  pf::DropSite::Hooks hooks(bool emphasis = true) {
    pf::DropSite::Hooks h;
    h.enter = [](const pf::DragData& d) { return d.has("application/x-vorn-k5-items"); };
    // The hook captures the fixture, so a site made from these hooks must not outlive it; sites
    // local to a test body keep to that.
    h.leave = [this] { ++leaves; };
    h.emphasis = emphasis;
    return h;
  }
  void SetUp() override {
    frame.setClient(&canvas);
    frame.show();
  }
};

TEST_F(DropEmphasis, AnAcceptedDragOutlinesTheWindowUntilItLeaves) {
  pf::DropSite site(canvas, hooks());
  EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
  ASSERT_TRUE(pf::test::dragEnter(canvas, thumbnails));
  EXPECT_TRUE(pf::test::dropEmphasisShown(canvas));
  EXPECT_TRUE(pf::test::snapshot(frame, pf::currentFolder() + "/drop_emphasis.png"));
  pf::test::dragLeave(canvas);
  EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
  EXPECT_EQ(leaves, 1);
  // The same drag again shows it again: showing and hiding pair up.
  ASSERT_TRUE(pf::test::dragEnter(canvas, thumbnails));
  EXPECT_TRUE(pf::test::dropEmphasisShown(canvas));
  pf::test::dragLeave(canvas);
  EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
}

TEST_F(DropEmphasis, ARefusedDragOrAWindowWithoutEmphasisShowsNone) {
  {
    // The block ends this site before the next one is made on the same canvas.
    pf::DropSite site(canvas, hooks());
    EXPECT_FALSE(pf::test::dragEnter(canvas, colour));
    EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
  }
  pf::DropSite site(canvas, hooks(false));
  EXPECT_TRUE(pf::test::dragEnter(canvas, thumbnails));
  EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
}

TEST_F(DropEmphasis, TheOutlineGoesWithItsSite) {
  {
    pf::DropSite site(canvas, hooks());
    // No leave is sent after this, so the end of the site alone has to remove the outline.
    ASSERT_TRUE(pf::test::dragEnter(canvas, thumbnails));
  }
  EXPECT_FALSE(pf::test::dropEmphasisShown(canvas));
}

}  // namespace
