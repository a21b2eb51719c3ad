#include "image/seed_fill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace k5 {

namespace {

// Heckbert's scan-line seed fill (A Seed Fill Algorithm, Graphics Gems, 1990). The segment stack
// grows as needed and holds full-width coordinates, so a region of any shape and size is filled
// whole.
struct Segment {
  int y, xl, xr, dy;
};

struct Changed {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool any = false;
  void add(int x, int y) {
    if (!any) {
      x1 = x2 = x;
      y1 = y2 = y;
      any = true;
      return;
    }
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
};

int red(int c) { return (c >> 16) & 0xFF; }
int green(int c) { return (c >> 8) & 0xFF; }
int blue(int c) { return c & 0xFF; }

bool near(int p, int q, std::int64_t T) {
  std::int64_t dr = red(p) - red(q), dg = green(p) - green(q), db = blue(p) - blue(q);
  return dr * dr + dg * dg + db * db <= T;
}

int paletteColour(const Bytes& palette, int i) {
  return palette[static_cast<std::size_t>(i)] << 16 | palette[256 + static_cast<std::size_t>(i)] << 8 |
         palette[512 + static_cast<std::size_t>(i)];
}

// The pixel access of one plane depth: read(i) gives the packed colour of pixel i, write(i) paints it.
struct Access8 {
  Bytes& plane;
  const Bytes& palette;
  std::uint8_t index;
  int read(std::size_t i) const { return paletteColour(palette, plane[i]); }
  void write(std::size_t i) const { plane[i] = index; }
  int newColour() const { return paletteColour(palette, index); }
};

struct Access24 {
  Bytes& plane;
  int colour;
  int read(std::size_t i) const { return plane[3 * i] << 16 | plane[3 * i + 1] << 8 | plane[3 * i + 2]; }
  void write(std::size_t i) const {
    plane[3 * i] = static_cast<std::uint8_t>(red(colour));
    plane[3 * i + 1] = static_cast<std::uint8_t>(green(colour));
    plane[3 * i + 2] = static_cast<std::uint8_t>(blue(colour));
  }
  int newColour() const { return colour & 0xFFFFFF; }
};

struct Access48 {
  Words& plane;
  int colour;
  int read(std::size_t i) const {
    return (plane[3 * i] >> 8) << 16 | (plane[3 * i + 1] >> 8) << 8 | (plane[3 * i + 2] >> 8);
  }
  void write(std::size_t i) const {
    plane[3 * i] = static_cast<std::uint16_t>(red(colour) << 8);
    plane[3 * i + 1] = static_cast<std::uint16_t>(green(colour) << 8);
    plane[3 * i + 2] = static_cast<std::uint16_t>(blue(colour) << 8);
  }
  int newColour() const { return colour & 0xFFFFFF; }
};

template <class Access>
bool fill(Access access, Bytes* mask, int tolerance, int x, int y, int w, int h, int& ox1, int& oy1, int& ox2,
          int& oy2) {
  ox1 = oy1 = 0;
  ox2 = oy2 = -1;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  const std::size_t width = static_cast<std::size_t>(w);
  auto at = [&](int px, int py) { return static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px); };
  const std::int64_t T = static_cast<std::int64_t>(tolerance) * tolerance;
  const int old = access.read(at(x, y));

  // Without a mask a painted pixel must stop matching, or the fill would never end; with a mask the
  // mask bytes stop it, and only an already taken seed of the very same colour has nothing to do.
  if (!mask) {
    if (near(old, access.newColour(), T)) return false;
  } else if ((*mask)[at(x, y)] != 0 && old == access.newColour()) {
    return false;
  }

  auto matches = [&](int px, int py) {
    std::size_t i = at(px, py);
    if (mask && (*mask)[i] != 0) return false;
    return near(access.read(i), old, T);
  };
  Changed changed;
  auto paint = [&](int px, int py) {
    std::size_t i = at(px, py);
    access.write(i);
    if (mask) (*mask)[i] = 255;
    changed.add(px, py);
  };

  std::vector<Segment> stack;
  stack.reserve(1024);
  auto push = [&](int sy, int xl, int xr, int dy) {
    if (sy + dy >= 0 && sy + dy < h) stack.push_back({sy, xl, xr, dy});
  };
  push(y, x, x, 1);
  push(y + 1, x, x, -1);

  while (!stack.empty()) {
    Segment s = stack.back();
    stack.pop_back();
    int dy = s.dy;
    int sy = s.y + dy;
    int x1 = s.xl, x2 = s.xr;
    int px = x1;
    for (; px >= 0 && matches(px, sy); --px) paint(px, sy);
    int l;
    bool skip = px >= x1;
    if (!skip) {
      l = px + 1;
      if (l < x1) push(sy, l, x1 - 1, -dy);  // leak on the left
      px = x1 + 1;
    } else {
      l = px;  // set below, after the skip
    }
    do {
      if (!skip) {
        for (; px < w && matches(px, sy); ++px) paint(px, sy);
        push(sy, l, px - 1, dy);
        if (px > x2 + 1) push(sy, x2 + 1, px - 1, -dy);  // leak on the right
      }
      skip = false;
      for (++px; px <= x2 && !matches(px, sy); ++px) {
      }
      l = px;
    } while (px <= x2);
  }

  if (!changed.any) return false;
  ox1 = changed.x1;
  oy1 = changed.y1;
  ox2 = changed.x2;
  oy2 = changed.y2;
  return true;
}

bool fits(std::size_t have, int w, int h, std::size_t samplesPerPixel) {
  return w > 0 && h > 0 && have / samplesPerPixel / static_cast<std::size_t>(w) >= static_cast<std::size_t>(h);
}

bool paletteFits(const Bytes& palette, int index) {
  return palette.size() >= kPaletteSize && index >= 0 && index <= 255;
}

}  // namespace

bool flood8(Bytes& raw8, const Bytes& palette, int newIndex, int tolerance, int x, int y, int width, int height,
            int& x1, int& y1, int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw8.size(), width, height, 1) || !paletteFits(palette, newIndex)) return false;
  return fill(Access8{raw8, palette, static_cast<std::uint8_t>(newIndex)}, nullptr, tolerance, x, y, width, height, x1,
              y1, x2, y2);
}

bool flood24(Bytes& raw24, int newColour, int tolerance, int x, int y, int width, int height, int& x1, int& y1,
             int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw24.size(), width, height, 3)) return false;
  return fill(Access24{raw24, newColour}, nullptr, tolerance, x, y, width, height, x1, y1, x2, y2);
}

bool flood48(Words& raw48, int newColour, int tolerance, int x, int y, int width, int height, int& x1, int& y1,
             int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw48.size(), width, height, 3)) return false;
  return fill(Access48{raw48, newColour}, nullptr, tolerance, x, y, width, height, x1, y1, x2, y2);
}

bool flood8mask(Bytes& mask, Bytes& raw8, const Bytes& palette, int newIndex, int tolerance, int x, int y, int width,
                int height, int& x1, int& y1, int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw8.size(), width, height, 1) || !fits(mask.size(), width, height, 1) || !paletteFits(palette, newIndex))
    return false;
  return fill(Access8{raw8, palette, static_cast<std::uint8_t>(newIndex)}, &mask, tolerance, x, y, width, height, x1,
              y1, x2, y2);
}

bool flood24mask(Bytes& mask, Bytes& raw24, int newColour, int tolerance, int x, int y, int width, int height, int& x1,
                 int& y1, int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw24.size(), width, height, 3) || !fits(mask.size(), width, height, 1)) return false;
  return fill(Access24{raw24, newColour}, &mask, tolerance, x, y, width, height, x1, y1, x2, y2);
}

bool flood48mask(Bytes& mask, Words& raw48, int newColour, int tolerance, int x, int y, int width, int height, int& x1,
                 int& y1, int& x2, int& y2) {
  x1 = y1 = 0, x2 = y2 = -1;
  if (!fits(raw48.size(), width, height, 3) || !fits(mask.size(), width, height, 1)) return false;
  return fill(Access48{raw48, newColour}, &mask, tolerance, x, y, width, height, x1, y1, x2, y2);
}

}  // namespace k5
