#pragma once
// Pixel planes. A plane is a shared buffer: the keeper owns its planes, observers read them during a
// push, and a worker that must read an image while the presentation thread goes on changing it holds
// its own references (a snapshot). Whoever changes a plane in place first makes sure nobody else holds
// it (mutable8/mutable16), so a snapshot never changes under its reader.
//
// Layouts (rows bottom-up in a keeper; top-down in a reader's or writer's record unless its
// rowsBottomUp says they are the keeper's):
//   raw8     width × height bytes: palette index or grey level
//   raw24    width × height × 3 bytes: red, green, blue
//   raw48    width × height × 3 16-bit samples: red, green, blue
//   alpha8   width × height bytes, 255 opaque
//   alpha16  width × height 16-bit samples, 65535 opaque
//   palette  768 bytes: 256 reds, then 256 greens, then 256 blues

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/os/memory.h"

namespace k5 {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;
using Plane8 = std::shared_ptr<Bytes>;
using Plane16 = std::shared_ptr<Words>;

constexpr std::size_t kPaletteSize = 768;

// Largest plane the program allocates, in bytes: a third of physical memory. Fuzz targets lower it so
// that a header promising a huge picture costs them little.
inline std::atomic<std::int64_t>& planeByteLimit() {
  static std::atomic<std::int64_t> limit{[] {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    std::int64_t memory = pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : (std::int64_t{4} << 30);
    return memory / 3;
  }()};
  return limit;
}

// Whether a plane fits: within the byte limit, and no side over 65,535 pixels (the stored formats and
// records hold sizes in 16 or 32 bits).
inline bool planeFits(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || bytesPerPixel <= 0) return false;
  return width * height * bytesPerPixel <= planeByteLimit().load(std::memory_order_relaxed);
}

// Memory the program can give back when a large allocation fails: the oldest undo steps. The giver
// drops one piece per call and says whether it dropped anything; it gives only on the presentation
// thread, which owns that memory.
using MemoryGiver = bool (*)();
inline std::atomic<MemoryGiver>& memoryGiver() {
  static std::atomic<MemoryGiver> giver{nullptr};
  return giver;
}
inline bool giveBackMemory() {
  MemoryGiver giver = memoryGiver().load();
  return giver && giver();
}

// Runs make, which allocates, again after each piece of memory given back, until it succeeds; when
// nothing is left to give, its bad_alloc goes on to the caller.
template <class F>
auto withMemoryGivenBack(F&& make) -> decltype(make()) {
  for (;;) {
    try {
      return make();
    } catch (const std::bad_alloc&) {
      if (!giveBackMemory()) throw;
    }
  }
}

// Allocation that reports failure as null instead of throwing.
inline Plane8 newPlane8(std::size_t samples, std::uint8_t fill = 0) {
  try {
    return withMemoryGivenBack([&] {
      auto p = std::make_shared<Bytes>();
      p->reserve(samples);
      pf::adviseHugePages(p->data(), samples);
      p->resize(samples, fill);
      return p;
    });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
inline Plane16 newPlane16(std::size_t samples, std::uint16_t fill = 0) {
  try {
    return withMemoryGivenBack([&] {
      auto p = std::make_shared<Words>();
      p->reserve(samples);
      pf::adviseHugePages(p->data(), samples * sizeof(std::uint16_t));
      p->resize(samples, fill);
      return p;
    });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// A copy in memory advised for huge pages: a plane-sized copy otherwise spends most of its time
// faulting in small pages.
template <class T>
std::shared_ptr<std::vector<T>> copyOfSamplesOnce(const std::vector<T>& from) {
  auto p = std::make_shared<std::vector<T>>();
  p->reserve(from.size());
  pf::adviseHugePages(p->data(), from.size() * sizeof(T));
  p->assign(from.begin(), from.end());
  return p;
}
// The same with memory given back when it does not fit; throws bad_alloc when even that is not enough.
template <class T>
std::shared_ptr<std::vector<T>> copyOfSamples(const std::vector<T>& from) {
  return withMemoryGivenBack([&] { return copyOfSamplesOnce(from); });
}
inline Plane8 copyPlane(const Plane8& p) { return p ? copyOfSamples(*p) : nullptr; }
inline Plane16 copyPlane(const Plane16& p) { return p ? copyOfSamples(*p) : nullptr; }

// Makes the plane this holder's alone before it is changed in place. Memory given back may leave it
// alone already (an undo step let go of it), and then it is not copied at all. Throws bad_alloc when
// the copy cannot be made; the plane is then as it was.
template <class T>
std::vector<T>& mutablePlane(std::shared_ptr<std::vector<T>>& p) {
  withMemoryGivenBack([&] {
    if (p.use_count() > 1) p = copyOfSamplesOnce(*p);
    return 0;
  });
  return *p;
}
inline Bytes& mutable8(Plane8& p) { return mutablePlane(p); }
inline Words& mutable16(Plane16& p) { return mutablePlane(p); }

inline Plane8 greyRamp() {
  auto p = std::make_shared<Bytes>(kPaletteSize);
  for (int i = 0; i < 256; ++i) (*p)[i] = (*p)[256 + i] = (*p)[512 + i] = static_cast<std::uint8_t>(i);
  return p;
}

inline int greyOf(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

// The planes of one image, as they travel between keepers, records and observers.
struct Planes {
  Plane8 raw8, raw24, alpha8, rgb;
  Plane16 raw48, alpha16;

  bool hasColour() const { return raw8 || raw24 || raw48; }
  void clear() { *this = Planes{}; }
};

// Reverses the order of the rows of a plane of `width` samples per row, in place.
template <class T>
void turnRows(std::vector<T>& plane, int width, int height, int samplesPerPixel) {
  std::size_t row = static_cast<std::size_t>(width) * samplesPerPixel;
  if (plane.size() < row * static_cast<std::size_t>(height)) return;
  std::vector<T> spare(row);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    T* a = plane.data() + row * static_cast<std::size_t>(top);
    T* b = plane.data() + row * static_cast<std::size_t>(bottom);
    std::memcpy(spare.data(), a, row * sizeof(T));
    std::memcpy(a, b, row * sizeof(T));
    std::memcpy(b, spare.data(), row * sizeof(T));
  }
}

// Turns the rows of the holder's plane. A plane that others hold too is left to them: the turned rows
// go to a buffer of the holder's own in one pass (a copy turned afterwards would touch every byte
// three times). Samples past the last row stay where they are.
template <class T>
void turnPlane(std::shared_ptr<std::vector<T>>& p, int width, int height, int samplesPerPixel) {
  if (!p) return;
  std::size_t row = static_cast<std::size_t>(width) * samplesPerPixel;
  std::size_t rows = static_cast<std::size_t>(height);
  if (p.use_count() == 1 || p->size() < row * rows) {
    if (p.use_count() > 1) p = std::make_shared<std::vector<T>>(*p);
    turnRows(*p, width, height, samplesPerPixel);
    return;
  }
  auto turned = std::make_shared<std::vector<T>>();
  turned->reserve(p->size());
  pf::adviseHugePages(turned->data(), p->size() * sizeof(T));
  for (std::size_t y = rows; y-- > 0;) turned->insert(turned->end(), p->begin() + static_cast<std::ptrdiff_t>(row * y), p->begin() + static_cast<std::ptrdiff_t>(row * (y + 1)));
  turned->insert(turned->end(), p->begin() + static_cast<std::ptrdiff_t>(row * rows), p->end());
  p = std::move(turned);
}

inline void turnAllRows(Planes& p, int width, int height) {
  turnPlane(p.raw8, width, height, 1);
  turnPlane(p.raw24, width, height, 3);
  turnPlane(p.raw48, width, height, 3);
  turnPlane(p.alpha8, width, height, 1);
  turnPlane(p.alpha16, width, height, 1);
}

}  // namespace k5
