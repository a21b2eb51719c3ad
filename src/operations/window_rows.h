#pragma once
// What the neighbourhood filters share (rank.cpp, edge_statistics.cpp, neighbourhood.cpp): the
// clipping of a square window to the image, the rows of per-row values one band of rows keeps for
// the 2k + 1 rows a window spans, the grey levels those rows hold, and a band loop that may allocate.
//
// A window of half-size k around (x, y) covers the plane rows y − k … y + k and the columns
// x − k … x + k, visited row by row in ascending plane-row order and, within a row, in ascending
// column order ("scan order"); positions outside the image are left out.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "operations/frame.h"

// The row loops written to be vectorised get a clone for the machine's wider vector unit where it
// has one (chosen when the program starts).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define K5_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define K5_ROW_CLONES
#endif

namespace k5::window {

// The inclusive range c − k … c + k cut to 0 … size − 1.
struct Range {
  int lo, hi;
  int count() const { return hi - lo + 1; }
};
inline Range around(int c, int k, int size) { return {std::max(c - k, 0), std::min(c + k, size - 1)}; }

// The rectangle widened by k on every side and clipped to the image.
inline TaskRectangle widened(const TaskRectangle& r, int k) {
  TaskRectangle out = r;
  out.x1 = std::max(r.x1 - k, 0);
  out.y1 = std::max(r.y1 - k, 0);
  out.x2 = std::min(r.x2 + k, r.width - 1);
  out.y2 = std::min(r.y2 + k, r.height - 1);
  return out;
}

// The size field of a window filter brought to a half-size: sizes are 1 … 31 (the table clamps
// them; a routine called with another value clamps it the same way).
inline int halfOf(int size) { return std::clamp(size, 1, 31) / 2; }

// forRows for bodies that allocate their own buffers: a band that runs out of memory stops, the
// others finish, and the caller's thread then throws std::bad_alloc (a band on a thread of its own
// must not let an exception out).
template <class Body>
void forBands(const OperationTask& t, int y1, int y2, Body body) {
  std::atomic<bool> failed{false};
  forRows(t, y1, y2, [&](int first, int last) {
    try {
      body(first, last);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  if (failed) throw std::bad_alloc();
}

// Values of whole rows that the windows of one band read: row y lives in slot y mod (2k + 1) and is
// made by fill(y, row) the first time it is asked for, so each row of the band and of its margin is
// made once while the band walks upwards.
template <class T>
class RowRing {
 public:
  RowRing(int k, std::size_t length)
      : slots_(2 * k + 1), length_(length), values_(static_cast<std::size_t>(slots_) * length), rowOf_(slots_, -1) {}

  template <class Fill>
  const T* row(int y, Fill&& fill) {
    const int slot = y % slots_;
    T* values = values_.data() + static_cast<std::size_t>(slot) * length_;
    if (rowOf_[static_cast<std::size_t>(slot)] != y) {
      fill(y, values);
      rowOf_[static_cast<std::size_t>(slot)] = y;
    }
    return values;
  }

 private:
  int slots_;
  std::size_t length_;
  std::vector<T> values_;
  std::vector<int> rowOf_;
};

// Grey levels as the filters compare them. Minimum, Maximum, Enhance and Diffuse take 48-bit pixels
// by the high bytes of their samples (always 0 … 255); the others by the samples as stored
// (0 … 65535 at 48 bits).
enum class Grey { HighBytes, Samples };

template <Grey G, class S>
inline int greyOf(const S* p) {
  if constexpr (sizeof(S) == 1)
    return grey8(p[0], p[1], p[2]);
  else if constexpr (G == Grey::HighBytes)
    return greyOfHighBytes(p);
  else
    return grey16(p);
}

// The grey levels of the columns lo … hi of plane row y into out[0 … hi − lo].
template <Grey G, class S, class T>
inline void greyRow(const S* plane, int w, int y, int lo, int hi, T* out) {
  const S* p = plane + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(lo)) * 3;
  for (int x = lo; x <= hi; ++x, p += 3) out[x - lo] = static_cast<T>(greyOf<G>(p));
}

// The index of pixel (x, y)'s first sample in a colour plane w pixels wide.
inline std::size_t at(int w, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
}

}  // namespace k5::window
