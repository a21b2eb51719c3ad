// Painterly effects: "Picasso" repaints the picture with disc-shaped strokes of averaged colour,
// "Oilyfy" gives every pixel the most frequent value of its window, "Motion Blur" smears the picture
// along a direction and mixes the smear with the source. "Oilpaint" computes nothing by design
// (routines.h, routineHasNoEffect).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/parallel_rows.h"
#include "operations/displacement.h"
#include "operations/families.h"

namespace k5 {

namespace {

constexpr double kTurn = 6.2831852;

// An angle brought into 0 … 2π by one addition or subtraction of a turn.
float wrap_angle(float a) {
  if (a < 0) return static_cast<float>(a + kTurn);
  if (a > kTurn) return static_cast<float>(a - kTurn);
  return a;
}

// --- Picasso --------------------------------------------------------------------------------------

struct Stroke {
  int px, py;
  float angle;
  int r, g, b;
};

// The seed of a band: a 32-bit FNV-1a hash of the source rows its samples come from (y … y + ch − 1,
// within the picture), followed by the four bytes of y (least significant first). A later run over
// the same rows of the same source paints the same strokes; a change anywhere else does not move
// them.
std::uint32_t bandSeed(const std::uint8_t* in, int w, int h, int y, int ch) {
  std::uint32_t hash = 2166136261u;
  const int last = std::min(y + ch - 1, h - 1);
  const std::uint8_t* p = in + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
  const std::uint8_t* end = in + static_cast<std::size_t>(last + 1) * static_cast<std::size_t>(w) * 3;
  for (; p < end; ++p) hash = (hash ^ *p) * 16777619u;
  const std::uint32_t row = static_cast<std::uint32_t>(y);
  for (int k = 0; k < 4; ++k) hash = (hash ^ ((row >> (8 * k)) & 0xffu)) * 16777619u;
  return hash;
}

// Samples past the right or the top edge are taken at the edge. A cell wider or higher than the
// picture is the picture's size, which keeps the number of samples a cell draws bounded; a radius
// beyond the picture's extent paints as that one does.
void picasso(OperationTask& t, int cw, int ch, int r) {
  sourceOnly24(t);
  takeSourceDepth(t, Rewrite::Part);
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::Part);
  const int w = t.task.width, h = t.task.height;
  cw = std::clamp(cw, 1, w);
  ch = std::clamp(ch, 1, h);
  r = std::min(r, w + h);
  const long long ylo = std::max<long long>(static_cast<long long>(t.task.y1 / ch) * ch - 2LL * r, 0);
  const long long yhi = std::min<long long>(static_cast<long long>(t.task.y2 / ch) * ch + 2LL * r, h - 1);
  if (ylo > yhi) return;
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
  std::memset(out + static_cast<std::size_t>(ylo) * rowBytes, 0, static_cast<std::size_t>(yhi - ylo + 1) * rowBytes);

  std::vector<int> bands;
  for (long long y = ylo; y <= yhi; y += ch) bands.push_back(static_cast<int>(y));
  const int cells = (w + cw - 1) / cw;
  std::vector<Stroke> strokes(bands.size() * static_cast<std::size_t>(cells));
  std::vector<Random15> after(bands.size());
  // Each band draws from a generator seeded for it alone, so the bands are computed side by side.
  parallelRows(0, static_cast<int>(bands.size()) - 1, t.threads, 1, [&](int first, int last) {
    for (int b = first; b <= last; ++b) {
      const int y = bands[static_cast<std::size_t>(b)];
      Random15 random(bandSeed(in, w, h, y, ch));
      const long long samples = static_cast<long long>(ch) * cw / 10 + 2;
      for (int c = 0; c < cells; ++c) {
        const int x = c * cw;
        Stroke& s = strokes[static_cast<std::size_t>(b) * static_cast<std::size_t>(cells) + static_cast<std::size_t>(c)];
        s.angle = static_cast<float>((random.next() % 360) / 360.0 * 2 * 3.1415926);
        long long sr = 0, sg = 0, sb = 0;
        int px = 0, py = 0;
        for (long long k = 0; k < samples; ++k) {
          px = std::min(random.next() % cw + x, w - 1);
          py = std::min(random.next() % ch + y, h - 1);
          const std::uint8_t* p = in + (static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)) * 3;
          sr += p[0], sg += p[1], sb += p[2];
        }
        s.px = px, s.py = py;
        s.r = static_cast<int>(sr / samples), s.g = static_cast<int>(sg / samples), s.b = static_cast<int>(sb / samples);
      }
      after[static_cast<std::size_t>(b)] = random;
    }
  });
  // The generator ends where the last band left it, as one generator drawing band after band would.
  if (!after.empty()) t.random = after.back();

  // The disc's geometry depends only on the offset from its centre: for radii of a usual size it is
  // looked up instead of computed for every stroke.
  const bool table = r > 0 && r <= 256;
  const int side = table ? 2 * r + 1 : 0;
  std::vector<double> towards(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  std::vector<float> distance(towards.size());
  for (int oy = -r; table && oy <= r; ++oy)
    for (int ox = -r; ox <= r; ++ox) {
      const std::size_t k = static_cast<std::size_t>((oy + r) * side + ox + r);
      towards[k] = std::atan2(static_cast<double>(-oy), static_cast<double>(-ox));
      distance[k] = static_cast<float>(std::sqrt(static_cast<double>(oy) * oy + static_cast<double>(ox) * ox));
    }

  // Strokes only lighten, in their order: every pixel meets the strokes that cover it in the same
  // order whichever band of rows paints it, so the rows are painted side by side.
  // A stroke reaches r rows below its band.
  forCostlyRows(t, static_cast<int>(std::max<long long>(ylo - r, 0)), h - 1, [&](int first, int last) {
    for (const Stroke& s : strokes) {
      const int top = std::min(s.py + r, last), bottom = std::max(s.py - r, first);
      if (bottom > top) continue;
      const int left = std::max(s.px - r, 0), right = std::min(s.px + r, w - 1);
      const float level = static_cast<float>(grey8(s.r, s.g, s.b));
      for (int yy = bottom; yy <= top; ++yy)
        for (int xx = left; xx <= right; ++xx) {
          double angle;
          float d;
          if (table) {
            const std::size_t k = static_cast<std::size_t>((yy - s.py + r) * side + xx - s.px + r);
            angle = towards[k], d = distance[k];
          } else {
            angle = std::atan2(static_cast<double>(s.py - yy), static_cast<double>(s.px - xx));
            d = static_cast<float>(std::sqrt(static_cast<double>(s.py - yy) * (s.py - yy) +
                                             static_cast<double>(s.px - xx) * (s.px - xx)));
          }
          const float a = xx == s.px && yy == s.py ? 0.0f : static_cast<float>(wrap_angle(static_cast<float>(angle - s.angle)) * 0.7);
          if (!(d < r)) continue;
          const float k = static_cast<float>(a / kTurn * 0.5 + 0.5);
          std::uint8_t* o = out + (static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(xx)) * 3;
          if (grey8(o[0], o[1], o[2]) < level * k) {
            o[0] = static_cast<std::uint8_t>(static_cast<int>(s.r * k));
            o[1] = static_cast<std::uint8_t>(static_cast<int>(s.g * k));
            o[2] = static_cast<std::uint8_t>(static_cast<int>(s.b * k));
          }
        }
    }
  });
}

// --- Oilyfy ---------------------------------------------------------------------------------------

// The last row and the last column are neither written nor counted.
void oilyfy(OperationTask& t, int size) {
  sourceOnly24(t);
  takeSourceDepth(t, Rewrite::Part);
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::Part);
  const int w = t.task.width, h = t.task.height;
  if (size < 2) size = 2;
  // A window past the picture counts what the picture holds.
  const int half = std::min(size / 2, std::max(w, h));
  forRows(t, 0, h - 2, [=](int first, int last) {
    std::vector<int> counts(3 * 256, 0);
    int* count = counts.data();
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < w - 1; ++x) {
        const int r0 = std::max(y - half, 0), r1 = std::min(y + half, h - 2);
        const int c0 = std::max(x - half, 0), c1 = std::min(x + half, w - 2);
        // The running leader of each channel: a value replaces it only by a count above its own,
        // so among equally frequent values the first to reach that count wins.
        int best[3] = {0, 0, 0}, most[3] = {0, 0, 0};
        for (int row = r0; row <= r1; ++row) {
          const std::uint8_t* p = in + (static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c0)) * 3;
          for (int col = c0; col <= c1; ++col, p += 3)
            for (int c = 0; c < 3; ++c) {
              const int n = ++count[c * 256 + p[c]];
              if (n > most[c]) most[c] = n, best[c] = p[c];
            }
        }
        for (int row = r0; row <= r1; ++row) {
          const std::uint8_t* p = in + (static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c0)) * 3;
          for (int col = c0; col <= c1; ++col, p += 3)
            for (int c = 0; c < 3; ++c) --count[c * 256 + p[c]];
        }
        std::uint8_t* o = out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        o[0] = static_cast<std::uint8_t>(best[0]), o[1] = static_cast<std::uint8_t>(best[1]),
        o[2] = static_cast<std::uint8_t>(best[2]);
      }
  });
}

// --- Motion Blur ----------------------------------------------------------------------------------

// The sampled positions along one axis: from the window's low end lo in strides of k up to hi.
struct Chain {
  int lo, last, count;
};

// The window of position p along an axis of n positions, reaching from p + minus to p + plus.
inline Chain chainOf(int p, int minus, int plus, int stride, int n) {
  const int lo = std::max(p + minus, 0), hi = std::min(p + plus, n - 1);
  const int count = (hi - lo) / stride + 1;
  return Chain{lo, lo + (count - 1) * stride, count};
}

struct Motion {
  int w, h;
  int left, right, down, up;  // the window reaches from (x + left, y + down) to (x + right, y + up)
  int kx, ky;                 // strides
  int rowFrom, rowTo, colFrom, colTo;  // the pixels smeared (the near end stays)
  Chain columns(int x) const { return chainOf(x, left, right, kx, w); }
  Chain rows(int y) const { return chainOf(y, down, up, ky, h); }
};

Motion motionOf(int w, int h, int dx, int dy, int steps) {
  if (steps == 0) steps = 1;
  auto stride = [&](int d, int n) {
    long long k = static_cast<long long>(d) / steps;
    return static_cast<int>(std::clamp<long long>(k, 1, std::max(n, 1)));
  };
  Motion m{};
  m.w = w, m.h = h;
  // A reach past the picture samples what the picture holds.
  m.left = std::max(std::min(dx, 0), -w), m.right = std::min(std::max(dx, 0), w);
  m.down = std::max(std::min(dy, 0), -h), m.up = std::min(std::max(dy, 0), h);
  m.kx = stride(dx, w), m.ky = stride(dy, h);
  m.rowFrom = dy >= 0 ? 1 : 0, m.rowTo = dy >= 0 ? h - 1 : h - 2;
  m.colFrom = dx >= 0 ? 1 : 0, m.colTo = dx >= 0 ? w - 1 : w - 2;
  return m;
}

// 24 bits: the window is read from the source, so every pixel is computed on its own; window sums
// come from running sums along each stride's residue class, exact in integers. The row sums of a
// window of at most 257 columns fit 16 bits (Across), wider ones take 32.
template <class Across>
void smear24(const OperationTask& t, const Motion& m, const std::uint8_t* in, std::uint8_t* out) {
  const int w = m.w, h = m.h;
  if (m.rowFrom > m.rowTo || m.colFrom > m.colTo) return;
  const std::size_t wide = static_cast<std::size_t>(w) * 3;
  // The sum of row r's samples over the column window of x, for one channel, from the row's
  // running sums P[c] = s[c] + P[c − kx].
  auto rowSums = [&m, w](const std::uint8_t* row, std::uint32_t* prefix, Across* sums, int x0, int x1) {
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < 3; ++k)
        prefix[c * 3 + k] = row[c * 3 + k] + (c >= m.kx ? prefix[(c - m.kx) * 3 + k] : 0u);
    for (int x = x0; x <= x1; ++x) {
      const Chain cols = m.columns(x);
      for (int k = 0; k < 3; ++k)
        sums[x * 3 + k] = static_cast<Across>(prefix[cols.last * 3 + k] - (cols.lo >= m.kx ? prefix[(cols.lo - m.kx) * 3 + k] : 0u));
    }
  };
  const bool oneRow = m.up == 0 && m.down == 0;
  if (oneRow) {
    forRows(t, m.rowFrom, m.rowTo, [&](int first, int last) {
      std::vector<std::uint32_t> prefix(wide);
      std::vector<Across> sums(wide);
      for (int y = first; y <= last; ++y) {
        rowSums(in + static_cast<std::size_t>(y) * wide, prefix.data(), sums.data(), m.colFrom, m.colTo);
        std::uint8_t* o = out + static_cast<std::size_t>(y) * wide;
        for (int x = m.colFrom; x <= m.colTo; ++x) {
          const std::uint32_t n = static_cast<std::uint32_t>(m.columns(x).count);
          for (int k = 0; k < 3; ++k) o[x * 3 + k] = static_cast<std::uint8_t>((sums[x * 3 + k] + n / 2) / n);
        }
      }
    });
    return;
  }
  // Every row's column-window sums, then the row windows' sums down each column, strip by strip.
  std::vector<Across> across(static_cast<std::size_t>(h) * wide);
  forRows(t, 0, h - 1, [&](int first, int last) {
    std::vector<std::uint32_t> prefix(wide);
    for (int y = first; y <= last; ++y)
      rowSums(in + static_cast<std::size_t>(y) * wide, prefix.data(), across.data() + static_cast<std::size_t>(y) * wide,
              m.colFrom, m.colTo);
  });
  constexpr int kStrip = 64;
  const int strips = (m.colTo - m.colFrom) / kStrip + 1;
  parallelRows(0, strips - 1, t.threads, 1, [&](int first, int last) {
    std::vector<std::uint64_t> prefix(static_cast<std::size_t>(h) * kStrip * 3);
    for (int s = first; s <= last; ++s) {
      const int x0 = m.colFrom + s * kStrip, x1 = std::min(x0 + kStrip - 1, m.colTo);
      const std::size_t span = static_cast<std::size_t>(x1 - x0 + 1) * 3;
      for (int y = 0; y < h; ++y) {
        const Across* a = across.data() + static_cast<std::size_t>(y) * wide + static_cast<std::size_t>(x0) * 3;
        std::uint64_t* q = prefix.data() + static_cast<std::size_t>(y) * kStrip * 3;
        const std::uint64_t* below = y >= m.ky ? q - static_cast<std::size_t>(m.ky) * kStrip * 3 : nullptr;
        for (std::size_t i = 0; i < span; ++i) q[i] = a[i] + (below ? below[i] : 0u);
      }
      for (int y = m.rowFrom; y <= m.rowTo; ++y) {
        const Chain rows = m.rows(y);
        const std::uint64_t* top = prefix.data() + static_cast<std::size_t>(rows.last) * kStrip * 3;
        const std::uint64_t* under =
            rows.lo >= m.ky ? prefix.data() + static_cast<std::size_t>(rows.lo - m.ky) * kStrip * 3 : nullptr;
        std::uint8_t* o = out + static_cast<std::size_t>(y) * wide + static_cast<std::size_t>(x0) * 3;
        for (int x = x0; x <= x1; ++x) {
          const std::uint64_t n = static_cast<std::uint64_t>(m.columns(x).count) * static_cast<std::uint64_t>(rows.count);
          const std::size_t i = static_cast<std::size_t>(x - x0) * 3;
          for (int k = 0; k < 3; ++k) {
            const std::uint64_t sum = top[i + k] - (under ? under[i + k] : 0u);
            o[i + k] = static_cast<std::uint8_t>((sum + n / 2) / n);
          }
        }
      }
    }
  });
}

// 48 bits: the window is read from the working picture itself, pixel after pixel from the far end
// of the motion, so pixels already smeared feed the later ones. A pixel's window then holds smeared
// pixels and, at most, its own unsmeared one; the sums come from running sums that take each pixel
// in as soon as it is smeared: down each column for the rows already done, along the row for the
// row's own pixels. The column sums are kept modulo 2³², exact for any window of at most 65,535
// rows.
void smear48(const Motion& m, std::uint16_t* out) {
  const int w = m.w, h = m.h;
  if (m.rowFrom > m.rowTo || m.colFrom > m.colTo) return;
  const std::size_t wide = static_cast<std::size_t>(w) * 3;
  const bool rowsDown = m.down == 0;    // rows from the top down (dy ≥ 0)
  const bool fromRight = m.left == 0;   // columns from the right (dx ≥ 0)
  const int ky = m.ky, kx = m.kx;
  // Running sums down each column over the rows already final, along each stride's residue class,
  // for the rows a window can still reach.
  const int keep = std::min(h, std::max(m.up, -m.down) + ky + 1);
  std::vector<std::uint32_t> columnSums(static_cast<std::size_t>(keep) * wide);
  auto columnRow = [&](int r) { return columnSums.data() + static_cast<std::size_t>(r % keep) * wide; };
  auto columnSumAt = [&](int r) -> const std::uint32_t* { return r >= 0 && r < h ? columnRow(r) : nullptr; };
  std::vector<std::uint64_t> rowSums(wide);
  std::vector<std::uint32_t> others(wide);
  auto finishRow = [&](int r) {
    std::uint32_t* q = columnRow(r);
    const int prev = rowsDown ? r + ky : r - ky;
    const std::uint32_t* p = prev >= 0 && prev < h ? columnRow(prev) : nullptr;
    const std::uint16_t* s = out + static_cast<std::size_t>(r) * wide;
    // The row of `prev` is overwritten only when it is no longer reachable, so it is read first.
    for (std::size_t i = 0; i < wide; ++i) q[i] = s[i] + (p ? p[i] : 0u);
  };
  const int rowStep = rowsDown ? -1 : 1;
  const int yStart = rowsDown ? m.rowTo : m.rowFrom, yEnd = rowsDown ? m.rowFrom : m.rowTo;
  for (int y = yStart;; y += rowStep) {
    const Chain rows = m.rows(y);
    // The rows of the window other than y itself, all final.
    const bool ownRow = (y - rows.lo) % ky == 0;
    int first = rows.lo, last = rows.last;
    if (rowsDown) first = y + ky;                     // the window starts at y
    else if (ownRow) last = y - ky;                   // the window ends at y
    std::uint32_t* va = others.data();
    if (first > last) {
      std::fill(others.begin(), others.end(), 0u);
    } else {
      // Sums along a residue class: from the top down (rows down) or from the bottom up.
      const std::uint32_t* hiSum = columnSumAt(rowsDown ? first : last);
      const std::uint32_t* loSum = columnSumAt(rowsDown ? last + ky : first - ky);
      for (std::size_t i = 0; i < wide; ++i) va[i] = hiSum[i] - (loSum ? loSum[i] : 0u);
    }
    std::uint16_t* row = out + static_cast<std::size_t>(y) * wide;
    std::uint64_t* s = rowSums.data();
    auto take = [&](int c) {
      const int prev = fromRight ? c + kx : c - kx;
      const bool inside = prev >= 0 && prev < w;
      for (int k = 0; k < 3; ++k) {
        const std::size_t i = static_cast<std::size_t>(c) * 3 + static_cast<std::size_t>(k);
        s[i] = static_cast<std::uint64_t>(va[i]) + (ownRow ? row[i] : 0u) +
               (inside ? s[static_cast<std::size_t>(prev) * 3 + static_cast<std::size_t>(k)] : 0u);
      }
    };
    // The smeared columns start at the row's far end.
    const int colStep = fromRight ? -1 : 1;
    const int xStart = fromRight ? m.colTo : m.colFrom, xEnd = fromRight ? m.colFrom : m.colTo;
    for (int x = xStart;; x += colStep) {
      take(x);
      const Chain cols = m.columns(x);
      const std::uint64_t n = static_cast<std::uint64_t>(cols.count) * static_cast<std::uint64_t>(rows.count);
      const int hiCol = fromRight ? cols.lo : cols.last, beyond = fromRight ? cols.last + kx : cols.lo - kx;
      for (int k = 0; k < 3; ++k) {
        std::uint64_t sum = s[static_cast<std::size_t>(hiCol) * 3 + static_cast<std::size_t>(k)];
        if (beyond >= 0 && beyond < w) sum -= s[static_cast<std::size_t>(beyond) * 3 + static_cast<std::size_t>(k)];
        row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((sum + n / 2) / n);
      }
      // The smeared value feeds the pixels after it.
      take(x);
      if (x == xEnd) break;
    }
    finishRow(y);
    if (y == yEnd) break;
  }
}

// Weights that sum to 0 leave the smear as it is; a blend of weights of either sign is kept within
// the sample range.
template <class T>
void blend(const OperationTask& t, const T* in, T* out, int sourceWeight, int blurWeight, int top) {
  const long long total = static_cast<long long>(sourceWeight) + blurWeight;
  if (total == 0) return;
  const std::size_t wide = static_cast<std::size_t>(t.task.width) * 3;
  forRows(t, 0, t.task.height - 1, [=](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const T* s = in + static_cast<std::size_t>(y) * wide;
      T* o = out + static_cast<std::size_t>(y) * wide;
      for (std::size_t i = 0; i < wide; ++i) {
        const long long v = (static_cast<long long>(sourceWeight) * s[i] + static_cast<long long>(blurWeight) * o[i]) / total;
        o[i] = static_cast<T>(std::clamp<long long>(v, 0, top));
      }
    }
  });
}

void motionBlur(OperationTask& t, int dx, int dy, int sourceWeight, int blurWeight, int steps) {
  sourceOnly24or48(t);
  const Depth depth = takeSourceDepth(t, Rewrite::Part);
  const Motion m = motionOf(t.task.width, t.task.height, dx, dy, steps);
  if (depth == Depth::Rgb48) {
    const std::uint16_t* in = sourceRgb48(t);
    std::uint16_t* out = writableRgb48(t, Rewrite::Part);
    smear48(m, out);
    blend(t, in, out, sourceWeight, blurWeight, 65535);
  } else {
    const std::uint8_t* in = sourceRgb24(t);
    std::uint8_t* out = writableRgb24(t, Rewrite::Part);
    // The widest column window counts the columns from lo to lo + right − left in strides of kx.
    const long long columns = (static_cast<long long>(m.right) - m.left) / m.kx + 1;
    if (columns * 255 < 65536)
      smear24<std::uint16_t>(t, m, in, out);
    else
      smear24<std::uint32_t>(t, m, in, out);
    blend(t, in, out, sourceWeight, blurWeight, 255);
  }
}

}  // namespace

void installPainterlyRoutines() {
  installRoutine(RoutineId::picasso,
                 [](OperationTask& t, const RoutineArgs& a) { picasso(t, intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
  installRoutine(RoutineId::oilyfy, [](OperationTask& t, const RoutineArgs& a) { oilyfy(t, intArg(a, 0)); });
  installRoutine(RoutineId::motion_blur, [](OperationTask& t, const RoutineArgs& a) {
    motionBlur(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4));
  });
}

}  // namespace k5
