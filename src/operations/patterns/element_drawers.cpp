#include "operations/patterns/element_drawers.h"

#include <algorithm>
#include <cmath>

namespace k5 {

namespace {

// The columns of each footprint row (dy = −s … s − 1) where bright(dx, dy) holds. bright depends on
// the distance alone and holds near the centre, so on each row it holds for |dx| up to some m.
template <class Bright>
std::vector<Span> spansWhere(int s, Bright bright) {
  std::vector<Span> spans;
  if (s <= 0) return spans;
  spans.resize(static_cast<std::size_t>(2 * static_cast<std::int64_t>(s)));
  for (std::int64_t dy = -s; dy < s; ++dy) {
    Span& span = spans[static_cast<std::size_t>(dy + s)];
    if (!bright(0, dy)) continue;
    std::int64_t in = 0, out = static_cast<std::int64_t>(s) + 1;  // bright(in), and nothing from out on
    while (out - in > 1) {
      const std::int64_t mid = in + (out - in) / 2;
      (bright(mid, dy) ? in : out) = mid;
    }
    span.lo = std::max<std::int64_t>(-s, -in);
    span.hi = std::min<std::int64_t>(s - 1, in);
  }
  return spans;
}

// The columns of one footprint row to visit: the bright span, or the whole row when the element's
// dark pixels may change bytes too.
Span columns(const std::vector<Span>& bright, int s, std::int64_t dy, bool onlyBright) {
  if (onlyBright) return bright[static_cast<std::size_t>(dy + s)];
  return Span{-s, static_cast<std::int64_t>(s) - 1};
}

// Draws the element's footprint of size s around (x, y) into the target's rows: fn(dx, dy, pixel)
// for every visited pixel of the columns columnsOf(dy) gives.
template <class Columns, class Fn>
void visit(const DrawTarget& t, int s, std::int64_t x, std::int64_t y, Columns columnsOf, Fn fn) {
  forRowsInBand(t, y - s, y + s - 1, [&](std::int64_t r, int row) {
    const std::int64_t dy = r - y;
    const Span span = columnsOf(dy);
    std::uint8_t* line = t.row(row);
    forColumnsWrapped(t.w, x + span.lo, x + span.hi,
                      [&](std::int64_t c, int column) { fn(c - x, dy, line + static_cast<std::size_t>(column) * 3); });
  });
}

inline std::uint8_t byteOf(double v) { return lowBits8(v); }

// trunc(float_max(stored, value)) for one channel.
inline void lighten(std::uint8_t& stored, double value) {
  stored = byteOf(float_max(static_cast<float>(stored), static_cast<float>(value)));
}

}  // namespace

bool Colour::withinUnit() const {
  auto unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
  return unit(red) && unit(green) && unit(blue);
}

// --- Offsets --------------------------------------------------------------------------------------

float Offsets::distanceOf(std::int64_t dx, std::int64_t dy) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

float Offsets::directionOf(std::int64_t dx, std::int64_t dy) {
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

Offsets::Offsets(int s, bool withDirections) : s_(s), tabled_(s > 0 && s <= kTabledSize) {
  if (!tabled_) return;
  const std::size_t n = static_cast<std::size_t>(2 * s) * static_cast<std::size_t>(2 * s);
  d_.resize(n);
  if (withDirections) theta_.resize(n);
  for (std::int64_t dy = -s; dy < s; ++dy)
    for (std::int64_t dx = -s; dx < s; ++dx) {
      d_[index(dx, dy)] = distanceOf(dx, dy);
      if (withDirections) theta_[index(dx, dy)] = directionOf(dx, dy);
    }
}

// --- Star -----------------------------------------------------------------------------------------

StarShape::StarShape(int size, bool square) : size_(size), square_(square) {
  if (size <= 0) return;
  const std::int64_t s = size;
  brightness_.resize(static_cast<std::size_t>(2 * s + 1));
  std::int64_t brightest = 0;  // the largest distance whose brightness is above 0
  for (std::int64_t d = 0; d <= 2 * s; ++d) {
    const int v = toInt(255.0 - static_cast<double>(d) * (255.0 / size));
    brightness_[static_cast<std::size_t>(d)] = v;
    if (v > 0) brightest = d;
  }
  bright_.resize(static_cast<std::size_t>(2 * s));
  for (std::int64_t dy = -s; dy < s; ++dy) {
    const std::int64_t reach = square ? (std::abs(dy) <= brightest ? brightest : -1) : brightest - std::abs(dy);
    if (reach < 0) continue;
    bright_[static_cast<std::size_t>(dy + s)] = Span{std::max(-s, -reach), std::min(s - 1, reach)};
  }
}

void StarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c) const {
  if (size_ <= 0) return;
  const bool onlyBright = c.withinUnit();
  const float f[3] = {c.red, c.green, c.blue};
  const int* brightness = brightness_.data();
  const bool square = square_;
  visit(
      t, size_, x, y, [&](std::int64_t dy) { return columns(bright_, size_, dy, onlyBright); },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* p) {
        const std::int64_t ax = std::abs(dx), ay = std::abs(dy);
        const int v = brightness[square ? std::max(ax, ay) : ax + ay];
        for (int k = 0; k < 3; ++k) {
          const float product = static_cast<float>(v) * f[k];
          if (!(p[k] > product)) p[k] = byteOf(product);
        }
      });
}

void pattern_star(std::uint8_t* buffer, int w, int h, int x, int y, int size, int square, float red, float green,
                  float blue) {
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  StarShape(size, square != 0).draw(DrawTarget::whole(buffer, w, h), x, y, Colour{red, green, blue});
}

// --- Pulsar ---------------------------------------------------------------------------------------

namespace {

// The radial brightness trunc(255 − d / q) of the pulsar and the radial star.
inline int radialBrightness(float d, float q) { return toInt(255.0 - static_cast<double>(d) / q); }

// float_abs(π/2 − wrap_angle(a)): how far a direction lies off the axis at π/2.
inline float offAxis(double a) {
  return float_abs(static_cast<float>(kHalfPi - wrap_angle(static_cast<float>(a))));
}

}  // namespace

PulsarShape::PulsarShape(int size)
    : size_(size), q_(static_cast<float>(size / 255.0)), offsets_(size, true) {
  bright_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_) > 0;
  });
}

void PulsarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const {
  if (size_ <= 0) return;
  const bool onlyBright = c.withinUnit();
  const float phi = static_cast<float>(kPi + angle);
  const float f[3] = {c.red, c.green, c.blue};
  visit(
      t, size_, x, y, [&](std::int64_t dy) { return columns(bright_, size_, dy, onlyBright); },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px) {
        const float d = offsets_.distance(dx, dy), theta = offsets_.direction(dx, dy);
        const int v = radialBrightness(d, q_);
        const float a = offAxis(static_cast<double>(theta) + phi);
        const float b = offAxis(static_cast<double>(theta) + angle);
        const float k = static_cast<float>(static_cast<double>(float_max(static_cast<float>(0.3 - b), 0.0f)) * 3.0 +
                                           static_cast<double>(float_max(static_cast<float>(0.3 - a), 0.0f)) * 3.0);
        const int p = toInt(static_cast<double>(v) * k);
        if (p == 0) return;
        for (int ch = 0; ch < 3; ++ch) lighten(px[ch], static_cast<double>(p) * f[ch]);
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
  bright_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) {
    return radialBrightness(offsets_.distance(dx, dy), q_) > 0;
  });
}

void RadialStarShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const {
  if (size_ <= 0) return;
  const bool onlyBright = c.withinUnit();
  const float f[3] = {c.red, c.green, c.blue};
  const double ringIn = static_cast<double>(ring_) - 1.0, ringOut = static_cast<double>(ring_) + 1.0;
  const double size = size_, width = width_;
  visit(
      t, size_, x, y, [&](std::int64_t dy) { return columns(bright_, size_, dy, onlyBright); },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px) {
        const float d = offsets_.distance(dx, dy), theta = offsets_.direction(dx, dy);
        const int v = radialBrightness(d, q_);
        const double halfWidth = (1.0 / ((d + 1.0) / size)) * width;
        const float a = offAxis(static_cast<double>(theta) + angle);
        const float k = static_cast<float>(static_cast<double>(float_max(static_cast<float>(halfWidth - a), 0.0f)) *
                                           (1.0 / halfWidth));
        const double along = static_cast<double>(v) * k;
        // A ray of width 0 makes 0 · ∞: no ray, not a full one.
        const int p = along >= 255.0 ? 255 : toInt(along);
        if (p != 0)
          for (int ch = 0; ch < 3; ++ch) lighten(px[ch], static_cast<double>(p) * f[ch]);
        if (ringIn <= d && d <= ringOut) {
          const int ringValue = toInt(v * (d == size || d == size + 1 ? 0.7 : 0.4));
          for (int ch = 0; ch < 3; ++ch) lighten(px[ch], static_cast<double>(ringValue) * f[ch]);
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

int orOne(int v) { return v == 0 ? 1 : v; }

// trunc(float_max(0.0, 255.0 − d / q)).
inline int sphereBrightness(float d, float q) {
  return toInt(float_max(0.0f, static_cast<float>(255.0 - static_cast<double>(d) / q)));
}

}  // namespace

SphereShape::SphereShape(int radius, int falloff)
    : radius_(orOne(radius)), q_(static_cast<float>(orOne(falloff) / 255.0)), offsets_(orOne(radius), false) {
  bright_ = spansWhere(radius_, [&](std::int64_t dx, std::int64_t dy) {
    const float d = offsets_.distance(dx, dy);
    return sphereBrightness(d, q_) != 0 && d < radius_;
  });
}

void SphereShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c, bool lightenOnly,
                       float opacity) const {
  if (radius_ <= 0) return;
  const float f[3] = {c.red, c.green, c.blue};
  const double keep = 1.0 - opacity;
  const double radius = radius_;
  visit(
      t, radius_, x, y, [&](std::int64_t dy) { return bright_[static_cast<std::size_t>(dy + radius_)]; },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px) {
        const float d = offsets_.distance(dx, dy);
        const int v = sphereBrightness(d, q_);
        if (v == 0 || !(d < radius)) return;
        for (int ch = 0; ch < 3; ++ch) {
          if (lightenOnly)
            lighten(px[ch], static_cast<double>(v) * f[ch]);
          else
            px[ch] = byteOf(px[ch] * keep + static_cast<double>(v) * opacity * f[ch]);
        }
      });
}

void pattern_sphere(std::uint8_t* buffer, int w, int h, int x, int y, int radius, int falloff, float red, float green,
                    float blue, int lighten, float opacity) {
  if (!buffer || w <= 0 || h <= 0) return;
  SphereShape(radius, falloff).draw(DrawTarget::whole(buffer, w, h), x, y, Colour{red, green, blue}, lighten != 0,
                                    opacity);
}

// --- Loop -----------------------------------------------------------------------------------------

LoopShape::LoopShape(int size) : size_(size), offsets_(size, true) {
  inside_ = spansWhere(size, [&](std::int64_t dx, std::int64_t dy) { return offsets_.distance(dx, dy) < size_; });
}

void LoopShape::draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, float opacity,
                     const Colour& c) const {
  if (size_ <= 0) return;
  const float f[3] = {c.red, c.green, c.blue};
  const double keep = 1.0 - opacity;
  const double size = size_;
  visit(
      t, size_, x, y, [&](std::int64_t dy) { return inside_[static_cast<std::size_t>(dy + size_)]; },
      [&](std::int64_t dx, std::int64_t dy, std::uint8_t* px) {
        const float d = offsets_.distance(dx, dy);
        if (!(d < size)) return;
        const float theta = offsets_.direction(dx, dy);
        const float phase = wrap_angle(static_cast<float>(static_cast<double>(d) + theta + angle));
        const float s = static_cast<float>(std::sin(static_cast<double>(phase)) + 1.0);
        const float v = float_max(0.0f, static_cast<float>((1.0 - d / size) * (128.0 * s)));
        if (v == 0.0f) return;
        for (int ch = 0; ch < 3; ++ch) {
          const double blended = px[ch] * keep + static_cast<double>(v) * f[ch] * opacity;
          if (px[ch] > blended) continue;
          // The exact centre reaches 256 with full factors and opacity: its low bits would be a
          // black dot in the brightest place.
          const int n = toInt(blended);
          px[ch] = n == 256 ? 255 : byteOf(n);
        }
      });
}

void pattern_loop(std::uint8_t* buffer, int w, int h, int x, int y, int size, float angle, float opacity, float red,
                  float green, float blue) {
  if (!buffer || w <= 0 || h <= 0 || size <= 0) return;
  LoopShape(size).draw(DrawTarget::whole(buffer, w, h), x, y, angle, opacity, Colour{red, green, blue});
}

}  // namespace k5
