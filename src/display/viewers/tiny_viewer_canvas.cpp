#include "display/viewers/tiny_viewer_canvas.h"

#include <algorithm>

#include "shell/main_window_k5.h"
#include "core/options.h"
#include "shell/window_utils.h"
#include "image/image_keeper.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {
const char* const kRememberedName = "tinyViewerWindow";
}

// Masters ----------------------------------------------------------------------------------------------

TinyViewerMaster::~TinyViewerMaster() {
  auto viewers = viewers_;
  for (tiny_viewer_canvas* v : viewers) v->forget(this);
}

SlideshowMaster::~SlideshowMaster() = default;

ZazTinyViewerWindow* SlideshowMaster::imageChooser(image_keeper* current) {
  if (tinyViewerWindow_) {
    setActiveWindow(tinyViewerWindow_);
    return tinyViewerWindow_;
  }
  auto* w = new ZazTinyViewerWindow(ZazTinyViewerWindow::defaultId(), _master_owner,
                                    ZazTinyViewerWindow::defaultFramingSpec(), ZazTinyViewerWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  w->canvas().setImageKeeper(current);
  tinyViewerWindow_ = w;
  w->canvas().setSlideshow(this);
  return w;
}

// The viewer ---------------------------------------------------------------------------------------------

tiny_viewer_canvas::tiny_viewer_canvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  if (owner) setOwner(owner);
  setBackground(kBackground);
  green_ = std::make_unique<pf::PushButton>(id + 1, this, pf::Rect{9, 13, 40, 30}, "");
  red_ = std::make_unique<pf::PushButton>(id + 2, this, pf::Rect{58, 13, 40, 30}, "");
  green_->setColours(kAcceptColour, {0, 0, 0});
  red_->setColours(kRejectColour, kWarningColour);
  view_ = std::make_unique<image_view_canvas>(id + 3, this, this, pf::Rect{18, 56, 70, 70});
  view_->setIs7070(1);
  // The buttons' own commands end here: what they mean comes through their click notifications.
  commands_ = std::make_unique<pf::CommandHandler>([id](int command) { return command == id + 1 || command == id + 2; });
  addHandler(commands_.get());

  // The chooser reads the cell width; the viewer always shows 140-pixel cells.
  if (_options) _options->setInt("imageChooserCellWidth", 140);
  if (!_options || _options->getInt("imageChooserCellWidth") == 140) {
    pf::Rect r = this->rect();
    setRect({r.x, r.y, r.width + 70, r.height + 70});
    view_->set7070Size(140, 140);
    red_->move({red_->rect().x + 70, red_->rect().y});
    view_->showImage(1);
  }
}

tiny_viewer_canvas::~tiny_viewer_canvas() {
  if (slideshowWindow_) slideshowWindow_->tinyDisconnect();
  setChooser(nullptr);
  setSlideshow(nullptr);
  removeHandler(commands_.get());
}

void tiny_viewer_canvas::initializePart() {
  view_->initializePart();
  enableNotification();
  green_->enableNotification();
  red_->enableNotification();
  green_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") doAction("accept");
  });
  red_->attach([this](pf::Window&, const std::string& event) {
    if (event != "clicked") return;
    notify("redButtonButtonClickEvent");
    doAction("reject");
  });
  notify("readyId");
}

image_keeper* tiny_viewer_canvas::imageKeeper() {
  shownKeeper_ = view_->imageKeeper();
  return shownKeeper_;
}

void tiny_viewer_canvas::setImageKeeper(image_keeper* keeper) {
  if (keeper && keeper == view_->boundKeeper()) return;
  if (!keeper && view_->boundKeeper() && view_->boundKeeper()->isQZ()) return;
  shownKeeper_ = keeper;
  view_->setImageKeeper(keeper);
  notify("imageKeeperId");
}

void tiny_viewer_canvas::attachTo(TinyViewerMaster* m) {
  if (m) m->viewers_.push_back(this);
}

void tiny_viewer_canvas::detachFrom(TinyViewerMaster* m) {
  if (m) m->viewers_.erase(std::remove(m->viewers_.begin(), m->viewers_.end(), this), m->viewers_.end());
}

void tiny_viewer_canvas::setChooser(ChooserMaster* chooser) {
  if (chooser == chooserWindow_) return;
  detachFrom(chooserWindow_);
  chooserWindow_ = chooser;
  attachTo(chooser);
}

void tiny_viewer_canvas::setSlideshow(SlideshowMaster* slideshow) {
  if (slideshow == slideshowWindow_) return;
  detachFrom(slideshowWindow_);
  slideshowWindow_ = slideshow;
  attachTo(slideshow);
}

void tiny_viewer_canvas::forget(TinyViewerMaster* m) {
  if (chooserWindow_ && static_cast<TinyViewerMaster*>(chooserWindow_) == m) {
    detachFrom(m);
    chooserWindow_ = nullptr;
  }
  if (slideshowWindow_ && static_cast<TinyViewerMaster*>(slideshowWindow_) == m) {
    detachFrom(m);
    slideshowWindow_ = nullptr;
  }
}

void tiny_viewer_canvas::doAction(const std::string& name) {
  const bool accept = name == "accept";
  if (!accept && name != "reject") return;
  image_keeper* k = view_->imageKeeper();
  if (busyShown_ || (k && k->isBusy())) return;  // the user presses again once the image is shown
  if (chooserWindow_) accept ? chooserWindow_->tvc_accepted(this) : chooserWindow_->tvc_rejected(this);
  if (slideshowWindow_) accept ? slideshowWindow_->tvc_accepted(this) : slideshowWindow_->tvc_rejected(this);
}

void tiny_viewer_canvas::showBusy(bool busy) {
  if (busy == busyShown_) return;
  busyShown_ = busy;
  green_->setEnabled(!busy);
  red_->setEnabled(!busy);
}

// The window ---------------------------------------------------------------------------------------------

pf::Rect ZazTinyViewerWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 269, 185, 239}; }

ZazTinyViewerWindow::ZazTinyViewerWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<tiny_viewer_canvas>(kClientId, this, this, tiny_viewer_canvas::defaultFramingSpec());
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  moveSizeWindow(this, kRememberedName);
  placeWindow(this);
  show();
}

ZazTinyViewerWindow::~ZazTinyViewerWindow() = default;

void ZazTinyViewerWindow::initializePart() {
  client_->initializePart();
  enableNotification();
  attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  notify("readyId");
}

void ZazTinyViewerWindow::doAction(const std::string& name) {
  if (name == "resize" || name == "moved") rememberWindowPosition(this, kRememberedName);
}

}  // namespace k5
