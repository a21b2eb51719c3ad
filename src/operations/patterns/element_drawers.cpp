/*
 * Draws five kinds of pattern element (star, pulsar, radial star, sphere and loop) into pixel rows
 * of three bytes per pixel. A shape's constructor works out what depends on its size alone, as
 * tables over the offsets from its centre when the size is small enough to table; draw then takes
 * position, angle and colour and leaves the shape unchanged, so one shape can serve many draws.
 * Each draw hands visitRuns a function that gives the columns of a footprint row and one that
 * paints a stretch of neighbouring pixels. Sizes too large for tables go through the same formulas
 * pixel by pixel. The pattern_ functions check their arguments, build a shape and draw it once
 * into a whole buffer.
 */
#include "operations/patterns/element_drawers.h"

#include <algorithm>
#include <cmath>

namespace k5 {

namespace {

// The columns of footprint row dy where bright(dx, dy) holds. bright depends on the distance alone
// and holds near the centre, so on the row it holds for |dx| up to some m, found by halving. The
// halving asks on the left half, −s … 0: the footprint has no column s, and a table of its offsets
// no entry for it.
template <class Bright>
Span brightSpan(int s, std::int64_t dy, Bright bright) {
  // The centre column is the nearest one to the centre, so when it is dark the whole row is, and
  // the halving below may rely on bright(0, dy) being true.
  if (s <= 0 || !bright(0, dy)) return Span{};
  // With s = 4 and brightness up to |dx| = 2: out starts at 5, mid 2 is bright, mid 3 is not, and
  // the loop ends with in = 2, giving −2 … 2. mid never exceeds s, so only columns the footprint
  // has are asked for.
  std::int64_t in = 0, out = static_cast<std::int64_t>(s) + 1;  // bright(−in), and nothing from −out on
  while (out - in > 1) {
    const std::int64_t mid = in + (out - in) / 2;
    (bright(-mid, dy) ? in : out) = mid;
  }
  // When the whole row is bright, in ends at s, but the right side stops at s − 1: s = 4 gives −4
  // … 3.
  return Span{std::max<std::int64_t>(-s, -in), std::min<std::int64_t>(s - 1, in)};
}

// The bright spans of every footprint row (dy = −s … s − 1) for a tabled size; none beyond.
template <class Bright>
std::vector<Span> spansWhere(int s, Bright bright) {
  std::vector<Span> spans;
  // The empty vector is a signal as well as a guard: spanOf takes it to mean that spans must be
  // computed on request. For s ≤ 0 bright is never called, which matters because the callers'
  // formulas divide by a value derived from the size.
  if (s <= 0 || s > Offsets::kTabledSize) return spans;
  for (std::int64_t dy = -s; dy < s; ++dy) spans.push_back(brightSpan(s, dy, bright));
  return spans;
}

// A row's bright span, from the table when there is one.
template <class Bright>
Span spanOf(const std::vector<Span>& table, int s, std::int64_t dy, Bright bright) {
  // Row dy = −s is entry 0 and row s − 1 is entry 2s − 1, the order in which spansWhere pushes
  // them. The predicate given here must be the one the table was built with, or large and small
  // sizes would differ in shape.
  return table.empty() ? brightSpan(s, dy, bright) : table[static_cast<std::size_t>(dy + s)];
}

// The whole footprint row, for elements whose dark pixels may change bytes too.
Span wholeRow(int s) { return Span{-s, static_cast<std::int64_t>(s) - 1}; }

// Visits the element's footprint of size s around (x, y) in the target's rows, row by row in
// order, each row's columns (columnsOf(dy)) left to right: run(dx, dy, pixels, n) for each stretch
// of n pixels that lie side by side in the buffer, the first at offset (dx, dy).
template <class Columns, class Run>
void visitRuns(const DrawTarget& t, int s, std::int64_t x, std::int64_t y, Columns columnsOf, Run run) {
  // r is the row in the element's own coordinates and row the one handed to the target, so dy has
  // to come from r to stay in −s … s − 1.
  forRowsInBand(t, y - s, y + s - 1, [&](std::int64_t r, int row) {
    const std::int64_t dy = r - y;
    const Span span = columnsOf(dy);
    std::uint8_t* line = t.row(row);
    std::int64_t dx = span.lo, left = span.hi - span.lo + 1;
    // The span is cut where it runs off the right edge and goes on at column 0. With w = 100, x =
    // 2 and a span of −5 … 4, the first run is 3 pixels from column 97 and the second 7 pixels
    // from column 0. A span wider than the picture comes round again and visits some pixels more
    // than once. The column must lie in 0 … w − 1, or n would not be a valid length.
    int column = left > 0 ? wrapTo(x + dx, t.w) : 0;
    while (left > 0) {
      const std::int64_t n = std::min<std::int64_t>(left, t.w - column);
      run(dx, dy, line + static_cast<std::size_t>(column) * 3, static_cast<int>(n));
      dx += n;
      left -= n;
      column = 0;
    }
  });
}

// trunc(float_max(stored, value)) for one channel.
inline void lighten(std::uint8_t& stored, double value) {
  stored = lowByte(float_max(static_cast<float>(stored), static_cast<float>(value)));
}
// The same where value lies in −256 … 256: the larger of the two.
inline void lightenUnit(std::uint8_t& stored, float value) {
  // Truncating before comparing gives the same result as after, since the stored byte is whole:
  // 99.7 against 99 leaves 99. Negative values never win, because a stored byte is at least 0.
  const int v = static_cast<int>(value), s = stored;
  stored = static_cast<std::uint8_t>(v > s ? v : s);
}

}  // namespace

// Selects the short path in the draw methods, where products need no wrapping to a byte. A NaN
// factor fails both comparisons and so takes the general path.
bool Colour::withinUnit() const {
  auto unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
  return unit(red) && unit(green) && unit(blue);
}

// --- Offsets --------------------------------------------------------------------------------------

float Offsets::distanceOf(std::int64_t dx, std::int64_t dy) {
  // The squares are summed as 64-bit integers, and only the root is rounded to float. Tables and
  // direct calls share this function, so an offset has the same distance at every size.
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

float Offsets::directionOf(std::int64_t dx, std::int64_t dy) {
  // The result lies in −π … π, and the centre, where both offsets are 0, gives 0.
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// Without tables the object only remembers its size, and callers must check tabled() before they
// use table pointers.
Offsets::Offsets(int s, bool withDirections) : s_(s), tabled_(s > 0 && s <= kTabledSize) {
  if (!tabled_) return;
  const std::size_t n = static_cast<std::size_t>(2 * s) * static_cast<std::size_t>(2 * s);
  d_.resize(n);
  // Directions double the memory and cost an atan2 per offset, so a shape that depends on distance
  // alone, such as the sphere, leaves them out.
  if (withDirections) theta_.resize(n);
  for (std::int64_t dy = -s; dy < s; ++dy)
    for (std::int64_t dx = -s; dx < s; ++dx) {
      d_[index(dx, dy)] = distanceOf(dx, dy);
      if (withDirections) theta_[index(dx, dy)] = directionOf(dx, dy);
    }
}

namespace {

// A table of f(dx, dy) over a footprint's offsets, when the offsets are tabled.
template <class T, class F>
std::vector<T> perOffset(const Offsets& o, F f) {
  // An empty result means the size is not tabled; the draw methods test tabled() and call the
  // formula instead. The table is laid out by Offsets::index, so one index serves distances,
  // directions and these values.
  std::vector<T> table;
  if (!o.tabled()) return table;
  const std::int64_t s = o.size();
  table.resize(static_cast<std::size_t>(4 * s * s));
  for (std::int64_t dy = -s; dy < s; ++dy)
    for (std::int64_t dx = -s; dx < s; ++dx) table[o.index(dx, dy)] = f(dx, dy);
  return table;
}

}  // namespace

// --- Star -----------------------------------------------------------------------------------------

StarShape::StarShape(int size, bool square) : size_(size), square_(square) {
  // Leaves before 255.0 / size is formed; draw returns early for such sizes too.
  if (size <= 0) return;
  const std::int64_t s = size;
  // The brightness falls with the distance: halve for the last distance still above 0.
  auto byDistance = [&](std::int64_t d) { return truncated(255.0 - static_cast<double>(d) * (255.0 / size)); };
  // The farthest offset of the diamond form is the corner, at s + s, so 2s + 1 lies beyond every
  // distance in use, and distance 0 has brightness 255. Size 10 loses 25.5 per step: distance 9
  // still gives 25 and distance 10 gives 0, so brightest_ becomes 9. Above size 255 truncation
  // ends the star sooner: size 300 gives 1 at 298 and 0 at 299.
  std::int64_t in = 0, out = 2 * s + 1;
  while (out - in > 1) {
    const std::int64_t mid = in + (out - in) / 2;
    (byDistance(mid) > 0 ? in : out) = mid;
  }
  brightest_ = in;
  // brightest_ is set before this return because brightSpan needs it at every size, tabled or not.
  if (size > Offsets::kTabledSize) return;
  brightness_.resize(static_cast<std::size_t>(4 * s * s));
  for (std::int64_t dy = -s; dy < s; ++dy)
    for (std::int64_t dx = -s; dx < s; ++dx) {
      // The larger of the two offsets makes the lines of equal brightness squares; their sum makes
      // them diamonds.
      const std::int64_t d = square ? std::max(std::abs(dx), std::abs(dy)) : std::abs(dx) + std::abs(dy);
      brightness_[static_cast<std::size_t>((dy + s) * 2 * s + dx + s)] = static_cast<float>(byDistance(d));
    }
}

// Must stay the same formula as in the constructor, since it stands in for the table at large
// sizes. It is not held at 0: the corner of a diamond of size 10 has distance 20 and brightness
// −255.
float StarShape::brightnessAt(std::int64_t dx, std::int64_t dy) const {
  const std::int64_t d = square_ ? std::max(std::abs(dx), std::abs(dy)) : std::abs(dx) + std::abs(dy);
  return static_cast<float>(truncated(255.0 - static_cast<double>(d) * (255.0 / size_)));
}

Span StarShape::brightSpan(std::int64_t dy) const {
  const std::int64_t s = size_, ay = std::abs(dy);
  // A square keeps its full width on every bright row, while a diamond loses one column on each
  // side per row. With brightest_ = 9 and dy = −4, the square spans −9 … 9 and the diamond −5 … 5.
  const std::int64_t reach = square_ ? (ay <= brightest_ ? brightest_ : -1) : brightest_ - ay;
  if (reach < 0) return Span{};
  return Span{std::max(-s, -reach), std::min(s - 1, reach)};
}

void StarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c) const {
  if (size_ <= 0) return;
  const std::int64_t s = size_;
  const float fr = c.red, fg = c.green, fb = c.blue;
  const float* brightness = brightness_.empty() ? nullptr : brightness_.data();
  if (c.withinUnit()) {
    // Every product lies in −255 … 255: the rule is the larger of byte and product, and the dark
    // corners change nothing.
    visitRuns(
        t, size_, x, y, [&](std::int64_t dy) { return brightSpan(dy); },
        [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px, int n) {
          // Locals of the loop's own: a byte store may alias anything, the captures too.
          const float r = fr, g = fg, b = fb;
          if (brightness) {
            // Points at the table entry of the run's first pixel. Entries of a row lie side by
            // side in dx, so v[i] keeps step with px.
            const float* const v = brightness + (dy + s) * 2 * s + dx + s;
            for (int i = 0; i < n; ++i, px += 3) {
              lightenUnit(px[0], v[i] * r);
              lightenUnit(px[1], v[i] * g);
              lightenUnit(px[2], v[i] * b);
            }
          } else {
            for (int i = 0; i < n; ++i, px += 3) {
              const float v = brightnessAt(dx + i, dy);
              lightenUnit(px[0], v * r);
              lightenUnit(px[1], v * g);
              lightenUnit(px[2], v * b);
            }
          }
        });
    return;
  }
  // Outside 0 … 1 the dark corners count too: brightness −255 with a factor of −0.5 gives 127.5,
  // which can be brighter than the stored byte. Hence the whole row is visited.
  const float f[3] = {fr, fg, fb};
  visitRuns(
      t, size_, x, y, [&](std::int64_t) { return wholeRow(size_); },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px, int n) {
        for (int i = 0; i < n; ++i, px += 3) {
          const float v = brightness ? brightness[(dy + s) * 2 * s + dx + i + s] : brightnessAt(dx + i, dy);
          for (int k = 0; k < 3; ++k) {
            const float product = v * f[k];
            // The negated comparison lets an equal product through as well as a larger one, and
            // also a NaN, which a plain "less than" would hold back.
            if (!(px[k] > product)) px[k] = lowByte(product);
          }
        }
      });
}

void pattern_star(std::uint8_t* buffer, int w, int h, int x, int y, int size, int square, float red, float green,
                  float blue) {
  // x and y need no check, because drawing wraps columns and maps rows itself. The tables built
  // here serve this one draw, so code that repeats a star does better to keep a StarShape.
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  StarShape(size, square != 0).draw(DrawTarget::whole(buffer, w, h), x, y, Colour{red, green, blue});
}

// --- Pulsar ---------------------------------------------------------------------------------------

namespace {

// The radial brightness trunc(255 − d / q) of the pulsar and the radial star.
inline int radialBrightness(float d, float q) { return truncated(255.0 - static_cast<double>(d) / q); }

// float_abs(π/2 − wrap_angle(a)): how far a direction lies off the axis at π/2.
inline float offAxis(double a) {
  return float_abs(static_cast<float>(kHalfPi - wrap_angle(static_cast<float>(a))));
}

}  // namespace

// q_ is the distance over which brightness falls by one level, so it reaches 0 at distance size.
// Both tables use offsets_ and q_, which must be set first. For size 0, q_ is 0, but neither
// helper then evaluates the formula.
PulsarShape::PulsarShape(int size)
    : size_(size), q_(static_cast<float>(size / 255.0)), offsets_(size, true) {
  brightness_ = perOffset<int>(offsets_, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_);
  });
  bright_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_) > 0;
  });
}

void PulsarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const {
  if (size_ <= 0) return;
  const bool unit = c.withinUnit();
  // The second beam points the opposite way from the first, half a turn on.
  const float phi = static_cast<float>(kPi + angle);
  const float f[3] = {c.red, c.green, c.blue};
  const bool tabled = offsets_.tabled();
  visitRuns(
      t, size_, x, y,
      [&](std::int64_t dy) {
        // With factors in 0 … 1, a pixel of brightness 0 or less cannot raise a byte, so the
        // bright span is enough. With a negative factor, the negative brightness of the corners
        // could, so the whole row is taken.
        return unit ? spanOf(bright_, size_, dy,
                             [&](std::int64_t dx, std::int64_t ddy) {
                               return radialBrightness(offsets_.distance(dx, ddy), q_) > 0;
                             })
                    : wholeRow(size_);
      },
      [&](std::int64_t dx0, std::int64_t dy, std::uint8_t* px, int n) {
        // Locals of the loop's own: a byte store may alias anything, the captures too.
        const std::size_t at = offsets_.index(dx0, dy);
        // Both pointers start at the run's first pixel and are read with i, which relies on
        // index() growing by one with dx along a row.
        const float* const thetas = tabled ? offsets_.directions() + at : nullptr;
        const int* const vs = tabled ? brightness_.data() + at : nullptr;
        const float q = q_, ph = phi, an = angle, fr = f[0], fg = f[1], fb = f[2];
        const bool inUnit = unit;
        for (int i = 0; i < n; ++i, px += 3) {
          const std::int64_t dx = dx0 + i;
          const float theta = thetas ? thetas[i] : Offsets::directionOf(dx, dy);
          const int v = vs ? vs[i] : radialBrightness(Offsets::distanceOf(dx, dy), q);
          const float a = offAxis(static_cast<double>(theta) + ph);
          const float b = offAxis(static_cast<double>(theta) + an);
          // Each beam is 0.9 on its axis and falls in a straight line to 0 at 0.3 radians to
          // either side. With brightness 127 and a direction 0.1 off the axis, the factor is 0.6
          // and p becomes 76.
          const float k = static_cast<float>(static_cast<double>(float_max(static_cast<float>(0.3 - b), 0.0f)) * 3.0 +
                                             static_cast<double>(float_max(static_cast<float>(0.3 - a), 0.0f)) * 3.0);
          const int p = truncated(static_cast<double>(v) * k);
          // Outside both beams k is 0, so these pixels end here with their bytes untouched.
          if (p == 0) continue;
          if (inUnit) {
            lightenUnit(px[0], static_cast<float>(static_cast<double>(p) * fr));
            lightenUnit(px[1], static_cast<float>(static_cast<double>(p) * fg));
            lightenUnit(px[2], static_cast<float>(static_cast<double>(p) * fb));
          } else {
            lighten(px[0], static_cast<double>(p) * fr);
            lighten(px[1], static_cast<double>(p) * fg);
            lighten(px[2], static_cast<double>(p) * fb);
          }
        }
      });
}

void pattern_pulsar(std::uint8_t* buffer, int w, int h, int x, int y, float angle, int size, float red, float green,
                    float blue) {
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  PulsarShape(size).draw(DrawTarget::whole(buffer, w, h), x, y, angle, Colour{red, green, blue});
}

// --- Radial star ----------------------------------------------------------------------------------

RadialStarShape::RadialStarShape(int size, int ring, float width)
    : size_(size), ring_(ring), q_(static_cast<float>(size / 255.0)), width_(width), offsets_(size, true) {
  // Ring, width and angle play no part in the tables; they enter only in draw.
  brightness_ = perOffset<int>(offsets_, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_);
  });
  bright_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_) > 0;
  });
}

void RadialStarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const {
  if (size_ <= 0) return;
  const bool unit = c.withinUnit();
  const float f[3] = {c.red, c.green, c.blue};
  // The ring covers distances from ring − 1 to ring + 1, both included: ring 20 takes 19 … 21.
  const double ringIn = static_cast<double>(ring_) - 1.0, ringOut = static_cast<double>(ring_) + 1.0;
  const double size = size_, width = width_;
  const bool tabled = offsets_.tabled();
  auto mix = [&](std::uint8_t* px, int value) {
    if (unit) {
      for (int ch = 0; ch < 3; ++ch) lightenUnit(px[ch], static_cast<float>(static_cast<double>(value) * f[ch]));
    } else {
      for (int ch = 0; ch < 3; ++ch) lighten(px[ch], static_cast<double>(value) * f[ch]);
    }
  };
  visitRuns(
      t, size_, x, y,
      [&](std::int64_t dy) {
        // The ring is limited by this span as well, since it is scaled by the same radial
        // brightness and adds nothing where that has reached 0.
        return unit ? spanOf(bright_, size_, dy,
                             [&](std::int64_t dx, std::int64_t ddy) {
                               return radialBrightness(offsets_.distance(dx, ddy), q_) > 0;
                             })
                    : wholeRow(size_);
      },
      [&](std::int64_t dx0, std::int64_t dy, std::uint8_t* px, int n) {
        for (int i = 0; i < n; ++i, px += 3) {
          const std::int64_t dx = dx0 + i;
          const float d = offsets_.distance(dx, dy), theta = offsets_.direction(dx, dy);
          const int v = tabled ? brightness_[offsets_.index(dx, dy)] : radialBrightness(d, q_);
          // The angular half width shrinks as the distance grows, which keeps the ray about
          // equally wide in pixels. With size 100 and width 0.1 it is 10 radians at the centre,
          // 0.2 at distance 49 and 0.1 at 99. The added 1 avoids a division by zero at the centre.
          const double halfWidth = (1.0 / ((d + 1.0) / size)) * width;
          const float a = offAxis(static_cast<double>(theta) + angle);
          // Dividing by the half width makes k 1 on the axis at every distance, falling evenly to
          // 0 at the ray's edge.
          const float k = static_cast<float>(static_cast<double>(float_max(static_cast<float>(halfWidth - a), 0.0f)) *
                                             (1.0 / halfWidth));
          const double along = static_cast<double>(v) * k;
          // A ray of width 0 makes 0 · ∞: no ray, not a full one.
          const int p = along >= 255.0 ? 255 : truncated(along);
          if (p != 0) mix(px, p);
          // The ring is mixed after the ray into the same bytes, and as both only lighten, the
          // brighter one shows where they cross. At size 100 and distance 50, brightness 127 gives
          // a ring value of 50.
          if (ringIn <= d && d <= ringOut) mix(px, truncated(v * (d == size || d == size + 1 ? 0.7 : 0.4)));
        }
      });
}

void pattern_radial_star(std::uint8_t* buffer, int w, int h, int x, int y, float angle, int size, int ring, float red,
                         float green, float blue, float width) {
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  RadialStarShape(size, ring, width).draw(DrawTarget::whole(buffer, w, h), x, y, angle, Colour{red, green, blue});
}

// --- Sphere ---------------------------------------------------------------------------------------

namespace {

// A radius or falloff of 0 counts as 1, which keeps q_ from being 0. Negative values pass
// unchanged; draw returns for a negative radius.
int orOne(int v) { return v == 0 ? 1 : v; }

// trunc(float_max(0.0, 255.0 − d / q)), or 0 where the sphere does not reach (d not below radius).
inline int sphereBrightness(float d, float q, double radius) {
  // Radius and falloff are independent. With radius 10 and falloff 20, brightness is still 140 at
  // distance 9 and drops to 0 at 10, a hard rim; with falloff 5 it has faded out by distance 5.
  if (!(d < radius)) return 0;
  return truncated(float_max(0.0f, static_cast<float>(255.0 - static_cast<double>(d) / q)));
}

}  // namespace

SphereShape::SphereShape(int radius, int falloff)
    : radius_(orOne(radius)), q_(static_cast<float>(orOne(falloff) / 255.0)), offsets_(orOne(radius), false) {
  brightness_ = perOffset<int>(offsets_, [&](std::int64_t dx, std::int64_t dy) {
    return sphereBrightness(offsets_.distance(dx, dy), q_, radius_);
  });
  bright_ = spansWhere(radius_, [&](std::int64_t dx, std::int64_t dy) {
    return sphereBrightness(offsets_.distance(dx, dy), q_, radius_) != 0;
  });
}

// Either lightens, where each byte becomes the larger of itself and brightness times factor, or
// blends by opacity. Opacity does not scale the lightening form; there it only helps to choose
// between the two lighten helpers.
void SphereShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c, bool lightenOnly,
                       float opacity) const {
  if (radius_ <= 0) return;
  const float f[3] = {c.red, c.green, c.blue};
  const double keep = 1.0 - opacity;
  const double radius = radius_;
  // With factors and opacity in 0 … 1 every value lies in 0 … 255.
  const bool unit = c.withinUnit() && opacity >= 0.0f && opacity <= 1.0f;
  const bool tabled = offsets_.tabled();
  visitRuns(
      t, radius_, x, y,
      [&](std::int64_t dy) {
        // Unlike the pulsar, the sphere can use the bright span for every colour, because pixels
        // of brightness 0 are skipped whatever the factors are.
        return spanOf(bright_, radius_, dy, [&](std::int64_t dx, std::int64_t ddy) {
          return sphereBrightness(offsets_.distance(dx, ddy), q_, radius_) != 0;
        });
      },
      [&](std::int64_t dx0, std::int64_t dy, std::uint8_t* px, int n) {
        // Locals of the loop's own: a byte store may alias anything, the captures too.
        const int* const vs = tabled ? brightness_.data() + offsets_.index(dx0, dy) : nullptr;
        const float q = q_, op = opacity, fr = f[0], fg = f[1], fb = f[2];
        const double kept = keep, r = radius;
        const bool inUnit = unit, lightening = lightenOnly;
        for (int i = 0; i < n; ++i, px += 3) {
          const int v = vs ? vs[i] : sphereBrightness(Offsets::distanceOf(dx0 + i, dy), q, r);
          // This skip is needed for the blend: brightness 0 would otherwise still scale the byte
          // by 1 − opacity and darken the picture around the sphere.
          if (v == 0) continue;
          if (lightening && inUnit) {
            lightenUnit(px[0], static_cast<float>(static_cast<double>(v) * fr));
            lightenUnit(px[1], static_cast<float>(static_cast<double>(v) * fg));
            lightenUnit(px[2], static_cast<float>(static_cast<double>(v) * fb));
          } else if (lightening) {
            lighten(px[0], static_cast<double>(v) * fr);
            lighten(px[1], static_cast<double>(v) * fg);
            lighten(px[2], static_cast<double>(v) * fb);
          } else {
            const float fs[3] = {fr, fg, fb};
            for (int ch = 0; ch < 3; ++ch) {
              // A byte of 100 under brightness 200 at opacity 0.25 and factor 1 becomes 75 + 50 =
              // 125. The blend can darken too: at opacity 1, brightness 20 replaces 100 by 20.
              const double blended = px[ch] * kept + static_cast<double>(v) * op * fs[ch];
              px[ch] = inUnit ? static_cast<std::uint8_t>(static_cast<int>(blended)) : lowByte(blended);
            }
          }
        }
      });
}

void pattern_sphere(std::uint8_t* buffer, int w, int h, int x, int y, int radius, int falloff, float red, float green,
                    float blue, int lighten, float opacity) {
  // The radius is not checked here: 0 is drawn as 1, and draw itself turns negative ones away.
  if (!buffer || w <= 0 || h <= 0) return;
  SphereShape(radius, falloff).draw(DrawTarget::whole(buffer, w, h), x, y, Colour{red, green, blue}, lighten != 0,
                                    opacity);
}

// --- Loop -----------------------------------------------------------------------------------------

LoopShape::LoopShape(int size) : size_(size), offsets_(size, true) {
  // Only the disc's spans are tabled. The brightness also depends on the angle given to draw, so
  // it is computed for each pixel.
  inside_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) { return offsets_.distance(dx, dy) < size_; });
}

void LoopShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, float opacity,
                     const Colour& c) const {
  if (size_ <= 0) return;
  const float f[3] = {c.red, c.green, c.blue};
  const double keep = 1.0 - opacity;
  const double size = size_;
  visitRuns(
      t, size_, x, y,
      [&](std::int64_t dy) {
        return spanOf(inside_, size_, dy,
                      [&](std::int64_t dx, std::int64_t ddy) { return offsets_.distance(dx, ddy) < size_; });
      },
      [&](std::int64_t dx0, std::int64_t dy, std::uint8_t* px, int n) {
        for (int i = 0; i < n; ++i, px += 3) {
          const std::int64_t dx = dx0 + i;
          const float d = offsets_.distance(dx, dy);
          if (!(d < size)) continue;
          const float theta = offsets_.direction(dx, dy);
          // Distance counts as radians, so brightness rises and falls once every 2π, about 6.3
          // pixels, along a ray. Adding the direction shifts the waves around the centre and turns
          // the rings into a spiral, which the angle rotates.
          const float phase = wrap_angle(static_cast<float>(static_cast<double>(d) + theta + angle));
          const float s = static_cast<float>(std::sin(static_cast<double>(phase)) + 1.0);
          // s runs from 0 to 2, so the wave peaks at 256 in the centre and fades to 0 at the rim.
          // With size 100, distance 50 and a sine of 0.5, v is 0.5 · 128 · 1.5 = 96.
          const float v = float_max(0.0f, static_cast<float>((1.0 - d / size) * (128.0 * s)));
          if (v == 0.0f) continue;
          for (int ch = 0; ch < 3; ++ch) {
            const double blended = px[ch] * keep + static_cast<double>(v) * f[ch] * opacity;
            // The blend is kept only where it does not darken: a byte of 100 with v = 96 at
            // opacity 0.5 and factor 1 would become 98, so it stays 100.
            if (px[ch] > blended) continue;
            // The exact centre reaches 256 with full factors and opacity: its low bits would be a
            // black dot in the brightest place.
            const int value = truncated(blended);
            // Only exactly 256 is held at 255; larger values, which need factors or opacity beyond
            // 1, keep their low eight bits, so 300 becomes 44.
            px[ch] = value == 256 ? 255 : static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xffu);
          }
        }
      });
}

void pattern_loop(std::uint8_t* buffer, int w, int h, int x, int y, int size, float angle, float opacity, float red,
                  float green, float blue) {
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  LoopShape(size).draw(DrawTarget::whole(buffer, w, h), x, y, angle, opacity, Colour{red, green, blue});
}

}  // namespace k5
