#pragma once
// Small images and keepers for the operation engine's tests.

#include <cstdint>
#include <functional>
#include <memory>

#include "image/image_keeper.h"

namespace k5test {

// A w × h 24-bit image whose samples come from fn(x, y, channel).
inline k5::Planes rgb24(int w, int h, const std::function<int(int, int, int)>& fn) {
  k5::Planes p;
  p.raw24 = std::make_shared<k5::Bytes>(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        (*p.raw24)[static_cast<std::size_t>((y * w + x) * 3 + c)] = static_cast<std::uint8_t>(fn(x, y, c));
  return p;
}

inline k5::Planes rgb48(int w, int h, const std::function<int(int, int, int)>& fn) {
  k5::Planes p;
  p.raw48 = std::make_shared<k5::Words>(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        (*p.raw48)[static_cast<std::size_t>((y * w + x) * 3 + c)] = static_cast<std::uint16_t>(fn(x, y, c));
  return p;
}

inline k5::Planes flat24(int w, int h, int r, int g, int b) {
  return rgb24(w, h, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

inline void fill(k5::image_keeper& k, int w, int h, const k5::Planes& p) {
  k.putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
}

// Sample c of pixel (x, y) of a keeper's 24-bit plane.
inline int at24(const k5::image_keeper& k, int x, int y, int c) {
  return (*k.raw24())[static_cast<std::size_t>((y * k.width() + x) * 3 + c)];
}
inline int at48(const k5::image_keeper& k, int x, int y, int c) {
  return (*k.raw48())[static_cast<std::size_t>((y * k.width() + x) * 3 + c)];
}

}  // namespace k5test
