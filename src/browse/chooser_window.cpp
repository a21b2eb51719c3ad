#include "browse/chooser_window.h"

#include <atomic>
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
#include "platform/os/worker_pool.h"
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

// The chooser's thumbnail reads: two workers, so that a long queue of reads never takes the cores
// from the image loads, and a read a cell waits for never waits behind them.
pf::WorkerPool& thumbnailPool() {
  static pf::WorkerPool pool("chooser thumbnails", 2);
  return pool;
}

}  // namespace

// A thumbnail read for a loading image. The worker fills it and then publishes its state; the
// presentation thread reads the picture only once the state says it is there.
struct ZazChooserWindow::Thumbnail {
  enum State { kReading, kRead, kNone };
  std::string image;
  std::atomic<int> state{kReading};
  // A cell waits for it: the worker wakes the window when it ends.
  std::atomic<bool> wanted{false};
  ThumbnailPicture picture;
};

namespace {

image_keeper* keeperOf(const ThumbnailPicture& t) {
  auto* k = new image_keeper;
  k->setWidth(t.width);
  k->setHeight(t.height);
  k->setDepth(t.depth);
  k->setRaw8(t.planes.raw8);
  k->setRgb(t.planes.rgb);
  k->setRaw24(t.planes.raw24);
  k->setRaw48(t.planes.raw48);
  k->setAlpha8(t.planes.alpha8);
  k->setAlpha16(t.planes.alpha16);
  k->setFileName(t.file);
  k->setImageName(t.file);
  return k;
}

}  // namespace

// One tiny viewer. While its image loads it shows the image's thumbnail when the database has one
// (the placeholder until the thumbnail is read, or without one), its buttons disabled. A cell goes
// from one image to the next without the placeholder in between.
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
  image_keeper* keeper() override { return loading_ ? loading_ : viewer_->imageKeeper(); }
  void show(image_keeper* k) override {
    letLoadingGo();
    if (!k->isBusy()) {
      window_.forgetThumbnail(k);
      bind(k);
      viewer_->showBusy(false);
      return;
    }
    loading_ = k;
    window_.watch(k);
    viewer_->showBusy(true);
    standIn();
  }
  void empty() override {
    letLoadingGo();
    bind(nullptr);
    viewer_->showBusy(false);
  }
  // A finished load takes the stand-in's place; a thumbnail read meanwhile takes the placeholder's.
  void refresh() {
    if (!loading_) return;
    if (loading_->isBusy()) {
      if (!standingIn_) standIn();
      return;
    }
    image_keeper* k = loading_;
    loading_ = nullptr;
    window_.forgetThumbnail(k);
    bind(k);
    viewer_->showBusy(false);
  }
  tiny_viewer_canvas& viewer() { return *viewer_; }

 private:
  // Shows the keeper (null: the placeholder). A keeper that this cell showed needs no watching.
  void bind(image_keeper* k) {
    if (image_keeper* old = viewer_->view().boundKeeper(); old && old != k && !old->isQZ()) window_.unwatch(old);
    standingIn_ = false;
    viewer_->setImageKeeper(k);
  }
  void standIn() {
    Thumbnail* t = window_.thumbnailFor(loading_);
    if (t && t->state.load() == Thumbnail::kReading) {
      t->wanted = true;  // the worker may have ended just before: the state is read again
    }
    if (t && t->state.load() == Thumbnail::kRead) {
      image_keeper* standIn = keeperOf(t->picture);
      window_.forgetThumbnail(loading_);
      bind(standIn);
      standingIn_ = true;
      return;
    }
    bind(nullptr);
  }
  void letLoadingGo() {
    if (!loading_) return;
    window_.letGo(loading_);
    loading_ = nullptr;
  }

  ZazChooserWindow& window_;
  std::unique_ptr<tiny_viewer_canvas> viewer_;
  image_keeper* loading_ = nullptr;  // the image on its way, while the cell shows a stand-in
  bool standingIn_ = false;          // the stand-in is its thumbnail (not the placeholder)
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
  thumbnails_.clear();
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
  if (k->isBusy()) {
    watch(k);
    startThumbnail(k);
  }
  return k;
}

void ZazChooserWindow::letGo(image_keeper* k) {
  unwatch(k);
  forgetThumbnail(k);
  image_keeper::release(k);
}

void ZazChooserWindow::startThumbnail(image_keeper* loading) {
  auto t = std::make_shared<Thumbnail>();
  t->image = loading->fileName();
  thumbnails_[loading] = t;
  // A read nobody wants any more (the image arrived first, or was let go) is skipped.
  std::weak_ptr<Thumbnail> wanted = t;
  std::weak_ptr<int> alive = alive_;
  thumbnailPool().submit(0, [this, wanted, alive](bool cancelled) {
    std::shared_ptr<Thumbnail> t = wanted.lock();
    if (!t) return;
    std::optional<ThumbnailPicture> picture;
    if (!cancelled) picture = readCataloguedThumbnail(t->image);
    if (picture) t->picture = std::move(*picture);
    t->state = picture ? Thumbnail::kRead : Thumbnail::kNone;
    if (t->wanted)
      pf::post([this, alive] {
        if (alive.lock()) thumbnailRead();
      });
  });
}

ZazChooserWindow::Thumbnail* ZazChooserWindow::thumbnailFor(image_keeper* loading) {
  auto it = thumbnails_.find(loading);
  return it == thumbnails_.end() ? nullptr : it->second.get();
}

void ZazChooserWindow::forgetThumbnail(image_keeper* loading) { thumbnails_.erase(loading); }

void ZazChooserWindow::thumbnailRead() {
  for (int k = 0; k < model_.cellCount(); ++k) static_cast<Cell&>(model_.cell(k)).refresh();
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
  // Loads that have ended need no watching any more, nor their thumbnails: the cells took theirs
  // just now, and a load ahead that ended is shown as it is.
  for (auto it = watched_.begin(); it != watched_.end();) {
    image_keeper* k = *it;
    if (!k->isBusy()) {
      k->unregisterMe(&watch_);
      forgetThumbnail(k);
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
