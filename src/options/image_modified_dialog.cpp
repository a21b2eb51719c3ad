/*
 * Runs the dialog that shows a modified image and lets the user save or dismiss it.
 * openImageModifiedDialog builds it, connects the buttons, hands over the image link and only then
 * shows it. A save through a keeper is finished by the keeper's listener: saveEnded closes the
 * dialog on success and enables the buttons again on failure. The link in image_ keeps the image
 * alive, while keeper_ and the view only point into it. Callbacks hold a weak reference to alive_,
 * because the dialog may be gone when they run.
 */
#include "options/image_modified_dialog.h"

#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// A copy the dialog made itself, held as long as its link lives.
class OwnedCopy : public KeeperLink {
 public:
  // The count taken here is given back in the destructor before the keeper is released, so the two
  // must stay paired.
  explicit OwnedCopy(image_keeper* keeper) : KeeperLink(keeper) { keeper->otherUsersPlusPlus(); }
  ~OwnedCopy() override {
    keeper()->otherUsersMinusMinus();
    image_keeper::release(keeper());
  }
};

}  // namespace

pf::Rect ZazDialog::defaultFramingSpec() { return {33, pf::screenSize().height - 208, 480, 160}; }

ZazDialog::ZazDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title) : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  pf::Canvas* c = client_.get();
  view_ = std::make_unique<image_view_canvas>(id + kImageView, c, c, pf::Rect{22, 34, 70, 70});
  line1_ = std::make_unique<pf::StaticText>(id + kLine1, c, pf::Rect{110, 80, 350, 27});
  line2_ = std::make_unique<pf::StaticText>(id + kLine2, c, pf::Rect{110, 56, 350, 27});
  save_ = std::make_unique<pf::PushButton>(id + kSave, c, pf::Rect{138, 12, 100, 26}, "Save");
  saveAs_ = std::make_unique<pf::PushButton>(id + kSaveAs, c, pf::Rect{248, 12, 100, 26}, "Save As");
  dismiss_ = std::make_unique<pf::PushButton>(id + kDismiss, c, pf::Rect{358, 12, 100, 26}, "Dismiss");
  // Both save buttons start hidden, so an action doAction does not know leaves only Dismiss.
  save_->hide();
  saveAs_->hide();
  view_->setIs7070(1);
  view_->setIsReadOnly(1);
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  setAutoDelete(true);
  init();
}

ZazDialog::~ZazDialog() {
  *alive_ = false;
  uninit();
  for (pf::Window* w : std::initializer_list<pf::Window*>{save_.get(), saveAs_.get(), dismiss_.get()}) w->enableNotification(false);
  // The keeper may outlive the dialog while a save holds it: it tells nobody any more.
  if (keeper_) keeper_->setSaveListener({});
  // The view goes before the link, because dropping the link may free the keeper the view shows.
  view_.reset();
  image_.reset();
}

void ZazDialog::init() {
  if (_master) {
    _master->doAction("holdQuit");
    holding_ = true;
  }
}

// Clearing holding_ keeps a second call from releasing Quit twice for one hold.
void ZazDialog::uninit() {
  if (holding_ && _master) _master->doAction("releaseQuit");
  holding_ = false;
}

void ZazDialog::initializePart() {
  view_->initializePart();
  makeConnections();
  notify(readyId);
}

void ZazDialog::makeConnections() {
  enableNotification();
  save_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") saveImage("NULL");
  });
  saveAs_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") askForName();
  });
  dismiss_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") postClose();
  });
  for (pf::Window* w : std::initializer_list<pf::Window*>{save_.get(), saveAs_.get(), dismiss_.get()}) w->enableNotification();
}

int ZazDialog::doAction(const std::string& name) {
  if (name == "allowSaveSaveAs") {
    save_->show();
    saveAs_->show();
  } else if (name == "allowSaveAs") {
    saveAs_->show();
  }
  return 0;
}

void ZazDialog::setImageKeeper(std::shared_ptr<ImageLink> image, int copy) {
  // The old keeper may live on in other hands, so it is detached from this dialog before keeper_
  // changes.
  if (keeper_) keeper_->setSaveListener({});
  image_keeper* keeper = keeperOf(image.get());
  if (copy && keeper) {
    auto* clone = new image_keeper;
    clone->clone(*keeper, true, true);
    image = std::make_shared<OwnedCopy>(clone);
    keeper = clone;
  }
  // The view moves to the new keeper while image_ still holds the old link; replacing the link
  // first could leave the view on a freed image.
  view_->setImageKeeper(keeper, 0);
  image_ = std::move(image);
  keeper_ = keeper;
  if (keeper_) {
    std::weak_ptr<bool> alive = alive_;
    keeper_->setSaveListener([this, alive](bool written) {
      if (alive.lock()) saveEnded(written);
    });
  }
}

void ZazDialog::be() {
  placeWindow(this);
  show();
}

void ZazDialog::askForName() {
  if (!image_ || saving_) return;
  // The dialog can be destroyed while the file dialog is open, so the reference is taken before
  // and tested before any member is used.
  std::weak_ptr<bool> alive = alive_;
  auto file = pf::askSaveFile(this, "Save image...", image_->fileName());
  // A cancelled file dialog leaves the dialog as it was.
  if (!alive.lock() || !file) return;
  saveImage(*file);
}

void ZazDialog::saveImage(const std::string& name) {
  if (!image_ || saving_) return;
  if (name != "NULL") {
    image_->setFileName(name);
    image_->setImageName(name);
  }
  // An image that has no format yet is given one first, as the editor's Save As does; that dialog
  // saves it, or nothing happens when it is cancelled.
  if (image_->fileFormatName().empty())
    if (auto& formatDialog = shellServices().saveFormatDialog) return formatDialog(*image_);
  // Without a keeper no listener will report the result, so the dialog closes as soon as save()
  // returns.
  if (!keeper_) {
    image_->save();
    return postClose();
  }
  // Set before save() is called, so that a listener that reports during the call finds the state
  // it has to reset.
  saving_ = true;
  save_->setEnabled(false);
  saveAs_->setEnabled(false);
  image_->save();
}

void ZazDialog::saveEnded(bool written) {
  if (written) return postClose();
  // The save worker told the user why; the image stays, for Save As (or Save once the cause is gone).
  saving_ = false;
  save_->setEnabled(true);
  saveAs_->setEnabled(true);
}

// Closing is left to the event loop, so the button or keeper callback that asked for it can return
// first. If the post is refused, the dialog closes at once.
void ZazDialog::postClose() {
  std::weak_ptr<bool> alive = alive_;
  if (!pf::post([this, alive] {
        if (alive.lock()) close();
      }))
    close();
}

ZazDialog* openImageModifiedDialog(std::shared_ptr<ImageLink> clone, const std::string& line1, const std::string& line2,
                                   const std::string& action) {
  auto* d = new ZazDialog(ZazDialog::kDefaultId, _master_owner, ZazDialog::defaultFramingSpec(), ZazDialog::defaultTitle());
  d->enableNotification();
  d->initializePart();
  d->setImageKeeper(std::move(clone), 0);
  if (!line1.empty()) d->setString1(line1);
  d->setString2(line2);
  d->doAction(action);
  d->be();
  return d;
}

}  // namespace k5
