#include "core/main_actions.h"

#include <algorithm>

namespace k5 {

namespace {

using C = ActionCondition;

// The product information window and the control window are both created with 9950: ids only tell
// a window's parts apart, and the product information window bases its parts' ids on it.
const WindowAction kWindows[] = {
    {"helpAbout", C::None, false, 9950, "The product information window"},
    {"scriptWindow", C::None, true, 11400, "The script window"},
    {"colorSelector", C::None, true, 6700, "The colour selector"},
    {"databaseAttributes", C::None, true, 4400, "The database attributes dialog"},
    {"databaseMediaChange", C::None, true, 13200, "The media query dialog"},
    {"databaseConnect", C::NoDatabase, true, 4600, "The database selector"},
    {"databaseInformation", C::Database, true, 4600, "The database selector"},
    {"iconViewDirectory", C::None, true, 8700, "The directory browser"},
    {"chooser", C::None, true, 8300, "The image chooser"},
    {"slideshow", C::None, true, 13400, "The slideshow"},
    {"print", C::Editor, true, 5700, "The print window"},
    {"importBBSFile", C::None, true, 15100, "The BBS list import window"},
    {"exportBBSFile", C::None, true, 15200, "The BBS list export window"},
    {"webIndexWriter", C::None, true, 15300, "The web catalogue writer"},
    {"iconViewVirtual", C::None, true, 8800, "The virtual browser"},
    {"information", C::EditorImage, false, 5100, "The information window"},
    {"newWindow", C::None, true, 5300, "The new-image window"},
    {"optionsWindow", C::None, true, 14700, "The options window"},
    {"databaseRemovableMedia", C::None, true, 9000, "The devices and media window"},
    {"databaseQuickSearch", C::None, true, 5800, "The quick search"},
    {"databaseComprehensiveSearch", C::Database, true, 8400, "The comprehensive search"},
    {"iconViewAdvanced", C::None, true, 8600, "The advanced browser"},
    {"databaseCatalogViewer", C::None, true, 8600, "The advanced browser"},
    {"rescale", C::Editor, false, 5900, "The rescale window"},
    {"editorWindow", C::None, true, 6500, "The editor window"},
    {"editorWindowBlank", C::None, true, 6500, "The editor window"},
    {"imageHolder", C::None, true, 11200, "The image holder"},
};

struct NamedAction {
  const char* name;
  ActionGroup group;
  ImageActionKind image = ImageActionKind::None;
};

using G = ActionGroup;
using I = ImageActionKind;

// Every name outside the window table; "pick…" and "put…" are matched by their prefix.
const NamedAction kNames[] = {
    {"controlWindow", G::ControlWindow},
    {"objectsResurrect", G::Objects},
    {"objectsCollapse", G::Objects},
    {"objectsCollapseAs", G::Objects},
    {"objectsKillAll", G::Objects},
    {"objectsResurrect1", G::Objects},
    {"objectsCollapse1", G::Objects},
    {"objectsResurrect2", G::Objects},
    {"objectsCollapse2", G::Objects},
    {"objectsResurrect3", G::Objects},
    {"objectsCollapse3", G::Objects},
    {"objectsClearAll", G::Objects},
    {"imageCollapse", G::Objects},
    {"imageCollapseAs", G::Objects},
    {"databaseDisconnect", G::Database},
    {"databaseFlush", G::Database},
    {"helpContents", G::Help},
    {"helpUsing", G::Help},
    {"quit", G::Program},
    {"close", G::Program},
    {"heapMin", G::Program},
    {"doToolBar", G::Bars},
    {"doInfoBar", G::Bars},
    {"save", G::Image, I::Save},
    {"saveAs", G::Image, I::Save},
    {"saveAs2", G::Image, I::Save},
    {"1bit", G::Image, I::Model},
    {"8bit", G::Image, I::Model},
    {"8bitGrayscale", G::Image, I::Model},
    {"24bit", G::Image, I::Model},
    {"48bit", G::Image, I::Model},
    {"alphaToImage", G::Image, I::Model},
    {"imageToAlpha", G::Image, I::Model},
    {"alphaFull", G::Image, I::Model},
    {"alphaEmpty", G::Image, I::Model},
    {"alphaIntensity", G::Image, I::Model},
    {"alpha8bit", G::Image, I::Model},
    {"alpha16bit", G::Image, I::Model},
    {"zoomNormal", G::Image, I::Model},
    {"zoomInX2", G::Image, I::Model},
    {"zoomOutX2", G::Image, I::Model},
    {"shadow", G::Image, I::EditorView},
    {"clone", G::Image, I::EditorView},
    {"cloneImageOnly", G::Image, I::EditorView},
    {"cloneAlphaOnly", G::Image, I::EditorView},
    {"showImage", G::Image, I::Canvas},
    {"showAlpha", G::Image, I::Canvas},
    {"undo", G::Image, I::Editing},
    {"cut", G::Image, I::Editing},
    {"copy", G::Image, I::Editing},
    {"paste", G::Image, I::Editing},
    {"erase", G::Image, I::Editing},
    {"paintSelection", G::Image, I::Editing},
    {"maskRubber", G::Image, I::Editing},
    {"cropSelection", G::Image, I::Selection},
    {"killSelection", G::Image, I::Selection},
    {"rotateCW", G::Image, I::Rotation},
    {"rotateCCW", G::Image, I::Rotation},
    {"miEditorWindowSet", G::MenuState},
    {"miEditorWindowSetFast", G::MenuState},
    {"miDatabaseSet", G::MenuState},
    {"updateUndo", G::MenuState},
    {"holdQuit", G::MenuState},
    {"releaseQuit", G::MenuState},
    {"miQuitSet", G::MenuState},
    {"firstTick", G::MenuState},
    {"secondTick", G::MenuState},
    {"updateTinys", G::MenuState},
    {"updateSample", G::MenuState},
    {"readyPatternImageKeepers", G::MenuState},
    {"showPersonalBar", G::MenuState},
    {"mask", G::Mask},
};

struct DrawingTool {
  const char* name;
  int number;
};
const DrawingTool kDrawingTools[] = {
    {"arrow", 0},      {"selector", 0},   {"line", 1},        {"starLine", 2},    {"connectedLine", 3},
    {"circle", 4},     {"oval", 5},       {"arc", 6},         {"pie", 7},         {"chord", 8},
    {"rectangle", 9},  {"polygon", 10},   {"truePolygon", 11}, {"trueStar", 12},  {"freehand", 14},
    {"window", 18},    {"text", 19},
};

const NamedAction* findName(std::string_view name) {
  for (const NamedAction& a : kNames)
    if (name == a.name) return &a;
  return nullptr;
}

bool isPickOrPut(std::string_view name) { return name.starts_with("pick") || name.starts_with("put"); }

const char* const kTemporaryObjects[] = {"objects1.qzo", "objects2.qzo", "objects3.qzo"};

// File > Print..., our own item below Save As...: nothing else opens the print window.
constexpr int kPrintItem = 2561;
const int kImageItems[] = {1779, 1763, 1765, 1611, 1699, 1669};
const int kEditorItems[] = {1579, 1581, kPrintItem, 1585, 1593, 1815, 1817, 1819, 1823, 1827, 1831, 1835, 1837, 1609};
const int kEditingItems[] = {1627, 1629, 1641, 1631};
const int kDatabaseItems[] = {2263, 2265, 2247, 2269, 2241, 2273, 2249, 2259};
// Edit > Selection's band and mask items; Mask Editing, a mode of every editor, stays enabled.
const int kSelectionItems[] = {2545, 2547, 2549, 2551};

bool isDepthConversion(std::string_view name) {
  return name == "8bit" || name == "8bitGrayscale" || name == "24bit" || name == "48bit";
}

}  // namespace

ActionGroup actionGroup(std::string_view name) {
  if (findWindowAction(name)) return ActionGroup::Window;
  if (const NamedAction* a = findName(name)) return a->group;
  if (isPickOrPut(name)) return ActionGroup::Image;
  if (drawingToolOf(name) >= 0) return ActionGroup::Drawing;
  return ActionGroup::None;
}

int drawingToolOf(std::string_view name) {
  for (const DrawingTool& t : kDrawingTools)
    if (name == t.name) return t.number;
  return -1;
}

bool conditionHolds(ActionCondition condition, const ActionState& state) {
  switch (condition) {
    case C::None: return true;
    case C::NoDatabase: return !state.database;
    case C::Database: return state.database;
    case C::Editor: return state.editor;
    case C::EditorImage: return state.editorImage;
  }
  return false;
}

std::span<const WindowAction> windowActions() { return kWindows; }

const WindowAction* findWindowAction(std::string_view name) {
  for (const WindowAction& w : kWindows)
    if (name == w.action) return &w;
  return nullptr;
}

ImageActionKind imageActionKind(std::string_view name) {
  if (const NamedAction* a = findName(name)) return a->image;
  return isPickOrPut(name) ? ImageActionKind::Canvas : ImageActionKind::None;
}

bool showsImageAfter(std::string_view name) { return isDepthConversion(name); }
bool setsMenusAfter(std::string_view name) { return name == "1bit" || isDepthConversion(name); }

std::span<const char* const> temporaryObjectsFiles() { return kTemporaryObjects; }

int temporaryObjectsSlot(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return -1;
  char digit = name.back();
  return digit >= '1' && digit <= '3' ? digit - '1' : -1;
}

const std::vector<std::string>& saveNames() {
  static const std::vector<std::string> names = {"BMP", "GIF", "IRIS", "JPEG", "LJPEG", "PNG", "TARGA"};
  return names;
}

std::string saveActionFor(const std::string& fileName, const std::string& formatName) {
  if (fileName.empty() || fileName == "unnamed.unk") return "saveAs";
  const auto& names = saveNames();
  return std::find(names.begin(), names.end(), formatName) != names.end() ? "save" : "saveAs2";
}

int jpegWarnFor(bool has48BitPlane, int allow12bitJpeg) { return has48BitPlane && allow12bitJpeg != 0 ? 1 : 0; }

std::span<const int> imageMenuItems() { return kImageItems; }
std::span<const int> editorMenuItems() { return kEditorItems; }
std::span<const int> editingMenuItems() { return kEditingItems; }
std::span<const int> databaseMenuItems() { return kDatabaseItems; }
std::span<const int> selectionMenuItems() { return kSelectionItems; }

}  // namespace k5
