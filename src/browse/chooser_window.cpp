#include "browse/chooser_window.h"

#include <shared_mutex>
#include <thread>

#include "core/event_handlers.h"
#include "core/main_window_k5.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "core/window_utils.h"
#include "database/deleter.h"
#include "database/transferer.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char* const kWindowName = "imageChooserWindow";

// A cell's size is the tiny viewer's own: one is made to be measured.
pf::Size cellSize(pf::Window* parent) {
  tiny_viewer_canvas probe(tiny_viewer_canvas::kDefaultId, parent, parent, tiny_viewer_canvas::defaultFramingSpec());
  return probe.size();
}

// The thumbnail file of a catalogued image, when there is one.
std::string thumbnailOf(const std::string& path) {
  std::shared_lock gate(databaseGate());
  if (!_catalogue) return {};
  std::string icon = iconFullName(path);
  auto size = pf::fileSize(icon);
  return size && *size > 0 ? icon : std::string();
}

}  // namespace

// One tiny viewer. While its image loads it shows the image's thumbnail when the database has one,
// its buttons disabled.
class ZazChooserWindow::Cell : public ChooserCell {
 public:
  explicit Cell(ZazChooserWindow& w) : window_(w) {
    viewer_ = std::make_unique<tiny_viewer_canvas>(tiny_viewer_canvas::kDefaultId, w.client_.get(), w.client_.get(),
                                                   tiny_viewer_canvas::defaultFramingSpec());
    viewer_->view().setIsReadOnly(1);
    viewer_->initializePart();
    viewer_->setChooser(&w);
    viewer_->show();
  }
  ~Cell() override {
    empty();
    viewer_.reset();
  }
  void moveTo(int x, int y) override { viewer_->move({x, y}); }
  image_keeper* keeper() override { return pending_ ? pending_ : viewer_->imageKeeper(); }
  void show(image_keeper* k) override {
    empty();
    if (k->isBusy()) {
      window_.watch(k);
      std::string icon = thumbnailOf(k->fileName());
      if (!icon.empty()) {
        auto* preview = new image_keeper;
        preview->load(icon, false, true);
        if (!preview->isBusy() && !preview->loadFailed()) {
          pending_ = k;
          viewer_->setImageKeeper(preview);
        } else {
          image_keeper::release(preview);
        }
      }
    }
    if (!pending_) viewer_->setImageKeeper(k);
    refresh();
  }
  void empty() override {
    if (pending_) {
      window_.letGo(pending_);
      pending_ = nullptr;
    }
    if (image_keeper* k = viewer_->view().boundKeeper(); k && !k->isQZ()) window_.unwatch(k);
    viewer_->setImageKeeper(nullptr);
    viewer_->showBusy(false);
  }
  // A finished load takes the thumbnail's place.
  void refresh() {
    if (pending_ && !pending_->isBusy()) {
      image_keeper* k = pending_;
      pending_ = nullptr;
      window_.unwatch(k);
      viewer_->setImageKeeper(k);
    }
    image_keeper* k = keeper();
    bool busy = k && !k->isQZ() && k->isBusy();
    if (!busy && k && !pending_) window_.unwatch(k);
    viewer_->showBusy(busy);
  }
  tiny_viewer_canvas& viewer() { return *viewer_; }

 private:
  ZazChooserWindow& window_;
  std::unique_ptr<tiny_viewer_canvas> viewer_;
  image_keeper* pending_ = nullptr;  // loading while the thumbnail stands in for it
};

class ZazChooserWindow::AdderHandle : public ChooserAdder {
 public:
  explicit AdderHandle(ZazChooserWindow& w) : window_(w) {}
  void bringForward() override {
    if (window_.adderWindow_) setActiveWindow(window_.adderWindow_);
  }
  void close() override {
    // The adder reports its closing to this chooser, which forgets it then.
    if (ZazIconViewVirtualAdd* a = window_.adderWindow_) delete a;
    window_.adderWindow_ = nullptr;
  }

 private:
  ZazChooserWindow& window_;
};

pf::Rect ZazChooserWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 505, 728, 479}; }

ZazChooserWindow::ZazChooserWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title),
      client_(std::make_unique<pf::Canvas>(kClientId, this, pf::Rect{0, 0, rect.width, rect.height})),
      model_(*this, cellSize(client_.get()).width, cellSize(client_.get()).height) {
  pf::Menu& menu = menuBar();
  menu.addSubmenu(pf::Menu::kBar, id + kFileMenu, "File");
  menu.addItem(id + kFileMenu, id + kAddFiles, "Add Files...");
  menu.addItem(id + kFileMenu, id + kClearAll, "Clear All");
  menu.addSeparator(id + kFileMenu, id + kSeparator);
  menu.addItem(id + kFileMenu, id + kClose, "Close");
  setFont(kFont);
  setClient(client_.get());
  model_.setMinimumAhead(static_cast<int>(std::thread::hardware_concurrency()));
  init();
}

ZazChooserWindow::~ZazChooserWindow() { uninit(); }

void ZazChooserWindow::initializePart() {
  makeConnections();
  notify("readyId");
}

void ZazChooserWindow::makeConnections() {
  enableNotification();
  client_->enableNotification();
  const int base = id();
  commands_ = std::make_unique<pf::CommandHandler>([this, base](int command) {
    if (command == base + kAddFiles) doAction("addFiles");
    else if (command == base + kClearAll) doAction("clearAll");
    else if (command == base + kClose) close();
    else return false;
    return true;
  });
  addHandler(commands_.get());
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) {
    remapComponents();
    doAction("resize");
  });
  addHandler(resizeHandler_.get());
  attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
}

void ZazChooserWindow::init() {
  moveSizeWindow(this, kWindowName);
  placeWindow(this);
  remapComponents();
  show();
}

void ZazChooserWindow::uninit() {
  // The selective add window goes first, so that it never reports to a closed chooser.
  model_.close();
  if (commands_) removeHandler(commands_.get());
  if (resizeHandler_) removeHandler(resizeHandler_.get());
  for (image_keeper* k : watched_) k->unregisterMe(&watch_);
  watched_.clear();
}

void ZazChooserWindow::remapComponents() {
  pf::Size client = clientSizeFor(size());
  model_.layout(client.width, client.height);
  for (int k = 0; k < model_.cellCount(); ++k) static_cast<Cell&>(model_.cell(k)).refresh();
}

int ZazChooserWindow::doAction(const std::string& name) {
  if (name == "resize" || name == "moved") rememberWindowPosition(this, kWindowName);
  else if (name == "addFiles") model_.addFiles();
  else if (name == "clearAll") model_.clearAll();
  return 0;
}

tiny_viewer_canvas& ZazChooserWindow::viewer(int k) { return static_cast<Cell&>(model_.cell(k)).viewer(); }

int ZazChooserWindow::indexOf(tiny_viewer_canvas* v) {
  for (int k = 0; k < model_.cellCount(); ++k)
    if (&viewer(k) == v) return k;
  return -1;
}

void ZazChooserWindow::adderExiting(std::optional<std::vector<std::string>> list) {
  if (!list) adderWindow_ = nullptr;
  model_.adderExiting(std::move(list));
}

void ZazChooserWindow::tvc_accepted(tiny_viewer_canvas* v) { model_.accept(indexOf(v)); }
void ZazChooserWindow::tvc_rejected(tiny_viewer_canvas* v) { model_.reject(indexOf(v)); }

std::unique_ptr<ChooserCell> ZazChooserWindow::makeCell(int) { return std::make_unique<Cell>(*this); }

image_keeper* ZazChooserWindow::startLoad(const std::string& path) {
  auto* k = new image_keeper;
  k->loadOnPool(path);
  if (k->isBusy()) watch(k);
  return k;
}

void ZazChooserWindow::letGo(image_keeper* k) {
  unwatch(k);
  image_keeper::release(k);
}

void ZazChooserWindow::watch(image_keeper* k) {
  if (watched_.insert(k).second) k->registerMe(&watch_);
}

void ZazChooserWindow::unwatch(image_keeper* k) {
  if (watched_.erase(k)) k->unregisterMe(&watch_);
}

// The keeper pushes its picture before its load has quite ended: the cells look once it has.
void ZazChooserWindow::wakeSoon() {
  if (wakePosted_) return;
  wakePosted_ = true;
  std::weak_ptr<int> alive = alive_;
  if (!pf::post([this, alive] {
        if (alive.lock()) loadsChanged();
      }))
    wakePosted_ = false;
}

void ZazChooserWindow::loadsChanged() {
  wakePosted_ = false;
  for (int k = 0; k < model_.cellCount(); ++k) static_cast<Cell&>(model_.cell(k)).refresh();
  // Loads ahead that have ended need no watching any more.
  for (auto it = watched_.begin(); it != watched_.end();) {
    image_keeper* k = *it;
    bool shownByCell = false;
    for (int c = 0; c < model_.cellCount() && !shownByCell; ++c) shownByCell = model_.cell(c).keeper() == k;
    if (!k->isBusy() && !shownByCell) {
      k->unregisterMe(&watch_);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
  model_.dispatchWork();
  for (int k = 0; k < model_.cellCount(); ++k) static_cast<Cell&>(model_.cell(k)).refresh();
}

void ZazChooserWindow::postAccepted(std::unique_ptr<AsyncLoadData> record) {
  _master_postEvent(kEventCatalogueLoaded, std::move(record));
}

void ZazChooserWindow::acceptFile(const std::string& path) {
  if (_transferer) _transferer->acceptFile(path.c_str());
}

void ZazChooserWindow::rejectFile(const std::string& path) {
  if (_transferer && _deleter)
    _transferer->rejectFile(path.c_str());
  else
    status(path + " was not queued for deletion: the batched actions are not available.");
}

void ZazChooserWindow::status(const std::string& text) {
  if (_forsoka) _forsoka->message(text);
}

std::unique_ptr<ChooserAdder> ZazChooserWindow::openAdder() {
  adderWindow_ = openSelectiveAdd(*this, AdderOwner::Kind::ImageChooser);
  return std::make_unique<AdderHandle>(*this);
}

void installChooser() {
  shellServices().windows["chooser"] = [](const WindowRequest& request) {
    auto* w = new ZazChooserWindow(request.id ? request.id : ZazChooserWindow::defaultId(), _master_owner,
                                   ZazChooserWindow::defaultFramingSpec(), ZazChooserWindow::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
  };
}

}  // namespace k5
