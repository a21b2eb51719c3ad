#include "display/viewers/image_holder.h"

#include "core/layout.h"
#include "core/library.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"
#include "image/image_keeper.h"
#include "platform/ui/app.h"

namespace k5 {

ZazImageHolderCanvas::ZazImageHolderCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  if (owner) setOwner(owner);
  setBackground(kBackground);
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size size) { layOut(size, true); });
  addHandler(resizeHandler_.get());
}

ZazImageHolderCanvas::~ZazImageHolderCanvas() {
  removeHandler(resizeHandler_.get());
  while (!cells_.empty()) cells_.pop_back();
  emptyPool();
}

void ZazImageHolderCanvas::emptyPool() {
  // A pooled image that an editor still shows stays with the editor; a busy one goes when its load
  // or save ends.
  while (!keeperPool_.empty()) {
    image_keeper* k = keeperPool_.back();
    keeperPool_.pop_back();
    k->otherUsersMinusMinus();
    image_keeper::release(k);
  }
}

void ZazImageHolderCanvas::initializePart() {
  enableNotification();
  notify("readyId");
}

void ZazImageHolderCanvas::doAction(const std::string& name) {
  if (name == "resize" || name == "remapComponents") layOut(size(), name == "resize");
  if (name == "repaint")
    for (auto& c : cells_) {
      c->show();
      c->showImage(1);
    }
}

void ZazImageHolderCanvas::layOut(pf::Size size, bool repaint) {
  if (layingOut_) return;
  layingOut_ = true;
  grid_ = holderGrid(size.width, size.height);
  const std::size_t target = static_cast<std::size_t>(grid_.cellCount());
  for (std::size_t i = target; i < cells_.size(); ++i) {
    image_keeper* k = cells_[i]->boundKeeper();
    if (k && !k->isQZ()) {
      k->otherUsersPlusPlus();
      keeperPool_.push_back(k);
    }
  }
  if (cells_.size() > target) cells_.resize(target);
  while (cells_.size() < target) {
    auto c = std::make_unique<image_view_canvas>(kCellId, this, this, pf::Rect{0, 0, kHolderCell, kHolderCell});
    c->hide();
    c->initializePart();
    c->setIs7070(1);
    cells_.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    image_view_canvas& c = *cells_[i];
    c.hide();
    c.move({grid_.cellX(static_cast<int>(i)), grid_.cellY(static_cast<int>(i))});
    c.doAction("realizeLocation");
    image_keeper* k = c.boundKeeper();
    if (!keeperPool_.empty() && (!k || k->isQZ())) {
      image_keeper* pooled = keeperPool_.front();
      keeperPool_.erase(keeperPool_.begin());
      c.setImageKeeper(pooled, 0);
      pooled->otherUsersMinusMinus();
    }
  }
  layingOut_ = false;
  if (repaint) doAction("repaint");
}

int ZazImageHolderCanvas::saveAt(std::FILE* file, const pf::Frame& frame) {
  if (!file || !_library) return 0;
  HolderRecord r;
  r.self = static_cast<std::int32_t>(_library->identityOf(this));
  for (image_keeper* k : keeperPool_) r.pool.push_back(_library->identityOf(k));
  for (auto& c : cells_) r.cells.push_back(_library->identityOf(c.get()));
  pf::Rect at = frame.rect();
  r.x = at.x, r.y = at.y, r.width = at.width, r.height = at.height;
  if (writeHolderRecord(file, r) != ChunkError::None) return 0;
  for (image_keeper* k : keeperPool_) k->saveAt(file);
  for (auto& c : cells_) c->saveAt(file);
  return 1;
}

int ZazImageHolderCanvas::loadAt(std::FILE* file, pf::Frame& frame) {
  emptyPool();
  HolderRecordRead r;
  ChunkError error = ChunkError::None;
  HolderRecordResult result = readHolderRecord(file, r, &error);
  if (result != HolderRecordResult::Read) {
    if (result == HolderRecordResult::Damaged && _forsoka)
      _forsoka->message(std::string("Image holder record not read: ") + chunkErrorText(error));
    return 0;
  }
  pf::Rect at = frame.rect();
  at.x = r.x.value_or(at.x), at.y = r.y.value_or(at.y);
  at.width = r.width.value_or(at.width), at.height = r.height.value_or(at.height);
  // A stored size is not trusted: the grid made from it is one canvas per cell.
  at = fittedInto(at, placementArea(&frame), {kHolderPitch, kHolderPitch});
  frame.setRect(at);
  // The grid of the stored window, not of whenever the resize event arrives.
  layOut(frame.clientSizeFor(at.size()), false);

  // Exactly the stored cell states are read; those beyond the new grid give their images to the pool.
  std::vector<image_keeper*> surplus;
  for (std::size_t i = 0; i < r.cellCount; ++i) {
    if (i < cells_.size()) {
      if (!cells_[i]->loadAt(file)) break;
      continue;
    }
    image_view_canvas spare(kCellId, this, this, {0, 0, kHolderCell, kHolderCell});
    spare.hide();
    bool read = spare.loadAt(file) != 0;
    if (image_keeper* k = spare.boundKeeper()) {
      k->otherUsersPlusPlus();
      surplus.push_back(k);
    }
    if (!read) break;
  }
  for (std::uint32_t id : r.pool) {
    image_keeper* k = keeperReadFrom(file, id);
    if (k && claimKeeperReadFrom(file, k, false)) {
      k->otherUsersPlusPlus();
      keeperPool_.push_back(k);
    }
  }
  keeperPool_.insert(keeperPool_.end(), surplus.begin(), surplus.end());
  doAction("repaint");
  return 1;
}

// The window ---------------------------------------------------------------------------------------------

pf::Rect ZazImageHolderWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 280, 228, 250}; }

ZazImageHolderWindow::ZazImageHolderWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<ZazImageHolderCanvas>(ZazImageHolderCanvas::kDefaultId, this, this,
                                                   ZazImageHolderCanvas::defaultFramingSpec());
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  if (_library) _library->add("imageHolderWindow", this);
  placeWindow(this);
}

ZazImageHolderWindow::~ZazImageHolderWindow() {
  if (_library) _library->remove(this);
  client_.reset();
}

void ZazImageHolderWindow::initializePart() {
  client_->initializePart();
  enableNotification();
  notify("readyId");
}

ZazImageHolderWindow* openImageHolder(int id) {
  auto* w = new ZazImageHolderWindow(id, _master_owner, ZazImageHolderWindow::defaultFramingSpec(),
                                     ZazImageHolderWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  w->show();
  setActiveWindow(w);
  return w;
}

void installImageHolder() {
  shellServices().windows["imageHolder"] = [](const WindowRequest& request) { openImageHolder(request.id); };
}

}  // namespace k5
