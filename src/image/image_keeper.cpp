#include "image/image_keeper.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/library.h"
#include "core/random15.h"
#include "formats/conv24to8.h"

namespace k5 {

image_keeper* _last_image_keeper = nullptr;
void (*_queueFileForDeletion)(const std::string&) = nullptr;

namespace {

template <class T>
int addOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  return 0;
}

template <class T>
int removeFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
  return 0;
}

std::size_t pixelsOf(int w, int h) { return w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0; }

}  // namespace

image_keeper::image_keeper() {
  static std::atomic<std::uint64_t> next{1};
  instanceSerial_ = next.fetch_add(1, std::memory_order_relaxed);
  if (_library) _library->add("imageKeeper", this);
}

image_keeper::~image_keeper() {
  if (_library) _library->remove(this);
  if (_last_image_keeper == this) _last_image_keeper = nullptr;
}

int image_keeper::numberOfUsers() const {
  return static_cast<int>(canvases_.size() + users_.size() + iconViews_.size()) + otherUsers_;
}

bool image_keeper::release(image_keeper* keeper) {
  if (!keeper || keeper->numberOfUsers() > 0) return false;
  if (keeper->busy_ > 0) {
    keeper->markDisposeWhenDone();
    return false;
  }
  delete keeper;
  return true;
}

int image_keeper::registerMe(CanvasObserver* c) {
  if (!c || std::find(canvases_.begin(), canvases_.end(), c) != canvases_.end()) return 0;
  canvases_.push_back(c);
  if (!imageName_.empty()) c->setImageName(imageName_);
  if (!shadowName_.empty()) c->setShadowName(shadowName_);
  return 0;
}

int image_keeper::registerMe(UserObserver* u) {
  if (!u || std::find(users_.begin(), users_.end(), u) != users_.end()) return 0;
  users_.push_back(u);
  if (!imageName_.empty()) u->setImageName(imageName_);
  if (!shadowName_.empty()) u->setShadowName(shadowName_);
  return 0;
}

int image_keeper::registerMe(IconViewObserver* v) { return addOnce(iconViews_, v); }
int image_keeper::registerMe(ProgressObserver* p) {
  progressBar_ = p;
  return 0;
}
int image_keeper::unregisterMe(CanvasObserver* c) { return removeFirst(canvases_, c); }
int image_keeper::unregisterMe(UserObserver* u) { return removeFirst(users_, u); }
int image_keeper::unregisterMe(IconViewObserver* v) { return removeFirst(iconViews_, v); }
int image_keeper::unregisterMe(ProgressObserver* p) {
  if (progressBar_ == p) progressBar_ = nullptr;
  return 0;
}

void image_keeper::normalise(int& x1, int& y1, int& x2, int& y2) const {
  if (x1 + y1 + x2 + y2 == 0) {
    x2 = width_ - 1;
    y2 = height_ - 1;
  }
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
}

Raster image_keeper::raster(int x1, int y1, int x2, int y2) const {
  Raster r;
  r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
  r.width = width_;
  r.height = height_;
  r.planes = planes_;
  return r;
}

void image_keeper::giveMeRaster(UserObserver* u, int x1, int y1, int x2, int y2) {
  normalise(x1, y1, x2, y2);
  u->putRaster(this, raster(x1, y1, x2, y2));
}

void image_keeper::giveMeRaster(IconViewObserver* v, int x1, int y1, int x2, int y2) {
  normalise(x1, y1, x2, y2);
  v->putRaster(this, raster(x1, y1, x2, y2));
}

void image_keeper::giveMeRaster(CanvasObserver* c, int x1, int y1, int x2, int y2, int flag) {
  if (isQZ_ && c->placeholderWidth() == 140) {
    // The placeholder's planes hold 140 × 140 samples for a canvas that shows it at double size.
    if (x1 + y1 + x2 + y2 == 0) {
      x2 = 2 * width_ - 1;
      y2 = 2 * height_ - 1;
    }
    x2 = std::min(x2, 2 * width_ - 1);
    y2 = std::min(y2, 2 * height_ - 1);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    Raster r = raster(x1, y1, x2, y2);
    r.width = 2 * width_;
    r.height = 2 * height_;
    c->putRaster(this, r, flag);
    return;
  }
  normalise(x1, y1, x2, y2);
  c->putRaster(this, raster(x1, y1, x2, y2), flag);
}

void image_keeper::putRaster() { putRaster(static_cast<UserObserver*>(nullptr), 0, 0, width_ - 1, height_ - 1); }

void image_keeper::putRaster(UserObserver* /*sender*/, int x1, int y1, int x2, int y2) {
  // Copies of the lists: an observer may register or leave while it is being pushed to.
  auto users = users_;
  auto views = iconViews_;
  auto canvases = canvases_;
  for (auto* u : users) giveMeRaster(u, x1, y1, x2, y2);
  for (auto* v : views) giveMeRaster(v, x1, y1, x2, y2);
  for (auto* c : canvases) giveMeRaster(c, x1, y1, x2, y2, 0);
}

void image_keeper::putRaster(UserObserver* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in,
                             bool adopt) {
  intake(true, sender, x1, y1, x2, y2, w, h, in, adopt);
}

void image_keeper::putRaster(CanvasObserver* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in,
                             bool adopt) {
  intake(false, sender, x1, y1, x2, y2, w, h, in, adopt);
}

namespace {

// One plane of an intake: take over, copy rows into, allocate and copy, or drop. Worked out in two
// steps: prepare makes whatever memory the plane needs, commit changes the plane and needs none, so an
// intake whose memory cannot be had leaves the keeper as it was.
template <class P>
struct PlaneIntake {
  using T = typename P::element_type::value_type;
  enum class Kind { Leave, Drop, Take, Fill, Rows } kind = Kind::Leave;
  P fresh;  // the new plane of a Fill, or the keeper's own copy that Rows writes into

  // `replaced`: a larger incoming image makes the plane anew at its size.
  void prepare(const P& mine, const P& incoming, bool adopt, bool keep, bool replaced, int w, int h, int y1, int y2,
               int samplesPerPixel) {
    if (!incoming) {
      kind = keep ? Kind::Leave : Kind::Drop;
      return;
    }
    if (adopt || mine == incoming) {
      kind = Kind::Take;
      return;
    }
    const std::size_t len = pixelsOf(w, h) * static_cast<std::size_t>(samplesPerPixel);
    if (replaced || !mine || mine->size() < len) {
      kind = Kind::Fill;
      fresh = withMemoryGivenBack([&] { return std::make_shared<std::vector<T>>(len, T{}); });
      return;
    }
    // Full rows y1..y2; the rest of the plane stays as it was.
    const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(samplesPerPixel);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, h - 1);
    if (y2 < y1) return;
    from = row * static_cast<std::size_t>(y1);
    to = std::min({row * static_cast<std::size_t>(y2 + 1), incoming->size(), len});
    if (from >= to) return;
    kind = Kind::Rows;
    if (mine.use_count() > 1) fresh = copyOfSamples(*mine);
  }

  void commit(P& mine, const P& incoming) {
    switch (kind) {
      case Kind::Leave: return;
      case Kind::Drop: mine.reset(); return;
      case Kind::Take: mine = incoming; return;
      case Kind::Fill:
        std::copy_n(incoming->begin(), std::min(fresh->size(), incoming->size()), fresh->begin());
        mine = std::move(fresh);
        return;
      case Kind::Rows:
        if (fresh) mine = std::move(fresh);
        std::copy(incoming->begin() + static_cast<std::ptrdiff_t>(from),
                  incoming->begin() + static_cast<std::ptrdiff_t>(to), mine->begin() + static_cast<std::ptrdiff_t>(from));
        return;
    }
  }

 private:
  std::size_t from = 0, to = 0;
};

}  // namespace

void image_keeper::intake(bool fromUser, void* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in,
                          bool adopt) {
  bool keepMarks = fromUser && planes_.raw8 && (planes_.raw24 || planes_.raw48);
  // Planes that a larger incoming image replaces are made anew at its size.
  const bool larger = !adopt && w > 0 && h > 0 && (width_ < w || height_ < h);
  auto replaced = [&](const auto& incoming, const auto& mine) { return larger && incoming && incoming != mine; };

  // Everything that needs memory first; a bad_alloc from here on leaves the keeper untouched.
  PlaneIntake<Plane8> raw8, raw24, alpha8;
  PlaneIntake<Plane16> raw48, alpha16;
  Plane8 palette;
  if (in.rgb && !adopt && in.rgb != planes_.rgb)
    palette = withMemoryGivenBack([&] {
      auto p = std::make_shared<Bytes>(in.rgb->begin(), in.rgb->begin() + std::min(in.rgb->size(), kPaletteSize));
      p->resize(kPaletteSize);
      return p;
    });
  else if (in.rgb && in.rgb->size() < kPaletteSize)
    palette = withMemoryGivenBack([&] {
      auto p = std::make_shared<Bytes>(*in.rgb);
      p->resize(kPaletteSize);
      return p;
    });
  raw8.prepare(planes_.raw8, in.raw8, adopt, keepMarks, replaced(in.raw8, planes_.raw8), w, h, y1, y2, 1);
  raw24.prepare(planes_.raw24, in.raw24, adopt, false, replaced(in.raw24, planes_.raw24), w, h, y1, y2, 3);
  raw48.prepare(planes_.raw48, in.raw48, adopt, false, replaced(in.raw48, planes_.raw48), w, h, y1, y2, 3);
  alpha8.prepare(planes_.alpha8, in.alpha8, adopt, false, replaced(in.alpha8, planes_.alpha8), w, h, y1, y2, 1);
  alpha16.prepare(planes_.alpha16, in.alpha16, adopt, false, replaced(in.alpha16, planes_.alpha16), w, h, y1, y2, 1);

  isQZ_ = false;
  if (in.rgb) {
    planes_.rgb = palette ? palette : in.rgb;
  } else if (!keepMarks) {
    planes_.rgb.reset();
  }
  raw8.commit(planes_.raw8, in.raw8);
  if (!planes_.raw8 && !in.rgb) planes_.rgb.reset();
  raw24.commit(planes_.raw24, in.raw24);
  raw48.commit(planes_.raw48, in.raw48);
  alpha8.commit(planes_.alpha8, in.alpha8);
  alpha16.commit(planes_.alpha16, in.alpha16);
  if ((w != width_ || h != height_) && w > 0 && h > 0) {
    ++geometryChanges_;
    width_ = w;
    height_ = h;
  }

  auto users = users_;
  auto views = iconViews_;
  auto canvases = canvases_;
  for (auto* u : users)
    if (!fromUser || u != sender) giveMeRaster(u, x1, y1, x2, y2);
  for (auto* v : views) giveMeRaster(v, x1, y1, x2, y2);
  for (auto* c : canvases) {
    if (!fromUser && c == sender) continue;
    if (fromUser && !c->is7070() && geometryChanges_ != 0 && c->hasEditorOwner())
      c->remapComponents();
    else
      giveMeRaster(c, x1, y1, x2, y2, 0);
  }
}

void image_keeper::setRaw8(Plane8 p) {
  if (!p) planes_.rgb.reset();
  planes_.raw8 = std::move(p);
}

void image_keeper::setWidth(int n) {
  if (n == width_) return;
  if (width_ != 0) ++geometryChanges_;
  width_ = n;
}

void image_keeper::setHeight(int n) {
  if (n == height_) return;
  if (height_ != 0) ++geometryChanges_;
  height_ = n;
}

bool image_keeper::alloc8() {
  if (!planes_.raw8) planes_.raw8 = newPlane8(pixelsOf(width_, height_));
  if (!planes_.rgb) planes_.rgb = newPlane8(kPaletteSize);
  return planes_.raw8 && planes_.rgb;
}

bool image_keeper::alloc24() {
  if (!planes_.raw24) planes_.raw24 = newPlane8(pixelsOf(width_, height_) * 3);
  return planes_.raw24 != nullptr;
}

bool image_keeper::calloc24() { return alloc24(); }

bool image_keeper::sizeTo(int w, int h) {
  if (pixelsOf(w, h) > pixelsOf(width_, height_)) {
    std::size_t n = pixelsOf(w, h);
    if (planes_.raw8) planes_.raw8 = newPlane8(n);
    if (planes_.raw24) planes_.raw24 = newPlane8(n * 3);
    if (planes_.raw48) planes_.raw48 = newPlane16(n * 3);
    if (planes_.alpha8) planes_.alpha8 = newPlane8(n);
    if (planes_.alpha16) planes_.alpha16 = newPlane16(n);
  }
  width_ = w;
  height_ = h;
  return true;
}

void image_keeper::createAlpha(const std::string& kind) {
  if (kind != "full") return;
  planes_.alpha16.reset();
  planes_.alpha8 = newPlane8(pixelsOf(width_, height_), 255);
}

void image_keeper::setImageName(const std::string& name) {
  imageName_ = name;
  for (auto* c : canvases_) c->setImageName(imageName_);
  for (auto* u : users_) u->setImageName(imageName_);
}

void image_keeper::setPercent(int p) {
  if (p == percent_) return;
  percent_ = p;
  for (auto* c : canvases_) c->setPercent(p);
  if (progressBar_) progressBar_->setPercent(p);
}

void image_keeper::clonePlanes(const Planes& o, std::size_t n, bool withPixels, bool withAlpha) {
  if (withPixels) {
    // Planes are shared until one side changes them (planes.h), so a copy costs nothing here.
    planes_.raw8 = o.raw8;
    if (o.raw8) planes_.rgb = o.rgb;
    planes_.raw24 = o.raw24;
    planes_.raw48 = o.raw48;
  }
  if (o.alpha8) planes_.alpha8 = withPixels && withAlpha ? o.alpha8 : newPlane8(n, 255);
  if (o.alpha16) planes_.alpha16 = withPixels && withAlpha ? o.alpha16 : newPlane16(n, 65535);
  if (!withPixels) {
    if (o.alpha8) {
      planes_.raw8 = copyPlane(o.alpha8);
      planes_.rgb = greyRamp();
    } else {
      // Opacity as grey; an image without an opacity plane is opaque, so its picture is white.
      planes_.raw48 = newPlane16(n * 3, 65535);
      if (o.alpha16 && planes_.raw48)
        for (std::size_t i = 0; i < n && i < o.alpha16->size(); ++i)
          (*planes_.raw48)[3 * i] = (*planes_.raw48)[3 * i + 1] = (*planes_.raw48)[3 * i + 2] = (*o.alpha16)[i];
    }
  }
  if (planes_.raw8 && (planes_.raw24 || planes_.raw48)) {
    // Unmarked pixels of a marked colour image are transparent.
    const Bytes& marks = *planes_.raw8;
    if (planes_.alpha8) {
      Bytes& a = mutable8(planes_.alpha8);
      for (std::size_t i = 0; i < n && i < marks.size() && i < a.size(); ++i)
        if (marks[i] == 0) a[i] = 0;
    }
    if (planes_.alpha16) {
      Words& a = mutable16(planes_.alpha16);
      for (std::size_t i = 0; i < n && i < marks.size() && i < a.size(); ++i)
        if (marks[i] == 0) a[i] = 0;
    }
  }
}

bool image_keeper::clone(const image_keeper& other, bool withPixels, bool withAlpha) {
  width_ = other.width_;
  height_ = other.height_;
  depth_ = other.depth_;
  std::size_t n = pixelsOf(width_, height_);
  const Planes& o = other.planes_;
  planes_.clear();
  try {
    clonePlanes(o, n, withPixels, withAlpha);
  } catch (const std::bad_alloc&) {
    planes_.clear();
  }
  // Every opacity plane of the source has its copy, and the picture has its colour.
  const bool whole = (!o.alpha8 || planes_.alpha8) && (!o.alpha16 || planes_.alpha16) &&
                     (planes_.hasColour() || (withPixels && !o.hasColour()));
  if (!whole) planes_.clear();
  imageName_ = other.imageName_;
  fileName_ = other.fileName_;
  fileSize_ = other.fileSize_;
  fileFormatName_ = other.fileFormatName_;
  fileFormat_ = other.fileFormat_;
  fileInfo_ = other.fileInfo_;
  shadowName_ = "Unnamed";
  return whole;
}

void image_keeper::closeImage(CanvasObserver* keep) {
  auto canvases = canvases_;
  for (auto* c : canvases)
    if (c != keep) {
      c->releaseKeeper(this);
      removeFirst(canvases_, c);  // a canvas that did not leave by itself is let go all the same
    }
}

void image_keeper::beDeleted() {
  if (_queueFileForDeletion && !fileName_.empty()) _queueFileForDeletion(fileName_);
}

void image_keeper::beQZ(bool push) {
  if (isQZ_) return;
  width_ = height_ = 70;
  planes_.clear();
  const std::size_t n = 140 * 140;
  auto raw8 = std::make_shared<Bytes>(n);
  auto alpha8 = std::make_shared<Bytes>(n);
  // Each placeholder has its own generator, so placeholders are the same on every run.
  Random15 random(1);
  for (std::size_t i = n; i-- > 0;) {
    (*raw8)[i] = static_cast<std::uint8_t>(random.next() % 80 + 160);
    (*alpha8)[i] = static_cast<std::uint8_t>(random.next() % 80 + 160);
  }
  planes_.raw8 = raw8;
  planes_.alpha8 = alpha8;
  planes_.rgb = greyRamp();
  isQZ_ = true;
  if (push) {
    Planes in;
    in.raw8 = raw8;
    in.alpha8 = alpha8;
    in.rgb = planes_.rgb;
    putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 69, 69, 70, 70, in, true);
  }
}

void image_keeper::only24() {
  if (planes_.raw24 || !hasColourPlane()) return;
  std::size_t n = pixelsOf(width_, height_);
  auto out = newPlane8(n * 3);
  if (!out) return;
  Bytes& o = *out;
  if (planes_.raw48) {
    const Words& in = *planes_.raw48;
    for (std::size_t i = 0; i < n * 3 && i < in.size(); ++i) o[i] = static_cast<std::uint8_t>(in[i] >> 8);
  } else {
    const Bytes& in = *planes_.raw8;
    Plane8 pal = planes_.rgb ? planes_.rgb : greyRamp();
    const Bytes& p = *pal;
    for (std::size_t i = 0; i < n && i < in.size(); ++i) {
      o[3 * i] = p[in[i]];
      o[3 * i + 1] = p[256 + in[i]];
      o[3 * i + 2] = p[512 + in[i]];
    }
    planes_.raw8.reset();
    planes_.rgb.reset();
  }
  planes_.raw48.reset();
  planes_.raw24 = out;
  putRaster();
}

void image_keeper::only48() {
  if (planes_.raw48 || !hasColourPlane()) return;
  std::size_t n = pixelsOf(width_, height_);
  auto out = newPlane16(n * 3);
  if (!out) return;
  Words& o = *out;
  if (planes_.raw24) {
    const Bytes& in = *planes_.raw24;
    for (std::size_t i = 0; i < n * 3 && i < in.size(); ++i) o[i] = static_cast<std::uint16_t>(in[i] * 257);
  } else {
    const Bytes& in = *planes_.raw8;
    Plane8 pal = planes_.rgb ? planes_.rgb : greyRamp();
    const Bytes& p = *pal;
    for (std::size_t i = 0; i < n && i < in.size(); ++i) {
      o[3 * i] = static_cast<std::uint16_t>(p[in[i]] * 257);
      o[3 * i + 1] = static_cast<std::uint16_t>(p[256 + in[i]] * 257);
      o[3 * i + 2] = static_cast<std::uint16_t>(p[512 + in[i]] * 257);
    }
    planes_.raw8.reset();
    planes_.rgb.reset();
  }
  planes_.raw24.reset();
  planes_.raw48 = out;
  putRaster();
}

void image_keeper::only24or48() {
  if (!planes_.raw24 && !planes_.raw48) only24();
}

void image_keeper::only8gs() {
  if (!hasColourPlane()) return;
  if (planes_.raw8 && !planes_.raw24 && !planes_.raw48) {
    if (!planes_.rgb) {
      planes_.rgb = greyRamp();
    } else {
      Bytes& p = mutable8(planes_.rgb);
      for (int i = 0; i < 256; ++i) {
        auto g = static_cast<std::uint8_t>(greyOf(p[i], p[256 + i], p[512 + i]));
        p[i] = p[256 + i] = p[512 + i] = g;
      }
    }
    putRaster();
    return;
  }
  std::size_t n = pixelsOf(width_, height_);
  auto out = newPlane8(n);
  if (!out) return;
  Bytes& o = *out;
  if (planes_.raw24) {
    const Bytes& in = *planes_.raw24;
    for (std::size_t i = 0; i < n && 3 * i + 2 < in.size(); ++i)
      o[i] = static_cast<std::uint8_t>(greyOf(in[3 * i], in[3 * i + 1], in[3 * i + 2]));
  } else {
    const Words& in = *planes_.raw48;
    for (std::size_t i = 0; i < n && 3 * i + 2 < in.size(); ++i)
      o[i] = static_cast<std::uint8_t>(greyOf(in[3 * i] >> 8, in[3 * i + 1] >> 8, in[3 * i + 2] >> 8));
  }
  planes_.raw8 = out;
  planes_.rgb = greyRamp();
  planes_.raw24.reset();
  planes_.raw48.reset();
  putRaster();
}

bool image_keeper::assure8() {
  if (!planes_.raw24 && !planes_.raw48) return true;
  only24();
  std::size_t n = pixelsOf(width_, height_);
  auto index = newPlane8(n);
  auto palette = newPlane8(kPaletteSize);
  if (!index || !palette || n == 0) return false;
  if (conv24to8(index->data(), planes_.raw24->data(), palette->data(), width_, height_, 256) != 0) return false;
  planes_.raw8 = index;
  planes_.rgb = palette;
  planes_.raw24.reset();
  planes_.raw48.reset();
  putRaster();
  return true;
}

bool image_keeper::only8() {
  // A reduction that failed keeps the colour planes: dropping them would lose the image.
  if (!assure8()) return false;
  planes_.raw24.reset();
  planes_.raw48.reset();
  return true;
}

void image_keeper::onlyAlpha8() {
  if (planes_.alpha8 || !planes_.alpha16) return;
  auto out = newPlane8(planes_.alpha16->size());
  if (!out) return;
  for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<std::uint8_t>((*planes_.alpha16)[i] >> 8);
  planes_.alpha8 = out;
  planes_.alpha16.reset();
}

void image_keeper::onlyAlpha16() {
  if (planes_.alpha16 || !planes_.alpha8) return;
  auto out = newPlane16(planes_.alpha8->size());
  if (!out) return;
  for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<std::uint16_t>((*planes_.alpha8)[i] * 257);
  planes_.alpha16 = out;
  planes_.alpha8.reset();
}

}  // namespace k5
