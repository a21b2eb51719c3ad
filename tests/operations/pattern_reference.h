/*
 * Computes expected pictures for eight patterns from a width, a height and a field list. A pattern
 * function seeds one Rand from field 1, works out how many elements or cells to draw, takes their
 * positions, angles and colours from it, and paints them pixel by pixel. Six patterns return a new
 * buffer that starts black; opcStars and rods paint into the buffer they are given. All elements
 * of a pattern share one random sequence, so adding, dropping or reordering a single draw changes
 * everything after it. Elements also overlap, so the order of painting can matter, above all for
 * blended spheres and for rings, which overwrite.
 */
#pragma once
// The patterns written as plainly as their definitions read: every footprint pixel visited, every
// element drawn in order on the whole picture, addressed by (c + k·w) mod w. The routines, with
// their tables, spans and row bands, must give these bytes exactly. The arithmetic is the routines'
// convention: single precision where a value is stored as one, double in between.
//
// The fields are those of the argument block (as a script or window gives them), so the references
// also check how the operation table turns fields into the routines' arguments.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/random15.h"
#include "operations/frame.h"

namespace k5::patref {

using Buffer = std::vector<std::uint8_t>;  // w·h·3 bytes, row 0 first

inline int trunc(double v) { return toInt(v); }
inline std::uint8_t low(double v) { return lowBits8(v); }
inline float fmax1(float a, float b) { return a > b ? a : b; }
inline float fabs1(float a) { return a < 0 ? -a : a; }
// Corrects by one turn at most: -1 becomes about 5.283 and 7 about 0.717, but 14 becomes 7.717 and
// stays above a full turn.
inline float wrapAngle(float a) {
  if (a < 0) return static_cast<float>(a + 6.2831852);
  if (a > 6.2831852) return static_cast<float>(a - 6.2831852);
  return a;
}
// (c + k·n) mod n, the definitions' wrap-around; callers keep c above −k·n.
inline std::int64_t around(std::int64_t c, std::int64_t n, std::int64_t k) { return (c + k * n) % n; }

// Points at the first of the pixel's three bytes. There is no range check, so column and row must
// already be wrapped or tested against the picture.
inline std::uint8_t* pixel(Buffer& b, int w, std::int64_t c, std::int64_t r) {
  return &b[static_cast<std::size_t>((r * w + c) * 3)];
}

// The seed is converted to unsigned, so a negative field is a valid seed too, taken modulo 2^32.
struct Rand {
  Random15 r;
  explicit Rand(int seed) : r(static_cast<std::uint32_t>(seed)) {}
  int operator()() { return r.next(); }
};

// --- The drawers --------------------------------------------------------------------------------

inline void star(Buffer& b, int w, int h, int x, int y, int size, int square, float red, float green, float blue) {
  const float f[3] = {red, green, blue};
  // The footprint is 2·size pixels wide and lopsided: with x = 50 and size = 10 it runs from
  // column 40 to 59. The other drawers that take a size or radius do the same.
  for (std::int64_t r = y - size; r <= y + size - 1; ++r)
    for (std::int64_t c = x - size; c <= x + size - 1; ++c) {
      // The larger of the two offsets gives square contours, their sum gives diamonds.
      const std::int64_t d = square ? std::max(std::abs(c - x), std::abs(r - y)) : std::abs(c - x) + std::abs(r - y);
      // Falls from 255 at the centre to 0 at distance size: for size 10, distance 4 gives 255 - 4
      // · 25.5 = 153. In diamond mode the corners lie further out than size and go negative, which
      // the comparison below discards for positive factors.
      const int v = trunc(255.0 - d * (255.0 / size));
      std::uint8_t* px = pixel(b, w, around(c, w, 256), around(r, h, 256));
      for (int k = 0; k < 3; ++k) {
        const float p = v * f[k];
        // Channels are compared one by one, so overlapping stars keep the brighter value of each
        // channel instead of adding up.
        if (px[k] > p) continue;
        px[k] = low(p);
      }
    }
}

// Both values are rounded to single precision before any further arithmetic. Keeping them in
// double could move a later truncation by one level. The angle runs from -π to π, and is 0 at the
// centre, where atan2 gets two zeros.
struct Polar {
  float d, theta;
};
inline Polar polar(std::int64_t dx, std::int64_t dy) {
  return {static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy))),
          static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)))};
}

inline void pulsar(Buffer& b, int w, int h, int x, int y, float angle, int size, float red, float green, float blue) {
  const float f[3] = {red, green, blue};
  // The opposite direction, so that one call draws two beams half a turn apart.
  const float phi = static_cast<float>(3.1415926 + angle);
  const float q = static_cast<float>(size / 255.0);
  for (std::int64_t r = y - size; r <= y + size - 1; ++r)
    for (std::int64_t c = x - size; c <= x + size - 1; ++c) {
      const Polar o = polar(c - x, r - y);
      const int v = trunc(255.0 - o.d / static_cast<double>(q));
      // A and B are the angular distances from the axes of the two beams, which lie where the
      // turned angle reaches a quarter turn.
      const float A = fabs1(static_cast<float>(1.5707963 - wrapAngle(static_cast<float>(static_cast<double>(o.theta) + phi))));
      const float B =
          fabs1(static_cast<float>(1.5707963 - wrapAngle(static_cast<float>(static_cast<double>(o.theta) + angle))));
      // A beam is 0.3 radians wide to either side of its axis and fades linearly from about 0.9 on
      // the axis to 0 at its edge. The axes are half a turn apart, so at most one of the two terms
      // is above 0.
      const float k = static_cast<float>(fmax1(static_cast<float>(0.3 - B), 0.0f) * 3.0 +
                                         fmax1(static_cast<float>(0.3 - A), 0.0f) * 3.0);
      const int p = trunc(v * static_cast<double>(k));
      if (p == 0) continue;
      std::uint8_t* px = pixel(b, w, around(c, w, 256), around(r, h, 256));
      for (int ch = 0; ch < 3; ++ch) px[ch] = low(fmax1(px[ch], static_cast<float>(p * static_cast<double>(f[ch]))));
    }
}

inline void radialStar(Buffer& b, int w, int h, int x, int y, float angle, int size, int ring, float red, float green,
                       float blue, float width) {
  const float f[3] = {red, green, blue};
  const float q = static_cast<float>(size / 255.0);
  for (std::int64_t r = y - size; r <= y + size - 1; ++r)
    for (std::int64_t c = x - size; c <= x + size - 1; ++c) {
      const Polar o = polar(c - x, r - y);
      const double d = o.d;
      const int v = trunc(255.0 - d / q);
      // Half the beam's angular width, shrinking with distance so that the arm keeps roughly the
      // same width in pixels. With size 100 and width 0.01 it is 1 radian at the centre and 0.01
      // at distance 99. The added 1 avoids a division by zero at the centre.
      const double W = (1.0 / ((d + 1.0) / size)) * width;
      const float A =
          fabs1(static_cast<float>(1.5707963 - wrapAngle(static_cast<float>(static_cast<double>(o.theta) + angle))));
      // Dividing by W brings the fade back to 1 on the axis, however narrow the arm is at this
      // distance.
      const float k = static_cast<float>(fmax1(static_cast<float>(W - A), 0.0f) * (1.0 / W));
      const double t = v * static_cast<double>(k);
      const int p = t < 255.0 ? trunc(t) : 255;
      std::uint8_t* px = pixel(b, w, around(c, w, 256), around(r, h, 256));
      if (p != 0)
        for (int ch = 0; ch < 3; ++ch) px[ch] = low(fmax1(px[ch], static_cast<float>(p * static_cast<double>(f[ch]))));
      // The ring is tested apart from the beam, so it closes all the way round. It is repeated for
      // each arm of a star, which changes nothing because the larger value is kept. With size 100
      // and ring 20, the ramp at distance 20 is about 204, and 0.4 of it gives 81.
      if (ring - 1 <= d && d <= ring + 1) {
        const int p2 = d == size || d == size + 1 ? trunc(v * 0.7) : trunc(v * 0.4);
        for (int ch = 0; ch < 3; ++ch) px[ch] = low(fmax1(px[ch], static_cast<float>(p2 * static_cast<double>(f[ch]))));
      }
    }
}

inline void sphere(Buffer& b, int w, int h, int x, int y, int radius, int falloff, float red, float green, float blue,
                   int lighten, float opacity) {
  const float f[3] = {red, green, blue};
  // Zero would give an empty footprint here, and a division by zero for the falloff.
  if (radius == 0) radius = 1;
  if (falloff == 0) falloff = 1;
  const float q = static_cast<float>(falloff / 255.0);
  const double o = 1.0 - opacity;
  for (std::int64_t r = y - radius; r <= y + radius - 1; ++r)
    for (std::int64_t c = x - radius; c <= x + radius - 1; ++c) {
      const double d = polar(c - x, r - y).d;
      // The falloff sets where the brightness reaches 0, while the radius cuts the sphere off.
      // With radius 20 and falloff 40, distance 19 still gives 133 and distance 20 gives nothing,
      // which leaves a hard edge.
      const int v = trunc(fmax1(0.0f, static_cast<float>(255.0 - d / q)));
      if (v == 0 || d >= radius) continue;
      std::uint8_t* px = pixel(b, w, around(c, w, 256), around(r, h, 256));
      // Lightening keeps the larger value and ignores the opacity. Otherwise the sphere is mixed
      // in and may darken: 100 under a value of 200 at opacity 0.5 and factor 1 becomes 150.
      for (int ch = 0; ch < 3; ++ch)
        px[ch] = lighten ? low(fmax1(px[ch], static_cast<float>(v * static_cast<double>(f[ch]))))
                         : low(px[ch] * o + v * static_cast<double>(opacity) * f[ch]);
    }
}

inline void loop(Buffer& b, int w, int h, int x, int y, int size, float angle, float opacity, float red, float green,
                 float blue) {
  const float f[3] = {red, green, blue};
  const double o = 1.0 - opacity;
  for (std::int64_t r = y - size; r <= y + size - 1; ++r)
    for (std::int64_t c = x - size; c <= x + size - 1; ++c) {
      const Polar p = polar(c - x, r - y);
      const double d = p.d;
      if (!(d < size)) continue;
      // Adding the distance to the polar angle winds the sine into a spiral, with crests 2π pixels
      // apart along any direction. The sum may exceed several turns, so wrapAngle does not bring
      // it fully into range; the sine accepts that, but the rounding of that step is part of the
      // result. s runs from 0 to 2.
      const float s = static_cast<float>(std::sin(static_cast<double>(wrapAngle(static_cast<float>(d + p.theta + angle)))) + 1.0);
      const float v = fmax1(0.0f, static_cast<float>((1.0 - d / size) * (128.0 * s)));
      if (v == 0.0f) continue;
      std::uint8_t* px = pixel(b, w, around(c, w, 256), around(r, h, 256));
      for (int ch = 0; ch < 3; ++ch) {
        const double t = px[ch] * o + static_cast<double>(v) * f[ch] * opacity;
        // The blend may only lighten; a channel that would get darker keeps its value.
        if (px[ch] > t) continue;
        const int n = trunc(t);
        // At the centre, with the sine at its peak, v is 128 · 2 = 256, and full opacity and
        // factor 1 carry that through. It does not fit a byte, so it becomes 255.
        px[ch] = n == 256 ? 255 : low(n);
      }
    }
}

// --- The patterns -------------------------------------------------------------------------------

struct Factors {
  // White, which stays when no colour mode applies.
  float f[3] = {1, 1, 1};
};
// Returns the colour factors for one element. The mode also decides how many numbers are consumed:
// none outside 1 to lastMode, three for modes 1 and 2, six or seven for mode 3.
inline Factors colours(Rand& rand, int mode, int lastMode) {
  Factors c;
  if (mode < 1 || mode > lastMode) return c;
  for (float& f : c.f) {
    // Mode 1 gives 0.50 to 0.99, mode 2 gives 0 to 0.99.
    if (mode == 1) f = static_cast<float>((rand() % 50 + 50) / 100.0);
    if (mode == 2) f = static_cast<float>((rand() % 100) / 100.0);
    if (mode == 3) {
      f = static_cast<float>((rand() % 30) / 100.0);
      // Mode 3 makes a channel either dark (up to 0.29) or bright (0.7 to 0.99), depending on a
      // second draw.
      if (rand() % 2 == 1) f = static_cast<float>(f + 0.7);
    }
  }
  // If all three channels came out dark, one of them is raised. The extra number is drawn in that
  // case alone and must not be taken otherwise.
  if (mode == 3 && c.f[0] < 0.5f && c.f[1] < 0.5f && c.f[2] < 0.5f) {
    float& f = c.f[rand() % 3];
    f = static_cast<float>(f + 0.7);
  }
  return c;
}

// The added 1 means that density 0 still gives one element, while a negative density gives none.
// For 200 × 100 pixels and size 10, q is 20000 / 101 = 198, and density 50 gives 100 elements.
inline std::int64_t count(std::int64_t q, int density) {
  return density < 0 ? 0 : static_cast<std::int64_t>(std::trunc(q * (density / 100.0) + 1.0));
}
inline float degreesToRadians(std::int64_t k) { return static_cast<float>(k / 360.0 * 3.1415926 * 2); }
// The sum is widened so that a large offset cannot overflow. The remainder keeps its sign: a draw
// of 10 with offset -40 gives -30 degrees.
inline float randomAngle(Rand& rand, int offset) { return degreesToRadians((rand() + static_cast<std::int64_t>(offset)) % 360); }

// Field k (1-based) of a field list.
inline int F(const std::vector<int>& f, int k) { return f[static_cast<std::size_t>(k - 1)]; }

inline Buffer stars(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  const int density = F(f, 5);
  if (density < 0) return b;
  // The divisions are whole-number ones and their order matters. 300 × 200 pixels at density 50
  // give 600 · 50 / 25 + 400 = 1600 stars; density 0 leaves the 400.
  const std::int64_t n = ((static_cast<std::int64_t>(w) * h / 100) * density) / 25 + static_cast<std::int64_t>(w) * h / 150;
  for (std::int64_t i = 0; i < n; ++i) {
    // Sizes run from 10 to 24. Draws are stored in variables one after the other, because the
    // evaluation order of function arguments is not fixed in C++.
    const int size = rand() % 15 + 10;
    const int x = rand() % w, y = rand() % h;
    float c[3];
    for (int k = 0; k < 3; ++k) {
      const int m = F(f, 7 + k);
      // Fields 7 to 9 set the least share of each channel in percent: 40 gives factors from 0.4 to
      // 1.0, and 100 gives exactly 1.
      c[k] = static_cast<float>((rand() % (1001 - 10 * m)) / 1000.0 + m / 100.0);
    }
    star(b, w, h, x, y, size, F(f, 6), c[0], c[1], c[2]);
  }
  return b;
}

inline Buffer pulsars(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  const int size = F(f, 6) == 0 ? 1 : F(f, 6);
  // Field 9 switches the copies on and field 10 counts them. Zero means one plain pulsar, while a
  // negative count paints nothing although its numbers are still drawn.
  const int copies = F(f, 9) != 0 ? F(f, 10) : 0;
  const float angle = static_cast<float>(F(f, 8) * 2 * 3.1415926 / 360);
  const std::int64_t n = count(static_cast<std::int64_t>(w) * h / (static_cast<std::int64_t>(size) * size + 1), F(f, 5));
  for (std::int64_t i = 0; i < n; ++i) {
    const int x = rand() % w, y = rand() % h;
    // A fixed angle draws no number, so switching field 7 also moves all later pulsars.
    const float a = F(f, 7) != 0 ? randomAngle(rand, F(f, 2)) : angle;
    const Factors c = colours(rand, F(f, 11), 3);
    if (copies == 0) pulsar(b, w, h, x, y, a, size, c.f[0], c.f[1], c.f[2]);
    // Copies are spread over half a turn, since a pulsar already has two opposite beams: three
    // copies stand 60 degrees apart.
    for (int k = 0; k < copies; ++k)
      pulsar(b, w, h, x, y, wrapAngle(static_cast<float>(3.1415926 / copies * k + a)), size, c.f[0], c.f[1], c.f[2]);
  }
  return b;
}

inline Buffer radialStars(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  const int ring = F(f, 6) / 5;
  const int size = F(f, 6) == 0 ? 1 : F(f, 6);
  const float angle = static_cast<float>(F(f, 8) * 2 * 3.1415926 / 360);
  // Field 10 runs the width from 0.01 at 0 to 0.13 at 100.
  const float width = static_cast<float>(F(f, 10) / 100.0 * 0.12 + 0.01);
  const std::int64_t n = count(static_cast<std::int64_t>(w) * h / (static_cast<std::int64_t>(size) * size + 1), F(f, 5));
  for (std::int64_t i = 0; i < n; ++i) {
    const int x = rand() % w, y = rand() % h;
    const float a = F(f, 7) != 0 ? randomAngle(rand, F(f, 2)) : angle;
    const Factors c = colours(rand, F(f, 11), 3);
    // Arms are spread over a full turn, as one call draws a single arm: five arms stand 72 degrees
    // apart. With no arms the loop does not run, so nothing is divided by zero.
    for (int k = 0; k < F(f, 9); ++k)
      radialStar(b, w, h, x, y, wrapAngle(static_cast<float>(6.2831852 / F(f, 9) * k + a)), size, ring, c.f[0], c.f[1],
                 c.f[2], width);
  }
  return b;
}

inline Buffer spheres(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  // Uses field 6 unchanged; the added 1 covers a radius of 0, which sphere later turns into 1.
  const std::int64_t n =
      count(2 * static_cast<std::int64_t>(w) * h / (static_cast<std::int64_t>(F(f, 6)) * F(f, 6) + 1), F(f, 5));
  const float opacity = static_cast<float>(F(f, 10) / 100.0);
  for (std::int64_t i = 0; i < n; ++i) {
    const int x = rand() % w, y = rand() % h;
    const Factors c = colours(rand, F(f, 8), 3);
    sphere(b, w, h, x, y, F(f, 6), F(f, 7), c.f[0], c.f[1], c.f[2], F(f, 9), opacity);
  }
  return b;
}

inline Buffer loops(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  const int size = F(f, 6) == 0 ? 1 : F(f, 6);
  const float opacity = static_cast<float>(F(f, 8) / 100.0);
  const std::int64_t n = count(static_cast<std::int64_t>(w) * h / (static_cast<std::int64_t>(size) * size + 1), F(f, 5));
  for (std::int64_t i = 0; i < n; ++i) {
    // Here the angle is drawn before the position, the other way round from pulsars and
    // radialStars.
    const float a = randomAngle(rand, F(f, 2));
    const int x = rand() % w, y = rand() % h;
    // Mode 3 is not offered here: it gives white and draws no numbers.
    const Factors c = colours(rand, F(f, 7), 2);
    loop(b, w, h, x, y, size, a, opacity, c.f[0], c.f[1], c.f[2]);
  }
  return b;
}

// Rings wrap by a true modulo: the definition's (c + w) mod w leaves the picture for rings larger
// than it.
inline Buffer rings(int w, int h, const std::vector<int>& f) {
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  Rand rand(F(f, 1));
  const int smallest = F(f, 6), largest = F(f, 7);
  // Half the ring's thickness, as a percentage of the smallest radius: 25 percent of 20 gives 5.
  // It is a divisor below, so 0 becomes 1.
  std::int64_t band = trunc(F(f, 8) / 100.0 * smallest);
  if (band == 0) band = 1;
  const std::int64_t n = count(static_cast<std::int64_t>(w) * h / (static_cast<std::int64_t>(largest) * largest + 1), F(f, 5));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t cx = rand() % w, cy = rand() % h;
    // Radii count upwards from the smallest: 10 and 14 give 10 to 14, but swapped fields give 14
    // to 18.
    const std::int64_t R = rand() % (std::abs(largest - smallest) + 1) + smallest;
    const Factors c = colours(rand, F(f, 9), 3);
    // This number is drawn and dropped. Without it the sequence would shift for all rings after
    // the first.
    rand();
    for (std::int64_t r = cy - R - band - 1; r <= cy + R + band; ++r)
      for (std::int64_t col = cx - R - band - 1; col <= cx + R + band; ++col) {
        const std::int64_t dx = col - cx, dy = r - cy;
        const std::int64_t d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (d < R - band || d > R + band) continue;
        // Brightness follows a cosine over a sixth of a turn, from 255 at radius R to 127 at both
        // edges of the band.
        const int v = trunc(std::cos(std::abs(d - R) * 6.2831852 / band / 6.0) * 255.0);
        std::uint8_t* px = pixel(b, w, ((col % w) + w) % w, ((r % h) + h) % h);
        // Rings overwrite what lies below, even with darker values, so the last ring drawn is on
        // top.
        for (int ch = 0; ch < 3; ++ch) px[ch] = low(v * static_cast<double>(c.f[ch]));
      }
  }
  return b;
}

// Picks a coordinate for a cell; g is the percentage by which the random window shrinks. For a
// cell of 40 at corner 0, g = 0 gives 20 to 59 and g = 50 gives 10 to 29. The window is kept at 1
// or more because it is a divisor.
inline int placed(int r, int cell, std::int64_t corner, int g) {
  std::int64_t window = trunc(cell - g * cell / 100.0);
  if (window < 1) window = 1;
  return trunc(r % window + (cell / 2 + corner) - g * cell / 200.0);
}

// Over the picture it is given (the working keeper's 24-bit plane).
inline void opcStars(Buffer& b, int w, int h, const std::vector<int>& f) {
  Rand rand(F(f, 1));
  const double R = (F(f, 2) < 0 ? 0 : F(f, 2)) % 360 / 360.0 * 3.1415926 * 2;
  const double S = (F(f, 4) < 0 ? 0 : F(f, 4)) % 360 / 360.0 * 3.1415926 * 2;
  const int scale = F(f, 3), cw = F(f, 5), ch = F(f, 6), g = F(f, 7);
  // A cell size below 1 would keep the loops from advancing.
  if (cw < 1 || ch < 1) return;
  const float cx = static_cast<float>(w * 0.5), cy = static_cast<float>(h * 0.5), s = static_cast<float>(scale / 1000.0);
  // The last row and column of cells are left out: with height 100 and cells of 25, rows start at
  // 0, 25 and 50.
  for (std::int64_t row0 = 0; row0 < h - ch; row0 += ch)
    for (std::int64_t col0 = 0; col0 < w - cw; col0 += cw) {
      const int r1 = rand();
      int x = placed(r1, cw, col0, g);
      const int r2 = rand();
      int y = placed(r2, ch, row0, g);
      if (scale != 0) {
        // Offsets point from the star to the centre, so adding them mirrors the star through it:
        // with centre 50, x = 30 and s = 0.5 the star lands at 60.
        const float ox = static_cast<float>((static_cast<double>(cx) - x) * s);
        const float oy = static_cast<float>((static_cast<double>(cy) - y) * s);
        if (R != 0) {
          // With both angles set, the star is first moved by the scaled offsets and then turned
          // about the centre, so s is applied twice. The turn starts from the truncated
          // coordinates.
          if (S != 0) {
            x = trunc(cx + std::cos(S) * ox);
            y = trunc(cy + std::sin(S) * oy);
          }
          const double phi = std::atan2(y - static_cast<double>(cy), x - static_cast<double>(cx));
          const double rho = std::sqrt((cx - static_cast<double>(x)) * (cx - static_cast<double>(x)) +
                                       (cy - static_cast<double>(y)) * (cy - static_cast<double>(y))) * s;
          x = trunc(std::cos(R + phi) * rho + cx);
          y = trunc(std::sin(R + phi) * rho + cy);
        } else if (S != 0) {
          x = trunc(cx + std::cos(S) * ox);
          y = trunc(cy + std::sin(S) * oy);
        } else {
          x = trunc(cx + static_cast<double>(ox));
          y = trunc(cy + static_cast<double>(oy));
        }
      }
      for (std::int64_t r = y - 8; r <= y + 8; ++r)
        for (std::int64_t c = x - 8; c <= x + 8; ++c) {
          const std::int64_t dx = c - x, dy = r - y;
          // The small addition prevents a division by zero at the centre, where the light is then
          // capped at 255. It also pushes distance 8 past the limit below, so the cubing starts
          // there: distance 7 gives 48, distance 8 gives 5.
          float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.0001);
          if (d > 8.0) d = static_cast<float>(static_cast<double>(d) * d * d);
          const double L = 128.0 / std::sqrt(static_cast<double>(d));
          std::uint8_t* px;
          // Unscaled stars stay near their cells and wrap round the edges. Scaled ones may land
          // far away and are clipped instead.
          if (scale == 0) {
            px = pixel(b, w, around(c, w, 1024), around(r, h, 1024));
          } else {
            if (c < 0 || c >= w || r < 0 || r >= h) continue;
            px = pixel(b, w, c, r);
          }
          for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(trunc(std::min(255.0, std::max<double>(px[k], L))));
        }
    }
}

// Over the picture it is given; the wrap-around adds length·w as the definition says (the tests keep
// to pictures of at least 9 pixels, where that suffices).
inline void rods(Buffer& b, int w, int h, const std::vector<int>& f) {
  Rand rand(F(f, 1));
  int length = F(f, 8);
  // Field 3, when set, can shorten the rods but not lengthen them.
  if (F(f, 3) != 0) length = std::min(F(f, 3), length);
  const int cw = F(f, 5), ch = F(f, 6), g = F(f, 7);
  const bool white = F(f, 9) != 0;
  // The grey ground is laid before the cells are checked, so it appears even when no rod is drawn.
  if (!white) std::fill(b.begin(), b.end(), 50);
  if (cw < 1 || ch < 1) return;
  // Columns are the outer loop here, unlike in opcStars, and swapping them would hand the random
  // numbers to other cells.
  for (std::int64_t col0 = 0; col0 < w; col0 += cw)
    for (std::int64_t row0 = 0; row0 < h; row0 += ch) {
      const int r1 = rand();
      const int x = placed(r1, cw, col0, g);
      const int r2 = rand();
      const int y = placed(r2, ch, row0, g);
      const int k = rand() % 3;
      const double a = ((rand() + static_cast<std::int64_t>(F(f, 2))) % 360) * 6.2821852 / 360;
      for (std::int64_t r = y - 8; r <= y + 8; ++r)
        for (std::int64_t c = x - 8; c <= x + 8; ++c)
          for (int i = 0; i < length; ++i) {
            const std::int64_t dx = c - x, dy = r - y;
            // Each pixel of the 17 × 17 footprint is carried along the rod in steps of one pixel.
            // Rounding to single precision comes before truncation and can decide which pixel is
            // hit.
            const int tc = trunc(static_cast<float>(std::cos(a) * i + c));
            const int tr = trunc(static_cast<float>(std::sin(a) * i + r));
            std::uint8_t* px = pixel(b, w, around(tc, w, length), around(tr, h, length));
            if (white) {
              float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.0001);
              if (d > 5.0) d = static_cast<float>(static_cast<double>(d) * d * d);
              const float L = static_cast<float>(64.0 / d);
              // Light is added here, so steps that meet on a pixel build up. The sum is truncated
              // each time: distance 3 adds 21, while from distance 5 on the cubed value adds less
              // than 1 and is lost.
              for (int j = 0; j < 3; ++j) px[j] = static_cast<std::uint8_t>(trunc(std::min(255.0, px[j] + static_cast<double>(L))));
            } else {
              const float D = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) / 3.0 + 1.0);
              for (int j = 0; j < 3; ++j) {
                // Channel k gets the stronger peak. At the centre the channels are 255 and 144, at
                // distance 3 they are halved to 127 and 72, and the larger of old and new value
                // stays.
                const double peak = j == k ? 255.0 : 144.0;
                px[j] = static_cast<std::uint8_t>(trunc(std::max<double>(px[j], peak / D)));
              }
            }
          }
    }
}

}  // namespace k5::patref
