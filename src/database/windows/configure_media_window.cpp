/*
 * Shows the drives and removable media of the connected database, with the transfer directory from
 * the options, and lets the user add, delete and examine entries. The constructor builds the
 * controls and init() fills them; initializePart() then ties clicks and list events to doAction(),
 * which picks the work by action name. The drive table is fetched anew through drives() for each
 * action, so nothing is listed or deleted while no database is connected. Adding and defining go
 * to the dialogs from deviceDialogs(), which take this window as their owner. Both lists share one
 * information field, so select() keeps a selection in just one of them.
 */
#include "database/windows/configure_media_window.h"

#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "database/database.h"
#include "database/device_checks.h"
#include "database/windows/window_wiring.h"
#include "platform/ui/app.h"
#include "platform/ui/dialogs.h"

namespace k5 {

// Null while no window is open. init() sets it and uninit() clears it;
// openConfigureRemovableMediaWindow() relies on it to keep to one window.
ZazConfigureRemovableMediaWindow* _configureRemovableMediaWindow = nullptr;

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// 492 is the height of 462 plus a margin of 30. On a screen 768 high, y is 276 and 276 + 462 =
// 738, which leaves 30 free.
pf::Rect ZazConfigureRemovableMediaWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 492, 1005, 462}; }

// The controls are children of the canvas, not of the frame, and their ids are the window id plus
// a Control offset, so the offsets must stay distinct.
ZazConfigureRemovableMediaWindow::ZazConfigureRemovableMediaWindow(int id, pf::Window* owner, const pf::Rect& rect,
                                                                   const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  // The client takes its size only once the frame lays it out; the controls are placed and
  // remembered for re-layout against the size it will have.
  sizeClientNow(*this, *client_);
  pf::Canvas* c = client_.get();
  infoBox_ = std::make_unique<pf::GroupBox>(id + kInformationBox, c, pf::Rect{537, 62, 438, 354}, "Information");
  labels_[0] = std::make_unique<pf::StaticText>(id + kTransferLabel, c, pf::Rect{13, 106, 416, 25}, "Transfer Directory");
  labels_[1] = std::make_unique<pf::StaticText>(id + kMediaLabel, c, pf::Rect{13, 248, 416, 25}, "Removable Media (Volumes)");
  labels_[2] = std::make_unique<pf::StaticText>(id + kDevicesLabel, c, pf::Rect{13, 391, 416, 25},
                                                "Drives (System Devices and Assigns)");
  devices_ = std::make_unique<pf::ListBox>(id + kDeviceList, c, pf::Rect{13, 282, 416, 105}, pf::ListBox::Selection::Extended);
  addDevice_ = std::make_unique<pf::PushButton>(id + kAddDevice, c, pf::Rect{437, 363, 85, 26}, "Add");
  deleteDevice_ = std::make_unique<pf::PushButton>(id + kDeleteDevice, c, pf::Rect{437, 335, 85, 26}, "Delete");
  medias_ = std::make_unique<pf::ListBox>(id + kMediaList, c, pf::Rect{13, 136, 416, 108}, pf::ListBox::Selection::Extended);
  addMedia_ = std::make_unique<pf::PushButton>(id + kAddMedia, c, pf::Rect{437, 219, 85, 26}, "Add");
  deleteMedia_ = std::make_unique<pf::PushButton>(id + kDeleteMedia, c, pf::Rect{437, 191, 85, 26}, "Delete");
  transfer_ = std::make_unique<pf::EntryField>(id + kTransferEntry, c, pf::Rect{13, 75, 416, 27});
  define_ = std::make_unique<pf::PushButton>(id + kDefine, c, pf::Rect{437, 76, 85, 26}, "Define");
  info_ = std::make_unique<pf::MultiLineEdit>(id + kInformation, c, pf::Rect{552, 76, 408, 305});
  examine_ = std::make_unique<pf::PushButton>(id + kExamine, c, pf::Rect{537, 31, 232, 26}, "Examine Media Change");
  dismiss_ = std::make_unique<pf::PushButton>(id + kDismiss, c, pf::Rect{14, 13, 92, 26}, "Dismiss");
  // Nothing reads the field: the transfer directory is changed through its define dialog.
  transfer_->setLimit(256);
  transfer_->setReadOnly(true);
  info_->setReadOnly(true);
  setFont(kFont);
  client_->setFont(kFont);
  // kControls comes last in the enum and so equals the number of offsets before it. A new control
  // placed ahead of it gets the font here once control() knows it.
  for (int k = 0; k < kControls; ++k)
    if (pf::Window* w = control(k)) w->setFont(kFont);
  // Must come last: init() hands the controls to the layout and fills the lists, so they have to
  // exist.
  init();
}

// uninit() runs while the canvas and its controls still exist. The handler has to leave the canvas
// before the members go, because resize_ is declared after client_ and is destroyed first, which
// would leave the canvas with a dangling pointer. resize_ is null if initializePart() was never
// called.
ZazConfigureRemovableMediaWindow::~ZazConfigureRemovableMediaWindow() {
  uninit();
  if (resize_) client_->removeHandler(resize_.get());
}

// Gives null for an offset outside the enum. button() in the header dereferences the result and
// casts it, so it may be used only with the offsets of push buttons.
pf::Window* ZazConfigureRemovableMediaWindow::control(int offset) const {
  switch (offset) {
    case kInformationBox: return infoBox_.get();
    case kTransferLabel: return labels_[0].get();
    case kMediaLabel: return labels_[1].get();
    case kDevicesLabel: return labels_[2].get();
    case kDeviceList: return devices_.get();
    case kAddDevice: return addDevice_.get();
    case kDeleteDevice: return deleteDevice_.get();
    case kMediaList: return medias_.get();
    case kAddMedia: return addMedia_.get();
    case kDeleteMedia: return deleteMedia_.get();
    case kTransferEntry: return transfer_.get();
    case kDefine: return define_.get();
    case kInformation: return info_.get();
    case kExamine: return examine_.get();
    case kDismiss: return dismiss_.get();
    default: return nullptr;
  }
}

// Runs before the events are connected, so filling the lists here does not come back through the
// selection actions.
void ZazConfigureRemovableMediaWindow::init() {
  correctEFs({transfer_.get()});
  pf::Canvas* c = client_.get();
  rememberWidgets(c, {infoBox_.get(), info_.get()}, "EWRH", nullptr);
  rememberWidgets(c, {labels_[1].get(), labels_[2].get(), devices_.get(), addDevice_.get(), deleteDevice_.get(),
                      addMedia_.get(), deleteMedia_.get()},
                  "NWWR", nullptr);
  rememberWidgets(c, {examine_.get()}, "ER", nullptr);
  rememberWidgets(c, {medias_.get()}, "WWRH", nullptr);
  rememberWidgets(c, {labels_[0].get(), transfer_.get(), define_.get(), dismiss_.get()}, "SWWR", nullptr);
  placeWindow(this);
  doAction("updateDevices");
  doAction("updateMedias");
  doAction("updateTransferDirectory");
  // Nothing is selected yet, and these three buttons need a selection; setButtons() takes over
  // from the first selection event.
  deleteDevice_->setEnabled(false);
  deleteMedia_->setEnabled(false);
  examine_->setEnabled(false);
  _configureRemovableMediaWindow = this;
}

// The dialogs are told first, while this window can still answer them as their owner. The global
// is cleared only if it names this window, so another window's entry would survive.
void ZazConfigureRemovableMediaWindow::uninit() {
  if (auto* dialogs = deviceDialogs()) dialogs->ownerClosing(*this);
  forgetWidgets(client_.get());
  if (_configureRemovableMediaWindow == this) _configureRemovableMediaWindow = nullptr;
}

// To be called once, after construction. A second call would replace resize_ and destroy a handler
// that the canvas still refers to.
void ZazConfigureRemovableMediaWindow::initializePart() {
  makeConnections();
  enableNotification();
}

void ZazConfigureRemovableMediaWindow::makeConnections() {
  onClick(*addDevice_, [this] { doAction("addDevice"); });
  onClick(*deleteDevice_, [this] { doAction("deleteDevice"); });
  onClick(*addMedia_, [this] { doAction("addMedia"); });
  onClick(*deleteMedia_, [this] { doAction("deleteMedia"); });
  onClick(*define_, [this] { doAction("defineTransferDirectory"); });
  onClick(*examine_, [this] { doAction("examineMediaChange"); });
  onClick(*dismiss_, [this] { close(); });
  onEvent(*devices_, "selectionChanged", [this] { doAction("selectDevice"); });
  onEvent(*medias_, "selectionChanged", [this] { doAction("selectMedia"); });
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resize_.get());
}

// Null when no database is connected. Callers fetch it for each use instead of keeping it, so a
// change of connection is noticed.
ZazDriveManager* ZazConfigureRemovableMediaWindow::drives() const {
  ZazDatabase* db = connectedDatabase();
  return db ? &db->drives() : nullptr;
}

// With no database connected, every name is refused. The same holds for media names below.
bool ZazConfigureRemovableMediaWindow::isNewDeviceNameAcceptible(const char* target, const char* name) {
  ZazDriveManager* d = drives();
  return d && k5::isNewDeviceNameAcceptible(*d, target, name);
}

bool ZazConfigureRemovableMediaWindow::isNewMediaNameAcceptible(const char* device, const char* name) {
  ZazDriveManager* d = drives();
  return d && k5::isNewMediaNameAcceptible(*d, device, name);
}

int ZazConfigureRemovableMediaWindow::doAction(const char* name) {
  // A std::string must not be built from a null pointer, so null becomes an empty name, which
  // matches no action.
  const std::string a = name ? name : "";
  ZazDriveManager* d = drives();
  if (a == "updateDevices" || a == "updateMedias") {
    if (!d) return 0;
    bool media = a == "updateMedias";
    std::vector<std::string> names;
    // Counts down, so a table of 3 is read as 2, 1, 0 and the last drive is listed first. Slots
    // where findDrive() yields nothing are skipped. The device list takes the types from
    // kFixedDrive to kAssign and therefore depends on the order of those values.
    for (int i = d->count(); i-- > 0;)
      if (auto r = d->findDrive(i); r && (media ? r->type == kMedium : r->type >= kFixedDrive && r->type <= kAssign))
        names.push_back(r->name);
    (media ? medias_ : devices_)->setItems(std::move(names));
  } else if (a == "updateTransferDirectory") {
    // Missing options and a missing setting both end as an empty field.
    auto dir = _options ? _options->get("transferDirectory") : std::nullopt;
    transfer_->setText(dir.value_or(""));
  } else if (a == "selectDevice" || a == "selectMedia") {
    select(a == "selectDevice");
  } else if (a == "deleteDevice" || a == "deleteMedia") {
    if (d) deleteSelected(a == "deleteDevice");
  } else if (a == "addDevice") {
    if (auto* dialogs = deviceDialogs())
      dialogs->openDefineDrive(*this);
    else
      noteNotBuilt("The define drive dialog");
  } else if (a == "addMedia") {
    if (auto* dialogs = deviceDialogs())
      dialogs->openDefineMedia(*this);
    else
      noteNotBuilt("The define removable media dialog");
  } else if (a == "defineTransferDirectory") {
    if (auto* dialogs = deviceDialogs())
      dialogs->openDefineTransferDirectory(*this);
    else
      noteNotBuilt("The define transfer directory dialog");
  } else if (a == "examineMediaChange") {
    if (!d) return 0;
    // Where several rows are selected, the last one counts, as in refreshInfo(). A list without a
    // selection passes an empty string.
    std::string device = deviceToExamine(*d, devices_->selectedCount() ? devices_->itemText(devices_->selectedRows().back()) : "",
                                         medias_->selectedCount() ? medias_->itemText(medias_->selectedRows().back()) : "");
    if (device.empty()) return 0;
    d->mediaChange(device, false);
    // Read after mediaChange(), so that the field shows the table as the examination left it.
    refreshInfo();
    if (_forsoka) _forsoka->message(mediaChangeReport(*d, device));
  } else if (a == "resize") {
    // The minimum size is enforced before the controls are placed, so that they are laid out for
    // the corrected size.
    assureMinWindowSize(this, {770, 450});
    repositionWidgets(client_.get(), this);
  } else if (a == "refreshInfo") {
    refreshInfo();
  }
  return 0;
}

// Picking a medium while a device is selected calls select(false), which clears the device list.
// If that raises the device list's own event, the nested select(true) finds selecting_ set and
// only updates the buttons; the outer call then refreshes the information once.
void ZazConfigureRemovableMediaWindow::select(bool fromDevices) {
  pf::ListBox& mine = fromDevices ? *devices_ : *medias_;
  pf::ListBox& other = fromDevices ? *medias_ : *devices_;
  // A selection in one list ends the other's: the information shows one entry.
  if (mine.selectedCount() && other.selectedCount() && !selecting_) {
    selecting_ = true;
    other.deselectAll();
    selecting_ = false;
  }
  setButtons();
  if (!selecting_) refreshInfo();
}

void ZazConfigureRemovableMediaWindow::setButtons() {
  DeviceWindowButtons b = deviceWindowButtons(devices_->selectedCount() > 0, medias_->selectedCount() > 0);
  deleteDevice_->setEnabled(b.deleteDevice);
  deleteMedia_->setEnabled(b.deleteMedia);
  examine_->setEnabled(b.examineMediaChange);
}

// Asks about each selected entry in turn, and the first answer other than Yes ends the loop. With
// A, B and C selected, Yes then No removes A, keeps B and never asks about C.
void ZazConfigureRemovableMediaWindow::deleteSelected(bool devices) {
  ZazDriveManager* d = drives();
  pf::ListBox& list = devices ? *devices_ : *medias_;
  for (int row : list.selectedRows()) {
    // The row numbers stay right throughout, because the list is not refilled until the loop is
    // over.
    std::string name = list.itemText(row);
    pf::Answer answer = pf::ask(this, devices ? deleteDeviceTitle(name) : deleteMediaTitle(name),
                                devices ? kDeleteDeviceQuestion : kDeleteMediaQuestion, pf::Buttons::YesNo,
                                pf::Severity::Question);
    if (answer != pf::Answer::Yes) break;
    // Only the drive record goes: what the catalogue knows of the files on a medium stays.
    d->removeDrive(std::string_view(name));
  }
  // The lists show the table as it is now, also after a No: the entries confirmed before it are gone.
  doAction(devices ? "updateDevices" : "updateMedias");
  setButtons();
  refreshInfo();
}

// Devices take precedence over media, and the last selected row is the one described. With no
// selection the field is emptied; with no database it keeps its old text.
void ZazConfigureRemovableMediaWindow::refreshInfo() {
  ZazDriveManager* d = drives();
  if (!d) return;
  std::string text;
  if (devices_->selectedCount())
    text = deviceInfoText(*d, devices_->itemText(devices_->selectedRows().back()));
  else if (medias_->selectedCount())
    text = mediaInfoText(*d, medias_->itemText(medias_->selectedRows().back()));
  info_->setText(text);
}

void openConfigureRemovableMediaWindow() {
  if (_configureRemovableMediaWindow) return setActiveWindow(_configureRemovableMediaWindow);
  auto* w = new ZazConfigureRemovableMediaWindow(ZazConfigureRemovableMediaWindow::defaultId(), nullptr,
                                                 ZazConfigureRemovableMediaWindow::defaultFramingSpec(),
                                                 ZazConfigureRemovableMediaWindow::defaultTitle());
  // The window deletes itself on closing, so the raw pointer needs no owner here.
  w->setAutoDelete(true);
  // The events are connected before the window is shown, so the user's first click already has its
  // handler.
  w->initializePart();
  w->show();
}

}  // namespace k5
