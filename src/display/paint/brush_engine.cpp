#include "display/paint/brush_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "display/paint/blend_pixel.h"
#include "image/image_keeper.h"

namespace k5 {

namespace {

inline int T(double v) { return static_cast<int>(v); }

struct Row {
  const char* value;
  std::size_t compared;
  int variant;  // -1: the effect strength
  int kind;     // -1: the airbrush
};

const Row kRows[] = {
    {"charcoal", 4, 0, BrushEngine::kCharcoal}, {"pencil", 1, 1, BrushEngine::kCharcoal},
    {"waterMarker", 1, 0, BrushEngine::kMarker}, {"glass", 1, 1, BrushEngine::kMarker},
    {"unused", 1, 0, BrushEngine::kChalk},       {"chalk", 4, 1, BrushEngine::kChalk},
    {"airbrush", 1, 0, -1},                      {"blur", 1, -1, BrushEngine::kBlur},
    {"sharpen", 2, -1, BrushEngine::kSharpen},   {"colorBurn", 6, -1, BrushEngine::kBurn},
    {"colorDodge", 6, -1, BrushEngine::kDodge},  {"sponge", 2, -1, BrushEngine::kSponge},
};

}  // namespace

bool BrushEngine::kindOf(const std::string& penTool, int& kind, int& variant) {
  bool airbrush = false;
  for (const Row& row : kRows) {
    if (penTool.compare(0, row.compared, row.value, 0, row.compared) != 0) continue;
    // A later match overrides an earlier one.
    airbrush = row.kind < 0;
    if (airbrush) continue;
    kind = row.kind;
    variant = row.variant < 0 ? std::clamp(_options ? _options->getInt("drawEffectStrength") : 0, 0, 100) : row.variant;
  }
  return !airbrush;
}

bool BrushEngine::selected(int x, int y) const {
  return !mask_ || mask_[static_cast<std::size_t>(y) * w_ + x] != 0;
}

bool BrushEngine::realTimeDraw(const Target& target, float ax, float ay, float bx, float by, int drawAction,
                               const std::function<void(image_keeper&)>& storeUndo,
                               const std::function<void()>& dropUndo) {
  pf::Guard<pf::RecursiveMutex> lock(editorDrawSemaphore);
  dabs_.clear();
  if (!target.image || ended_) return true;
  image_keeper& image = *target.image;
  image_keeper& painted = target.maskFloat ? *target.maskFloat : image;
  if (!setUp_) {
    // The stroke's set-up: its kind, colour, radius and snapshot hold for the rest of the stroke.
    if (_options && _options->find("penTool") && !kindOf(_options->get("penTool", ""), kind_, variant_)) return false;
    if (drawAction == kCloneBrushAction) kind_ = kClone, variant_ = 0;
    setUp_ = true;
    strokeTouched_ = false;
    strength_ = variant_ / 100.0, strengthInv_ = 1 - strength_;
    // Every kind paints 24 or 48 bits; the undo copy is taken of the promoted image.
    const bool indexed = image.hasColourPlane() && !image.raw24() && !image.raw48();
    image.only24or48();
    if (indexed && !image.raw24() && !image.raw48()) {
      ended_ = true;
      tellNotEnoughMemory(brushRefusedText());
      return true;
    }
    if (storeUndo) storeUndo(image);
    colour_[0] = std::clamp(static_cast<int>(_red.load()), 0, 255);
    colour_[1] = std::clamp(static_cast<int>(_green.load()), 0, 255);
    colour_[2] = std::clamp(static_cast<int>(_blue.load()), 0, 255);
    radius_ = std::clamp(static_cast<int>(_penWidth.load()), 0, 1000) / 2;
    if (radius_ == 0) radius_ = 1;
    w_ = painted.width(), h_ = painted.height();
    snapshot24_.reset(), snapshot48_.reset();
    burnTable_.clear();
    deep_ = false;
    if (painted.raw24()) {
      snapshot24_ = painted.raw24();
    } else if (painted.raw48()) {
      snapshot48_ = painted.raw48();
      deep_ = true;
      static const char* const keys[3] = {"red16", "green16", "blue16"};
      for (int k = 0; k < 3; ++k)
        colour_[k] = _options && _options->find(keys[k]) ? std::clamp(_options->getInt(keys[k]), 0, 65535)
                                                          : colour_[k] * 257;
    }
  }
  if (burnTable_.size() != 256 && (kind_ == kBurn || kind_ == kDodge) && !deep_) {
    // The dab's value of every 8-bit sample: the blend of grey into it, then mixed by the strength.
    burnTable_.resize(256);
    const std::uint8_t grey[3] = {128, 128, 128};
    for (int v = 0; v < 256; ++v) {
      std::uint8_t o[3];
      const std::uint8_t p[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
      blendPixel(o, grey, p, 1.0f, kind_ == kBurn ? kBlendSelfMultiply : kBlendDodge, random_);
      burnTable_[static_cast<std::size_t>(v)] =
          static_cast<std::uint8_t>(std::clamp(T(o[0] * strength_ + v * strengthInv_), 0, 255));
    }
  }
  const double opacity = std::clamp(static_cast<int>(_lineOpacity.load()), 0, 100) / 100.0;
  alpha_ = opacity, alphaInv_ = 1 - opacity;
  // The planes are fetched for every segment: one replaced or resized meanwhile ends the stroke.
  const std::size_t samples = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 3;
  const bool sameSize = painted.width() == w_ && painted.height() == h_;
  mask_ = nullptr;
  if (target.mask && target.mask->raw8() && target.mask->width() == w_ && target.mask->height() == h_ &&
      target.mask->raw8()->size() >= samples / 3)
    mask_ = target.mask->raw8()->data();
  const int x1 = T(ax), y1 = T(ay), x2 = T(bx), y2 = T(by);
  // The first dab of a stroke makes the copy it paints into; without it the stroke ends unpainted.
  auto refuse = [&] {
    ended_ = true;
    if (dropUndo) dropUndo();
    tellNotEnoughMemory(brushRefusedText());
    return true;
  };
  if (!deep_) {
    Bytes* cur = nullptr;
    try {
      cur = sameSize && painted.raw24() ? painted.mutableRaw24() : nullptr;
    } catch (const std::bad_alloc&) {
      return refuse();
    }
    if (!cur || cur->size() < samples || !snapshot24_ || snapshot24_->size() < samples) {
      ended_ = true;
      return true;
    }
    walk(cur->data(), snapshot24_->data(), 255, x1, y1, x2, y2);
  } else {
    Words* cur = nullptr;
    try {
      cur = sameSize && painted.raw48() && !painted.raw24() ? painted.mutableRaw48() : nullptr;
    } catch (const std::bad_alloc&) {
      return refuse();
    }
    if (!cur || cur->size() < samples || !snapshot48_ || snapshot48_->size() < samples) {
      ended_ = true;
      return true;
    }
    walk(cur->data(), snapshot48_->data(), 65535, x1, y1, x2, y2);
  }
  if (!strokeTouched_) image.touch();
  strokeTouched_ = true;
  return true;
}

template <class S>
void BrushEngine::walk(S* cur, const S* orig, int maxValue, int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
  if (std::abs(x2 - x1) > std::abs(y2 - y1)) {
    dy = dy / std::fabs(dx);
    dx = dx > 0 ? 1.0f : -1.0f;
  } else {
    dx = dx / std::fabs(dy);
    dy = dy > 0 ? 1.0f : -1.0f;
  }
  float fx = x1 + 0.5f - dx, fy = y1 + 0.5f - dy;
  bool nearEnd = false;
  if (T(fx) == x2 && T(fy) == y2) return;
  const long long limit = std::llabs(static_cast<long long>(x2) - x1) + std::llabs(static_cast<long long>(y2) - y1) + 4;
  const int r = radius_;
  // A charcoal smudge reaches back along the stroke; only one going left along a row could land on
  // a pixel the row stamps later.
  const bool rowWise = kind_ == kCharcoal && (dx >= 0 || std::fabs(dy) >= 1);
  for (long long step = 0; step < limit; ++step) {
    fx += dx, fy += dy;
    const float e = std::fabs(fx - x2) + std::fabs(fy - y2);
    if (nearEnd && e > 1.0f) return;
    nearEnd = e <= 1.5f;
    dabs_.push_back({fx, fy});
    const int yEnd = T(std::min<float>(static_cast<float>(h_), fy + r + 1));
    const int xEnd = T(std::min<float>(static_cast<float>(w_), fx + r + 1));
    const int xStart = T(std::max(0.0f, fx - r));
    for (int y = T(std::max(0.0f, fy - r)); y < yEnd; ++y) {
      if (rowWise) {
        charcoalRow(cur, orig, xStart, xEnd, y, fx, fy, dx, dy);
        continue;
      }
      for (int x = xStart; x < xEnd; ++x) {
        const float d = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
        if (d <= r) point(cur, orig, maxValue, x, y, dx, dy, d);
      }
    }
    ++numPoints_;
    if (T(fx) == x2 && T(fy) == y2) return;
  }
}

template <class S>
[[gnu::always_inline]] inline void BrushEngine::stamp(S* cur, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 3;
  const double E = variant_ ? 1.0 : 0.4, F = variant_ ? 0.0 : 0.6;
  for (int k = 0; k < 3; ++k) cur[i + k] = static_cast<S>(T(cur[i + k] * F + colour_[k] * E));
}

template <class S>
[[gnu::always_inline]] inline void BrushEngine::mixBack(S* cur, const S* orig, std::size_t j, double keep) {
  // At full opacity the opacity's factors are 1 and 0, which change no bit of the mix.
  if (alpha_ == 1.0 && alphaInv_ == 0.0)
    for (int k = 0; k < 3; ++k) cur[j + k] = static_cast<S>(T(cur[j + k] * keep + orig[j + k] * (1 - keep)));
  else
    for (int k = 0; k < 3; ++k)
      cur[j + k] = static_cast<S>(T((cur[j + k] * keep + orig[j + k] * (1 - keep)) * alpha_ + orig[j + k] * alphaInv_));
}

template <class S>
void BrushEngine::charcoal(S* cur, const S* orig, int x, int y, float dx, float dy) {
  for (int n = 2; n >= 0; --n) {
    const int px = T(x - n * dx), py = T(y - n * dy);
    if (px >= 0 && py >= 0 && px < w_ && py < h_ && selected(px, py))
      mixBack(cur, orig, (static_cast<std::size_t>(py) * w_ + px) * 3, 0.9);
  }
}

template <class S>
[[gnu::noinline]] void BrushEngine::charcoalRow(S* cur, const S* orig, int xStart, int xEnd, int y, float fx, float fy,
                                                float dx, float dy) {
  // Stamp the row first, noting the pixels whose draw picks a smudge, then smudge them in order:
  // the same draws, and no smudge lands on a pixel of the row stamped after it.
  if (chosen_.size() < static_cast<std::size_t>(xEnd - xStart + 1)) chosen_.resize(xEnd - xStart + 1);
  const int r = radius_;
  int n = 0;
  for (int x = xStart; x < xEnd; ++x) {
    const float d = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
    if (d <= r && selected(x, y)) {
      stamp(cur, x, y);
      chosen_[n] = x;
      n += random_.next() % 100 >= 75;
    }
  }
  for (int j = 0; j < n; ++j) charcoal(cur, orig, chosen_[j], y, dx, dy);
}

template <class S>
void BrushEngine::point(S* cur, const S* orig, int maxValue, int x, int y, float dx, float dy, float d) {
  if (!selected(x, y)) return;
  const std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 3;
  const double E = variant_ ? 1.0 : 0.4, F = variant_ ? 0.0 : 0.6;
  for (int k = 0; k < 3; ++k) cur[i + k] = static_cast<S>(T(cur[i + k] * F + colour_[k] * E));
  auto at = [&](int px, int py) { return (static_cast<std::size_t>(py) * w_ + px) * 3; };
  auto clampTo = [&](double v) { return static_cast<S>(std::clamp(T(v), 0, maxValue)); };
  switch (kind_) {
    case kCharcoal: {
      if (random_.next() % 100 >= 75) charcoal(cur, orig, x, y, dx, dy);
      break;
    }
    case kMarker: {
      if (random_.next() % 100 < 90) break;
      const int s = random_.next() % 4;
      for (int py = std::max(0, y - s); py < std::min(h_, y + s); ++py)
        for (int px = std::max(0, x - s); px < std::min(w_, x + s); ++px)
          if (selected(px, py)) mixBack(cur, orig, at(px, py), 0.8);
      break;
    }
    case kChalk: {
      if (random_.next() % 100 < 95 || d <= radius_ - 1) break;
      const int s = random_.next() % 3 + 2;
      for (int py = std::max(0, y - s); py < std::min(h_, y + s + 1); ++py)
        for (int px = std::max(0, x - s); px < std::min(w_, x + s + 1); ++px)
          if (std::hypot(px - x, py - y) < s - 1 && selected(px, py))
            for (int k = 0; k < 3; ++k) cur[at(px, py) + k] = orig[at(px, py) + k];
      break;
    }
    case kClone: {
      int sx = x - cloneDx_, sy = y - cloneDy_;
      if (sx < 0 || sy < 0 || sx >= w_ || sy >= h_) sx = x, sy = y;
      for (int k = 0; k < 3; ++k) cur[i + k] = orig[at(sx, sy) + k];
      break;
    }
    case kBlur:
    case kSharpen: {
      // Whole-number sums: the same values the sum in doubles reaches, without its conversions.
      long long around[3] = {0, 0, 0};
      int neighbours = 0;
      if (x > 0 && y > 0 && x < w_ - 1 && y < h_ - 1) {
        const std::size_t row = static_cast<std::size_t>(w_) * 3;
        const S* below = orig + i - row - 3;
        const S* level = orig + i - 3;
        const S* above = orig + i + row - 3;
        for (int k = 0; k < 3; ++k)
          around[k] = static_cast<long long>(below[k]) + below[k + 3] + below[k + 6] + level[k] + level[k + 6] +
                      above[k] + above[k + 3] + above[k + 6];
        neighbours = 8;
      } else {
        for (int ny = y - 1; ny <= y + 1; ++ny)
          for (int nx = x - 1; nx <= x + 1; ++nx) {
            if ((nx == x && ny == y) || nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
            for (int k = 0; k < 3; ++k) around[k] += orig[at(nx, ny) + k];
            ++neighbours;
          }
      }
      double sum[3];
      const int count = kind_ == kBlur ? 1 + neighbours : 18 - neighbours;
      for (int k = 0; k < 3; ++k)
        sum[k] = static_cast<double>(kind_ == kBlur ? orig[i + k] + around[k] : 18LL * orig[i + k] - around[k]);
      for (int k = 0; k < 3; ++k) {
        if (kind_ == kBlur) {
          cur[i + k] = clampTo(orig[i + k] * strengthInv_ + sum[k] * strength_ / count);
        } else {
          const int s = std::clamp(T(sum[k] / count), 0, maxValue);
          cur[i + k] = clampTo(orig[i + k] * strengthInv_ + s * strength_);
        }
      }
      break;
    }
    case kBurn:
    case kDodge: {
      // Burn darkens (the pixel multiplied by itself), dodge lightens towards white by half.
      int blended[3];
      if (maxValue == 255 && burnTable_.size() == 256) {
        // On 8-bit samples each result depends on its own sample only: a table made at the set-up.
        for (int k = 0; k < 3; ++k) cur[i + k] = static_cast<S>(burnTable_[orig[i + k]]);
        break;
      }
      if (maxValue == 255) {
        std::uint8_t o[3], p[3] = {static_cast<std::uint8_t>(orig[i]), static_cast<std::uint8_t>(orig[i + 1]),
                                   static_cast<std::uint8_t>(orig[i + 2])};
        const std::uint8_t grey[3] = {128, 128, 128};
        blendPixel(o, grey, p, 1.0f, kind_ == kBurn ? kBlendSelfMultiply : kBlendDodge, random_);
        for (int k = 0; k < 3; ++k) blended[k] = o[k];
      } else {
        for (int k = 0; k < 3; ++k) {
          const double P = orig[i + k];
          blended[k] = kind_ == kBurn ? T(P * P / maxValue) : T((maxValue - P) * (128.0 / 255) + P);
        }
      }
      for (int k = 0; k < 3; ++k) cur[i + k] = clampTo(blended[k] * strength_ + orig[i + k] * strengthInv_);
      break;
    }
    case kSponge: {
      const double g = std::min<double>(maxValue, (11.0 * orig[i] + 16.0 * orig[i + 1] + 5.0 * orig[i + 2]) / 32);
      const double gi = maxValue == 255 ? static_cast<int>(g) : g;
      for (int k = 0; k < 3; ++k) cur[i + k] = clampTo(orig[i + k] * strengthInv_ + gi * strength_);
      break;
    }
    default: break;
  }
}

template void BrushEngine::walk<std::uint8_t>(std::uint8_t*, const std::uint8_t*, int, int, int, int, int);
template void BrushEngine::walk<std::uint16_t>(std::uint16_t*, const std::uint16_t*, int, int, int, int, int);

std::string brushRefusedText() { return "Not enough memory to paint with the brush: the image is left as it was."; }

}  // namespace k5
