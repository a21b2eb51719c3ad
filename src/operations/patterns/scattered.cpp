// The scattered element patterns: pulsars, radial stars, spheres and loops drawn by the element
// drawers at random places on black, and rings drawn in place. The number of elements follows from
// the area, the element size and a density percent; each element's colour from a colour mode.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "operations/families.h"
#include "operations/patterns/element_drawers.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

// The colour factors of one element: mode 0 white without a draw; 1 each channel 0.50 … 0.99;
// 2 each 0.00 … 0.99; 3 each 0.00 … 0.29 with 0.7 added on an odd draw, and when all three stay
// below 0.5 one chosen channel gets the 0.7. A mode the pattern does not list gives white and
// draws nothing.
Colour colourFactors(Random15& random, int mode, int lastMode) {
  Colour c;
  if (mode < 1 || mode > lastMode) return c;
  float* f[3] = {&c.red, &c.green, &c.blue};
  switch (mode) {
    case 1:
      for (float* v : f) *v = static_cast<float>((random.next() % 50 + 50) / 100.0);
      break;
    case 2:
      for (float* v : f) *v = static_cast<float>((random.next() % 100) / 100.0);
      break;
    case 3:
      for (float* v : f) {
        *v = static_cast<float>((random.next() % 30) / 100.0);
        if (random.next() % 2 == 1) *v = static_cast<float>(*v + 0.7);
      }
      if (c.red < 0.5f && c.green < 0.5f && c.blue < 0.5f) {
        float* chosen = f[random.next() % 3];
        *chosen = static_cast<float>(*chosen + 0.7);
      }
      break;
  }
  return c;
}

// (w·h) / (size² + 1) in integer division, the element count's quotient.
std::int64_t areaPerElement(const PatternCanvas& c, std::int64_t size, std::int64_t times = 1) {
  return times * c.w * c.h / (size * size + 1);
}

int orOne(int v) { return v == 0 ? 1 : v; }

// --- Pulsars and radial stars ------------------------------------------------------------------------

struct Beam {
  int x = 0, y = 0;
  float angle = 0;
  Colour colour;
};

// The places, angles and colours of pulsars and radial stars, drawn in the same order for both.
struct BeamDraws {
  int offset, randomAngles, mode;
  float angle;
  Beam next(Random15& random, const PatternCanvas& c) const {
    Beam b;
    b.x = random.next() % c.w;
    b.y = random.next() % c.h;
    b.angle = randomAngles != 0 ? randomAngle(random, offset) : angle;
    b.colour = colourFactors(random, mode, 3);
    return b;
  }
};

// Fields: seed, offset of the random angles, two unused, density, angle (radians), random angles
// on, size, colour mode, a fixed 1, copies (0 for a single pulsar).
void patternPulsars(OperationTask& task, const RoutineArgs& a) {
  const BeamDraws draws{intArg(a, 1), intArg(a, 6), intArg(a, 8), floatArg(a, 5)};
  const int density = intArg(a, 4), size = orOne(intArg(a, 7)), copies = intArg(a, 10);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const PulsarShape shape(size);
    drawElements<Beam>(
        t, c, elementCount(areaPerElement(c, size), density), [&] { return draws.next(t.random, c); },
        [](const Beam& b) { return b.colour.withinUnit(); }, [&](const Beam&) { return size; },
        [&](const DrawTarget& target, const Beam& b) {
          if (copies == 0) {
            shape.draw(target, b.x, b.y, b.angle, b.colour);
            return;
          }
          // The copies share out half a turn; each pulsar is a double beam, so they cover the whole.
          for (int i = 0; i < copies; ++i)
            shape.draw(target, b.x, b.y, wrap_angle(static_cast<float>(kPi / copies * i + b.angle)), b.colour);
        });
  });
}

// Fields as the pulsars', then the number of rays, the ring radius and the ray width in place of
// the copies.
void patternRadialStars(OperationTask& task, const RoutineArgs& a) {
  const BeamDraws draws{intArg(a, 1), intArg(a, 6), intArg(a, 8), floatArg(a, 5)};
  const int density = intArg(a, 4), size = orOne(intArg(a, 7)), rays = intArg(a, 10), ring = intArg(a, 11);
  const float width = floatArg(a, 12);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const RadialStarShape shape(size, ring, width);
    drawElements<Beam>(
        t, c, elementCount(areaPerElement(c, size), density), [&] { return draws.next(t.random, c); },
        [](const Beam& b) { return b.colour.withinUnit(); }, [&](const Beam&) { return size; },
        [&](const DrawTarget& target, const Beam& b) {
          for (int i = 0; i < rays; ++i)
            shape.draw(target, b.x, b.y, wrap_angle(static_cast<float>(kTwoPi / rays * i + b.angle)), b.colour);
        });
  });
}

// --- Spheres and loops -----------------------------------------------------------------------------

struct Placed {
  int x = 0, y = 0;
  float angle = 0;
  Colour colour;
};

// Fields: seed, three unused, density, radius, falloff, colour mode, lighten, opacity (0 … 1).
void patternSpheres(OperationTask& task, const RoutineArgs& a) {
  const int density = intArg(a, 4), radius = intArg(a, 5), falloff = intArg(a, 6), mode = intArg(a, 7);
  const bool lighten = intArg(a, 8) != 0;
  const float opacity = floatArg(a, 9);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const SphereShape shape(radius, falloff);
    drawElements<Placed>(
        t, c, elementCount(areaPerElement(c, radius, 2), density),
        [&] {
          Placed p;
          p.x = t.random.next() % c.w;
          p.y = t.random.next() % c.h;
          p.colour = colourFactors(t.random, mode, 3);
          return p;
        },
        // Lightening spheres mix by maximum; blending ones depend on what they are drawn over.
        [&](const Placed& p) { return lighten && p.colour.withinUnit(); },
        [&](const Placed&) { return std::abs(static_cast<std::int64_t>(radius)) + 1; },
        [&](const DrawTarget& target, const Placed& p) { shape.draw(target, p.x, p.y, p.colour, lighten, opacity); });
  });
}

// Fields: seed, offset of the random angles, two unused, density, size, opacity (0 … 1), colour mode.
void patternLoops(OperationTask& task, const RoutineArgs& a) {
  const int offset = intArg(a, 1), density = intArg(a, 4), size = orOne(intArg(a, 5)), mode = intArg(a, 7);
  const float opacity = floatArg(a, 6);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const LoopShape shape(size);
    drawElements<Placed>(
        t, c, elementCount(areaPerElement(c, size), density),
        [&] {
          Placed p;
          p.angle = randomAngle(t.random, offset);
          p.x = t.random.next() % c.w;
          p.y = t.random.next() % c.h;
          p.colour = colourFactors(t.random, mode, 2);
          return p;
        },
        [](const Placed&) { return false; },  // loops blend
        [&](const Placed&) { return size; },
        [&](const DrawTarget& target, const Placed& p) { shape.draw(target, p.x, p.y, p.angle, opacity, p.colour); });
  });
}

// --- Rings -------------------------------------------------------------------------------------------

struct Ring {
  int x = 0, y = 0;  // the centre
  std::int64_t radius = 0;
  Colour colour;
};

// trunc(cos(k·2π / b / 6)·255) at k pixels off the ring's centre line.
int ringBrightness(std::int64_t k, std::int64_t b) {
  return truncated(std::cos(static_cast<double>(k) * kTwoPi / static_cast<double>(b) / 6.0) * 255.0);
}

// One ring drawn in place: the band of half-width b about radius R, brightness
// trunc(cos(|d − R|·2π / b / 6)·255) from 255 on its centre line to 127 at its edges, overwriting.
void drawRing(const DrawTarget& t, const Ring& ring, std::int64_t b, const std::vector<int>& table) {
  const std::int64_t R = ring.radius, reach = R + b;
  if (R + b < R - b) return;
  // d = trunc(√(dx² + dy²)) lies in R − b … R + b exactly when dx² + dy² does in these bounds.
  const std::int64_t inner = R - b <= 0 ? 0 : (R - b) * (R - b);
  const std::int64_t outer = (reach + 1) * (reach + 1);
  const float f[3] = {ring.colour.red, ring.colour.green, ring.colour.blue};
  forRowsInBand(t, ring.y - reach - 1, ring.y + reach, [&](std::int64_t r, int row) {
    const std::int64_t dy = r - ring.y;
    std::uint8_t* line = t.row(row);
    forColumnsWrapped(t.w, ring.x - reach - 1, ring.x + reach, [&](std::int64_t c, int column) {
      const std::int64_t dx = c - ring.x, n = dx * dx + dy * dy;
      if (n < inner || n >= outer) return;
      const std::int64_t d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
      if (d < R - b || d > R + b) return;
      const std::int64_t off = std::abs(d - R);
      const int v = off < static_cast<std::int64_t>(table.size()) ? table[static_cast<std::size_t>(off)]
                                                                  : ringBrightness(off, b);
      std::uint8_t* px = line + static_cast<std::size_t>(column) * 3;
      for (int ch = 0; ch < 3; ++ch) px[ch] = lowByte(static_cast<double>(v) * f[ch]);
    });
  });
}

// Fields: seed, three unused, density, smallest radius, largest radius, band half-width (percent of
// the smallest radius), colour mode; the worker's five further arguments are not used.
void patternRings(OperationTask& task, const RoutineArgs& a) {
  const int density = intArg(a, 4), smallest = intArg(a, 5), largest = intArg(a, 6), mode = intArg(a, 8);
  std::int64_t b = truncated(intArg(a, 7) / 100.0 * smallest);
  if (b == 0) b = 1;
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    std::vector<int> brightness;  // by |d − R|, 0 … b, for bands of a sensible width
    for (std::int64_t k = 0; k <= std::min<std::int64_t>(b, 1 << 16); ++k) brightness.push_back(ringBrightness(k, b));
    const std::int64_t range = std::abs(static_cast<std::int64_t>(largest) - smallest) + 1;
    drawElements<Ring>(
        t, c, elementCount(areaPerElement(c, largest), density),
        [&] {
          Ring r;
          r.x = t.random.next() % c.w;
          r.y = t.random.next() % c.h;
          r.radius = t.random.next() % range + smallest;
          r.colour = colourFactors(t.random, mode, 3);
          t.random.next();  // drawn, never used
          return r;
        },
        [](const Ring&) { return false; },  // rings overwrite
        [&](const Ring& r) { return r.radius + b + 1; },
        [&](const DrawTarget& target, const Ring& r) { drawRing(target, r, b, brightness); });
  });
}

}  // namespace

void installScatteredPatternRoutines() {
  installRoutine(RoutineId::pattern_pulsars, patternPulsars);
  installRoutine(RoutineId::pattern_radial_stars, patternRadialStars);
  installRoutine(RoutineId::pattern_spheres, patternSpheres);
  installRoutine(RoutineId::pattern_loops, patternLoops);
  installRoutine(RoutineId::pattern_rings, patternRings);
}

}  // namespace k5
