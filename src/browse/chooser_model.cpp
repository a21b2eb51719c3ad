#include "browse/chooser_model.h"

#include <algorithm>
#include <utility>

#include "formats/format_frame.h"
#include "image/image_keeper.h"
#include "image/load.h"

namespace k5 {

ChooserLayout chooserLayout(int width, int height, int cellWidth, int cellHeight) {
  ChooserLayout l;
  l.pitchX = std::max(1, cellWidth + 2);
  l.pitchY = std::max(1, cellHeight + 2);
  int c = std::max(0, width) / l.pitchX, r = std::max(0, height) / l.pitchY;
  c = std::min(c, ChooserLayout::kMaxCells);
  if (c > 0 && c * r > ChooserLayout::kMaxCells) r = ChooserLayout::kMaxCells / c;
  // The margins come first: an area narrower than one pitch gets its one column half-way across.
  l.marginX = (width - c * l.pitchX) / 2;
  l.marginY = (height - r * l.pitchY) / 2;
  l.columns = std::max(c, 1);
  l.rows = std::max(r, 1);
  return l;
}

std::size_t keeperBytes(const image_keeper& k) {
  std::size_t n = 0;
  const Planes& p = k.planes();
  for (const Plane8* plane : {&p.raw8, &p.raw24, &p.alpha8, &p.rgb})
    if (*plane) n += (*plane)->size();
  for (const Plane16* plane : {&p.raw48, &p.alpha16})
    if (*plane) n += (*plane)->size() * sizeof(std::uint16_t);
  return n;
}

std::size_t defaultChooserBudget() {
  // The plane limit is a third of the machine's memory.
  return static_cast<std::size_t>(planeByteLimit().load()) / 4 * 3;
}

std::optional<ThumbnailPicture> readCataloguedThumbnail(const std::string& image) {
  const std::string icon = cataloguedThumbnailFile(image);
  if (icon.empty()) return std::nullopt;
  AsyncLoadData r;
  r.name = r.askedForName = icon;
  r.bottomUpWanted = true;
  auto token = ffformat(icon, r.description);
  if (!token || readByToken(*token, icon, r) || r.width <= 0 || r.height <= 0) return std::nullopt;
  ThumbnailPicture t;
  t.file = icon;
  t.width = r.width;
  t.height = r.height;
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  // Only planes that hold the whole picture are kept; one colour plane is needed.
  if (r.raw24 && r.raw24->size() >= 3 * n) {
    t.planes.raw24 = r.raw24;
    t.depth = 24;
  } else if (r.raw48 && r.raw48->size() >= 3 * n) {
    t.planes.raw48 = r.raw48;
    t.depth = 48;
  } else if (r.raw8 && r.raw8->size() >= n) {
    t.planes.raw8 = r.raw8;
    t.planes.rgb = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
    t.depth = 8;
  } else {
    return std::nullopt;
  }
  if (r.alpha8 && r.alpha8->size() >= n) t.planes.alpha8 = r.alpha8;
  else if (r.alpha16 && r.alpha16->size() >= n) t.planes.alpha16 = r.alpha16;
  if (!r.rowsBottomUp) turnAllRows(t.planes, t.width, t.height);
  return t;
}

std::unique_ptr<AsyncLoadData> acceptedRecord(image_keeper* copy) {
  auto r = std::make_unique<AsyncLoadData>();
  r->name = r->askedForName = copy->fileName();
  r->keeper = copy;
  r->raw8 = copy->raw8();
  r->raw24 = copy->raw24();
  r->raw48 = copy->raw48();
  r->alpha8 = copy->alpha8();
  r->alpha16 = copy->alpha16();
  r->palette = copy->rgb();
  r->width = copy->width();
  r->height = copy->height();
  r->depth = copy->depth();
  // The record in the database names the file's format and size: both are the copy's.
  r->token = copy->fileFormatName();
  r->length = copy->fileSize();
  return r;
}

ChooserModel::ChooserModel(ChooserLoader& loader, int cellWidth, int cellHeight)
    : loader_(loader), cellWidth_(cellWidth), cellHeight_(cellHeight), budget_(defaultChooserBudget()) {}

ChooserModel::~ChooserModel() { close(); }

void ChooserModel::close() {
  closeAdder();
  dropAhead();
  queue_.clear();
  cells_.clear();
}

void ChooserModel::closeAdder() {
  // Taken out first: the closing window reports back through adderExiting.
  if (std::unique_ptr<ChooserAdder> adder = std::move(adder_)) adder->close();
}

void ChooserModel::layout(int width, int height) {
  layout_ = chooserLayout(width, height, cellWidth_, cellHeight_);
  const int n = layout_.cells();
  for (int k = 0; k < n; ++k) {
    if (k >= cellCount()) cells_.push_back(Slot{loader_.makeCell(k), {}, false});
    cells_[static_cast<std::size_t>(k)].cell->moveTo(layout_.x(k), layout_.y(k));
  }
  for (int k = n; k < cellCount(); ++k) {
    Slot& s = cells_[static_cast<std::size_t>(k)];
    if (!s.path.empty()) queue_.push_back(std::move(s.path));
    s.cell.reset();
  }
  if (cellCount() > n) cells_.resize(static_cast<std::size_t>(n));
  dispatchWork();
}

void ChooserModel::add(std::string path) { queue_.push_back(std::move(path)); }

bool ChooserModel::isIdle(int k) {
  if (cells_[static_cast<std::size_t>(k)].vacant) return true;
  image_keeper* keeper = cell(k).keeper();
  return !keeper || keeper->isQZ();
}

bool ChooserModel::isBusy(int k) {
  if (cells_[static_cast<std::size_t>(k)].vacant) return false;
  image_keeper* keeper = cell(k).keeper();
  return keeper && !keeper->isQZ() && keeper->isBusy();
}

int ChooserModel::indexOf(const ChooserCell* c) const {
  for (int k = 0; k < cellCount(); ++k)
    if (cells_[static_cast<std::size_t>(k)].cell.get() == c) return k;
  return -1;
}

void ChooserModel::noteSizes() {
  for (int k = 0; k < cellCount(); ++k)
    if (!isIdle(k) && !isBusy(k)) largest_ = std::max(largest_, keeperBytes(*cell(k).keeper()));
  for (image_keeper* a : ahead_)
    if (!a->isBusy()) largest_ = std::max(largest_, keeperBytes(*a));
}

namespace {
// What a load costs before any picture has been seen: a large photograph, 24 megapixels with opacity.
constexpr std::size_t kFirstGuess = std::size_t{6000} * 4000 * 4;
}  // namespace

std::size_t ChooserModel::bytesHeld() const {
  std::size_t held = 0;
  const std::size_t guess = largest_ ? largest_ : kFirstGuess;
  auto count = [&](image_keeper* k) { held += k->isBusy() ? guess : keeperBytes(*k); };
  for (const Slot& s : cells_)
    if (image_keeper* k = s.cell->keeper(); k && !k->isQZ() && !s.vacant) count(k);
  for (image_keeper* a : ahead_) count(a);
  return held;
}

bool ChooserModel::mayStartLoad() const {
  bool any = !ahead_.empty();
  for (const Slot& s : cells_)
    if (image_keeper* k = s.cell->keeper(); k && !k->isQZ() && !s.vacant) any = true;
  if (!any) return true;  // one image always loads, however large
  return bytesHeld() + (largest_ ? largest_ : kFirstGuess) <= budget_;
}

void ChooserModel::dispatchWork() {
  noteSizes();
  for (int k = 0; k < cellCount() && !queue_.empty(); ++k) {
    if (!isIdle(k)) continue;
    image_keeper* keeper = nullptr;
    if (!ahead_.empty()) {
      keeper = ahead_.front();
      ahead_.pop_front();
    } else if (mayStartLoad()) {
      keeper = loader_.startLoad(queue_.front());
    } else {
      break;  // the idle cells wait until pictures are let go
    }
    Slot& s = cells_[static_cast<std::size_t>(k)];
    s.path = std::move(queue_.front());
    s.vacant = false;
    queue_.pop_front();
    s.cell->show(keeper);
  }
  // A cell that was given nothing shows the placeholder now.
  for (Slot& s : cells_)
    if (s.vacant) {
      s.vacant = false;
      s.cell->empty();
    }
  loadAhead();
}

void ChooserModel::loadAhead() {
  if (!prefetch_) return;
  const std::size_t want = std::min(static_cast<std::size_t>(std::max(cellCount(), minimumAhead_)), queue_.size());
  while (ahead_.size() < want && mayStartLoad()) ahead_.push_back(loader_.startLoad(queue_[ahead_.size()]));
}

void ChooserModel::dropAhead() {
  for (image_keeper* a : ahead_) loader_.letGo(a);
  ahead_.clear();
}

void ChooserModel::setPrefetch(bool on) {
  prefetch_ = on;
  if (!on) dropAhead();
}

void ChooserModel::adderExiting(std::optional<std::vector<std::string>> list) {
  // OK hands the list over and then closes the window, which reports its closing as well: until
  // then it is still this chooser's to close.
  if (!list) {
    adder_.reset();
    return;
  }
  for (std::string& path : *list) add(std::move(path));
  dispatchWork();
}

void ChooserModel::addFiles() {
  if (adder_) {
    adder_->bringForward();
    return;
  }
  adder_ = loader_.openAdder();
}

bool ChooserModel::usable(int k) {
  if (k < 0 || k >= cellCount() || cellPath(k).empty()) return false;
  return !isIdle(k) && !isBusy(k);
}

// The cell forgets its path with its image: a later shrink must not queue a file that has been
// accepted or rejected already. It is idle from here on, but keeps its picture until the dispatch
// gives it the next one (or nothing): the placeholder in between would be drawn for nobody.
void ChooserModel::finish(int k) {
  Slot& s = cells_[static_cast<std::size_t>(k)];
  s.path.clear();
  s.vacant = true;
  dispatchWork();
}

void ChooserModel::accept(int k) {
  if (!usable(k)) return;
  image_keeper* shown = cell(k).keeper();
  const std::string path = cellPath(k);
  if (shown->loadFailed() || !shown->hasColourPlane()) {
    loader_.status(path + " accepted; not catalogued: the file holds no picture that could be read.");
  } else {
    auto* copy = new image_keeper;
    copy->clone(*shown, true, true);
    loader_.postAccepted(acceptedRecord(copy));
    loader_.acceptFile(path);
  }
  finish(k);
}

void ChooserModel::reject(int k) {
  if (!usable(k)) return;
  loader_.rejectFile(cellPath(k));
  finish(k);
}

void ChooserModel::clearAll() {
  for (int k = cellCount() - 1; k >= 0; --k) {
    if (!isIdle(k)) cell(k).empty();
    cells_[static_cast<std::size_t>(k)].path.clear();
  }
  dropAhead();
  queue_.clear();
}

}  // namespace k5
