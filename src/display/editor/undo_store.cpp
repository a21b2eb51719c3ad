#include "display/editor/undo_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/options.h"
#include "core/priority.h"
#include "image/image_keeper.h"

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

// The rectangle's samples, row y1 first. False when the copy could not be allocated; a plane too
// short for the rectangle is not copied (the keeper never had those rows).
template <class T>
bool copyRect(const std::shared_ptr<std::vector<T>>& plane, int width, int samplesPerPixel, const Rect& r,
              std::shared_ptr<std::vector<T>>& out) {
  out.reset();
  if (!plane || !holdsRows(*plane, width, samplesPerPixel, r)) return true;
  std::size_t row = r.columns() * samplesPerPixel;
  std::size_t stride = static_cast<std::size_t>(width) * samplesPerPixel;
  try {
    // Rows are appended as they are read, so every byte of the copy is written once.
    out = std::make_shared<std::vector<T>>();
    out->reserve(row * r.rows());
    pf::adviseHugePages(out->data(), row * r.rows() * sizeof(T));
    for (int y = r.y1; y <= r.y2; ++y) {
      const T* from = plane->data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.x1) * samplesPerPixel;
      out->insert(out->end(), from, from + row);
    }
  } catch (const std::bad_alloc&) {
    out.reset();
    return false;
  }
  return true;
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

}  // namespace

long undoLevelsFrom(const ZazOptions* options) {
  if (!options || !options->find("undoLevelsMax")) return kDefaultUndoLevels;
  return options->getLong("undoLevelsMax");
}

std::string undoOutOfMemoryText() { return "Not enough memory for undo: the undo steps were dropped."; }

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
  if (head_ == item) {
    head_ = item->next;
  } else {
    ZazUndoItem* before = head_;
    while (before && before->next != item) before = before->next;
    if (!before) return;  // not one of ours
    before->next = item->next;
  }
  delete item;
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
  if (!k || k->width() <= 0 || k->height() <= 0) return Stored::Nothing;
  const int w = k->width(), h = k->height();
  Rect r{std::min(std::max(x1, 0), w - 1), std::min(std::max(y1, 0), h - 1), std::min(std::max(x2, 0), w - 1),
         std::min(std::max(y2, 0), h - 1)};
  if (r.x2 < r.x1) std::swap(r.x1, r.x2);
  if (r.y2 < r.y1) std::swap(r.y1, r.y2);

  auto* item = new ZazUndoItem;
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
    bool ok = copyRect(p.raw8, w, 1, r, item->raw8) && copyRect(p.raw24, w, 3, r, item->raw24) &&
              copyRect(p.alpha8, w, 1, r, item->alpha8) && copyRect(p.raw48, w, 3, r, item->raw48) &&
              copyRect(p.alpha16, w, 1, r, item->alpha16);
    if (ok && item->raw8 && p.rgb && p.rgb->size() >= kPaletteSize) {
      try {
        item->palette = std::make_shared<Bytes>(p.rgb->begin(), p.rgb->begin() + kPaletteSize);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
    if (!ok) {
      delete item;
      clear();
      return Stored::OutOfMemory;
    }
  }
  item->next = head_;
  head_ = item;

  // Trim: the item `levels` places behind the newest goes, and only that one, so a lowered limit
  // shortens nothing by itself.
  long left = levels;
  ZazUndoItem* at = head_;
  while (left != 0 && at->next) {
    at = at->next;
    --left;
  }
  if (left == 0) removeUndoItem(at);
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
  ZazUndoItem& s = *head_;
  image_keeper& t = *target;
  if (s.raw24) t.only24();
  if (s.raw48) t.only48();
  if (s.alpha8) t.onlyAlpha8();
  if (s.alpha16) t.onlyAlpha16();
  const int w = t.width();
  Rect r{s.x1, s.y1, s.x2, s.y2};
  if (s.whole && undoStepFits(s, &t)) {
    if (s.raw8 && t.raw8()) {
      t.setRaw8(s.raw8);
      if (s.palette) t.setRgb(s.palette);
    }
    if (s.alpha8 && t.alpha8()) t.setAlpha8(s.alpha8);
    if (s.raw24 && t.raw24()) t.setRaw24(s.raw24);
    if (s.raw48 && t.raw48()) t.setRaw48(s.raw48);
    if (s.alpha16 && t.alpha16()) t.setAlpha16(s.alpha16);
  } else if (undoStepFits(s, &t)) {
    if (s.raw8 && t.raw8()) {
      pasteRect(*s.raw8, *t.mutableRaw8(), w, 1, r);
      if (s.palette) t.setRgb(std::make_shared<Bytes>(*s.palette));
    }
    if (s.alpha8 && t.alpha8()) pasteRect(*s.alpha8, *t.mutableAlpha8(), w, 1, r);
    if (s.raw24 && t.raw24()) pasteRect(*s.raw24, *t.mutableRaw24(), w, 3, r);
    if (s.raw48 && t.raw48()) pasteRect(*s.raw48, *t.mutableRaw48(), w, 3, r);
    if (s.alpha16 && t.alpha16()) pasteRect(*s.alpha16, *t.mutableAlpha16(), w, 1, r);
  }
  removeUndoItem(head_);
  return &t;
}

}  // namespace k5
