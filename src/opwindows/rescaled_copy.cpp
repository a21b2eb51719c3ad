#include "opwindows/rescaled_copy.h"

#include <new>

#include "image/image_keeper.h"
#include "opwindows/smooth_rescale.h"

namespace k5 {

std::unique_ptr<image_keeper> rescaledCopy(const image_keeper& source, int width, int height, int threads) {
  Plane8 pixels;
  int w = width, h = height;
  {
    // The copy shares the source's planes; only a depth change makes new ones, so the source's own
    // planes are never written.
    image_keeper copy;
    if (!copy.clone(source, true, true)) return nullptr;
    copy.only24();
    if (w == 0) w = copy.width();
    if (h == 0) h = copy.height();
    // A keeper holds no side past 65,535 pixels; the resampler itself would try.
    if (!planeFits(w, h, 3)) return nullptr;
    const Plane8& plane = copy.raw24();
    const auto needed = static_cast<std::size_t>(copy.width()) * static_cast<std::size_t>(copy.height()) * 3;
    if (!plane || copy.width() < 1 || copy.height() < 1 || plane->size() < needed) return nullptr;
    pixels = smoothRescale(plane->data(), copy.width(), copy.height(), w, h, threads);
  }
  if (!pixels) return nullptr;
  // The keeper takes the resampler's buffer over: a copy would cost a second result plane and its
  // time, and give the same keeper.
  auto result = std::make_unique<image_keeper>();
  try {
    Planes in;
    in.raw24 = pixels;
    result->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, in, true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  pixels.reset();
  result->createAlpha("full");
  if (!result->raw24() || !result->alpha8() || result->width() != w || result->height() != h) return nullptr;
  return result;
}

}  // namespace k5
