#pragma once
// The displacement engine: the geometric effects ("Swirl", "Waves", "Laid Print", …) decide for every
// destination pixel which source pixel it shows. That decision costs square roots and trigonometry
// but depends only on the arguments and the image size, so it is made once per binding and kept as
// three maps; every run, and every later run caused by a change of the source, only copies pixels
// through them.
//
// The maps are int32, one entry per destination pixel (index i = y·w + x, row 0 at the bottom), in the
// task's three cache slots:
//   slot 0  fx_index  the sample index s = v·w + u of the source pixel (u, v) that i shows, or −1
//   slot 1  fx_x      the column of the entry's key position
//   slot 2  fx_y      the row of the entry's key position
// The key position is the source pixel's (u, v) or the destination's own (x, y), as each builder
// says: a run for a changed rectangle redoes exactly the entries whose key lies in it. Every key and
// every source an entry holds lies inside the image. Entries that stay −1 are never written: such a
// pixel keeps what the working keeper held.
//
// The slots travel with the task and come back to the image user only for the binding they were
// built under (image_user::deliver), so a rebinding while a task runs never frees maps under it.
//
// The builder protocol (displaceWith): when the task holds no maps, make them (every fx_index −1,
// fx_x and fx_y uninitialised) and compute the entries; then apply the task's rectangle with
// copy_fx_data, or zero_fx_data where the effect blackens.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "operations/frame.h"

namespace k5 {

// One map of w·h entries. The fx_index map also keeps, once a run needed it, its destinations sorted
// by the row of their key position, and a key row's destinations by the key's column once a run
// met that row, so that a run for a small rectangle visits only the entries it selects.
struct FxMap {
  std::unique_ptr<std::int32_t[]> entries;
  int w = 0, h = 0;
  std::vector<std::int32_t> keyRowStart;  // h + 1 offsets into byKeyRow
  std::vector<std::int32_t> byKeyRow;     // destination indices, key row by key row
  std::vector<std::uint8_t> keyRowSorted;  // 1 where a key row's destinations are in key column order
};

// The task's three maps as the builders write them.
struct FxMaps {
  std::int32_t* index = nullptr;
  std::int32_t* x = nullptr;
  std::int32_t* y = nullptr;
  int w = 0, h = 0;
  explicit operator bool() const { return index != nullptr; }
  // Destination i shows the source pixel (u, v); (keyX, keyY) decides when it is redone.
  void set(std::size_t i, int u, int v, int keyX, int keyY) const {
    index[i] = v * w + u;
    x[i] = keyX;
    y[i] = keyY;
  }
};

enum class KeyPosition { Source, Destination };

// The task's maps, or none when its slots hold no maps of the task's size.
FxMaps fxMaps(OperationTask& t);
// Makes the task's three maps anew, every fx_index entry −1. Throws std::bad_alloc when they cannot
// be had (the task then ends with "not enough memory").
FxMaps newFxMaps(OperationTask& t);

// Copies through the maps every destination whose key position lies in the rectangle r (inclusive):
// the working keeper first takes the source's depth; an 8-bit source is copied index for index (with
// its palette); at 24 and 48 bits interpolation 1 copies the source pixel, any other value writes the
// truncated mean of it and of the sources of the destination's four neighbours that have one. The
// result rectangle widens to every pixel written.
void copy_fx_data(OperationTask& t, const TaskRectangle& r);
// The same selection, writing zero (index 0, black) instead.
void zero_fx_data(OperationTask& t, const TaskRectangle& r);

template <class Build>
void displaceWith(OperationTask& t, Build&& build, bool zero = false) {
  if (!fxMaps(t)) {
    FxMaps maps = newFxMaps(t);
    build(maps);
  }
  if (zero)
    zero_fx_data(t, t.task);
  else
    copy_fx_data(t, t.task);
}

// Bands of rows for work whose every pixel costs trigonometry: smaller bands than forRows takes, so
// that even a small picture spreads over the cores. The bands must be independent, as for forRows.
void forCostlyRows(const OperationTask& t, int y1, int y2, const std::function<void(int first, int last)>& body);

// A real position truncated toward zero, when it is finite and within ±2³⁰ (else no entry).
inline bool truncatedPosition(double v, int& out) {
  constexpr double kLimit = 1073741824.0;
  if (!(v > -kLimit && v < kLimit)) return false;
  out = static_cast<int>(v);
  return true;
}

// Builds the entries of the destinations in the region (rows y1..y2, columns x1..x2) on the task's
// cores: rule(x, y, u, v) says whether destination (x, y) shows a source pixel, and which. A source
// outside the image gets no entry.
template <class Rule>
void mapDestinations(const OperationTask& t, const FxMaps& maps, const TaskRectangle& region, KeyPosition key,
                     Rule rule) {
  const int x1 = region.x1, x2 = region.x2;
  forCostlyRows(t, region.y1, region.y2, [=](int first, int last) {
    const Rule source = rule;
    const FxMaps m = maps;
    for (int y = first; y <= last; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m.w);
      for (int x = x1; x <= x2; ++x) {
        int u = 0, v = 0;
        if (!source(x, y, u, v) || u < 0 || u >= m.w || v < 0 || v >= m.h) continue;
        if (key == KeyPosition::Source)
          m.set(row + static_cast<std::size_t>(x), u, v, u, v);
        else
          m.set(row + static_cast<std::size_t>(x), u, v, x, y);
      }
    }
  });
}

}  // namespace k5
