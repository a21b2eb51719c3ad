#pragma once
// The main window's menu bar and main tool bar as data, and the map from their command ids to the
// named actions they run.

#include <optional>
#include <span>
#include <string>

namespace k5 {

enum class MenuKind { Submenu, Item, Separator, Cascade };

// One entry of the menu bar, in display order. parent is 0 for the bar's own entries. A Cascade is
// a submenu whose entry runs its own id when chosen itself.
// The Edit menu's cascade of drawing tools.
constexpr int kToolMenu = 2503;
// The Edit menu's cascade of the rubber band and the selection mask, and its check item that shows
// the mask-editing mode.
constexpr int kSelectionMenu = 2539;
constexpr int kMaskEditingItem = 2541;

struct MenuEntry {
  int id;
  int parent;
  MenuKind kind;
  const char* text;
  const char* action;      // doAction name or operation name; null for submenus and separators
  bool operation = false;  // the action opens an operation window (openDialog)
};

struct ToolBarButton {
  int id;
  const char* global;  // the button's name in the main window
  const char* flyText;
  int bitmap;  // the picture's resource id
  const char* action;
};

std::span<const MenuEntry> mainMenu();
std::span<const ToolBarButton> mainToolBar();

struct Command {
  std::string name;
  bool operation = false;  // openDialog(name) rather than doAction(name)
};

// Whether a command value is a menu or tool-bar id at all: odd values and the four standard
// tool-bar ids.
bool isMenuCommandValue(long value);
// The command of a menu or tool-bar id; nothing for an id without a row (and for 28675).
std::optional<Command> commandFor(long id);

}  // namespace k5
