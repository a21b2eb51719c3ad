#pragma once
// The main window's named actions as data: the names it knows and their groups, the conditions under
// which they do anything, the windows they open with their ids, the rules of the actions on the
// current image, and the menu items that follow the current editor and the database. The main window
// dispatches by these tables; a later subsystem adds its rows here, not code in the frame.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

enum class ActionGroup {
  None,           // outside the vocabulary: the action does nothing
  Window,         // opens a window of the window table
  ControlWindow,  // opens or activates the shell's own control window
  Objects,        // objects files
  Database,       // "databaseDisconnect", "databaseFlush"
  Help,           // "helpContents", "helpUsing"
  Program,        // "quit", "close", "heapMin"
  Bars,           // "doToolBar", "doInfoBar"
  Image,          // actions on the current image
  MenuState,      // menu state, ticks and pattern images
  Drawing,        // the drawing tool the editors take at every press
  Mask,           // "mask": the editors' mask-editing mode on or off
};

// The group of an action name: names compare exactly and case-sensitively, except that every name
// beginning "pick" or "put" is an image action.
ActionGroup actionGroup(std::string_view name);

// What an action's condition reads of the main window.
struct ActionState {
  bool database = false;     // a database is connected
  bool editor = false;       // there is a current editor window
  bool editorImage = false;  // ... and its canvas has an image keeper
};

enum class ActionCondition { None, NoDatabase, Database, Editor, EditorImage };
bool conditionHolds(ActionCondition condition, const ActionState& state);

struct WindowAction {
  const char* action;
  ActionCondition condition;
  bool removesWelcome;  // the welcome window goes first
  int id;               // the id the window is created with
  const char* what;     // its name in the note said while it is not built
};
std::span<const WindowAction> windowActions();
const WindowAction* findWindowAction(std::string_view name);

enum class ImageActionKind {
  None,
  Editing,     // the editor's undo, clipboard and band actions: need an editor window
  Rotation,    // the canvas turns the image: needs an editor window
  Model,       // the image model's conversions and zoom steps
  EditorView,  // the editor's shadow and clone windows
  Canvas,      // "pick…", "put…", "showImage", "showAlpha": the canvas's own
  Save,        // "save", "saveAs", "saveAs2"
  Selection,   // "cropSelection", "killSelection": the current editor's rubber band
};
// The kinds other than Editing and Rotation do something only when the current editor has an image.
ImageActionKind imageActionKind(std::string_view name);
// After a model action: whether the canvas shows the image again, and whether the menu state is set
// again (the depth conversions).
bool showsImageAfter(std::string_view name);
bool setsMenusAfter(std::string_view name);

// The drawing tool number of a tool's name ("arrow" 0 … "text" 19; "selector" is the arrow with the
// selector mode), -1 for any other name.
int drawingToolOf(std::string_view name);

// The temporary objects files A to C ("objects1.qzo" to "objects3.qzo") and the slot (0 to 2) that a
// numbered action names after `prefix` ("objectsResurrect2": 1); -1 when it names none.
std::span<const char* const> temporaryObjectsFiles();
int temporaryObjectsSlot(std::string_view name, std::string_view prefix);

// The formats the save-format dialog offers, in its order.
const std::vector<std::string>& saveNames();
// What "save" does with an image: "saveAs" (no file name yet), "save" (its format can be written:
// save in the background) or "saveAs2" (choose a format first).
std::string saveActionFor(const std::string& fileName, const std::string& formatName);
// The value of the setting "jpegWarn" that "saveAs2" writes.
int jpegWarnFor(bool has48BitPlane, int allow12bitJpeg);

// Menu items enabled while there is a current editor window (image and editor items), the editing
// items disabled whenever the editor state is set, and the items that need a database.
std::span<const int> imageMenuItems();
std::span<const int> editorMenuItems();
std::span<const int> editingMenuItems();
std::span<const int> databaseMenuItems();
// The items of Edit > Selection that work on the current editor's band: enabled with an editor.
std::span<const int> selectionMenuItems();

}  // namespace k5
