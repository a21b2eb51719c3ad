/*
 * Builds the dialogs that define drives, media and the transfer folder, and the two that ask about
 * a media change. SmallDialog gives them their canvas, event hookup and delayed close; a
 * constructor builds and places the controls, and initializePart() then attaches handlers that
 * lead to doAction() or closeSoon(). The drive and media dialogs accept nothing until
 * setOwnerPart() has named an owner. The drive table is fetched anew for each action, as the
 * database may be disconnected while a dialog is open. MediaDialogs opens the define dialogs, and
 * installMediaDialogs() connects everything to the shell and the drive manager.
 */
#include "database/windows/media_dialogs.h"

#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "shell/window_utils.h"
#include "database/database.h"
#include "database/media_definitions.h"
#include "database/media_signature.h"
#include "database/windows/device_dialogs.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"

namespace k5 {

// The open dialog of each kind, or null. A constructor sets its pointer as its last step and the
// destructor clears it. The pointers own nothing, as the windows delete themselves on closing.
ZazDefineRemovableDeviceWindow* _removableDeviceWindow = nullptr;
ZazDefineRemovableMediaWindow* _removableMediaWindow = nullptr;
ZazDefineTransferDirectoryWindow* _transferDirectoryWindow = nullptr;

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

// Several queries can be open at once, so they are kept in lists: constructors append and
// destructors erase. The lists do not own the windows.
std::vector<ZazMediaQuery*> queries;
std::vector<ZazMediaQueryAsk*> manualQueries;

// Callers pass their height plus 30 as fromTop. A dialog 200 high with 230 on a screen 1080 high
// gets y = 850, and 850 + 200 = 1050 leaves 30 units above it.
pf::Rect framing(int width, int height, int fromTop) { return {30, pf::screenSize().height - fromTop, width, height}; }

// Null while no database is connected, so callers test it before use. The table belongs to the
// database; don't keep the pointer across a prompt or from one event to the next.
ZazDriveManager* driveTable() {
  ZazDatabase* db = connectedDatabase();
  return db ? &db->drives() : nullptr;
}

}  // namespace

// ---- what the dialogs share

SmallDialog::SmallDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title), alive_(std::make_shared<bool>(true)) {
  setFont(kFont);
  pf::Size client = clientSizeFor(size());
  // The derived constructors put their controls on this canvas, so it has to be ready before they
  // run.
  client_ = std::make_unique<pf::Canvas>(kClientId, this, pf::Rect{0, 0, client.width, client.height});
  client_->setFont(kFont);
  setClient(client_.get());
}

// Releases the only lasting reference to the token, so closes still waiting in the queue can no
// longer lock it.
SmallDialog::~SmallDialog() { alive_.reset(); }

// The callers are handlers of buttons that close() would destroy along with the dialog, so the
// close waits for a later turn of the message loop.
void SmallDialog::closeSoon() {
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (alive.lock()) close();
  });
}

void SmallDialog::onClick(pf::PushButton& button, std::function<void()> fn) { onEvent(button, "clicked", std::move(fn)); }

// Other events of the same control are ignored. The event name is copied into a string because the
// handler lives on after this call.
void SmallDialog::onEvent(pf::Window& control, const char* event, std::function<void()> fn) {
  control.enableNotification();
  control.attach([event = std::string(event), fn = std::move(fn)](pf::Window&, const std::string& e) {
    if (e == event) fn();
  });
}

// ---- Define Drive

pf::Rect ZazDefineRemovableDeviceWindow::defaultFramingSpec() { return framing(512, 200, 230); }

ZazDefineRemovableDeviceWindow::ZazDefineRemovableDeviceWindow(int id, pf::Window* owner, const pf::Rect& rect,
                                                               const std::string& title)
    : SmallDialog(id, owner, rect, title) {
  pf::Canvas* c = client_.get();
  targetLabel_ = std::make_unique<pf::StaticText>(9100, c, pf::Rect{1, 128, 148, 25}, "Device/Drive:");
  nameLabel_ = std::make_unique<pf::StaticText>(9101, c, pf::Rect{6, 92, 143, 25}, "Drive Name:");
  target_ = std::make_unique<pf::EntryField>(9102, c, pf::Rect{155, 127, 258, 25});
  // A mount point such as /media/me/MY STICK: the drive record keeps 255 bytes.
  target_->setLimit(static_cast<int>(kMaxDriveTarget));
  name_ = std::make_unique<pf::EntryField>(9103, c, pf::Rect{155, 95, 248, 21});
  name_->setLimit(static_cast<int>(ZazDriveManager::kTextSize - 1));
  define_ = std::make_unique<pf::PushButton>(9104, c, pf::Rect{13, 13, 82, 26}, "Define");
  cancel_ = std::make_unique<pf::PushButton>(9105, c, pf::Rect{404, 13, 89, 26}, "Cancel");
  typeLabel_ = std::make_unique<pf::StaticText>(9106, c, pf::Rect{6, 54, 143, 25}, "Type:");
  type_ = std::make_unique<pf::ComboBox>(9107, c, pf::Rect{155, 2, 209, 78});
  // The order counts: the index of the chosen text goes to driveTypeOfChoice(), so a text added or
  // moved here needs the matching change there.
  for (const char* t : {"Fixed Drive", "Logical Assign", "Read Only Drive", "Removable Drive"}) type_->addItem(t);
  type_->select(0);
  // init
  correctEFs({target_.get(), name_.get()});
  // From now on only "valueChanged" sets this button, and it enables it when acceptable() agrees.
  define_->setEnabled(false);
  placeWindow(this);
  _removableDeviceWindow = this;
}

ZazDefineRemovableDeviceWindow::~ZazDefineRemovableDeviceWindow() {
  if (_removableDeviceWindow == this) _removableDeviceWindow = nullptr;
}

// Runs after the constructor, so the select(0) made there reaches no handler while the dialog
// still has no owner.
void ZazDefineRemovableDeviceWindow::initializePart() {
  enableNotification();
  onClick(*cancel_, [this] { closeSoon(); });
  // "OK" does its work while the dialog is still whole. The dialog closes afterwards even when
  // "OK" has refused the values.
  onClick(*define_, [this] {
    doAction("OK");
    closeSoon();
  });
  onEvent(*target_, "changed", [this] { doAction("valueChanged"); });
  onEvent(*name_, "changed", [this] { doAction("valueChanged"); });
  onEvent(*type_, "valueChanged", [this] { doAction("valueChanged"); });
}

// Tells whether the fields may become a drive. It is used for the button's state and again at
// "OK", so both follow the same rules.
bool ZazDefineRemovableDeviceWindow::acceptable() {
  if (!ownerPart_) return false;
  std::string target = target_->text(), name = name_->text();
  // A drive's name has to pass the owner's check for media as well as the one for drives below.
  if (!ownerPart_->isNewMediaNameAcceptible(nullptr, name.c_str())) return false;
  // An assigned target must not look like a mount point: /mnt/a is refused at once for its first
  // character, while a: or an empty target is left to the owner's check. That check gets the
  // target too, whereas the one for the other types gets the name alone.
  if (driveTypeOfChoice(type_->selectedIndex()) == kAssign)
    return target.empty() || target[0] != '/' ? ownerPart_->isNewDeviceNameAcceptible(target.c_str(), name.c_str()) : false;
  // A drive stands for a mount point; its path is checked here, blanks and all.
  return isAbsoluteDriveTarget(target) && ownerPart_->isNewDeviceNameAcceptible(nullptr, name.c_str());
}

int ZazDefineRemovableDeviceWindow::doAction(const std::string& action) {
  if (action == "valueChanged") {
    define_->setEnabled(acceptable());
  } else if (action == "OK") {
    // Tested again because "OK" can be called without the button, and the tables may have changed
    // since the last edit.
    if (!acceptable()) return 0;
    ZazDriveManager* drives = driveTable();
    if (!drives) return 0;
    // The drive is added before the owner is told, so that its update finds the new entry.
    // ownerPart_ needs no test here, as acceptable() is true only with an owner.
    drives->addDrive(name_->text(), target_->text(), driveTypeOfChoice(type_->selectedIndex()), 0);
    ownerPart_->doAction("updateDevices");
  }
  return 0;
}

// ---- Define Removable Media

pf::Rect ZazDefineRemovableMediaWindow::defaultFramingSpec() { return framing(528, 207, 237); }

ZazDefineRemovableMediaWindow::ZazDefineRemovableMediaWindow(int id, pf::Window* owner, const pf::Rect& rect,
                                                             const std::string& title)
    : SmallDialog(id, owner, rect, title) {
  pf::Canvas* c = client_.get();
  deviceLabel_ = std::make_unique<pf::StaticText>(9200, c, pf::Rect{13, 130, 158, 27}, "Device Name:");
  nameLabel_ = std::make_unique<pf::StaticText>(9201, c, pf::Rect{13, 95, 158, 28}, "Media Name:");
  signatureLabel_ = std::make_unique<pf::StaticText>(9202, c, pf::Rect{13, 61, 158, 27}, "Signature:");
  // The box ends at 44 + 113 = 157, level with its label at 130 + 27, and reaches down past the
  // name and signature lines to leave room for its list.
  device_ = std::make_unique<pf::ComboBox>(9203, c, pf::Rect{179, 44, 316, 113}, pf::ComboBox::Entry::Typed);
  device_->setEntryLimit(static_cast<int>(ZazDriveManager::kTextSize - 1));
  name_ = std::make_unique<pf::EntryField>(9204, c, pf::Rect{179, 95, 316, 27});
  name_->setLimit(static_cast<int>(ZazDriveManager::kTextSize - 1));
  signature_ = std::make_unique<pf::StaticText>(9205, c, pf::Rect{179, 61, 318, 27}, "*NONE*");
  define_ = std::make_unique<pf::PushButton>(9206, c, pf::Rect{13, 12, 82, 26}, "Define");
  cancel_ = std::make_unique<pf::PushButton>(9207, c, pf::Rect{417, 12, 89, 26}, "Cancel");
  // init
  correctEFs({name_.get()});
  // Fills the device list straight from the drive table, so it works here although the owner is
  // set only after construction.
  doAction("updateDevices");
  define_->setEnabled(false);
  placeWindow(this);
  _removableMediaWindow = this;
}

ZazDefineRemovableMediaWindow::~ZazDefineRemovableMediaWindow() {
  if (_removableMediaWindow == this) _removableMediaWindow = nullptr;
}

void ZazDefineRemovableMediaWindow::initializePart() {
  enableNotification();
  onClick(*cancel_, [this] { closeSoon(); });
  onClick(*define_, [this] {
    doAction("OK");
    closeSoon();
  });
  onEvent(*device_, "valueChanged", [this] { doAction("valueChanged"); });
  onEvent(*name_, "changed", [this] { doAction("valueChanged"); });
}

// The counterpart of the drive dialog's test: the name has to pass the check for media with the
// typed device, and the check for drives as well.
bool ZazDefineRemovableMediaWindow::acceptable() {
  if (!ownerPart_) return false;
  std::string device = device_->text(), name = name_->text();
  return ownerPart_->isNewMediaNameAcceptible(device.c_str(), name.c_str()) &&
         ownerPart_->isNewDeviceNameAcceptible(nullptr, name.c_str());
}

int ZazDefineRemovableMediaWindow::doAction(const std::string& action) {
  if (action == "valueChanged") {
    std::string name = name_->text();
    // The signature is worked out from the name alone, so it can be shown while the user types.
    signature_->setText(name.empty() ? "*NONE*" : signatureOf(name));
    define_->setEnabled(acceptable());
  } else if (action == "updateDevices") {
    // Emptied first, so that a repeated "updateDevices" doesn't list the drives twice. Without a
    // database the list stays empty.
    device_->clear();
    // The loop runs from the last drive to the first: with 3 drives i is 2, 1, 0 in the body. An
    // index without a record is skipped, and so is a type outside kFixedDrive to kAssign; that
    // range test leans on the order of the type values.
    if (ZazDriveManager* drives = driveTable())
      for (int i = drives->count(); i-- > 0;)
        if (auto r = drives->findDrive(i); r && r->type >= kFixedDrive && r->type <= kAssign) device_->addItem(r->name);
  } else if (action == "OK") {
    std::string device = device_->text(), name = name_->text();
    if (!ownerPart_ || !ownerPart_->isNewMediaNameAcceptible(device.c_str(), name.c_str())) return 0;
    ZazDriveManager* drives = driveTable();
    // Leaving here spares the user the question when there is no database to store the medium in.
    if (!drives) return 0;
    pf::Answer sign = pf::ask(this, "Signature media",
                              "If media is writable at the present time, please insert it into the drive and press 'Yes' "
                              "to place a signature on it; otherwise, press 'No'.",
                              pf::Buttons::YesNo, pf::Severity::Question);
    // The answer may have come after a disconnect.
    drives = driveTable();
    if (!drives) return 0;
    // The medium is defined whether the answer was Yes or No; the answer only decides whether a
    // signature is tried. The message after it goes by the result, so a Yes whose signature was
    // not placed gets the second text.
    bool placed = defineMedium(*drives, device, name, sign == pf::Answer::Yes);
    pf::ask(this, "Signature media",
            placed ? "Signature file has been placed on media; please affix a label to media and record the media name on it."
                   : "No signature file has been placed on media; please affix a label to media and record the media name "
                     "and signature on it.");
    // Comes after defineMedium(), so the owner's update finds the new medium.
    ownerPart_->doAction("updateMedias");
  }
  return 0;
}

// ---- Define Transfer Directory

pf::Rect ZazDefineTransferDirectoryWindow::defaultFramingSpec() { return framing(620, 139, 169); }

ZazDefineTransferDirectoryWindow::ZazDefineTransferDirectoryWindow(int id, pf::Window* owner, const pf::Rect& rect,
                                                                   const std::string& title)
    : SmallDialog(id, owner, rect, title) {
  pf::Canvas* c = client_.get();
  label_ = std::make_unique<pf::StaticText>(9300, c, pf::Rect{4, 66, 268, 27}, "Temp/Transfer Directory:");
  folder_ = std::make_unique<pf::EntryField>(9301, c, pf::Rect{279, 66, 318, 27});
  folder_->setLimit(kMaxText);
  define_ = std::make_unique<pf::PushButton>(9302, c, pf::Rect{12, 12, 82, 26}, "Define");
  cancel_ = std::make_unique<pf::PushButton>(9303, c, pf::Rect{507, 12, 89, 26}, "Cancel");
  // init
  correctEFs({folder_.get()});
  // Without options or a stored value the field stays empty.
  if (_options)
    if (auto value = _options->get("transferDirectory")) folder_->setText(*value);
  // Sets the Define button for the text just loaded. No handler is attached yet, so the setText()
  // above could not do it.
  doAction("valueChanged");
  placeWindow(this);
  _transferDirectoryWindow = this;
}

ZazDefineTransferDirectoryWindow::~ZazDefineTransferDirectoryWindow() {
  if (_transferDirectoryWindow == this) _transferDirectoryWindow = nullptr;
}

void ZazDefineTransferDirectoryWindow::initializePart() {
  enableNotification();
  onClick(*cancel_, [this] { closeSoon(); });
  onClick(*define_, [this] {
    doAction("OK");
    closeSoon();
  });
  onEvent(*folder_, "changed", [this] { doAction("valueChanged"); });
}

int ZazDefineTransferDirectoryWindow::doAction(const std::string& action) {
  if (action == "valueChanged") {
    define_->setEnabled(!folder_->text().empty());
  } else if (action == "OK") {
    std::string text = folder_->text();
    // An empty text leaves the stored folder as it is.
    if (text.empty()) return 0;
    // Stored before the owner is told, so that its update can read the new value.
    if (_options) _options->set("transferDirectory", text);
    if (ownerPart_) ownerPart_->doAction("updateTransferDirectory");
  }
  return 0;
}

// ---- Media Query

pf::Rect ZazMediaQuery::defaultFramingSpec() { return framing(393, 275, 305); }

ZazMediaQuery::ZazMediaQuery(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : SmallDialog(id, owner, rect, title) {
  pf::Canvas* c = client_.get();
  label_ = std::make_unique<pf::StaticText>(13200, c, pf::Rect{12, 204, 196, 25}, "Select device to check:");
  check_ = std::make_unique<pf::PushButton>(13201, c, pf::Rect{12, 15, 194, 26}, "Check media change");
  check_->setEnabled(false);
  cancel_ = std::make_unique<pf::PushButton>(13202, c, pf::Rect{276, 15, 93, 26}, "Cancel");
  // Lists only drives of type kRemovableDrive or kReadOnlyRemovable. Without a database it stays
  // empty, and then the check button never gets enabled.
  list_ = std::make_unique<pf::ListBox>(13203, c, pf::Rect{12, 53, 357, 142});
  // init
  if (ZazDriveManager* drives = driveTable())
    for (int i = 0; i < drives->count(); ++i)
      if (auto r = drives->findDrive(i); r && (r->type == kRemovableDrive || r->type == kReadOnlyRemovable)) list_->addItem(r->name);
  placeWindow(this);
  queries.push_back(this);
}

ZazMediaQuery::~ZazMediaQuery() { std::erase(queries, this); }

void ZazMediaQuery::initializePart() {
  enableNotification();
  onClick(*cancel_, [this] { closeSoon(); });
  // This click does not close the dialog by itself; doAction() decides that by the outcome of the
  // check.
  onClick(*check_, [this] { doAction("OK"); });
  onEvent(*list_, "selectionChanged", [this] { doAction("valueChange"); });
}

// Returns 1 when the check gave an answer, and the dialog then stays open for another device. In
// the other cases it returns 0.
int ZazMediaQuery::doAction(const std::string& action) {
  if (action == "valueChange") {
    check_->setEnabled(list_->selectedCount() == 1);
    return 0;
  }
  if (action != "OK" || list_->selectedCount() != 1) return 0;
  std::string device = list_->itemText(list_->selectedIndex());
  ZazDriveManager* drives = driveTable();
  // A missing database and a check without an answer both leave this empty, and both lead to the
  // manual question below.
  std::optional<MediaCheck> check = drives ? checkMediaChange(*drives, device) : std::nullopt;
  if (check) {
    pf::ask(this, mediaChangeTitle(*check), mediaChangeNotice(*check));
    return 1;
  }
  // device is a string of its own, so the new window needs nothing from this one, which closes at
  // a later turn.
  openManualMediaQuery(device);
  closeSoon();
  return 0;
}

// ---- the manual Media Query

pf::Rect ZazMediaQueryAsk::defaultFramingSpec() { return framing(629, 131, 161); }

ZazMediaQueryAsk::ZazMediaQueryAsk(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : SmallDialog(id, owner, rect, title) {
  pf::Canvas* c = client_.get();
  label_ = std::make_unique<pf::StaticText>(13300, c, pf::Rect{10, 57, 272, 27}, "Enter media name/signature:");
  name_ = std::make_unique<pf::EntryField>(13301, c, pf::Rect{289, 59, 283, 25});
  name_->setLimit(static_cast<int>(ZazDriveManager::kTextSize - 1));
  ok_ = std::make_unique<pf::PushButton>(13302, c, pf::Rect{14, 16, 50, 26}, "OK");
  // Stays disabled until the device and the typed name are accepted together, so the window is of
  // no use before setDeviceName() has been called.
  ok_->setEnabled(false);
  cancel_ = std::make_unique<pf::PushButton>(13303, c, pf::Rect{515, 14, 91, 26}, "Cancel");
  // init
  correctEFs({name_.get()});
  placeWindow(this);
  manualQueries.push_back(this);
}

ZazMediaQueryAsk::~ZazMediaQueryAsk() { std::erase(manualQueries, this); }

void ZazMediaQueryAsk::initializePart() {
  enableNotification();
  onClick(*cancel_, [this] { closeSoon(); });
  onClick(*ok_, [this] { doAction("OK"); });
  onEvent(*name_, "changed", [this] { doAction("valueChange"); });
}

// Cuts the device name to the same length that name_ allows, then repeats the check, because the
// OK button depends on the device as much as on the name.
void ZazMediaQueryAsk::setDeviceName(const std::string& device) {
  device_ = device.substr(0, ZazDriveManager::kTextSize - 1);
  doAction("valueChange");
}

int ZazMediaQueryAsk::doAction(const std::string& action) {
  if (action == "valueChange") {
    ZazDriveManager* drives = driveTable();
    // The test of drives comes first, so the check never gets a null table; without a database OK
    // is disabled.
    ok_->setEnabled(drives && manualMediumAcceptable(*drives, device_, name_->text()));
  } else if (action == "OK") {
    // The result is not looked at: the dialog closes whether or not the medium was taken, and
    // without a database nothing is taken.
    if (ZazDriveManager* drives = driveTable()) takeManualMedium(*drives, device_, name_->text());
    closeSoon();
  }
  return 0;
}

// ---- opening them

std::vector<ZazMediaQuery*> openMediaQueries() { return queries; }
// Returns a copy, so a caller may close windows while walking through it, although their
// destructors erase entries from the original.
std::vector<ZazMediaQueryAsk*> openManualMediaQueries() { return manualQueries; }

// A further call opens a further window. The returned pointer is valid until that window closes,
// as it then deletes itself.
ZazMediaQuery* openMediaQuery() {
  auto* w = new ZazMediaQuery(ZazMediaQuery::defaultId, _master_owner, ZazMediaQuery::defaultFramingSpec(),
                              ZazMediaQuery::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  w->show();
  return w;
}

ZazMediaQueryAsk* openManualMediaQuery(const std::string& device) {
  auto* w = new ZazMediaQueryAsk(ZazMediaQueryAsk::defaultId, _master_owner, ZazMediaQueryAsk::defaultFramingSpec(),
                                 ZazMediaQueryAsk::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  w->show();
  // Runs the first check, with the name still empty, and so settles the state of the OK button for
  // this device.
  w->setDeviceName(device);
  setActiveWindow(w);
  return w;
}

namespace {

// Keeps each define dialog to one at a time by way of the three window pointers, and is the bridge
// through which the owner window opens and closes them.
class MediaDialogs : public DeviceDialogs {
 public:
  void openDefineDrive(DeviceDialogOwner& owner) override {
    // The open dialog comes to the front and keeps the owner it was opened with, even if another
    // one asks.
    if (_removableDeviceWindow) return setActiveWindow(_removableDeviceWindow);
    auto* w = new ZazDefineRemovableDeviceWindow(ZazDefineRemovableDeviceWindow::defaultId, owner.ownerWindow(),
                                                 ZazDefineRemovableDeviceWindow::defaultFramingSpec(),
                                                 ZazDefineRemovableDeviceWindow::defaultTitle());
    // Set before show() attaches the handlers, so that the first edit already finds its owner.
    w->setOwnerPart(&owner);
    show(*w);
  }
  void openDefineMedia(DeviceDialogOwner& owner) override {
    if (_removableMediaWindow) return setActiveWindow(_removableMediaWindow);
    auto* w = new ZazDefineRemovableMediaWindow(ZazDefineRemovableMediaWindow::defaultId, owner.ownerWindow(),
                                                ZazDefineRemovableMediaWindow::defaultFramingSpec(),
                                                ZazDefineRemovableMediaWindow::defaultTitle());
    w->setOwnerPart(&owner);
    show(*w);
  }
  void openDefineTransferDirectory(DeviceDialogOwner& owner) override {
    if (_transferDirectoryWindow) return setActiveWindow(_transferDirectoryWindow);
    auto* w = new ZazDefineTransferDirectoryWindow(ZazDefineTransferDirectoryWindow::defaultId, owner.ownerWindow(),
                                                   ZazDefineTransferDirectoryWindow::defaultFramingSpec(),
                                                   ZazDefineTransferDirectoryWindow::defaultTitle());
    w->setOwnerPart(&owner);
    show(*w);
  }
  // Compares owners first, so a dialog opened for another window is left open.
  void ownerClosing(DeviceDialogOwner& owner) override {
    // No dialog may report to a closed owner: the owner's dialogs go now, not at the next turn.
    if (_removableDeviceWindow && _removableDeviceWindow->ownerPart() == &owner) closeNow(_removableDeviceWindow);
    if (_removableMediaWindow && _removableMediaWindow->ownerPart() == &owner) closeNow(_removableMediaWindow);
    if (_transferDirectoryWindow && _transferDirectoryWindow->ownerPart() == &owner) closeNow(_transferDirectoryWindow);
  }

 private:
  template <class W>
  static void show(W& w) {
    w.setAutoDelete(true);
    w.initializePart();
    w.show();
  }
  template <class W>
  static void closeNow(W* w) {
    // Cleared first, so that whatever close() sets off finds no owner to call. The close then
    // deletes the dialog, since show() set auto delete, so w must not be used after it.
    w->setOwnerPart(nullptr);
    w->close();
  }
};

}  // namespace

void installMediaDialogs() {
  // Static because setDeviceDialogs() keeps just the pointer, which has to stay valid after this
  // function returns.
  static MediaDialogs dialogs;
  setDeviceDialogs(&dialogs);
  shellServices().windows["databaseMediaChange"] = [](const WindowRequest&) { openMediaQuery(); };
  // The drive manager may call this from any thread, but windows are opened on the presentation
  // thread. Other threads therefore post the request, with a copy of the device name, and go on
  // without waiting for the user.
  ZazDriveManager::mediaQueryHook() = [](const std::string& device) {
    if (pf::isPresentationThread())
      openManualMediaQuery(device);
    else
      pf::post([device] { openManualMediaQuery(device); });
  };
}

}  // namespace k5
