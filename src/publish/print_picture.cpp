#include "publish/print_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace k5 {

namespace {

// One source row (counted from the bottom) as 24-bit pixels: the plane's own bytes where it is
// 24-bit, else converted into the spare row.
class RowReader {
 public:
  RowReader(const Planes& p, int width, int height) : width_(width) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (p.raw24 && p.raw24->size() >= pixels * 3) {
      raw24_ = p.raw24->data();
    } else if (p.raw48 && p.raw48->size() >= pixels * 3) {
      raw48_ = p.raw48->data();
    } else if (p.raw8 && p.raw8->size() >= pixels) {
      raw8_ = p.raw8->data();
      if (p.rgb && p.rgb->size() >= kPaletteSize) palette_ = p.rgb->data();
    }
    if (!raw24_ && valid()) spare_.resize(static_cast<std::size_t>(width) * 3);
  }
  bool valid() const { return raw24_ || raw48_ || raw8_; }

  const std::uint8_t* row(int y) {
    const std::size_t samples = static_cast<std::size_t>(width_) * 3;
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    if (raw24_) return raw24_ + at * 3;
    std::uint8_t* out = spare_.data();
    if (raw48_) {
      const std::uint16_t* in = raw48_ + at * 3;
      for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<std::uint8_t>(in[i] >> 8);
    } else {
      const std::uint8_t* in = raw8_ + at;
      for (int x = 0; x < width_; ++x, out += 3) {
        const std::uint8_t v = in[x];
        out[0] = palette_ ? palette_[v] : v;
        out[1] = palette_ ? palette_[256 + v] : v;
        out[2] = palette_ ? palette_[512 + v] : v;
      }
    }
    return spare_.data();
  }

 private:
  int width_;
  const std::uint8_t* raw24_ = nullptr;
  const std::uint16_t* raw48_ = nullptr;
  const std::uint8_t* raw8_ = nullptr;
  const std::uint8_t* palette_ = nullptr;
  std::vector<std::uint8_t> spare_;
};

// The source pixels each output column covers, with their overlaps: source pixel i spans
// [i × out, (i + 1) × out) and output column x spans [x × in, (x + 1) × in), so every column's weights
// add up to `in`.
struct Spans {
  std::vector<std::uint32_t> first;   // per column: where its entries start; one more at the end
  std::vector<std::uint32_t> source;  // source index of each entry
  std::vector<std::uint32_t> weight;  // its overlap
};

Spans spansFor(int in, int out) {
  Spans s;
  s.first.reserve(static_cast<std::size_t>(out) + 1);
  const long long n = in, m = out;
  for (long long x = 0; x < m; ++x) {
    s.first.push_back(static_cast<std::uint32_t>(s.source.size()));
    const long long lo = x * n, hi = (x + 1) * n;
    for (long long i = lo / m; i * m < hi; ++i) {
      const long long overlap = std::min(hi, (i + 1) * m) - std::max(lo, i * m);
      if (overlap <= 0) continue;
      s.source.push_back(static_cast<std::uint32_t>(i));
      s.weight.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  s.first.push_back(static_cast<std::uint32_t>(s.source.size()));
  return s;
}

}  // namespace

std::optional<PrintPicture> printPicture(const Planes& planes, int width, int height, pf::Size size) {
  if (width <= 0 || height <= 0) return std::nullopt;
  try {
    RowReader reader(planes, width, height);
    if (!reader.valid()) return std::nullopt;
    PrintPicture out;
    out.width = std::clamp(size.width, 1, width);
    out.height = std::clamp(size.height, 1, height);
    const std::size_t outRow = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(outRow * static_cast<std::size_t>(out.height));

    if (out.width == width && out.height == height) {
      for (int y = 0; y < height; ++y) std::memcpy(out.rgb.data() + outRow * static_cast<std::size_t>(y), reader.row(height - 1 - y), outRow);
      return out;
    }

    const Spans columns = spansFor(width, out.width);
    std::vector<std::uint32_t> across(outRow);  // one source row reduced across: sums of value × overlap
    std::vector<std::uint64_t> sums(outRow);    // the output row being gathered
    const std::uint64_t total = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const long long n = height, m = out.height;
    int target = 0;  // the output row (from the top) being gathered
    auto emit = [&] {
      std::uint8_t* o = out.rgb.data() + outRow * static_cast<std::size_t>(target);
      for (std::size_t i = 0; i < outRow; ++i) o[i] = static_cast<std::uint8_t>((sums[i] + total / 2) / total);
      std::fill(sums.begin(), sums.end(), 0);
      ++target;
    };
    for (long long t = 0; t < n; ++t) {
      const std::uint8_t* in = reader.row(static_cast<int>(n - 1 - t));
      for (int x = 0; x < out.width; ++x) {
        std::uint32_t r = 0, g = 0, b = 0;
        for (std::uint32_t e = columns.first[x]; e < columns.first[x + 1]; ++e) {
          const std::uint8_t* p = in + static_cast<std::size_t>(columns.source[e]) * 3;
          const std::uint32_t w = columns.weight[e];
          r += p[0] * w;
          g += p[1] * w;
          b += p[2] * w;
        }
        across[static_cast<std::size_t>(x) * 3] = r;
        across[static_cast<std::size_t>(x) * 3 + 1] = g;
        across[static_cast<std::size_t>(x) * 3 + 2] = b;
      }
      // Source row t spans [t × m, (t + 1) × m) of the output rows' [y × n, (y + 1) × n).
      long long lo = t * m;
      const long long hi = (t + 1) * m;
      while (lo < hi) {
        const long long end = std::min(hi, static_cast<long long>(target + 1) * n);
        const std::uint64_t w = static_cast<std::uint64_t>(end - lo);
        for (std::size_t i = 0; i < outRow; ++i) sums[i] += across[i] * w;
        lo = end;
        if (end == static_cast<long long>(target + 1) * n) emit();
      }
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace k5
