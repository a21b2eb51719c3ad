// "Halo", "Emboss (Classic)" and "AntiAlias" against their rules written out plainly, and the edge
// cases their definitions name.
#include <gtest/gtest.h>

#include <cmath>

#include "picture.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The weights add up to 32, so three equal samples v give v back, and 255 in all three stays 255.
int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

// The grey map of Halo: through the palette at 8 bits, the full 16-bit samples >> 13 at 48.
int haloGrey(const Picture& p, int x, int y) {
  // The palette is planar: 256 reds, then 256 greens, then 256 blues, so entry i is read at i, 256
  // + i and 512 + i.
  if (p.depth == Depth::Indexed8) {
    const std::size_t i = static_cast<std::size_t>(p.at(x, y));
    return grey(p.palette[i], p.palette[256 + i], p.palette[512 + i]);
  }
  const int v = 11 * p.at(x, y, 0) + 16 * p.at(x, y, 1) + 5 * p.at(x, y, 2);
  // The extra 8 bits bring 16-bit samples down to the range 0 to 255 after weighting: 32 * 65535
  // >> 13 is 255. Shifting the samples first, as levelsOf does, can give another level: (255, 511,
  // 511) is 1 here and 0 there.
  return p.depth == Depth::Rgb48 ? v >> 13 : v >> 5;
}

// The neighbours of a pixel in the order they are tried. The order is part of the rule, because a
// tie goes to the earliest. Row 0 is the bottom. Corners must be tested before edges, since a
// corner also meets both edge conditions. Width and height must be at least 2: with w = 1 the
// first corner list would already name column 1.
std::vector<std::pair<int, int>> candidates(int x, int y, int w, int h) {
  const bool left = x == 0, right = x == w - 1, bottom = y == 0, top = y == h - 1;
  if (bottom && left) return {{1, 0}, {0, 1}, {1, 1}};
  if (bottom && right) return {{w - 2, 0}, {w - 2, 1}, {w - 1, 1}};
  if (top && right) return {{w - 2, h - 1}, {w - 1, h - 2}, {w - 2, h - 2}};
  if (top && left) return {{0, h - 2}, {1, h - 2}, {1, h - 1}};
  if (bottom) return {{x - 1, 0}, {x + 1, 0}, {x - 1, 1}, {x, 1}, {x + 1, 1}};
  if (top) return {{x - 1, h - 1}, {x + 1, h - 1}, {x - 1, h - 2}, {x, h - 2}, {x + 1, h - 2}};
  if (left) return {{1, y}, {1, y - 1}, {1, y + 1}, {0, y - 1}, {0, y + 1}};
  if (right) return {{w - 2, y}, {w - 2, y + 1}, {w - 2, y - 1}, {w - 1, y - 1}, {w - 1, y + 1}};
  return {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}, {x - 1, y + 1}, {x + 1, y + 1}, {x - 1, y - 1}, {x + 1, y - 1}};
}

// Every pixel of the rectangle widened by one takes the candidate whose grey differs most.
Picture haloReference(const Picture& src, Picture out, const TaskRectangle& r) {
  // The indices are copied from the source, so they mean the right colours only with the source's
  // palette.
  if (src.depth == Depth::Indexed8) out.palette = src.palette;
  // Pixels just outside the rectangle have a changed neighbour, so their choice may change too.
  // The bounds are inclusive and clipped to the picture.
  for (int y = std::max(r.y1 - 1, 0); y <= std::min(r.y2 + 1, src.h - 1); ++y)
    for (int x = std::max(r.x1 - 1, 0); x <= std::min(r.x2 + 1, src.w - 1); ++x) {
      auto list = candidates(x, y, src.w, src.h);
      const int own = haloGrey(src, x, y);
      auto pick = list[0];
      int most = std::abs(own - haloGrey(src, pick.first, pick.second));
      for (auto c : list) {
        const int d = std::abs(own - haloGrey(src, c.first, c.second));
        // Strictly greater, so the first of several equal differences wins. When no grey differs
        // at all, the first candidate is still taken, even if its colour is another one.
        if (d > most) most = d, pick = c;
      }
      // Reads come from src and writes go to out, so a pixel already replaced never influences its
      // neighbours.
      for (int c = 0; c < src.channels(); ++c) out.at(x, y, c) = src.at(pick.first, pick.second, c);
    }
  return out;
}

// Expects 24-bit samples; callers convert other depths first. Three passes: the relief around 128,
// its grey, then a stretch that makes the brightest grey 255.
Picture embossReference(const Picture& src) {
  Picture out = src;
  // The outermost rows and columns are never computed below and stay 128, as does a whole picture
  // without inner pixels.
  for (int& s : out.samples) s = 128;
  for (int y = 1; y <= src.h - 2; ++y)
    for (int x = 1; x <= src.w - 2; ++x)
      for (int c = 0; c < 3; ++c) {
        // The weights are +1, +1, +2 against -2, -1, -1, so a uniform area gives 0. The largest
        // sum is 4 * 255 = 1020, and 1020 / 8 truncates to 127, which keeps 128 + v between 1 and
        // 255.
        const int v = (src.at(x + 1, y, c) + src.at(x, y + 1, c) + 2 * src.at(x + 1, y + 1, c) - 2 * src.at(x - 1, y - 1, c) -
                       src.at(x, y - 1, c) - src.at(x - 1, y, c)) /
                      8;
        out.at(x, y, c) = std::clamp(128 + v, 0, 255);
      }
  int a = 0;
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      const int g = std::min(grey(out.at(x, y, 0), out.at(x, y, 1), out.at(x, y, 2)), 255);
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = g;
      // The border is always there with its 128, so a ends at 128 or more and the division below
      // never meets zero.
      a = std::max(a, g);
    }
  // With a = 200 a border sample becomes 128 * 255 / 200 = 163; with a = 128 it becomes 255.
  for (int& s : out.samples) s = std::min(s * 255 / a, 255);
  return out;
}

// The grey levels of a picture as the 8-bit grey conversion gives them.
std::vector<int> levelsOf(const Picture& p) {
  std::vector<int> g;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      if (p.depth == Depth::Indexed8) {
        const std::size_t i = static_cast<std::size_t>(p.at(x, y));
        g.push_back(grey(p.palette[i], p.palette[256 + i], p.palette[512 + i]));
      } else if (p.depth == Depth::Rgb48) {
        // Each sample loses its low byte before the weighting, unlike in haloGrey.
        g.push_back(grey(p.at(x, y, 0) >> 8, p.at(x, y, 1) >> 8, p.at(x, y, 2) >> 8));
      } else {
        g.push_back(grey(p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)));
      }
    }
  return g;
}

// The mean over the 3 × 3 window, cut off at the picture's borders, lowers the level already in
// the working picture but never raises it. Outside the rectangle the working picture's levels
// stay.
std::vector<int> antialiasReference(const Picture& src, const Picture& working, const TaskRectangle& r) {
  const std::vector<int> in = levelsOf(src);
  std::vector<int> out = levelsOf(working);
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) {
      int sum = 0, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < src.w && y + dy >= 0 && y + dy < src.h) sum += in[static_cast<std::size_t>((y + dy) * src.w + x + dx)], ++n;
      // Both operands are exact in single precision: the largest numerator is 9 * 255 * 255 =
      // 585225. The factor 255 / 256 puts the mean of a flat area slightly below its level.
      const float m = static_cast<float>(sum * 255) / static_cast<float>(n * 256);
      int& v = out[static_cast<std::size_t>(y * src.w + x)];
      // A working level of 100 under a mean of 199.2 stays 100; a level of 200 becomes 199.
      if (!(v < m)) v = static_cast<int>(m);
    }
  return out;
}

// Looks the indices up in the red part of the palette, so levels are compared and not indices.
// This works only for an 8-bit result with a grey palette.
std::vector<int> greyResult(const image_keeper& k) {
  const Picture p = pictureOf(k);
  std::vector<int> g;
  for (int i : p.samples) g.push_back(p.palette[static_cast<std::size_t>(i)]);
  return g;
}

// A wrong outcome is reported but does not stop the test, as EXPECT_EQ is not fatal. The returned
// run owns its keepers, so calls that use a temporary run copy the picture out within the same
// expression.
TaskRun run(const std::string& name, const Picture& p, const Picture* working, const TaskRectangle& r, int threads = 0) {
  TaskRun t = runTaskOn(name, ArgumentBlock(), p, working, r, threads);
  EXPECT_EQ(t.outcome, TaskOutcome::Computed) << name;
  return t;
}

}  // namespace

TEST(EdgeSmoothing, HaloEqualsItsRuleAtEveryDepthOnOneAndAllCores) {
  std::uint32_t seed = 170;
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48})
    for (auto [w, h] : {std::pair{130, 90}, std::pair{2, 2}, std::pair{2, 9}, std::pair{7, 2}}) {
      const Picture source = randomPicture(w, h, depth, ++seed);
      // A picture unlike the source, so that pixels written outside the widened rectangle, or left
      // out inside it, show up in the comparison.
      const Picture earlier = randomPicture(w, h, depth, ++seed);
      for (const TaskRectangle& r : {wholeOf(source), TaskRectangle{w / 3, h / 3, w / 2, h / 2, w, h},
                                     TaskRectangle{0, h - 1, w - 1, h - 1, w, h}}) {
        const Picture want = haloReference(source, earlier, r);
        // For 130 × 90 the middle rectangle 43,30 to 65,45 widens to 42,29 to 66,46; the top row
        // gains only the row below it.
        const TaskRectangle widened{std::max(r.x1 - 1, 0), std::max(r.y1 - 1, 0), std::min(r.x2 + 1, w - 1),
                                    std::min(r.y2 + 1, h - 1), w, h};
        for (int threads : {1, 0}) {
          SCOPED_TRACE(depthName(depth) + " " + std::to_string(w) + "x" + std::to_string(h) + " from row " +
                       std::to_string(r.y1) + (threads == 1 ? " one core" : " all cores"));
          TaskRun t = run("Halo", source, &earlier, r, threads);
          EXPECT_TRUE(pictureOf(*t.working) == want);
          EXPECT_EQ(t.result, widened) << "the pixels whose neighbours changed are handed on";
        }
      }
    }
}

TEST(EdgeSmoothing, HaloEdgeCases) {
  // A uniform picture comes back as it was.
  const Picture flat = filled(9, 7, Depth::Rgb24, [](int, int, int c) { return 40 + c; });
  EXPECT_TRUE(pictureOf(*run("Halo", flat, nullptr, wholeOf(flat)).working) == flat);
  // 2 × 2: every pixel is a corner and takes the first of its neighbours that differs most.
  Picture square = filled(2, 2, Depth::Rgb24, [](int x, int y, int) { return x == 1 && y == 1 ? 200 : 10 * (x + 2 * y); });
  const Picture out = pictureOf(*run("Halo", square, nullptr, wholeOf(square)).working);
  EXPECT_EQ(out.at(0, 0, 0), 200);  // (1, 0) 10, (0, 1) 20, (1, 1) 200
  EXPECT_EQ(out.at(1, 0, 0), 200);  // (0, 0) 0, (0, 1) 20, (1, 1) 200
  EXPECT_EQ(out.at(1, 1, 0), 0);    // (0, 1) 20, (1, 0) 10, (0, 0) 0
  EXPECT_EQ(out.at(0, 1, 0), 200);  // (0, 0) 0, (1, 0) 10, (1, 1) 200
  // Under 2 pixels wide or high: the source's pixels, nothing read outside.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}}) {
    const Picture thin = randomPicture(w, h, Depth::Rgb24, 180);
    // The expectation is the source itself, because candidates would name pixels outside such a
    // picture.
    EXPECT_TRUE(pictureOf(*run("Halo", thin, nullptr, wholeOf(thin)).working) == thin);
  }
  // A change in the middle recomputes it and its neighbours only; the rest keeps the earlier result.
  const Picture source = randomPicture(20, 20, Depth::Rgb24, 181);
  const Picture earlier = randomPicture(20, 20, Depth::Rgb24, 182);
  const Picture middle = pictureOf(*run("Halo", source, &earlier, TaskRectangle{8, 8, 10, 10, 20, 20}).working);
  EXPECT_EQ(middle.at(0, 0, 0), earlier.at(0, 0, 0));
  // (7, 7) touches the changed corner (8, 8), so it is recomputed. The reference may run over the
  // whole picture here, since each pixel depends on the source alone.
  EXPECT_EQ(middle.at(7, 7, 0), haloReference(source, earlier, wholeOf(source)).at(7, 7, 0));
}

TEST(EdgeSmoothing, EmbossEqualsItsRuleOnOneAndAllCores) {
  std::uint32_t seed = 190;
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48})
    for (auto [w, h] : {std::pair{150, 111}, std::pair{3, 3}, std::pair{1, 1}}) {
      const Picture source = randomPicture(w, h, depth, ++seed);
      const Picture earlier = randomPicture(w, h, depth, ++seed);
      const Picture want = embossReference(asDepth(source, Depth::Rgb24));
      for (int threads : {1, 0}) {
        SCOPED_TRACE(depthName(depth) + " " + std::to_string(w) + (threads == 1 ? " one core" : " all cores"));
        // The rectangle is a single pixel on purpose: the stretch depends on the brightest grey of
        // the whole picture, so a partial change must still render everything.
        TaskRun t = run("Emboss (Classic)", source, &earlier, TaskRectangle{0, 0, 0, 0, w, h}, threads);
        EXPECT_TRUE(pictureOf(*t.working) == want);
        EXPECT_EQ(t.result, wholeOf(source)) << "the whole relief is rendered and handed on";
        EXPECT_EQ(pictureOf(*t.source).depth, Depth::Rgb24);
      }
    }
  // Uniform, and 2 × 2 with no inner pixel: 128 everywhere, stretched to white.
  for (auto [w, h] : {std::pair{6, 5}, std::pair{2, 2}}) {
    const Picture flat = randomPicture(w, h, Depth::Rgb24, 200);
    // The 2 × 2 picture may be random because no inner pixel reads it. For 6 × 5 the constant 77
    // is used, and flat only supplies the rectangle.
    const Picture out = pictureOf(*run("Emboss (Classic)", w == 2 ? flat : filled(w, h, Depth::Rgb24, [](int, int, int) { return 77; }),
                                       nullptr, wholeOf(flat))
                                      .working);
    EXPECT_EQ(out.samples, std::vector<int>(static_cast<std::size_t>(w * h * 3), 255));
  }
}

TEST(EdgeSmoothing, AntiAliasEqualsItsRuleOnOneAndAllCores) {
  std::uint32_t seed = 210;
  for (Depth depth : {Depth::Indexed8, Depth::Rgb24, Depth::Rgb48}) {
    const Picture source = randomPicture(140, 100, depth, ++seed);
    const Picture earlier = randomPicture(140, 100, depth, ++seed);
    // The second rectangle touches the bottom row and the right column, so it includes cut-off
    // windows as well as pixels that must keep their earlier level.
    for (const TaskRectangle& r : {wholeOf(source), TaskRectangle{30, 0, 139, 40, 140, 100}}) {
      const std::vector<int> want = antialiasReference(source, earlier, r);
      for (int threads : {1, 0}) {
        SCOPED_TRACE(depthName(depth) + (threads == 1 ? " one core" : " all cores"));
        TaskRun t = run("AntiAlias", source, &earlier, r, threads);
        EXPECT_EQ(greyResult(*t.working), want);
        EXPECT_EQ(pictureOf(*t.source).depth, Depth::Indexed8) << "the source is made grey";
        // A working picture whose indices were not grey levels is handed on whole.
        EXPECT_EQ(t.result, depth == Depth::Indexed8 ? wholeOf(source) : r);
      }
    }
  }
}

TEST(EdgeSmoothing, AntiAliasEdgeCases) {
  // All 200: 200 · 255 / 256 = 199.2, so 199; a second run over the unchanged source keeps 199.
  const Picture flat = filled(5, 4, Depth::Rgb24, [](int, int, int) { return 200; });
  TaskRun first = run("AntiAlias", flat, nullptr, wholeOf(flat));
  EXPECT_EQ(greyResult(*first.working), std::vector<int>(20, 199));
  // Feeds the first run's source and working picture back in. 199 is below the mean of 199.2, so
  // it is kept instead of being darkened again.
  TaskRun second = runTaskOn("AntiAlias", ArgumentBlock(), *first.source, first.working.get(), wholeOf(flat), 0);
  EXPECT_EQ(greyResult(*second.working), std::vector<int>(20, 199));
  // The windows summed: 4 at a corner, 6 on an edge, 9 inside. One bright pixel among dark ones
  // shows the count through its mean.
  Picture spot = filled(5, 5, Depth::Rgb24, [](int x, int y, int) { return x == 0 && y == 0 ? 255 : 0; });
  // The bright pixels lie two apart, so the window around each holds no other. All three channels
  // are set to make the grey exactly 255.
  spot.at(2, 0, 0) = spot.at(2, 0, 1) = spot.at(2, 0, 2) = 255;
  spot.at(2, 2, 0) = spot.at(2, 2, 1) = spot.at(2, 2, 2) = 255;
  const std::vector<int> g = greyResult(*run("AntiAlias", spot, nullptr, wholeOf(spot)).working);
  // 65025 / 1024 gives 63 at the corner, 65025 / 1536 gives 42 on the edge, and 65025 / 2304 gives
  // 28 inside; index 12 is pixel (2, 2) in rows of 5.
  EXPECT_EQ(g[0], static_cast<int>(255.0f * 255 / (4 * 256)));
  EXPECT_EQ(g[2], static_cast<int>(255.0f * 255 / (6 * 256)));
  EXPECT_EQ(g[12], static_cast<int>(255.0f * 255 / (9 * 256)));
}
