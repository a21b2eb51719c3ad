#include "image/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/image_keeper.h"
#include "image/parallel_rows.h"

namespace k5 {

namespace {

struct Geometry {
  int w, h, n, half;
  int x1, x2;
};

std::int64_t divisorOf(const std::vector<int>& k) {
  std::int64_t sum = 0;
  for (int v : k) sum += v;
  return sum == 0 ? 1 : sum;
}

std::int64_t absoluteSum(const std::vector<int>& k) {
  std::int64_t sum = 0;
  for (int v : k) sum += std::llabs(v);
  return sum;
}

float scaleFor(int n, int taps, std::int64_t divisor) {
  return static_cast<float>(static_cast<double>(n * n) / taps / static_cast<double>(divisor));
}

template <class T>
T clampSample(double v, int maxValue) {
  if (!(v > 0)) return 0;
  if (v >= maxValue) return static_cast<T>(maxValue);
  return static_cast<T>(v);
}

// The hot loop: one kernel cell added over a whole span of samples. The machine's wider vector
// unit is used where it has one (the clone is chosen when the program starts). Clang, which builds
// only the fuzz targets here, takes no clones of templates.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define K5_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define K5_VECTOR_CLONES
#endif

K5_VECTOR_CLONES void accumulate(std::int16_t* __restrict a, const std::uint8_t* __restrict s, std::int16_t w,
                                 std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) a[j] = static_cast<std::int16_t>(a[j] + w * s[j]);
}
K5_VECTOR_CLONES void accumulate(std::int32_t* __restrict a, const std::uint8_t* __restrict s, std::int32_t w,
                                 std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) a[j] += w * s[j];
}
K5_VECTOR_CLONES void accumulate(std::int32_t* __restrict a, const std::uint16_t* __restrict s, std::int32_t w,
                                 std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) a[j] += w * s[j];
}
template <class T>
void accumulate(std::int64_t* __restrict a, const T* __restrict s, std::int64_t w, std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) a[j] += w * s[j];
}

// The finished 8-bit samples of two kernels' sums over a full interior window: a = trunc(s1 × scale),
// b = trunc(s2 × scale) and trunc(√(a² + b²)) clamped to 255, the arithmetic of the general path.
// a² + b² is an exact integer there, so its root, truncated, is the integer square root, which a
// table holds up to 255² (and 255 there: every larger sum is first brought down to 255²). The caller
// makes sure that |s × scale| stays below 2^15, so that a² + b² fits an int.
const std::uint8_t* integerRootsTo255Squared() {
  static const std::vector<std::uint8_t> roots = [] {
    std::vector<std::uint8_t> r(255 * 255 + 1);
    for (int v = 0; v <= 255; ++v)
      for (int n = v * v; n < (v + 1) * (v + 1) && n <= 255 * 255; ++n) r[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(v);
    return r;
  }();
  return roots.data();
}

template <class Acc>
K5_VECTOR_CLONES void finishGradient8(const Acc* __restrict s1, const Acc* __restrict s2, std::uint8_t* __restrict out,
                                      std::ptrdiff_t n, double scale) {
  const std::uint8_t* roots = integerRootsTo255Squared();
  auto finish = [roots](int a, int b) { return roots[std::min(a * a + b * b, 255 * 255)]; };
  if (scale == 1.0) {
    for (std::ptrdiff_t j = 0; j < n; ++j) out[j] = finish(s1[j], s2[j]);
    return;
  }
  for (std::ptrdiff_t j = 0; j < n; ++j)
    out[j] = finish(static_cast<int>(static_cast<double>(s1[j]) * scale), static_cast<int>(static_cast<double>(s2[j]) * scale));
}

// The finished samples of every sum a full interior window can reach, for 8-bit single-kernel
// convolutions: the arithmetic of the general path, done once per sum instead of once per sample.
struct Table {
  std::vector<std::uint8_t> values;
  std::int64_t offset = 0;
  bool empty() const { return values.empty(); }
};

// One band of rows. Acc is the narrowest integer no sum can overflow. The interior columns (whole
// kernel rows inside the image) are summed kernel cell by kernel cell over the whole row span; the
// few border columns take the general path.
template <class T, class Acc, bool Two>
void convolveBand(const T* src, T* dst, const Geometry& g, const int* k1, const int* k2, std::int64_t divisor,
                  int maxValue, const Table& table, std::int64_t bound, int first, int last) {
  const int n = g.n, half = g.half, w = g.w, h = g.h;
  const int span = g.x2 - g.x1 + 1;
  std::vector<Acc> acc1(static_cast<std::size_t>(span) * 3), acc2(Two ? static_cast<std::size_t>(span) * 3 : 0);
  const int xi1 = std::max(g.x1, half), xi2 = std::min(g.x2, w - 1 - half);
  const auto row = static_cast<std::ptrdiff_t>(w) * 3;

  for (int y = first; y <= last; ++y) {
    std::fill(acc1.begin(), acc1.end(), Acc{0});
    if (Two) std::fill(acc2.begin(), acc2.end(), Acc{0});
    int rowsInside = 0;
    for (int r = 0; r < n; ++r) {
      int py = y - half + r;
      if (py < 0 || py >= h) continue;
      ++rowsInside;
      const T* srcRow = src + py * row;
      if (xi1 <= xi2) {
        const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(xi2 - xi1 + 1) * 3;
        Acc* a1 = acc1.data() + static_cast<std::ptrdiff_t>(xi1 - g.x1) * 3;
        Acc* a2 = Two ? acc2.data() + static_cast<std::ptrdiff_t>(xi1 - g.x1) * 3 : nullptr;
        for (int c = 0; c < n; ++c) {
          const T* s = srcRow + static_cast<std::ptrdiff_t>(xi1 - half + c) * 3;
          if (k1[r * n + c] != 0) accumulate(a1, s, static_cast<Acc>(k1[r * n + c]), count);
          if (Two && k2[r * n + c] != 0) accumulate(a2, s, static_cast<Acc>(k2[r * n + c]), count);
        }
      }
      // Border columns: taps outside the image are left out.
      for (int x = g.x1; x <= g.x2; ++x) {
        if (x >= xi1 && x <= xi2) {
          x = xi2;
          continue;
        }
        Acc* a1 = acc1.data() + static_cast<std::ptrdiff_t>(x - g.x1) * 3;
        Acc* a2 = Two ? acc2.data() + static_cast<std::ptrdiff_t>(x - g.x1) * 3 : nullptr;
        for (int c = 0; c < n; ++c) {
          int px = x - half + c;
          if (px < 0 || px >= w) continue;
          const T* s = srcRow + static_cast<std::ptrdiff_t>(px) * 3;
          const Acc w1 = static_cast<Acc>(k1[r * n + c]);
          for (int ch = 0; ch < 3; ++ch) a1[ch] = static_cast<Acc>(a1[ch] + w1 * s[ch]);
          if (Two) {
            const Acc w2 = static_cast<Acc>(k2[r * n + c]);
            for (int ch = 0; ch < 3; ++ch) a2[ch] = static_cast<Acc>(a2[ch] + w2 * s[ch]);
          }
        }
      }
    }

    const double interiorScale = scaleFor(n, rowsInside * n, divisor);
    T* out = dst + y * row + static_cast<std::ptrdiff_t>(g.x1) * 3;
    auto finish = [&](int x, double scale) {
      const std::size_t i = static_cast<std::size_t>(x - g.x1) * 3;
      for (int ch = 0; ch < 3; ++ch) {
        double v;
        if (Two) {
          double a = std::trunc(static_cast<double>(acc1[i + ch]) * scale);
          double b = std::trunc(static_cast<double>(acc2[i + ch]) * scale);
          v = std::sqrt(a * a + b * b);
        } else {
          v = static_cast<double>(acc1[i + ch]) * scale;
        }
        out[i + ch] = clampSample<T>(v, maxValue);
      }
    };
    for (int x = g.x1; x <= g.x2; ++x) {
      if (x >= xi1 && x <= xi2) {
        const std::size_t from = static_cast<std::size_t>(x - g.x1) * 3;
        const std::size_t to = static_cast<std::size_t>(xi2 - g.x1 + 1) * 3;
        if (!Two && !table.empty() && rowsInside == n) {
          const std::uint8_t* values = table.values.data() + table.offset;
          for (std::size_t i = from; i < to; ++i) out[i] = static_cast<T>(values[acc1[i]]);
        } else if (Two && sizeof(T) == 1 && rowsInside == n && std::abs(interiorScale) * static_cast<double>(bound) < 32767) {
          if constexpr (sizeof(T) == 1)
            finishGradient8(acc1.data() + from, acc2.data() + from, out + from, static_cast<std::ptrdiff_t>(to - from),
                            interiorScale);
        } else {
          for (int xx = x; xx <= xi2; ++xx) finish(xx, interiorScale);
        }
        x = xi2;
        continue;
      }
      int cols = std::min(x + half, w - 1) - std::max(x - half, 0) + 1;
      finish(x, scaleFor(n, rowsInside * cols, divisor));
    }
  }
}

template <class T>
void convolvePlane(const std::vector<T>& src, std::vector<T>& dst, const Geometry& g, const KernelState& k,
                   int maxValue, int y1, int y2, int threads) {
  const bool two = !k.second.empty();
  const std::int64_t divisor = divisorOf(k.first);
  // The largest sum a pixel can reach decides the width of the sums.
  std::int64_t bound = absoluteSum(k.first);
  if (two) bound = std::max(bound, absoluteSum(k.second));
  bound *= maxValue;
  const int* k1 = k.first.data();
  const int* k2 = two ? k.second.data() : nullptr;
  Table table;
  if (!two && sizeof(T) == 1 && bound <= (1 << 20)) {
    const double scale = scaleFor(g.n, g.n * g.n, divisor);
    table.offset = bound;
    table.values.resize(static_cast<std::size_t>(2 * bound + 1));
    for (std::int64_t v = -bound; v <= bound; ++v)
      table.values[static_cast<std::size_t>(v + bound)] =
          clampSample<std::uint8_t>(static_cast<double>(v) * scale, maxValue);
  }
  const T* s = src.data();
  T* d = dst.data();
  parallelRows(y1, y2, threads, 16, [&](int first, int last) {
    auto band = [&](auto zero) {
      using Acc = decltype(zero);
      if (two)
        convolveBand<T, Acc, true>(s, d, g, k1, k2, divisor, maxValue, table, bound, first, last);
      else
        convolveBand<T, Acc, false>(s, d, g, k1, k2, divisor, maxValue, table, bound, first, last);
    };
    if constexpr (sizeof(T) == 1) {
      if (bound <= INT16_MAX) return band(std::int16_t{});
    }
    if (bound <= INT32_MAX) return band(std::int32_t{});
    band(std::int64_t{});
  });
}

template <class T>
bool fits(const std::shared_ptr<std::vector<T>>& p, std::size_t samples) {
  return p && p->size() >= samples;
}

}  // namespace

bool convolve(const KernelState& kernel, image_keeper& source, image_keeper& working, const TaskRectangle& rect,
              int threads) {
  const int n = kernel.n;
  if (kernel.empty() || n < 1 || n % 2 == 0 || kernel.first.size() != static_cast<std::size_t>(n * n)) return false;
  if (!kernel.second.empty() && kernel.second.size() != kernel.first.size()) return false;
  const int w = source.width(), h = source.height();
  if (w <= 0 || h <= 0) return false;
  TaskRectangle r = rect;
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, w - 1);
  r.y2 = std::min(r.y2, h - 1);
  if (r.x2 < r.x1 || r.y2 < r.y1) return false;

  source.only24or48();
  const bool deep = !source.raw24() && source.raw48();
  // The working keeper takes the source's depth; a keeper that has it already keeps every sample,
  // so the pixels outside the rectangle are not rounded through 8 bits.
  if (deep)
    working.only48();
  else
    working.only24();
  if (working.width() != w || working.height() != h) working.sizeTo(w, h);

  const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  const Geometry g{w, h, n, n / 2, r.x1, r.x2};
  if (deep) {
    if (!fits(source.raw48(), samples)) return false;
    if (!fits(working.raw48(), samples)) working.setRaw48(newPlane16(samples));
    if (!working.raw48()) return false;
    Plane16 src = source.raw48();  // held: the source cannot let it go while the rows are computed
    convolvePlane(*src, *working.mutableRaw48(), g, kernel, 65535, r.y1, r.y2, threads);
  } else {
    if (!fits(source.raw24(), samples)) return false;
    if (!fits(working.raw24(), samples)) working.setRaw24(newPlane8(samples));
    if (!working.raw24()) return false;
    Plane8 src = source.raw24();
    convolvePlane(*src, *working.mutableRaw24(), g, kernel, 255, r.y1, r.y2, threads);
  }
  return true;
}

}  // namespace k5
