/*
 * Shows error text in a read-only edit field that fills a frame, and remembers where the user puts
 * the window. Resizes arrive through a handler on the text field, moves through an event listener
 * that initializePart attaches. On destruction the window tells its script window to forget it.
 */
#include "script/windows/script_error_window.h"

#include "platform/ui/app.h"
#include "script/windows/script_window.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFrameFont{"WarpSans Bold", 9};
const pf::FontSpec kTextFont{"System Monospaced", 10};
const char kRemembered[] = "scriptErrorWindow";

}  // namespace

// 195 is the height 165 plus 30, so on a screen 1080 high y is 885 and y + height is 1050.
pf::Rect ZazScriptErrorWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 195, 472, 165}; }

ZazScriptErrorWindow::ZazScriptErrorWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  text_ = std::make_unique<pf::MultiLineEdit>(kClientId, this);
  text_->setReadOnly(true);
  text_->setFont(kTextFont);
  setClient(text_.get());
  setFont(kFrameFont);
  layOutClient();
  init();
}

ZazScriptErrorWindow::~ZazScriptErrorWindow() { uninit(); }

void ZazScriptErrorWindow::init() {
  owner_ = nullptr;
  moveSizeWindow(this, kRemembered);
  placeWindow(this);
  // Added after the placing above, so those calls do not reach the handler.
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { rememberWindowPosition(this, kRemembered); });
  text_->addHandler(resizeHandler_.get());
}

void ZazScriptErrorWindow::uninit() {
  if (ZazScriptWindow* owner = owner_) {
    // Cleared before the call, so anything the owner does in it finds this window already without
    // an owner.
    owner_ = nullptr;
    owner->doAction("forgetScriptErrorWindow");
  }
  // Zero means initializePart never attached the listener.
  if (moveToken_) detach(moveToken_);
  // Members go in reverse order, the handler before text_, so it must be removed here while both
  // exist.
  if (resizeHandler_) text_->removeHandler(resizeHandler_.get());
}

void ZazScriptErrorWindow::initializePart() {
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  enableNotification();
  text_->enableNotification();
  notify("readyId");
}

void ZazScriptErrorWindow::setErrorText(const std::string& text) { text_->setText(text); }
std::string ZazScriptErrorWindow::errorText() const { return text_->text(); }

int ZazScriptErrorWindow::doAction(const std::string& name) {
  if (name == "moved") rememberWindowPosition(this, kRemembered);
  return 0;
}

}  // namespace k5
