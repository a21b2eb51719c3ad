#pragma once
// The thumbnail grid's pop-up menu as data: every row by its id offset from the view's window id,
// the submenu it sits in, its label and what choosing it does. The window builds the menu from the
// table and the command handler looks the chosen id up in it.

#include <string>
#include <vector>

namespace k5 {

struct IconMenuRow {
  enum class Kind { Item, Submenu, Separator };
  int offset = 0;
  int parent = 0;  // offset of the submenu, 0 for the top
  Kind kind = Kind::Item;
  const char* label = "";
  // What the row does: "list:NAME" a list action, "call:NAME" a view call with no argument,
  // "selected:NAME:ALL", "action:NAME", "showUsing:MODE", "sortBy:KEY"; empty for submenus and
  // separators.
  const char* command = "";
  bool busy = false;  // shows the wait pointer while it runs
};

const std::vector<IconMenuRow>& iconMenuRows();
// The row of an id offset, null when the table has none.
const IconMenuRow* iconMenuRow(int offset);

namespace icon_menu {
constexpr int kShowUsingName = 16, kShowUsingFullPath = 17, kRealizePath = 12;
}

}  // namespace k5
