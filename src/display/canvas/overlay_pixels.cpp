#include "display/canvas/overlay_pixels.h"

#include <algorithm>
#include <cstring>

#include "image/image_keeper.h"

namespace k5 {

namespace {

// Quarter turns go tile by tile, so that the column the source is read along stays in the cache.
constexpr int kTile = 64;

template <class T, int S>
void turnInto(const T* src, T* dst, int w, int h, Turn turn) {
  const std::size_t sw = static_cast<std::size_t>(w);
  const T* srcEnd = src + sw * static_cast<std::size_t>(h) * S;
  switch (turn) {
    case Turn::MirrorH:
      for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * sw * S, src + static_cast<std::size_t>(h - 1 - y) * sw * S,
                    sw * S * sizeof(T));
      return;
    case Turn::MirrorV:
      for (int y = 0; y < h; ++y) {
        const T* s = src + static_cast<std::size_t>(y) * sw * S;
        T* d = dst + static_cast<std::size_t>(y) * sw * S + (sw - 1) * S;
        for (int x = 0; x < w; ++x, s += S, d -= S)
          for (int c = 0; c < S; ++c) d[c] = s[c];
      }
      return;
    case Turn::RotateCW:
    case Turn::RotateCCW: {
      // The new plane is h wide and w high.
      const int nw = h, nh = w;
      const bool cw = turn == Turn::RotateCW;
      for (int by = 0; by < nh; by += kTile) {
        const int ey = std::min(by + kTile, nh);
        for (int bx = 0; bx < nw; bx += kTile) {
          const int ex = std::min(bx + kTile, nw);
          for (int y = by; y < ey; ++y) {
            T* d = dst + (static_cast<std::size_t>(y) * nw + bx) * S;
            // CW: new (x, y) = old (w − 1 − y, x); CCW: new (x, y) = old (y, h − 1 − x).
            const T* s = cw ? src + (static_cast<std::size_t>(bx) * sw + static_cast<std::size_t>(w - 1 - y)) * S
                            : src + (static_cast<std::size_t>(h - 1 - bx) * sw + static_cast<std::size_t>(y)) * S;
            const std::ptrdiff_t step = cw ? static_cast<std::ptrdiff_t>(sw * S) : -static_cast<std::ptrdiff_t>(sw * S);
            int x = bx;
            if constexpr (S == 3 && sizeof(T) == 1) {
              // Three-byte pixels move as four bytes: the extra byte lands on the next pixel, which is
              // written right after; the last pixel of the run, and one at the plane's end, move as three.
              for (; x < ex - 1; ++x, d += S, s += step) {
                if (s + 4 > srcEnd) break;
                std::memcpy(d, s, 4);
              }
            }
            for (; x < ex; ++x, d += S, s += step) std::memcpy(d, s, S * sizeof(T));
          }
        }
      }
      return;
    }
  }
}

// One row of the selection as 0/255 and its three-wide runs (255 where the pixel and both its
// horizontal neighbours are selected). Plain loops over restrict pointers, so that they vectorise.
void selectedRun(const std::uint8_t* __restrict m, std::uint8_t* __restrict s, std::uint8_t* __restrict r,
                 std::size_t span) {
  for (std::size_t i = 0; i < span; ++i) s[i] = m[i] ? 0xFF : 0;
  r[0] = r[span - 1] = 0;
  for (std::size_t i = 1; i + 1 < span; ++i) r[i] = s[i - 1] & s[i] & s[i + 1];
}

// The outline of one row from its selection and the runs of the rows below, at and above it; the
// first and last columns of the span are left alone.
void outlineRow(const std::uint8_t* __restrict s, const std::uint8_t* __restrict below,
                const std::uint8_t* __restrict at, const std::uint8_t* __restrict above, std::uint8_t* __restrict out,
                std::size_t span) {
  for (std::size_t i = 1; i + 1 < span; ++i)
    out[i] = s[i] & static_cast<std::uint8_t>(~(below[i] & at[i] & above[i]));
}

template <class T>
std::shared_ptr<std::vector<T>> turned(const std::vector<T>& plane, int w, int h, int samples, Turn turn) {
  if (w <= 0 || h <= 0 || (samples != 1 && samples != 3)) return nullptr;
  std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * samples;
  if (plane.size() < n) return nullptr;
  std::shared_ptr<std::vector<T>> out;
  try {
    // Samples a longer plane carries past the picture stay at its end.
    out = std::make_shared<std::vector<T>>();
    out->reserve(plane.size());
    pf::adviseHugePages(out->data(), plane.size() * sizeof(T));
    out->resize(plane.size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (samples == 1)
    turnInto<T, 1>(plane.data(), out->data(), w, h, turn);
  else
    turnInto<T, 3>(plane.data(), out->data(), w, h, turn);
  std::copy(plane.begin() + static_cast<std::ptrdiff_t>(n), plane.end(), out->begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

template <class P>
bool turnOne(const P& in, P& out, int w, int h, int samples, Turn turn) {
  if (!in) return true;
  out = turnedPlane(*in, w, h, samples, turn);
  return out != nullptr;
}

}  // namespace

std::optional<Turn> turnNamed(const std::string& name) {
  if (name == "mirrorV") return Turn::MirrorV;
  if (name == "mirrorH") return Turn::MirrorH;
  if (name == "rotateCW") return Turn::RotateCW;
  if (name == "rotateCCW") return Turn::RotateCCW;
  return std::nullopt;
}

std::string turnRefusedText() { return "Not enough memory to turn the image: it is left as it was."; }

Plane8 turnedPlane(const Bytes& plane, int w, int h, int samples, Turn turn) { return turned(plane, w, h, samples, turn); }
Plane16 turnedPlane(const Words& plane, int w, int h, int samples, Turn turn) { return turned(plane, w, h, samples, turn); }

namespace {

// Exchanges left and right in every row, in place.
template <class T, int S>
void reverseRows(std::vector<T>& plane, int w, int h) {
  const std::size_t row = static_cast<std::size_t>(w) * S;
  if (plane.size() < row * static_cast<std::size_t>(h)) return;
  std::vector<T> spare(S == 1 ? 0 : row + 1);
  for (int y = 0; y < h; ++y) {
    T* a = plane.data() + row * static_cast<std::size_t>(y);
    if constexpr (S == 1) {
      std::reverse(a, a + w);
    } else if constexpr (sizeof(T) == 1) {
      // From a copy of the row, pixel after pixel as four bytes (the spare byte of the copy keeps the
      // last read inside it; the extra byte written lands on the next pixel, written right after).
      std::memcpy(spare.data(), a, row);
      for (int x = 0; x < w - 1; ++x) std::memcpy(a + 3 * static_cast<std::size_t>(x), spare.data() + 3 * static_cast<std::size_t>(w - 1 - x), 4);
      std::memcpy(a + 3 * static_cast<std::size_t>(w - 1), spare.data(), 3);
    } else {
      for (T *l = a, *r = a + row - S; l < r; l += S, r -= S)
        for (int c = 0; c < S; ++c) std::swap(l[c], r[c]);
    }
  }
}

// A mirror works on the keeper's own planes: a plane somebody else holds (a snapshot, an undo step)
// is copied first and the copy changed, so theirs keeps its pixels.
template <class T>
void mirrorPlane(std::vector<T>* plane, int w, int h, int samples, Turn turn) {
  if (!plane) return;
  if (turn == Turn::MirrorH) {
    turnRows(*plane, w, h, samples);
  } else if (samples == 1) {
    reverseRows<T, 1>(*plane, w, h);
  } else {
    reverseRows<T, 3>(*plane, w, h);
  }
}

}  // namespace

bool turnKeeper(image_keeper& k, Turn turn) {
  const int w = k.width(), h = k.height();
  if (w <= 0 || h <= 0) return false;
  const Planes& p = k.planes();
  if (!p.raw8 && !p.raw24 && !p.raw48 && !p.alpha8 && !p.alpha16) return false;
  if (!turnSwapsSides(turn)) {
    // Every plane is the keeper's own before the first one turns: a copy that fails half-way would
    // leave the colour mirrored and the opacity not.
    Bytes *raw8 = nullptr, *raw24 = nullptr, *alpha8 = nullptr;
    Words *raw48 = nullptr, *alpha16 = nullptr;
    try {
      raw8 = k.mutableRaw8();
      raw24 = k.mutableRaw24();
      raw48 = k.mutableRaw48();
      alpha8 = k.mutableAlpha8();
      alpha16 = k.mutableAlpha16();
    } catch (const std::bad_alloc&) {
      return false;
    }
    mirrorPlane(raw8, w, h, 1, turn);
    mirrorPlane(raw24, w, h, 3, turn);
    mirrorPlane(raw48, w, h, 3, turn);
    mirrorPlane(alpha8, w, h, 1, turn);
    mirrorPlane(alpha16, w, h, 1, turn);
    return true;
  }
  Planes out;
  if (!turnOne(p.raw8, out.raw8, w, h, 1, turn) || !turnOne(p.raw24, out.raw24, w, h, 3, turn) ||
      !turnOne(p.raw48, out.raw48, w, h, 3, turn) || !turnOne(p.alpha8, out.alpha8, w, h, 1, turn) ||
      !turnOne(p.alpha16, out.alpha16, w, h, 1, turn))
    return false;
  Plane8 palette = p.rgb;
  if (p.raw8) {
    k.setRaw8(out.raw8);
    k.setRgb(palette);
  }
  if (p.raw24) k.setRaw24(out.raw24);
  if (p.raw48) k.setRaw48(out.raw48);
  if (p.alpha8) k.setAlpha8(out.alpha8);
  if (p.alpha16) k.setAlpha16(out.alpha16);
  k.setWidth(h);
  k.setHeight(w);
  k.noteReplaced();
  return true;
}

namespace {

// The source plane (sw × sh, `samples` per pixel) placed at (dx, dy) on a w × h plane of `fill`.
template <class T>
std::shared_ptr<std::vector<T>> placedPlane(const std::shared_ptr<std::vector<T>>& from, int sw, int sh, int samples, int w,
                                            int h, int dx, int dy, T fill, bool& failed) {
  if (!from || failed) return nullptr;
  const std::size_t need = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * static_cast<std::size_t>(samples);
  if (from->size() < need) {
    failed = true;
    return nullptr;
  }
  std::shared_ptr<std::vector<T>> out;
  try {
    out = std::make_shared<std::vector<T>>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(samples), fill);
  } catch (const std::bad_alloc&) {
    failed = true;
    return nullptr;
  }
  // The rows and columns of the target that the source covers.
  const int x0 = std::max(0, dx), x1 = std::min(w, sw + dx), y0 = std::max(0, dy), y1 = std::min(h, sh + dy);
  if (x0 >= x1) return out;
  const std::size_t run = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(samples);
  for (int y = y0; y < y1; ++y) {
    const T* src = from->data() + (static_cast<std::size_t>(y - dy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x0 - dx)) * samples;
    T* dst = out->data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x0)) * samples;
    std::copy(src, src + run, dst);
  }
  return out;
}

}  // namespace

image_keeper* placedCopy(const image_keeper& source, int w, int h, int dx, int dy, bool asMask) {
  const int sw = source.width(), sh = source.height();
  const Planes& p = source.planes();
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return nullptr;
  if (asMask ? !p.raw8 : !(p.raw8 || p.raw24 || p.raw48 || p.alpha8 || p.alpha16)) return nullptr;
  bool failed = false;
  Planes out;
  out.raw8 = placedPlane<std::uint8_t>(p.raw8, sw, sh, 1, w, h, dx, dy, asMask ? 0 : 255, failed);
  if (!asMask) {
    out.raw24 = placedPlane<std::uint8_t>(p.raw24, sw, sh, 3, w, h, dx, dy, 255, failed);
    out.raw48 = placedPlane<std::uint16_t>(p.raw48, sw, sh, 3, w, h, dx, dy, 65535, failed);
    out.alpha8 = placedPlane<std::uint8_t>(p.alpha8, sw, sh, 1, w, h, dx, dy, 0, failed);
    out.alpha16 = placedPlane<std::uint16_t>(p.alpha16, sw, sh, 1, w, h, dx, dy, 0, failed);
  }
  if (failed) return nullptr;
  auto* k = new image_keeper;
  k->setWidth(w);
  k->setHeight(h);
  k->setDepth(source.depth());
  if (out.raw8) {
    k->setRaw8(out.raw8);
    if (!asMask && p.rgb) k->setRgb(copyPlane(p.rgb));
  }
  if (out.raw24) k->setRaw24(out.raw24);
  if (out.raw48) k->setRaw48(out.raw48);
  if (out.alpha8) k->setAlpha8(out.alpha8);
  if (out.alpha16) k->setAlpha16(out.alpha16);
  return k;
}

void figureAnts(const std::uint8_t* mask, std::uint8_t* ants, int w, int h, int x1, int y1, int x2, int y2) {
  if (!mask || !ants || w <= 0 || h <= 0) return;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0), x2 = std::min(x2, w - 1), y2 = std::min(y2, h - 1);
  if (x1 > x2 || y1 > y2) return;
  const std::size_t sw = static_cast<std::size_t>(w);

  // Inner pixels. A pixel is inside the selection when its whole 3 × 3 block is selected; the outline
  // is what is selected but not inside. Per row: "selected" as 0/255, then the three-wide run of it,
  // then the three rows of runs together; all byte-wise, which the compiler vectorises.
  const int ya = std::max(y1, 1), yb = std::min(y2, h - 2);
  const int xa = std::max(x1, 1), xb = std::min(x2, w - 2);
  if (ya <= yb && xa <= xb) {
    const int from = xa - 1, to = xb + 1;  // the columns a run needs
    const std::size_t span = static_cast<std::size_t>(to - from + 1);
    std::vector<std::uint8_t> buffer(span * 6);
    std::uint8_t* sel[3] = {buffer.data(), buffer.data() + span, buffer.data() + 2 * span};
    std::uint8_t* run[3] = {buffer.data() + 3 * span, buffer.data() + 4 * span, buffer.data() + 5 * span};
    auto fill = [&](int y, std::uint8_t* s, std::uint8_t* r) {
      selectedRun(mask + static_cast<std::size_t>(y) * sw + from, s, r, span);
    };
    fill(ya - 1, sel[0], run[0]);
    fill(ya, sel[1], run[1]);
    for (int y = ya; y <= yb; ++y) {
      fill(y + 1, sel[2], run[2]);
      outlineRow(sel[1], run[0], run[1], run[2], ants + static_cast<std::size_t>(y) * sw + from, span);
      std::rotate(sel, sel + 1, sel + 3);
      std::rotate(run, run + 1, run + 3);
    }
  }

  // The image border: a selected pixel there is always outline.
  for (int y = y1; y <= y2; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * sw;
    ants[row] = mask[row] ? 255 : 0;
    ants[row + sw - 1] = mask[row + sw - 1] ? 255 : 0;
  }
  const std::size_t top = static_cast<std::size_t>(h - 1) * sw;
  for (int x = x1; x <= x2; ++x) {
    ants[x] = mask[x] ? 255 : 0;
    ants[top + x] = mask[top + x] ? 255 : 0;
  }
}

void figureAntsPlain(const std::uint8_t* mask, std::uint8_t* ants, int w, int h, int x1, int y1, int x2, int y2) {
  if (!mask || !ants || w <= 0 || h <= 0) return;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0), x2 = std::min(x2, w - 1), y2 = std::min(y2, h - 1);
  if (x1 > x2 || y1 > y2) return;
  auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * w + x]; };
  for (int y = std::max(y1, 1); y <= std::min(y2, h - 2); ++y)
    for (int x = std::max(x1, 1); x <= std::min(x2, w - 2); ++x) {
      bool all = at(x - 1, y - 1) && at(x, y - 1) && at(x + 1, y - 1) && at(x - 1, y) && at(x + 1, y) &&
                 at(x - 1, y + 1) && at(x, y + 1) && at(x + 1, y + 1);
      ants[static_cast<std::size_t>(y) * w + x] = at(x, y) == 0 || all ? 0 : 255;
    }
  for (int y = y1; y <= y2; ++y) {
    ants[static_cast<std::size_t>(y) * w] = at(0, y) ? 255 : 0;
    ants[static_cast<std::size_t>(y) * w + w - 1] = at(w - 1, y) ? 255 : 0;
  }
  for (int x = x1; x <= x2; ++x) {
    ants[x] = at(x, 0) ? 255 : 0;
    ants[static_cast<std::size_t>(h - 1) * w + x] = at(x, h - 1) ? 255 : 0;
  }
}

void maskFloatAlphaFromMask(const Bytes& mask, Bytes& rgb, Bytes& alpha, std::size_t pixels) {
  pixels = std::min({pixels, mask.size(), alpha.size(), rgb.size() / 3});
  for (std::size_t i = 0; i < pixels; ++i) {
    if (mask[i]) {
      alpha[i] = 255;
    } else {
      alpha[i] = 0;
      rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 255;
    }
  }
}

void maskFromMaskFloatAlpha(const Bytes& alpha, Bytes& mask, std::size_t pixels) {
  pixels = std::min({pixels, alpha.size(), mask.size()});
  for (std::size_t i = 0; i < pixels; ++i) mask[i] = alpha[i] ? 255 : 0;
}

void bgrToRgb(Bytes& p) {
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) std::swap(p[i], p[i + 2]);
}

PutResult putImageInto(image_keeper& bound, const image_keeper& picked) {
  if (&bound == &picked) return PutResult::SameKeeper;
  if (bound.width() != picked.width() || bound.height() != picked.height()) return PutResult::OtherSize;
  // The picked planes are shared, not copied: whoever paints into either first makes its own copy.
  if (picked.raw8()) {
    bound.setRaw8(picked.raw8());
    bound.setRgb(picked.rgb() ? picked.rgb() : greyRamp());
    bound.setRaw24(nullptr);
    bound.setRaw48(nullptr);
  } else if (picked.raw24()) {
    bound.setRaw24(picked.raw24());
    bound.setRaw8(nullptr);
    bound.setRaw48(nullptr);
  } else if (picked.raw48()) {
    bound.setRaw48(picked.raw48());
    bound.setRaw8(nullptr);
    bound.setRaw24(nullptr);
  } else {
    return PutResult::NothingToPut;
  }
  bound.noteReplaced();
  bound.touch();
  return PutResult::Done;
}

PutResult putAlphaInto(image_keeper& bound, const image_keeper& picked) {
  if (&bound == &picked) return PutResult::SameKeeper;
  if (bound.width() != picked.width() || bound.height() != picked.height()) return PutResult::OtherSize;
  if (picked.alpha8()) {
    bound.setAlpha8(picked.alpha8());
    bound.setAlpha16(nullptr);
  } else if (picked.alpha16()) {
    bound.setAlpha16(picked.alpha16());
    bound.setAlpha8(nullptr);
  } else {
    return PutResult::NothingToPut;
  }
  bound.noteReplaced();
  bound.touch();
  return PutResult::Done;
}

std::string putRefusalText(PutResult r) {
  switch (r) {
    case PutResult::Done: return {};
    case PutResult::NoPick: return "Put: no image has been picked (View > Pick first).";
    case PutResult::SameKeeper: return "Put: the picked image is this image.";
    case PutResult::OtherSize: return "Put: the picked image has another size.";
    case PutResult::NothingToPut: return "Put: the picked image has nothing to put.";
    case PutResult::OutOfMemory: return "Put: not enough memory.";
  }
  return {};
}

}  // namespace k5
