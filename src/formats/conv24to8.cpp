#include "formats/conv24to8.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace k5 {

namespace {

constexpr int kBuckets = 6553;
constexpr int kMaxColours = 32767;

int bucketOf(int r, int g, int b) { return static_cast<int>(((r * 33023u + g * 30013u + b * 27011u) & 0x7fffffffu) % kBuckets); }

struct Colour {
  std::uint8_t r, g, b;
  long count;
};

// Chained hash tables with their entries in one vector; -1 ends a chain.
struct Histogram {
  std::vector<int> heads = std::vector<int>(kBuckets, -1);
  std::vector<int> next;
  std::vector<Colour> entries;

  // False when a new colour would make more than the table allows.
  bool add(int r, int g, int b) {
    int bucket = bucketOf(r, g, b);
    for (int i = heads[bucket]; i >= 0; i = next[i]) {
      Colour& c = entries[i];
      if (c.r == r && c.g == g && c.b == b) {
        ++c.count;
        return true;
      }
    }
    if (static_cast<int>(entries.size()) > kMaxColours) return false;
    entries.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 1});
    next.push_back(heads[bucket]);
    heads[bucket] = static_cast<int>(entries.size()) - 1;
    return true;
  }

  // Bucket by bucket, chain by chain.
  std::vector<Colour> flatten() const {
    std::vector<Colour> flat;
    flat.reserve(entries.size());
    for (int bucket = 0; bucket < kBuckets; ++bucket)
      for (int i = heads[bucket]; i >= 0; i = next[i]) flat.push_back(entries[i]);
    return flat;
  }
};

struct Box {
  int first;
  int colours;
  long pixels;
};

struct Cached {
  std::uint8_t r, g, b, index;
  int next;
};

}  // namespace

int conv24to8(std::uint8_t* out, const std::uint8_t* rgb, std::uint8_t* palette, int len, int count, int n) {
  if (!out || !rgb || !palette || len <= 0 || count <= 0 || n <= 0 || n > 256) return -1;
  try {
    const std::size_t pixels = static_cast<std::size_t>(len) * static_cast<std::size_t>(count);
    // The samples are scaled down in place when there are too many colours.
    std::vector<std::uint8_t> work(rgb, rgb + pixels * 3);
    int maxval = 255;

    Histogram histogram;
    for (;;) {
      histogram = Histogram{};
      bool fits = true;
      for (std::size_t i = 0; i < pixels && fits; ++i) fits = histogram.add(work[3 * i], work[3 * i + 1], work[3 * i + 2]);
      if (fits) break;
      int newmax = maxval >> 1;
      for (auto& s : work) s = static_cast<std::uint8_t>(s * newmax / maxval);
      maxval = newmax;
    }
    std::vector<Colour> colours = histogram.flatten();

    std::vector<Box> boxes;
    boxes.push_back({0, static_cast<int>(colours.size()), static_cast<long>(pixels)});
    auto bySum = [](const Box& a, const Box& b) { return a.pixels > b.pixels; };
    while (static_cast<int>(boxes.size()) < n) {
      auto box = std::find_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.colours > 1; });
      if (box == boxes.end()) break;
      auto begin = colours.begin() + box->first, end = begin + box->colours;
      int minR = 255, maxR = 0, minG = 255, maxG = 0, minB = 255, maxB = 0;
      for (auto it = begin; it != end; ++it) {
        minR = std::min<int>(minR, it->r), maxR = std::max<int>(maxR, it->r);
        minG = std::min<int>(minG, it->g), maxG = std::max<int>(maxG, it->g);
        minB = std::min<int>(minB, it->b), maxB = std::max<int>(maxB, it->b);
      }
      int r = 77 * (maxR - minR), g = 150 * (maxG - minG), b = 29 * (maxB - minB);
      if (r >= g && r >= b)
        std::stable_sort(begin, end, [](const Colour& x, const Colour& y) { return x.r < y.r; });
      else if (g >= b)
        std::stable_sort(begin, end, [](const Colour& x, const Colour& y) { return x.g < y.g; });
      else
        std::stable_sort(begin, end, [](const Colour& x, const Colour& y) { return x.b < y.b; });
      long lower = begin->count;
      int i = 1;
      while (i < box->colours - 1 && lower < box->pixels / 2) lower += begin[i++].count;
      Box split{box->first + i, box->colours - i, box->pixels - lower};
      box->colours = i;
      box->pixels = lower;
      boxes.push_back(split);
      std::stable_sort(boxes.begin(), boxes.end(), bySum);
    }

    std::uint8_t map[256][3] = {};
    for (std::size_t j = 0; j < boxes.size(); ++j) {
      long sr = 0, sg = 0, sb = 0, total = 0;
      for (int k = 0; k < boxes[j].colours; ++k) {
        const Colour& c = colours[static_cast<std::size_t>(boxes[j].first + k)];
        sr += c.r * c.count, sg += c.g * c.count, sb += c.b * c.count, total += c.count;
      }
      if (total == 0) continue;
      map[j][0] = static_cast<std::uint8_t>(std::min<long>(sr / total, maxval));
      map[j][1] = static_cast<std::uint8_t>(std::min<long>(sg / total, maxval));
      map[j][2] = static_cast<std::uint8_t>(std::min<long>(sb / total, maxval));
    }

    // Nearest colour once per distinct colour, then from the cache.
    std::vector<int> heads(kBuckets, -1);
    std::vector<Cached> cache;
    for (std::size_t p = 0; p < pixels; ++p) {
      int r = work[3 * p], g = work[3 * p + 1], b = work[3 * p + 2];
      int bucket = bucketOf(r, g, b);
      int found = -1;
      for (int i = heads[bucket]; i >= 0; i = cache[static_cast<std::size_t>(i)].next) {
        const Cached& c = cache[static_cast<std::size_t>(i)];
        if (c.r == r && c.g == g && c.b == b) {
          found = c.index;
          break;
        }
      }
      if (found < 0) {
        long best = 2000000000;
        found = 0;
        for (int j = 0; j < n; ++j) {
          long dr = r - map[j][0], dg = g - map[j][1], db = b - map[j][2];
          long d = dr * dr + dg * dg + db * db;
          if (d < best) best = d, found = j;
        }
        cache.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                         static_cast<std::uint8_t>(found), heads[bucket]});
        heads[bucket] = static_cast<int>(cache.size()) - 1;
      }
      out[p] = static_cast<std::uint8_t>(found);
    }

    for (int i = 0; i < n; ++i) {
      palette[i] = static_cast<std::uint8_t>(map[i][0] * 255 / maxval);
      palette[256 + i] = static_cast<std::uint8_t>(map[i][1] * 255 / maxval);
      palette[512 + i] = static_cast<std::uint8_t>(map[i][2] * 255 / maxval);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace k5
