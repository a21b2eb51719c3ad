#include "display/editor/undo_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"
#include "platform/os/memory.h"

namespace k5 {

namespace {

constexpr long kDefaultUndoLevels = 16;

struct Rect {
  int x1, y1, x2, y2;
  std::size_t columns() const { return static_cast<std::size_t>(x2 - x1 + 1); }
  std::size_t rows() const { return static_cast<std::size_t>(y2 - y1 + 1); }
};

template <class T>
bool holdsRows(const std::vector<T>& plane, int width, int samplesPerPixel, const Rect& r) {
  return plane.size() >= static_cast<std::size_t>(r.y2 + 1) * static_cast<std::size_t>(width) * samplesPerPixel;
}

// The rectangle's samples, row y1 first; a plane too short for the rectangle is not copied (the
// keeper never had those rows). Throws bad_alloc when the copy cannot be had even with the memory
// of older steps given back.
template <class T>
void copyRect(const std::shared_ptr<std::vector<T>>& plane, int width, int samplesPerPixel, const Rect& r,
              std::shared_ptr<std::vector<T>>& out) {
  out.reset();
  if (!plane || !holdsRows(*plane, width, samplesPerPixel, r)) return;
  std::size_t row = r.columns() * samplesPerPixel;
  std::size_t stride = static_cast<std::size_t>(width) * samplesPerPixel;
  out = withMemoryGivenBack([&] {
    // Rows are appended as they are read, so every byte of the copy is written once.
    auto copy = std::make_shared<std::vector<T>>();
    copy->reserve(row * r.rows());
    pf::adviseHugePages(copy->data(), row * r.rows() * sizeof(T));
    for (int y = r.y1; y <= r.y2; ++y) {
      const T* from = plane->data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.x1) * samplesPerPixel;
      copy->insert(copy->end(), from, from + row);
    }
    return copy;
  });
}

template <class T>
void pasteRect(const std::vector<T>& copy, std::vector<T>& plane, int width, int samplesPerPixel, const Rect& r) {
  std::size_t row = r.columns() * samplesPerPixel;
  if (copy.size() < row * r.rows() || !holdsRows(plane, width, samplesPerPixel, r)) return;
  const T* from = copy.data();
  std::size_t stride = static_cast<std::size_t>(width) * samplesPerPixel;
  for (int y = r.y1; y <= r.y2; ++y, from += row)
    std::memcpy(plane.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.x1) * samplesPerPixel,
                from, row * sizeof(T));
}

// The keeper a step belongs to: the image, the mask, or the layer it was taken from (null when that
// layer is gone).
template <class K>
K* keeperOfStep(const ZazUndoItem& step, K* image, K* maskKeeper, const std::vector<image_keeper*>& layers) {
  if (step.mask != kLayerStep) return step.mask ? maskKeeper : image;
  for (image_keeper* layer : layers)
    if (layer && layer->instanceSerial() == step.keeperSerial) return layer;
  return nullptr;
}

template <class T>
bool wholeFits(const std::shared_ptr<std::vector<T>>& p, std::size_t samples) {
  return p && p->size() >= samples;
}

template <class T>
std::size_t bytesOf(const std::shared_ptr<std::vector<T>>& p) {
  return p ? p->size() * sizeof(T) : 0;
}

std::size_t bytesOf(const ZazUndoItem& i) {
  return bytesOf(i.raw8) + bytesOf(i.palette) + bytesOf(i.raw24) + bytesOf(i.alpha8) + bytesOf(i.raw48) +
         bytesOf(i.alpha16);
}

// Every list of the program, and what their steps hold. The presentation thread is the only one that
// stores, restores or drops steps.
std::vector<UndoList*>& allLists() {
  static std::vector<UndoList*> lists;
  return lists;
}
std::int64_t heldBytes = 0;
std::uint64_t nextSerial = 0;
std::int64_t budgetSet = 0;

// The oldest step of all lists, and the list it is in.
std::pair<UndoList*, ZazUndoItem*> oldestOfAll() {
  std::pair<UndoList*, ZazUndoItem*> found{nullptr, nullptr};
  for (UndoList* list : allLists())
    if (ZazUndoItem* item = list->oldest(); item && (!found.second || item->serial < found.second->serial))
      found = {list, item};
  return found;
}

// One line for the steps dropped while one event was handled.
int droppedForMemory = 0;
void tellDroppedForMemory() {
  try {
    if (droppedForMemory++ > 0) return;  // the line is on its way
    auto tell = [] {
      if (_forsoka) _forsoka->message(undoStepsDroppedText(droppedForMemory));
      droppedForMemory = 0;
    };
    if (!pf::post(tell)) tell();
  } catch (const std::bad_alloc&) {
    droppedForMemory = 0;
  }
}

}  // namespace

std::int64_t undoByteBudget() { return budgetSet > 0 ? budgetSet : pf::physicalMemoryBytes() / 4; }
void setUndoByteBudget(std::int64_t bytes) { budgetSet = bytes; }
std::int64_t undoBytesHeld() { return heldBytes; }

bool dropOldestUndoStep() {
  if (!pf::isPresentationThread()) return false;
  auto [list, item] = oldestOfAll();
  if (!item) return false;
  list->dropForOthers(item);
  tellDroppedForMemory();
  return true;
}

UndoList::UndoList() {
  allLists().push_back(this);
  memoryGiver() = &dropOldestUndoStep;
}

UndoList::~UndoList() {
  clear();
  auto& lists = allLists();
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

ZazUndoItem* UndoList::oldest() const {
  ZazUndoItem* i = head_;
  while (i && i->next) i = i->next;
  return i;
}

void UndoList::link(ZazUndoItem* item) {
  item->next = head_;
  head_ = item;
  bytes_ += item->bytes;
  heldBytes += static_cast<std::int64_t>(item->bytes);
}

void UndoList::unlink(ZazUndoItem* item) {
  if (head_ == item) {
    head_ = item->next;
  } else {
    ZazUndoItem* before = head_;
    while (before && before->next != item) before = before->next;
    if (!before) return;
    before->next = item->next;
  }
  item->next = nullptr;
  bytes_ -= item->bytes;
  heldBytes -= static_cast<std::int64_t>(item->bytes);
}

long undoLevelsFrom(const ZazOptions* options) {
  if (!options || !options->find("undoLevelsMax")) return kDefaultUndoLevels;
  return options->getLong("undoLevelsMax");
}

std::string undoOutOfMemoryText() { return "Not enough memory for undo: this step was not stored."; }

std::string undoStepsDroppedText(int steps) {
  return steps == 1 ? "Not enough memory: the oldest undo step was dropped."
                    : "Not enough memory: the " + std::to_string(steps) + " oldest undo steps were dropped.";
}

std::string undoRefusedText() { return "Not enough memory to undo: the image is left as it was."; }

bool undoStepFits(const ZazUndoItem& step, const image_keeper* k) {
  return k && k->instanceSerial() == step.keeperSerial && k->width() == step.width && k->height() == step.height &&
         k->geometryChanges() == step.geometry && k->replacements() == step.replacements;
}

int UndoList::count() const {
  int n = 0;
  for (ZazUndoItem* i = head_; i; i = i->next) ++n;
  return n;
}

void UndoList::removeUndoItem(ZazUndoItem* item) {
  if (!item) return;
  bool ours = false;
  for (ZazUndoItem* i = head_; i && !ours; i = i->next) ours = i == item;
  if (!ours) return;
  unlink(item);
  delete item;
}

void UndoList::dropForOthers(ZazUndoItem* item) {
  removeUndoItem(item);
  if (onDropped_) onDropped_();
}

bool UndoList::removeNewest(std::uint64_t serial) {
  if (!head_ || serial == 0 || head_->serial != serial) return false;
  removeUndoItem(head_);
  return true;
}

void UndoList::clear() {
  while (head_) removeUndoItem(head_);
}

UndoList::Stored UndoList::store(image_keeper* image, image_keeper* maskKeeper, int x1, int y1, int x2, int y2,
                                 int mask, long levels) {
  return storeFrom(mask && maskKeeper ? maskKeeper : image, x1, y1, x2, y2, mask ? 1 : 0, levels);
}

UndoList::Stored UndoList::storeLayer(image_keeper* layer, int x1, int y1, int x2, int y2, long levels) {
  return storeFrom(layer, x1, y1, x2, y2, kLayerStep, levels);
}

UndoList::Stored UndoList::storeFrom(image_keeper* k, int x1, int y1, int x2, int y2, int mask, long levels) {
  lastStored_ = 0;
  if (!k || k->width() <= 0 || k->height() <= 0) return Stored::Nothing;
  const int w = k->width(), h = k->height();
  Rect r{std::min(std::max(x1, 0), w - 1), std::min(std::max(y1, 0), h - 1), std::min(std::max(x2, 0), w - 1),
         std::min(std::max(y2, 0), h - 1)};
  if (r.x2 < r.x1) std::swap(r.x1, r.x2);
  if (r.y2 < r.y1) std::swap(r.y1, r.y2);

  std::unique_ptr<ZazUndoItem> item;
  try {
    item = std::make_unique<ZazUndoItem>();
    item->mask = mask;
    item->x1 = r.x1, item->y1 = r.y1, item->x2 = r.x2, item->y2 = r.y2;
    item->keeperSerial = k->instanceSerial();
    item->width = w, item->height = h, item->geometry = k->geometryChanges();
    item->replacements = k->replacements();

    const Planes& p = k->planes();
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (r.x1 == 0 && r.y1 == 0 && r.x2 == w - 1 && r.y2 == h - 1) {
      // The whole image: the planes themselves, shared until somebody paints into one.
      item->whole = true;
      if (wholeFits(p.raw8, n)) {
        item->raw8 = p.raw8;
        if (p.rgb && p.rgb->size() >= kPaletteSize) item->palette = p.rgb;
      }
      if (wholeFits(p.raw24, n * 3)) item->raw24 = p.raw24;
      if (wholeFits(p.alpha8, n)) item->alpha8 = p.alpha8;
      if (wholeFits(p.raw48, n * 3)) item->raw48 = p.raw48;
      if (wholeFits(p.alpha16, n)) item->alpha16 = p.alpha16;
    } else {
      copyRect(p.raw8, w, 1, r, item->raw8);
      copyRect(p.raw24, w, 3, r, item->raw24);
      copyRect(p.alpha8, w, 1, r, item->alpha8);
      copyRect(p.raw48, w, 3, r, item->raw48);
      copyRect(p.alpha16, w, 1, r, item->alpha16);
      if (item->raw8 && p.rgb && p.rgb->size() >= kPaletteSize)
        item->palette = withMemoryGivenBack(
            [&] { return std::make_shared<Bytes>(p.rgb->begin(), p.rgb->begin() + kPaletteSize); });
    }
  } catch (const std::bad_alloc&) {
    // Every older step has gone to make room by now; whatever is left would be a list with a hole.
    item.reset();
    clear();
    return Stored::Skipped;
  }
  item->bytes = bytesOf(*item);
  item->serial = ++nextSerial;
  ZazUndoItem* stored = item.release();
  link(stored);

  // Trim: the item `levels` places behind the newest goes, and only that one, so a lowered limit
  // shortens nothing by itself.
  long left = levels;
  ZazUndoItem* at = head_;
  while (left != 0 && at->next) {
    at = at->next;
    --left;
  }
  if (left == 0) removeUndoItem(at);
  if (head_ != stored) return Stored::Stored;  // levels 0: the step went again at once

  // The budget: the oldest steps of all go while they hold too much. The new step stays even when it
  // alone is more: the memory it holds is given back when something else needs it.
  const std::int64_t budget = undoByteBudget();
  while (heldBytes > budget) {
    auto [list, oldest] = oldestOfAll();
    if (!oldest || oldest == stored) break;
    if (list == this)
      removeUndoItem(oldest);
    else
      list->dropForOthers(oldest);
  }
  lastStored_ = stored->serial;
  return Stored::Stored;
}

bool UndoList::anyFits(const image_keeper* image, const image_keeper* maskKeeper,
                       const std::vector<image_keeper*>& layers) const {
  for (const ZazUndoItem* i = head_; i; i = i->next)
    if (undoStepFits(*i, keeperOfStep(*i, image, maskKeeper, layers))) return true;
  return false;
}

image_keeper* UndoList::restore(image_keeper* image, image_keeper* maskKeeper, const std::vector<image_keeper*>& layers) {
  auto keeperOf = [&](const ZazUndoItem& step) { return keeperOfStep(step, image, maskKeeper, layers); };
  // Steps whose keeper is gone or changed shape since are dropped: writing them would land outside
  // the planes, or on another picture.
  image_keeper* target = nullptr;
  while (head_) {
    target = keeperOf(*head_);
    if (undoStepFits(*head_, target)) break;
    removeUndoItem(head_);
  }
  if (!head_) return nullptr;

  std::lock_guard<pf::RecursiveMutex> lock(editorDrawSemaphore);
  // The step leaves the list while it goes back: memory given back meanwhile must not take it.
  std::unique_ptr<ZazUndoItem> step(head_);
  unlink(head_);
  ZazUndoItem& s = *step;
  image_keeper& t = *target;
  const int w = t.width();
  const Rect r{s.x1, s.y1, s.x2, s.y2};
  try {
    // Everything that needs memory comes first; the writes below need none, so a failure leaves the
    // picture as it was.
    // A conversion that had a plane to start from and made none ran out of memory.
    if (s.raw24 && !t.raw24() && t.hasColourPlane()) {
      t.only24();
      if (!t.raw24()) throw std::bad_alloc();
    }
    if (s.raw48 && !t.raw48() && t.hasColourPlane()) {
      t.only48();
      if (!t.raw48()) throw std::bad_alloc();
    }
    if (s.alpha8 && !t.alpha8() && t.alpha16()) {
      t.onlyAlpha8();
      if (!t.alpha8()) throw std::bad_alloc();
    }
    if (s.alpha16 && !t.alpha16() && t.alpha8()) {
      t.onlyAlpha16();
      if (!t.alpha16()) throw std::bad_alloc();
    }
    if (!undoStepFits(s, &t)) return &t;
    if (s.whole) {
      if (s.raw8 && t.raw8()) {
        t.setRaw8(s.raw8);
        if (s.palette) t.setRgb(s.palette);
      }
      if (s.alpha8 && t.alpha8()) t.setAlpha8(s.alpha8);
      if (s.raw24 && t.raw24()) t.setRaw24(s.raw24);
      if (s.raw48 && t.raw48()) t.setRaw48(s.raw48);
      if (s.alpha16 && t.alpha16()) t.setAlpha16(s.alpha16);
    } else {
      Bytes* raw8 = s.raw8 && t.raw8() ? t.mutableRaw8() : nullptr;
      Plane8 palette = raw8 && s.palette ? std::make_shared<Bytes>(*s.palette) : nullptr;
      Bytes* alpha8 = s.alpha8 && t.alpha8() ? t.mutableAlpha8() : nullptr;
      Bytes* raw24 = s.raw24 && t.raw24() ? t.mutableRaw24() : nullptr;
      Words* raw48 = s.raw48 && t.raw48() ? t.mutableRaw48() : nullptr;
      Words* alpha16 = s.alpha16 && t.alpha16() ? t.mutableAlpha16() : nullptr;
      if (raw8) {
        pasteRect(*s.raw8, *raw8, w, 1, r);
        if (palette) t.setRgb(palette);
      }
      if (alpha8) pasteRect(*s.alpha8, *alpha8, w, 1, r);
      if (raw24) pasteRect(*s.raw24, *raw24, w, 3, r);
      if (raw48) pasteRect(*s.raw48, *raw48, w, 3, r);
      if (alpha16) pasteRect(*s.alpha16, *alpha16, w, 1, r);
    }
  } catch (const std::bad_alloc&) {
    link(step.release());
    throw;
  }
  return &t;
}

}  // namespace k5
