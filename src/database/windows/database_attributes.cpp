/*
 * Lets the user add, rename, delete, reset and reorder the database's attributes and set their
 * default values. Clicks and list events reach doAction() by name; changes that need a text or a
 * confirmation open a ZazDatabaseAttributesAdd dialog, which reports back through dialogDone().
 * The changes are made in editor_ and then repeated in the list, and the two must stay in step
 * because row i stands for entry i. The latched viewer and search are told of additions, renames
 * and deletions. listGuard keeps the window from taking its own changes to the controls for the
 * user's.
 */
#include "database/windows/database_attributes.h"

#include <algorithm>
#include <cstring>

#include "core/layout.h"
#include "shell/main_window_k5.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "database/bit_manager.h"
#include "database/database.h"
#include "database/windows/database_object.h"
#include "database/windows/window_wiring.h"
#include "platform/ui/app.h"

namespace k5 {

// May be null; tellSearch() then does nothing.
ComprehensiveSearchLink* _LatchedComprehensiveSearch = nullptr;
// A counter rather than a flag, so guards can nest: 0, 1, 2, 1, 0, and an inner one ending does
// not lift the outer one. It is static, so a guard raised by one window mutes these events in all
// of them.
int ZazDatabaseAttributes::listGuard = 0;

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
// Plain pointers that own nothing. A window enters at the end of init() and leaves in uninit(), so
// an entry never outlives its window.
std::vector<ZazDatabaseAttributes*> openWindows;

// Raised while the window changes its own list or check box, so that the events this causes are
// not taken as the user's.
struct Guard {
  Guard() { ++ZazDatabaseAttributes::listGuard; }
  ~Guard() { --ZazDatabaseAttributes::listGuard; }
};

// Null without a connected database. The result is handed to editor_ again before each change, so
// that the editor does not go on with the bits of an earlier connection.
ZazBitManager* connectedBits() {
  ZazDatabase* db = connectedDatabase();
  return db ? &db->bits() : nullptr;
}

}  // namespace

// 680 is the height of 650 plus a margin of 30. On a screen 768 high, y is 88 and 88 + 650 = 738.
// init() later reduces the height.
pf::Rect ZazDatabaseAttributes::defaultFramingSpec() { return {30, pf::screenSize().height - 680, 499, 650}; }

ZazDatabaseAttributes::ZazDatabaseAttributes(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground({224, 224, 224});
  pf::Canvas* c = client_.get();
  auto button = [&](int k, pf::Rect r, const char* t) { return std::make_unique<pf::PushButton>(id + k, c, r, t); };
  moveBox_ = std::make_unique<pf::GroupBox>(id + kMoveBox, c, pf::Rect{318, 59, 155, 171}, "Move");
  modifyBox_ = std::make_unique<pf::GroupBox>(id + kModifyBox, c, pf::Rect{318, 463, 155, 141}, "Modify");
  defaultBox_ = std::make_unique<pf::GroupBox>(id + kDefaultBox, c, pf::Rect{323, 316, 144, 65}, "Default");
  valueBox_ = std::make_unique<pf::GroupBox>(id + kValueBox, c, pf::Rect{318, 311, 155, 140}, "Value");
  list_ = std::make_unique<pf::ListBox>(id + kList, c, pf::Rect{13, 54, 289, 550}, pf::ListBox::Selection::Extended);
  add_ = button(kAdd, {338, 542, 110, 26}, "Add");
  rename_ = button(kRename, {338, 513, 110, 26}, "Rename");
  delete_ = button(kDelete, {338, 484, 110, 26}, "Delete");
  reset_ = button(kReset, {338, 389, 110, 26}, "Reset");
  selected_ = std::make_unique<pf::CheckBox>(id + kSelected, c, pf::Rect{338, 329, 102, 27}, "Selected");
  top_ = button(kTop, {348, 169, 90, 26}, "Top");
  up_ = button(kUp, {338, 140, 110, 26}, "Up");
  down_ = button(kDown, {338, 111, 110, 26}, "Down");
  bottom_ = button(kBottom, {348, 82, 90, 26}, "Bottom");
  done_ = button(kDone, {14, 13, 73, 26}, "Done");
  reset_->setTextColour(kWarningColour);
  setFont(kFont);
  // The result of control() is used without a null test, so every value from kMoveBox to kDone
  // needs a case there.
  for (int k = kMoveBox; k <= kDone; ++k) control(k)->setFont(kFont);
  setClient(c);
  // The client takes its size only once the frame lays it out; the controls are remembered for
  // re-layout against the size it will have.
  sizeClientNow(*this, *c);
  // Comes last because init() uses the finished controls and the size given to the client.
  init();
}

ZazDatabaseAttributes::~ZazDatabaseAttributes() { uninit(); }

pf::Window* ZazDatabaseAttributes::control(int k) const {
  switch (k) {
    case kMoveBox: return moveBox_.get();
    case kModifyBox: return modifyBox_.get();
    case kDefaultBox: return defaultBox_.get();
    case kValueBox: return valueBox_.get();
    case kList: return list_.get();
    case kAdd: return add_.get();
    case kRename: return rename_.get();
    case kDelete: return delete_.get();
    case kReset: return reset_.get();
    case kSelected: return selected_.get();
    case kTop: return top_.get();
    case kUp: return up_.get();
    case kDown: return down_.get();
    case kBottom: return bottom_.get();
    case kDone: return done_.get();
    default: return nullptr;
  }
}

// The controls are remembered at the full height they were designed for, and only then is the
// window made smaller; the "resize" action moves them to fit. In the other order their remembered
// distances would belong to the wrong size.
void ZazDatabaseAttributes::init() {
  pf::Canvas* c = client_.get();
  rememberWidgets(c, {modifyBox_.get(), add_.get(), rename_.get(), delete_.get()}, "NE", nullptr);
  rememberWidgets(c, {valueBox_.get(), reset_.get(), defaultBox_.get(), selected_.get()}, "NE", nullptr);
  rememberWidgets(c, {moveBox_.get(), top_.get(), up_.get(), down_.get(), bottom_.get()}, "SE", nullptr);
  rememberWidgets(c, {list_.get()}, "WWH", nullptr);
  pf::Rect r = rect();
  // Lowers the height to 575 and keeps y plus height unchanged. From y 88 and height 650, y
  // becomes 88 + 650 - 575 = 163, and 163 + 575 is again 738.
  setRect({r.x, r.y + r.height - 575, r.width, 575});
  sizeClientNow(*this, *client_);
  placeWindow(this);
  doAction("selectListItem");
  doAction("resize");
  // The editor needs its bits before load(), and the list is filled from the loaded entries in
  // their order, which makes row and entry numbers agree from the start.
  editor_.setBits(connectedBits());
  editor_.load();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(editor_.count()));
  for (int i = 0; i < editor_.count(); ++i) names.push_back(editor_.entry(i).name);
  {
    Guard guard;
    list_->setItems(std::move(names));
  }
  openWindows.push_back(this);
}

void ZazDatabaseAttributes::uninit() {
  // A dialog left open would act on a window that is gone.
  std::vector<ZazDatabaseAttributesAdd*> open;
  // The list is emptied into a local one first, so nothing that happens while a dialog closes can
  // change the vector being walked.
  open.swap(dialogs_);
  for (ZazDatabaseAttributesAdd* d : open) {
    // Must precede close(): the dialog's destructor calls dialogClosed() on its owner unless the
    // owner is null.
    d->setOwnerAttrWindow(nullptr);
    d->close();
  }
  // The canvas must let go of the handler before resize_ is destroyed. It is null if
  // initializePart() was never called.
  if (resize_) client_->removeHandler(resize_.get());
  forgetWidgets(client_.get());
  openWindows.erase(std::remove(openWindows.begin(), openWindows.end(), this), openWindows.end());
}

// To be called once, after construction, since makeConnections() replaces resize_ while the canvas
// still refers to the earlier handler.
void ZazDatabaseAttributes::initializePart() {
  makeConnections();
  enableNotification();
}

void ZazDatabaseAttributes::makeConnections() {
  onClick(*add_, [this] { doAction("add"); });
  onClick(*rename_, [this] { doAction("rename"); });
  onClick(*delete_, [this] { doAction("delete"); });
  onClick(*reset_, [this] { doAction("reset"); });
  onEvent(*selected_, "selectionChanged", [this] { doAction("selected"); });
  onClick(*top_, [this] { doAction("top"); });
  onClick(*up_, [this] { doAction("up"); });
  onClick(*down_, [this] { doAction("down"); });
  onClick(*bottom_, [this] { doAction("bottom"); });
  onClick(*done_, [this] { close(); });
  onEvent(*list_, "selectionChanged", [this] { doAction("selectListItem"); });
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resize_.get());
}

// Takes a raw record whose last byte, at kRecordSize - 1, is the default value; any nonzero byte
// means true. The caller must supply a full record. The name need not be terminated, as strnlen()
// stops at kMaxName. A null record is ignored.
int ZazDatabaseAttributes::add(const char* record) {
  if (!record) return 0;
  std::string name(record, strnlen(record, AttributeEditor::kMaxName));
  addName(name, record[ZazBitManager::kRecordSize - 1] != 0);
  return 0;
}

// Also stores the name in newName_, even when it is refused, and the "addOK" and "renameOK"
// actions use it from there. One character beyond kMaxName is kept, so that a name that is too
// long still looks too long to the editor instead of being cut to a permitted length.
int ZazDatabaseAttributes::isNewNameAcceptible(const char* name) {
  newName_ = name ? std::string(name, strnlen(name, AttributeEditor::kMaxName + 1)) : std::string();
  return editor_.isNewNameAcceptible(newName_) ? 1 : 0;
}

// Returns names rather than rows, because rows shift when entries are moved or removed while a
// dialog is open.
std::vector<std::string> ZazDatabaseAttributes::selectedNames() const {
  std::vector<std::string> out;
  for (int row : list_->selectedRows())
    if (row < editor_.count()) out.push_back(editor_.entry(row).name);
  return out;
}

void ZazDatabaseAttributes::tellViewer(const char* action) {
  if (_LatchedObjectViewer) _LatchedObjectViewer->doAction(action);
}

void ZazDatabaseAttributes::tellSearch() {
  if (_LatchedComprehensiveSearch) _LatchedComprehensiveSearch->doAction("refresh");
}

// Sets the order the other changes follow too: the viewer gets "saveBits" before the editor is
// touched, and "refresh" only when editor and list agree again. Only a full table is refused here;
// dialogDone() and "addOK" test the name before they call.
void ZazDatabaseAttributes::addName(const std::string& name, bool defaultValue) {
  if (editor_.full()) {
    if (_forsoka) _forsoka->message(AttributeEditor::kFullText);
    return;
  }
  tellViewer("saveBits");
  editor_.setBits(connectedBits());
  editor_.add(name, defaultValue);
  {
    Guard guard;
    // The new entry is the last one, and its name is read back from the editor so that the list
    // shows what was stored.
    list_->addItem(editor_.entry(editor_.count() - 1).name);
  }
  tellViewer("refresh");
  tellSearch();
}

// Looks the target up by name, since its row may have changed since the dialog opened. If it is
// gone, or the new name is no longer acceptable, nothing happens and the viewer is not disturbed.
void ZazDatabaseAttributes::renameTo(const std::string& target, const std::string& name) {
  int i = editor_.indexOf(target);
  if (i < 0 || !editor_.isNewNameAcceptible(name)) return;
  tellViewer("saveBits");
  editor_.setBits(connectedBits());
  editor_.rename(i, name);
  {
    Guard guard;
    list_->setItemText(i, editor_.entry(i).name);
  }
  tellViewer("refresh");
  tellSearch();
}

void ZazDatabaseAttributes::removeNames(const std::vector<std::string>& names) {
  tellViewer("saveBits");
  editor_.setBits(connectedBits());
  {
    Guard guard;
    for (const std::string& n : names) {
      // Looked up afresh for each name, because every removal moves the later entries. Deleting B
      // and D from A, B, C, D removes row 1 and then row 2, not row 3. A name already gone is
      // skipped.
      int i = editor_.indexOf(n);
      if (i < 0) continue;
      editor_.remove(i);
      list_->removeItem(i);
    }
  }
  // The guard's block has to end before this call, as "selectListItem" returns at once while
  // listGuard is raised and the buttons would keep their old state.
  doAction("selectListItem");
  tellViewer("refresh");
  tellSearch();
}

// The entries stay in the list and are only deselected, so the search, which is told of additions,
// renames and deletions, is not told here.
void ZazDatabaseAttributes::resetNames(const std::vector<std::string>& names) {
  tellViewer("saveBits");
  editor_.setBits(connectedBits());
  {
    Guard guard;
    for (const std::string& n : names) {
      int i = editor_.indexOf(n);
      if (i < 0) continue;
      editor_.reset(i);
      list_->deselect(i);
    }
  }
  doAction("selectListItem");
  tellViewer("refresh");
}

// Exchanges the entry with its neighbour: row 3 moved up trades places with row 2. Only those two
// rows are rewritten, and the selection follows the moved entry.
void ZazDatabaseAttributes::move(bool up) {
  int c = list_->selectedIndex();
  if (c < 0) return;
  int e = up ? c - 1 : c + 1;
  editor_.setBits(connectedBits());
  // At either end the editor refuses the step. Leaving here also keeps e from being used as a row
  // outside the list.
  if (!(up ? editor_.up(c) : editor_.down(c))) return;
  Guard guard;
  list_->setItemText(c, editor_.entry(c).name);
  list_->setItemText(e, editor_.entry(e).name);
  list_->deselect(c);
  list_->select(e);
}

void ZazDatabaseAttributes::moveToEnd(bool top) {
  int from = list_->selectedIndex();
  if (from < 0) return;
  editor_.setBits(connectedBits());
  // Single steps, so that the bit sets' order follows as it does for "up" and "down"; the list is
  // shown again once, at the end.
  int c = from;
  while (top ? editor_.up(c) : editor_.down(c)) c += top ? -1 : 1;
  if (c == from) return;
  std::vector<int> selected;
  // Carries the whole selection over to the new order. Moving row 3 to the top makes it row 0, and
  // rows 0, 1 and 2 become 1, 2 and 3. Moving row 1 to the bottom of five makes it row 4, and rows
  // 2, 3 and 4 become 1, 2 and 3.
  for (int row : list_->selectedRows()) {
    if (row == from)
      row = c;
    else if (top && row >= c && row < from)
      ++row;
    else if (!top && row > from && row <= c)
      --row;
    selected.push_back(row);
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(editor_.count()));
  for (int i = 0; i < editor_.count(); ++i) names.push_back(editor_.entry(i).name);
  Guard guard;
  list_->setItems(std::move(names));
  // Set after setItems(), because the row numbers were worked out for the new order.
  list_->setSelection(selected);
  list_->showRow(c);
}

// attributeControls() decides from the number of selected rows, the first of them (-1 for none),
// the entry count and that entry's default value. The range test on first comes before the entry
// is read.
void ZazDatabaseAttributes::setControls() {
  std::vector<int> rows = list_->selectedRows();
  int first = rows.empty() ? -1 : rows.front();
  bool firstDefault = first >= 0 && first < editor_.count() && editor_.entry(first).defaultValue;
  AttributeControls s = attributeControls(static_cast<int>(rows.size()), first, editor_.count(), firstDefault);
  add_->setEnabled(s.add);
  rename_->setEnabled(s.rename);
  delete_->setEnabled(s.remove);
  reset_->setEnabled(s.reset);
  // Setting the check box can raise its own event. The caller holds a Guard, so the "selected"
  // action does not write the value back to the editor.
  selected_->select(s.selectedChecked);
  selected_->setEnabled(s.selectedEnabled);
  top_->setEnabled(s.topUp);
  up_->setEnabled(s.topUp);
  down_->setEnabled(s.downBottom);
  bottom_->setEnabled(s.downBottom);
}

// Returns without waiting for the dialog's answer, so this window stays usable and several dialogs
// can be open. Each deletes itself on closing; dialogs_ merely records them for uninit().
void ZazDatabaseAttributes::openDialog(const char* mode) {
  auto* d = new ZazDatabaseAttributesAdd(ZazDatabaseAttributesAdd::defaultId(), _master_owner,
                                         ZazDatabaseAttributesAdd::defaultFramingSpec(),
                                         ZazDatabaseAttributesAdd::defaultTitle());
  d->setAutoDelete(true);
  d->initializePart();
  // Must come before doAction(mode), which asks the owner for the selected names.
  d->setOwnerAttrWindow(this);
  dialogs_.push_back(d);
  d->doAction(mode);
}

// Called from the dialog's destructor, so the pointer is only compared here and not followed.
void ZazDatabaseAttributes::dialogClosed(ZazDatabaseAttributesAdd* dialog) {
  dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
}

// Works on the targets the dialog recorded when it opened, not on the present selection. The
// "addOK" to "resetOK" actions of doAction() use newName_ and the present selection instead.
void ZazDatabaseAttributes::dialogDone(const std::string& action, const std::vector<std::string>& targets,
                                       const std::string& text) {
  if (action == "addOK") {
    if (editor_.isNewNameAcceptible(text)) addName(text, false);
  } else if (action == "renameOK") {
    if (!targets.empty()) renameTo(targets.front(), text);
  } else if (action == "deleteOK") {
    if (!targets.empty()) removeNames(targets);
  } else if (action == "resetOK") {
    if (!targets.empty()) resetNames(targets);
  }
}

int ZazDatabaseAttributes::doAction(const std::string& a) {
  if (a == "resize") {
    assureMinWindowSize(this, {400, 575});
    repositionWidgets(client_.get(), this);
  } else if (a == "add") {
    if (editor_.full()) {
      if (_forsoka) _forsoka->message(AttributeEditor::kFullText);
    } else {
      openDialog("beAdd");
    }
  } else if (a == "rename") {
    if (list_->selectedCount() == 1) openDialog("beRename");
  } else if (a == "delete") {
    int n = list_->selectedCount();
    if (n > 0) openDialog(n == 1 ? "beDelete" : "beDeletes");
  } else if (a == "reset") {
    int n = list_->selectedCount();
    if (n > 0) openDialog(n == 1 ? "beReset" : "beResets");
  } else if (a == "selected") {
    if (listGuard) return 0;
    int i = list_->selectedIndex();
    // The check box speaks for one entry, so the change is dropped unless exactly one row is
    // selected.
    if (i < 0 || list_->selectedCount() != 1) return 0;
    editor_.setBits(connectedBits());
    editor_.setDefault(i, selected_->isSelected());
  } else if (a == "top" || a == "bottom") {
    moveToEnd(a == "top");
    // The guard inside the move muted the selection events. The buttons are therefore brought up
    // to date here, after it has ended, as Top and Up depend on the new row.
    doAction("selectListItem");
  } else if (a == "up" || a == "down") {
    move(a == "up");
    doAction("selectListItem");
  } else if (a == "selectListItem") {
    if (listGuard) return 0;
    Guard guard;
    setControls();
  } else if (a == "addOK") {
    // Tested again, since the list may have changed after the name was stored. The call assigns
    // newName_ from its own characters, which works because they are copied into a new string
    // first.
    if (isNewNameAcceptible(newName_.c_str())) addName(newName_, false);
  } else if (a == "renameOK") {
    if (list_->selectedCount() == 1) renameTo(selectedNames().front(), newName_);
  } else if (a == "deleteOK") {
    removeNames(selectedNames());
  } else if (a == "resetOK") {
    resetNames(selectedNames());
  }
  return 0;
}

pf::Rect ZazDatabaseAttributesAdd::defaultFramingSpec() { return {30, pf::screenSize().height - 196, 457, 166}; }

ZazDatabaseAttributesAdd::ZazDatabaseAttributesAdd(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(ZazDatabaseAttributes::kClientId, this);
  pf::Canvas* c = client_.get();
  prompt_ = std::make_unique<pf::StaticText>(id + kPrompt, c, pf::Rect{14, 99, 416, 24}, "Modify");
  entry_ = std::make_unique<pf::EntryField>(id + kEntry, c, pf::Rect{112, 63, 283, 25});
  label_ = std::make_unique<pf::StaticText>(id + kLabel, c, pf::Rect{5, 63, 98, 25}, "Attribute:");
  ok_ = std::make_unique<pf::PushButton>(id + kOk, c, pf::Rect{13, 12, 88, 26}, "OK");
  cancel_ = std::make_unique<pf::PushButton>(id + kCancel, c, pf::Rect{328, 12, 108, 26}, "Cancel");
  // Limits typing to the length an attribute name can have.
  entry_->setLimit(static_cast<int>(AttributeEditor::kMaxName));
  setFont(kFont);
  for (int k = kPrompt; k <= kCancel; ++k) control(k)->setFont(kFont);
  setClient(c);
  sizeClientNow(*this, *c);
  init();
}

ZazDatabaseAttributesAdd::~ZazDatabaseAttributesAdd() {
  // owner_ is null once the attribute window has gone, as its uninit() detaches the dialogs it had
  // open.
  if (owner_) owner_->dialogClosed(this);
}

pf::Window* ZazDatabaseAttributesAdd::control(int k) const {
  switch (k) {
    case kPrompt: return prompt_.get();
    case kEntry: return entry_.get();
    case kLabel: return label_.get();
    case kOk: return ok_.get();
    case kCancel: return cancel_.get();
    default: return nullptr;
  }
}

void ZazDatabaseAttributesAdd::init() {
  correctEFs({entry_.get()});
  placeChildWindow(this);
  if (auto branded = brandedTitle(text())) setText(*branded);
  // No mode until doAction() receives one; acceptable() refuses every text before that.
  mode_ = nullptr;
}

void ZazDatabaseAttributesAdd::initializePart() {
  onClick(*cancel_, [this] { close(); });
  onClick(*ok_, [this] {
    notify("oKButtonClickEvent");
    doAction("OK");
    // Comes last, because the dialog may delete itself on closing and "OK" still needs the typed
    // text and the targets.
    close();
  });
  onEvent(*entry_, "changed", [this] {
    notify("entryFieldText");
    doAction("entryChanged");
  });
  enableNotification();
}

void ZazDatabaseAttributesAdd::setOwnerAttrWindow(ZazDatabaseAttributes* owner) { owner_ = owner; }

// A mode with a word wants that confirmation typed; the others want a new attribute name, which
// the owner judges and also stores in its newName_. Without an owner no name is acceptable.
bool ZazDatabaseAttributesAdd::acceptable() const {
  if (!mode_) return false;
  if (mode_->word) return confirmationTyped(*mode_, entry_->text());
  return owner_ && owner_->isNewNameAcceptible(entry_->text().c_str());
}

// An action that names a mode turns the dialog into that form and shows it. Other actions serve
// the entry field and the OK button.
int ZazDatabaseAttributesAdd::doAction(const std::string& a) {
  if (const AttributeDialogMode* m = attributeDialogMode(a)) {
    mode_ = m;
    // The dialog acts on what was selected when it opened, whatever the user selects meanwhile.
    targets_ = owner_ ? owner_->selectedNames() : std::vector<std::string>{};
    prompt_->setText(m->prompt);
    label_->setText(m->label);
    if (m->warning) {
      prompt_->setTextColour(kWarningColour);
      ok_->setTextColour(kWarningColour);
    }
    // The button opens only when "entryChanged" finds an acceptable text, so a deletion or reset
    // cannot be confirmed before something is typed.
    ok_->setEnabled(false);
    show();
    entry_->setFocus();
  } else if (a == "entryChanged") {
    ok_->setEnabled(acceptable());
  } else if (a == "OK") {
    // Another dialog or window may have changed the list since the text was typed: checked again.
    if (owner_ && acceptable()) owner_->dialogDone(mode_->ownerAction, targets_, entry_->text());
  }
  return 0;
}

// Each call makes a further window. The returned pointer is not the caller's to delete and is no
// longer valid once the window has closed.
ZazDatabaseAttributes* openDatabaseAttributes() {
  auto* w = new ZazDatabaseAttributes(ZazDatabaseAttributes::defaultId(), _master_owner,
                                      ZazDatabaseAttributes::defaultFramingSpec(), ZazDatabaseAttributes::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  w->show();
  return w;
}

void closeDatabaseAttributes() {
  // Works on a copy, since a window that is destroyed on closing takes itself out of openWindows,
  // which would upset a loop over the original.
  std::vector<ZazDatabaseAttributes*> open = openWindows;
  for (ZazDatabaseAttributes* w : open) w->close();
}

}  // namespace k5
