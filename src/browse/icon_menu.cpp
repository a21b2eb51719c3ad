/*
 * Holds the whole pop-up menu as one constant table and finds rows in it by offset. The view walks
 * the table to build its menu, adding its window id to the offsets; a chosen id minus the window
 * id leads back to the row and its command text. Offsets therefore have to stay unique, and the
 * constants in icon_menu have to match their rows.
 */
#include "browse/icon_menu.h"

namespace k5 {

namespace {
using K = IconMenuRow::Kind;
}

const std::vector<IconMenuRow>& iconMenuRows() {
  // Each submenu stands before the rows that name it as parent, as the view adds rows in this
  // order. No row has offset 0, so parent 0 can mean the top. The last part of a "selected:"
  // command is 0 under Selected and 1 under All, which lets both submenus share the same names.
  static const std::vector<IconMenuRow> rows = {
      {2, 0, K::Item, "Refresh Now", "call:refreshNow"},
      {3, 0, K::Item, "Rescan", "call:rescanAll"},
      {4, 0, K::Separator},
      {5, 0, K::Submenu, "Select"},
      {19, 5, K::Item, "All", "list:selectAll"},
      {20, 5, K::Item, "None", "list:selectNone"},
      {21, 5, K::Separator},
      {22, 5, K::Item, "Images", "list:selectImages"},
      {23, 5, K::Item, "Non-Images", "list:selectNonImages"},
      {24, 5, K::Separator},
      {25, 5, K::Item, "Attributed", "list:selectAttributed", true},
      {26, 5, K::Item, "Unattributed", "list:selectUnattributed", true},
      {27, 5, K::Separator},
      {28, 5, K::Submenu, "Storage"},
      {37, 28, K::Item, "Accessible", "list:selectAccessible"},
      {38, 28, K::Item, "Non-Removable", "list:selectNonRemovable"},
      {39, 28, K::Item, "Removable", "list:selectRemovable"},
      {6, 0, K::Submenu, "Show Using"},
      {16, 6, K::Item, "Name", "showUsing:name"},
      {17, 6, K::Item, "Full Path", "showUsing:fullPath"},
      {7, 0, K::Submenu, "Sort"},
      {32, 7, K::Item, "Name", "sortBy:name"},
      {33, 7, K::Item, "File Format", "sortBy:fileFormat"},
      {34, 7, K::Item, "Size", "sortBy:size"},
      {35, 7, K::Item, "Access Frequency", "sortBy:accessFrequency"},
      {8, 0, K::Separator},
      {9, 0, K::Submenu, "Selected"},
      {41, 9, K::Item, "Open All", "selected:openAll:0"},
      {42, 9, K::Separator},
      {43, 9, K::Item, "Attributes...", "action:attributes"},
      {44, 9, K::Separator},
      {49, 9, K::Submenu, "Pass To"},
      {55, 49, K::Item, "Slideshow...", "selected:slideshow:0"},
      {56, 49, K::Item, "Virtual Browser...", "selected:virtualBrowser:0"},
      {57, 49, K::Item, "Advanced Brower...", "selected:advancedBrowser:0"},
      {50, 9, K::Separator},
      {52, 9, K::Item, "Remove", "selected:remove:0"},
      {53, 9, K::Item, "Delete", "selected:delete:0"},
      {10, 0, K::Submenu, "All"},
      {59, 10, K::Item, "Open All", "selected:openAll:1"},
      {60, 10, K::Separator},
      {61, 10, K::Item, "Attributes...", "action:allAttributes"},
      {62, 10, K::Separator},
      {67, 10, K::Submenu, "Pass To"},
      {73, 67, K::Item, "Slideshow...", "selected:slideshow:1"},
      {74, 67, K::Item, "Virtual Browser...", "selected:virtualBrowser:1"},
      {75, 67, K::Item, "Advanced Brower...", "selected:advancedBrowser:1"},
      {68, 10, K::Separator},
      {70, 10, K::Item, "Remove", "selected:remove:1"},
      {71, 10, K::Item, "Delete", "selected:delete:1"},
      {11, 0, K::Separator},
      {12, 0, K::Item, "Realize Path...", "action:realizePath"},
      {13, 0, K::Separator},
      {14, 0, K::Item, "Information...", "selected:information:0"},
  };
  return rows;
}

// Submenus and separators are found too, with an empty command, so a result that is not null need
// not be something to run. The pointer stays valid because the table is static and constant.
const IconMenuRow* iconMenuRow(int offset) {
  for (const IconMenuRow& row : iconMenuRows())
    if (row.offset == offset) return &row;
  return nullptr;
}

}  // namespace k5
