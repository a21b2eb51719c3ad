/*
 * Shows the folder picker and reports its result to its owners. Events of the lists and check
 * boxes go through doAction to PickerPaths, which answers through two callbacks that rewrite the
 * entry field and the lists. OK stores the chosen path in a string that outlives the picker, tells
 * the owners "pfOK" and then asks for a close; the destructor sends "pfClosed" to the owners still
 * linked. Each owner kind has one static slot for its open picker, and openShared replaces the
 * picker in it.
 */
#include "browse/directory_dialog.h"

#include "shell/main_window_k5.h"
#include "shell/window_utils.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

// The chosen path of the picker that reported last.
std::string& reportedPath() {
  static std::string path;
  return path;
}

}  // namespace

pf::Rect ZazDirectoryDialog::defaultFramingSpec() { return pf::Rect{30, pf::screenSize().height - 354, 536, 324}; }

std::string ZazDirectoryDialog::directory() { return reportedPath(); }

ZazDirectoryDialog::ZazDirectoryDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  pf::Window* c = client_.get();
  drives_ = std::make_unique<pf::ListBox>(14800, c, pf::Rect{12, 51, 146, 208});
  ok_ = std::make_unique<pf::PushButton>(14801, c, pf::Rect{12, 11, 50, 30}, "OK");
  cancel_ = std::make_unique<pf::PushButton>(14802, c, pf::Rect{444, 12, 72, 30}, "Cancel");
  physical_ = std::make_unique<pf::CheckBox>(14803, c, pf::Rect{393, 235, 83, 23}, "Physical");
  virtual_ = std::make_unique<pf::CheckBox>(14804, c, pf::Rect{393, 207, 70, 23}, "Virtual");
  devices_ = std::make_unique<pf::CheckBox>(14805, c, pf::Rect{393, 179, 130, 23}, "Named Devices");
  media_ = std::make_unique<pf::CheckBox>(14806, c, pf::Rect{393, 151, 120, 23}, "Named Media");
  folders_ = std::make_unique<pf::ListBox>(14807, c, pf::Rect{169, 77, 215, 182});
  driveLabel_ = std::make_unique<pf::StaticText>(14808, c, pf::Rect{12, 262, 39, 21}, "Drive");
  folderLabel_ = std::make_unique<pf::StaticText>(14809, c, pf::Rect{169, 262, 63, 21}, "Directory");
  entry_ = std::make_unique<pf::EntryField>(14811, c, pf::Rect{169, 51, 215, 22});
  // The ids have a gap: 14810 belongs to no control, so control returns null for it and the test
  // is needed.
  for (int id = 14800; id <= 14811; ++id)
    if (pf::Window* w = control(id)) w->setFont(kFont);
  for (pf::CheckBox* box : {physical_.get(), virtual_.get(), devices_.get(), media_.get()}) {
    // The boxes start cleared and disabled; allowKinds enables the kinds a caller wants after
    // construction.
    box->deselect();
    box->setEnabled(false);
  }
  // A fixed frame: the picker keeps its size.
  setMinimumSize(size());
  setMaximumSize(size());
  init();
}

// The flag goes false before the owners are told, so a close already posted does nothing even if
// it runs while the owners are answering.
ZazDirectoryDialog::~ZazDirectoryDialog() {
  *alive_ = false;
  uninit();
}

pf::Window* ZazDirectoryDialog::control(int id) {
  pf::Window* all[] = {drives_.get(),  ok_.get(),    cancel_.get(),  physical_.get(),    virtual_.get(), devices_.get(),
                       media_.get(),   folders_.get(), driveLabel_.get(), folderLabel_.get(), entry_.get()};
  for (pf::Window* w : all)
    if (w && w->id() == id) return w;
  return nullptr;
}

void ZazDirectoryDialog::init() {
  entry_->setLimit(static_cast<int>(PickerPaths::kEntryLimit));
  correctEFs({entry_.get()});
  placeWindow(this);
  show();
  browser_ = adder_ = nullptr;

  paths_.entrySink = [this](const std::string& text) { entry_->setText(text); };
  paths_.listsChanged = [this] { showLists(); };
  ok_->attach([this](pf::Window&, const std::string& event) {
    if (event != "clicked") return;
    // The owners hear "pfOK" while the picker still exists. The close is only posted, so this
    // button is not destroyed inside its own handler.
    report("pfOK");
    requestClose();
  });
  cancel_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") requestClose();
  });
  drives_->attach([this](pf::Window&, const std::string& event) {
    if (clearing_) return;
    if (event == "selectionChanged") doAction("deviceSelect");
    if (event == "enter") doAction("deviceEnter");
  });
  folders_->attach([this](pf::Window&, const std::string& event) {
    if (clearing_) return;
    if (event == "selectionChanged") doAction("directorySelect");
    if (event == "enter") doAction("directoryEnter");
  });
  for (pf::CheckBox* box : {physical_.get(), virtual_.get(), devices_.get(), media_.get()})
    box->attach([this](pf::Window&, const std::string& event) {
      if (event == "selectionChanged") doAction("refresh");
    });
  entry_->attach([this](pf::Window&, const std::string& event) {
    // While paths_ is updating, the change is its own text arriving in the field, not typing, and
    // must not be fed back as an edit.
    if (event == "changed" && !paths_.updating()) paths_.edited(entry_->text());
  });
  for (int id = 14800; id <= 14811; ++id)
    if (pf::Window* w = control(id)) w->enableNotification();
}

void ZazDirectoryDialog::uninit() {
  // The links are dropped before the owners hear of it: an owner's answer may reach for the picker.
  PickerOwner* browser = browser_;
  PickerOwner* adder = adder_;
  browser_ = adder_ = nullptr;
  // Sent after OK and Cancel alike; after OK the owner has already had "pfOK". A picker dropped by
  // dropShared has no link of that kind left and skips this.
  if (browser) browser->doAction("pfClosed");
  if (adder) adder->doAction("pfClosed");
}

void ZazDirectoryDialog::initializePart() {}

void ZazDirectoryDialog::allowKinds(const std::string& letters) {
  for (char c : letters) {
    if (c == 'p') physical_->setEnabled(true);
    if (c == 'd') devices_->setEnabled(true);
    if (c == 'm') media_->setEnabled(true);
  }
}

// Replaces the link of one kind only; the other owner stays linked.
void ZazDirectoryDialog::setOwner(OwnerKind kind, PickerOwner* owner) {
  (kind == OwnerKind::Browser ? browser_ : adder_) = owner;
}

void ZazDirectoryDialog::setPath(const std::string& path) { paths_.setPath(path); }

void ZazDirectoryDialog::showLists() {
  clearing_ = true;
  // The drives rarely change from one step to the next; the list keeps its rows then.
  bool same = drives_->count() == static_cast<int>(paths_.drives().size());
  // Rows are compared only when the counts agree, which keeps the index inside both lists. The
  // loop stops at the first difference.
  for (int i = 0; same && i < drives_->count(); ++i) same = drives_->itemText(i) == paths_.drives()[static_cast<std::size_t>(i)];
  if (!same) drives_->setItems(paths_.drives());
  folders_->setItems(paths_.folders());
  clearing_ = false;
}

// Clears the selection under clearing_, so the list's handler does not take it for a choice by the
// user and start another action.
void ZazDirectoryDialog::clearSelection(pf::ListBox& list) {
  if (list.selectedIndex() < 0) return;
  clearing_ = true;
  list.deselectAll();
  clearing_ = false;
}

// An action in one list first clears the selection in the other, so the drive and folder lists do
// not both show a current choice.
int ZazDirectoryDialog::doAction(const std::string& name) {
  if (name == "refresh") {
    paths_.setKinds({physical_->isSelected(), devices_->isSelected(), media_->isSelected()});
    paths_.refresh();
  } else if (name == "deviceSelect") {
    clearSelection(*folders_);
    paths_.deviceSelect(drives_->selectedIndex());
  } else if (name == "deviceEnter") {
    clearSelection(*folders_);
    paths_.deviceEnter(drives_->selectedIndex());
  } else if (name == "directorySelect") {
    clearSelection(*drives_);
    paths_.directorySelect(folders_->selectedIndex());
  } else if (name == "directoryEnter") {
    clearSelection(*drives_);
    paths_.directoryEnter(folders_->selectedIndex());
  }
  return 0;
}

void ZazDirectoryDialog::report(const std::string& action) {
  // Must come before the calls below: an owner reads directory() while it handles "pfOK" and would
  // otherwise get the previous picker's path.
  if (action == "pfOK") reportedPath() = paths_.chosen();
  if (browser_) browser_->doAction(action);
  if (adder_) adder_->doAction(action);
}

// Returns a reference so that callers can empty or refill the slot. The slot does not own the
// picker.
ZazDirectoryDialog*& ZazDirectoryDialog::shared(OwnerKind kind) {
  static ZazDirectoryDialog* browsers = nullptr;
  static ZazDirectoryDialog* adders = nullptr;
  return kind == OwnerKind::Browser ? browsers : adders;
}

void ZazDirectoryDialog::dropShared(OwnerKind kind) {
  ZazDirectoryDialog* picker = shared(kind);
  if (!picker) return;
  // The slot and the owner link are cut before the close, which happens later. If the link stayed,
  // the old picker's "pfClosed" could arrive after openShared had filled the slot again, and the
  // browser's answer would wipe out the new picker.
  shared(kind) = nullptr;
  picker->setOwner(kind, nullptr);
  picker->requestClose();
}

ZazDirectoryDialog* ZazDirectoryDialog::openShared(OwnerKind kind, PickerOwner* owner, const std::string& path) {
  dropShared(kind);
  auto* picker = new ZazDirectoryDialog(defaultId(), _master_owner, defaultFramingSpec(), defaultTitle());
  shared(kind) = picker;
  // The picker frees itself when it closes, which is why a plain pointer in the slot is enough.
  picker->setAutoDelete(true);
  picker->initializePart();
  picker->allowKinds("pdm");
  picker->setOwner(kind, owner);
  picker->setPath(path);
  return picker;
}

// The posted call holds only a weak reference to the flag. If the picker has gone by then, the
// lock fails and the dead pointer is not touched, so asking twice does no harm.
void ZazDirectoryDialog::requestClose() {
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

}  // namespace k5
