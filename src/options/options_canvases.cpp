/*
 * Builds the pages of the options window and carries their values between the controls and the
 * settings store. Each page's constructor makes its controls through the base class's helpers,
 * which own them and number them in order of creation, then calls show with what the matching
 * panel type read from the store. Storing runs the other way: doAction checks that a store exists
 * and calls the page's getValues, which hands the snapshot from shown to the panel type. show and
 * shown must therefore cover the same values. initializePart is a separate step after construction
 * that turns notifications on.
 */
#include "options/options_canvases.h"

#include "core/options.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// Rows of controls are this high; an entry of a list-only box is its font's height, set in the row.
constexpr int kRow = 24;

// Keeps the order of the entries, so an index selected in a list is also an index into the panel's
// own array.
template <std::size_t N>
std::vector<std::string> texts(const std::array<const char*, N>& entries) {
  return {entries.begin(), entries.end()};
}

}  // namespace

// Only the position is taken from rect; the size is always kSize. Control ids start ten above the
// panel's, so a panel with id 100 gives its first control 110.
ZazOptionsPanel::ZazOptionsPanel(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect, std::string name)
    : pf::Canvas(id, parent, {rect.x, rect.y, kSize.width, kSize.height}), name_(std::move(name)), nextId_(id + 10) {
  if (owner) setOwner(owner);
  // Hidden before any control is added, so the page is not seen while it is being built.
  hide();
  // The controls take the panel's font as they are made, and size their entries by it.
  setFont({"WarpSans Bold", 9});
  setBackground(kBackground);
}

// The pages' own pointers to the controls own nothing and are already gone here; controls_ is the
// sole owner. Popping from the back fixes the order, which the vector's own destructor would not
// promise.
ZazOptionsPanel::~ZazOptionsPanel() {
  // The controls go before the canvas they lie on, newest first.
  while (!controls_.empty()) controls_.pop_back();
}

// Runs after the constructor has filled the controls, so setting their first values is not
// reported as a change. The ready id is made from the page's name, such as
// "ZazOptionsCanvasUndo::readyId".
void ZazOptionsPanel::initializePart() {
  enableNotification();
  for (auto& c : controls_) c->enableNotification();
  notify(name_ + "::readyId");
}

// The test of _options here is what allows each getValues override to use the store without
// checking it again. Without a store the request is dropped silently.
void ZazOptionsPanel::doAction(const std::string& name) {
  if (name == "getValues" && _options) getValues();
}

pf::StaticText* ZazOptionsPanel::label(const pf::Rect& rect, const std::string& text, pf::Align align) {
  auto* t = add<pf::StaticText>(rect, text);
  t->setAlignment(align);
  return t;
}

// The font is set on the text itself, in place of the panel's font that it took when it was made.
pf::StaticText* ZazOptionsPanel::note(const pf::Rect& rect, const std::string& text, int points) {
  auto* t = add<pf::StaticText>(rect, text);
  t->setFont({"System VIO", points});
  return t;
}

// The y axis runs upwards and the list drops below its entry, so the box is made taller downwards.
// Three entries give a drop of 60: the box starts at y - 60 and is 84 high, which leaves the top
// 24 as the row at y. The entries must be added before chosen can be selected.
pf::ComboBox* ZazOptionsPanel::list(int x, int y, int width, const std::vector<std::string>& entries, int chosen) {
  int drop = 20 * static_cast<int>(entries.size());
  auto* box = add<pf::ComboBox>(pf::Rect{x, y - drop, width, kRow + drop});
  for (const std::string& e : entries) box->addItem(e);
  box->select(chosen);
  // The entry sits in the middle of its row, whatever height its font gives it.
  pf::Rect r = box->rect();
  // Half the difference in height centres the entry: one 20 high moves up to y + 2, and one 28
  // high moves down to y - 2.
  box->move({x, y + (kRow - r.height) / 2});
  return box;
}

// A limit of 0 leaves the field with the limit it was made with.
pf::EntryField* ZazOptionsPanel::entry(const pf::Rect& rect, int limit) {
  auto* e = add<pf::EntryField>(rect);
  if (limit > 0) e->setLimit(limit);
  return e;
}

// General ---------------------------------------------------------------------------------------------

ZazOptionsCanvasGeneral::ZazOptionsCanvasGeneral(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasGeneral") {
  // Ids follow the order of the add calls, helpers included: this box has the panel's id + 10,
  // drag + 11 and drop + 12. A control put in between shifts the ids of all those after it.
  add<pf::GroupBox>(pf::Rect{6, 290, 250, 84}, "Image View Canvas");
  drag = add<pf::CheckBox>(pf::Rect{16, 324, 230, 22}, "Allow drag from");
  drop = add<pf::CheckBox>(pf::Rect{16, 298, 230, 22}, "Allow drop on");
  add<pf::GroupBox>(pf::Rect{264, 290, 250, 84}, "Pointer");
  windowEdge = add<pf::CheckBox>(pf::Rect{274, 324, 232, 22}, "Track past window edges");
  imageEdge = add<pf::CheckBox>(pf::Rect{274, 298, 232, 22}, "Track past image edges");

  add<pf::GroupBox>(pf::Rect{6, 96, 508, 188}, "Default Paths");
  // The y axis runs upwards, so the largest value is the top row; the rows are 30 apart. Labels
  // and fields share these numbers to stay level.
  const int rows[] = {234, 204, 174, 144};  // objects, scripts, images, animations, from the top
  label({16, rows[0], 120, 22}, "Objects (QZO):");
  label({16, rows[1], 120, 22}, "Scripts (QZS):");
  label({16, rows[2], 120, 22}, "Images:");
  label({16, rows[3], 120, 22}, "Animations:");
  // Scripts is made before objects although its row is lower, so scripts has the panel's id + 21
  // and objects + 22.
  scripts = entry({140, rows[1], 364, 22}, kPathEntryLimit);
  objects = entry({140, rows[0], 364, 22}, kPathEntryLimit);
  images = entry({140, rows[2], 364, 22}, kPathEntryLimit);
  animations = entry({140, rows[3], 364, 22}, kPathEntryLimit);
  pathsNote = label({16, 108, 488, 22}, "Leave path(s) blank to use previous value on startups");

  add<pf::GroupBox>(pf::Rect{6, 30, 508, 62}, "Welcome Window");
  dismiss = add<pf::CheckBox>(pf::Rect{16, 50, 180, 22}, "Dismiss Welcome");
  time = add<pf::SpinButton>(pf::Rect{270, 49, 64, kRow});
  // The range is in place before show puts the stored number of seconds into the button.
  time->setRange(GeneralPanel::kTimeLowest, GeneralPanel::kTimeHighest);
  label({210, 50, 56, 22}, "Time:", pf::Align::Right);
  label({340, 50, 80, 22}, "seconds");

  correctEFs({objects, scripts, images, animations});
  pathsNote->setEnabled(false);
  // This comes last because show writes to every control the page reads back. Without a store the
  // controls stay as they were built.
  if (_options) show(GeneralPanel::init(*_options));
}

// A snapshot of the controls with nothing stored. A value added to the page needs a line here and
// one in show, or it would be displayed but not saved, or saved but not displayed.
GeneralPanel::Shown ZazOptionsCanvasGeneral::shown() const {
  GeneralPanel::Shown s;
  s.allowCanvasDrag = drag->isSelected();
  s.allowCanvasDrop = drop->isSelected();
  s.trackPointerPastWindow = windowEdge->isSelected();
  s.trackPointerPastImage = imageEdge->isSelected();
  s.objectsPath = objects->text();
  s.scriptsPath = scripts->text();
  s.imagesPath = images->text();
  s.animationsPath = animations->text();
  s.dismissWelcome = dismiss->isSelected();
  s.dismissWelcomeTime = time->value();
  return s;
}

// Takes the values as they are; reading the store and choosing defaults has been done by
// GeneralPanel::init.
void ZazOptionsCanvasGeneral::show(const GeneralPanel::Shown& s) {
  drag->select(s.allowCanvasDrag);
  drop->select(s.allowCanvasDrop);
  windowEdge->select(s.trackPointerPastWindow);
  imageEdge->select(s.trackPointerPastImage);
  objects->setText(s.objectsPath);
  scripts->setText(s.scriptsPath);
  images->setText(s.imagesPath);
  animations->setText(s.animationsPath);
  dismiss->select(s.dismissWelcome);
  time->setValue(s.dismissWelcomeTime);
}

// Needs a settings store, which doAction has checked; the controls are read afresh at each call.
void ZazOptionsCanvasGeneral::getValues() { GeneralPanel::getValues(shown(), *_options); }

// General2 --------------------------------------------------------------------------------------------

ZazOptionsCanvasGeneral2::ZazOptionsCanvasGeneral2(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasGeneral2") {
  add<pf::GroupBox>(pf::Rect{6, 238, 330, 136}, "Rendering and Conversion");
  // The final 1 selects the second entry. It is what the list shows without a store, as show
  // replaces it otherwise.
  interpolation = list(132, 320, 190, texts(General2Panel::kInterpolationEntries), 1);
  label({16, 320, 110, 22}, "Interpolation:");
  label({16, 286, 110, 22}, "Origin:");
  origin = add<pf::SpinButton>(pf::Rect{132, 285, 190, kRow});
  // This button steps through texts instead of numbers. They are set before show, which picks the
  // stored origin by its text.
  origin->setTexts(texts(General2Panel::kOriginValues));
  label({16, 252, 110, 22}, "8->16:");
  conversion = list(132, 252, 190, texts(General2Panel::kConversionEntries), 1);
  if (_options) show(General2Panel::init(*_options));
}

// The values are matched by position with the members of Shown. Both lists give an index, so
// swapping them would still compile and store each one under the other's setting.
General2Panel::Shown ZazOptionsCanvasGeneral2::shown() const {
  return {interpolation->selectedIndex(), origin->text(), conversion->selectedIndex()};
}

// The lists are set by index but the origin by its text, just as shown reads them.
void ZazOptionsCanvasGeneral2::show(const General2Panel::Shown& s) {
  interpolation->select(s.interpolation);
  origin->setText(s.origin);
  conversion->select(s.conversion);
}

void ZazOptionsCanvasGeneral2::getValues() { General2Panel::getValues(shown(), *_options); }

// Help ------------------------------------------------------------------------------------------------

ZazOptionsCanvasHelp::ZazOptionsCanvasHelp(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasHelp") {
  add<pf::GroupBox>(pf::Rect{6, 238, 400, 136}, "Toolbars and Buttons");
  label({16, 320, 200, 22}, "Main Window Buttons:");
  label({16, 286, 200, 22}, "Main Window Info Area:");
  label({16, 252, 200, 22}, "Editor Window Buttons:");
  // Each list shares its y with the label made above for it: 320, 286 and 252 from the top down.
  mainButtons = list(222, 320, 160, texts(HelpPanel::kToolBarEntries), 1);
  infoArea = list(222, 286, 160, texts(HelpPanel::kInfoBarEntries), 1);
  editorButtons = list(222, 252, 160, texts(HelpPanel::kEditorToolBarEntries), 1);
  add<pf::GroupBox>(pf::Rect{6, 170, 400, 60}, "Bubble Help");
  label({16, 184, 200, 22}, "Show if available on:");
  // This list starts on its first entry, unlike the three above, which start on their second.
  bubble = list(222, 184, 160, texts(HelpPanel::kBubbleEntries), 0);
  if (_options) show(HelpPanel::init(*_options));
}

// Four indexes in a row, matched with Shown by position alone: the order must be toolbar, info
// area, editor toolbar, bubble help, and the compiler would not notice a swap.
HelpPanel::Shown ZazOptionsCanvasHelp::shown() const {
  return {mainButtons->selectedIndex(), infoArea->selectedIndex(), editorButtons->selectedIndex(), bubble->selectedIndex()};
}

void ZazOptionsCanvasHelp::show(const HelpPanel::Shown& s) {
  mainButtons->select(s.toolBar);
  infoArea->select(s.infoBar);
  editorButtons->select(s.editorToolBar);
  bubble->select(s.bubble);
}

// As on the other pages, this is reached through doAction, which makes sure that _options can be
// used.
void ZazOptionsCanvasHelp::getValues() { HelpPanel::getValues(shown(), *_options); }

// Import and export -----------------------------------------------------------------------------------

ZazOptionsCanvasImportExport::ZazOptionsCanvasImportExport(int id, pf::Window* parent, pf::Window* owner,
                                                           const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasImportExport") {
  add<pf::GroupBox>(pf::Rect{6, 140, 508, 60}, "Alpha Creations");
  add<pf::GroupBox>(pf::Rect{6, 236, 508, 138}, "Import and Export Filters");
  add<pf::GroupBox>(pf::Rect{6, 54, 508, 60}, "GIF Animations");
  jpeg12 = add<pf::CheckBox>(pf::Rect{16, 320, 488, 22}, "Allow High Precision (36 Bit) JPEG exports");
  // The warning belongs to the box above it: it is set in by 22, and its top at 318 lies just
  // under that box's lower edge at 320.
  note({38, 304, 466, 14}, "WARNING: Many applications do not support 12 bit per channel JPEG", 6);
  jpegHuffman = add<pf::CheckBox>(pf::Rect{16, 272, 488, 22}, "Optimize JPEG Huffman Coding");
  ljpegHuffman = add<pf::CheckBox>(pf::Rect{16, 246, 488, 22}, "Optimize LJPEG Huffman Coding");
  secondaryLoad = add<pf::CheckBox>(pf::Rect{230, 208, 284, 22}, "Allow OS to load images.  (secondary)");
  // The list starts on its first entry and sits in the "Alpha Creations" group, on the same row as
  // its label made two lines below.
  alpha = list(206, 154, 120, texts(ImportExportPanel::kAlphaEntries), 0);
  transparency = add<pf::CheckBox>(pf::Rect{16, 68, 300, 22}, "Force Transparent Index");
  label({16, 154, 186, 22}, "Image Alpha (if none):");
  if (_options) show(ImportExportPanel::init(*_options));
}

// The members are set by name here, so the five flags, all of the same kind, cannot change places
// unnoticed.
ImportExportPanel::Shown ZazOptionsCanvasImportExport::shown() const {
  ImportExportPanel::Shown s;
  s.allow12bitJpeg = jpeg12->isSelected();
  s.optimizeJpegHuffman = jpegHuffman->isSelected();
  s.optimizeLjpegHuffman = ljpegHuffman->isSelected();
  s.enableSystemSecondaryLoad = secondaryLoad->isSelected();
  s.forceGifTransIndex = transparency->isSelected();
  s.alpha = alpha->selectedIndex();
  return s;
}

// The counterpart of shown: the same five flags and the index of the opacity list.
void ZazOptionsCanvasImportExport::show(const ImportExportPanel::Shown& s) {
  jpeg12->select(s.allow12bitJpeg);
  jpegHuffman->select(s.optimizeJpegHuffman);
  ljpegHuffman->select(s.optimizeLjpegHuffman);
  secondaryLoad->select(s.enableSystemSecondaryLoad);
  transparency->select(s.forceGifTransIndex);
  alpha->select(s.alpha);
}

void ZazOptionsCanvasImportExport::getValues() { ImportExportPanel::getValues(shown(), *_options); }

// Database --------------------------------------------------------------------------------------------

ZazOptionsCanvasDatabase::ZazOptionsCanvasDatabase(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasDatabase") {
  add<pf::GroupBox>(pf::Rect{6, 228, 508, 60}, "Browser Icon Size");
  add<pf::GroupBox>(pf::Rect{6, 314, 508, 60}, "Cached Icon Size");
  label({16, 242, 70, 22}, "W x H:");
  label({16, 328, 70, 22}, "W x H:");
  // The cached size is the upper of the two groups on the page and also comes first in Shown.
  cacheSize = add<pf::SpinButton>(pf::Rect{90, 327, 130, kRow});
  browserSize = add<pf::SpinButton>(pf::Rect{90, 241, 130, kRow});
  auto* text = label({16, 140, 488, 76},
                     "It is highly recommended that you define these values (specially Cache Icon Size) before using "
                     "the program for a long period of time.  Values multiple of 70x70 are recommended.  The default "
                     "for both settings is 140x140.");
  // The text is far longer than its 488 wide field, so it has to wrap within the 76 of height
  // given to it.
  text->setWordWrap(true);
  // Both buttons offer the same sizes, and they must hold them before show sets the stored ones.
  cacheSize->setTexts(DatabasePanel::sizeTexts());
  browserSize->setTexts(DatabasePanel::sizeTexts());
  if (_options) show(DatabasePanel::init(*_options));
}

// Two texts matched by position, the cached size first; swapped, they would still compile and each
// would be stored as the other.
DatabasePanel::Shown ZazOptionsCanvasDatabase::shown() const { return {cacheSize->text(), browserSize->text()}; }

void ZazOptionsCanvasDatabase::show(const DatabasePanel::Shown& s) {
  cacheSize->setText(s.cacheSize);
  browserSize->setText(s.browserSize);
}

void ZazOptionsCanvasDatabase::getValues() { DatabasePanel::getValues(shown(), *_options); }

// Undo ------------------------------------------------------------------------------------------------

ZazOptionsCanvasUndo::ZazOptionsCanvasUndo(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazOptionsPanel(id, parent, owner, rect, "ZazOptionsCanvasUndo") {
  add<pf::GroupBox>(pf::Rect{264, 210, 250, 164}, "Undo Memory");
  add<pf::GroupBox>(pf::Rect{6, 270, 250, 104}, "Levels of Undo");
  minimum = entry({100, 318, 70, 22});
  memory = entry({360, 318, 70, 22});
  label({274, 318, 82, 22}, "Maximum:");
  const char* notes[] = {"NOTE: Minimum number of levels", "has priority over the maximum", "allowed memory allocation."};
  // Three separate texts act as one paragraph: at y 254, 238 and 222 with a height of 16 they meet
  // without a gap, and the lowest stays above the group's lower edge at 210.
  for (int i = 0; i < 3; ++i) note({274, 254 - 16 * i, 234, 16}, notes[i], 8);
  label({436, 318, 50, 22}, "Meg");
  maximum = entry({100, 284, 70, 22});
  compress = add<pf::CheckBox>(pf::Rect{274, 284, 200, 22}, "Compress");
  label({16, 284, 80, 22}, "Maximum:");
  label({16, 318, 80, 22}, "Minimum:");
  // The three number fields are handled together, as they are in getValues; the check box needs
  // none of this.
  correctEFs({minimum, maximum, memory});
  if (_options) show(UndoPanel::init(*_options));
}

// The numbers leave the page as the texts typed. Nothing here tests them, so an empty field is
// passed on as an empty text.
UndoPanel::Shown ZazOptionsCanvasUndo::shown() const {
  return {compress->isSelected(), minimum->text(), maximum->text(), memory->text()};
}

void ZazOptionsCanvasUndo::show(const UndoPanel::Shown& s) {
  compress->select(s.compression);
  minimum->setText(s.levelsMin);
  maximum->setText(s.levelsMax);
  memory->setText(s.memoryMax);
}

// Unlike the other pages, this one passes a named copy and then shows its three texts again, so
// the fields display what UndoPanel::getValues left in them and not necessarily what was typed.
// The compress box is not written back.
void ZazOptionsCanvasUndo::getValues() {
  UndoPanel::Shown s = shown();
  UndoPanel::getValues(s, *_options);
  minimum->setText(s.levelsMin);
  maximum->setText(s.levelsMax);
  memory->setText(s.memoryMax);
}

}  // namespace k5
