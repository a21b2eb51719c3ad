/*
 * Builds a window with one button and a read-only text box, and registers the function that opens
 * it. Each opening makes a new window, wires its button, adds the rows and then shows it. The
 * box's text is rebuilt from the stored entries at each addition, and closing is a posted call
 * guarded by a shared flag.
 */
#include "browse/icons_info_window.h"

#include "browse/browse_links.h"
#include "browse/info_texts.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// y and height add up to the screen height less 116: 1080 gives y 593, and 593 + 371 = 964.
pf::Rect ZazIconsInfoWindow::defaultFramingSpec() { return {58, pf::screenSize().height - 487, 798, 371}; }

ZazIconsInfoWindow::ZazIconsInfoWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground({204, 204, 204});
  dismiss_ = std::make_unique<pf::PushButton>(5001, client_.get(), pf::Rect{11, 13, 94, 26}, "Dismiss");
  dismiss_->setFont(kFont);
  text_ = std::make_unique<pf::MultiLineEdit>(5002, client_.get(), pf::Rect{13, 50, 764, 273});
  text_->setReadOnly(true);
  text_->setFont(kFont);
  setClient(client_.get());
  setFont(kFont);
  placeWindow(this);
}

ZazIconsInfoWindow::~ZazIconsInfoWindow() { *alive_ = false; }

void ZazIconsInfoWindow::initializePart() {
  dismiss_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") requestClose();
  });
  dismiss_->enableNotification();
}

// Text is stored as given, without the cut and indentation of iconsInfoEntry. The name is ignored
// and the result is 0.
int ZazIconsInfoWindow::add(const std::string&, const std::string& text) {
  entries_.push_back(text);
  text_->setText(iconsInfoText(entries_));
  return 0;
}

pf::Window* ZazIconsInfoWindow::control(int id) {
  if (id == 5001) return dismiss_.get();
  if (id == 5002) return text_.get();
  return nullptr;
}

void ZazIconsInfoWindow::requestClose() {
  // Posted because the button's own callback calls this; the weak pointer lets the posted call
  // find the window already gone.
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

void installIconsInformation() {
  browseLinks().showIconsInformation = [](const std::vector<std::pair<std::string, std::string>>& rows) {
    auto* w = new ZazIconsInfoWindow(kIconsInformationId, _master_owner, ZazIconsInfoWindow::defaultFramingSpec(),
                                     ZazIconsInfoWindow::defaultTitle());
    // No pointer to the window is kept here, so its deletion is left to the frame.
    w->setAutoDelete(true);
    w->initializePart();
    for (const auto& [path, text] : rows) w->add(path, text);
    w->show();
  };
}

}  // namespace k5
