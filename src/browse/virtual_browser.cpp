#include "browse/virtual_browser.h"

#include <algorithm>

#include "browse/browse_links.h"
#include "shell/main_window_k5.h"
#include "core/shell_links.h"
#include "shell/window_utils.h"
#include "database/file_list.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char kRemembered[] = "virtualBrowserWindow";

std::vector<ZazIconViewVirtual*>& browsers() {
  static std::vector<ZazIconViewVirtual*> open;
  return open;
}

}  // namespace

pf::Rect ZazIconViewVirtual::defaultFramingSpec() { return {127, pf::screenSize().height - 709, 471, 384}; }

ZazIconViewVirtual::ZazIconViewVirtual(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  pf::Menu& menu = menuBar();
  menu.addSubmenu(pf::Menu::kBar, kFileMenu, "File");
  menu.addItem(kFileMenu, kAdd, "Add...");
  menu.addSeparator(kFileMenu, kSeparator);
  menu.addItem(kFileMenu, kClose, "Close");
  info_ = std::make_unique<pf::InfoArea>(8800, *this);
  toolBar_ = std::make_unique<pf::ToolBar>(8801, *this);
  addToolBar(*toolBar_, Side::Above);
  picker_ = std::make_unique<pf::PushButton>(8802, toolBar_.get(), pf::Rect{0, 0, 45, 25}, "P/F");
  picker_->setEnabled(false);
  path_ = std::make_unique<pf::EntryField>(8803, toolBar_.get(), pf::Rect{0, 0, 283, 25});
  link_ = std::make_unique<pf::PushButton>(8804, toolBar_.get(), pf::Rect{0, 0, 56, 25}, "Link");
  link_->setTextColour(kLinkColour);
  addFixedSizeWindows(*toolBar_, {picker_.get(), path_.get(), link_.get()}, kFont);
  grid_ = std::make_unique<ZazIconView>(kClientId, this, this, pf::Rect{0, 0, 512, 384});
  grid_->setBackground(kGridBackground);
  setClient(grid_.get());
  setFont(kFont);
  info_->setFont(kFont);
  browsers().push_back(this);
  init();
}

ZazIconViewVirtual::~ZazIconViewVirtual() {
  uninit();
  browsers().erase(std::remove(browsers().begin(), browsers().end(), this), browsers().end());
}

const std::vector<ZazIconViewVirtual*>& ZazIconViewVirtual::openBrowsers() { return browsers(); }

void ZazIconViewVirtual::initializePart() {
  grid_->initializePart();
  makeConnections();
  // The frame is ready: the grid writes its notes into the information area.
  grid_->setInfoAreaControl(info_.get());
}

void ZazIconViewVirtual::makeConnections() {
  link_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") doAction("link");
  });
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) {
    if (id == kClose) {
      // After the menu's handling has returned: the close may ask the user, and deletes the frame.
      pf::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) close();
      });
      return true;
    }
    if (id == kAdd) {
      doAction("add");
      return true;
    }
    return false;
  });
  addHandler(commandHandler_.get());
  attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  addHandler(resizeHandler_.get());
  setCloseCallback([this] { return mayClose(); });
  for (pf::Window* w : {static_cast<pf::Window*>(this), static_cast<pf::Window*>(link_.get())}) w->enableNotification();
}

void ZazIconViewVirtual::init() {
  grid_->doAction("beVirtual");
  adder_ = nullptr;
  moveSizeWindow(this, kRemembered);
  placeWindow(this);
  show();
}

void ZazIconViewVirtual::uninit() {
  // The adder's own teardown reports its closing here, and so forgets itself.
  if (adder_) delete adder_;
  adder_ = nullptr;
  // The information area goes with the frame; a save failing in the grid's teardown goes to the
  // status board alone.
  grid_->setInfoAreaControl(nullptr);
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) removeHandler(resizeHandler_.get());
}

bool ZazIconViewVirtual::mayClose() {
  std::string why;
  if (!grid_->saveVirtualFolder(&why)) {
    const pf::Answer a = pf::ask(this, "Virtual folder not saved",
                                 why + " The file is left as it was.\n\nClose the browser and lose its list?",
                                 pf::Buttons::YesNo, pf::Severity::Warning);
    if (a != pf::Answer::Yes) return false;
  }
  // Written (or nothing to write): the grid's teardown does not write it a second time.
  grid_->unlinkVirtualFolder();
  return true;
}

int ZazIconViewVirtual::doAction(const std::string& name) {
  if (name == "add") {
    if (!adder_) adder_ = openSelectiveAdd(*this, AdderOwner::Kind::VirtualIconView);
  } else if (name == "link") {
    grid_->setSoleVirtualDirectory(path_->text(), 0);
    grid_->refreshContents(0);
  } else if (name == "moved" || name == "resize") {
    rememberWindowPosition(this, kRemembered);
  }
  return 0;
}

void ZazIconViewVirtual::adderExiting(std::optional<std::vector<std::string>> list) {
  // After its list the adder still reports its closing: until then it is this browser's, so that a
  // browser closing meanwhile deletes it instead of leaving it to report to a deleted browser.
  if (!list) {
    adder_ = nullptr;
    return;
  }
  for (const std::string& path : *list) grid_->add(path, 1, 0);
  grid_->refreshContents(0);
}

ZazIconViewVirtual* openVirtualBrowserWindow() {
  auto* w = new ZazIconViewVirtual(ZazIconViewVirtual::defaultId(), _master_owner,
                                   ZazIconViewVirtual::defaultFramingSpec(), ZazIconViewVirtual::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

void installVirtualBrowser() {
  BrowseLinks& links = browseLinks();
  // The advanced browser may fill the slot for its own id first; it keeps it.
  auto before = links.openBrowser;
  links.openBrowser = [before](int windowId, std::unique_ptr<ZazFileList> list) {
    if (windowId != kVirtualBrowserId) {
      if (before) before(windowId, std::move(list));
      else noteMissingWindow("The advanced browser");
      return;
    }
    // A copy of the items, linked to no file: nothing is written unless the user links one.
    ZazIconView& grid = openVirtualBrowserWindow()->grid();
    grid.setContent(list ? std::move(list) : std::make_unique<ZazFileList>());
    grid.refreshContents(0);
  };
  shellServices().windows["iconViewVirtual"] = [](const WindowRequest&) { openVirtualBrowserWindow(); };
}

}  // namespace k5
