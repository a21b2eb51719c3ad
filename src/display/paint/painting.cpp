#include "display/paint/painting.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "image/image_keeper.h"

namespace k5 {

void installPainting(PatternSource patterns) {
  static Painting painting;
  painting = Painting(patterns);
  _painting = &painting;
}

namespace {

int setting(const char* key, int lo, int hi, int missing) {
  if (!_options || !_options->find(key)) return missing;
  return std::clamp(_options->getInt(key), lo, hi);
}

// A plane of w × h samples seen through its own size: a short plane counts as none.
template <class T>
struct View {
  T* p = nullptr;
  int w = 0, h = 0;
  int ox = 0, oy = 0;  // the image pixel of sample 0
  explicit operator bool() const { return p != nullptr; }
};

template <class V>
View<V> viewOf(V* data, std::size_t size, int w, int h, std::size_t perPixel) {
  if (!data || w <= 0 || h <= 0 || size < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * perPixel)
    return {};
  return {data, w, h};
}

// A coverage keeper whose pixel (0, 0) lies at image pixel (ox, oy).
View<const std::uint8_t> coverageView(const image_keeper* k, int ox, int oy) {
  if (!k || !k->raw8()) return {};
  View<const std::uint8_t> v = viewOf<const std::uint8_t>(k->raw8()->data(), k->raw8()->size(), k->width(), k->height(), 1);
  v.ox = ox, v.oy = oy;
  return v;
}

struct Colour {
  int c8[3];
  int c16[3];
};

Colour readColour(const char* prefix) {
  static const char* const kNames[3] = {"Red", "Green", "Blue"};
  Colour c{};
  for (int k = 0; k < 3; ++k) {
    const std::string key = std::string(prefix) + kNames[k];
    c.c8[k] = setting(key.c_str(), 0, 255, 0);
    c.c16[k] = setting((key + "16").c_str(), 0, 65535, c.c8[k] * 257);
  }
  return c;
}

inline std::size_t tileIndex(int x, int y, int w, int h) {
  return static_cast<std::size_t>(y % h) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x % w);
}

// The band cut to the coverage planes and to the target's window (dx, dy, tw, th), image pixels.
struct Span {
  int x1, y1, x2, y2;
  bool empty() const { return x1 > x2 || y1 > y2; }
};

Span cut(int x1, int y1, int x2, int y2, const View<const std::uint8_t>& c1, const View<const std::uint8_t>& c2,
         int dx, int dy, int tw, int th) {
  Span s{std::max(x1, dx), std::max(y1, dy), std::min(x2, dx + tw - 1), std::min(y2, dy + th - 1)};
  for (const auto* c : {&c1, &c2})
    if (*c) {
      s.x1 = std::max(s.x1, c->ox), s.y1 = std::max(s.y1, c->oy);
      s.x2 = std::min(s.x2, c->ox + c->w - 1), s.y2 = std::min(s.y2, c->oy + c->h - 1);
    }
  if (!c1 && !c2) s.x2 = -1;
  return s;
}

// Inside the span cut to the coverage (x, y ≥ the origin).
inline std::uint8_t at(const View<const std::uint8_t>& c, int x, int y) {
  return c ? c.p[static_cast<std::size_t>(y - c.oy) * c.w + static_cast<std::size_t>(x - c.ox)] : 0;
}

// Foreground (fill == true: where the line coverage is 0) or border into the colour plane.
template <class S>
void paintColour(S* plane, bool deep, int tw, const Span& s, int dx, int dy, const View<const std::uint8_t>& cov,
                 const View<const std::uint8_t>& lineCov, bool fill, float opacity, const Colour& colour,
                 const PatternImage* pattern) {
  for (int y = s.y1; y <= s.y2; ++y) {
    S* row = plane + static_cast<std::size_t>(y - dy) * tw * 3;
    // The span lies inside both coverages, so their rows are fetched once.
    const std::uint8_t* covRow = cov.p + static_cast<std::size_t>(y - cov.oy) * cov.w + (s.x1 - cov.ox);
    const std::uint8_t* lineRow =
        lineCov ? lineCov.p + static_cast<std::size_t>(y - lineCov.oy) * lineCov.w + (s.x1 - lineCov.ox) : nullptr;
    for (int x = s.x1; x <= s.x2; ++x) {
      const int c = covRow[x - s.x1];
      if (!c) continue;
      if (fill && lineRow && lineRow[x - s.x1]) continue;
      const float t = static_cast<float>(c) * opacity / 255.0f;
      const float u = 1.0f - t;
      S* d = row + static_cast<std::size_t>(x - dx) * 3;
      if (pattern) {
        const std::uint8_t* p = pattern->rgb.data() + tileIndex(x, y, pattern->width, pattern->height) * 3;
        for (int k = 0; k < 3; ++k)
          d[k] = static_cast<S>(static_cast<long>(deep ? p[k] * 257.0f * t + d[k] * u : p[k] * t + d[k] * u));
      } else {
        for (int k = 0; k < 3; ++k)
          d[k] = static_cast<S>(static_cast<long>(d[k] * u + (deep ? colour.c16[k] : colour.c8[k]) * t));
      }
    }
  }
}

template <class S>
void paintResult(S* plane, bool deep, int tw, const Span& s, int dx, int dy, const View<const std::uint8_t>& cov,
                 float opacity, const image_keeper& result) {
  const int rw = result.width(), rh = result.height();
  const std::uint8_t* r8 = nullptr;
  const std::uint16_t* r16 = nullptr;
  const std::size_t need = static_cast<std::size_t>(std::max(rw, 0)) * static_cast<std::size_t>(std::max(rh, 0)) * 3;
  if (rw <= 0 || rh <= 0) return;
  if (result.raw24() && result.raw24()->size() >= need) r8 = result.raw24()->data();
  else if (result.raw48() && result.raw48()->size() >= need) r16 = result.raw48()->data();
  else return;
  for (int y = s.y1; y <= s.y2; ++y) {
    S* row = plane + static_cast<std::size_t>(y - dy) * tw * 3;
    for (int x = s.x1; x <= s.x2; ++x) {
      const int c = at(cov, x, y);
      if (!c) continue;
      const float t = static_cast<float>(c) * opacity / 255.0f;
      const std::size_t i = tileIndex(x, y, rw, rh) * 3;
      S* d = row + static_cast<std::size_t>(x - dx) * 3;
      for (int k = 0; k < 3; ++k) {
        const float src = r8 ? r8[i + k] : r16[i + k] / 256.0f;
        const float dst = deep ? d[k] / 256.0f : d[k];
        float v = src * t + dst * (1.0f - t);
        if (v == 256.0f) v = 255.0f;
        d[k] = static_cast<S>(static_cast<long>(deep ? v * 256.0f : v));
      }
    }
  }
}

void paintMask(PaintEditor& editor, int x1, int y1, int x2, int y2, const View<const std::uint8_t>& c1,
               const View<const std::uint8_t>& c2) {
  if (!editor.maskImageKeeper()) editor.canvasAction("createMask");
  if (editor.maskFloatImageKeeper()) {
    editor.setMaskFloatImageKeeper(nullptr);
    editor.showImage(1);
  }
  // The tools edit the selection: what they cover becomes selected.
  if (image_keeper* mask = editor.maskImageKeeper()) {
    const int mw = mask->width(), mh = mask->height();
    const Span s = cut(x1, y1, x2, y2, c1, c2, 0, 0, mw, mh);
    const bool sized = mask->raw8() && viewOf<const std::uint8_t>(mask->raw8()->data(), mask->raw8()->size(), mw, mh, 1);
    if (sized && !s.empty()) {
      // The step first, the plane after: a step of the whole mask shares the plane, which the paint
      // must then copy, not change under it.
      editor.undoStore(mask, s.x1, s.y1, s.x2, s.y2, true);
      Bytes* plane = nullptr;
      try {
        plane = mask->mutableRaw8();
      } catch (const std::bad_alloc&) {
        editor.dropUndoStore();
        tellNotEnoughMemory(paintRefusedText());
        return;
      }
      const View<std::uint8_t> m = viewOf<std::uint8_t>(plane->data(), plane->size(), mw, mh, 1);
      for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
          if (at(c1, x, y) || at(c2, x, y)) m.p[static_cast<std::size_t>(y) * mw + x] = 255;
    }
  }
  editor.figureAnts(x1, y1, x2, y2);
}

// The planes a paint writes, made the target's own before the first sample changes.
struct Writable {
  Bytes* index = nullptr;
  Bytes* alpha8 = nullptr;
  Words* alpha16 = nullptr;
  std::uint8_t* p8 = nullptr;
  std::uint16_t* p16 = nullptr;
};

}  // namespace

std::string paintRefusedText() { return "Not enough memory to paint: the image is left as it was."; }

void Painting::do_paint(PaintEditor* editor, image_keeper* result, int x1, int y1, int x2, int y2,
                        image_keeper* coverage1, image_keeper* coverage2, int coverageX, int coverageY,
                        image_keeper* target, int dx, int dy, int imageShown) {
  // The presentation thread keeps its priority: lowered once, it could never come back.
  pf::Guard<pf::RecursiveMutex> lock(editorDrawSemaphore);
  const View<const std::uint8_t> c1 = coverageView(coverage1, coverageX, coverageY),
                                 c2 = coverageView(coverage2, coverageX, coverageY);
  const bool maskMode = _maskOn.load();
  if (maskMode) {
    if (editor) paintMask(*editor, x1, y1, x2, y2, c1, c2);
    return;
  }
  if (!target) return;

  bool stored = false;
  auto refuse = [&] {
    if (stored && editor) editor->dropUndoStore();
    tellNotEnoughMemory(paintRefusedText());
  };
  try {
    const float ab = setting("borderOpacity", 0, 100, 100) / 100.0f;
    const float af = setting("foregroundOpacity", 0, 100, 100) / 100.0f;
    const bool lineBitmap = patterns_.hasLineBitmap && patterns_.hasLineBitmap();
    const bool fillBitmap = patterns_.hasFillBitmap && patterns_.hasFillBitmap();
    // Mixing needs true colour: an indexed image is promoted before its band is stored for undo, so
    // that undo restores the promoted image's own samples.
    if (lineBitmap || fillBitmap || result || ab != 1.0f || af != 1.0f) {
      const bool indexed = target->hasColourPlane() && !target->raw24() && !target->raw48();
      target->only24or48();
      if (indexed && !target->raw24() && !target->raw48()) return refuse();
    }

    const int tw = target->width(), th = target->height();
    const Span s = cut(x1, y1, x2, y2, c1, c2, dx, dy, tw, th);
    if (s.empty()) return;

    // Both images are held for the whole call, whatever reloads the patterns meanwhile.
    std::shared_ptr<const PatternImage> fillPattern, linePattern;
    if (!result && (fillBitmap || lineBitmap)) {
      if (patterns_.ready) patterns_.ready();
      if (fillBitmap && patterns_.fillImage) fillPattern = patterns_.fillImage();
      if (lineBitmap && patterns_.lineImage) linePattern = patterns_.lineImage();
      for (auto* p : {&fillPattern, &linePattern})
        if (*p && ((*p)->width <= 0 || (*p)->height <= 0 ||
                   (*p)->rgb.size() < static_cast<std::size_t>((*p)->width) * (*p)->height * 3))
          p->reset();
    }
    const Colour fg = readColour("foreground"), bd = readColour("border");

    const std::size_t pixels = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);
    const bool has24 = target->raw24() && target->raw24()->size() >= pixels * 3;
    const bool has48 = !has24 && target->raw48() && target->raw48()->size() >= pixels * 3;
    const bool indexOnly = target->raw8() && !target->raw24() && !target->raw48();
    const bool colour = imageShown && (has24 || has48) && (result ? bool(c1) : bool(c2) || (c1 && c2));

    auto covered = [&](int x, int y) { return at(c1, x, y) || at(c2, x, y); };
    if (editor) editor->undoStore(target, s.x1 - dx, s.y1 - dy, s.x2 - dx, s.y2 - dy, false);
    stored = true;
    // Every plane the paint writes becomes the target's own before the first sample changes: a copy
    // that does not fit refuses the paint whole, with the picture as it was. The memory of undo
    // steps is given back first, the step just stored last (painting in place then needs no copy).
    // An opacity plane that is already opaque wherever the paint covers stays as it is: copying a
    // picture's opacity to write the same values again would cost its memory for nothing.
    auto changes = [&](const auto* plane, auto opaque) {
      if (!plane || plane->size() < pixels) return false;
      for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
          if (covered(x, y) && (*plane)[static_cast<std::size_t>(y - dy) * tw + (x - dx)] != opaque) return true;
      return false;
    };
    Writable out;
    if (indexOnly) out.index = target->mutableRaw8();
    if (changes(target->alpha8().get(), std::uint8_t{255})) out.alpha8 = target->mutableAlpha8();
    if (changes(target->alpha16().get(), std::uint16_t{65535})) out.alpha16 = target->mutableAlpha16();
    if (colour && has24) out.p8 = target->mutableRaw24()->data();
    if (colour && has48) out.p16 = target->mutableRaw48()->data();

    if (Bytes* p = out.index; p && p->size() >= pixels) {
      const int pen = setting("pen", 0, 255, 0);
      for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
          if (covered(x, y)) (*p)[static_cast<std::size_t>(y - dy) * tw + (x - dx)] = static_cast<std::uint8_t>(pen);
    }
    if (Bytes* a = out.alpha8; a && a->size() >= pixels)
      for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
          if (covered(x, y)) (*a)[static_cast<std::size_t>(y - dy) * tw + (x - dx)] = 255;
    if (Words* a = out.alpha16; a && a->size() >= pixels)
      for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
          if (covered(x, y)) (*a)[static_cast<std::size_t>(y - dy) * tw + (x - dx)] = 65535;

    if (!colour) return;
    std::uint8_t* p8 = out.p8;
    std::uint16_t* p16 = out.p16;
    if (result) {
      if (p8) paintResult(p8, false, tw, s, dx, dy, c1, af, *result);
      else paintResult(p16, true, tw, s, dx, dy, c1, af, *result);
      return;
    }
    if (c1 && c2) {
      if (p8) paintColour(p8, false, tw, s, dx, dy, c1, c2, true, af, fg, fillPattern.get());
      else paintColour(p16, true, tw, s, dx, dy, c1, c2, true, af, fg, fillPattern.get());
    }
    if (c2) {
      if (p8) paintColour(p8, false, tw, s, dx, dy, c2, c2, false, ab, bd, linePattern.get());
      else paintColour(p16, true, tw, s, dx, dy, c2, c2, false, ab, bd, linePattern.get());
    }
  } catch (const std::bad_alloc&) {
    refuse();
  }
}

}  // namespace k5
