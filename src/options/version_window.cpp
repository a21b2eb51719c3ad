/*
 * Shows the product's name and version in a small window, of which one exists at a time.
 * openVersionWindow either activates the window recorded in iVersionWindow or creates a new one;
 * the constructor fills, places and records it, and the destructor removes the record.
 */
#include "options/version_window.h"

#include "options/dialog_logic.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

ZazVersionWindow* iVersionWindow = nullptr;

pf::Rect ZazVersionWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 139, 297, 109}; }

ZazVersionWindow::ZazVersionWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title,
                                   const pf::Rect& over)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  client_->setFont({"System Proportional", 10});
  name_ = std::make_unique<pf::StaticText>(id, client_.get(), pf::Rect{62, 41, 208, 27});
  version_ = std::make_unique<pf::StaticText>(id + 1, client_.get(), pf::Rect{62, 12, 208, 25});
  name_->setFont({"System Proportional", 10});
  version_->setFont({"System Proportional", 10});
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  // No caller keeps the pointer for deletion, so the window has to delete itself when it closes.
  setAutoDelete(true);
  init(over);
}

ZazVersionWindow::~ZazVersionWindow() {
  // The icon and the global pointer go first, then the texts, and last the canvas that carries
  // them.
  uninit();
  name_.reset();
  version_.reset();
  client_.reset();
}

void ZazVersionWindow::init(const pf::Rect& over) {
  name_->setText(kProductName);
  version_->setText(kProductVersion);
  // Without its icon the window opens without it.
  icon_ = std::make_unique<pf::BitmapControl>(id() + 20, client_.get(), pf::Rect{11, 24, 32, 32}, pf::Bitmap::resource(5227));
  icon_->enableNotification();
  iVersionWindow = this;
  // The size and place given to the constructor are replaced here: the window gets kSize and is
  // centred in the given rectangle.
  resize(kSize);
  move(centredIn(over, kSize));
  show();
}

void ZazVersionWindow::uninit() {
  icon_.reset();
  // The test keeps another window's record intact.
  if (iVersionWindow == this) iVersionWindow = nullptr;
}

void ZazVersionWindow::initializePart() {
  enableNotification();
  client_->enableNotification();
  name_->enableNotification();
  version_->enableNotification();
  notify("ZazVersionWindow::readyId");
}

void openVersionWindow(int id) {
  if (iVersionWindow) return setActiveWindow(iVersionWindow);
  // Without a main window the whole screen is the area to centre in.
  pf::Rect over = iPart ? iPart->clientRectFor(iPart->rect()) : pf::Rect{0, 0, pf::screenSize().width, pf::screenSize().height};
  auto* w = new ZazVersionWindow(id, _master_owner, ZazVersionWindow::defaultFramingSpec(),
                                 ZazVersionWindow::defaultTitle(), over);
  w->enableNotification();
  w->initializePart();
}

}  // namespace k5
