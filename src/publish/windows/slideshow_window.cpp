/*
 * Steps through a list of image files, by hand or on a ticker, and shows the entry at index_ in
 * one view. Changes of entry end in showCurrent, which brings index_ into range and either takes
 * over the image loaded ahead in spare_ or starts a load into keeper_. While keeper_ is busy,
 * ticks and hand steps are ignored. A random step's number may be drawn early, for the preload;
 * drawnAhead_ keeps it until the tick uses it or the list changes. The options window writes
 * settings that the show reads afresh at its next step.
 */
#include "publish/windows/slideshow_window.h"

#include <algorithm>

#include "browse/browse_links.h"
#include "browse/chooser_model.h"
#include "core/master.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/deleter.h"
#include "database/file_list.h"
#include "database/transferer.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/gfx/bitmap.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
constexpr pf::Colour kPaleGrey{204, 204, 204};
const char kRemembered[] = "slideshowWindow";
const char kNoDatabase[] = "No image database is connected: the image was not catalogued.";

// Without an options store a setting reads as empty text, and settingNumber gives 0, so callers
// need no null check of their own.
std::string setting(const char* key) { return _options ? _options->get(key, "") : std::string(); }
long settingNumber(const char* key) { return _options ? _options->getInt(key) : 0; }

}  // namespace

// The slideshow ------------------------------------------------------------------------------------------

pf::Rect ZazSlideshowWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 453, 619, 423}; }

// Control and menu ids are the window id plus an offset, which onCommand takes off again. init()
// comes last because it places, fills and shows the controls made here.
ZazSlideshowWindow::ZazSlideshowWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  pf::Menu& menu = menuBar();
  menu.addSubmenu(pf::Menu::kBar, id + kFileMenu, "File");
  menu.addItem(id + kFileMenu, id + kAdd, "Add...");
  menu.addItem(id + kFileMenu, id + kClearAll, "Clear All");
  menu.addSeparator(id + kFileMenu, id + kFileSeparator);
  menu.addItem(id + kFileMenu, id + kClose, "Close");
  menu.addSubmenu(pf::Menu::kBar, id + kEditMenu, "Edit");
  menu.addItem(id + kEditMenu, id + kShadow, "Shadow");
  menu.addItem(id + kEditMenu, id + kClone, "Clone");
  menu.addSeparator(id + kEditMenu, id + kEditSeparator);
  menu.addSubmenu(id + kEditMenu, id + kSelectedMenu, "Selected");
  menu.addItem(id + kSelectedMenu, id + kBrowse, "Browse");
  menu.addItem(id + kSelectedMenu, id + kRemove, "Remove");
  menu.addItem(id + kSelectedMenu, id + kDelete, "Delete");
  menu.addSubmenu(pf::Menu::kBar, id + kMiscMenu, "Misc");
  menu.addItem(id + kMiscMenu, id + kImageChooser, "Tiny Image Chooser...");
  menu.addSeparator(id + kMiscMenu, id + kMiscSeparator1);
  menu.addItem(id + kMiscMenu, id + kSmartSort, "Smart Sort");
  menu.addItem(id + kMiscMenu, id + kSort, "Sort Ascending");
  menu.addItem(id + kMiscMenu, id + kShuffle, "Shuffle");
  menu.addSeparator(id + kMiscMenu, id + kMiscSeparator2);
  menu.addItem(id + kMiscMenu, id + kOptions, "Options...");

  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground(kPaleGrey);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  // The client size that goes with the smallest allowed window; "resize" compares against it
  // before it moves any widgets.
  minimumClient_ = clientSizeFor(kMinimumSize);
  pf::Canvas* c = client_.get();
  const pf::Size s = c->size();
  const int top = s.height - 9;  // the list and the image area reach this far up

  // Rectangles count from the lower left. A client of 600 × 400 gives top = 391, a list 378 high
  // and an image area of 308 × 329; the floor of 40 keeps the sizes positive in a very small
  // client.
  list_ = std::make_unique<pf::ListBox>(id + kList, c, pf::Rect{9, 13, 263, std::max(40, top - 13)}, pf::ListBox::Selection::Extended);
  area_ = std::make_unique<pf::Canvas>(id + kArea, c, pf::Rect{282, 62, std::max(40, s.width - 292), std::max(40, top - 62)});
  area_->setBackground(kAreaColour);
  // One number serves as control id and as bitmap resource id, so a window made with another id
  // looks for its button pictures under other resource numbers.
  auto button = [&](int offset, int x) {
    return std::make_unique<pf::GraphicButton>(id + offset, c, pf::Rect{x, 14, 61, 36}, pf::Bitmap::resource(id + offset));
  };
  clear_ = button(kClear, 281);
  backward_ = button(kBackward, 411);
  play_ = button(kPlay, 475);
  forward_ = button(kForward, 539);
  play_->setLatching(true);
  view_ = std::make_unique<image_view_canvas>(id + kView, area_.get(), this, pf::Rect{10, 10, 140, 140});
  view_->setIs7070(1);
  list_->setFont(kFont);
  init();
}

// The flag falls before uninit deletes the adder and the tiny viewer, so a call back into
// adderExiting from there stops before it touches the list.
ZazSlideshowWindow::~ZazSlideshowWindow() {
  *alive_ = false;
  uninit();
}

pf::GraphicButton& ZazSlideshowWindow::button(int offset) {
  switch (offset) {
    case kClear: return *clear_;
    case kBackward: return *backward_;
    case kForward: return *forward_;
    default: return *play_;
  }
}

// The widgets are registered while they still stand where the constructor put them, before
// moveSizeWindow can change the window. The resize and move handlers are not attached yet, so this
// placing doesn't run "resize" or "moved".
void ZazSlideshowWindow::init() {
  adder_ = nullptr;
  pf::Window* c = client_.get();
  rememberWidgets(c, {backward_.get(), play_.get(), forward_.get()}, "SE", nullptr);
  rememberWidgets(c, {clear_.get()}, "SW", nullptr);
  rememberWidgets(c, {list_.get()}, "WH", nullptr);
  rememberWidgets(c, {area_.get()}, "WWH", nullptr);
  moveSizeWindow(this, kRemembered);
  placeWindow(this);
  keeper_ = new image_keeper;
  keeper_->beQZ(false);
  view_->setImageKeeper(keeper_);
  sizeIVC();
  show();
  current_.clear();
  index_ = 0;
  // The list is still empty, so this puts up the placeholder; keeper_ must exist and be set in the
  // view by now.
  showCurrent(false);
  playing_ = false;
  if (_ticker) {
    _ticker->registerMe(this);
    registered_ = true;
  }
  // A stored delay of 0 counts as not set and becomes kDefaultDelay. A direction that is already
  // there is kept, whatever its word.
  if (_options) {
    if (!_options->find(kSlideshowDirectionKey)) _options->set(kSlideshowDirectionKey, "forward");
    if (_options->getInt(kSlideshowDelayKey) == 0) _options->setInt(kSlideshowDelayKey, kDefaultDelay);
  }
  placeWindow(this);
}

// Undoes init and makeConnections while the controls still exist, as members are destroyed only
// after the destructor's body. The handlers are tested for null because a window whose
// initializePart never ran has none.
void ZazSlideshowWindow::uninit() {
  if (_master) _master->doAction("heapMin");
  forgetWidgets(client_.get());
  if (registered_ && _ticker) _ticker->unregisterMe(this);
  registered_ = false;
  // The adder tells of its closing through adderExiting, which then finds no adder to forget.
  if (ZazIconViewVirtualAdd* adder = adder_) {
    adder_ = nullptr;
    delete adder;
  }
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) client_->removeHandler(resizeHandler_.get());
  if (moveToken_) detach(moveToken_);
  if (ZazTinyViewerWindow* tiny = tinyViewerWindow()) {
    tinyDisconnect();
    delete tiny;
  }
  dropSpare();
}

// Second half of the construction, run once after the constructor: until then no command, resize
// or selection reaches doAction.
void ZazSlideshowWindow::initializePart() {
  view_->initializePart();
  makeConnections();
  enableNotification();
  notify("readyId");
}

void ZazSlideshowWindow::makeConnections() {
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  addHandler(commandHandler_.get());
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resizeHandler_.get());
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  list_->attach([this](pf::Window&, const std::string& event) {
    if (event == "selectionChanged") doAction("currentChanged");
  });
  list_->enableNotification();
}

// Turns menu and button commands into action names: the "Clear All" item and the clear button have
// different offsets but both end in "clearAll". False means the offset is not one of this window's
// actions.
bool ZazSlideshowWindow::onCommand(int command) {
  static const std::pair<int, const char*> kActions[] = {
      {kAdd, "add"},         {kClearAll, "clearAll"}, {kShadow, "shadow"},         {kClone, "clone"},
      {kBrowse, "browse"},   {kRemove, "remove"},     {kDelete, "delete"},         {kImageChooser, "imageChooser"},
      {kSmartSort, "smartSort"}, {kSort, "sort"},     {kShuffle, "shuffle"},       {kOptions, "options"},
      {kClear, "clearAll"},  {kBackward, "backward"}, {kPlay, "play"},             {kForward, "forward"},
  };
  const int offset = command - id();
  if (offset == kClose) {
    requestClose();
    return true;
  }
  for (const auto& [o, action] : kActions)
    if (o == offset) {
      doAction(action);
      return true;
    }
  return false;
}

std::vector<std::string> ZazSlideshowWindow::entries() const { return list_->items(); }

void ZazSlideshowWindow::say(const std::string& text) {
  if (_forsoka) _forsoka->message(text);
}

// Fits the square view cell into the image area. The place depends on whether the placeholder is
// up, so this has to run after each change of that state, as showCurrent does.
void ZazSlideshowWindow::sizeIVC() {
  const ViewPlace place = slideViewPlace(area_->size(), keeper_ && keeper_->isQZ());
  view_->move(place.at);
  view_->set7070Size(std::max(place.side, 1), std::max(place.side, 1));
  view_->doAction("realizeLocation");
  // The cell is drawn again at its new size; a load on its way draws it when it ends.
  if (keeper_ && !keeper_->isBusy()) view_->showImage(1);
}

// Brings the window in line with index_, which callers may leave one step outside the list.
// stepped is true for the forward and backward buttons and lets the next image load ahead even
// when the show is not playing.
void ZazSlideshowWindow::showCurrent(bool stepped) {
  const int n = list_->count();
  index_ = boundedIndex(index_, n);
  // With an empty current_ nothing can be accepted or rejected, and no load starts.
  if (n == 0) {
    current_.clear();
    keeper_->beQZ(true);
    // Its own push counts as an image taken in; the show's keeper holds the placeholder again.
    keeper_->enableIsQZ(true);
    sizeIVC();
    return;
  }
  // index_ has its final value before the selection is set: a selectionChanged sent for it then
  // finds the selected row equal to index_ and starts no second load.
  if (list_->selectedIndex() != index_) {
    list_->setSelection({index_});
    list_->showRow(index_);
  }
  current_ = list_->itemText(index_);
  if (keeper_->isQZ()) {
    keeper_->enableIsQZ(false);
    sizeIVC();
  }
  if (!takePreloaded(current_)) {
    // What was loading ahead is another entry, or this one not finished: the show's own load gets
    // its memory and its processor time instead.
    dropSpare();
    keeper_->load(current_, false, false);
  }
  // spare_ is empty here on both paths, since takePreloaded drops it on success and the other
  // branch drops it before loading. The shown image thus always comes before the one ahead.
  if (playing_ || stepped) preloadNext();
}

// Moves a finished preload into keeper_ without reading the file again. The match is by path, not
// by row, so a preload stays usable after a sort or shuffle. On false nothing has been changed,
// and the caller loads the entry itself.
bool ZazSlideshowWindow::takePreloaded(const std::string& path) {
  image_keeper* s = spare_;
  if (!s || sparePath_ != path || s->isBusy() || s->loadFailed() || !s->hasColourPlane()) return false;
  const int w = s->width(), h = s->height();
  keeper_->noteReplaced();
  keeper_->setImageName(path);
  keeper_->setFileName(s->fileName());
  keeper_->setFileFormatName(s->fileFormatName());
  keeper_->setFileSize(s->fileSize());
  keeper_->setFileInfo(s->fileInfo());
  keeper_->setLoadFailed(false);
  keeper_->setDepth(s->depth());
  keeper_->doAction("needsResizeAll");
  // Everything needed from s, its size included, is read before dropSpare, because s must not be
  // used after it.
  Planes planes = s->planes();
  dropSpare();
  // The corners are inclusive: an image of 640 × 480 is put in from 0, 0 to 639, 479.
  keeper_->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, planes, true);
  keeper_->clearTouched();
  ++handovers_;
  return true;
}

// Gives back the use counted in preloadNext and releases the keeper, finished or not. The members
// are emptied first, so nothing finds a keeper that is on its way out. drawnAhead_ stays: losing a
// preload doesn't change which entry a random show takes next.
void ZazSlideshowWindow::dropSpare() {
  if (!spare_) return;
  image_keeper* s = spare_;
  spare_ = nullptr;
  sparePath_.clear();
  spareIndex_ = -1;
  s->otherUsersMinusMinus();
  image_keeper::release(s);
}

// Works out which entry will be wanted next and starts loading it into spare_. A playing show
// follows the direction setting, otherwise the last button pressed decides. With 5 entries and
// index_ 4, forward by hand or with cycle on gives 0; playing without cycle gives nothing to load.
void ZazSlideshowWindow::preloadNext() {
  const int n = list_->count();
  if (n < 2) return;
  const SlideDirection d = playing_ ? slideDirectionFrom(setting(kSlideshowDirectionKey)) : ahead_;
  const bool cycle = settingNumber(kSlideshowCycleKey) != 0;
  int next = index_;
  switch (d) {
    case SlideDirection::Forward:
      next = index_ + 1;
      if (next >= n) {
        if (playing_ && !cycle) return;  // the show ends there
        next = 0;
      }
      break;
    case SlideDirection::Backward:
      next = index_ - 1;
      if (next < 0) {
        // The cycle setting has no say in this direction: playing backward, nothing is loaded
        // ahead at entry 0.
        if (playing_) return;
        next = n - 1;
      }
      break;
    case SlideDirection::Random:
      // The step takes the number drawn here, so the show's order is the one it would have been.
      if (!drawnAhead_) drawnAhead_ = drawBelow(random_, n);
      // A number drawn earlier is reused, so several calls before one tick draw only once.
      next = *drawnAhead_;
      break;
  }
  // A random draw can hit the entry already on view; the number is kept for the step, but there is
  // nothing to load.
  if (next == index_) return;
  const std::string path = list_->itemText(next);
  // The same entry is already loaded or on its way, and starting over would throw that work away.
  if (spare_ && sparePath_ == path) return;
  dropSpare();
  spare_ = new image_keeper;
  spare_->otherUsersPlusPlus();
  sparePath_ = path;
  spareIndex_ = next;
  spare_->load(path, false, false);
}

// Runs on each tick of _ticker. The countdown stands still while an image loads, so the delay is
// counted from the end of the load. With countdown_ at 3, two ticks only count down and the third
// steps.
void ZazSlideshowWindow::onIntuitick() {
  if (!playing_ || keeper_->isBusy()) return;
  if (--countdown_ > 0) return;
  // The delay, like the direction below, is read again here, so a change in the options window
  // works from the next step on without restarting the show.
  countdown_ = countdownFor(settingNumber(kSlideshowDelayKey));
  const SlideDirection d = slideDirectionFrom(setting(kSlideshowDirectionKey));
  const int n = list_->count();
  SlideStep next;
  if (d == SlideDirection::Random && drawnAhead_ && *drawnAhead_ < n)
    next = {*drawnAhead_, false};
  else
    next = tickStep(index_, n, d, settingNumber(kSlideshowCycleKey) != 0, random_);
  // Dropped even when unused: after a change from random to forward, an old number must not turn
  // up in a later random step.
  drawnAhead_.reset();
  index_ = next.index;
  // At the end of the show the play button is released and showCurrent is not called, so the last
  // picture stays on view.
  if (next.ended) {
    play_->setLatched(false);
    playing_ = false;
    return;
  }
  showCurrent(false);
}

// Replaces all entries and starts at the first one; a null list empties the show.
void ZazSlideshowWindow::setContent(std::unique_ptr<ZazFileList> list) {
  std::vector<std::string> paths;
  if (list) {
    paths.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) paths.emplace_back(list->path(i));
  }
  drawnAhead_.reset();
  list_->setItems(std::move(paths));
  index_ = 0;
  showCurrent(false);
}

void ZazSlideshowWindow::adderExiting(std::optional<std::vector<std::string>> paths) {
  const bool wasOpen = adder_ != nullptr;
  adder_ = nullptr;
  if (!*alive_ || !wasOpen) return;
  if (paths) {
    // The number was drawn below the old count and so could not have picked one of the new
    // entries; the next draw covers the longer list.
    drawnAhead_.reset();
    list_->addItems(std::move(*paths));
  }
  showCurrent(false);
}

// Hands the shown image to the catalogue and takes its entry out of the show. Nothing happens
// while an image is loading, since the picture in memory might not belong to current_ yet.
void ZazSlideshowWindow::tvc_accepted(tiny_viewer_canvas* viewer) {
  if (current_.empty() || keeper_->isBusy()) return;
  // Without a database nothing would be stored: the entry stays for when one is connected.
  if (!_db) {
    say(kNoDatabase);
    return;
  }
  image_keeper* shown = viewer ? viewer->imageKeeper() : keeper_;
  if (!shown) shown = keeper_;
  if (shown->loadFailed() || !shown->hasColourPlane()) {
    // Only a message is given for an unreadable file, but the entry leaves the list all the same.
    say(current_ + " accepted; not catalogued: the file holds no picture that could be read.");
  } else {
    // The event is posted, while showCurrent below puts the next image into keeper_ at once, so
    // the catalogue needs a copy of its own.
    auto* copy = new image_keeper;
    copy->clone(*shown, true, true);
    if (copy->fileName().empty()) copy->setFileName(current_);
    _master_postEvent(kEventCatalogueAccepted, acceptedRecord(copy));
  }
  drawnAhead_.reset();
  // index_ stays, so the following entry moves up into view: in a list of three with index_ 1,
  // removing that row shows the former third. If the last row goes, showCurrent brings the index
  // back into range.
  list_->removeItem(index_);
  showCurrent(false);
}

// Counterpart of tvc_accepted: the path goes to _transferer and the entry leaves the show. If
// either service is absent the entry stays, so the user can reject it again later.
void ZazSlideshowWindow::tvc_rejected(tiny_viewer_canvas*) {
  if (current_.empty() || keeper_->isBusy()) return;
  if (!_transferer || !_deleter) {
    say(current_ + " was not queued for deletion: the batched actions are not available.");
    return;
  }
  _transferer->rejectFile(current_.c_str());
  drawnAhead_.reset();
  list_->removeItem(index_);
  showCurrent(false);
}

// The one entry point for menu, buttons and events. The result is 0 in every case, and an unknown
// name does nothing.
int ZazSlideshowWindow::doAction(const std::string& name) {
  if (name == "play") {
    // The button latches, so this runs for starting and for stopping alike, and playing_ follows
    // its state. The countdown starts afresh, giving the image on view its full delay.
    playing_ = play_->isLatched();
    countdown_ = countdownFor(settingNumber(kSlideshowDelayKey));
    if (playing_ && !current_.empty()) preloadNext();
  } else if (name == "currentChanged") {
    const int selected = list_->selectedIndex();
    if (selected < 0) return 0;
    // The entry can't be changed during a load, so the selection goes back to the row being loaded
    // and list and picture keep agreeing.
    if (keeper_->isBusy()) {
      list_->setSelection({index_});
      return 0;
    }
    if (selected != index_) {
      index_ = selected;
      showCurrent(false);
    }
  } else if (name == "forward" || name == "backward") {
    if (keeper_->isBusy()) return 0;
    const bool forward = name == "forward";
    // Remembered for preloadNext, which guesses that the user goes on in the same direction.
    ahead_ = forward ? SlideDirection::Forward : SlideDirection::Backward;
    index_ += forward ? 1 : -1;
    showCurrent(true);
  } else if (name == "showCurrent") {
    showCurrent(false);
  } else if (name == "tinyDisconnect") {
    tinyDisconnect();
  } else if (name == "add") {
    // One adder at a time: adder_ stays set until adderExiting clears it, and "add" does nothing
    // meanwhile.
    if (!adder_) adder_ = openSelectiveAdd(*this, AdderOwner::Kind::Slideshow);
  } else if (name == "clearAll") {
    drawnAhead_.reset();
    list_->clear();
    showCurrent(false);
  } else if (name == "browse") {
    auto chosen = std::make_unique<ZazFileList>();
    for (int row : list_->selectedRows()) chosen->add(list_->itemText(row));
    openAdvancedBrowser(std::move(chosen));
  } else if (name == "remove") {
    // Only the entries leave the show; unlike "delete", nothing is queued for the files
    // themselves.
    drawnAhead_.reset();
    list_->removeRows(list_->selectedRows());
  } else if (name == "delete") {
    if (!_deleter) {
      say("Nothing was queued for deletion: the batched actions are not available.");
      return 0;
    }
    // The paths are queued before removeRows, because the row numbers hold only for the list as it
    // is now.
    std::vector<int> rows = list_->selectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) _deleter->add(list_->itemText(*it));
    drawnAhead_.reset();
    list_->removeRows(rows);
  } else if (name == "imageChooser") {
    imageChooser(keeper_);
  } else if (name == "smartSort" || name == "sort") {
    // Both names give the same order, sorted by "name". index_ is not moved along, so the show
    // goes on with whichever entry now lies in that row; "shuffle" does the same.
    ZazFileList sorted;
    for (const std::string& path : list_->items()) sorted.add(path);
    sorted.sort("name");
    std::vector<std::string> paths;
    for (int i = 0; i < sorted.count(); ++i) paths.emplace_back(sorted.path(i));
    drawnAhead_.reset();
    list_->setItems(std::move(paths));
    showCurrent(false);
  } else if (name == "shuffle") {
    drawnAhead_.reset();
    list_->setItems(shuffled(list_->items(), random_));
    showCurrent(false);
  } else if (name == "options") {
    openSlideshowOptions();
  } else if (name == "clone" || name == "shadow") {
    // The placeholder and an image without a colour plane are not copied.
    if (!keeper_->isQZ() && keeper_->hasColourPlane()) view_->doAction(name == "clone" ? "cloneImage" : "shadowImage");
  } else if (name == "resize") {
    assureMinWindowSize(this, kMinimumSize);
    const pf::Size now = client_->size();
    // In a client below the minimum the widgets keep their places, and only the view is fitted
    // again.
    if (now.width >= minimumClient_.width && now.height >= minimumClient_.height) repositionWidgets(client_.get(), this);
    sizeIVC();
    rememberWindowPosition(this, kRemembered);
  } else if (name == "moved") {
    rememberWindowPosition(this, kRemembered);
  } else if (name == "sizeIVC") {
    sizeIVC();
  }
  return 0;
}

// Closing is posted because the window deletes itself on closing and must not vanish under its own
// command handler. The weak pointer covers a window that is gone before the post runs.
void ZazSlideshowWindow::requestClose() {
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

// The window deletes itself when closed, so the pointer returned is not the caller's to delete and
// holds only while the window is open. Each call opens a further slideshow.
ZazSlideshowWindow* openSlideshow(std::unique_ptr<ZazFileList> list) {
  auto* w = new ZazSlideshowWindow(ZazSlideshowWindow::defaultId(), _master_owner, ZazSlideshowWindow::defaultFramingSpec(),
                                   ZazSlideshowWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  if (list) w->setContent(std::move(list));
  return w;
}

// The options window ---------------------------------------------------------------------------------------

ZazOptionsSlideshowWindow* _optionsSlideshowWindow = nullptr;

// Places the window's top edge 30 pels below the top of the screen: at a height of 1080 the bottom
// lies at 806 and the top at 806 + 244 = 1050.
pf::Rect ZazOptionsSlideshowWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 274, 403, 244}; }

ZazOptionsSlideshowWindow::ZazOptionsSlideshowWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground(kPaleGrey);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  pf::Canvas* c = client_.get();
  const int h = c->size().height;
  // The group box hangs 10 pels below the client's top: with h = 214 it runs from 71 to 204, and
  // the three buttons start at 151, 119 and 87.
  const int boxBottom = h - 10 - 133;
  direction_ = std::make_unique<pf::GroupBox>(id + kDirectionBox, c, pf::Rect{10, boxBottom, 148, 133}, "Direction");
  forward_ = std::make_unique<pf::RadioButton>(id + kForward, c, pf::Rect{20, boxBottom + 80, 128, 24}, "Forward", 1);
  backward_ = std::make_unique<pf::RadioButton>(id + kBackward, c, pf::Rect{20, boxBottom + 48, 128, 24}, "Backward", 1);
  random_ = std::make_unique<pf::RadioButton>(id + kRandom, c, pf::Rect{20, boxBottom + 16, 128, 24}, "Random", 1);
  delayLabel_ = std::make_unique<pf::StaticText>(id + kDelayLabel, c, pf::Rect{172, h - 44, 60, 24}, "Delay:");
  delay_ = std::make_unique<pf::SpinButton>(id + kDelay, c, pf::Rect{236, h - 44, 118, 26});
  delay_->setRange(kMinDelay, kMaxDelay);
  cycle_ = std::make_unique<pf::CheckBox>(id + kCycle, c, pf::Rect{172, h - 80, 180, 24}, "Cycle");
  dismiss_ = std::make_unique<pf::PushButton>(id + kDismiss, c, pf::Rect{10, 10, 90, 28}, "Dismiss");
  for (pf::Window* w : {static_cast<pf::Window*>(direction_.get()), static_cast<pf::Window*>(forward_.get()),
                        static_cast<pf::Window*>(backward_.get()), static_cast<pf::Window*>(random_.get()),
                        static_cast<pf::Window*>(delayLabel_.get()), static_cast<pf::Window*>(delay_.get()),
                        static_cast<pf::Window*>(cycle_.get()), static_cast<pf::Window*>(dismiss_.get())})
    w->setFont(kFont);
  init();
}

ZazOptionsSlideshowWindow::~ZazOptionsSlideshowWindow() {
  *alive_ = false;
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (_optionsSlideshowWindow == this) _optionsSlideshowWindow = nullptr;
}

// Fills the controls from the settings. initialising_ stays true until the end, so that doAction
// can't write half-filled controls back over them.
void ZazOptionsSlideshowWindow::init() {
  if (_options && !_options->find(kSlideshowDirectionKey)) _options->set(kSlideshowDirectionKey, "forward");
  // The buttons follow the setting exactly: a word edited by hand into another spelling selects none.
  const std::string direction = setting(kSlideshowDirectionKey);
  forward_->select(direction == "forward");
  backward_->select(direction == "backward");
  random_->select(direction == "random");
  if (_options && _options->getInt(kSlideshowDelayKey) == 0) _options->setInt(kSlideshowDelayKey, kDefaultDelay);
  delay_->setValue(static_cast<int>(settingNumber(kSlideshowDelayKey)));
  cycle_->select(settingNumber(kSlideshowCycleKey) != 0);
  placeWindow(this);
  show();
  _optionsSlideshowWindow = this;
  initialising_ = false;
}

void ZazOptionsSlideshowWindow::initializePart() {
  makeConnections();
  enableNotification();
  notify("readyId");
}

// One closure serves all the controls, so a change in any of them stores all the settings at once.
void ZazOptionsSlideshowWindow::makeConnections() {
  auto changed = [this](pf::Window&, const std::string& event) {
    if (event == "selectionChanged" || event == "valueChanged") doAction("valueChanged");
  };
  for (pf::Window* w : {static_cast<pf::Window*>(forward_.get()), static_cast<pf::Window*>(backward_.get()),
                        static_cast<pf::Window*>(random_.get()), static_cast<pf::Window*>(delay_.get()),
                        static_cast<pf::Window*>(cycle_.get())}) {
    w->attach(changed);
    w->enableNotification();
  }
  dismiss_->enableNotification();
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) {
    if (command != id() + kDismiss) return false;
    pf::post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (auto a = alive.lock(); a && *a) close();
    });
    return true;
  });
  addHandler(commandHandler_.get());
}

// Stores the controls immediately; there is no step to confirm or cancel. When no direction button
// is selected, as after a hand-edited word, the stored direction is left alone while delay and
// cycle are still written.
int ZazOptionsSlideshowWindow::doAction(const std::string& name) {
  if (name != "valueChanged" || initialising_ || !_options) return 0;
  if (forward_->isSelected()) _options->set(kSlideshowDirectionKey, "forward");
  if (backward_->isSelected()) _options->set(kSlideshowDirectionKey, "backward");
  if (random_->isSelected()) _options->set(kSlideshowDirectionKey, "random");
  _options->setInt(kSlideshowDelayKey, delay_->value());
  _options->setInt(kSlideshowCycleKey, cycle_->isSelected() ? 1 : 0);
  return 0;
}

// Null means the options window is already open, not that opening failed; the open one is left as
// it is.
ZazOptionsSlideshowWindow* openSlideshowOptions() {
  if (_optionsSlideshowWindow) return nullptr;
  auto* w = new ZazOptionsSlideshowWindow(ZazOptionsSlideshowWindow::defaultId(), _master_owner,
                                          ZazOptionsSlideshowWindow::defaultFramingSpec(),
                                          ZazOptionsSlideshowWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

// The request is not looked at, so a show opened from the shell starts empty and under the default
// id. The browser's route hands over a list, which the new window takes.
void installSlideshow() {
  shellServices().windows["slideshow"] = [](const WindowRequest&) { openSlideshow(); };
  browseLinks().openSlideshow = [](std::unique_ptr<ZazFileList> list) { openSlideshow(std::move(list)); };
}

}  // namespace k5
