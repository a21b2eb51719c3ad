#pragma once
// The frame every procedural pattern is drawn in, and the pieces the pattern families share.
//
// A pattern reads no pixel of its source: it draws a new 24-bit picture of the source's size from
// its fields and its seed. renderPattern runs the steps every pattern shares around the pattern's
// own drawing:
//
//   1. Only a request that starts at row 0 renders, and then the whole picture whatever the rest of
//      the rectangle says. Any other request returns at once and touches nothing: the working
//      keeper keeps the last full picture and the engine hands the requested rows of it on.
//   2. The task's own generator (OperationTask::random, a Random15) is seeded with field 1, so the
//      same fields and size give the same picture on every run, machine and core count.
//   3. Planes: the working keeper gets a 24-bit plane of w·h pixels. A new plane starts black (for
//      the patterns that clear it and for those that draw over it alike). The 8-bit plane and its
//      palette are dropped, and so is a 48-bit plane: the engine hands every plane of the working
//      keeper to the target, where a stale 48-bit picture would show instead of the pattern.
//   4. Ground::Cleared clears the plane to black; Ground::Kept draws over what it holds (at the
//      first run a copy of a 24-bit source's picture, later the previous result).
//   5. The pattern's draw function.
//   6. Opacity::MadeFull drops the 16-bit opacity plane and makes the 8-bit one fully opaque;
//      Opacity::Kept leaves both as the working keeper received them.
//
// Drawing. Pattern coordinates are buffer coordinates: column x from 0 to w − 1, row y from 0 to
// h − 1, row 0 first in memory (the bottom row of the picture), pixel (x, y) at byte 3·(y·w + x).
// Elements wrap around the edges with a true modulo (wrapTo), so no centre, however far outside,
// addresses a byte outside the buffer.
//
// Random numbers: rand() of the patterns' definitions is t.random.next() (0 … 32767), drawn in the
// order each pattern defines, since that order fixes the picture of a seed. Sums such as
// rand() + offset are taken in 64 bits, where no field value overflows.
//
// Arithmetic: reals are single precision where a value is stored as one, the intermediate
// arithmetic is double, real to int truncates toward zero (truncated, saturating), and a byte stored
// without a clamp keeps the low 8 bits (lowByte). π is 3.1415926, 2π 6.2831852.
//
// Parallel drawing. Most elements mix by maximum: each byte ends as the largest value any element
// gives it, whatever the order the elements were drawn in, as long as no value wraps (a factor above
// 1.0 stores the low bits of a value over 255, which is no maximum). drawElements draws the random
// numbers of a batch of elements in order on one thread, then draws the batch in row bands on the
// task's cores, each band changing only its own rows (DrawTarget); a batch holding an element that
// does not commute with the others (a blend, an overwrite, a wrapped value) is drawn in order on the
// whole picture instead. Either way the bytes are the same for every number of cores.
//
// A pattern family (patterns/<family>.cpp) writes each routine as
//   renderPattern(t, seed, Ground::…, Opacity::…, [&](OperationTask& t, const PatternCanvas& c) {…});
// and draws inside it pixel by pixel, in row bands (drawInBands) where its rows are independent, or
// element by element (drawElements); the element drawers are in element_drawers.h. Its install
// function goes into families.h and install.cpp, its cases into the tests' plain references and into
// bench/patterns_vs_tools.sh with patterns_bench.cpp.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "operations/frame.h"
#include "operations/routines.h"

namespace k5 {

// --- The frame ------------------------------------------------------------------------------------

enum class Ground { Cleared, Kept };
enum class Opacity { MadeFull, Kept };

// A 24-bit buffer of w·h pixels, three bytes each (red, green, blue), row 0 first.
struct PatternCanvas {
  std::uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  std::uint8_t* at(int x, int y) const {
    return pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
  }
};

using PatternDraw = std::function<void(OperationTask& t, const PatternCanvas& canvas)>;

// Frame steps 1 to 6 around draw (step 5). Returns false, having touched nothing, for a request that
// does not start at row 0. A plane that cannot be had throws std::bad_alloc (the task then fails
// with "not enough memory" and the target keeps its picture).
bool renderPattern(OperationTask& t, int seed, Ground ground, Opacity opacity, const PatternDraw& draw);

// --- Addressing -----------------------------------------------------------------------------------

// c brought into 0 … n − 1 by a true modulo (n ≥ 1). Inside the definitions' contract this is their
// (c + k·n) mod n; outside it, it still never leaves the buffer.
inline int wrapTo(std::int64_t c, int n) {
  const std::int64_t m = c % n;
  return static_cast<int>(m < 0 ? m + n : m);
}

// The same, quicker for a c that mostly lies inside already.
inline int wrapNear(std::int64_t c, int n) { return c >= 0 && c < n ? static_cast<int>(c) : wrapTo(c, n); }

// The part of a 24-bit buffer one draw may change: the rows first … last (a band of the whole).
struct DrawTarget {
  std::uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  int firstRow = 0, lastRow = -1;

  static DrawTarget whole(std::uint8_t* pixels, int w, int h) { return {pixels, w, h, 0, h - 1}; }
  static DrawTarget whole(const PatternCanvas& c) { return whole(c.pixels, c.w, c.h); }
  bool holdsRow(int row) const { return row >= firstRow && row <= lastRow; }
  std::uint8_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3; }
};

// Calls fn(r, row) for every r of r0 … r1 (unwrapped rows of an element's footprint, in order) whose
// wrapped row wrapTo(r, h) lies in the target's band; row is that wrapped row. The band is found
// without visiting the footprint's other rows.
template <class Fn>
void forRowsInBand(const DrawTarget& t, std::int64_t r0, std::int64_t r1, Fn fn) {
  if (r1 < r0 || t.lastRow < t.firstRow) return;
  const std::int64_t h = t.h;
  if (r1 - r0 + 1 >= h) {  // the footprint wraps onto itself: every row in turn
    for (std::int64_t r = r0; r <= r1; ++r) {
      const int row = wrapTo(r, t.h);
      if (t.holdsRow(row)) fn(r, row);
    }
    return;
  }
  // The footprint covers the wrapped rows q0 … q0 + span − 1, which may pass the last row once.
  const std::int64_t q0 = wrapTo(r0, t.h), span = r1 - r0 + 1;
  auto run = [&](std::int64_t from, std::int64_t to, std::int64_t shift) {  // wrapped rows from … to
    const std::int64_t a = std::max<std::int64_t>(from, t.firstRow), b = std::min<std::int64_t>(to, t.lastRow);
    for (std::int64_t q = a; q <= b; ++q) fn(r0 + (q - q0) + shift, static_cast<int>(q));
  };
  run(q0, std::min(q0 + span - 1, h - 1), 0);
  if (q0 + span - 1 >= h) run(0, q0 + span - 1 - h, h);
}

// Calls fn(c, column) for the columns c0 … c1 (unwrapped) with their wrapped columns, in order.
template <class Fn>
void forColumnsWrapped(int w, std::int64_t c0, std::int64_t c1, Fn fn) {
  if (c1 < c0) return;
  int column = wrapTo(c0, w);
  for (std::int64_t c = c0; c <= c1; ++c) {
    fn(c, column);
    if (++column == w) column = 0;
  }
}

// --- Drawing elements -----------------------------------------------------------------------------

// Calls draw(band) for bands of the canvas's rows on the task's cores and returns when all are done.
void drawInBands(const OperationTask& t, const PatternCanvas& c, const std::function<void(const DrawTarget&)>& draw);

// Whether any of the rows r0 … r1 (unwrapped) lies in the target's band once wrapped.
inline bool bandMeets(const DrawTarget& t, std::int64_t r0, std::int64_t r1) {
  if (r1 < r0) return false;
  if (r1 - r0 + 1 >= t.h) return true;
  const std::int64_t q0 = wrapTo(r0, t.h), q1 = q0 + (r1 - r0);  // q1 may pass the last row once
  if (q0 <= t.lastRow && q1 >= t.firstRow) return true;
  return q1 >= t.h && q1 - t.h >= t.firstRow;
}

// How much memory the elements whose random numbers are drawn before they are drawn in bands may
// take: each batch passes over the whole picture once, so the more the quicker, but a pattern keeps
// within a few MiB beside its planes (the sort in place adds nothing per element).
constexpr std::size_t kElementBatchBytes = std::size_t{4} << 20;

// An order-free batch put in order of wrapped row in place (a bucket sort that swaps each element
// into its row's bucket), on the drawing thread, so that the bands allocate nothing, share the
// sort and walk their elements side by side in memory. rowStart[y] is where the elements of wrapped
// row y begin (rowStart[h] is the batch's size); reach is the furthest any of them reaches.
struct PlacedBatch {
  std::vector<std::uint32_t> rowStart, next;
  std::int64_t reach = 0;

  template <class Element, class Reach>
  void place(std::vector<Element>& batch, int h, Reach reachOf) {
    rowStart.assign(static_cast<std::size_t>(h) + 1, 0);
    reach = 0;
    for (const Element& e : batch) {
      ++rowStart[static_cast<std::size_t>(wrapTo(e.y, h)) + 1];
      reach = std::max<std::int64_t>(reach, reachOf(e));
    }
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) rowStart[y + 1] += rowStart[y];
    next.assign(rowStart.begin(), rowStart.end() - 1);
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
      while (next[y] < rowStart[y + 1]) {
        Element& e = batch[next[y]];
        const std::size_t row = static_cast<std::size_t>(wrapTo(e.y, h));
        if (row == y) {
          ++next[y];
        } else {
          std::swap(e, batch[next[row]++]);
        }
      }
    }
  }

  // Calls fn(e) for every element of the placed batch whose wrapped row lies within reach of the band.
  template <class Element, class Fn>
  void forElementsNear(const DrawTarget& band, const std::vector<Element>& batch, Fn fn) const {
    const std::int64_t h = band.h;
    auto rows = [&](std::int64_t first, std::int64_t last) {  // wrapped rows first … last
      const std::uint32_t end = rowStart[static_cast<std::size_t>(last) + 1];
      for (std::uint32_t k = rowStart[static_cast<std::size_t>(first)]; k < end; ++k) fn(batch[k]);
    };
    const std::int64_t lo = band.firstRow - reach, hi = band.lastRow + reach;
    if (hi - lo + 1 >= h) {
      rows(0, h - 1);
    } else if (lo < 0) {
      rows(lo + h, h - 1);
      rows(0, hi);
    } else if (hi >= h) {
      rows(lo, h - 1);
      rows(0, hi - h);
    } else {
      rows(lo, hi);
    }
  }
};

// Draws count elements. next() draws the random numbers of the next element, in order, and returns
// it; orderFree(e) says whether e mixes by maximum with every other element (no value wraps);
// reach(e) how many rows above and below its row e.y its footprint reaches at most; draw(target, e)
// draws e into the target's rows. See the head comment for the schedule. In an order-free batch each
// band draws the elements that reach it by their wrapped row, so that neighbours share the cache.
template <class Element, class Next, class OrderFree, class Reach, class Draw>
void drawElements(OperationTask& t, const PatternCanvas& c, std::int64_t count, Next next, OrderFree orderFree,
                  Reach reach, Draw draw) {
  const std::size_t batchSize = std::max<std::size_t>(1, kElementBatchBytes / sizeof(Element));
  std::vector<Element> batch;
  batch.reserve(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(count, 0),
                                                                static_cast<std::int64_t>(batchSize))));
  PlacedBatch placed;
  auto reachOf = [&](const Element& e) { return std::max<std::int64_t>(0, reach(e)); };
  for (std::int64_t done = 0; done < count;) {
    batch.clear();
    bool free = true;
    while (batch.size() < batchSize && done < count) {
      batch.push_back(next());
      free = free && orderFree(batch.back());
      ++done;
    }
    if (free) {
      placed.place(batch, c.h, reachOf);
      drawInBands(t, c, [&](const DrawTarget& band) {
        placed.forElementsNear(band, batch, [&](const Element& e) {
          const std::int64_t r = reachOf(e);
          if (bandMeets(band, e.y - r, e.y + r)) draw(band, e);
        });
      });
    } else {
      const DrawTarget whole = DrawTarget::whole(c);
      for (const Element& e : batch) draw(whole, e);
    }
  }
}

// --- Numbers --------------------------------------------------------------------------------------

// toInt and lowBits8 of operations/frame.h, inline for the drawers' inner loops: truncation toward
// zero that saturates (NaN gives 0), and the low 8 bits of it.
inline int truncated(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
inline std::uint8_t lowByte(double v) { return static_cast<std::uint8_t>(static_cast<unsigned>(truncated(v)) & 0xffu); }

constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kTwoPi = 6.2831852;

// An angle in 0 … 2π brought there by one addition or subtraction of 2π.
inline float wrap_angle(float a) {
  if (a < 0) return static_cast<float>(a + kTwoPi);
  if (a > kTwoPi) return static_cast<float>(a - kTwoPi);
  return a;
}

// The element count of the scattered patterns: trunc(q · density / 100.0 + 1.0), saturating. A
// negative density draws nothing.
std::int64_t elementCount(std::int64_t q, int density);

// A random angle: k = (rand() + offset) % 360 degrees (the remainder keeps the sign of the sum), as
// radians (k / 360)·π·2.
float randomAngle(Random15& random, int offset);

}  // namespace k5
