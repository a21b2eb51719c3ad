/*
 * Builds a small pattern dialog and turns a press of Find into one search in the browser it opens.
 * The constructor makes the client canvas before the controls that sit on it, and init then ticks
 * the box, places the window and shows it. The buttons do nothing until initializePart has
 * attached their handlers. Both handlers end in requestClose, which leaves the closing to the
 * event loop.
 */
#include "browse/quick_search_window.h"

#include "browse/advanced_browser.h"
#include "shell/window_utils.h"
#include "database/file_manager.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// The position depends on the screen height: at 1080 the frame gets y 788, and below 292 y turns
// negative.
pf::Rect ZazQuickSearchWindow::defaultFramingSpec() { return {130, pf::screenSize().height - 292, 443, 131}; }

ZazQuickSearchWindow::ZazQuickSearchWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  pf::Window* c = client_.get();
  // Control ids run on from the window's own: with 5800 the label shares 5800, the entry is 5801
  // and the box 5804.
  label_ = std::make_unique<pf::StaticText>(id, c, pf::Rect{7, 55, 84, 22}, "Pattern:");
  entry_ = std::make_unique<pf::EntryField>(id + 1, c, pf::Rect{98, 55, 267, 22});
  entry_->setLimit(250);
  find_ = std::make_unique<pf::PushButton>(id + 2, c, pf::Rect{13, 11, 71, 26}, "Find");
  dismiss_ = std::make_unique<pf::PushButton>(id + 3, c, pf::Rect{323, 11, 101, 26}, "Dismiss");
  f14_ = std::make_unique<pf::CheckBox>(id + 4, c, pf::Rect{373, 55, 54, 22}, "F14");
  for (pf::Window* w : {static_cast<pf::Window*>(label_.get()), static_cast<pf::Window*>(entry_.get()),
                        static_cast<pf::Window*>(find_.get()), static_cast<pf::Window*>(dismiss_.get()),
                        static_cast<pf::Window*>(f14_.get())})
    w->setFont(kFont);
  init();
}

ZazQuickSearchWindow::~ZazQuickSearchWindow() { *alive_ = false; }

void ZazQuickSearchWindow::init() {
  f14_->select(true);
  correctEFs({entry_.get()});
  placeWindow(this);
  show();
}

void ZazQuickSearchWindow::initializePart() {
  dismiss_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") requestClose();
  });
  find_->attach([this](pf::Window&, const std::string& event) {
    if (event != "clicked") return;
    doAction("OK");
    requestClose();
  });
  dismiss_->enableNotification();
  find_->enableNotification();
}

int ZazQuickSearchWindow::doAction(const std::string& name) {
  if (name != "OK") return 0;
  // f14 is shared with the other searches, so it is set before find starts.
  f14 = f14_->isSelected() ? 1 : 0;
  ZazIconViewAdvanced* browser = openAdvancedBrowserWindow();
  // The match runs on the browser's worker; the browser outlives this window.
  busyWindow(this);
  browser->find(entry_->text());
  unbusyWindow(this);
  return 0;
}

pf::Window* ZazQuickSearchWindow::control(int id) {
  for (pf::Window* w : {static_cast<pf::Window*>(label_.get()), static_cast<pf::Window*>(entry_.get()),
                        static_cast<pf::Window*>(find_.get()), static_cast<pf::Window*>(dismiss_.get()),
                        static_cast<pf::Window*>(f14_.get())})
    if (w->id() == id) return w;
  return nullptr;
}

void ZazQuickSearchWindow::requestClose() {
  std::weak_ptr<bool> alive = alive_;
  // Posting lets the button's handler return before the window closes. If the window is destroyed
  // first, the flag is false or gone and the posted call does nothing.
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

}  // namespace k5
