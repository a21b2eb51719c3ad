/*
 * Runs the small window that reads a BBS file list into the database's descriptions. The
 * constructor builds the controls, restores the position and the check box and shows the window;
 * initializePart, called afterwards, connects the move event and the buttons. OK and Cancel go
 * through onCommand to doAction, which stores the check box in both cases. OK then calls
 * bbsImport, reports its message and closes only on success.
 */
#include "publish/windows/import_bbs_window.h"

#include "core/options.h"
#include "database/database.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"
#include "publish/bbs_list.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char kRemembered[] = "importBBSFileWindow";

}  // namespace

// 175 is the height of 145 plus 30, which puts the top edge 30 below the top of the screen, y
// counting upward.
pf::Rect ZazImportBBSFileWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 175, 391, 145}; }

ZazImportBBSFileWindow::ZazImportBBSFileWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  pf::Canvas* c = client_.get();
  const pf::Size s = c->size();
  const int w = s.width, h = s.height;
  label_ = std::make_unique<pf::StaticText>(id + kLabel, c, pf::Rect{10, h - 34, 70, 22}, "BBS File:");
  path_ = std::make_unique<pf::EntryField>(id + kPath, c, pf::Rect{84, h - 34, w - 94, 22});
  onlyNew_ = std::make_unique<pf::CheckBox>(id + kOnlyNew, c, pf::Rect{84, h - 62, w - 94, 24}, "Only import new items");
  ok_ = std::make_unique<pf::PushButton>(id + kOk, c, pf::Rect{10, 10, 80, 28}, "OK");
  cancel_ = std::make_unique<pf::PushButton>(id + kCancel, c, pf::Rect{w - 90, 10, 80, 28}, "Cancel");
  // Each offset from kLabel to kCancel must have a case in control(), since the result is used
  // without a null check.
  for (int offset = kLabel; offset <= kCancel; ++offset) control(offset)->setFont(kFont);
  init();
}

ZazImportBBSFileWindow::~ZazImportBBSFileWindow() {
  *alive_ = false;
  uninit();
}

pf::Window* ZazImportBBSFileWindow::control(int offset) const {
  switch (offset) {
    case kLabel: return label_.get();
    case kPath: return path_.get();
    case kOnlyNew: return onlyNew_.get();
    case kOk: return ok_.get();
    case kCancel: return cancel_.get();
    default: return nullptr;
  }
}

void ZazImportBBSFileWindow::init() {
  correctEFs({path_.get()});
  placeWindow(this);
  moveSizeWindow(this, kRemembered);
  if (_options) {
    // A missing key is written as 1 before it is read, so the box starts checked until the user
    // has chosen otherwise.
    if (!_options->find(kBbsImportOnlyNewKey)) _options->setInt(kBbsImportOnlyNewKey, 1);
    onlyNew_->select(_options->getInt(kBbsImportOnlyNewKey) != 0);
  } else {
    onlyNew_->select();
  }
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  addHandler(commandHandler_.get());
  show();
}

void ZazImportBBSFileWindow::uninit() {
  // The handler must come off before its member is destroyed, as the frame holds a bare pointer to
  // it. A moveToken_ of 0 means that initializePart never attached anything.
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (moveToken_) detach(moveToken_);
}

void ZazImportBBSFileWindow::initializePart() {
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  for (pf::Window* w : {static_cast<pf::Window*>(ok_.get()), static_cast<pf::Window*>(cancel_.get())})
    w->enableNotification();
  enableNotification();
}

bool ZazImportBBSFileWindow::onCommand(int id) {
  switch (id - this->id()) {
    case kOk: doAction("OK"); return true;
    case kCancel: doAction("cancel"); return true;
    default: return false;
  }
}

void ZazImportBBSFileWindow::storeOnlyNew() {
  if (_options) _options->setInt(kBbsImportOnlyNewKey, onlyNew_->isSelected() ? 1 : 0);
}

void ZazImportBBSFileWindow::tell(const std::string& text, bool error) {
  // The boxes belong to this window; kHelpId is their help page once message boxes carry one.
  pf::ask(this, title(), text, pf::Buttons::Ok, error ? pf::Severity::Error : pf::Severity::Information);
}

int ZazImportBBSFileWindow::doAction(const std::string& name) {
  if (name == "OK") {
    storeOnlyNew();
    ZazDatabase* db = connectedDatabase();
    setBusyPointer(true);
    // Without a connected database a null file list is passed on, and the outcome is judged by
    // result.ok() alone.
    BbsImportResult result = bbsImport(db ? &db->files() : nullptr, path_->text(), onlyNew_->isSelected());
    setBusyPointer(false);
    tell(result.message, !result.ok());
    // After a failure the window stays open with the path still in its field, so the user can
    // correct it and press OK again.
    if (result.ok()) requestClose();
  } else if (name == "cancel") {
    storeOnlyNew();
    requestClose();
  } else if (name == "moved" || name == "resize") {
    rememberWindowPosition(this, kRemembered);
  }
  return 0;
}

void ZazImportBBSFileWindow::requestClose() {
  // The posted call holds only a weak reference, so it does not keep the flag alive; once the
  // window has been destroyed, lock() fails and close() is not called.
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

ZazImportBBSFileWindow* openImportBBSFileWindow(int id) {
  auto* w = new ZazImportBBSFileWindow(id, _master_owner, ZazImportBBSFileWindow::defaultFramingSpec(),
                                       ZazImportBBSFileWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

}  // namespace k5
