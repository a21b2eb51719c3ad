// The element drawers on bare buffers: against their plain definitions, around every edge, in row
// bands, and their worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "operations/patterns/element_drawers.h"
#include "pattern_reference.h"

using namespace k5;
using patref::Buffer;

namespace {

Buffer noise(int w, int h, std::uint32_t seed) {
  Random15 r(seed);
  Buffer b(static_cast<std::size_t>(w * h * 3));
  for (auto& v : b) v = static_cast<std::uint8_t>(r.next() & 255);
  return b;
}

std::uint8_t* pixelAt(Buffer& b, int w, int x, int y) { return &b[static_cast<std::size_t>((y * w + x) * 3)]; }
int at(const Buffer& b, int w, int x, int y, int c = 0) { return b[static_cast<std::size_t>((y * w + x) * 3 + c)]; }

// One drawer call, by the routine and by the plain definition, with the centre and the buffer given.
struct DrawerCase {
  std::string name;
  std::function<void(Buffer&, int w, int h, int x, int y)> routine, reference;
};

std::vector<DrawerCase> drawerCases(float r, float g, float b) {
  return {
      {"star diamond", [=](Buffer& p, int w, int h, int x, int y) { pattern_star(p.data(), w, h, x, y, 13, 0, r, g, b); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::star(p, w, h, x, y, 13, 0, r, g, b); }},
      {"star square", [=](Buffer& p, int w, int h, int x, int y) { pattern_star(p.data(), w, h, x, y, 11, 1, r, g, b); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::star(p, w, h, x, y, 11, 1, r, g, b); }},
      {"pulsar", [=](Buffer& p, int w, int h, int x, int y) { pattern_pulsar(p.data(), w, h, x, y, 0.7f, 14, r, g, b); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::pulsar(p, w, h, x, y, 0.7f, 14, r, g, b); }},
      {"radial star",
       [=](Buffer& p, int w, int h, int x, int y) { pattern_radial_star(p.data(), w, h, x, y, 2.1f, 12, 3, r, g, b, 0.07f); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::radialStar(p, w, h, x, y, 2.1f, 12, 3, r, g, b, 0.07f); }},
      {"sphere lighten",
       [=](Buffer& p, int w, int h, int x, int y) { pattern_sphere(p.data(), w, h, x, y, 12, 9, r, g, b, 1, 0.5f); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::sphere(p, w, h, x, y, 12, 9, r, g, b, 1, 0.5f); }},
      {"sphere blend",
       [=](Buffer& p, int w, int h, int x, int y) { pattern_sphere(p.data(), w, h, x, y, 10, 14, r, g, b, 0, 0.6f); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::sphere(p, w, h, x, y, 10, 14, r, g, b, 0, 0.6f); }},
      {"loop", [=](Buffer& p, int w, int h, int x, int y) { pattern_loop(p.data(), w, h, x, y, 13, 4.0f, 0.8f, r, g, b); },
       [=](Buffer& p, int w, int h, int x, int y) { patref::loop(p, w, h, x, y, 13, 4.0f, 0.8f, r, g, b); }},
  };
}

}  // namespace

TEST(ElementDrawers, EachDrawerGivesTheBytesOfItsPlainDefinition) {
  // Random centres in and around a small buffer, over random bytes, with factors inside 0 … 1 and
  // outside it (negative ones light the dark corners, large ones wrap): the drawers' spans and
  // tables change nothing.
  Random15 r(11);
  const int w = 37, h = 23;
  for (int trial = 0; trial < 30; ++trial) {
    const int x = r.next() % (5 * w) - 2 * w, y = r.next() % (5 * h) - 2 * h;
    const float f[3] = {(r.next() % 140 - 20) / 100.0f, (r.next() % 100) / 100.0f, (r.next() % 300) / 100.0f};
    for (const DrawerCase& c : drawerCases(f[0], f[1], f[2])) {
      Buffer ours = noise(w, h, static_cast<std::uint32_t>(trial)), plain = ours;
      c.routine(ours, w, h, x, y);
      c.reference(plain, w, h, x, y);
      ASSERT_EQ(ours, plain) << c.name << " at " << x << "," << y << " factors " << f[0] << " " << f[1] << " " << f[2];
    }
  }
  // Sizes whose footprint is larger than the buffer visit pixels more than once, and sizes past the
  // drawers' tables work their distances out per pixel: both as defined.
  Buffer ours = noise(9, 7, 3), plain = ours;
  pattern_sphere(ours.data(), 9, 7, 4, 2, 11, 30, 0.9f, 0.5f, 0.2f, 0, 0.4f);
  patref::sphere(plain, 9, 7, 4, 2, 11, 30, 0.9f, 0.5f, 0.2f, 0, 0.4f);
  pattern_loop(ours.data(), 9, 7, 1, 5, 200, 1.0f, 0.7f, 1.0f, 0.3f, 0.6f);
  patref::loop(plain, 9, 7, 1, 5, 200, 1.0f, 0.7f, 1.0f, 0.3f, 0.6f);
  pattern_pulsar(ours.data(), 9, 7, 8, 0, 0.2f, 250, 0.4f, 1.0f, 0.1f);
  patref::pulsar(plain, 9, 7, 8, 0, 0.2f, 250, 0.4f, 1.0f, 0.1f);
  pattern_star(ours.data(), 9, 7, 3, 3, 260, 0, 0.5f, 0.9f, 0.2f);
  patref::star(plain, 9, 7, 3, 3, 260, 0, 0.5f, 0.9f, 0.2f);
  pattern_star(ours.data(), 9, 7, 6, 1, 230, 1, -0.5f, 1.0f, 1.5f);
  patref::star(plain, 9, 7, 6, 1, 230, 1, -0.5f, 1.0f, 1.5f);
  pattern_radial_star(ours.data(), 9, 7, 2, 6, 0.9f, 240, 30, 1.0f, 0.7f, 0.2f, 0.03f);
  patref::radialStar(plain, 9, 7, 2, 6, 0.9f, 240, 30, 1.0f, 0.7f, 0.2f, 0.03f);
  pattern_sphere(ours.data(), 9, 7, 5, 5, 210, 150, 0.3f, 0.8f, 1.0f, 1, 1.0f);
  patref::sphere(plain, 9, 7, 5, 5, 210, 150, 0.3f, 0.8f, 1.0f, 1, 1.0f);
  EXPECT_EQ(ours, plain);
}

TEST(ElementDrawers, AnElementAcrossAnEdgeContinuesOnTheOppositeOneWhereverItsCentreIs) {
  // On the torus a drawn element is the same picture moved: drawn at (x, y) it equals the element
  // drawn at the middle, shifted. That holds across every edge and corner, for centres far outside
  // the buffer (a true modulo, never an address outside it), and for footprints larger than it.
  const int w = 40, h = 30;
  const int mx = 20, my = 15;
  const struct {
    int x, y;
  } centres[] = {{0, 0}, {39, 29}, {0, 29}, {39, 0}, {-3, 31}, {45, -2}, {1000000007, -999999937},
                 {-2147483647, 2147483647}};
  for (const DrawerCase& c : drawerCases(0.9f, 0.6f, 0.3f)) {
    Buffer middle(static_cast<std::size_t>(w * h * 3), 0);
    c.routine(middle, w, h, mx, my);
    for (const auto& centre : centres) {
      Buffer moved(middle.size(), 0);
      c.routine(moved, w, h, centre.x, centre.y);
      const int sx = wrapTo(centre.x, w) - mx, sy = wrapTo(centre.y, h) - my;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(at(moved, w, wrapTo(x + sx, w), wrapTo(y + sy, h), ch), at(middle, w, x, y, ch))
                << c.name << " at " << centre.x << "," << centre.y;
    }
  }
}

TEST(ElementDrawers, ShapesDrawnInRowBandsGiveTheBytesOfOneDrawOnTheWhole) {
  // The patterns draw each element band by band; a footprint crossing band edges, wrapping across
  // the top and bottom, or taller than the whole buffer must come out as one draw would leave it.
  const int w = 23, h = 17;
  const StarShape star(12, false);
  const PulsarShape pulsar(9);
  const RadialStarShape radial(10, 2, 0.05f);
  const SphereShape sphere(25, 20);
  const LoopShape loop(8);
  const Colour colour{0.8f, 0.5f, 1.0f};
  const std::vector<std::pair<std::string, std::function<void(const DrawTarget&, int x, int y)>>> shapes = {
      {"star", [&](const DrawTarget& t, int x, int y) { star.draw(t, x, y, colour); }},
      {"pulsar", [&](const DrawTarget& t, int x, int y) { pulsar.draw(t, x, y, 1.3f, colour); }},
      {"radial star", [&](const DrawTarget& t, int x, int y) { radial.draw(t, x, y, 0.4f, colour); }},
      {"sphere blend", [&](const DrawTarget& t, int x, int y) { sphere.draw(t, x, y, colour, false, 0.3f); }},
      {"loop", [&](const DrawTarget& t, int x, int y) { loop.draw(t, x, y, 2.0f, 0.9f, colour); }},
  };
  for (const auto& [name, draw] : shapes)
    for (int y : {0, 5, 16, -40, 1000}) {
      Buffer whole = noise(w, h, 5);
      draw(DrawTarget::whole(whole.data(), w, h), 7, y);
      for (int band = 1; band <= 7; ++band) {
        Buffer banded = noise(w, h, 5);
        for (int first = 0; first < h; first += band)
          draw(DrawTarget{banded.data(), w, h, first, std::min(h - 1, first + band - 1)}, 7, y);
        ASSERT_EQ(banded, whole) << name << " at row " << y << " in bands of " << band;
      }
    }
}

TEST(ElementDrawers, PulsarBeamsLieOnTheirAxisAndNowhereElse) {
  const int w = 61, h = 61, x = 30, y = 30, size = 25;
  struct Case {
    float angle;
    bool alongColumns;
  } cases[] = {{0.0f, true}, {1.5707963f, false}};
  for (const Case& c : cases) {
    Buffer b(static_cast<std::size_t>(w * h * 3), 0);
    pattern_pulsar(b.data(), w, h, x, y, c.angle, size, 1.0f, 1.0f, 1.0f);
    for (int k = 1; k < 20; ++k) {
      // Equally bright in both directions along the axis, dark across it.
      const int ax = c.alongColumns ? x : x + k, ay = c.alongColumns ? y + k : y;
      const int bx = c.alongColumns ? x : x - k, by = c.alongColumns ? y - k : y;
      const int cx = c.alongColumns ? x + k : x, cy = c.alongColumns ? y : y + k;
      EXPECT_GT(at(b, w, ax, ay), 0) << k;
      EXPECT_EQ(at(b, w, ax, ay), at(b, w, bx, by)) << k;
      EXPECT_EQ(at(b, w, cx, cy), 0) << k;
    }
    // Nothing more than 0.3 radians off the axis (a little slack for the single-precision angles).
    const double axis = c.alongColumns ? 1.5707963 : 0.0;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        if (at(b, w, px, py) == 0 || (px == x && py == y)) continue;
        double off = std::fabs(std::atan2(py - y, px - x) - axis);
        off = std::fmod(off, 3.1415926);
        off = std::min(off, 3.1415926 - off);
        EXPECT_LE(off, 0.3 + 1e-5) << px << "," << py;
      }
  }
}

TEST(ElementDrawers, RadialStarRingZeroLightsTheCentreAndItsFourNeighboursAtFortyPercent) {
  // A narrow ray pointing up (angle 0) stays off the centre and off three of the four neighbours,
  // so those show the ring alone: 40 % of their radial brightness.
  const int w = 31, h = 31, x = 15, y = 15, size = 10;
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  pattern_radial_star(b.data(), w, h, x, y, 0.0f, size, 0, 1.0f, 1.0f, 1.0f, 0.01f);
  const int centre = patref::trunc(255 * 0.4);
  const int neighbour = patref::trunc(patref::trunc(255.0 - 1.0 / static_cast<float>(size / 255.0)) * 0.4);
  EXPECT_EQ(at(b, w, x, y), centre);
  EXPECT_EQ(at(b, w, x, y - 1), neighbour);
  EXPECT_EQ(at(b, w, x - 1, y), neighbour);
  EXPECT_EQ(at(b, w, x + 1, y), neighbour);
  EXPECT_GT(at(b, w, x, y + 1), neighbour) << "the ray";
  for (int dx : {-1, 1})
    for (int dy : {-1, 1}) EXPECT_EQ(at(b, w, x + dx, y + dy), 0) << "d = 1.41 is off the ring";
  EXPECT_EQ(at(b, w, x, y - 2), 0);

  // The ray's angular half-width is width · size / (d + 1): wide near the centre, narrow at the rim.
  Buffer wide(b.size(), 0);
  const float width = 0.3f;
  pattern_radial_star(wide.data(), w, h, x, y, 0.0f, size, -5, 1.0f, 1.0f, 1.0f, width);
  double widestNear = 0, widestFar = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      if (at(wide, w, px, py) == 0 || (px == x && py == y)) continue;
      const double d = std::hypot(px - x, py - y), off = std::fabs(std::atan2(px - x, py - y));
      EXPECT_LT(off, width * size / (d + 1) + 1e-5) << px << "," << py;
      if (d <= 3) widestNear = std::max(widestNear, off);
      if (d >= 8) widestFar = std::max(widestFar, off);
    }
  EXPECT_GT(widestNear, 0.7);
  EXPECT_LT(widestFar, 0.34);

  // A ray of width 0 is no ray (its arithmetic would make 0 · ∞).
  Buffer none(b.size(), 0);
  pattern_radial_star(none.data(), w, h, x, y, 0.0f, size, -5, 1.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(none, Buffer(b.size(), 0));
}

TEST(ElementDrawers, SphereBlendsLightensAndCutsAsItsFalloffAndRadiusSay) {
  const int w = 41, h = 41, x = 20, y = 20;
  // Blending at opacity 0.5 over 200: trunc(200 · 0.5 + 255 · 0.5 · f) at the centre.
  for (float f : {1.0f, 0.6f, 0.0f}) {
    Buffer b(static_cast<std::size_t>(w * h * 3), 200);
    pattern_sphere(b.data(), w, h, x, y, 10, 10, f, f, f, 0, 0.5f);
    EXPECT_EQ(at(b, w, x, y), patref::trunc(200 * 0.5 + 255 * static_cast<double>(0.5f) * f)) << f;
    // Lightening keeps what is brighter.
    Buffer l(static_cast<std::size_t>(w * h * 3), 200);
    pattern_sphere(l.data(), w, h, x, y, 10, 10, f, f, f, 1, 0.5f);
    EXPECT_EQ(at(l, w, x, y), std::max(200, patref::trunc(255 * f))) << f;
  }
  // A falloff beyond the radius is cut off sharply at the radius; a shorter one fades to black
  // before it.
  Buffer sharp(static_cast<std::size_t>(w * h * 3), 0), soft(sharp.size(), 0);
  pattern_sphere(sharp.data(), w, h, x, y, 10, 30, 1, 1, 1, 1, 1);
  pattern_sphere(soft.data(), w, h, x, y, 15, 8, 1, 1, 1, 1, 1);
  EXPECT_GT(at(sharp, w, x + 9, y), 100);
  EXPECT_EQ(at(sharp, w, x + 10, y), 0);
  EXPECT_GT(at(soft, w, x + 7, y), 0);
  for (int k = 8; k < 15; ++k) EXPECT_EQ(at(soft, w, x + k, y), 0) << k;
  // Radius and falloff 0 are taken as 1: the centre pixel alone.
  Buffer dot(sharp.size(), 0);
  pattern_sphere(dot.data(), w, h, x, y, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(at(dot, w, x, y), 255);
  pixelAt(dot, w, x, y)[0] = pixelAt(dot, w, x, y)[1] = pixelAt(dot, w, x, y)[2] = 0;
  EXPECT_EQ(dot, Buffer(sharp.size(), 0));
}

TEST(ElementDrawers, TheLoopsBrightestCentreIsStoredAs255NotItsLowBits) {
  // At the centre d = 0 and θ = 0; an angle of π/2 makes s = 2.0 and the value 256.
  const int w = 21, h = 21;
  Buffer b(static_cast<std::size_t>(w * h * 3), 0);
  pattern_loop(b.data(), w, h, 10, 10, 6, 1.5707963f, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(at(b, w, 10, 10), 255);
  EXPECT_EQ(at(b, w, 10, 10, 2), 255);
}

TEST(ElementDrawers, SizeZeroAndABufferWithoutPixelsDrawNothing) {
  const int w = 10, h = 10;
  const Buffer black(static_cast<std::size_t>(w * h * 3), 0);
  Buffer b = black;
  pattern_star(b.data(), w, h, 5, 5, 0, 1, 1, 1, 1);
  pattern_pulsar(b.data(), w, h, 5, 5, 0, 0, 1, 1, 1);
  pattern_radial_star(b.data(), w, h, 5, 5, 0, 0, 0, 1, 1, 1, 0.1f);
  pattern_loop(b.data(), w, h, 5, 5, 0, 0, 1, 1, 1, 1);
  pattern_star(b.data(), w, h, 5, 5, -4, 1, 1, 1, 1);
  EXPECT_EQ(b, black);
  pattern_star(nullptr, w, h, 5, 5, 10, 1, 1, 1, 1);
  pattern_sphere(b.data(), 0, h, 5, 5, 10, 10, 1, 1, 1, 1, 1);
  pattern_loop(b.data(), w, -1, 5, 5, 3, 0, 1, 1, 1, 1);
  EXPECT_EQ(b, black);
}
