#include "operations/alpha_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "image/parallel_rows.h"
#include "operations/families.h"
#include "operations/frame.h"
#include "shell/pattern_images.h"

namespace k5 {

namespace {

constexpr float kUnreached = 99999.0f;

struct Step {
  int dx, dy;
  float length;
};

// The sixteen neighbours a distance travels to: the four edge ones, the four corner ones and the
// eight a knight's move away.
const std::array<Step, 16>& steps() {
  static const std::array<Step, 16> all = [] {
    const float corner = 1.4142136f, knight = std::sqrt(5.0f);
    return std::array<Step, 16>{{{1, 0, 1.0f},      {-1, 0, 1.0f},      {0, 1, 1.0f},       {0, -1, 1.0f},
                                 {1, 1, corner},    {-1, 1, corner},    {1, -1, corner},    {-1, -1, corner},
                                 {2, 1, knight},    {-2, 1, knight},    {2, -1, knight},    {-2, -1, knight},
                                 {1, 2, knight},    {-1, 2, knight},    {1, -2, knight},    {-1, -2, knight}}};
  }();
  return all;
}

// The distances below a limit in a window of rows of a mask, found in order of distance. A window
// reaching `limit` rows beyond the rows asked for gives those rows their exact values: a path shorter
// than the limit moves fewer rows than its length, so it never leaves the window.
class WindowDistances {
 public:
  // The mask rows first..last (0 or 0xff per pixel, width bytes each) are in mask(); fills the
  // distances of the same rows.
  void compute(int width, int first, int last, int limit) {
    w_ = width;
    first_ = first;
    rows_ = last - first + 1;
    const std::size_t n = static_cast<std::size_t>(w_) * static_cast<std::size_t>(rows_);
    d_.assign(n, kUnreached);
    for (std::size_t i = 0; i < n; ++i)
      if (mask_[i]) d_[i] = 0.0f;
    if (limit <= 1) return;
    if (buckets_.size() < static_cast<std::size_t>(limit)) buckets_.resize(static_cast<std::size_t>(limit));
    for (auto& b : buckets_) b.clear();
    seed(limit);
    for (int k = 1; k < limit; ++k) {
      // Bucket k holds values in [k, k + 1): each was final when it was put there, since every step
      // is at least 1 long, and each step from it lands in a later bucket.
      auto& bucket = buckets_[static_cast<std::size_t>(k)];
      for (std::size_t b = 0; b < bucket.size(); ++b) {
        const std::uint32_t at = bucket[b];
        const float here = d_[at];
        if (static_cast<int>(here) != k) continue;  // lowered into an earlier bucket since
        const int x = static_cast<int>(at % static_cast<std::uint32_t>(w_)), y = static_cast<int>(at / static_cast<std::uint32_t>(w_));
        for (const Step& s : steps()) {
          const int nx = x + s.dx, ny = y + s.dy;
          if (nx < 0 || nx >= w_ || ny < 0 || ny >= rows_) continue;
          const std::uint32_t to = static_cast<std::uint32_t>(ny * w_ + nx);
          const float c = here + s.length;
          if (c < d_[to]) {
            d_[to] = c;
            if (c < static_cast<float>(limit)) buckets_[static_cast<std::size_t>(c)].push_back(to);
          }
        }
      }
    }
  }

  std::uint8_t* maskRow(int y) { return mask_.data() + static_cast<std::size_t>(y - first_) * static_cast<std::size_t>(w_); }
  void prepareMask(int width, int first, int last) {
    first_ = first;
    w_ = width;
    mask_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(last - first + 1), 0);
  }
  const float* row(int y) const { return d_.data() + static_cast<std::size_t>(y - first_) * static_cast<std::size_t>(w_); }

 private:
  // Every pixel outside the mask with the mask among its neighbours starts at its shortest step.
  // Only pixels with a mask pixel within two rows and two columns are looked at closely.
  void seed(int limit) {
    const std::size_t w = static_cast<std::size_t>(w_);
    near_.assign(w, 0);
    around_.assign(w, 0);
    for (int y = 0; y < rows_; ++y) {
      std::fill(near_.begin(), near_.end(), std::uint8_t{0});
      for (int v = std::max(0, y - 2); v <= std::min(rows_ - 1, y + 2); ++v) {
        const std::uint8_t* m = mask_.data() + static_cast<std::size_t>(v) * w;
        for (std::size_t x = 0; x < w; ++x) near_[x] |= m[x];
      }
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t a = near_[x];
        if (x >= 1) a |= near_[x - 1];
        if (x >= 2) a |= near_[x - 2];
        if (x + 1 < w) a |= near_[x + 1];
        if (x + 2 < w) a |= near_[x + 2];
        around_[x] = a;
      }
      const std::uint8_t* m = mask_.data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w; ++x) {
        if (!around_[x] || m[x]) continue;
        float best = kUnreached;
        for (const Step& s : steps()) {
          const int nx = static_cast<int>(x) + s.dx, ny = y + s.dy;
          if (nx < 0 || nx >= w_ || ny < 0 || ny >= rows_) continue;
          if (mask_[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)] && s.length < best) best = s.length;
        }
        if (best < static_cast<float>(limit)) {
          const std::uint32_t at = static_cast<std::uint32_t>(static_cast<std::size_t>(y) * w + x);
          d_[at] = best;
          buckets_[static_cast<std::size_t>(best)].push_back(at);
        }
      }
    }
  }

  int w_ = 0, first_ = 0, rows_ = 0;
  std::vector<std::uint8_t> mask_, near_, around_;
  std::vector<float> d_;
  std::vector<std::vector<std::uint32_t>> buckets_;
};

// Rows of work are handed out in chunks of this many rows (at least), each with its own window.
int chunkRows(int reach) { return std::max(64, 4 * reach); }

// Calls body(first, last) for chunks of the rows y1..y2 on the task's cores.
template <class Body>
void forChunks(const OperationTask& t, int y1, int y2, int width, int reach, Body body) {
  const int chunk = chunkRows(reach);
  const int minRows = std::max(chunk, (1 << 15) / std::max(1, width));
  parallelRows(y1, y2, t.threads, minRows, [&](int first, int last) {
    for (int y = first; y <= last; y += chunk) body(y, std::min(last, y + chunk - 1));
  });
}

// The box means of the rows y0..y1 of a width × height mask whose rows rowOf(y, row) fills: each row
// is handed to out(y, row) with the pixels of the blurred region (rows and columns from border to
// the size − 1 − border) replaced by the integer mean of the k × k box of the unblurred mask.
template <class RowOf, class Out>
void boxMeanRows(int width, int height, int k, int border, int y0, int y1, RowOf rowOf, Out out) {
  const int half = k / 2;
  const int w0 = std::max(0, y0 - half), w1 = std::min(height - 1, y1 + half);
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> rows(w * static_cast<std::size_t>(w1 - w0 + 1), 0);
  for (int y = w0; y <= w1; ++y) rowOf(y, rows.data() + static_cast<std::size_t>(y - w0) * w);
  auto rowAt = [&](int y) { return rows.data() + static_cast<std::size_t>(y - w0) * w; };
  std::vector<std::uint32_t> columns(w, 0);
  std::vector<std::uint8_t> result(w);
  const std::uint32_t area = static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
  const int jFirst = border, jLast = width - 1 - border;
  bool running = false;
  for (int y = y0; y <= y1; ++y) {
    const std::uint8_t* raw = rowAt(y);
    std::memcpy(result.data(), raw, w);
    if (y < border || y > height - 1 - border || jFirst > jLast) {
      running = false;
      out(y, result.data());
      continue;
    }
    if (!running) {
      std::fill(columns.begin(), columns.end(), 0u);
      for (int v = y - half; v <= y + half; ++v) {
        const std::uint8_t* r = rowAt(v);
        for (std::size_t x = 0; x < w; ++x) columns[x] += r[x];
      }
      running = true;
    } else {
      const std::uint8_t* in = rowAt(y + half);
      const std::uint8_t* gone = rowAt(y - half - 1);
      for (std::size_t x = 0; x < w; ++x) columns[x] = columns[x] + in[x] - gone[x];
    }
    std::uint32_t sum = 0;
    for (int j = jFirst - half; j <= jFirst + half; ++j) sum += columns[static_cast<std::size_t>(j)];
    for (int j = jFirst;; ++j) {
      result[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(sum / area);
      if (j == jLast) break;
      sum += columns[static_cast<std::size_t>(j + half + 1)];
      sum -= columns[static_cast<std::size_t>(j - half)];
    }
    out(y, result.data());
  }
}

// --- Depth and opacity ----------------------------------------------------------------------------

enum class Colours { Only24, Only24or48 };

// A keeper without opacity counts as opaque: the whole picture is the shape.
void giveOpacity(image_keeper& k) {
  if (!k.alpha8() && !k.alpha16()) k.createAlpha("full");
  k.onlyAlpha8();
  if (k.alpha8()) k.setAlpha16(nullptr);
  if (!k.alpha8()) throw std::bad_alloc();
}

const std::uint8_t* sourceAlpha(const OperationTask& t) {
  const Plane8& a = t.currentSource->alpha8();
  if (!a || a->size() < pixelCount(t)) throw std::bad_alloc();
  return a->data();
}

std::uint8_t* writableAlpha(OperationTask& t) {
  const std::size_t n = pixelCount(t);
  Plane8 a = t.working->alpha8();
  t.working->setAlpha8(nullptr);
  if (!a || a->size() < n) {
    Plane8 fresh = newPlane8(n, 255);
    if (!fresh) throw std::bad_alloc();
    if (a) std::copy(a->begin(), a->end(), fresh->begin());
    a = std::move(fresh);
  } else if (a.use_count() > 1) {
    a = copyOfSamples(*a);
  }
  t.working->setAlpha8(a);
  return a->data();
}

// The conversions every routine of the family starts with: both keepers at the routine's depths
// with an 8-bit opacity plane, then the standard depth choice. The enlarging routines replace the
// working picture whole, so its own conversions are left out (they would be thrown away).
Depth prepare(OperationTask& t, Colours colours, bool enlarging) {
  if (colours == Colours::Only24) {
    sourceOnly24(t);
    if (!enlarging) t.working->only24();
  } else {
    sourceOnly24or48(t);
    if (!enlarging) t.working->only24or48();
  }
  giveOpacity(*t.currentSource);
  if (!enlarging) giveOpacity(*t.working);
  return takeSourceDepth(t, enlarging ? Rewrite::All : Rewrite::Part);
}

// --- The enlarged canvas --------------------------------------------------------------------------

struct Canvas {
  int width = 0, height = 0, margin = 0;
  std::uint8_t* rgb24 = nullptr;
  std::uint16_t* rgb48 = nullptr;
  std::uint8_t* alpha = nullptr;
};

// The working keeper becomes the source's size plus the margin on every side, cleared to
// transparent black; the result rectangle grows with it. A canvas that does not fit fails the task.
Canvas enlargedCanvas(OperationTask& t, Depth depth, std::int64_t margin) {
  const std::int64_t W = t.task.width + 2 * margin, H = t.task.height + 2 * margin;
  const int sample = depth == Depth::Rgb48 ? 6 : 3;
  if (margin < 0 || !planeFits(W, H, sample) || !planeFits(W, H, 1)) throw std::bad_alloc();
  Canvas c;
  c.width = static_cast<int>(W);
  c.height = static_cast<int>(H);
  c.margin = static_cast<int>(margin);
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  image_keeper& w = *t.working;
  Plane8 alpha = newPlane8(n);
  if (!alpha) throw std::bad_alloc();
  w.setRaw8(nullptr);
  w.setRaw24(nullptr);
  w.setRaw48(nullptr);
  w.setAlpha16(nullptr);
  w.setAlpha8(nullptr);
  if (depth == Depth::Rgb48) {
    Plane16 rgb = newPlane16(n * 3);
    if (!rgb) throw std::bad_alloc();
    c.rgb48 = rgb->data();
    w.setRaw48(std::move(rgb));
  } else {
    Plane8 rgb = newPlane8(n * 3);
    if (!rgb) throw std::bad_alloc();
    c.rgb24 = rgb->data();
    w.setRaw24(std::move(rgb));
  }
  c.alpha = alpha->data();
  w.setAlpha8(std::move(alpha));
  w.setWidth(c.width);
  w.setHeight(c.height);
  t.result = enlargedBy(t.result, c.margin);
  return c;
}

// Canvas row y gets the source's row y − margin (colour and opacity) at column margin.
void copySourceRow(const OperationTask& t, const Canvas& c, int y) {
  const int sy = y - c.margin;
  if (sy < 0 || sy >= t.task.height) return;
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  const std::size_t from = static_cast<std::size_t>(sy) * w;
  const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(c.margin);
  std::memcpy(c.alpha + to, t.currentSource->alpha8()->data() + from, w);
  if (c.rgb48)
    std::memcpy(c.rgb48 + to * 3, t.currentSource->raw48()->data() + from * 3, w * 3 * sizeof(std::uint16_t));
  else
    std::memcpy(c.rgb24 + to * 3, t.currentSource->raw24()->data() + from * 3, w * 3);
}

// Row y of the canvas's shape (its copied opacity not 0) as 0 or 0xff.
void canvasShapeRow(const OperationTask& t, const Canvas& c, const std::uint8_t* alpha, int y, std::uint8_t* row) {
  std::memset(row, 0, static_cast<std::size_t>(c.width));
  const int sy = y - c.margin;
  if (sy < 0 || sy >= t.task.height) return;
  const std::uint8_t* a = alpha + static_cast<std::size_t>(sy) * static_cast<std::size_t>(t.task.width);
  std::uint8_t* o = row + c.margin;
  for (int x = 0; x < t.task.width; ++x) o[x] = a[x] ? 0xff : 0;
}

// --- Patterns and blends --------------------------------------------------------------------------

// Mode 1's colour: the foreground blended over the border by the softened shape, each taken from its
// pattern where there is one (sample k of a pattern pixel is channel k, rows from the bottom up).
struct Blend {
  const PatternImage* line = nullptr;
  const PatternImage* fill = nullptr;
  std::array<int, 3> border{}, foreground{};

  static const PatternImage* usable(const std::shared_ptr<const PatternImage>& p) {
    if (!p || p->width <= 0 || p->height <= 0) return nullptr;
    const std::size_t need = static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height) * 3;
    return p->rgb.size() >= need ? p.get() : nullptr;
  }
  explicit Blend(const OperationTask& t)
      : line(usable(t.linePattern)), fill(usable(t.fillPattern)), border(t.colours.border),
        foreground(t.colours.foreground) {}

  static const std::uint8_t* at(const PatternImage& p, int x, int y) {
    const std::size_t px = static_cast<std::size_t>(x % p.width), py = static_cast<std::size_t>(y % p.height);
    return p.rgb.data() + (py * static_cast<std::size_t>(p.width) + px) * 3;
  }
  void colour(int x, int y, int s, std::uint8_t* o) const {
    const std::uint8_t* b = line ? at(*line, x, y) : nullptr;
    const std::uint8_t* f = fill ? at(*fill, x, y) : nullptr;
    const float share = static_cast<float>(s) / 256.0f;
    for (int c = 0; c < 3; ++c) {
      const float fg = static_cast<float>(f ? f[c] : foreground[static_cast<std::size_t>(c)]);
      const float bd = static_cast<float>(b ? b[c] : border[static_cast<std::size_t>(c)]);
      o[c] = clampTo8(fg * share + bd * (1.0f - share));
    }
  }
};

// --- The routines ---------------------------------------------------------------------------------

// The shape's pixels shaded by a shifted, softened copy of it, on a 40-pixel margin so that the
// shift and the box never read outside their mask.
void cutout(OperationTask& t, const RoutineArgs& a) {
  const std::int64_t dx = intArg(a, 0), dy = intArg(a, 1);
  const int softness = std::clamp(intArg(a, 2), 0, 119);
  const int mode = intArg(a, 4);
  prepare(t, Colours::Only24, false);
  const int w = t.task.width, h = t.task.height;
  const std::uint8_t* alpha = sourceAlpha(t);
  sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::Part);
  std::uint8_t* outAlpha = mode == 2 ? writableAlpha(t) : nullptr;
  const int k = (softness / 20) * 2 + 1;
  constexpr int kMargin = 40;
  const int SW = w + 2 * kMargin, SH = h + 2 * kMargin;
  const TaskRectangle r = t.task;
  const Blend blend(t);
  // Mask row i: the shape moved by dx columns and −dy rows.
  auto maskRow = [=](int i, std::uint8_t* row) {
    const std::int64_t sy = static_cast<std::int64_t>(i) - kMargin + dy;
    if (sy < 0 || sy >= h) return;
    const std::uint8_t* arow = alpha + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      const std::int64_t j = static_cast<std::int64_t>(x) + kMargin + dx;
      if (j >= 0 && j < SW && arow[x]) row[j] = 255;
    }
  };
  forChunks(t, r.y1, r.y2, SW, k / 2, [&](int first, int last) {
    boxMeanRows(SW, SH, k, 5, first + kMargin, last + kMargin, maskRow, [&](int i, const std::uint8_t* s) {
      const int y = i - kMargin;
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = r.x1; x <= r.x2; ++x) {
        const std::size_t at = row + static_cast<std::size_t>(x);
        if (!alpha[at]) continue;
        const int v = s[x + kMargin];
        std::uint8_t* o = out + at * 3;
        if (mode == 0) {
          o[0] = o[1] = o[2] = static_cast<std::uint8_t>(v);
        } else if (mode == 1) {
          blend.colour(x, y, v, o);
        } else if (mode == 2) {
          o[0] = o[1] = o[2] = 0;
          outAlpha[at] = static_cast<std::uint8_t>(255 - v);
        }
      }
    });
  });
}

// A shifted, softened shadow behind the shape on a canvas enlarged by the larger shift and 20.
void drop_shadow(OperationTask& t, const RoutineArgs& a) {
  const std::int64_t dx = intArg(a, 0), dy = intArg(a, 1);
  const int softness = std::clamp(intArg(a, 2), 0, 109);
  const int mode = intArg(a, 4);
  const Depth depth = prepare(t, Colours::Only24, true);
  const std::uint8_t* alpha = sourceAlpha(t);
  sourceRgb24(t);
  const std::int64_t margin = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 20;
  const Canvas c = enlargedCanvas(t, depth, margin);
  const int w = t.task.width, h = t.task.height;
  const int k = (softness / 10) * 2 + 1;
  const Blend blend(t);
  // Shadow row i: canvas pixel (j, i) shows the source pixel (j − m − dx, i − m + dy).
  auto shadowRow = [=](int i, std::uint8_t* row) {
    const std::int64_t sy = static_cast<std::int64_t>(i) - c.margin + dy;
    if (sy < 0 || sy >= h) return;
    const std::uint8_t* arow = alpha + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      const std::int64_t j = static_cast<std::int64_t>(x) + c.margin + dx;
      if (j >= 0 && j < c.width && arow[x]) row[j] = 255;
    }
  };
  forChunks(t, 0, c.height - 1, c.width, k / 2, [&](int first, int last) {
    boxMeanRows(c.width, c.height, k, 10, first, last, shadowRow, [&](int i, const std::uint8_t* s) {
      copySourceRow(t, c, i);
      const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(c.width);
      for (int j = 0; j < c.width; ++j) {
        const std::size_t at = row + static_cast<std::size_t>(j);
        const int v = s[j];
        if (c.alpha[at] || v == 0) {
          if (mode == 2) c.alpha[at] = 0;
          continue;
        }
        std::uint8_t* o = c.rgb24 + at * 3;
        if (mode == 0) {
          o[0] = o[1] = o[2] = static_cast<std::uint8_t>(255 - v);
        } else if (mode == 1) {
          blend.colour(j, i, v, o);
        } else if (mode == 2) {
          o[0] = o[1] = o[2] = 0;
        } else {
          continue;
        }
        c.alpha[at] = static_cast<std::uint8_t>(v);
      }
    });
  });
}

// Distances from the canvas's shape for the canvas rows first..last, below limit.
void shapeDistances(const OperationTask& t, const Canvas& c, const std::uint8_t* alpha, int first, int last, int limit,
                    WindowDistances& d) {
  const int w0 = std::max(0, first - limit), w1 = std::min(c.height - 1, last + limit);
  d.prepareMask(c.width, w0, w1);
  for (int y = w0; y <= w1; ++y) canvasShapeRow(t, c, alpha, y, d.maskRow(y));
  d.compute(c.width, w0, w1, limit);
}

// A halo in the foreground colour, fading with the distance from the shape, on a canvas enlarged by
// the radius.
void glow(OperationTask& t, const RoutineArgs& a) {
  const int radius = std::max(0, intArg(a, 0));
  const float strength = floatArg(a, 1);
  const int gradient = intArg(a, 2);
  const Depth depth = prepare(t, Colours::Only24, true);
  const std::uint8_t* alpha = sourceAlpha(t);
  sourceRgb24(t);
  const Canvas c = enlargedCanvas(t, depth, radius);
  const std::array<int, 3> fg = t.colours.foreground, bg = t.colours.background;
  const float r = static_cast<float>(radius);
  forChunks(t, 0, c.height - 1, c.width, radius, [&](int first, int last) {
    WindowDistances d;
    shapeDistances(t, c, alpha, first, last, radius, d);
    for (int y = first; y <= last; ++y) {
      copySourceRow(t, c, y);
      const float* dist = d.row(y);
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
      for (int x = 0; x < c.width; ++x) {
        const float v = dist[x];
        if (!(v > 0.0f && v < r)) continue;
        const std::size_t at = row + static_cast<std::size_t>(x);
        c.alpha[at] = clampTo8(strength * (256.0f - 254.0f * v / r));
        std::uint8_t* o = c.rgb24 + at * 3;
        if (gradient == 0) {
          for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<std::uint8_t>(fg[static_cast<std::size_t>(ch)]);
        } else {
          const float f = v / r;
          for (int ch = 0; ch < 3; ++ch)
            o[ch] = clampTo8(static_cast<float>(fg[static_cast<std::size_t>(ch)]) * (1.0f - f) +
                             static_cast<float>(bg[static_cast<std::size_t>(ch)]) * f);
        }
      }
    }
  });
}

// Count bands, each band − 1 distance steps wide after a gap, around the shape, on a canvas enlarged
// by count · (gap + band).
void surround(OperationTask& t, const RoutineArgs& a) {
  const std::int64_t gap = std::max(0, intArg(a, 0)), band = std::max(0, intArg(a, 1));
  const std::int64_t count = std::max(0, intArg(a, 2));
  const bool alphaOnly = intArg(a, 3) != 0;
  const Depth depth = prepare(t, Colours::Only24or48, true);
  const std::uint8_t* alpha = sourceAlpha(t);
  if (depth == Depth::Rgb48)
    sourceRgb48(t);
  else
    sourceRgb24(t);
  const std::int64_t period = gap + band;
  const std::int64_t margin = period == 0 ? 0 : count * period;
  if (margin > 65535) throw std::bad_alloc();
  const Canvas c = enlargedCanvas(t, depth, margin);
  const int limit = c.margin;
  const std::array<int, 3> fg = t.colours.foreground;
  forChunks(t, 0, c.height - 1, c.width, limit, [&](int first, int last) {
    WindowDistances d;
    if (limit > 0) shapeDistances(t, c, alpha, first, last, limit, d);
    for (int y = first; y <= last; ++y) {
      copySourceRow(t, c, y);
      if (limit == 0) continue;
      const float* dist = d.row(y);
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
      for (int x = 0; x < c.width; ++x) {
        const float v = dist[x];
        if (!(v < static_cast<float>(limit))) continue;
        const std::int64_t step = static_cast<std::int64_t>(v) % period;
        if (!(step > gap && step < period)) continue;
        const std::size_t at = row + static_cast<std::size_t>(x);
        c.alpha[at] = 255;
        if (alphaOnly) continue;
        if (c.rgb48) {
          for (int ch = 0; ch < 3; ++ch) c.rgb48[at * 3 + static_cast<std::size_t>(ch)] = static_cast<std::uint16_t>(fg[static_cast<std::size_t>(ch)] * 257);
        } else {
          for (int ch = 0; ch < 3; ++ch) c.rgb24[at * 3 + static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(fg[static_cast<std::size_t>(ch)]);
        }
      }
    }
  });
}

// Random opacity inside the shape, 1 … 256 − e with e = (99 − amount) / 100 · 255, drawn from the
// user's generator in row order (its sequence goes on from run to run).
void noiseMask(OperationTask& t, const RoutineArgs& a) {
  const int amount = std::max(0, intArg(a, 0));
  prepare(t, Colours::Only24or48, false);
  const std::uint8_t* alpha = sourceAlpha(t);
  std::uint8_t* out = writableAlpha(t);
  const int e = toInt((99 - amount) / 100.0 * 255);
  const std::int64_t span = 256 - static_cast<std::int64_t>(e);
  const TaskRectangle r = t.task;
  for (int y = r.y1; y <= r.y2; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width);
    for (int x = r.x1; x <= r.x2; ++x) {
      const std::size_t at = row + static_cast<std::size_t>(x);
      if (!alpha[at]) continue;
      const std::int64_t v = span - static_cast<std::int64_t>(t.random.next()) % span;
      out[at] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 1, 255));
    }
  }
}

}  // namespace

std::vector<float> distance_map(const std::uint8_t* mask, int width, int height, int passes) {
  const std::size_t n = width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = mask[i] ? 0.0f : kUnreached;
  for (int pass = 0; pass <= passes; ++pass)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float& here = d[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        for (const Step& s : steps()) {
          const int nx = x + s.dx, ny = y + s.dy;
          if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
          const float c = d[static_cast<std::size_t>(ny) * static_cast<std::size_t>(width) + static_cast<std::size_t>(nx)] + s.length;
          if (c < here) here = c;
        }
      }
  return d;
}

std::vector<float> distancesBelow(const std::uint8_t* mask, int width, int height, int limit) {
  if (width <= 0 || height <= 0) return {};
  WindowDistances d;
  d.prepareMask(width, 0, height - 1);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = d.maskRow(y);
    const std::uint8_t* m = mask + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) row[x] = m[x] ? 0xff : 0;
  }
  d.compute(width, 0, height - 1, limit);
  return std::vector<float>(d.row(0), d.row(0) + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

void box_blur(const std::uint8_t* in, std::uint8_t* out, int width, int height, int k, int border, int threads) {
  if (width <= 0 || height <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  OperationTask t;
  t.threads = threads;
  forChunks(t, 0, height - 1, width, k / 2, [&](int first, int last) {
    boxMeanRows(
        width, height, k, border, first, last,
        [&](int y, std::uint8_t* row) { std::memcpy(row, in + static_cast<std::size_t>(y) * w, w); },
        [&](int y, const std::uint8_t* row) { std::memcpy(out + static_cast<std::size_t>(y) * w, row, w); });
  });
}

void installAlphaShapeRoutines() {
  installRoutine(RoutineId::cutout, cutout);
  installRoutine(RoutineId::drop_shadow, drop_shadow);
  installRoutine(RoutineId::glow, glow);
  installRoutine(RoutineId::surround, surround);
  installRoutine(RoutineId::noiseMask, noiseMask);
}

}  // namespace k5
