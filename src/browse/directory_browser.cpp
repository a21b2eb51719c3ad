/*
 * Builds the frame that shows one folder as thumbnails, connects its controls to actions and
 * registers a factory for it with the shell. The picker button opens the shared directory picker,
 * whose "pfOK" answer only fills the path field; the grid takes the folder when Scan is clicked.
 * The last folder is shared state, so a choice made in one browser is the start folder for another
 * whose path field is empty. The constructor places and shows the frame, and initializePart must
 * follow it, because the controls do nothing until it has connected them.
 */
#include "browse/directory_browser.h"

#include "shell/main_window_k5.h"
#include "core/shell_links.h"
#include "shell/window_utils.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char* const kWindowName = "directoryBrowserWindow";

constexpr auto kPickerKind = ZazDirectoryDialog::OwnerKind::Browser;

ZazDirectoryDialog*& sharedPicker() { return ZazDirectoryDialog::shared(kPickerKind); }

}  // namespace

std::string& ZazIconViewDirectory::lastDirectory() {
  static std::string folder;
  return folder;
}

ZazDirectoryDialog* ZazIconViewDirectory::openPicker() { return sharedPicker(); }

pf::Rect ZazIconViewDirectory::defaultFramingSpec() { return pf::Rect{98, pf::screenSize().height - 621, 471, 384}; }

ZazIconViewDirectory::ZazIconViewDirectory(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  info_ = std::make_unique<pf::InfoArea>(8700, *this);
  toolBar_ = std::make_unique<pf::ToolBar>(8701, *this);
  addToolBar(*toolBar_, Side::Above);
  picker_ = std::make_unique<pf::PushButton>(8702, toolBar_.get(), pf::Rect{0, 0, 45, 25}, "P/F");
  path_ = std::make_unique<pf::EntryField>(8703, toolBar_.get(), pf::Rect{0, 0, 283, 25});
  scan_ = std::make_unique<pf::PushButton>(8704, toolBar_.get(), pf::Rect{0, 0, 69, 25}, "Scan");
  scan_->setTextColour(kScanColour);
  addFixedSizeWindows(*toolBar_, {picker_.get(), path_.get(), scan_.get()}, kFont);
  grid_ = std::make_unique<ZazIconView>(kClientId, this, this, pf::Rect{0, 0, 512, 384});
  grid_->setBackground(kGridBackground);
  setClient(grid_.get());
  setFont(kFont);
  info_->setFont(kFont);
  init();
}

ZazIconViewDirectory::~ZazIconViewDirectory() { uninit(); }

void ZazIconViewDirectory::initializePart() {
  grid_->initializePart();
  makeConnections();
  // The frame is ready: the grid writes its notes into the information area.
  grid_->setInfoAreaControl(info_.get());
}

void ZazIconViewDirectory::makeConnections() {
  scan_->attach([this](pf::Window&, const std::string& event) {
    if (event != "clicked") return;
    // The field is read at the click, so a typed path works as well as a picked one. The grid must
    // have the folder before it refreshes.
    grid_->setSoleSourceDirectory(path_->text(), 0);
    grid_->refreshContents(0);
  });
  attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  addHandler(resizeHandler_.get());
  picker_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") doAction("p/f");
  });
  for (pf::Window* w : {static_cast<pf::Window*>(this), static_cast<pf::Window*>(scan_.get()),
                        static_cast<pf::Window*>(picker_.get())})
    w->enableNotification();
}

// Runs inside the constructor, before makeConnections attaches the handlers, so placing the window
// here does not reach doAction and overwrite the remembered position.
void ZazIconViewDirectory::init() {
  grid_->doAction("beDirectory");
  moveSizeWindow(this, kWindowName);
  placeWindow(this);
  show();
}

void ZazIconViewDirectory::uninit() {
  // A picker that still has a browser owner closes with this browser, telling no one.
  if (sharedPicker() && sharedPicker()->owner(kPickerKind)) ZazDirectoryDialog::dropShared(kPickerKind);
  if (resizeHandler_) removeHandler(resizeHandler_.get());
}

int ZazIconViewDirectory::doAction(const std::string& name) {
  if (name == "p/f") {
    std::string typed = path_->text();
    // An empty field leaves the shared folder alone, and the picker then opens at the last one
    // used.
    if (!typed.empty()) lastDirectory() = typed;
    ZazDirectoryDialog::openShared(kPickerKind, this, lastDirectory());
  } else if (name == "pfOK") {
    lastDirectory() = ZazDirectoryDialog::directory();
    path_->setText(lastDirectory());
  } else if (name == "pfClosed") {
    // The picker sends this from its destructor. Without the reset the shared slot would keep a
    // pointer to a deleted window.
    sharedPicker() = nullptr;
  } else if (name == "moved" || name == "resize") {
    rememberWindowPosition(this, kWindowName);
  }
  return 0;
}

void installDirectoryBrowser() {
  shellServices().windows["iconViewDirectory"] = [](const WindowRequest& request) {
    // Auto-delete makes the frame responsible for its own lifetime, so no pointer to it is kept
    // here.
    auto* w = new ZazIconViewDirectory(request.id, _master_owner, ZazIconViewDirectory::defaultFramingSpec(),
                                       ZazIconViewDirectory::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
  };
}

}  // namespace k5
