// The layer's scroll bars, typed combination boxes, tool-bar button states and frame sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/toolbar.h"

namespace {

// Keeps the event names in the order they arrive, repeats included, so tests can check counts and
// sequences as well as presence.
struct Recorder {
  std::vector<std::string> events;
  pf::Window::Observer observer() {
    return [this](pf::Window&, const std::string& event) { events.push_back(event); };
  }
};

}  // namespace

TEST(FrameControls, ScrollBarsKeepTheSliderWhereTheVisibleUnitsFit) {
  pf::Frame frame(1, nullptr, {10, 10, 300, 200}, "t");
  pf::Canvas client(2, &frame, {0, 0, 300, 200});
  pf::ScrollBar bar(5701, &client, {282, 18, 18, 182}, pf::ScrollBar::Orientation::Vertical);
  EXPECT_TRUE(bar.isVertical());
  EXPECT_EQ(bar.rect(), (pf::Rect{282, 18, 18, 182}));
  bar.setScrollableRange(0, 999);
  bar.setVisibleCount(300);
  // The last position is 999 - 300 + 1 = 700, where units 700 to 999 fill the view. Moves beyond
  // either end are held at 700 and 0.
  EXPECT_EQ(bar.sliderEnd(), 700);
  bar.moveSliderTo(5000);
  EXPECT_EQ(bar.sliderPosition(), 700);
  bar.moveSliderTo(-3);
  EXPECT_EQ(bar.sliderPosition(), 0);

  Recorder r;
  bar.attach(r.observer());
  // Notification starts only now, so the two clamped moves above are not among the recorded
  // events.
  bar.enableNotification();
  bar.lineBy(2);
  EXPECT_EQ(bar.sliderPosition(), 2);
  bar.pageBy(1);
  EXPECT_EQ(bar.sliderPosition(), 302);  // a page is the visible count
  // Five pages from 302 would reach 1802; the slider stops at 700.
  bar.pageBy(5);
  EXPECT_EQ(bar.sliderPosition(), 700);
  // The count fits one event for each step that moves the slider: 1 and 2 by lines, 302 by the
  // single page, then 602 and 700. The remaining pages move nothing and tell nothing.
  EXPECT_EQ(r.events.size(), 5u);  // the last page moved the slider only once
  EXPECT_EQ(r.events.front(), "scrolled");

  // Everything visible: the slider cannot move; a shrinking range pulls it back.
  bar.setVisibleCount(2000);
  // 999 - 2000 + 1 is negative, so the end is held at 0, and the slider, last at 700, is pulled
  // back without a call to move it.
  EXPECT_EQ(bar.sliderEnd(), 0);
  EXPECT_EQ(bar.sliderPosition(), 0);
  pf::ScrollBar across(5702, &client, {50, 0, 232, 18}, pf::ScrollBar::Orientation::Horizontal);
  EXPECT_FALSE(across.isVertical());
  across.setScrollableRange(0, 2000000000);
  across.setVisibleCount(282);
  across.moveSliderTo(2000000000);
  // The same rule on a range close to the limit of a 32-bit int: 2000000000 - 282 + 1.
  EXPECT_EQ(across.sliderPosition(), 2000000000 - 281);
}

TEST(FrameControls, TypedTextCountsOnEnterOrWhenTheEntryIsLeft) {
  pf::Frame frame(1, nullptr, {10, 10, 300, 200}, "t");
  pf::Canvas client(2, &frame, {0, 0, 300, 200});
  frame.setClient(&client);
  bool active = false;
  // Once set, the flag stays set, whatever events follow the activation.
  frame.attach([&](pf::Window&, const std::string& e) { active = active || e == "activated"; });
  frame.enableNotification();
  frame.show();
  frame.raise();
  // The entry is later left by moving the focus, which needs an active window; without one the
  // rest would prove nothing.
  ASSERT_TRUE(pf::test::pump([&] { return active; }, 1000));
  pf::ComboBox combo(6522, &client, {10, -100, 93, 270}, pf::ComboBox::Entry::Typed);
  pf::PushButton other(3, &client, {150, 10, 60, 26}, "Other");
  EXPECT_TRUE(combo.isTyped());
  combo.setEntryLimit(8);
  for (const char* t : {"10%", "100%", "1600%"}) combo.addItem(t);
  combo.setText("100%");
  EXPECT_EQ(combo.text(), "100%");
  EXPECT_EQ(combo.count(), 3);

  Recorder r;
  combo.attach(r.observer());
  combo.enableNotification();
  // Typing ends with Enter unless the second argument is false.
  combo.type("150");
  EXPECT_EQ(combo.text(), "150");
  // Three keystrokes change the entry; only Enter makes the text count.
  EXPECT_EQ(r.events, (std::vector<std::string>{"changed", "valueChanged", "changed", "valueChanged", "changed",
                                                "valueChanged", "entered"}));
  EXPECT_EQ(combo.count(), 3);  // typed text never becomes an entry of the list

  r.events.clear();
  // Of twelve characters the limit of 8 keeps the first eight. Without Enter the last event is
  // still a change, not "entered".
  combo.type("123456789012", false);
  EXPECT_EQ(combo.text(), "12345678");
  EXPECT_EQ(r.events.back(), "valueChanged");
  // Moving the focus to the button is what leaves the entry, and that alone must count the text as
  // Enter does.
  other.setFocus();
  pf::test::pump(20);

  EXPECT_EQ(r.events.back(), "entered");

  r.events.clear();
  combo.select(2);
  EXPECT_EQ(combo.text(), "1600%");
  EXPECT_EQ(r.events.front(), "changed");
  // Choosing from the list reports a selection besides the change of text, which typing did not.
  EXPECT_NE(std::find(r.events.begin(), r.events.end(), "selectionChanged"), r.events.end());

  // A list-only box is as it was: its text is the chosen entry.
  pf::ComboBox list(7, &client, {10, 10, 93, 100});
  EXPECT_FALSE(list.isTyped());
  list.addItem("A");
  list.select(0);
  EXPECT_EQ(list.text(), "A");
}

TEST(FrameControls, ToolBarButtonsCanBeSwitchedOff) {
  pf::Frame frame(1, nullptr, {10, 10, 300, 200}, "t");
  pf::Canvas client(2, &frame);
  frame.setClient(&client);
  pf::ToolBar bar(6500, frame);
  frame.addToolBar(bar, pf::Frame::Side::Above);
  std::vector<int> commands;
  pf::CommandHandler handler([&](int id) {
    commands.push_back(id);
    return true;
  });
  frame.addHandler(&handler);
  bar.addButton(28673, pf::Bitmap::resource(28673), "Open");
  bar.addButton(28685, pf::Bitmap{}, "Copy into");
  bar.disableButton(28685);
  EXPECT_TRUE(bar.isButtonEnabled(28673));
  EXPECT_FALSE(bar.isButtonEnabled(28685));
  // An id that was never added is answered with false, like a button switched off.
  EXPECT_FALSE(bar.isButtonEnabled(1));
  EXPECT_FALSE(bar.press(28685));
  EXPECT_TRUE(bar.press(28673));
  // Pressing the disabled button returned false and also sent no command, so only the other id has
  // arrived.
  EXPECT_EQ(commands, (std::vector<int>{28673}));
  bar.enableButton(28685);
  EXPECT_TRUE(bar.press(28685));
  // The handler is destroyed before the frame, being declared after it, so the frame must let go
  // of it first.
  frame.removeHandler(&handler);
}

TEST(FrameControls, FramesKnowTheSizeForAClientAndTheirStates) {
  pf::Frame frame(1, nullptr, {103, 309, 466, 306}, "t");
  pf::Canvas client(32776, &frame);
  frame.setClient(&client);
  pf::ToolBar bar(6500, frame);
  frame.addToolBar(bar, pf::Frame::Side::Above);
  bar.addButton(28673, pf::Bitmap::resource(28673), "Open");
  frame.show();
  pf::test::pump(20);
  pf::Size c = client.size();
  EXPECT_GT(frame.size().height, c.height);  // the tool bar is above the client
  // The two conversions must undo each other with the tool bar counted in; the resize to a 318 x
  // 218 client below then proves them on a size the frame did not have.
  EXPECT_EQ(frame.frameSizeFor(c), frame.size());
  EXPECT_EQ(frame.clientSizeFor(frame.size()), c);
  pf::Size wanted{318, 218};
  pf::Size s = frame.frameSizeFor(wanted);
  frame.resize(s);
  pf::test::pump(20);
  EXPECT_EQ(client.size(), wanted);

  Recorder r;
  frame.attach(r.observer());
  frame.enableNotification();
  frame.minimize();
  // The window system may take a while to change the state, so the test waits up to a second and
  // checks the result separately.
  pf::test::pump([&] { return frame.isMinimized(); }, 1000);
  EXPECT_TRUE(frame.isMinimized());
  frame.restore();
  pf::test::pump([&] { return !frame.isMinimized(); }, 1000);
  EXPECT_FALSE(frame.isMinimized());
  EXPECT_NE(std::find(r.events.begin(), r.events.end(), "minimized"), r.events.end());
  EXPECT_NE(std::find(r.events.begin(), r.events.end(), "restored"), r.events.end());
}

TEST(FrameControls, FramesTellWhenTheyAreActivatedOrTakeTheFocus) {
  pf::Frame one(1, nullptr, {10, 300, 200, 150}, "one");
  pf::Frame two(2, nullptr, {300, 300, 200, 150}, "two");
  pf::Canvas c1(3, &one), c2(4, &two);
  one.setClient(&c1);
  two.setClient(&c2);
  pf::PushButton b1(5, &c1, {10, 10, 60, 26}, "a"), b2(6, &c2, {10, 10, 60, 26}, "b");
  Recorder r1, r2;
  one.attach(r1.observer());
  two.attach(r2.observer());
  one.enableNotification();
  two.enableNotification();
  one.show();
  two.show();
  one.raise();
  auto has = [](const Recorder& r, const char* event) {
    return std::find(r.events.begin(), r.events.end(), event) != r.events.end();
  };
  // The first frame has to be active before the second is raised, so that raising the second is a
  // real change.
  pf::test::pump([&] { return has(r1, "activated"); }, 1000);
  EXPECT_NE(std::find(r1.events.begin(), r1.events.end(), "activated"), r1.events.end());
  two.raise();
  // The focus goes to a button inside the client, yet the frame around it is the one expected to
  // tell "focusGained".
  b2.setFocus();
  pf::test::pump([&] { return has(r2, "activated") && has(r2, "focusGained"); }, 1000);
  EXPECT_NE(std::find(r2.events.begin(), r2.events.end(), "activated"), r2.events.end());
  EXPECT_NE(std::find(r2.events.begin(), r2.events.end(), "focusGained"), r2.events.end());
}
