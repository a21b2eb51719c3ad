#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/app.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/testing.h"
#include "platform/ui/viewport.h"

namespace {

struct Events {
  std::vector<std::string> seen;
  void watch(pf::Window& w) {
    w.attach([this](pf::Window&, const std::string& e) { seen.push_back(e); });
    w.enableNotification();
  }
  int count(const std::string& e) const { return static_cast<int>(std::count(seen.begin(), seen.end(), e)); }
};

class Controls : public ::testing::Test {
 protected:
  pf::Frame frame{1, nullptr, {10, 10, 400, 300}, "t"};
  pf::Canvas client{2, &frame, {0, 0, 400, 300}};
  void SetUp() override { frame.setClient(&client); }
  // For keys to arrive, the frame must be the active window.
  void activate() {
    bool active = false;
    int token = frame.attach([&](pf::Window&, const std::string& e) { active = active || e == "activated"; });
    frame.enableNotification();
    frame.show();
    frame.raise();
    ASSERT_TRUE(pf::test::pump([&] { return active; }, 1000));
    frame.detach(token);
  }
};

const std::string kE = "\xc3\xa9";              // é, two bytes
const std::string kEuro = "\xe2\x82\xac";       // €, three bytes
const std::string kSmile = "\xf0\x9f\x98\x80";  // four bytes, two UTF-16 units

TEST_F(Controls, EntryFieldLimitCountsBytesAndNeverCutsACharacter) {
  pf::EntryField entry(10, &client, {10, 10, 200, 24});
  entry.setLimit(5);
  struct Case {
    std::string set, kept;
  } cases[] = {
      {"abcde", "abcde"},
      {"abcdef", "abcde"},
      {"abcd" + kE, "abcd"},             // 6 bytes: the whole é goes
      {"ab" + kE + "c", "ab" + kE + "c"},  // exactly 5
      {"a" + kSmile, "a" + kSmile},
      {"ab" + kSmile, "ab"},
      {kEuro + kEuro, kEuro},
  };
  for (const Case& c : cases) {
    entry.setText(c.set);
    EXPECT_EQ(entry.text(), c.kept) << c.set;
  }

  // Typing past the limit is refused, key by key; a paste keeps what fits, in whole characters.
  activate();
  entry.setText("abc");
  entry.type(kEuro + "x");
  EXPECT_EQ(entry.text(), "abcx");
  entry.setText("");
  entry.paste("xyz" + kEuro);
  EXPECT_EQ(entry.text(), "xyz");
  entry.setText("a");
  entry.paste(kSmile + kSmile);
  EXPECT_EQ(entry.text(), "a" + kSmile);

  // Lowering the limit cuts what is there.
  entry.setText("abcd");
  entry.setLimit(2);
  EXPECT_EQ(entry.text(), "ab");
  entry.setLimit(0);
  entry.setText(std::string(300, 'q'));
  EXPECT_EQ(entry.text().size(), 300u);
}

TEST_F(Controls, EntryFieldDropsLineBreaksAndNulsHoweverTheyCome) {
  activate();
  pf::EntryField entry(10, &client, {10, 10, 200, 24});
  entry.setText(std::string("a\rb\nc\0d", 7));
  EXPECT_EQ(entry.text(), "abcd");
  entry.setText("");
  entry.type("x\ry\nz");
  EXPECT_EQ(entry.text(), "xyz");
  entry.setText("");
  entry.paste(std::string("one\r\ntwo\0three\n", 15));
  EXPECT_EQ(entry.text(), "onetwothree");
  // Dropped characters do not count against the limit.
  entry.setLimit(3);
  entry.setText("");
  entry.paste("a\n\n\nbc");
  EXPECT_EQ(entry.text(), "abc");
}

TEST_F(Controls, EntryFieldNotifiesChangesAndKeepsUnchangedBytes) {
  activate();
  pf::EntryField entry(10, &client, {10, 10, 200, 24}, "first");
  EXPECT_EQ(entry.text(), "first");
  Events e;
  e.watch(entry);
  entry.setText("second");
  entry.type("!");
  EXPECT_EQ(e.count("changed"), 2);
  EXPECT_EQ(entry.text(), "second!");

  // Bytes that are no UTF-8 show as replacement characters and come back as they were.
  const std::string raw = "caf\xe9 \xff";
  entry.setText(raw);
  EXPECT_EQ(entry.text(), raw);
  entry.type("x");  // once edited, the text is what the entry shows
  EXPECT_EQ(entry.text(), "caf\xef\xbf\xbd \xef\xbf\xbdx");

  entry.setReadOnly();
  EXPECT_TRUE(entry.isReadOnly());
  entry.setText("set");
  entry.type("typed");
  entry.paste("pasted");
  EXPECT_EQ(entry.text(), "set");
}

// The picture of a window now, as PNG bytes.
std::string picture(const pf::Window& w, const std::string& name) {
  std::string path = pf::currentFolder() + "/" + name + ".png";
  return pf::test::snapshot(w, path) ? pf::readFile(path).value_or("") : "";
}

TEST_F(Controls, EntryFieldSetManyTimesInOneGoTellsEachChangeAndShowsTheLast) {
  frame.show();
  pf::EntryField many(11, &client, {10, 40, 200, 24}, "start");
  pf::test::pump(20);
  many.setText("third");
  pf::test::pump(20);
  const std::string third = picture(many, "entry_third");
  ASSERT_FALSE(third.empty());
  many.setText("start");
  pf::test::pump(20);

  Events e;
  e.watch(many);
  for (const char* t : {"first", "second", "second", "third"}) {
    many.setText(t);
    EXPECT_EQ(many.text(), t);
  }
  EXPECT_EQ(e.count("changed"), 3) << "each change is told as it is made; the same text again is none";
  many.setText("start");
  many.setText("third");
  EXPECT_EQ(e.count("changed"), 5) << "a text set and set back within one go is still two changes";
  pf::test::pump(20);
  EXPECT_EQ(e.count("changed"), 5) << "the widget catching up tells nothing more";
  EXPECT_EQ(picture(many, "entry_last"), third) << "the last text shows, as if set alone";

  many.setText("start");
  EXPECT_NE(picture(many, "entry_now"), third) << "a paint shows the text just set";
  many.setText("third");
  EXPECT_EQ(picture(many, "entry_now"), third);
  {
    pf::EntryField gone(12, &client, {10, 70, 200, 24});
    gone.setText("never shown");
  }
  pf::test::pump(20);  // the catching up of a field that has gone does not run
}

TEST_F(Controls, ListBoxScrollsToARowSelectedRightAfterItsRowsWereReplaced) {
  frame.show();
  pf::test::pump(20);
  std::vector<std::string> rows;
  for (int i = 0; i < 200; ++i) rows.push_back("row " + std::to_string(i));
  pf::ListBox now(20, &client, {10, 10, 150, 120});
  pf::ListBox later(21, &client, {170, 10, 150, 120});
  pf::test::pump(20);
  now.setItems(rows);
  now.select(150);
  EXPECT_EQ(now.selectedIndex(), 150);
  later.setItems(rows);
  pf::test::pump(20);
  later.select(150);
  pf::test::pump(20);
  EXPECT_EQ(picture(now, "list_scrolled"), picture(later, "list_scrolled_later"));
  now.setItems({"a", "b", "c"});
  now.select(1);
  later.setItems({"a", "b", "c"});
  pf::test::pump(20);
  later.select(1);
  pf::test::pump(20);
  EXPECT_EQ(picture(now, "list_short"), picture(later, "list_short_later"));
}

TEST_F(Controls, ListBoxFilledAndSelectedInOneGoAnswersAndTakesInputAtOnce) {
  activate();
  pf::ListBox list(20, &client, {10, 10, 150, 120});
  Events e;
  e.watch(list);
  list.setItems({"a", "b", "c"});
  list.select(1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.itemText(1), "b");
  EXPECT_TRUE(list.isSelected(1));
  EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
  list.setItems({"x", "y"});
  EXPECT_EQ(list.selectedIndex(), -1) << "the selected row was replaced";
  EXPECT_EQ(list.items(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(e.count("selectionChanged"), 2);

  list.select(0);
  list.pressEnter();
  EXPECT_EQ(e.count("enter"), 1) << "Enter on the row just selected";
  list.setItems({"p", "q", "r"});
  list.doubleClick(2);
  EXPECT_EQ(e.count("enter"), 2);
  EXPECT_EQ(list.selectedIndex(), 2);
  list.setItems({"p", "q", "r"});
  list.select(0);
  list.removeItem(1);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"p", "r"}));
  EXPECT_EQ(list.selectedIndex(), 0);

  // Painted right after a fill, the list shows the new rows.
  list.setItems({"one", "two"});
  list.select(1);
  const std::string atOnce = picture(list, "list_at_once");
  pf::test::pump(20);
  EXPECT_EQ(picture(list, "list_at_once_later"), atOnce);
}

TEST_F(Controls, ListBoxNotifiesEverySelectionChangeAlsoTheProgramsOwn) {
  for (auto mode : {pf::ListBox::Selection::Single, pf::ListBox::Selection::Extended}) {
    pf::ListBox list(20, &client, {10, 10, 200, 150}, mode);
    list.setItems({"a", "b", "c", "d"});
    Events e;
    e.watch(list);
    list.select(1);
    EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
    list.select(1);  // no change, no notification
    EXPECT_EQ(e.count("selectionChanged"), 1);
    list.select(3);
    if (mode == pf::ListBox::Selection::Single) {
      EXPECT_EQ(list.selectedRows(), std::vector<int>{3});
    } else {
      EXPECT_EQ(list.selectedRows(), (std::vector<int>{1, 3}));
    }
    EXPECT_EQ(e.count("selectionChanged"), 2);
    list.select(9);  // outside: nothing
    EXPECT_EQ(e.count("selectionChanged"), 2);

    // Removing or replacing selected rows changes the selection too.
    list.removeItem(3);
    EXPECT_EQ(e.count("selectionChanged"), 3);
    // No neighbour takes the removed row's place.
    EXPECT_FALSE(list.isSelected(2));
    EXPECT_EQ(list.count(), 3);
    list.removeItem(2);  // not selected (extended: row 1 is; single: none)
    EXPECT_EQ(e.count("selectionChanged"), 3);
    list.setSelection({1, 0, 7});
    EXPECT_EQ(list.selectedIndex(), mode == pf::ListBox::Selection::Single ? 1 : 0);
    EXPECT_EQ(list.selectedCount(), mode == pf::ListBox::Selection::Single ? 1 : 2);
    EXPECT_EQ(e.count("selectionChanged"), 4);
    list.setItems({"x", "y"});
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(e.count("selectionChanged"), 5);
    list.setItems({"z"});  // nothing was selected: no notification
    EXPECT_EQ(e.count("selectionChanged"), 5);
    list.select(0);
    list.deselect(0);
    EXPECT_EQ(list.selectedIndex(), -1);
    list.select(0);
    list.clear();
    EXPECT_EQ(e.count("selectionChanged"), 9);
  }
}

TEST_F(Controls, ListBoxRowsInOneStepKeepTheSelectionOfTheRowsThatStay) {
  pf::ListBox list(20, &client, {10, 10, 200, 150}, pf::ListBox::Selection::Extended);
  list.setItems({"a", "b", "c", "d", "e"});
  list.setSelection({1, 3});
  Events e;
  e.watch(list);
  list.addItems({"f", "b"});
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "b"}));
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{1, 3}));
  EXPECT_EQ(e.count("added"), 1);
  list.addItems({});
  EXPECT_EQ(e.count("added"), 1);
  EXPECT_EQ(e.count("selectionChanged"), 0);

  struct Case {
    const char* what;
    std::vector<int> remove;
    std::vector<std::string> left;
    std::vector<int> selected;
    int notified;  // selectionChanged so far
  };
  const Case cases[] = {
      {"rows outside only: nothing", {-1, 7}, {"a", "b", "c", "d", "e", "f", "b"}, {1, 3}, 0},
      {"unselected rows after the selected ones: selection unmoved", {4, 6}, {"a", "b", "c", "d", "f"}, {1, 3}, 0},
      {"a row before a selected one: the selection moves up with it", {0}, {"b", "c", "d", "f"}, {0, 2}, 1},
      {"a selected row and an unselected one, twice named", {2, 2, 3}, {"b", "c"}, {0}, 2},
      {"every row", {0, 1}, {}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.removeRows(c.remove);
    EXPECT_EQ(list.items(), c.left);
    EXPECT_EQ(list.selectedRows(), c.selected);
    EXPECT_EQ(e.count("selectionChanged"), c.notified);
  }

  for (auto mode : {pf::ListBox::Selection::Single, pf::ListBox::Selection::Extended}) {
    pf::ListBox all(21, &client, {10, 10, 200, 150}, mode);
    all.selectAll();  // empty: nothing
    EXPECT_EQ(all.selectedCount(), 0);
    all.setItems({"x", "y", "z"});
    all.selectAll();
    EXPECT_EQ(all.selectedRows(), mode == pf::ListBox::Selection::Single ? std::vector<int>{0} : (std::vector<int>{0, 1, 2}));
  }
}

TEST_F(Controls, AWindowCanBeTakenOffTheTabChain) {
  pf::PushButton b(40, &client, {10, 10, 60, 26}, "B");
  EXPECT_TRUE(b.isTabStop());
  b.setTabStop(false);
  EXPECT_FALSE(b.isTabStop());
  b.setTabStop(true);
  EXPECT_TRUE(b.isTabStop());
}

TEST_F(Controls, ListBoxEnterComesFromDoubleClicksAndTheEnterKey) {
  activate();
  pf::ListBox list(20, &client, {10, 10, 200, 150});
  list.setItems({"a", "b", "c"});
  Events e;
  e.watch(list);
  list.pressEnter();  // no current row
  EXPECT_EQ(e.count("enter"), 0);
  list.doubleClick(2);
  EXPECT_EQ(e.count("enter"), 1);
  EXPECT_EQ(list.selectedRows(), std::vector<int>{2});
  EXPECT_EQ(e.count("selectionChanged"), 1);
  list.pressEnter();
  EXPECT_EQ(e.count("enter"), 2);
}

TEST_F(Controls, ListBoxHoldsAHundredThousandRowsAndTheirBytes) {
  pf::ListBox list(20, &client, {10, 10, 200, 150}, pf::ListBox::Selection::Extended);
  std::vector<std::string> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back("item " + std::to_string(i));
  rows[7] = "bad \xff\xfe name";
  list.setItems(rows);
  EXPECT_EQ(list.count(), 100000);
  EXPECT_EQ(list.itemText(99999), "item 99999");
  EXPECT_EQ(list.itemText(7), "bad \xff\xfe name");
  EXPECT_EQ(list.itemText(100000), "");
  pf::test::pump(20);
  list.showRow(99999);
  std::vector<int> every(100000);
  for (int i = 0; i < 100000; ++i) every[static_cast<std::size_t>(i)] = i;
  list.setSelection(every);
  EXPECT_EQ(list.selectedCount(), 100000);
  EXPECT_TRUE(list.isSelected(54321));
  list.addItem("one more");
  EXPECT_EQ(list.count(), 100001);
  EXPECT_FALSE(list.isSelected(100000));
  list.setItemText(0, "first");
  EXPECT_EQ(list.itemText(0), "first");
}

TEST_F(Controls, ThreeStateCheckBoxGoesRoundUncheckedCheckedIndeterminate) {
  using Mark = pf::CheckBox::Mark;
  pf::CheckBox three(30, &client, {10, 10, 120, 24}, "Three", true);
  pf::CheckBox two(31, &client, {10, 40, 120, 24}, "Two");
  EXPECT_TRUE(three.isThreeState());
  EXPECT_FALSE(two.isThreeState());
  Events e;
  e.watch(three);
  std::vector<Mark> marks;
  for (int i = 0; i < 4; ++i) {
    three.click();
    marks.push_back(three.mark());
  }
  EXPECT_EQ(marks, (std::vector<Mark>{Mark::Checked, Mark::Indeterminate, Mark::Unchecked, Mark::Checked}));
  EXPECT_EQ(e.count("selectionChanged"), 4);
  three.setMark(Mark::Indeterminate);
  EXPECT_FALSE(three.isSelected());
  EXPECT_EQ(e.count("selectionChanged"), 5);

  // A two-state box set indeterminate shows it until clicked, and never comes back to it.
  two.setMark(Mark::Indeterminate);
  EXPECT_EQ(two.mark(), Mark::Indeterminate);
  marks.clear();
  for (int i = 0; i < 3; ++i) {
    two.click();
    marks.push_back(two.mark());
  }
  EXPECT_EQ(marks, (std::vector<Mark>{Mark::Checked, Mark::Unchecked, Mark::Checked}));
  two.setEnabled(false);
  two.click();
  EXPECT_TRUE(two.isSelected());
}

TEST_F(Controls, TypedComboBoxNotifiesValueChangedOnTypingAndChoosing) {
  activate();
  pf::ComboBox combo(40, &client, {10, 100, 150, 150}, pf::ComboBox::Entry::Typed);
  combo.addItem("1 Fixed");
  combo.addItem("2 Removable");
  Events e;
  e.watch(combo);
  combo.type("ab", false);
  EXPECT_EQ(e.count("valueChanged"), 2);
  combo.select(1);
  EXPECT_EQ(combo.text(), "2 Removable");
  EXPECT_EQ(e.count("valueChanged"), 3);
  combo.setText("typed");
  EXPECT_EQ(e.count("valueChanged"), 4);

  pf::ComboBox list(41, &client, {200, 100, 150, 150});
  list.addItem("A");
  list.addItem("B");
  Events l;
  l.watch(list);
  list.select(0);
  list.select(0);
  list.select(1);
  EXPECT_EQ(l.count("valueChanged"), 2);

  combo.clear();
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.text(), "typed") << "a typed box keeps its text";
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.selectedIndex(), -1);
  EXPECT_EQ(l.count("valueChanged"), 3) << "the selected entry went";
}

TEST_F(Controls, PushButtonTextColourKeepsTheButton) {
  pf::PushButton scan(50, &client, {10, 10, 69, 25}, "Scan");
  scan.setTextColour({0, 100, 0});
  EXPECT_EQ(scan.textColour(), (pf::Colour{0, 100, 0}));
  EXPECT_EQ(scan.backgroundColour(), (pf::Colour{212, 208, 200}));
  pf::PushButton exe(51, &client, {100, 10, 69, 25}, "EXE");
  exe.setColours({255, 0, 0}, {255, 255, 255});
  exe.setTextColour({0, 0, 0});
  EXPECT_EQ(exe.backgroundColour(), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(exe.textColour(), (pf::Colour{0, 0, 0}));
}

// A coloured button that is disabled looks so: the tiny viewer's buttons say "wait" that way.
TEST_F(Controls, ADisabledColouredButtonLooksDisabled) {
  pf::PushButton green(52, &client, {10, 10, 40, 30}, "");
  green.setColours({160, 200, 160}, {0, 0, 0});
  frame.show();
  pf::test::pump(20);
  const std::string enabled = pf::currentFolder() + "/button_enabled.png", disabled = pf::currentFolder() + "/button_disabled.png";
  ASSERT_TRUE(pf::test::snapshot(green, enabled));
  green.setEnabled(false);
  pf::test::pump(20);
  ASSERT_TRUE(pf::test::snapshot(green, disabled));
  EXPECT_NE(pf::readFile(enabled), pf::readFile(disabled));
  green.setEnabled(true);
  pf::test::pump(20);
  ASSERT_TRUE(pf::test::snapshot(green, disabled));
  EXPECT_EQ(pf::readFile(enabled), pf::readFile(disabled)) << "enabled again, it looks as it did";
}

TEST_F(Controls, GroupBoxKeepsItsPlaceAndTitle) {
  pf::GroupBox group(60, &client, {10, 10, 200, 100}, "Group");
  pf::OutlineBox outline(62, &client, {5, 5, 250, 150});
  EXPECT_EQ(group.text(), "Group");
  EXPECT_EQ(group.rect(), (pf::Rect{10, 10, 200, 100}));
  EXPECT_EQ(outline.rect(), (pf::Rect{5, 5, 250, 150}));
}

TEST_F(Controls, InfoAreaIsTwoLinesUnderTheClient) {
  pf::InfoArea info(70, frame);
  info.setFont({"System Proportional", 10});
  info.setText("Disk Scan done.\nsecond line <b>plain</b>");
  EXPECT_EQ(info.text(), "Disk Scan done.\nsecond line <b>plain</b>");
  frame.show();
  pf::test::pump(30);
  // Under the client, the width of the frame's own area, two lines of 13-pixel text high.
  EXPECT_EQ(info.size().width, frame.size().width - pf::Frame::kDecoration.width());
  EXPECT_GE(info.size().height, 2 * 13);
  EXPECT_LE(info.size().height, 2 * 18 + 8);
  EXPECT_EQ(frame.clientSizeFor(frame.size()).height, client.size().height);
  EXPECT_LE(client.size().height, frame.size().height - pf::Frame::kDecoration.height() - info.size().height);
}

TEST_F(Controls, ViewportStartsAtTheTopAndKeepsIt) {
  pf::Viewport view(80, &client, {10, 10, 200, 150}, 81);
  EXPECT_EQ(view.canvas().id(), 81);
  view.setCanvasSize({180, 1000});
  frame.show();
  pf::test::pump(30);
  pf::Rect shown = view.visibleArea();
  EXPECT_EQ(shown.top(), 1000);
  EXPECT_EQ(shown.height, view.viewSize().height);
  // A box at the canvas's top is in view; one at its bottom is not until shown.
  pf::CheckBox top(82, &view.canvas(), {5, 1000 - 35, 148, 32}, "top");
  pf::CheckBox bottom(83, &view.canvas(), {5, 0, 148, 32}, "bottom");
  view.showArea(bottom.rect());
  EXPECT_EQ(view.visibleArea().y, 0);
  view.scrollToTop();
  EXPECT_EQ(view.visibleArea().top(), 1000);
  // Growing the canvas keeps the top in view.
  view.setCanvasSize({180, 2000});
  EXPECT_EQ(view.visibleArea().top(), 2000);
  view.setCanvasSize({100, 50});
  EXPECT_EQ(view.visibleArea(), (pf::Rect{0, 0, 100, 50}));
}

}  // namespace

namespace {
// A picture of them all in the build folder, to look at.
TEST_F(Controls, SnapshotOfTheWidgets) {
  pf::InfoArea info(70, frame);
  info.setFont({"System Proportional", 10});
  info.setText("Disk Scan done.\nsecond line");
  pf::GroupBox group(60, &client, {5, 150, 390, 140}, "Group");
  pf::EntryField entry(10, &client, {15, 250, 200, 24}, "caf\xe9 entry");
  pf::PushButton scan(50, &client, {230, 250, 69, 25}, "Scan");
  scan.setTextColour({0, 100, 0});
  pf::PushButton exe(51, &client, {310, 250, 69, 25}, "EXE");
  exe.setColours({255, 0, 0}, {255, 255, 255});
  pf::CheckBox three(30, &client, {15, 200, 120, 24}, "Three", true);
  three.setMark(pf::CheckBox::Mark::Indeterminate);
  pf::ListBox list(20, &client, {15, 160, 150, 38}, pf::ListBox::Selection::Extended);
  list.setItems({"one", "bad \xff name", "three"});
  list.setSelection({0, 2});
  pf::Viewport view(80, &client, {200, 10, 180, 130});
  view.setCanvasSize({160, 400});
  view.canvas().setBackground({255, 222, 222});
  pf::CheckBox top(82, &view.canvas(), {5, 400 - 35, 148, 32}, "top box");
  pf::OutlineBox outline(62, &client, {5, 5, 180, 100});
  frame.show();
  pf::test::pump(50);
  EXPECT_TRUE(pf::test::snapshot(frame, pf::currentFolder() + "/controls.png"));
}
}  // namespace

namespace {

// The columns and rows of the bitmap that hold a pixel other than the white ground: {left, bottom,
// right, top} (inclusive), or {-1, ...} when none does.
pf::Rect inked(const pf::Bitmap& b) {
  int left = -1, right = -1, bottom = -1, top = -1;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.pixel(x, y) != pf::Colour{255, 255, 255}) {
        if (left < 0 || x < left) left = x;
        if (x > right) right = x;
        if (bottom < 0 || y < bottom) bottom = y;
        if (y > top) top = y;
      }
  return {left, bottom, right, top};
}

TEST(Text, WidthsAndTextCutAtItsBox) {
  pf::Bitmap b(200, 60, {255, 255, 255});
  pf::GC gc(b);
  gc.setFont({"WarpSans Bold", 9});
  int bold = gc.textWidth("IMG_0001.JPG");
  EXPECT_GT(bold, 50);
  EXPECT_EQ(gc.textWidth(""), 0);
  EXPECT_GT(gc.textWidth("IMG_0001.JPG and more"), bold);
  gc.setFont({"WarpSans", 9});
  EXPECT_LT(gc.textWidth("IMG_0001.JPG"), bold);

  gc.setColour({0, 0, 0});
  const pf::Colour black{0, 0, 0};
  const std::string longName = "a_very_long_file_name_that_cannot_fit.jpg";
  ASSERT_GT(gc.textWidth(longName), 100);
  struct Case {
    pf::GC::TextAlign align;
    std::string text;
  } cases[] = {{pf::GC::TextAlign::Left, longName},
               {pf::GC::TextAlign::Centre, longName},
               {pf::GC::TextAlign::Right, longName},
               {pf::GC::TextAlign::Centre, "ab"}};
  for (const Case& c : cases) {
    gc.setColour({255, 255, 255});
    gc.fillRect({0, 0, 200, 60});
    gc.setColour(black);
    pf::Rect box{50, 20, 100, 20};
    gc.drawTextIn(box, c.text, c.align);
    pf::Rect ink = inked(b);
    SCOPED_TRACE(c.text);
    ASSERT_GE(ink.x, 0);
    // Nothing outside the box.
    EXPECT_GE(ink.x, 50);
    EXPECT_LE(ink.width, 149);  // the right-most inked column
    EXPECT_GE(ink.y, 20);
    EXPECT_LE(ink.height, 39);
    if (c.text == "ab") {
      // Short text sits in the middle of the box.
      int middle = (ink.x + ink.width) / 2;
      EXPECT_NEAR(middle, 100, 3);
    } else if (c.align == pf::GC::TextAlign::Left) {
      EXPECT_LE(ink.x, 52);
    } else if (c.align == pf::GC::TextAlign::Right) {
      EXPECT_GE(ink.width, 146);
    }
  }
  // An outer clip still holds.
  gc.setColour({255, 255, 255});
  gc.fillRect({0, 0, 200, 60});
  gc.setColour(black);
  gc.setClip({0, 0, 80, 60});
  gc.drawTextIn({50, 20, 100, 20}, longName);
  EXPECT_LE(inked(b).width, 79);
}

TEST(Menus, PopupItemsCarryCheckMarks) {
  pf::PopupMenu menu;
  menu.addSubmenu(pf::PopupMenu::kTop, 10, "Show Using");
  menu.addItem(10, 11, "Thumbnail");
  menu.addItem(10, 12, "Name");
  menu.addSeparator(pf::PopupMenu::kTop, 13);
  EXPECT_FALSE(menu.isItemChecked(11));
  menu.checkItem(11);
  EXPECT_TRUE(menu.isItemChecked(11));
  menu.checkItem(12);
  menu.checkItem(11, false);
  EXPECT_FALSE(menu.isItemChecked(11));
  EXPECT_TRUE(menu.isItemChecked(12));
  menu.checkItem(10);  // submenus, separators and unknown ids take no mark
  menu.checkItem(13);
  menu.checkItem(99);
  EXPECT_FALSE(menu.isItemChecked(10));
  EXPECT_FALSE(menu.isItemChecked(13));
  EXPECT_FALSE(menu.isItemChecked(99));
}

}  // namespace

// A frame's rectangle counts a 4-pixel border on every side and a 22-pixel title bar, as the frame
// sizes of the system's windows do: its own area (menu bar, tool bars and client) is that much
// smaller and lies inside the rectangle, and what is set is read back.
TEST_F(Controls, AFrameCountsItsTitleBarAndBorders) {
  frame.show();
  pf::test::pump(30);
  EXPECT_EQ(frame.rect(), (pf::Rect{10, 10, 400, 300}));
  EXPECT_EQ(client.size(), (pf::Size{392, 270}));
  EXPECT_EQ(frame.clientRectFor(frame.rect()), (pf::Rect{14, 14, 392, 270}));
  EXPECT_EQ(frame.frameRectFor({14, 14, 392, 270}), frame.rect());
  EXPECT_EQ(frame.clientSizeFor({500, 400}), (pf::Size{492, 370}));
  frame.setRect({40, 50, 300, 200});
  pf::test::pump(30);
  EXPECT_EQ(frame.rect(), (pf::Rect{40, 50, 300, 200}));
  EXPECT_EQ(client.size(), (pf::Size{292, 170}));
  // A frame that keeps its size keeps its rectangle's size.
  frame.setMinimumSize(frame.size());
  frame.setMaximumSize(frame.size());
  pf::test::pump(30);
  EXPECT_EQ(frame.size(), (pf::Size{300, 200}));
  // No window manager frames it here: nothing is drawn around the window's own area.
  EXPECT_EQ(frame.screenMargins(), pf::Margins{});
  EXPECT_EQ(frame.usableArea(), pf::availableArea());
}
