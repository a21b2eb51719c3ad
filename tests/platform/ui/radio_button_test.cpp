// Radio buttons in explicit groups, offscreen.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

namespace {

TEST(RadioButtons, OneSelectedInEachGroupOfTheParent) {
  pf::Frame frame{1, nullptr, {10, 10, 400, 300}, "t"};
  pf::Canvas client{2, &frame, {0, 0, 400, 300}};
  pf::Canvas other{3, &client, {200, 0, 200, 300}};
  frame.setClient(&client);
  pf::RadioButton a(10, &client, {10, 10, 120, 24}, "A"), b(11, &client, {10, 40, 120, 24}, "B");
  pf::RadioButton c(12, &client, {10, 70, 120, 24}, "C", 1);
  // D is in the same default group as A and B, so its parent is the one thing that sets it apart
  // from them. C shares their parent but passes group 1.
  pf::RadioButton elsewhere(13, &other, {10, 10, 120, 24}, "D");
  int changes = 0;
  b.attach([&](pf::Window&, const std::string& e) { changes += e == "selectionChanged"; });
  b.enableNotification();

  EXPECT_FALSE(a.isSelected() || b.isSelected());
  c.select();
  elsewhere.select();
  a.select();
  b.click();
  EXPECT_FALSE(a.isSelected()) << "selecting one deselects the others of its group";
  EXPECT_TRUE(b.isSelected());
  EXPECT_TRUE(c.isSelected()) << "another group is not touched";
  EXPECT_TRUE(elsewhere.isSelected()) << "nor are buttons of another parent";
  b.click();
  EXPECT_TRUE(b.isSelected()) << "a click on the selected button leaves it selected";
  a.select();
  EXPECT_FALSE(b.isSelected());
  // B changed twice: its first click selected it and the later a.select() deselected it. The click
  // on B while it was already selected adds nothing.
  EXPECT_EQ(changes, 2);
  a.deselect();
  EXPECT_FALSE(a.isSelected() || b.isSelected()) << "the program may leave a group with none selected";
  // B is already deselected here, so a click that got through would show as a selection.
  b.setEnabled(false);
  b.click();
  EXPECT_FALSE(b.isSelected());
  EXPECT_EQ(b.text(), "B");
  EXPECT_EQ(c.group(), 1);
}

}  // namespace
