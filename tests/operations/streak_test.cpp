// "Streak" in colour and in grey against its trails written out plainly, and the edge cases its
// definition names.
#include <gtest/gtest.h>

#include <cmath>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// Rows are filled by position, so the field order here must agree with kArgs, with the braced
// arguments in the edge cases and with the order fieldsOf writes. Angles are in radians.
struct Args {
  int length, kind;
  float angle, percent;
  int scaled;
  float rotation, bend;
};

// The colour flag goes last and selects the form under test. std::to_string keeps six decimals, so
// the references match the operation only for values that survive this, as 0.7 does.
std::vector<std::string> fieldsOf(const Args& a, bool colour) {
  return {std::to_string(a.length), std::to_string(a.kind), std::to_string(a.angle), std::to_string(a.percent),
          std::to_string(a.scaled), std::to_string(a.rotation), std::to_string(a.bend), colour ? "1" : "0"};
}

// The trail of pixel (x, y): visit(qx, qy, k, L) for every point until one leaves the picture.
template <class Visit>
void trailOf(const Args& a, int w, int h, int x, int y, Visit visit) {
  const int cx = w / 2, cy = h / 2;
  auto dist = [&](double px, double py) { return std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)); };
  // For even sides this is the distance from centre to corner: 90 by 70 gives sqrt(1225 + 2025),
  // cut to 57.
  const int R = static_cast<int>(std::sqrt(static_cast<double>((cy * h) / 2 + (cx * w) / 2)));
  const double d = dist(x, y);
  int L = a.length;
  float theta = a.angle;
  // The arguments are dx, dy rather than dy, dx, so the trail runs along (dy, dx): a pixel
  // straight right of the centre streaks downward. Kinds other than 0, 1 and 2 keep the given
  // angle.
  if (a.kind == 0) theta = static_cast<float>(std::atan2(static_cast<double>(x - cx), static_cast<double>(y - cy)));
  if (a.kind == 1) theta = static_cast<float>(std::atan2(static_cast<double>(cy - y), static_cast<double>(cx - x)) + 3.1415926);
  if (a.kind == 2) theta = static_cast<float>(std::atan2(static_cast<double>(cy - y), static_cast<double>(cx - x)));
  // Trails grow with distance from the centre: length 15 at distance 30 with R = 57 gives 7. A
  // one-pixel picture has R = 0 and would otherwise divide by zero.
  if (a.scaled) L = R > 0 ? static_cast<int>(d * a.length / R) : 0;
  if (a.rotation != 0) theta = static_cast<float>(theta + d * a.rotation / 360);
  float c = static_cast<float>(std::cos(static_cast<double>(theta))), s = static_cast<float>(std::sin(static_cast<double>(theta)));
  for (int k = 0; k < L; ++k) {
    // The direction left by the previous step locates a provisional point, and that point's
    // distance from the centre sets the new direction. Steps therefore depend on their order,
    // while theta itself stays fixed, so the bend is not accumulated.
    if (a.bend != 0) {
      const int px = static_cast<int>(static_cast<float>(k) * c + static_cast<float>(x));
      const int py = static_cast<int>(static_cast<float>(k) * s + static_cast<float>(y));
      const float bent = static_cast<float>(theta - dist(px, py) * a.bend / 360);
      c = static_cast<float>(std::cos(static_cast<double>(bent)));
      s = static_cast<float>(std::sin(static_cast<double>(bent)));
    }
    const float qx = static_cast<float>(k) * c + static_cast<float>(x), qy = static_cast<float>(k) * s + static_cast<float>(y);
    // Truncation comes before the test, so -0.4 still counts as column 0. The first point outside
    // ends the trail, even if a bend would lead it back in.
    if (std::trunc(qx) < 0 || std::trunc(qx) > w - 1 || std::trunc(qy) < 0 || std::trunc(qy) > h - 1) return;
    visit(static_cast<int>(qx), static_cast<int>(qy), k, L);
  }
}

int sampleRange(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

Picture colourReference(const Args& a, const Picture& src) {
  Picture out = src;
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      // Skipping black matters: a black trail would give v = 0 and so write the plain source value
      // over what earlier trails left there.
      if (src.at(x, y, 0) == 0 && src.at(x, y, 1) == 0 && src.at(x, y, 2) == 0) continue;
      trailOf(a, src.w, src.h, x, y, [&](int qx, int qy, int k, int L) {
        for (int c = 0; c < 3; ++c) {
          // The fade is an integer division, and only then is the percentage applied in float: 255
          // at k = 1 of 10 gives 229, and 80 % of that gives 183. L is above zero whenever a point
          // is visited.
          const int v = sampleRange(static_cast<int>(static_cast<float>((L - k) * src.at(x, y, c) / L) * a.percent / 100));
          // The maximum is taken against the source, not against out, so the last trail to cross a
          // pixel decides it and the scan order is part of the expected result.
          out.at(qx, qy, c) = std::max(v, src.at(qx, qy, c));
        }
      });
    }
  return out;
}

// The grey levels of a picture as an 8-bit grey conversion gives them.
std::vector<int> levelsOf(const Picture& p) {
  // The weights add up to 32, so the shift by 5 keeps white at 255. Palettes hold three planes of
  // 256 entries, and 48-bit samples lose their low byte before weighting.
  std::vector<int> g;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      g.push_back(p.depth == Depth::Indexed8
                      ? (11 * p.palette[static_cast<std::size_t>(p.at(x, y))] + 16 * p.palette[256 + static_cast<std::size_t>(p.at(x, y))] +
                         5 * p.palette[512 + static_cast<std::size_t>(p.at(x, y))]) >> 5
                  : p.depth == Depth::Rgb48 ? (11 * (p.at(x, y, 0) >> 8) + 16 * (p.at(x, y, 1) >> 8) + 5 * (p.at(x, y, 2) >> 8)) >> 5
                                            : (11 * p.at(x, y, 0) + 16 * p.at(x, y, 1) + 5 * p.at(x, y, 2)) >> 5);
  return g;
}

// Brightness only decides whether a pixel has a trail; all levels above 0 draw equally dark ones.
// Keeping the minimum makes the result independent of scan order, unlike the colour form.
std::vector<int> greyReference(const Args& a, const Picture& src) {
  const std::vector<int> level = levelsOf(src);
  std::vector<int> out(level.size(), 255);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      if (level[static_cast<std::size_t>(y * src.w + x)] == 0) continue;
      trailOf(a, src.w, src.h, x, y, [&](int qx, int qy, int k, int L) {
        int v = k * 255 / L;
        // The percentage scales the darkness, not the level: k = 3 of 9 gives 85, and at 80 % 255
        // - 136 = 119. The starting point is exempt and stays black at any percentage.
        if (k > 0) v = static_cast<int>(255 - (255 - v) * a.percent / 100);
        int& o = out[static_cast<std::size_t>(qy * src.w + qx)];
        o = std::min(sampleRange(v), o);
      });
    }
  return out;
}

// The grey levels of an 8-bit result through its palette.
std::vector<int> greyResult(const image_keeper& k) {
  const Picture p = pictureOf(k);
  std::vector<int> g;
  for (int i : p.samples) g.push_back(p.palette[static_cast<std::size_t>(i)]);
  return g;
}

TaskRun run(const Args& a, bool colour, const Picture& p, int threads = 0, const Picture* working = nullptr,
            TaskRectangle r = {}) {
  if (r.width == 0) r = wholeOf(p);
  TaskRun t = runTaskOn("Streak", ArgumentBlock::fromFields(fieldsOf(a, colour)), p, working, r, threads);
  EXPECT_EQ(t.outcome, TaskOutcome::Computed);
  EXPECT_EQ(t.result, wholeOf(p)) << "the whole picture is rendered and handed on";
  return t;
}

// A dark picture with scattered lights, so that trails cross each other.
Picture speckled(int w, int h, Depth depth, std::uint32_t seed) {
  Picture p = randomPicture(w, h, depth, seed);
  Random15 random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Drawn once per pixel before the depths part, so a seed lights the same positions at every
      // depth.
      const bool light = random.next() % 23 == 0;
      if (depth == Depth::Indexed8) {
        if (!light) p.at(x, y) = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        if (!light) p.at(x, y, c) = 0;
    }
  // Index 0 must really be black, or the cleared pixels would start trails of their own.
  if (depth == Depth::Indexed8) p.palette[0] = p.palette[256] = p.palette[512] = 0;
  return p;
}

// 150 % drives values past the sample range to exercise the clamp; lengths 0 and -5 must draw
// nothing.
const Args kArgs[] = {
    {12, 3, 0.7f, 100, 0, 0, 0},    {9, 0, 0, 80, 0, 0, 0},   {15, 1, 0, 100, 1, 0, 0},
    {10, 2, 0, 60, 0, 40, 0},       {14, 3, 2.0f, 90, 0, 0, 25}, {20, 1, 0, 150, 1, 10, 5},
    {0, 3, 0, 100, 0, 0, 0},        {-5, 3, 0, 100, 0, 0, 0},
};

}  // namespace

TEST(Streak, BothFormsEqualTheirTrailsOnOneAndAllCores) {
  std::uint32_t seed = 140;
  for (const Args& a : kArgs)
    for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
      const Picture source = speckled(90, 70, depth, ++seed);
      // Unrelated contents for the working keeper, which must not show through in either result.
      const Picture earlier = randomPicture(90, 70, depth, ++seed);
      const Picture colour = colourReference(a, asDepth(source, Depth::Rgb24));
      const std::vector<int> grey = greyReference(a, source);
      for (int threads : {1, 0}) {
        SCOPED_TRACE("length " + std::to_string(a.length) + " kind " + std::to_string(a.kind) + " " + depthName(depth) +
                     (threads == 1 ? " one core" : " all cores"));
        TaskRun c = run(a, true, source, threads, &earlier, TaskRectangle{3, 4, 10, 12, 90, 70});
        EXPECT_TRUE(pictureOf(*c.working) == colour) << "colour";
        EXPECT_EQ(pictureOf(*c.source).depth, Depth::Rgb24) << "the source is made 24-bit";
        TaskRun g = run(a, false, source, threads, &earlier);
        EXPECT_EQ(greyResult(*g.working), grey) << "grey";
        EXPECT_EQ(pictureOf(*g.source).depth, Depth::Indexed8) << "the source is made grey";
      }
    }
}

TEST(Streak, EdgeCases) {
  Picture one = filled(20, 5, Depth::Rgb24, [](int x, int y, int) { return x == 3 && y == 2 ? 255 : 0; });
  // One white pixel, length 10, the angle 0: 255, 229, 204, … toward increasing x.
  const Picture trail = pictureOf(*run({10, 3, 0, 100, 0, 0, 0}, true, one).working);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(trail.at(3 + k, 2, 0), (10 - k) * 255 / 10) << k;
  EXPECT_EQ(trail.at(13, 2, 0), 0);
  // Length 1 at 100 % changes nothing.
  const Picture noisy = randomPicture(20, 10, Depth::Rgb24, 150);
  EXPECT_TRUE(pictureOf(*run({1, 3, 0, 100, 0, 0, 0}, true, noisy).working) == noisy);
  // The grey trail starts black and lightens to trunc(255 · (L − 1) / L).
  const std::vector<int> g = greyResult(*run({10, 3, 0, 100, 0, 0, 0}, false, one).working);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(g[static_cast<std::size_t>(2 * 20 + 3 + k)], k * 255 / 10) << k;
  EXPECT_EQ(g[static_cast<std::size_t>(2 * 20 + 13)], 255);
  // Black gives a white sheet; no length draws nothing.
  const Picture black = filled(8, 8, Depth::Rgb24, [](int, int, int) { return 0; });
  EXPECT_EQ(greyResult(*run({10, 0, 0, 100, 0, 0, 0}, false, black).working), std::vector<int>(64, 255));
  EXPECT_EQ(greyResult(*run({0, 0, 0, 100, 0, 0, 0}, false, noisy).working), std::vector<int>(200, 255));
  // With the scale flag the centre pixel has no trail.
  Picture centre = filled(21, 21, Depth::Rgb24, [](int x, int y, int) { return x == 10 && y == 10 ? 255 : 0; });
  EXPECT_EQ(greyResult(*run({30, 3, 0, 100, 1, 0, 0}, false, centre).working), std::vector<int>(441, 255));
  // Kinds 1 and 2 point opposite ways: away from the centre and toward it.
  Picture off = filled(41, 41, Depth::Rgb24, [](int x, int y, int) { return x == 30 && y == 20 ? 255 : 0; });
  // The pixel lies 10 columns right of the centre (20, 20), so length 5 covers columns 30 to 34
  // going away and 26 to 30 going toward it.
  const Picture away = pictureOf(*run({5, 1, 0, 100, 0, 0, 0}, true, off).working);
  const Picture toward = pictureOf(*run({5, 2, 0, 100, 0, 0, 0}, true, off).working);
  EXPECT_GT(away.at(33, 20, 0), 0);
  EXPECT_EQ(away.at(27, 20, 0), 0);
  EXPECT_GT(toward.at(27, 20, 0), 0);
  EXPECT_EQ(toward.at(33, 20, 0), 0);
  // A dimmer trail later in scan order keeps a brighter pixel it crosses (it takes the larger of its
  // value and the source), and below that pixel it replaces what the brighter trail wrote there.
  Picture lights = filled(5, 12, Depth::Rgb24, [](int x, int y, int) { return x != 2 ? 0 : y == 3 ? 255 : y == 8 ? 60 : 0; });
  const Picture crossed = pictureOf(*run({10, 3, -1.5707963f, 100, 0, 0, 0}, true, lights).working);
  EXPECT_EQ(crossed.at(2, 3, 0), 255);
  EXPECT_EQ(crossed.at(2, 5, 0), 7 * 60 / 10);
  // The bright trail put 9 * 255 / 10 = 229 here first; the pixel in row 8 is scanned later and
  // replaces it with 24, since the source is black at this point.
  EXPECT_EQ(crossed.at(2, 2, 0), 4 * 60 / 10) << "written last by the dimmer trail";
}
