#include "browse/chooser_window.h"

#include <atomic>
#include <thread>

#include "core/event_handlers.h"
#include "shell/main_window_k5.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "shell/window_utils.h"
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

// The chooser's work ahead of its cells: two workers, so that a long queue of it never takes the
// cores from the image loads, and what a cell waits for never waits behind them.
pf::WorkerPool& aheadPool() {
  static pf::WorkerPool pool("chooser ahead", 2);
  return pool;
}

// A large image's cell costs a cache miss for every sample: a worker draws it.
bool drawnAhead(const image_keeper& k, pf::Size box) {
  return k.hasColourPlane() && static_cast<long long>(k.width()) * k.height() > 4LL * box.width * box.height;
}

}  // namespace

// What workers prepare for one image the chooser loads: its thumbnail (read beside the load) and,
// once it is loaded, its cell. A worker fills a part and then publishes its state; the presentation
// thread reads the part only once the state says it is there.
struct ZazChooserWindow::Ahead {
  enum State { kIdle, kWorking, kDone, kNone };
  std::string image;
  pf::Size box;  // the cells' picture size
  std::atomic<int> thumbnailState{kWorking};
  ThumbnailPicture thumbnail;
  std::optional<CellPicture> thumbnailCell;
  std::atomic<int> cellState{kIdle};
  std::optional<CellPicture> cell;
  // Pixels for the cells, allocated by the presentation thread, which frees them: freeing memory of
  // a worker's may wait for that worker's allocator, and a worker may hold it for milliseconds.
  std::vector<std::uint8_t> thumbnailBuffer, cellBuffer;
  // A cell waits for it: the worker wakes the window when a part ends.
  std::atomic<bool> wanted{false};
};

namespace {

// The stand-in keeper holds copies made here: the thumbnail's own planes are a worker's, and are let
// go on one.
image_keeper* keeperOf(const ThumbnailPicture& t) {
  auto* k = new image_keeper;
  k->setWidth(t.width);
  k->setHeight(t.height);
  k->setDepth(t.depth);
  k->setRaw8(copyPlane(t.planes.raw8));
  k->setRgb(copyPlane(t.planes.rgb));
  k->setRaw24(copyPlane(t.planes.raw24));
  k->setRaw48(copyPlane(t.planes.raw48));
  k->setAlpha8(copyPlane(t.planes.alpha8));
  k->setAlpha16(copyPlane(t.planes.alpha16));
  k->setFileName(t.file);
  k->setImageName(t.file);
  return k;
}

}  // namespace

// One tiny viewer. While its image loads it shows the image's thumbnail when the database has one
// (the placeholder until the thumbnail is read, or without one), its buttons disabled; they enable
// once the image itself is shown. A cell goes from one image to the next without the placeholder in
// between, and what it shows was drawn ahead where a worker could.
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
  image_keeper* keeper() override { return coming_ ? coming_ : viewer_->imageKeeper(); }
  void show(image_keeper* k) override {
    letComingGo();
    coming_ = k;
    if (k->isBusy()) window_.watch(k);
    if (takeIfReady()) return;
    viewer_->showBusy(true);
    standIn();
  }
  void empty() override {
    letComingGo();
    bind(nullptr);
    viewer_->showBusy(false);
  }
  // The image takes the stand-in's place once it is loaded and its cell drawn; a thumbnail read
  // meanwhile takes the placeholder's.
  void refresh() {
    if (!coming_ || takeIfReady()) return;
    if (!standingIn_) standIn();
  }
  tiny_viewer_canvas& viewer() { return *viewer_; }

 private:
  // Shows the keeper (null: the placeholder). A keeper that this cell showed needs no watching.
  void bind(image_keeper* k) {
    if (image_keeper* old = viewer_->view().boundKeeper(); old && old != k && !old->isQZ()) window_.unwatch(old);
    standingIn_ = false;
    viewer_->setImageKeeper(k);
  }
  bool takeIfReady() {
    if (coming_->isBusy()) return false;
    Ahead* a = window_.aheadOf(coming_);
    if (a && a->cellState.load() == Ahead::kIdle) window_.drawAhead(coming_);
    if (a && a->cellState.load() == Ahead::kWorking) {
      a->wanted = true;  // the worker may have ended just before: the state is read again
      if (a->cellState.load() == Ahead::kWorking) return false;
    }
    image_keeper* k = coming_;
    coming_ = nullptr;
    if (a && a->cellState.load() == Ahead::kDone && a->cell) viewer_->view().offerCellPicture(*k, std::move(*a->cell));
    window_.forgetAhead(k);
    bind(k);
    viewer_->showBusy(false);
    return true;
  }
  void standIn() {
    Ahead* a = window_.aheadOf(coming_);
    if (a && a->thumbnailState.load() == Ahead::kWorking) {
      a->wanted = true;
      if (a->thumbnailState.load() == Ahead::kWorking) a = nullptr;
    }
    if (a && a->thumbnailState.load() == Ahead::kDone) {
      image_keeper* standIn = keeperOf(a->thumbnail);
      if (a->thumbnailCell) viewer_->view().offerCellPicture(*standIn, std::move(*a->thumbnailCell));
      a->thumbnailState = Ahead::kNone;  // taken
      bind(standIn);
      standingIn_ = true;
      return;
    }
    bind(nullptr);
  }
  void letComingGo() {
    if (!coming_) return;
    window_.letGo(coming_);
    coming_ = nullptr;
  }

  ZazChooserWindow& window_;
  std::unique_ptr<tiny_viewer_canvas> viewer_;
  image_keeper* coming_ = nullptr;  // the image on its way, while the cell shows a stand-in
  bool standingIn_ = false;         // the stand-in is its thumbnail (not the placeholder)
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
  aheadPool();  // its workers start with the window, not with a press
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
  ahead_.clear();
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
  forgetAhead(k);
  image_keeper::release(k);
}

pf::Size ZazChooserWindow::pictureBox() {
  return model_.cellCount() > 0 ? viewer(0).view().cellSize() : pf::Size{140, 140};
}

// On a worker: the window may be gone, which alive (taken on the presentation thread) tells there.
void ZazChooserWindow::wakeWhenWanted(const Ahead& a, ZazChooserWindow* window, std::weak_ptr<int> alive) {
  if (!a.wanted) return;
  pf::post([window, alive] {
    if (alive.lock()) window->workAheadEnded();
  });
}

void ZazChooserWindow::startThumbnail(image_keeper* loading) {
  auto a = std::make_shared<Ahead>();
  a->image = loading->fileName();
  a->box = pictureBox();
  a->thumbnailBuffer.reserve(static_cast<std::size_t>(a->box.width) * static_cast<std::size_t>(a->box.height) * 4);
  ahead_[loading] = a;
  // Work nobody wants any more (the image was let go) is skipped.
  std::weak_ptr<Ahead> wanted = a;
  std::weak_ptr<int> alive = alive_;
  aheadPool().submit(0, [this, wanted, alive](bool cancelled) {
    std::shared_ptr<Ahead> a = wanted.lock();
    if (!a) return;
    std::optional<ThumbnailPicture> picture;
    if (!cancelled) picture = readCataloguedThumbnail(a->image);
    if (picture) {
      a->thumbnailCell = renderCell(a->box.width, a->box.height, picture->planes, picture->width, picture->height, true,
                                    std::move(a->thumbnailBuffer));
      a->thumbnail = std::move(*picture);
    }
    a->thumbnailState = picture ? Ahead::kDone : Ahead::kNone;
    wakeWhenWanted(*a, this, alive);
  });
}

void ZazChooserWindow::drawAhead(image_keeper* loaded) {
  Ahead* a = aheadOf(loaded);
  if (!a || a->cellState.load() != Ahead::kIdle) return;
  if (!drawnAhead(*loaded, a->box)) {
    a->cellState = Ahead::kNone;
    return;
  }
  a->cellState = Ahead::kWorking;
  a->cellBuffer.reserve(static_cast<std::size_t>(a->box.width) * static_cast<std::size_t>(a->box.height) * 4);
  // The planes of a loaded image are not changed while the chooser holds it: the worker reads them
  // through planes of its own.
  std::weak_ptr<Ahead> wanted = ahead_[loaded];
  const Planes planes = loaded->planes();
  const int width = loaded->width(), height = loaded->height();
  std::weak_ptr<int> alive = alive_;
  aheadPool().submit(1, [this, wanted, alive, planes, width, height](bool cancelled) {
    std::shared_ptr<Ahead> a = wanted.lock();
    if (!a) return;
    if (!cancelled) a->cell = renderCell(a->box.width, a->box.height, planes, width, height, true, std::move(a->cellBuffer));
    a->cellState = a->cell ? Ahead::kDone : Ahead::kNone;
    wakeWhenWanted(*a, this, alive);
  });
}

ZazChooserWindow::Ahead* ZazChooserWindow::aheadOf(image_keeper* k) {
  auto it = ahead_.find(k);
  return it == ahead_.end() ? nullptr : it->second.get();
}

void ZazChooserWindow::forgetAhead(image_keeper* k) {
  auto it = ahead_.find(k);
  if (it == ahead_.end()) return;
  // What the workers made is let go on a worker (see Ahead).
  aheadPool().submit(-1, [gone = std::move(it->second)](bool) {});
  ahead_.erase(it);
}

void ZazChooserWindow::workAheadEnded() {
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
  // Loads that have ended need no watching any more; the cells of those loaded ahead are drawn now.
  for (auto it = watched_.begin(); it != watched_.end();) {
    image_keeper* k = *it;
    if (!k->isBusy()) {
      k->unregisterMe(&watch_);
      drawAhead(k);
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
