#pragma once
// The element drawers: one star, pulsar, radial star, sphere or loop drawn into a bare 24-bit buffer.
//
// Two kinds of callers use them. The scattered patterns (stars.cpp, scattered.cpp) draw thousands of
// elements of one size through the shapes below, which work out the size's distances and
// directions once. The script methods "ik.star", "ik.pulsar", "ik.radialStar", "ik.sphere" and
// "ik.loop" call the plain functions on an image's raw24 plane with its width and height (after
// image_keeper::only24, through mutableRaw24, which makes the plane the keeper's alone), giving y as
// h − 1 − y (scripts count rows from the top) and each colour component divided by 255.0.
//
// The contract all five share:
// - buffer: w·h pixels of three bytes (red, green, blue), row by row, pixel (c, r) at byte
//   3·(r·w + c). The drawers read and write only this buffer and keep no state. A null buffer, a
//   buffer size below 1 or an element size below 1 draws nothing (the sphere takes a radius and a
//   falloff of 0 as 1).
// - footprint: the square of rows y − s … y + s − 1 and columns x − s … x + s − 1 (s the size, for
//   the sphere its radius). Every visited pixel is addressed around the edges by a true modulo, so
//   any centre and any size stay inside the buffer; a footprint larger than the buffer visits
//   pixels more than once. The cost is the footprint's area, 4·s², whatever the buffer's size:
//   callers that take sizes from outside bound them.
// - per visited pixel dx = c − x, dy = r − y, the distance d = √(dx² + dy²) and the direction
//   θ = atan2(dy, dx), both stored in single precision.
// - colour factors multiply a brightness 0 … 255 per channel, red, green, blue; meant to lie in
//   0.0 … 1.0. Larger factors give values over 255, stored as their low 8 bits.
// - mixing never lowers a stored value, except where the sphere (lighten 0) and the loop blend
//   with their opacity.
// - angles in radians: the pulsar's and the radial star's axis lies at θ = π/2 − angle; the loop's
//   angle shifts its spiral's phase.

#include <cstdint>
#include <vector>

#include "operations/patterns/pattern_frame.h"

namespace k5 {

// --- The drawers ------------------------------------------------------------------------------------

// A star of half-width size: brightness trunc(255 − d·255/size) with d = max(|dx|, |dy|) (square
// not 0) or |dx| + |dy| (a diamond, square 0); a channel whose stored byte is greater than the
// product v·f (single precision) keeps it, otherwise it takes trunc(v·f). Size 0 draws nothing.
void pattern_star(std::uint8_t* buffer, int w, int h, int x, int y, int size, int square, float red, float green,
                  float blue);
// A double beam through the centre along θ = π/2 − angle, fading to 0 at distance size and at 0.3
// radians off its axis; each channel becomes the larger of its byte and the beam's value.
void pattern_pulsar(std::uint8_t* buffer, int w, int h, int x, int y, float angle, int size, float red, float green,
                    float blue);
// One ray along θ = π/2 − angle, of angular half-width width·size / (d + 1), and a ring at radius
// ring at 40 % of the radial brightness (70 % where d is size or size + 1); by maximum.
void pattern_radial_star(std::uint8_t* buffer, int w, int h, int x, int y, float angle, int size, int ring, float red,
                         float green, float blue, float width);
// A disc of the given radius whose brightness falls from 255 at the centre to 0 at distance
// falloff (0 is taken as 1 for both); lighten not 0 keeps the brighter value, lighten 0 blends it
// in with the opacity.
void pattern_sphere(std::uint8_t* buffer, int w, int h, int x, int y, int radius, int falloff, float red, float green,
                    float blue, int lighten, float opacity);
// A spiral swirl of radius size blended in with the opacity where it is brighter than the stored
// value. Its exact centre can reach 256, which is stored as 255.
void pattern_loop(std::uint8_t* buffer, int w, int h, int x, int y, int size, float angle, float opacity, float red,
                  float green, float blue);

// --- The shapes, for drawing many elements of one size ---------------------------------------------

struct Colour {
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  // Whether every factor lies in 0 … 1: the element's values then never wrap and its dark pixels
  // change nothing, so it mixes by maximum and only its bright part needs visiting.
  bool withinUnit() const;
};

// The distances and directions of the offsets (dx, dy) of a footprint of size s, worked out once per
// size (for sizes up to kTabledSize; larger footprints work them out per pixel, with the same
// arithmetic).
class Offsets {
 public:
  static constexpr int kTabledSize = 192;
  explicit Offsets(int s, bool withDirections);
  int size() const { return s_; }
  float distance(std::int64_t dx, std::int64_t dy) const {
    return tabled_ ? d_[index(dx, dy)] : distanceOf(dx, dy);
  }
  float direction(std::int64_t dx, std::int64_t dy) const {
    return tabled_ ? theta_[index(dx, dy)] : directionOf(dx, dy);
  }
  bool tabled() const { return tabled_; }
  // The tables, null when the offsets are worked out per pixel.
  const float* distances() const { return tabled_ ? d_.data() : nullptr; }
  const float* directions() const { return tabled_ && !theta_.empty() ? theta_.data() : nullptr; }
  // The position of (dx, dy) in a table of the footprint's offsets, row dy = −s first.
  std::size_t index(std::int64_t dx, std::int64_t dy) const {
    return static_cast<std::size_t>((dy + s_) * (2 * s_) + (dx + s_));
  }
  static float distanceOf(std::int64_t dx, std::int64_t dy);
  static float directionOf(std::int64_t dx, std::int64_t dy);

 private:
  int s_;
  bool tabled_;
  std::vector<float> d_, theta_;
};

// The columns dx = lo … hi of one footprint row where an element is bright (empty when hi < lo).
struct Span {
  std::int64_t lo = 0, hi = -1;
};

// The shapes keep tables (per offset, per footprint row) for sizes up to Offsets::kTabledSize and
// work the same values out per pixel and per row beyond it, so that no size makes them allocate
// more than a few hundred KiB.
class StarShape {
 public:
  StarShape(int size, bool square);
  void draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c) const;

 private:
  float brightnessAt(std::int64_t dx, std::int64_t dy) const;
  Span brightSpan(std::int64_t dy) const;
  int size_;
  bool square_;
  std::int64_t brightest_ = -1;    // the largest distance whose brightness is above 0
  std::vector<float> brightness_;  // by offset, row dy = −size first (tabled sizes)
};

class PulsarShape {
 public:
  explicit PulsarShape(int size);
  void draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const;

 private:
  int size_;
  float q_;
  Offsets offsets_;
  std::vector<int> brightness_;  // by offset when the offsets are tabled
  std::vector<Span> bright_;
};

class RadialStarShape {
 public:
  RadialStarShape(int size, int ring, float width);
  void draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, const Colour& c) const;

 private:
  int size_, ring_;
  float q_, width_;
  Offsets offsets_;
  std::vector<int> brightness_;
  std::vector<Span> bright_;
};

class SphereShape {
 public:
  SphereShape(int radius, int falloff);
  void draw(const DrawTarget& t, std::int64_t x, std::int64_t y, const Colour& c, bool lighten, float opacity) const;

 private:
  int radius_;
  float q_;
  Offsets offsets_;
  std::vector<int> brightness_;  // 0 where the sphere leaves the pixel alone
  std::vector<Span> bright_;
};

class LoopShape {
 public:
  explicit LoopShape(int size);
  void draw(const DrawTarget& t, std::int64_t x, std::int64_t y, float angle, float opacity, const Colour& c) const;

 private:
  int size_;
  Offsets offsets_;
  std::vector<Span> inside_;
};

}  // namespace k5
