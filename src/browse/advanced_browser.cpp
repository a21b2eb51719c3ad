#include "browse/advanced_browser.h"

#include <algorithm>
#include <shared_mutex>

#include "browse/browse_links.h"
#include "browse/list_tasks.h"
#include "shell/main_window_k5.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "database/database.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char kRemembered[] = "advancedBrowserWindow";

std::vector<ZazIconViewAdvanced*>& browsers() {
  static std::vector<ZazIconViewAdvanced*> open;
  return open;
}

}  // namespace

pf::Rect ZazIconViewAdvanced::defaultFramingSpec() { return {177, pf::screenSize().height - 693, 564, 453}; }

ZazIconViewAdvanced::ZazIconViewAdvanced(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  grid_ = std::make_unique<ZazIconView>(kClientId, this, this, pf::Rect{0, 0, 512, 384});
  grid_->setBackground({232, 250, 230});
  bar_ = std::make_unique<pf::ToolBar>(id, *this);
  bar_->setText("Advanced Browser Expression");
  label_ = std::make_unique<pf::StaticText>(id + 1, bar_.get(), pf::Rect{0, 0, 85, 25}, "Expression:");
  entry_ = std::make_unique<pf::EntryField>(id + 2, bar_.get(), pf::Rect{0, 0, 278, 22});
  entry_->setLimit(256);
  spacer_ = std::make_unique<pf::StaticText>(id + 3, bar_.get(), pf::Rect{0, 0, 12, 22}, " ");
  exe_ = std::make_unique<pf::PushButton>(id + 4, bar_.get(), pf::Rect{0, 0, 50, 25}, "EXE");
  exe_->setTextColour({185, 50, 50});
  f14_ = std::make_unique<pf::CheckBox>(id + 5, bar_.get(), pf::Rect{0, 0, 47, 25}, "f14");
  for (pf::Window* w : {static_cast<pf::Window*>(label_.get()), static_cast<pf::Window*>(entry_.get()),
                        static_cast<pf::Window*>(spacer_.get()), static_cast<pf::Window*>(exe_.get()),
                        static_cast<pf::Window*>(f14_.get())}) {
    w->setFont(kFont);
    // The bar lays its windows out; each keeps the size it was made with.
    w->setMinimumSize(w->size());
    w->setMaximumSize(w->size());
    bar_->addWindow(*w);
  }
  addToolBar(*bar_, Side::Below);
  setClient(grid_.get());
  setFont(kFont);
  browsers().push_back(this);
  init();
}

const std::vector<ZazIconViewAdvanced*>& ZazIconViewAdvanced::openBrowsers() { return browsers(); }

ZazIconViewAdvanced::~ZazIconViewAdvanced() {
  browsers().erase(std::remove(browsers().begin(), browsers().end(), this), browsers().end());
  if (resizer_) removeHandler(resizer_.get());
}

void ZazIconViewAdvanced::init() {
  f14_->select(true);
  grid_->doAction("beAdvanced");
  moveSizeWindow(this, kRemembered);
  placeWindow(this);
  show();
}

void ZazIconViewAdvanced::initializePart() {
  grid_->initializePart();
  exe_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") doAction("exe");
  });
  exe_->enableNotification();
  attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  enableNotification();
  resizer_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  addHandler(resizer_.get());
}

int ZazIconViewAdvanced::doAction(const std::string& name) {
  if (name == "getF14") {
    f14 = f14_->isSelected() ? 1 : 0;
  } else if (name == "busy") {
    busyWindow(this);
  } else if (name == "unbusy") {
    unbusyWindow(this);
  } else if (name == "resize" || name == "moved") {
    rememberWindowPosition(this, kRemembered);
  } else if (name == "exe") {
    doAction("getF14");
    execute();
  }
  return 0;
}

void ZazIconViewAdvanced::dropPending() {
  // A newer request makes the older one's result pointless: it is dropped.
  if (jobs_.pending() == 0) return;
  jobs_.cancel();
  doAction("unbusy");
}

void ZazIconViewAdvanced::runList(std::function<std::unique_ptr<ZazFileList>()> work) {
  dropPending();
  doAction("busy");
  // The list reaches the grid in its order, sorted on the worker as a folder scan's is, so that a
  // million entries cost the presentation thread only the first page.
  jobs_.run<std::shared_ptr<ScanList>>(
      [work = std::move(work)] {
        auto scan = std::make_shared<ScanList>();
        if (std::unique_ptr<ZazFileList> list = work()) {
          // A copy of another grid's list may carry that grid's records; they are not this one's.
          for (int i = 0; i < list->count(); ++i) list->item(i).userData = nullptr;
          scan->sorted = list->sort(nullptr);
          scan->list.become(*list);
        }
        return scan;
      },
      [this](std::shared_ptr<ScanList>& scan) {
        freeElsewhere(grid_->takeContent());
        grid_->setContent(std::shared_ptr<void>(scan));
        grid_->refreshContents(0);
        doAction("unbusy");
      });
}

void ZazIconViewAdvanced::execute() {
  runList([expression = entry_->text()] {
    std::shared_lock<std::shared_mutex> gate(databaseGate());
    return std::make_unique<ZazFileList>(expression, nullptr, 0, false);
  });
}

int ZazIconViewAdvanced::find(const std::string& pattern) {
  if (!connectedDatabase()) {
    if (_forsoka) _forsoka->message("No image database is connected.");
    return 0;
  }
  runList([pattern] {
    std::shared_lock<std::shared_mutex> gate(databaseGate());
    auto list = std::make_unique<ZazFileList>();
    if (ZazDatabase* db = connectedDatabase()) db->files().matchFile(pattern, *list, nullptr, 0, false);
    return list;
  });
  return 0;
}

void ZazIconViewAdvanced::show(std::unique_ptr<ZazFileList> list) {
  if (!list) list = std::make_unique<ZazFileList>();
  if (list->sortKey() != "name") {
    // Another grid's order: the list keeps its key, and a sort by a database key reads the
    // catalogue and may ask the user, so it stays here.
    dropPending();
    grid_->setContent(std::move(list));
    grid_->refreshContents(0);
    return;
  }
  auto held = std::make_shared<std::unique_ptr<ZazFileList>>(std::move(list));
  runList([held] { return std::move(*held); });
}

pf::Window* ZazIconViewAdvanced::control(int id) {
  for (pf::Window* w : {static_cast<pf::Window*>(bar_.get()), static_cast<pf::Window*>(label_.get()),
                        static_cast<pf::Window*>(entry_.get()), static_cast<pf::Window*>(spacer_.get()),
                        static_cast<pf::Window*>(exe_.get()), static_cast<pf::Window*>(f14_.get()),
                        static_cast<pf::Window*>(grid_.get())})
    if (w->id() == id) return w;
  return nullptr;
}

ZazIconViewAdvanced* openAdvancedBrowserWindow() {
  auto* w = new ZazIconViewAdvanced(ZazIconViewAdvanced::defaultId(), _master_owner,
                                    ZazIconViewAdvanced::defaultFramingSpec(), ZazIconViewAdvanced::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

void installAdvancedBrowser() {
  BrowseLinks& links = browseLinks();
  // The virtual browser may fill the slot for its own id first; the advanced browser keeps it.
  auto before = links.openBrowser;
  links.openBrowser = [before](int windowId, std::unique_ptr<ZazFileList> list) {
    if (windowId != kAdvancedBrowserId) {
      if (before) before(windowId, std::move(list));
      else noteMissingWindow("The virtual browser");
      return;
    }
    openAdvancedBrowserWindow()->show(list ? std::move(list) : std::make_unique<ZazFileList>());
  };
  auto empty = [](const WindowRequest&) { openAdvancedBrowserWindow(); };
  shellServices().windows["iconViewAdvanced"] = empty;
  shellServices().windows["databaseCatalogViewer"] = empty;
}

}  // namespace k5
