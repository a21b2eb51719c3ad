#pragma once
// The thin controls the system's windows are made of.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window.h"

class QObject;

namespace pf {

class Frame;

enum class Align { Left, Right, Centre };

class StaticText : public Window {
 public:
  StaticText(int id, Window* parent, const Rect& rect, const std::string& text = {});
  void setText(const std::string& text) override;
  std::string text() const override;
  void setAlignment(Align align);
  void setTextColour(Colour colour);
  // Breaks the text into lines at blanks to fit the width, from the top edge down.
  void setWordWrap(bool wrap);
};

// A list of text rows, held by the list itself (filling it with setItems is one step, however long
// the list). Rows are UTF-8; bytes that are not show as replacement characters, and itemText gives
// back the bytes as they were put in. A single-selection list has at most one row selected; an
// extended one any number.
//
// Notifications: "selectionChanged" whenever the set of selected rows changes, by the user or by
// the program (removing or replacing selected rows counts); "enter" when the user double-clicks a
// row or presses Enter on the current row; "added" after addItem.
class ListBox : public Window {
 public:
  enum class Selection { Single, Extended };
  ListBox(int id, Window* parent, const Rect& rect = {}, Selection selection = Selection::Single);
  ~ListBox() override;
  Selection selectionMode() const { return selection_; }
  int count() const;
  void addItem(const std::string& text);
  // Appends the rows in one step; the selection stays.
  void addItems(std::vector<std::string> items);
  void setItems(std::vector<std::string> items);
  const std::vector<std::string>& items() const;
  void setItemText(int row, const std::string& text);
  std::string itemText(int row) const;
  void removeItem(int row);
  // Removes the rows in one step (rows outside the list are ignored); the rows that stay keep
  // their selection.
  void removeRows(const std::vector<int>& rows);
  void clear();

  // A single-selection list selects the row alone. Rows outside the list are ignored.
  void select(int row, bool selected = true);
  void deselect(int row) { select(row, false); }
  // Exactly these rows (a single-selection list takes the first of them).
  void setSelection(const std::vector<int>& rows);
  void deselectAll();
  // Every row (a single-selection list selects the first).
  void selectAll();
  bool isSelected(int row) const;
  int selectedIndex() const;  // the lowest selected row, -1 when none
  std::vector<int> selectedRows() const;  // ascending
  int selectedCount() const;
  // Scrolls the row into view.
  void showRow(int row);

  // As a user would: a double click on the row (it becomes the current, selected row), and the Enter
  // key on the current row.
  void doubleClick(int row);
  void pressEnter();

  // Layer internals: notifies "selectionChanged" unless a change of the rows is running.
  void selectionMoved();

 private:
  class Rows;
  // The selected row of a list with none or one selected that knows it at once (-1: none); -2 when
  // the selection must be looked through.
  int soleSelectedRow() const;
  template <class Change>
  void changeRows(Change change);
  // Hands the view the rows set and the row selected since it last heard, if it lags behind;
  // layOut: lays them out at once (the view is about to be painted, or the handler has returned).
  void catchUp(bool layOut = false) const;
  Rows* rows_;
  Selection selection_;
  bool changing_ = false;
  // Rows replaced, and in a single-selection list the one row selected after, are kept here until
  // the view is next painted or reached, or the current handler has returned: a window that fills
  // the list and selects a row at each step of a walk pays for the view's part once.
  mutable bool behind_ = false;
  mutable std::vector<std::string> pending_;
  mutable int pendingRow_ = -1;
  QObject* watcher_ = nullptr;
  QObject* areaWatcher_ = nullptr;
};

class MultiLineEdit : public Window {
 public:
  MultiLineEdit(int id, Window* parent, const Rect& rect = {});
  void setText(const std::string& text) override;
  std::string text() const override;
  void setReadOnly(bool readOnly);
  // The selection to and from the clipboard, as the Edit menu's items do it.
  void cut();
  void copy();
  void paste();
};

// A push button sends its id as a command through its own chain (unhandled, to its owner, the
// parent), and notifies "clicked". A disabled button does neither.
class PushButton : public Window {
 public:
  PushButton(int id, Window* parent, const Rect& rect, const std::string& text);
  void setText(const std::string& text) override;
  std::string text() const override;
  // Presses the button as a user would.
  void click();
  void setColours(Colour background, Colour text);
  // The text in the colour, the button otherwise drawn as the style draws buttons.
  void setTextColour(Colour text);
  Colour backgroundColour() const { return background_; }
  Colour textColour() const { return text_; }
  // Makes the button a drag source: when the select or the menu button, pressed on it, moves the
  // pointer past the drag distance, the button lets go (no click follows) and start runs.
  void setDragStart(std::function<void()> start);

 private:
  Colour background_{212, 208, 200}, text_{0, 0, 0};
  bool coloured_ = false;
  std::function<void()> dragStart_;
  QObject* dragWatcher_ = nullptr;
  bool dragArmed_ = false;
  int dragFromX_ = 0, dragFromY_ = 0;
};

// A check box notifies "selectionChanged" whenever its mark changes. A three-state box also has an
// indeterminate mark; a user's click moves it from unchecked to checked to indeterminate and back to
// unchecked. A two-state box given the indeterminate mark shows it until the next click.
class CheckBox : public Window {
 public:
  enum class Mark { Unchecked, Checked, Indeterminate };
  CheckBox(int id, Window* parent, const Rect& rect, const std::string& text, bool threeState = false);
  void setText(const std::string& text) override;
  std::string text() const override;
  void select(bool selected = true);
  void deselect() { select(false); }
  bool isSelected() const;  // checked, not indeterminate
  void setMark(Mark mark);
  Mark mark() const;
  bool isThreeState() const;
  // Clicks the box as a user would; a disabled box does nothing.
  void click();
};

// A radio button of an explicit group: selecting one deselects the others of its group among its
// parent's children (buttons of another group number are not touched). It notifies "selectionChanged"
// whenever its mark changes, by the user or by the program.
class RadioButton : public Window {
 public:
  RadioButton(int id, Window* parent, const Rect& rect, const std::string& text, int group = 0);
  void setText(const std::string& text) override;
  std::string text() const override;
  int group() const { return group_; }
  void select(bool selected = true);
  void deselect() { select(false); }
  bool isSelected() const;
  // Clicks the button as a user would; a disabled button does nothing.
  void click();

 private:
  int group_;
};

// A one-line text entry. Its text is UTF-8: bytes that are not show as replacement characters (text()
// gives back the bytes put in as long as the text stays as set). Line breaks and NUL characters are
// never part of it: typed, pasted or set, they are dropped. A limit counts UTF-8 bytes and never
// cuts a character: what would pass it is refused (set text is cut at the last whole character).
// It notifies "changed" whenever its text changes, by the user or by the program, "gotFocus" when it
// takes the input focus and "lostFocus" when the focus leaves it (for another window or another
// program; not for a moment's pop-up menu).
class EntryField : public Window {
 public:
  EntryField(int id, Window* parent, const Rect& rect, const std::string& text = {});
  ~EntryField() override;
  void setText(const std::string& text) override;
  std::string text() const override;
  // At most this many bytes; 0 takes the limit away.
  void setLimit(int bytes);
  int limit() const { return limit_; }
  void setReadOnly(bool readOnly = true);
  bool isReadOnly() const;
  void setAlignment(Align align);
  void selectAll();

  // As a user would: types the text key by key at the cursor; puts the text in at the cursor as a
  // paste would (both respect read-only and the limit).
  void type(const std::string& text);
  void paste(const std::string& text);

 private:
  // Puts the text last set into the widget, if it lags behind.
  void catchUp() const;
  std::string set_;  // the bytes last set, while the entry still shows them
  int limit_ = 0;
  mutable bool behind_ = false;  // the widget does not show set_ yet
  mutable bool catchingUp_ = false;
  QObject* watcher_ = nullptr;
};

// A titled frame drawn around controls that lie over it (they stay the parent's children). It lies
// under the parent's other windows and takes no pointer events.
class GroupBox : public Window {
 public:
  GroupBox(int id, Window* parent, const Rect& rect, const std::string& text = {});
  void setText(const std::string& text) override;
  std::string text() const override;
};

// A plain outline around an area, under the parent's other windows, taking no pointer events.
class OutlineBox : public Window {
 public:
  OutlineBox(int id, Window* parent, const Rect& rect);
};

// A strip of two text lines on a pale grey ground along the bottom of a frame, under its client.
class InfoArea : public Window {
 public:
  InfoArea(int id, Frame& frame);
  ~InfoArea() override;
  void setText(const std::string& text) override;
  std::string text() const override;
};

// A combination box whose entry can only be chosen from its drop-down list. The rectangle it is
// made with includes the drop-down part, as the system lays these boxes out; the window itself is
// the entry at the top of that rectangle, as high as its font needs. It notifies "selectionChanged"
// whenever the selected entry changes; at most one entry is selected, and none at first.
//
// A box made with Entry::Typed also takes typed text in its entry. Each keystroke notifies "changed";
// the typed text counts once the user presses Enter or leaves the entry, which notifies "entered".
// Choosing from the list notifies "selectionChanged" and then "entered".
//
// Both kinds also notify "valueChanged" whenever the box's value changes: a list-only box's selected
// entry; a typed box's text, typed, set or chosen from the list.
class ComboBox : public Window {
 public:
  enum class Entry { ListOnly, Typed };
  ComboBox(int id, Window* parent, const Rect& rectWithList, Entry entry = Entry::ListOnly);
  bool isTyped() const { return typed_; }
  // At most this many characters can be typed.
  void setEntryLimit(int characters);
  // The entry's text; setting it notifies "changed" (not "entered").
  void setText(const std::string& text) override;
  std::string text() const override;
  // Types the text into the entry key by key, as a user would, then presses Enter.
  void type(const std::string& text, bool pressEnter = true);
  // Draws the entry again at once.
  void repaint();
  int count() const;
  void addItem(const std::string& text);
  // Empties the list (a typed box keeps its typed text); a selected entry going notifies
  // "selectionChanged".
  void clear();
  std::string itemText(int index) const;
  // -1 selects nothing.
  void select(int index);
  int selectedIndex() const;  // -1 when nothing is selected
  int selectedCount() const { return selectedIndex() < 0 ? 0 : 1; }
  std::string selectedText() const;

 private:
  bool typed_ = false;
  bool unentered_ = false;
};

// A numeric spin button. A value outside its range is brought to the nearest end of the range. It
// notifies "valueChanged" whenever its value changes.
//
// Given texts, it is a text spin button: it steps through the texts in their order (its value is the
// index of the text shown, its range that of the texts) and its entry cannot be typed into.
class SpinButton : public Window {
 public:
  SpinButton(int id, Window* parent, const Rect& rect);
  void setRange(int lowest, int highest);
  int lowest() const;
  int highest() const;
  void setValue(int value);
  int value() const;

  // Makes it a text spin button showing the first text (no texts: numeric again).
  void setTexts(std::vector<std::string> texts);
  const std::vector<std::string>& texts() const { return texts_; }
  // A text spin button shows the value with this text; a text that is none of its values changes
  // nothing. A numeric one takes the number at the start of the text, if there is one.
  void setText(const std::string& text) override;
  // The text shown: a text spin button's value, a numeric one's number.
  std::string text() const override;

 private:
  std::vector<std::string> texts_;
};

}  // namespace pf
