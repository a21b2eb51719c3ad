// The procedural patterns of the first pattern families (stars, scattered elements, jittered star
// grids) as the engine runs them: the frame's planes and render condition, the bytes of their plain
// definitions on one core and on several, their counts and worked values, and their pinned pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "image/image_user.h"
#include "operations/patterns/pattern_frame.h"
#include "pattern_reference.h"
#include "picture.h"
#include "platform/testing.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace k5::optest;
using patref::Buffer;

namespace {

ArgumentBlock blockOf(const std::vector<int>& fields) {
  std::vector<std::string> texts;
  for (int f : fields) texts.push_back(std::to_string(f));
  return ArgumentBlock::fromFields(texts);
}

TaskRun runPattern(const std::string& name, const std::vector<int>& fields, const image_keeper& source, int threads,
                   const image_keeper* working = nullptr, int y1 = 0) {
  const int w = source.width(), h = source.height();
  return runTaskOn(name, blockOf(fields), source, working, TaskRectangle{0, y1, w - 1, h - 1, w, h}, threads);
}

Buffer rgbOf(const image_keeper& k) {
  const std::size_t n = static_cast<std::size_t>(k.width()) * static_cast<std::size_t>(k.height()) * 3;
  return k.raw24() ? Buffer(k.raw24()->begin(), k.raw24()->begin() + static_cast<std::ptrdiff_t>(n)) : Buffer();
}

Picture withAlpha(Picture p, std::uint32_t seed) {
  Random15 r(seed);
  p.alpha8.resize(static_cast<std::size_t>(p.w * p.h));
  for (int& a : p.alpha8) a = r.next() & 255;
  return p;
}

Buffer bytesOf(const Picture& p) { return Buffer(p.samples.begin(), p.samples.end()); }

std::uint64_t fnv1a(const Buffer& b) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t v : b) hash = (hash ^ v) * 1099511628211ull;
  return hash;
}

// Every pattern of these families with a few field sets each: seeds, densities, sizes, colour modes,
// random angles with offsets near the int limit, copies and rays, blending and lightening, rings
// larger than the picture, scaled, squashed and turned star grids, coloured and white rods.
struct PatternCase {
  const char* name;
  std::vector<int> fields;
};
const std::vector<PatternCase>& patternCases() {
  static const std::vector<PatternCase> cases = {
      {"Stars Pattern", {7, 0, 0, 0, 25, 1, 100, 100, 100}},
      {"Stars Pattern", {3, 0, 0, 0, 60, 0, 0, 30, 70}},
      {"Stars Pattern", {9, 0, 0, 0, 10, 1, 120, 100, 250}},  // factors above 1 wrap: drawn in order
      {"Stars Pattern", {5, 0, 0, 0, 0, 0, -50, 0, 0}},       // negative factors light the corners
      {"Pulsars Pattern", {1, 0, 0, 0, 100, 9, 0, 0, 0, 0, 0}},
      {"Pulsars Pattern", {2, 45, 0, 0, 60, 14, 1, 0, 1, 3, 1}},
      {"Pulsars Pattern", {3, 0, 0, 0, 30, 25, 0, 30, 1, 2, 2}},
      {"Pulsars Pattern", {4, 2147483000, 0, 0, 50, 7, 1, 0, 0, 0, 3}},
      {"Pulsars Pattern", {5, -1000, 0, 0, 80, 0, 1, 0, 0, 0, 7}},
      {"Radial Stars Pattern", {1, 0, 0, 0, 50, 12, 0, 0, 5, 50, 0}},
      {"Radial Stars Pattern", {2, 30, 0, 0, 30, 20, 1, 0, 3, 100, 3}},
      {"Radial Stars Pattern", {3, 0, 0, 0, 100, 8, 0, 90, 0, 20, 1}},
      {"Radial Stars Pattern", {4, -7, 0, 0, 40, 15, 1, 0, 8, 0, 2}},
      {"Spheres Pattern", {1, 0, 0, 0, 100, 9, 12, 0, 0, 50}},
      {"Spheres Pattern", {2, 0, 0, 0, 60, 15, 8, 3, 1, 100}},
      {"Spheres Pattern", {3, 0, 0, 0, 30, 20, 20, 2, 0, 80}},
      {"Spheres Pattern", {4, 0, 0, 0, 50, 0, 0, 1, 1, 0}},
      {"Spheres Pattern", {5, 0, 0, 0, 10, 120, 60, 1, 1, 100}},  // taller than a band
      {"Loops Pattern", {1, 0, 0, 0, 50, 10, 0, 100}},
      {"Loops Pattern", {2, 100, 0, 0, 30, 16, 2, 60}},
      {"Loops Pattern", {3, -5, 0, 0, 80, 0, 1, 100}},
      {"Loops Pattern", {4, 0, 0, 0, 40, 25, 3, 50}},
      {"Rings Pattern", {1, 0, 0, 0, 50, 10, 20, 30, 3}},
      {"Rings Pattern", {2, 0, 0, 0, 100, 20, 20, 10, 0}},
      {"Rings Pattern", {3, 0, 0, 0, 40, 30, 5, 50, 1}},
      {"Rings Pattern", {4, 0, 0, 0, 30, 8, 12, 0, 2}},
      {"Rings Pattern", {5, 0, 0, 0, 20, 250, 260, 20, 1}},  // rings larger than the picture
      {"OPC Stars Pattern", {1, 0, 0, 0, 10, 10, 50}},
      {"OPC Stars Pattern", {2, 30, 800, 0, 12, 9, 20}},
      {"OPC Stars Pattern", {3, 0, 1000, 45, 16, 16, 0}},
      {"OPC Stars Pattern", {4, 90, 1200, 30, 7, 11, 100}},
      {"OPC Stars Pattern", {5, -20, 0, 400, 20, 25, 80}},
      {"Rods Pattern", {1, 0, 0, 0, 16, 16, 50, 10, 0}},
      {"Rods Pattern", {2, 45, 5, 0, 20, 12, 30, 20, 1}},
      {"Rods Pattern", {3, 0, 0, 0, 9, 13, 100, 7, 1}},
      {"Rods Pattern", {4, -30, 0, 0, 25, 25, 0, 3, 0}},
  };
  return cases;
}

// The plain definition's picture of a pattern over a source picture.
Buffer referenceOf(const std::string& name, const std::vector<int>& f, int w, int h, const Buffer& source) {
  if (name == "Stars Pattern") return patref::stars(w, h, f);
  if (name == "Pulsars Pattern") return patref::pulsars(w, h, f);
  if (name == "Radial Stars Pattern") return patref::radialStars(w, h, f);
  if (name == "Spheres Pattern") return patref::spheres(w, h, f);
  if (name == "Loops Pattern") return patref::loops(w, h, f);
  if (name == "Rings Pattern") return patref::rings(w, h, f);
  Buffer b = source;
  if (name == "OPC Stars Pattern") patref::opcStars(b, w, h, f);
  if (name == "Rods Pattern") patref::rods(b, w, h, f);
  return b;
}

bool keepsOpacity(const std::string& name) { return name == "OPC Stars Pattern" || name == "Rods Pattern"; }

}  // namespace

TEST(Patterns, EveryPatternGivesItsPlainDefinitionsBytesOnOneCoreAndOnSeveral) {
  // 200 × 330 splits into four row bands of 81 rows or more; elements cross their edges and the
  // picture's. The source's picture shows through the two patterns that draw over it.
  const Picture source = withAlpha(randomPicture(200, 330, Depth::Rgb24, 41), 42);
  const auto keeper = keeperOf(source);
  for (const PatternCase& c : patternCases()) {
    std::string fields;
    for (int f : c.fields) fields += std::to_string(f) + " ";
    SCOPED_TRACE(std::string(c.name) + " " + fields);
    const Buffer want = referenceOf(c.name, c.fields, source.w, source.h, bytesOf(source));
    for (int threads : {1, 4, 0}) {
      TaskRun run = runPattern(c.name, c.fields, *keeper, threads);
      ASSERT_EQ(run.outcome, TaskOutcome::Computed);
      ASSERT_TRUE(rgbOf(*run.working) == want) << "threads " << threads;
      const Picture out = pictureOf(*run.working);
      EXPECT_EQ(out.alpha8, keepsOpacity(c.name) ? source.alpha8 : std::vector<int>(source.alpha8.size(), 255));
    }
  }
}

TEST(Patterns, ElementsOfSeveralBatchesReachEveryBandTheyMeetExactlyOnce) {
  // drawElements on its own: more elements than one batch holds, centres in and out of the picture,
  // footprints from one row to taller than the picture, and one element that does not commute, so
  // that one batch goes in order on the whole picture and the others in bands. Each draw counts the
  // rows it reaches (a band only its own rows): the counts must be those of one plain pass.
  struct Element {
    int x = 0, y = 0, reach = 0;
    std::uint32_t id = 0;
  };
  const int w = 2048, h = 61;  // bands of 8 rows and more
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
  const PatternCanvas canvas{pixels.data(), w, h};
  const std::int64_t count = 3 * static_cast<std::int64_t>(kElementBatchBytes / sizeof(Element)) + 17;
  auto elementAt = [](std::uint32_t id) {
    Element e;
    e.id = id;
    e.x = static_cast<int>(id * 2654435761u % 5000u) - 1000;
    e.y = static_cast<int>(id * 40503u % 400u) - 150;
    // The first batch holds footprints taller than the picture, the others reach 3 rows at most.
    e.reach = id < 1000 && id % 97 == 0 ? 45 : static_cast<int>(id % 5) - 1;  // −1: its own row only
    return e;
  };
  const std::uint32_t inOrder = static_cast<std::uint32_t>(count / 2);  // in the second batch
  struct Tally {
    std::uint64_t draws = 0, ids = 0;
    bool operator==(const Tally&) const = default;
  };
  std::vector<Tally> want(static_cast<std::size_t>(h));
  for (std::uint32_t id = 0; id < count; ++id) {
    const Element e = elementAt(id);
    const int r = std::max(0, e.reach);
    for (std::int64_t row = std::int64_t{e.y} - r; row <= std::int64_t{e.y} + r; ++row) {
      Tally& tally = want[static_cast<std::size_t>(wrapTo(row, h))];
      ++tally.draws;
      tally.ids += id;
    }
  }
  for (int threads : {1, 3, 0}) {
    SCOPED_TRACE(threads);
    OperationTask t;
    t.threads = threads;
    std::vector<Tally> got(static_cast<std::size_t>(h));
    std::uint32_t next = 0;
    drawElements<Element>(
        t, canvas, count, [&] { return elementAt(next++); }, [&](const Element& e) { return e.id != inOrder; },
        [](const Element& e) { return e.reach; },
        [&](const DrawTarget& band, const Element& e) {
          const int r = std::max(0, e.reach);
          forRowsInBand(band, std::int64_t{e.y} - r, std::int64_t{e.y} + r, [&](std::int64_t, int row) {
            Tally& tally = got[static_cast<std::size_t>(row)];
            ++tally.draws;
            tally.ids += e.id;
          });
        });
    EXPECT_EQ(next, count);
    EXPECT_TRUE(got == want);
  }
}

TEST(Patterns, SmallPicturesWrapEveryElementAroundThem) {
  // Pictures smaller than the elements: footprints wrap onto themselves.
  const Picture source = randomPicture(13, 9, Depth::Rgb24, 43);
  const auto keeper = keeperOf(source);
  for (const PatternCase& c : patternCases()) {
    if (std::string(c.name) == "Rods Pattern") continue;  // below 9 pixels (its own test)
    SCOPED_TRACE(c.name);
    const Buffer want = referenceOf(c.name, c.fields, source.w, source.h, bytesOf(source));
    ASSERT_TRUE(rgbOf(*runPattern(c.name, c.fields, *keeper, 0).working) == want) << c.fields[0];
  }
}

TEST(Patterns, TheFrameRendersOnlyFromRowZeroAndLeavesA24BitPictureWithoutPalette) {
  const Picture earlier = withAlpha(randomPicture(30, 20, Depth::Rgb24, 50), 51);
  const Picture source = randomPicture(30, 20, Depth::Rgb24, 52);
  const auto s = keeperOf(source);
  const auto before = keeperOf(earlier);
  for (const PatternCase& c : patternCases()) {
    SCOPED_TRACE(c.name);
    // A request that starts above row 0 leaves the working keeper exactly as it was.
    TaskRun partial = runPattern(c.name, c.fields, *s, 0, before.get(), 5);
    EXPECT_TRUE(pictureOf(*partial.working) == earlier);
    EXPECT_FALSE(partial.working->raw8() || partial.working->raw48() || partial.working->alpha16());
    // Two full runs give the same picture (the white rods add up: their second run starts from the
    // first's result and is brighter, never darker).
    TaskRun first = runPattern(c.name, c.fields, *s, 0);
    TaskRun second = runPattern(c.name, c.fields, *s, 0, first.working.get());
    const Buffer a = rgbOf(*first.working), b = rgbOf(*second.working);
    if (std::string(c.name) == "Rods Pattern" && c.fields[8] != 0) {
      for (std::size_t i = 0; i < a.size(); ++i) ASSERT_GE(b[i], a[i]);
      EXPECT_NE(a, b);
    } else {
      EXPECT_EQ(a, b);
    }
  }
  // Any rectangle that starts at row 0 renders the whole picture.
  const std::vector<int> stars = {7, 0, 0, 0, 25, 1, 100, 100, 100};
  TaskRun corner = runTaskOn("Stars Pattern", blockOf(stars), *s, before.get(), TaskRectangle{3, 0, 4, 0, 30, 20}, 0);
  EXPECT_EQ(rgbOf(*corner.working), rgbOf(*runPattern("Stars Pattern", stars, *s, 0).working));
}

TEST(Patterns, EightAndFortyEightBitSourcesGiveATwentyFourBitPictureOnly) {
  const std::vector<int> spheres = {2, 0, 0, 0, 60, 6, 8, 3, 1, 100};
  const std::vector<int> opc = {1, 0, 0, 0, 6, 6, 50};
  const Picture colour = randomPicture(25, 15, Depth::Rgb24, 60);
  const Buffer black(static_cast<std::size_t>(25 * 15 * 3), 0);
  for (Depth depth : {Depth::Indexed8, Depth::Rgb48}) {
    SCOPED_TRACE(depthName(depth));
    const auto source = keeperOf(withAlpha(randomPicture(25, 15, depth, 61), 62));
    for (const auto& [name, fields] : {std::pair{"Spheres Pattern", spheres}, std::pair{"OPC Stars Pattern", opc}}) {
      TaskRun run = runPattern(name, fields, *source, 0);
      ASSERT_EQ(run.outcome, TaskOutcome::Computed);
      const image_keeper& k = *run.working;
      EXPECT_TRUE(k.raw24());
      EXPECT_FALSE(k.raw8()) << name;
      EXPECT_FALSE(k.rgb()) << name << ": the palette goes with the 8-bit plane";
      EXPECT_FALSE(k.raw48()) << name << ": a stale 48-bit picture would reach the target";
      // The 24-bit plane the patterns make starts black, also for those that draw over it.
      EXPECT_EQ(rgbOf(k), referenceOf(name, fields, 25, 15, black)) << name;
    }
  }
  // Over a 24-bit source the star grid shows the source's picture.
  TaskRun over = runPattern("OPC Stars Pattern", opc, *keeperOf(colour), 0);
  EXPECT_EQ(rgbOf(*over.working), referenceOf("OPC Stars Pattern", opc, 25, 15, bytesOf(colour)));
}

TEST(Patterns, CountsAndDrawsAsTheirDefinitionsWorkThemOut) {
  // The task's generator after a run tells how many numbers the pattern drew, and so how many
  // elements it placed: x and y for each element, no colour numbers in mode 0.
  const auto blank = keeperOf(filled(100, 100, Depth::Rgb24, [](int, int, int) { return 0; }));
  struct Case {
    const char* what;
    const char* name;
    std::vector<int> fields;
    std::int64_t draws;
  } cases[] = {
      {"166 stars of 6 numbers", "Stars Pattern", {7, 0, 0, 0, 25, 1, 100, 100, 100}, 166 * 6},
      {"122 pulsars", "Pulsars Pattern", {1, 0, 0, 0, 100, 9, 0, 0, 0, 0, 0}, 122 * 2},
      {"244 spheres: twice the area", "Spheres Pattern", {1, 0, 0, 0, 100, 9, 9, 0, 1, 100}, 244 * 2},
      {"density 0: one pulsar", "Pulsars Pattern", {1, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}, 2},
      {"density 0: one loop, angle first", "Loops Pattern", {1, 0, 0, 0, 0, 9, 0, 100}, 3},
      {"random angles: one more number", "Radial Stars Pattern", {1, 0, 0, 0, 0, 9, 1, 0, 5, 50, 0}, 3},
      {"mode 1: three colour numbers", "Spheres Pattern", {1, 0, 0, 0, 0, 9, 9, 1, 1, 100}, 5},
      {"mode 3 draws six or seven", "Rings Pattern", {1, 0, 0, 0, 0, 5, 5, 20, 3}, -1},
      {"an unlisted mode draws none", "Spheres Pattern", {1, 0, 0, 0, 0, 9, 9, 4, 1, 100}, 2},
      {"loops list no mode 3", "Loops Pattern", {1, 0, 0, 0, 0, 9, 3, 100}, 3},
      {"a ring draws one unused number", "Rings Pattern", {1, 0, 0, 0, 0, 5, 5, 20, 0}, 4},
      {"negative density: nothing", "Stars Pattern", {1, 0, 0, 0, -25, 1, 100, 100, 100}, 0},
      {"negative density: nothing", "Spheres Pattern", {1, 0, 0, 0, -1, 9, 9, 0, 1, 100}, 0},
      {"a cell per whole cell: 9 × 9", "OPC Stars Pattern", {1, 0, 0, 0, 10, 10, 50}, 81 * 2},
      {"rods: every started cell, 4 numbers", "Rods Pattern", {1, 0, 0, 0, 16, 16, 50, 10, 1}, 49 * 4},
      {"cells below 1: nothing", "OPC Stars Pattern", {1, 0, 0, 0, 0, 10, 50}, 0},
      {"cells below 1: nothing", "Rods Pattern", {1, 0, 0, 0, 16, -3, 50, 10, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskRun run = runPattern(c.name, c.fields, *blank, 0);
    Random15 expected(static_cast<std::uint32_t>(c.fields[0]));
    if (c.draws < 0) {
      // Mode 3: x, y and R, six colour numbers, a seventh when all three stay below 0.5, the unused one.
      Random15 probe = expected;
      for (int k = 0; k < 3; ++k) probe.next();
      int low = 0;  // channels left below 0.5: their second number was even
      for (int k = 0; k < 3; ++k) {
        probe.next();
        low += probe.next() % 2 == 0;
      }
      for (int k = 0; k < (low == 3 ? 11 : 10); ++k) expected.next();
    } else {
      for (std::int64_t k = 0; k < c.draws; ++k) expected.next();
    }
    EXPECT_EQ(run.random.next(), expected.next());
  }
  // Mode 0 draws no colour numbers, so the same seed places the elements elsewhere than mode 1.
  const Buffer white = rgbOf(*runPattern("Pulsars Pattern", {3, 0, 0, 0, 50, 9, 0, 0, 0, 0, 0}, *blank, 0).working);
  const Buffer coloured = rgbOf(*runPattern("Pulsars Pattern", {3, 0, 0, 0, 50, 9, 0, 0, 0, 0, 1}, *blank, 0).working);
  int differ = 0;
  for (std::size_t i = 0; i < white.size(); i += 3) differ += (white[i] > 0) != (coloured[i] > 0);
  EXPECT_GT(differ, 100);
}

TEST(Patterns, ColourModeThreeAlwaysHasAFactorOfAtLeastSeventenths) {
  // One lightening sphere (density 0) on black: its centre shows trunc(255 · factor) per channel.
  const auto blank = keeperOf(filled(64, 64, Depth::Rgb24, [](int, int, int) { return 0; }));
  for (int seed = 1; seed <= 60; ++seed) {
    TaskRun run = runPattern("Spheres Pattern", {seed, 0, 0, 0, 0, 20, 40, 3, 1, 100}, *blank, 0);
    Random15 r(static_cast<std::uint32_t>(seed));
    const int x = r.next() % 64, y = r.next() % 64;
    const Picture p = pictureOf(*run.working);
    const int brightest = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
    EXPECT_GE(brightest, patref::trunc(255 * static_cast<double>(0.7f))) << seed;
    EXPECT_LE(brightest, 253) << "0.99 at most";
  }
}

TEST(Patterns, PulsarCopiesAndRadialRaysShareOutTheTurn) {
  // One element (density 0) in the middle of a large picture, by the first two numbers of the seed.
  const int w = 301, h = 301;
  const auto blank = keeperOf(filled(w, h, Depth::Rgb24, [](int, int, int) { return 0; }));
  auto centreOf = [&](int seed) {
    Random15 r(static_cast<std::uint32_t>(seed));
    const int x = r.next() % w, y = r.next() % h;
    return std::pair{x, y};
  };
  // Whether the pixel 12 pixels from the centre in direction `degrees` is lit.
  auto lit = [&](const Picture& p, std::pair<int, int> c, double degrees) {
    const double a = degrees * 3.14159265358979 / 180;
    const int x = wrapTo(c.first + static_cast<int>(std::lround(12 * std::cos(a))), w);
    const int y = wrapTo(c.second + static_cast<int>(std::lround(12 * std::sin(a))), h);
    return p.at(x, y, 0) > 0;
  };
  // Three pulsar copies at angle 0: six beams 60 degrees apart, the first along the columns.
  const Picture pulsars = pictureOf(*runPattern("Pulsars Pattern", {8, 0, 0, 0, 0, 30, 0, 0, 1, 3, 0}, *blank, 0).working);
  for (int k = 0; k < 6; ++k) {
    EXPECT_TRUE(lit(pulsars, centreOf(8), 30 + 60 * k)) << k;
    EXPECT_FALSE(lit(pulsars, centreOf(8), 60 * k)) << k;
  }
  // Five rays: 72 degrees apart, the first up.
  const Picture rays = pictureOf(*runPattern("Radial Stars Pattern", {9, 0, 0, 0, 0, 30, 0, 0, 5, 100, 0}, *blank, 0).working);
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(lit(rays, centreOf(9), 90 + 72 * k)) << k;
    EXPECT_FALSE(lit(rays, centreOf(9), 90 + 36 + 72 * k)) << k;
  }
  // No rays: black.
  const Picture none = pictureOf(*runPattern("Radial Stars Pattern", {9, 0, 0, 0, 100, 30, 0, 0, 0, 0, 0}, *blank, 0).working);
  EXPECT_EQ(none.samples, std::vector<int>(none.samples.size(), 0));
}

TEST(Patterns, RingsOfOneRadiusAndRingsLargerThanThePicture) {
  // Smallest = largest = 20: every ring has radius 20, lit from 20 − b to 20 + b (b = 2).
  const int w = 120, h = 90;
  const auto blank = keeperOf(filled(w, h, Depth::Rgb24, [](int, int, int) { return 0; }));
  const Picture one = pictureOf(*runPattern("Rings Pattern", {4, 0, 0, 0, 0, 20, 20, 10, 0}, *blank, 0).working);
  Random15 r(4);
  const int cx = r.next() % w, cy = r.next() % h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int best = 1 << 30;  // the distance to the nearest copy of the centre on the torus
      for (int sx : {-w, 0, w})
        for (int sy : {-h, 0, h}) {
          const int dx = x - cx + sx, dy = y - cy + sy;
          best = std::min(best, static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
        }
      ASSERT_EQ(one.at(x, y, 0) > 0, best >= 18 && best <= 22) << x << "," << y;
      if (best == 20) {
        ASSERT_EQ(one.at(x, y, 0), 255);
      }
    }
  // A ring wider than the picture wraps by a true modulo and stays inside it.
  const Picture wide = pictureOf(*runPattern("Rings Pattern", {5, 0, 0, 0, 0, 100, 100, 20, 0}, *keeperOf(filled(30, 20, Depth::Rgb24, [](int, int, int) { return 0; })), 0).working);
  EXPECT_EQ(bytesOf(wide), patref::rings(30, 20, {5, 0, 0, 0, 0, 100, 100, 20, 0}));
}

TEST(Patterns, StarGridsPlaceTheirStarsAndRodsAsWorkedOut) {
  const auto black = [](int w, int h) { return keeperOf(filled(w, h, Depth::Rgb24, [](int, int, int) { return 0; })); };
  // Regularity 100, no scale, even cells: the stars sit on the cell corners (0, 0), (20, 0), (0, 20)
  // and (20, 20) of a 60 × 60 picture; 255 at the centre, 48 seven columns away, 5 at eight.
  const Picture even = pictureOf(*runPattern("OPC Stars Pattern", {1, 0, 0, 0, 20, 20, 100}, *black(60, 60), 0).working);
  EXPECT_EQ(even.at(20, 20, 0), 255);
  EXPECT_EQ(even.at(0, 0, 2), 255);
  EXPECT_EQ(even.at(27, 20, 0), 48);
  EXPECT_EQ(even.at(28, 20, 1), 5);
  EXPECT_EQ(even.at(21, 20, 0), 127) << "trunc(128 / √1.0001)";
  EXPECT_EQ(even.at(59, 0, 0), 127) << "the corner star wraps across the left edge";
  // Odd cells: one pixel before the corners, x = trunc(col0 − 0.5).
  const Picture odd = pictureOf(*runPattern("OPC Stars Pattern", {1, 0, 0, 0, 21, 21, 100}, *black(63, 63), 0).working);
  EXPECT_EQ(odd.at(20, 20, 0), 255);
  EXPECT_EQ(odd.at(0, 0, 0), 255);
  EXPECT_EQ(odd.at(21, 20, 0), 127);
  // Scale 1000 mirrors the field through the centre: (x, y) goes to (w − x, h − y). Inside a margin
  // no star wraps or is cut off, so the pixels there mirror exactly.
  const int w = 120, h = 100;
  const Picture plain = pictureOf(*runPattern("OPC Stars Pattern", {6, 0, 0, 0, 12, 10, 40}, *black(w, h), 0).working);
  const Picture mirrored =
      pictureOf(*runPattern("OPC Stars Pattern", {6, 0, 1000, 0, 12, 10, 40}, *black(w, h), 0).working);
  for (int y = 30; y < h - 30; ++y)
    for (int x = 30; x < w - 30; ++x) ASSERT_EQ(mirrored.at(w - x, h - y, 0), plain.at(x, y, 0)) << x << "," << y;

  // Coloured rods on gray 50: the blob's centre pixel shows 255 in the rod's channel and 144 in the
  // others. One cell, one step.
  const Picture rod = pictureOf(*runPattern("Rods Pattern", {3, 0, 0, 0, 100, 100, 60, 1, 0}, *black(50, 40), 0).working);
  Random15 r(3);
  const int r1 = r.next(), r2 = r.next(), channel = r.next() % 3;
  const int x = patref::placed(r1, 100, 0, 60), y = patref::placed(r2, 100, 0, 60);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rod.at(wrapTo(x, 50), wrapTo(y, 40), k), k == channel ? 255 : 144) << k;
  EXPECT_EQ(rod.at(wrapTo(x + 20, 50), wrapTo(y + 15, 40), 0), 50) << "the gray ground";
  // A length limit of 5 draws the rods of length 5.
  const Picture limited = pictureOf(*runPattern("Rods Pattern", {2, 10, 5, 0, 20, 20, 50, 20, 1}, *black(80, 60), 0).working);
  const Picture five = pictureOf(*runPattern("Rods Pattern", {2, 10, 0, 0, 20, 20, 50, 5, 1}, *black(80, 60), 0).working);
  const Picture twenty = pictureOf(*runPattern("Rods Pattern", {2, 10, 0, 0, 20, 20, 50, 20, 1}, *black(80, 60), 0).working);
  EXPECT_TRUE(limited == five);
  EXPECT_FALSE(limited == twenty);
  // Length 0 leaves the ground; cells below 1 too.
  const Picture bare = pictureOf(*runPattern("Rods Pattern", {2, 10, 0, 0, 20, 20, 50, 0, 0}, *black(30, 30), 0).working);
  EXPECT_EQ(bare.samples, std::vector<int>(bare.samples.size(), 50));
  const Picture noCells = pictureOf(*runPattern("Rods Pattern", {2, 10, 0, 0, 0, 20, 50, 9, 0}, *black(30, 30), 0).working);
  EXPECT_EQ(noCells.samples, std::vector<int>(noCells.samples.size(), 50));
}

TEST(Patterns, RodsOnPicturesUnderNinePixelsWrapInsideThem) {
  // The definition's wrap-around adds only length · w; a true modulo keeps every step inside.
  for (int mode : {0, 1}) {
    const Picture tiny = randomPicture(5, 3, Depth::Rgb24, 70);
    TaskRun run = runPattern("Rods Pattern", {7, 0, 0, 0, 2, 2, 50, 1, mode}, *keeperOf(tiny), 0);
    ASSERT_EQ(run.outcome, TaskOutcome::Computed);
    // What the plain definition gives on a picture nine pixels larger each way, folded onto this one,
    // is not the same rule; the test is that nothing outside the buffer is touched (sanitizers) and
    // that one and many cores agree.
    EXPECT_EQ(rgbOf(*run.working), rgbOf(*runPattern("Rods Pattern", {7, 0, 0, 0, 2, 2, 50, 1, mode}, *keeperOf(tiny), 1).working));
  }
}

TEST(Patterns, PinnedPicturesOfEveryPattern) {
  // The hashes of each pattern's picture on a 64 × 48 source for the first field set of each name,
  // as this toolchain draws them. A change here changes what a seed shows.
  const Picture source = randomPicture(64, 48, Depth::Rgb24, 80);
  const auto keeper = keeperOf(source);
  const std::map<std::string, std::uint64_t> pinned = {
      {"Stars Pattern", 0xfeeec2f3c9f66012},     {"Pulsars Pattern", 0xb7d2aab91d7ec493},
      {"Radial Stars Pattern", 0xeef8f3e5e82f6cfe}, {"Spheres Pattern", 0x7b5b343c89810208},
      {"Loops Pattern", 0x30b4544998c3ae40},     {"Rings Pattern", 0x6b53676f7e501cb7},
      {"OPC Stars Pattern", 0xae641630f4683590}, {"Rods Pattern", 0x74ad18ad4079342f},
  };
  std::map<std::string, bool> seen;
  for (const PatternCase& c : patternCases()) {
    if (seen[c.name]) continue;
    seen[c.name] = true;
    const std::uint64_t hash = fnv1a(rgbOf(*runPattern(c.name, c.fields, *keeper, 0).working));
    EXPECT_EQ(hash, pinned.at(c.name)) << c.name << ": 0x" << std::hex << hash;
  }
}

namespace {

class PatternUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    _library = &lib;
    registerOperationEventHandlers(exec);
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    _exec = nullptr;
    _library = nullptr;
  }
  std::unique_ptr<image_keeper> holding(const Picture& p) {
    auto k = keeperOf(p);
    k->otherUsersPlusPlus();
    return k;
  }

  library lib;
  TaskCommandHandler exec;
  forsoka board;
};

}  // namespace

TEST_F(PatternUsers, TwoImageUsersRenderingAtOnceEachGetTheirSeedsPicture) {
  // Each image user draws from a generator of its own: two of them rendering on their worker threads
  // at the same time, several times over, give exactly the pictures each gives alone.
  const Picture picture = randomPicture(160, 120, Depth::Rgb24, 90);
  const std::vector<int> a = {11, 0, 0, 0, 40, 1, 20, 20, 20}, b = {12, 0, 0, 0, 40, 0, 60, 0, 30};
  const auto s = keeperOf(picture);
  const Buffer aloneA = rgbOf(*runPattern("Stars Pattern", a, *s, 0).working);
  const Buffer aloneB = rgbOf(*runPattern("Stars Pattern", b, *s, 0).working);
  for (int round = 0; round < 4; ++round) {
    auto sourceA = holding(picture), sourceB = holding(picture);
    auto targetA = holding(picture), targetB = holding(picture);
    image_user userA, userB;
    userA.perform("Stars Pattern", sourceA.get(), targetA.get(), blockOf(a));
    userB.perform("Stars Pattern", sourceB.get(), targetB.get(), blockOf(b));
    ASSERT_TRUE(pf::test::pump([&] {
      return userA.requestCount() == 0 && userB.requestCount() == 0 && pendingEventCount() == 0 && runningTasks() == 0;
    }));
    EXPECT_EQ(rgbOf(*targetA), aloneA) << round;
    EXPECT_EQ(rgbOf(*targetB), aloneB) << round;
    EXPECT_EQ(pictureOf(*targetA).alpha8, std::vector<int>(160 * 120, 255));
  }
}

namespace {

int k5img(const std::vector<std::string>& args) {
  std::string command = "'" + k5test::k5img() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Patterns, K5imgDrawsTheSameStarsForASeedOnAnyCoreCountAndOthersForAnother) {
  k5test::TempDir dir;
  ASSERT_TRUE(k5test::writePpm(dir.file("blank.ppm"), 100, 100, std::vector<std::uint8_t>(100 * 100 * 3, 0)));
  auto run = [&](const std::string& out, const std::string& seed, std::vector<std::string> options) {
    std::vector<std::string> args = {"op"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> tail = {dir.file("blank.ppm"), dir.file(out), "Stars Pattern", seed, "0", "0", "0", "25", "1",
                                     "100", "100", "100"};
    args.insert(args.end(), tail.begin(), tail.end());
    EXPECT_EQ(k5img(args), 0) << out;
    auto p = k5test::readNetpbm(dir.file(out));
    EXPECT_TRUE(p) << out;
    return p ? *p : k5test::Netpbm{};
  };
  const k5test::Netpbm one = run("one.pam", "7", {"--threads", "1"});
  const k5test::Netpbm all = run("all.pam", "7", {});
  const k5test::Netpbm other = run("other.pam", "8", {});
  EXPECT_EQ(one.samples, all.samples);
  EXPECT_NE(one.samples, other.samples);
  // White stars (minima of 100) over black, fully opaque, as the plain definition draws them (the
  // file's rows run from the top).
  ASSERT_EQ(one.depth, 4);
  const Buffer want = patref::stars(100, 100, {7, 0, 0, 0, 25, 1, 100, 100, 100});
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const std::size_t at = static_cast<std::size_t>(((99 - y) * 100 + x) * 4);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(one.samples[at + c], want[static_cast<std::size_t>((y * 100 + x) * 3 + c)]);
      ASSERT_EQ(one.samples[at + 1], one.samples[at]);
      ASSERT_EQ(one.samples[at + 3], 255);
    }
}
