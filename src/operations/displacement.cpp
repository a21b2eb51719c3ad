/*
 * Copies, averages or blackens destination pixels by looking up their source pixels in three maps
 * kept in the task's cache slots. newFxMaps allocates the maps, a builder fills them, and
 * copy_fx_data or zero_fx_data then runs apply, which picks the pixel format. From there applyMaps
 * selects the entries whose key lies in the rectangle and hands them to a Writer, while
 * meanOverImage takes averaging over the whole image. The threads share the maps and note what
 * they wrote in per-row Bounds, which are merged afterwards into the task's result rectangle.
 */
#include "operations/displacement.h"

#include <algorithm>
#include <any>
#include <climits>
#include <new>

#include "image/parallel_rows.h"
#include "platform/os/memory.h"

namespace k5 {

namespace {

std::shared_ptr<FxMap>* slotMap(OperationTask& t, std::size_t k) {
  // The pointer form of any_cast gives null for an empty slot or one holding another type, where
  // the reference form would throw. fxMaps relies on this to test the slots.
  return std::any_cast<std::shared_ptr<FxMap>>(&t.caches[k]);
}

std::shared_ptr<FxMap> newMap(int w, int h) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  auto m = std::make_shared<FxMap>();
  // Plain new leaves the entries uninitialised, so whoever asks for a map must fill it or guard
  // its reads.
  m->entries.reset(new std::int32_t[n]);
  m->w = w, m->h = h;
  pf::adviseHugePages(m->entries.get(), n * sizeof(std::int32_t));
  return m;
}

// The pixels a run wrote, in destination coordinates.
struct Bounds {
  // The inverted extremes mean "nothing yet": the first add replaces all four, and any() stays
  // false until then.
  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  bool any() const { return x2 >= x1; }
  void add(int x, int y) {
    x1 = std::min(x1, x), x2 = std::max(x2, x);
    y1 = std::min(y1, y), y2 = std::max(y2, y);
  }
  void merge(const Bounds& b) {
    // An empty b must be skipped, since adding its INT_MAX corner would push x2 and y2 to INT_MAX.
    if (!b.any()) return;
    add(b.x1, b.y1);
    add(b.x2, b.y2);
  }
};

enum class Fill { Copy, Mean, Zero };

// Writes destination i (at (x, y)) from the source pixel its entry names.
template <class T, std::size_t Spp, Fill F>
struct Writer {
  const T* src;
  T* out;
  const std::int32_t* index;
  int w, h;
  // For Copy and Mean, index[i] must not be negative, because it is used as an offset unchecked;
  // both paths of applyMaps drop such entries first. Reads come from src and index, so the order
  // in which destinations are written does not matter.
  void operator()(std::size_t i, int x, int y) const {
    T* o = out + i * Spp;
    if constexpr (F == Fill::Zero) {
      for (std::size_t c = 0; c < Spp; ++c) o[c] = 0;
    } else if constexpr (F == Fill::Copy) {
      const T* p = src + static_cast<std::size_t>(index[i]) * Spp;
      for (std::size_t c = 0; c < Spp; ++c) o[c] = p[c];
    } else {
      const T* p = src + static_cast<std::size_t>(index[i]) * 3;
      // The pixel's own source is counted from the start, so n runs from 1 to 5 and the division
      // is always defined. Five 16-bit samples reach at most 327675, well within an int.
      int sum0 = p[0], sum1 = p[1], sum2 = p[2], n = 1;
      auto add = [&](std::int32_t s) {
        if (s < 0) return;
        const T* q = src + static_cast<std::size_t>(s) * 3;
        sum0 += q[0], sum1 += q[1], sum2 += q[2], ++n;
      };
      const std::size_t row = static_cast<std::size_t>(w);
      // The neighbours are those of the destination, and their sources may lie far apart in the
      // picture. The edge tests keep a pixel in column 0 from taking the last pixel of the row
      // before it as its neighbour.
      if (x >= 1) add(index[i - 1]);
      if (x < w - 1) add(index[i + 1]);
      if (y > 0) add(index[i - row]);
      if (y < h - 1) add(index[i + row]);
      o[0] = static_cast<T>(sum0 / n);
      o[1] = static_cast<T>(sum1 / n);
      o[2] = static_cast<T>(sum2 / n);
    }
  }
};

// The destinations sorted by the row of their key, built on the task's cores in bands of
// destination rows; within each key row they stay in ascending order.
void buildKeyRows(FxMap& index, const std::int32_t* keyRow, int w, int h, int threads) {
  const std::int32_t* fx = index.entries.get();
  // The cap of 64 bands limits the counters, which take one int per band and key row; the cap of h
  // gives each band at least one row.
  const int bands = std::clamp(threads > 0 ? threads : coreCount(), 1, std::min(h, 64));
  const std::size_t rows = static_cast<std::size_t>(h);
  std::vector<std::int32_t> at(static_cast<std::size_t>(bands) * rows, 0);
  auto bandRows = [&](int b, int& first, int& last) {
    // The product is taken in long long so that it cannot overflow. A band ends just before the
    // next one starts: h = 10 in 4 bands gives rows 0–1, 2–4, 5–6 and 7–9.
    first = static_cast<int>(static_cast<long long>(h) * b / bands);
    last = static_cast<int>(static_cast<long long>(h) * (b + 1) / bands) - 1;
  };
  auto eachEntry = [&](int b, auto fn) {
    int first = 0, last = 0;
    bandRows(b, first, last);
    const std::size_t from = static_cast<std::size_t>(first) * static_cast<std::size_t>(w);
    const std::size_t to = static_cast<std::size_t>(last + 1) * static_cast<std::size_t>(w);
    for (std::size_t i = from; i < to; ++i)
      if (fx[i] >= 0) fn(i, static_cast<std::size_t>(keyRow[i]));
  };
  // First pass: each band counts its entries per key row in its own stretch of the table, so no
  // locking is needed.
  parallelRows(0, bands - 1, bands, 1, [&](int b0, int b1) {
    for (int b = b0; b <= b1; ++b) {
      std::int32_t* count = at.data() + static_cast<std::size_t>(b) * rows;
      eachEntry(b, [&](std::size_t, std::size_t ky) { ++count[ky]; });
    }
  });
  index.keyRowStart.assign(rows + 1, 0);
  std::int32_t running = 0;
  for (std::size_t ky = 0; ky < rows; ++ky) {
    index.keyRowStart[ky] = running;
    // Turns the counts into write positions, band after band within a key row. If key row 0 has 2
    // entries from band 0 and 3 from band 1, they start at 0 and 2, and key row 1 starts at 5.
    for (int b = 0; b < bands; ++b) {
      std::int32_t& c = at[static_cast<std::size_t>(b) * rows + ky];
      const std::int32_t n = c;
      c = running;
      running += n;
    }
  }
  index.keyRowStart[rows] = running;
  // Column order is left for later: applyMaps sorts a key row when a run first reaches it.
  index.keyRowSorted.assign(rows, 0);
  index.byKeyRow.resize(static_cast<std::size_t>(running));
  std::int32_t* sorted = index.byKeyRow.data();
  // Second pass: it must use the same bands as the count, since each band fills exactly the ranges
  // reserved for it. Walking i upwards is what keeps a key row's destinations ascending.
  parallelRows(0, bands - 1, bands, 1, [&](int b0, int b1) {
    for (int b = b0; b <= b1; ++b) {
      std::int32_t* next = at.data() + static_cast<std::size_t>(b) * rows;
      eachEntry(b, [&](std::size_t i, std::size_t ky) { sorted[next[ky]++] = static_cast<std::int32_t>(i); });
    }
  });
}

// A key row's destinations in the order of their key column (a counting sort over the columns).
void sortByKeyColumn(std::int32_t* entries, std::size_t n, const std::int32_t* keyX, int w, std::vector<std::int32_t>& count,
                     std::vector<std::int32_t>& scratch) {
  count.assign(static_cast<std::size_t>(w) + 1, 0);
  // Counting one place too high makes count[x] the start of column x after the running sum.
  // Columns 2, 0, 2 with w = 3 give 0, 1, 1, 3, so the entries go to places 1, 0 and 2.
  for (std::size_t k = 0; k < n; ++k) ++count[static_cast<std::size_t>(keyX[entries[k]]) + 1];
  for (int x = 0; x < w; ++x) count[static_cast<std::size_t>(x) + 1] += count[static_cast<std::size_t>(x)];
  scratch.resize(n);
  for (std::size_t k = 0; k < n; ++k) scratch[static_cast<std::size_t>(count[static_cast<std::size_t>(keyX[entries[k]])]++)] = entries[k];
  std::copy(scratch.begin(), scratch.end(), entries);
}

// Every selected destination through the writer: by a pass over the maps' rows, or, for a run that
// covers a few rows of keys, through the key-row index.
template <class Write>
void applyMaps(OperationTask& t, const TaskRectangle& r, const Write& write) {
  const FxMaps m = fxMaps(t);
  const int w = m.w, h = m.h;
  const int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  std::vector<Bounds> bounds(static_cast<std::size_t>(h));
  const bool whole = coversImage(r);
  // The index pays off when the rectangle spans at most a quarter of the rows, 25 of 100 for
  // example. Pictures under 4 rows high always take the full pass, as h / 4 is 0.
  if (!whole && (y2 - y1 + 1) <= h / 4) {
    FxMap& index = **slotMap(t, 0);
    // The length of keyRowStart doubles as the mark that the index exists. It is stored with the
    // map in slot 0, so later runs on the same maps reuse it.
    if (index.keyRowStart.size() != static_cast<std::size_t>(h) + 1) buildKeyRows(index, m.y, w, h, t.threads);
    const std::int32_t* start = index.keyRowStart.data();
    std::int32_t* byKey = index.byKeyRow.data();
    std::uint8_t* sorted = index.keyRowSorted.data();
    // A band of fewer entries than this costs more to hand to a thread than to go through.
    const std::int32_t entries = start[y2 + 1] - start[y1];
    const int cores = t.threads > 0 ? t.threads : coreCount();
    // One band per 262144 entries: a million entries give 3 bands, and fewer than 524288 stay in
    // one.
    const int bands = std::clamp(entries >> 18, 1, cores);
    parallelRows(y1, y2, bands, 1, [&, write](int first, int last) {
      const Write put = write;
      std::vector<std::int32_t> count, scratch;
      for (int ky = first; ky <= last; ++ky) {
        // Here the bounds are kept per key row, although the coordinates added are destinations. A
        // key row belongs to one band, so its bounds, its entries and its sorted flag are changed
        // without locks.
        Bounds& b = bounds[static_cast<std::size_t>(ky)];
        std::int32_t* row = byKey + start[ky];
        std::int32_t* end = byKey + start[ky + 1];
        if (!sorted[ky]) {
          sortByKeyColumn(row, static_cast<std::size_t>(end - row), m.x, w, count, scratch);
          sorted[ky] = 1;
        }
        // The binary search needs the column order made just above; it finds the first key at or
        // right of x1, and the loop stops past x2.
        std::int32_t* k = std::lower_bound(row, end, x1, [&](std::int32_t i, int x) { return m.x[i] < x; });
        for (; k < end && m.x[*k] <= x2; ++k) {
          const std::size_t i = static_cast<std::size_t>(*k);
          // Recovers the position from the index: with w = 640, i = 1290 is row 2, column 10.
          const int y = static_cast<int>(i / static_cast<std::size_t>(w));
          const int x = static_cast<int>(i - static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
          put(i, x, y);
          b.add(x, y);
        }
      }
    });
  } else {
    // A run over the whole image selects every entry: the keys lie inside the image.
    forRows(t, 0, h - 1, [&, write](int first, int last) {
      const Write put = write;
      const std::int32_t* const index = m.index;
      const std::int32_t* const keyX = m.x;
      const std::int32_t* const keyY = m.y;
      for (int y = first; y <= last; ++y) {
        Bounds& b = bounds[static_cast<std::size_t>(y)];
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        int lo = INT_MAX, hi = INT_MIN;
        for (int x = 0; x < w; ++x) {
          const std::size_t i = row + static_cast<std::size_t>(x);
          // This test comes before the keys are read, because fx_x and fx_y are uninitialised
          // where no entry was set.
          if (index[i] < 0) continue;
          if (!whole && (keyX[i] < x1 || keyX[i] > x2 || keyY[i] < y1 || keyY[i] > y2)) continue;
          put(i, x, y);
          lo = std::min(lo, x), hi = std::max(hi, x);
        }
        // The leftmost and rightmost pixels are enough to describe the row, which saves updating
        // the bounds at every pixel.
        if (hi >= lo) b.add(lo, y), b.add(hi, y);
      }
    });
  }
  Bounds all;
  for (const Bounds& b : bounds) all.merge(b);
  if (all.any()) t.result = widenedTo(t.result, all.x1, all.y1, all.x2, all.y2);
}

// The mean over the whole image, the same sums as Writer's: each row's sources are gathered once
// into a rolling window of three rows, so every source pixel is fetched once instead of five times
// (the fetches are what costs: the sources lie anywhere in the picture).
template <class T>
void meanOverImage(OperationTask& t, const FxMaps& m, const T* src, T* out) {
  const int w = m.w, h = m.h;
  const std::size_t wide = static_cast<std::size_t>(w);
  // Quotients by 1 … 5 of 8-bit sums from a table.
  std::vector<std::uint8_t> quotients;
  if constexpr (sizeof(T) == 1) {
    // One row of 1276 quotients per divisor, for sums 0 to 1275; row 0 is never read because n
    // starts at 1. For n = 3 and sum 52, place 3880 holds 17.
    quotients.resize(6 * 1276);
    for (int n = 1; n <= 5; ++n)
      for (int s = 0; s <= 5 * 255; ++s) quotients[static_cast<std::size_t>(n * 1276 + s)] = static_cast<std::uint8_t>(s / n);
  }
  const std::uint8_t* quotient = quotients.data();
  std::vector<Bounds> bounds(static_cast<std::size_t>(h));
  forRows(t, 0, h - 1, [&, src, out, quotient](int first, int last) {
    (void)quotient;  // 16-bit samples divide without the table
    const std::int32_t* const index = m.index;
    std::vector<std::int32_t> buffer(3 * wide * 4);
    // Per gathered row: three samples and a flag (the flag 0 where the destination has no source).
    std::int32_t* rows[3] = {buffer.data(), buffer.data() + wide * 4, buffer.data() + 2 * wide * 4};
    auto gather = [&](int y, std::int32_t* g) {
      const std::int32_t* at = index + static_cast<std::size_t>(y) * wide;
      for (std::size_t x = 0; x < wide; ++x, g += 4) {
        const std::int32_t s = at[x];
        if (s < 0) {
          // The old samples stay in the buffer, so the flag must be tested before they are used.
          g[3] = 0;
          continue;
        }
        const T* p = src + static_cast<std::size_t>(s) * 3;
        g[0] = p[0], g[1] = p[1], g[2] = p[2], g[3] = 1;
      }
    };
    // A band gathers the row before its first one itself, even though another band owns it, so
    // bands need nothing from each other.
    if (first > 0) gather(first - 1, rows[0]);
    gather(first, rows[1]);
    for (int y = first; y <= last; ++y) {
      if (y < h - 1) gather(y + 1, rows[2]);
      // At the first row of the image rows[0] was never gathered, and at the last one rows[2] is
      // stale; the null pointers keep both out of the sums.
      const std::int32_t* below = y > 0 ? rows[0] : nullptr;
      const std::int32_t* here = rows[1];
      const std::int32_t* above = y < h - 1 ? rows[2] : nullptr;
      T* o = out + static_cast<std::size_t>(y) * wide * 3;
      int lo = INT_MAX, hi = INT_MIN;
      for (int x = 0; x < w; ++x) {
        const std::int32_t* g = here + static_cast<std::size_t>(x) * 4;
        if (!g[3]) continue;
        std::int32_t s0 = g[0], s1 = g[1], s2 = g[2], n = 1;
        auto add = [&](const std::int32_t* q) {
          if (!q[3]) return;
          s0 += q[0], s1 += q[1], s2 += q[2], ++n;
        };
        if (x >= 1) add(g - 4);
        if (x < w - 1) add(g + 4);
        if (below) add(below + static_cast<std::size_t>(x) * 4);
        if (above) add(above + static_cast<std::size_t>(x) * 4);
        T* p = o + static_cast<std::size_t>(x) * 3;
        if constexpr (sizeof(T) == 1) {
          const std::uint8_t* q = quotient + n * 1276;
          p[0] = q[s0], p[1] = q[s1], p[2] = q[s2];
        } else {
          p[0] = static_cast<T>(s0 / n), p[1] = static_cast<T>(s1 / n), p[2] = static_cast<T>(s2 / n);
        }
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
      if (hi >= lo) bounds[static_cast<std::size_t>(y)].add(lo, y), bounds[static_cast<std::size_t>(y)].add(hi, y);
      // The current row becomes the previous one and the next becomes current, while the oldest
      // buffer moves to the end to be overwritten by the next gather.
      std::rotate(rows, rows + 1, rows + 3);
    }
  });
  Bounds all;
  for (const Bounds& b : bounds) all.merge(b);
  if (all.any()) t.result = widenedTo(t.result, all.x1, all.y1, all.x2, all.y2);
}

template <Fill F>
void apply(OperationTask& t, const TaskRectangle& r) {
  if (!fxMaps(t)) return;
  const FxMaps m = fxMaps(t);
  switch (takeSourceDepth(t, Rewrite::Part)) {
    case Depth::Indexed8: {
      const std::uint8_t* in = sourceIndices(t);
      std::uint8_t* out = writableIndices(t, Rewrite::Part);
      // Indices mean the source's colours.
      copyPalette(t);
      // Mean falls back to Copy here, as the average of two palette indices could name an
      // unrelated colour.
      applyMaps(t, r, Writer<std::uint8_t, 1, F == Fill::Zero ? Fill::Zero : Fill::Copy>{in, out, m.index, m.w, m.h});
      break;
    }
    case Depth::Rgb24: {
      const std::uint8_t* in = sourceRgb24(t);
      std::uint8_t* out = writableRgb24(t, Rewrite::Part);
      if (F == Fill::Mean && coversImage(r))
        meanOverImage(t, m, in, out);
      else
        applyMaps(t, r, Writer<std::uint8_t, 3, F>{in, out, m.index, m.w, m.h});
      break;
    }
    case Depth::Rgb48: {
      const std::uint16_t* in = sourceRgb48(t);
      std::uint16_t* out = writableRgb48(t, Rewrite::Part);
      if (F == Fill::Mean && coversImage(r))
        meanOverImage(t, m, in, out);
      else
        applyMaps(t, r, Writer<std::uint16_t, 3, F>{in, out, m.index, m.w, m.h});
      break;
    }
  }
}

}  // namespace

FxMaps fxMaps(OperationTask& t) {
  const std::size_t n = pixelCount(t);
  FxMaps m;
  std::int32_t* planes[3] = {};
  for (std::size_t k = 0; k < 3; ++k) {
    auto* slot = slotMap(t, k);
    // One missing slot or one map of another size rejects the whole set, and the empty result
    // makes displaceWith build the maps again.
    if (!slot || !*slot || n == 0 || (*slot)->w != t.task.width || (*slot)->h != t.task.height) return {};
    planes[k] = (*slot)->entries.get();
  }
  m.index = planes[0], m.x = planes[1], m.y = planes[2];
  m.w = t.task.width, m.h = t.task.height;
  return m;
}

FxMaps newFxMaps(OperationTask& t) {
  const std::size_t n = pixelCount(t);
  // A source index must fit an int32 entry.
  if (n == 0 || n > static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  // The task lets go of its old maps before the new ones are allocated, so it need not hold both
  // sets at once.
  t.caches = {};
  const int w = t.task.width, h = t.task.height;
  std::shared_ptr<FxMap> index = newMap(w, h), x = newMap(w, h), y = newMap(w, h);
  std::int32_t* entries = index->entries.get();
  const std::size_t row = static_cast<std::size_t>(w);
  // Only the index map is filled: −1 there marks the entry as absent, whatever the key maps
  // contain.
  forRows(t, 0, h - 1, [=](int first, int last) {
    std::fill(entries + static_cast<std::size_t>(first) * row, entries + static_cast<std::size_t>(last + 1) * row, -1);
  });
  t.caches[0] = index;
  t.caches[1] = x;
  t.caches[2] = y;
  return fxMaps(t);
}

void copy_fx_data(OperationTask& t, const TaskRectangle& r) {
  if (t.interpolation == 1)
    apply<Fill::Copy>(t, r);
  else
    apply<Fill::Mean>(t, r);
}

void zero_fx_data(OperationTask& t, const TaskRectangle& r) { apply<Fill::Zero>(t, r); }

void forCostlyRows(const OperationTask& t, int y1, int y2, const std::function<void(int, int)>& body) {
  constexpr int kPixelsPerBand = 2048;
  // Converts 2048 pixels into rows: a width of 100 gives 20 rows, and a width of 4000 gives 0,
  // which is raised to 1. The inner max avoids dividing by zero.
  parallelRows(y1, y2, t.threads, std::max(1, kPixelsPerBand / std::max(1, t.task.width)), body);
}

}  // namespace k5
