/*
 * Shows a list of files as a scrolling grid of thumbnails with labels and acts on the selected
 * ones. Lists arrive from a disk scan, a virtual folder file, an expression or database matches,
 * and refreshContents, paint and showIcon turn list positions into cells. For a cell without a
 * picture, showIcon makes a record and starts a keeper loading; the raster comes back through
 * putRaster, which finds the cell by keeper. An item's userData, held_ and byKeeper_ describe the
 * same records and must change together. Whatever reorders or shortens the list has to bring the
 * records' indexes up to date before the next redraw.
 */
#include "browse/icon_view_core.h"

#include <algorithm>

#include "browse/browse_links.h"
#include "browse/icon_menu.h"
#include "browse/info_texts.h"
#include "browse/list_tasks.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/database.h"
#include "database/deleter.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "image/thumbnails.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

// One pointer position for every view: a move to where the pointer already is does nothing.
pf::Point lastMouse{-1, -1};
// Needed beside the -1, -1 start value, since a real move can carry those coordinates and must
// still count as the first one.
bool lastMouseSeen = false;

}  // namespace

// content_ holds a list from here on, because content() and the methods below dereference it
// without a null test.
IconViewCore::IconViewCore() : content_(std::make_unique<ZazFileList>()) {}

// The derived window is already gone at this point, so nothing here may reach a drawing hook;
// clearContent touches just records and keepers. The linked virtual folder is not written here,
// that is left to uninit.
IconViewCore::~IconViewCore() {
  // A window that forgot uninit still lets its keepers go.
  if (initialised_) {
    if (_exec) _exec->doneID(taskId_);
    clearContent();
  }
}

// Expects no icon records to be held: the list is replaced without clearContent, so a second init
// has to follow an uninit. Without options both sizes go to iconMetrics as 0.
void IconViewCore::init(pf::Size screen) {
  long w = _options ? _options->getLong("browserIconWidth") : 0;
  long h = _options ? _options->getLong("browserIconHeight") : 0;
  metrics_ = iconMetrics(w, h, screen.width, screen.height);
  _w7070i = metrics_.w;
  _h7070i = metrics_.h;
  advancedMode_ = virtualMode_ = directoryMode_ = loneMode_ = false;
  infoArea_ = nullptr;
  physicalPath_.clear();
  virtualPath_.clear();
  grid_ = {};
  topRow_ = horizontalPosition_ = 0;
  if (_options && !_options->find("browserShowUsing")) _options->set("browserShowUsing", "fullPath");
  showUsingMode_ = _options ? _options->get("browserShowUsing", "fullPath") : "fullPath";
  taskId_ = 0;
  dragSelecting_ = false;
  content_ = std::make_unique<ZazFileList>();
  initialised_ = true;
}

void IconViewCore::uninit() {
  // Saving comes first, while content_ still holds the folder's entries.
  saveVirtualFolder();
  carried_.reset();
  standingNote_.clear();
  if (_exec) _exec->doneID(taskId_);
  taskId_ = 0;
  clearContent();
  content_ = std::make_unique<ZazFileList>();
  initialised_ = false;
}

// ---- content ----

ZazIcon* IconViewCore::icon(int index) const {
  // Null has two meanings for callers: the index is outside the list, or the item's picture has
  // not been asked for yet.
  if (index < 0 || index >= content_->count()) return nullptr;
  return static_cast<ZazIcon*>(content_->item(index).userData);
}

// Null is taken as an empty list. Nothing is drawn here; a caller such as setExpression follows
// with refreshContents.
void IconViewCore::setContent(std::unique_ptr<ZazFileList> list) {
  clearContent();
  content_ = list ? std::move(list) : std::make_unique<ZazFileList>();
  // A list copied from another view may carry that view's records; they are not this view's.
  for (int i = 0; i < content_->count(); ++i) content_->item(i).userData = nullptr;
  content_->sort(nullptr);
}

// The cast is unchecked, so the pointer must really be a ScanList; null leaves an empty grid. If a
// virtual folder's file lists A and B, C was carried over and D was added during the scan, the
// grid ends up as A, B, C, D: the sort runs before the additions, so they stay at the end.
void IconViewCore::setContent(std::shared_ptr<void> list) {
  auto scan = std::static_pointer_cast<ScanList>(list);
  auto fresh = std::make_unique<ZazFileList>();
  bool sorted = false;
  if (scan) {
    fresh->become(scan->list);
    sorted = scan->sorted;
    // A non-empty virtualPath_ is what tells the two kinds of scan apart. Setting
    // virtualDelivered_ is what lets saveVirtualFolder write the file from now on.
    if (!virtualPath_.empty()) {
      virtualDelivered_ = true;
      virtualUnreadable_ = scan->unreadable;
      // Appended, because the note may already say that the previous folder could not be saved.
      if (!scan->note.empty()) standingNote_ += (standingNote_.empty() ? "" : " ") + scan->note;
    } else if (!scan->note.empty()) {
      standingNote_ = scan->note;
      if (_forsoka) _forsoka->message(scan->note);
    }
  }
  // A scan sorted the list by its own key already, off this thread.
  if (!sorted) fresh->sort(nullptr);
  // Used once and reset, so a later list from another source is not scrolled to it. If the new
  // list is shorter, keepTopRowInRange pulls the row back at the next redraw.
  if (scan && rescanTopRow_ >= 0) {
    topRow_ = rescanTopRow_;
    rescanTopRow_ = -1;
  }
  // For a disk scan this is skipped, and entries added while it ran go away with the old list.
  if (scan && !virtualPath_.empty()) {
    // The entries carried over, then those added while the file was being read, follow its own.
    if (carried_)
      for (int i = 0; i < carried_->count(); ++i) fresh->add(carried_->pathView(i), carried_->item(i).oi);
    carried_.reset();
    for (int i = 0; i < content_->count(); ++i) fresh->add(content_->pathView(i), content_->item(i).oi);
  }
  // Released while the records' indexes still refer to the list they were made for.
  clearContent();
  content_ = std::move(fresh);
}

// The records go first, so the list handed out holds no pointers to icons this view has deleted.
std::unique_ptr<ZazFileList> IconViewCore::takeContent() {
  clearContent();
  std::unique_ptr<ZazFileList> old = std::move(content_);
  content_ = std::make_unique<ZazFileList>();
  return old;
}

// Just the list grows; the new item appears at the next refreshContents.
void IconViewCore::add(const std::string& path, int, int) { content_->add(path); }

// The record is released before the item goes, since it is reached through the item. Later records
// then move down by one: with item 3 removed, the record at 5 becomes 4. Nothing is redrawn here.
void IconViewCore::remove(int index) {
  if (index < 0 || index >= content_->count()) return;
  releaseIcon(index);
  content_->remove(index);
  for (ZazIcon* held : held_)
    if (held->index > index) --held->index;
}

// For changes that remove's simple shift cannot follow, such as a sort: the record pointer travels
// with its item, so each record learns its new place from the list.
void IconViewCore::reindexHeld() {
  for (int i = 0; i < content_->count(); ++i)
    if (auto* ic = static_cast<ZazIcon*>(content_->item(i).userData)) ic->index = i;
}

// ---- keepers ----

void IconViewCore::releaseKeeper(ZazIcon* ic) {
  // Once the keeper is out of byKeeper_, a raster that still arrives for it is ignored by
  // putRaster.
  image_keeper* k = ic->keeper;
  if (!k) return;
  ic->keeper = nullptr;
  byKeeper_.erase(k);
  // This view leaves before the users are counted, so a count above zero means somebody else holds
  // the keeper.
  k->unregisterMe(static_cast<IconViewObserver*>(this));
  if (k->numberOfUsers() != 0) return;  // a viewer took it: it is the viewer's now
  if (k->isBusy()) {
    // The load's end destroys it; one still waiting for a worker is answered at once.
    k->markDisposeWhenDone();
    // Follows the mark because a load answered at once may end here and take the keeper with it; k
    // must not be touched afterwards.
    cancelIconLoad(k);
  } else {
    delete k;
  }
}

// The index is not checked, so callers pass one that lies inside the list. An item without a
// record is left alone.
void IconViewCore::releaseIcon(int index) {
  auto* ic = static_cast<ZazIcon*>(content_->item(index).userData);
  if (!ic) return;
  releaseKeeper(ic);
  content_->item(index).userData = nullptr;
  // Relies on showIcon having put each record into both userData and held_; erasing end() would be
  // undefined.
  held_.erase(std::find(held_.begin(), held_.end(), ic));
  delete ic;
}

// Keeps memory bounded by dropping records outside the window around the visible rows; such an
// item gets a new record when it is shown again. The indexes are gathered first because
// releaseIcon erases from held_, which would break a loop over it.
void IconViewCore::clearFarImageKeepers() {
  if (!content_) return;
  KeeperWindow keep = keeperWindow(grid_, topRow_);
  std::vector<int> far;
  for (ZazIcon* ic : held_)
    if (!keep.contains(ic->index)) far.push_back(ic->index);
  for (int index : far) releaseIcon(index);
}

// Drops the icon records and keepers but leaves the list entries in place. It walks held_ and
// empties it at the end instead of calling releaseIcon, which would change the vector during the
// loop.
void IconViewCore::clearContent() {
  for (ZazIcon* ic : held_) {
    releaseKeeper(ic);
    if (ic->index >= 0 && ic->index < content_->count()) content_->item(ic->index).userData = nullptr;
    delete ic;
  }
  held_.clear();
  byKeeper_.clear();
}

// Marks the visible records as having no cell, so showIcon treats their pictures as moved and
// putRaster draws none until then. With 5 columns, 3 rows and top row 4, these are items 20 to 34.
// The products are computed in 64 bits so that a long list cannot overflow them.
void IconViewCore::offScreen() {
  const long long first = static_cast<long long>(grid_.columns) * topRow_;
  const long long end = std::min<long long>(first + static_cast<long long>(grid_.columns) * grid_.rows, content_->count());
  for (long long i = first; i < end; ++i)
    if (ZazIcon* ic = icon(static_cast<int>(i))) ic->row = ic->column = -1;
}

// ---- drawing ----

GridLayout IconViewCore::layout() const {
  // Measured from the canvas at each call and not stored; drawing methods copy the result into
  // grid_ themselves.
  pf::Size s = canvasSize();
  return gridLayout(metrics_, s.width, s.height);
}

// Needs a current grid_. With 7 rows of items and 3 in the grid, last is 7 - 3 + 1 = 5, so a top
// row of 6 becomes 5 and one empty row shows below the items.
void IconViewCore::keepTopRowInRange() {
  // A list that shrank under the grid (a shorter folder scanned, items removed) would leave it
  // showing rows past the end, blank, with a scroll bar that cannot move back.
  const int last = std::max(0, gridRowCount(content_->count(), grid_.columns) - grid_.rows + 1);
  if (topRow_ > last) topRow_ = last;
}

// With bit 0 of flags set, labels and selection are redrawn while pictures and loads are left
// alone; otherwise a new load pass starts. grid_ is measured before the top row is checked,
// because that check uses it.
void IconViewCore::refreshContents(int flags) {
  Burst burst(*this);
  setInfoText("");
  grid_ = layout();
  keepTopRowInRange();
  if (!(flags & 1)) setIconLoadPass(++drawPass_);
  const int H = canvasSize().height;
  const long long first = static_cast<long long>(topRow_) * grid_.columns;
  const int cells = grid_.columns * grid_.rows;
  int i = 0;
  // With 5 columns, 3 rows, top row 4 and 32 items, first is 20: twelve icons are drawn, and the
  // next loop wipes the three cells left over, where older pictures may still stand.
  for (; i < cells && first + i < content_->count(); ++i) showIcon(static_cast<int>(first + i), flags);
  for (; i < cells; ++i) clearRect(cellGeometry(metrics_, H, i / grid_.columns, i % grid_.columns).clearing);
  updateBars(gridRowCount(content_->count(), grid_.columns), grid_.rows, topRow_);
}

// Draws one item if it falls on the grid and does nothing otherwise, so callers need not test for
// visibility. It uses grid_ and topRow_ as last set.
void IconViewCore::showIcon(int index, int, int, int flags) {
  Burst burst(*this);
  if (index < 0 || index >= content_->count()) return;
  const long long rel = static_cast<long long>(index) - static_cast<long long>(grid_.columns) * topRow_;
  if (rel < 0) return;
  // With 5 columns and top row 4, item 27 is 7 places past the first one shown, which gives row 1,
  // column 2. The column can come from the plain index because each row starts at a multiple of
  // the column count.
  const int r = static_cast<int>(rel / grid_.columns), c = index % grid_.columns;
  if (r >= grid_.rows) return;
  const CellGeometry cell = cellGeometry(metrics_, canvasSize().height, r, c);
  ZazFileItem& item = content_->item(index);
  bool made = false;
  if (!(flags & 1)) {
    // A picture that stays in its cell is not wiped. One that moved gets its cell wiped and noted,
    // which spares putRaster a second wipe within the same stretch of drawing.
    if (auto* ic = static_cast<ZazIcon*>(item.userData)) {
      if (ic->row != r || ic->column != c) {
        clearRect(cell.clearing);
        clearedCells_.emplace_back(r, c);
        ic->row = r;
        ic->column = c;
      }
      if (ic->keeper) ic->keeper->giveMeRaster(static_cast<IconViewObserver*>(this), 0, 0, 0, 0);
    } else {
      // The record is entered in userData, held_ and byKeeper_ before the load starts, since
      // putRaster can place a picture only if it finds the keeper there.
      auto* fresh = new ZazIcon{r, c, new image_keeper(), index};
      item.userData = fresh;
      held_.push_back(fresh);
      byKeeper_[fresh->keeper] = fresh;
      clearRect(cell.clearing);
      fresh->keeper->registerMe(static_cast<IconViewObserver*>(this));
      fresh->keeper->load(content_->path(index), true, false);
      made = true;
    }
  }
  const std::string path = content_->path(index);
  const int band = metrics_.cx() - 20;
  // Paths in a deep folder all begin alike: a label too long for its band keeps its end.
  const std::string text = labelForBand(showUsingMode_ == "name" ? fileName(path) : path, band,
                                        [this](const std::string& t) { return textWidth(t); });
  const int tw = textWidth(text);
  pf::Point start = cell.labelStart;
  // Centres a label that is narrower than the band: 60 pixels of text in a band of 100 start 20
  // further right.
  if (tw < band) start.x += (band - tw) / 2;
  drawLabel(cell.labelBand, start, text, item.selected());
  // The sweep runs only when a record was added, and after the label is drawn.
  if (made) clearFarImageKeepers();
}

// Rasters may come long after they were asked for, so each one is checked against the present
// state: a released keeper, a record without a cell, missing pixels or an empty size ends the call
// with nothing drawn.
void IconViewCore::putRaster(image_keeper* keeper, const Raster& raster) {
  auto found = byKeeper_.find(keeper);
  if (found == byKeeper_.end()) return;
  const ZazIcon* ic = found->second;
  if (ic->row < 0 || ic->column < 0) return;
  if (!keeper->raw8() && !keeper->raw24()) return;
  const int width = raster.width, height = raster.height;
  if (width <= 0 || height <= 0) return;
  const CellGeometry cell = cellGeometry(metrics_, canvasSize().height, ic->row, ic->column);
  const IconFit fit = iconFit(metrics_.w, metrics_.h, width, height);
  const CellFit plan = cellFitOf(fit, width, height);
  const pf::Rect target{cell.x0 + 1 + fit.ox, cell.yB + 1 + fit.oy, fit.width, fit.height};
  Burst burst(*this);
  if (std::find(clearedCells_.begin(), clearedCells_.end(), std::pair{ic->row, ic->column}) == clearedCells_.end())
    clearRect(cell.pictureArea);
  // The scaler reads 8-bit pictures through their palette itself: no 24-bit copy is made, and
  // nothing is pushed again. It writes every pixel of the target, so nothing needs clearing first.
  if (PixelRows rows; targetPixels(target, rows)) {
    // Straight into the window's pixels: one pass, no buffer.
    if (drawCell(plan, *keeper, width, height, true, rows)) pixelsDrawn(target);
    // There is no fall-back to the buffer: if drawCell failed, the cell stays as it was wiped.
    return;
  }
  // Three bytes a pixel in rows of paddedWidth, so 120 by 90 takes 32,400 bytes; drawBits is given
  // the same row length. Casting the width first keeps the product from overflowing int.
  std::unique_ptr<std::uint8_t[]> bits(new std::uint8_t[static_cast<std::size_t>(plan.paddedWidth) * 3 * static_cast<std::size_t>(plan.height)]);
  if (!drawCell(plan, *keeper, width, height, true, bits.get())) return;
  drawBits(bits.get(), plan.paddedWidth, target);
}

// Redraws the cells whose box touches the wiped area; the others keep their pictures and
// positions. Unlike refreshContents it starts no new load pass and leaves the info text as it is.
void IconViewCore::paint(const pf::Rect& invalid) {
  Burst burst(*this);
  clearRect(invalid);
  grid_ = layout();
  keepTopRowInRange();
  const int H = canvasSize().height;
  const long long first = static_cast<long long>(topRow_) * grid_.columns;
  const int cells = grid_.columns * grid_.rows;
  for (int i = 0; i < cells && first + i < content_->count(); ++i) {
    CellGeometry cell = cellGeometry(metrics_, H, i / grid_.columns, i % grid_.columns);
    if (!cell.boxOverlaps(metrics_, invalid)) continue;
    // The area was wiped: the picture is drawn again wherever it is.
    if (ZazIcon* ic = icon(static_cast<int>(first + i))) ic->row = ic->column = -1;
    showIcon(static_cast<int>(first + i), 0);
  }
  updateBars(gridRowCount(content_->count(), grid_.columns), grid_.rows, topRow_);
}

void IconViewCore::setInfoText(const std::string& text) {
  if (infoArea_) infoArea_(text.empty() ? standingNote_ : text);
}

// ---- scrolling, size, pointer ----

void IconViewCore::onScrollCommand(bool vertical, int position) {
  int& stored = vertical ? topRow_ : horizontalPosition_;
  // Only a real change takes the pictures off their cells; otherwise nothing would draw them again.
  if (position == stored) return;
  // Has to run before the new position is stored, because it works out the visible items from the
  // old top row.
  offScreen();
  stored = position;
  refreshContents(0);
}

// Draws nothing itself; grid_ is measured again by the next paint or refreshContents.
void IconViewCore::resized() {
  dragSelecting_ = false;
  horizontalPosition_ = 0;
  topRow_ = 0;
  offScreen();
}

// Uses a fresh layout instead of grid_, so it fits the present canvas. Callers read a negative
// result as no item under the point.
int IconViewCore::IdxOfCoord(int x, int y) const {
  return indexOfPoint(metrics_, layout(), canvasSize().height, topRow_, content_->count(), x, y);
}

bool IconViewCore::onMouseMove(pf::Point at) {
  if (lastMouseSeen && at.x == lastMouse.x && at.y == lastMouse.y) return true;
  lastMouse = at;
  lastMouseSeen = true;
  const int index = IdxOfCoord(at.x, at.y);
  if (index < 0) return false;
  if (infoArea_) {
    ZazIcon* ic = icon(index);
    infoArea_(ic && ic->keeper ? ic->keeper->fileInfo() : "No information");
  }
  ZazFileItem& item = content_->item(index);
  // Items already in the wanted state are skipped, which avoids a redraw for each small move
  // inside one cell. Flag 1 redraws the label and leaves the picture.
  if (dragSelecting_ && item.selected() != dragState_) {
    item.setSelected(dragState_);
    showIcon(index, 1);
  }
  return true;
}

bool IconViewCore::onMouseClick(int kind, int button, pf::Point at) {
  const int index = IdxOfCoord(at.x, at.y);
  // Handled before the index is tested, so a drag also ends when the button is let go beside the
  // items.
  if (button == 1 && kind == 1) {
    dragSelecting_ = false;
    capturePointer(false);
    return index >= 0;
  }
  if (index < 0) return false;
  ZazFileItem& item = content_->item(index);
  if (button == 3 && kind == 0) {
    ZazIcon* ic = icon(index);
    // The second argument is true only if a keeper exists, because objectViewer then dereferences
    // the icon record.
    objectViewer({index}, ic && ic->keeper);
    return true;
  }
  if (button == 1 && kind == 2) {
    const std::string path = content_->path(index);
    if (browseLinks().openEditor)
      browseLinks().openEditor(path);
    else
      noteMissingWindow("The image editor");
    return true;
  }
  if (button == 1 && kind == 0) {
    dragSelecting_ = true;
    capturePointer(true);
    // The first item decides for the whole drag: pressing on an unselected one selects all items
    // passed over, pressing on a selected one deselects them.
    dragState_ = !item.selected();
    item.setSelected(dragState_);
    showIcon(index, 1);
    return true;
  }
  return false;
}

// ---- commands ----

void IconViewCore::tell(const std::string& title, const std::string& text) { showUserMessage(title, text); }

// The redraw leaves pictures and record indexes alone, so an action that moved or removed items
// would need reindexHeld as well.
void IconViewCore::runListAction(const std::string& name, bool busy) {
  if (busy) setBusy(true);
  content_->doAction(name);
  if (busy) setBusy(false);
  refreshContents(1);
}

// Menu commands are text of the form kind:argument. "selected:remove:1", for instance, splits into
// "selected" and "remove:1", and the second part again into the name and the number passed as all.
// Headings and unknown offsets return false.
bool IconViewCore::onCommand(int offset) {
  const IconMenuRow* row = iconMenuRow(offset);
  if (!row || row->kind != IconMenuRow::Kind::Item) return false;
  const std::string command = row->command;
  const std::size_t colon = command.find(':');
  const std::string kind = command.substr(0, colon), rest = command.substr(colon + 1);
  if (kind == "list") {
    runListAction(rest, row->busy);
  } else if (kind == "call") {
    if (rest == "refreshNow") refreshNow();
    if (rest == "rescanAll") rescanAll();
  } else if (kind == "selected") {
    const std::size_t second = rest.find(':');
    // std::stoi throws when no number follows the second colon, so each "selected" row in the menu
    // table has to carry one.
    selected(rest.substr(0, second), std::stoi(rest.substr(second + 1)));
  } else if (kind == "action") {
    doAction(rest);
  } else if (kind == "showUsing") {
    showUsing(rest);
  } else if (kind == "sortBy") {
    sortBy(rest);
  }
  return true;
}

// The mode flags are not cleared against each other here; init resets them. The result is 0 for
// any name, known or not.
int IconViewCore::doAction(const std::string& name) {
  if (name == "realizePath") {
    realizePath();
  } else if (name == "clearFarImageKeepers") {
    clearFarImageKeepers();
  } else if (name == "beDirectory") {
    directoryMode_ = true;
    setProviderKind(257);
    enableMenuItem(icon_menu::kRealizePath);
  } else if (name == "beVirtual") {
    virtualMode_ = true;
    setProviderKind(513);
  } else if (name == "beAdvanced") {
    advancedMode_ = true;
    setProviderKind(1025);
  } else if (name == "beLone") {
    loneMode_ = true;
    setProviderKind(2049);
  } else if (name == "allAttributes" || name == "attributes") {
    std::vector<int> items = concerned(name == "allAttributes");
    if (!items.empty()) {
      objectViewer(std::move(items), false);
      // objectViewer has cleared the selection of these items, so their labels are redrawn.
      refreshContents(1);
    }
  } else if (name == "clearContent") {
    clearContent();
  }
  return 0;
}

// The indexes come out in ascending order, which the removal in selected relies on when it walks
// them backwards.
std::vector<int> IconViewCore::concerned(int all) const {
  std::vector<int> items;
  for (int i = 0; i < content_->count(); ++i)
    if (all || content_->item(i).selected()) items.push_back(i);
  return items;
}

// One item is sent as a path, several as a new list of paths. With withKeeper set, the item must
// have an icon record; the viewer gets the keeper itself and the selection stays. If the viewer
// registers as a user, releaseKeeper will later leave that keeper alone.
void IconViewCore::objectViewer(std::vector<int> items, bool withKeeper) {
  ObjectViewerRequest request;
  if (items.size() == 1) {
    request.path = content_->path(items[0]);
    if (withKeeper) request.keeper = icon(items[0])->keeper;
    else content_->item(items[0]).setSelected(false);
  } else if (items.size() > 1) {
    request.list = std::make_unique<ZazFileList>();
    for (int i : items) {
      request.list->add(content_->path(i));
      content_->item(i).setSelected(false);
    }
  }
  if (browseLinks().objectViewer)
    browseLinks().objectViewer(std::move(request));
  else
    noteMissingWindow("The database object window");
}

void IconViewCore::selected(const std::string& name, int all) {
  if (name == "slideshow" || name == "virtualBrowser" || name == "advancedBrowser") {
    std::unique_ptr<ZazFileList> list = all ? content_->listCloned() : content_->listSelected();
    if (name == "slideshow") {
      if (browseLinks().openSlideshow) browseLinks().openSlideshow(std::move(list));
      else noteMissingWindow("The slideshow");
    } else {
      const bool isVirtual = name == "virtualBrowser";
      if (browseLinks().openBrowser) browseLinks().openBrowser(isVirtual ? kVirtualBrowserId : kAdvancedBrowserId, std::move(list));
      else noteMissingWindow(isVirtual ? "The virtual browser" : "The advanced browser");
    }
  } else if (name == "openAll") {
    // Both limits are tested before anything opens: 20 files pass, 21 open none.
    if (!all && content_->numSelected() > 20) {
      tell("Open All Error", "Too many files selected; please select 20 or less.");
      return;
    }
    if (all && content_->count() > 20) {
      tell("Open All Error", "Too many files; must be 20 or less.");
      return;
    }
    for (int i : concerned(all)) {
      if (browseLinks().openEditor) browseLinks().openEditor(content_->path(i));
      else noteMissingWindow("The image editor");
      content_->item(i).setSelected(false);
    }
    // The cleared selection shows at once, not at the next redraw.
    refreshContents(1);
  } else if (name == "information") {
    // Covers just items that have a record now; those scrolled far away or not shown yet are left
    // out.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i : concerned(all)) {
      ZazIcon* ic = icon(i);
      if (!ic || !ic->keeper) continue;
      rows.emplace_back(content_->path(i), iconsInfoEntry(ic->keeper->fileInfo()));
    }
    if (browseLinks().showIconsInformation) browseLinks().showIconsInformation(rows);
    else noteMissingWindow("The icons information window");
  } else if (name == "remove" || name == "delete") {
    std::vector<int> items = concerned(all);
    // All records are released and paths queued before the first item is removed, so each index
    // and path is still valid in this loop.
    for (int i : items) {
      releaseIcon(i);
      if (name == "delete") {
        if (_deleter) _deleter->add(content_->pathView(i));
        else noteMissingWindow("The deletion queue");
      }
    }
    // Removed back to front, so every index still names its item.
    for (auto it = items.rbegin(); it != items.rend(); ++it) content_->remove(*it);
    // The list was shortened directly, without this class's remove, so surviving records still
    // have their old indexes. They must be right before the redraw, which uses them to decide
    // which keepers are far away.
    reindexHeld();
    refreshContents(0);
  }
}

// Any mode but "name" is saved as "fullPath", while showUsingMode_ keeps the first 15 characters
// of what was passed; showIcon compares it with "name" alone. The Burst joins the wipe and the
// redraw into one stretch of drawing.
void IconViewCore::showUsing(const std::string& mode) {
  Burst burst(*this);
  const bool name = mode == "name";
  if (_options) _options->set("browserShowUsing", name ? "name" : "fullPath");
  checkMenuItem(icon_menu::kShowUsingName, name);
  checkMenuItem(icon_menu::kShowUsingFullPath, !name);
  showUsingMode_ = mode.substr(0, 15);
  grid_ = layout();
  const int H = canvasSize().height;
  for (int i = 0; i < grid_.columns * grid_.rows; ++i) clearRect(cellGeometry(metrics_, H, i / grid_.columns, i % grid_.columns).clearing);
  // The wipe took the pictures along with the labels, so their records must not claim a cell any
  // longer.
  offScreen();
  refreshContents(0);
}

// offScreen goes first, while the index range still names the items on screen; after the sort the
// records get their new places.
void IconViewCore::sortBy(const std::string& key) {
  offScreen();
  content_->sort(key);
  reindexHeld();
  refreshContents(0);
}

// Assigns the folder shown to those of its files that the database already knows. Without a
// connection or a disk folder it does nothing, and a directory number of 0 skips the loop.
void IconViewCore::realizePath() {
  ZazDatabase* db = connectedDatabase();
  if (!db || physicalPath_.empty()) return;
  setBusy(true);
  if (content_->count() > 0) {
    // A folder the table does not know yet is registered, so its files get a folder at all.
    const std::int32_t dir = db->directories().addDirectory(physicalPath_);
    for (int i = 0; dir != 0 && i < content_->count(); ++i) {
      const std::string path = content_->path(i);
      // Only files that are there, in the folder shown: a list edited by hand may hold others.
      if (filePath(path) != physicalPath_ || !pf::fileSize(resolvePath(path, false).path)) continue;
      const std::int32_t oi = db->files().findFileOI(fileName(path));
      // A file without a database entry is passed over; none is created for it.
      if (oi == 0) continue;
      if (auto record = db->files().findFile(oi)) {
        record->setDirectoryId(dir);
        db->files().updateFileInfo(*record, false);
      }
    }
  }
  setBusy(false);
}

// ---- content sources ----

bool IconViewCore::saveVirtualFolder(std::string* error) {
  // A file that could not be read keeps what it holds; a list that never arrived is not the folder's.
  if (virtualPath_.empty() || !virtualDelivered_ || virtualUnreadable_) return true;
  // The folder stays linked after a failure, so a later save tries again. The reason replaces the
  // standing note, which is why callers clear the note before the save and add to it afterwards.
  std::string why;
  if (content_->saveAs(virtualPath_, &why)) return true;
  // The list file is replaced whole or not at all: what it held before is still there.
  standingNote_ = why + " The file is left as it was.";
  if (_forsoka) _forsoka->message(why);
  setInfoText(standingNote_);
  if (error) *error = why;
  return false;
}

// The two flags describe the file behind the path and go with it; with the path empty, uninit
// writes nothing.
void IconViewCore::unlinkVirtualFolder() {
  virtualPath_.clear();
  virtualDelivered_ = virtualUnreadable_ = false;
}

// The path to scan must be set before the call. Entries to carry are copied before the list is
// emptied, and until the scan delivers, the grid shows just what is added meanwhile.
void IconViewCore::startScan(bool virtualFolder, const std::string& info, bool carry) {
  doAction("clearContent");
  if (carry && content_->count() > 0) {
    // Kept if it exists: an earlier scan may not have arrived, and its carried entries stay ahead
    // of these.
    if (!carried_) carried_ = std::make_unique<ZazFileList>();
    for (int i = 0; i < content_->count(); ++i) carried_->add(content_->pathView(i), content_->item(i).oi);
  }
  content_->clear(0, 0);
  // Another source starts at its top; a rescan goes back to its place when its list arrives.
  topRow_ = 0;
  rescanTopRow_ = -1;
  auto request = std::make_unique<list_task_request>();
  request->path = virtualFolder ? virtualPath_ : physicalPath_;
  request->view = this;
  tasksDelta(+1);
  setInfoText(info);
  if (_exec) {
    // The request holds a bare pointer to this view, so each scan gets a number of its own, and a
    // new scan, uninit or the destructor retires it.
    _exec->doneID(taskId_);
    taskId_ = _exec->getID();
  }
  request->taskId = taskId_;
  startListTask(virtualFolder, std::move(request));
}

void IconViewCore::setSoleSourceDirectory(const std::string& path, int) {
  // Cleared before the save, so that a reason for failure set there is not lost.
  standingNote_.clear();
  saveVirtualFolder();
  // The view shows one source: left in place, the folder file would be overwritten with this listing.
  virtualPath_.clear();
  virtualDelivered_ = virtualUnreadable_ = false;
  carried_.reset();
  physicalPath_ = soleSourcePath(path);
  startScan(false, "Disk Scan initiated.");
}

// Entries are carried when no file holds them, except those of a disk listing. An unlinked grid of
// 4 files linked to a folder of 10 ends with 14, the folder's ten first. The save also reports
// success when it had nothing to write, so an unread or undelivered folder is tested for
// separately.
void IconViewCore::setSoleVirtualDirectory(const std::string& path, int) {
  const std::string next = virtualFolderPath(path);
  const bool linked = !virtualPath_.empty();
  standingNote_.clear();
  // What was added to the folder shown so far is kept before the next one is read.
  const bool saved = saveVirtualFolder();
  if (linked && next == virtualPath_ && !saved) {
    // Reading the file again would drop the entries it could not take.
    standingNote_ += " The browser keeps its list.";
    setInfoText(standingNote_);
    return;
  }
  // Entries no file holds go with the grid into the folder linked now, after that folder's own.
  const bool carry = physicalPath_.empty() && next != virtualPath_ &&
                     (!linked || !saved || virtualUnreadable_ || !virtualDelivered_);
  if (carry && !saved) standingNote_ += " Its entries stay in this browser, in \"" + next + "\".";
  physicalPath_.clear();
  virtualPath_ = next;
  // Until the new list arrives, a save is skipped, so the file is not overwritten with the emptied
  // grid.
  virtualDelivered_ = virtualUnreadable_ = false;
  startScan(true, "Virtual Disk Scan initiated.", carry);
}

void IconViewCore::setExpression(const std::string& expression) {
  setContent(std::make_unique<ZazFileList>(expression, nullptr, 0, false));
  refreshContents(0);
}

void IconViewCore::refreshNow() {
  const int top = topRow_;
  if (!physicalPath_.empty()) {
    // A copy is needed because the member is cleared before the call that takes the path by
    // reference.
    std::string copy = physicalPath_;
    physicalPath_.clear();
    setSoleSourceDirectory(copy);
  }
  // Not reached after a disk rescan, since setSoleSourceDirectory clears virtualPath_.
  if (!virtualPath_.empty()) {
    // The name as it is: it ends in ".qzv" in whatever letter case it was given.
    std::string copy = virtualPath_;
    setSoleVirtualDirectory(copy);
  }
  // Set after the calls above, because startScan resets it to -1.
  rescanTopRow_ = top;
  refreshContents(0);
}

// Hits are added to the list as it stands: each comes back through onFileMatch, and the end of the
// search through onFileMatchDone.
void IconViewCore::matchFile(const std::string& pattern) {
  if (ZazDatabase* db = connectedDatabase()) db->files().matchFile(pattern, *this, nullptr, 0, false);
}

// Names that isQzi recognises are left out. If the folder is not found, the name is joined to an
// empty one, and the file's number is stored with the entry.
void IconViewCore::onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) {
  if (isQzi(name)) return;
  ZazDatabase* db = connectedDatabase();
  if (!db) return;
  auto folder = db->directories().findDirectory(dirId);
  content_->add(fullName(folder ? *folder : std::string(), name), oid);
}

// One redraw for the whole search instead of one for each hit.
void IconViewCore::onFileMatchDone() { refreshContents(0); }

}  // namespace k5
