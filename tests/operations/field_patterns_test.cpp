// The trigonometric, tiled, walk and stroke, and sketched line patterns as the engine runs them:
// their worked values, plain forms of the ones whose order matters (weave crossings, walk counts
// that wrap, strands sharing a column), one core against several, and their pinned pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "image/image_user.h"
#include "operations/patterns/pattern_frame.h"
#include "operations/patterns/sketched_lines.h"
#include "picture.h"
#include "support/netpbm.h"
#include "support/temp_dir.h"

using namespace k5;
using namespace k5::optest;

namespace {

using Buffer = std::vector<std::uint8_t>;

// Takes the fields as text, for patterns that read a word among their numbers, such as
// "Horizontal" in the bars cases.
ArgumentBlock blockOfWords(const std::vector<std::string>& fields) { return ArgumentBlock::fromFields(fields); }

// Prints each number with ten significant digits: whole values come out without a decimal point,
// and 2147483000 from the strings test keeps every digit. A fraction such as 0.05f is rounded to
// those ten digits.
ArgumentBlock blockOf(const std::vector<double>& fields) {
  std::vector<std::string> texts;
  for (double f : fields) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", f);
    texts.push_back(text);
  }
  return ArgumentBlock::fromFields(texts);
}

// Runs the named task over the whole source. The rectangle gives its corners inclusively, hence w
// - 1 and h - 1, followed by the picture's size.
TaskRun run(const std::string& name, const ArgumentBlock& block, const image_keeper& source, int threads = 0) {
  const int w = source.width(), h = source.height();
  return runTaskOn(name, block, source, nullptr, TaskRectangle{0, 0, w - 1, h - 1, w, h}, threads);
}

TaskRun run(const std::string& name, const std::vector<double>& fields, const image_keeper& source, int threads = 0) {
  return run(name, blockOf(fields), source, threads);
}

std::unique_ptr<image_keeper> black(int w, int h) {
  return keeperOf(filled(w, h, Depth::Rgb24, [](int, int, int) { return 0; }));
}

// Copies exactly w·h·3 bytes from the start of the 24-bit data. A keeper that has no such data
// gives an empty buffer.
Buffer rgbOf(const image_keeper& k) {
  const std::size_t n = static_cast<std::size_t>(k.width()) * static_cast<std::size_t>(k.height()) * 3;
  return k.raw24() ? Buffer(k.raw24()->begin(), k.raw24()->begin() + static_cast<std::ptrdiff_t>(n)) : Buffer();
}

// Starts from a black picture, so whatever is not black in the result was put there by the
// pattern.
Picture pictureFrom(const std::string& name, const std::vector<double>& fields, int w, int h) {
  return pictureOf(*run(name, fields, *black(w, h)).working);
}

// The 64-bit FNV-1a hash: xor the byte in first, then multiply, with the product wrapping modulo
// 2^64. The pinned table depends on this order and on these constants.
std::uint64_t fnv1a(const Buffer& b) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t v : b) hash = (hash ^ v) * 1099511628211ull;
  return hash;
}

int ti(double v) { return toInt(v); }
// Divides in double and narrows to float once. The plain forms need that same rounding, because a
// factor that is off in its last bit can move a truncated byte by one. 255 gives exactly 1.
float f255(int v) { return static_cast<float>(v / 255.0); }

// The generator after n draws from seed, as the task's generator should be left.
int drawAfter(std::uint32_t seed, std::int64_t n) {
  // The value returned is draw n + 1. Comparing it with the next draw of a task's generator shows
  // whether the task used exactly n numbers.
  Random15 r(seed);
  for (std::int64_t k = 0; k < n; ++k) r.next();
  return r.next();
}

// --- Plain forms -----------------------------------------------------------------------------------

// Walks visiting counts (w·h bytes) as the definition reads: one walk after another, byte counters
// wrapping, the peak the largest value seen after an increment.
int plainWalks(Random15& r, std::vector<std::uint8_t>& counts, int w, int h, int step, int passes, int visits) {
  // Stays 0 when visits is 0 or negative, since no counter is then touched; plainSand uses that to
  // recognise an empty picture.
  int peak = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (int r0 = 0; r0 < h; r0 += step)
      for (int c0 = 0; c0 < w; c0 += step) {
        // Each walk restarts at its own grid point, while the generator runs on from the walk
        // before, so the order of pass, row and column decides which numbers a walk gets.
        float x = static_cast<float>(c0), y = static_cast<float>(r0);
        for (int v = 0; v < visits; ++v) {
          // Adding 1024 heights keeps the sum positive for a walk that has drifted above the
          // picture, so the truncation and % wrap it properly. With h = 30 and y = -0.3 the sum is
          // 30719.7, cut to 30719, which is row 29.
          const int row = static_cast<int>(static_cast<std::int64_t>(1024.0 * h + y) % h);
          const int col = static_cast<int>(static_cast<std::int64_t>(1024.0 * w + x) % w);
          std::uint8_t& c = counts[static_cast<std::size_t>(row * w + col)];
          ++c;
          // The peak is read after the byte has wrapped, so it never exceeds 255. It can be larger
          // than each final count, because a counter that reached 255 goes back to 0 on its next
          // visit.
          peak = std::max<int>(peak, c);
          // x takes its draw before y, and swapping the two would give another picture from the
          // same seed. Each step lies in -0.5 … 0.499. The step after the last visit is drawn too,
          // which makes two draws per visit exactly.
          x = static_cast<float>(x + ((r.next() % 1000) / 1000.0 - 0.5));
          y = static_cast<float>(y + ((r.next() % 1000) / 1000.0 - 0.5));
        }
      }
  return peak;
}

Buffer plainSand(int w, int h, const std::vector<int>& f) {
  Random15 r(static_cast<std::uint32_t>(f[0]));
  // Both settings go from 1 to 3: 0 gives 1, 40 gives 40 / 33 + 1 = 2, and 100 would give 4 but is
  // capped at 3.
  const int step = std::min(f[4] / 33 + 1, 3), passes = std::min(f[6] / 33 + 1, 3);
  // The visits per walk are n / 3. Field 0 with step 1 gives n = 50 and 16 visits, with step 3 n =
  // 150 and 50 visits. Field -100 gives n = -50, a negative number of visits, so no walk leaves a
  // mark.
  const int n = ti((f[5] / 100.0 + 0.5) * 100.0 * step);
  std::vector<std::uint8_t> counts(static_cast<std::size_t>(w * h));
  const int peak = plainWalks(r, counts, w, h, step, passes, n / 3);
  Buffer b(static_cast<std::size_t>(w * h * 3));
  // With no visits the scaling below would divide by zero; the buffer is already zeroed, so it is
  // returned as black.
  if (peak == 0) return b;
  // Scales the counts so that one equal to the peak shows the full colour. The product is
  // evaluated from left to right in double, and another grouping could round to a different byte.
  for (std::size_t p = 0; p < counts.size(); ++p)
    for (int k = 0; k < 3; ++k) b[p * 3 + static_cast<std::size_t>(k)] = lowBits8(255.0 / peak * f255(f[8 + k]) * counts[p]);
  return b;
}

// Bars are a cosine across the picture whose phase is disturbed by the walk counts. The walks are
// fixed at step 3, one pass and 16 visits, so in a picture that has pixels the peak is at least 1
// and can be divided by.
Buffer plainBars(int w, int h, int seed, bool alongRows, int contrast, const int colour[3]) {
  Random15 r(static_cast<std::uint32_t>(seed));
  std::vector<std::uint8_t> counts(static_cast<std::size_t>(w * h));
  const int peak = plainWalks(r, counts, w, h, 3, 1, 16);
  // The counts become noise in place, 0 … 255 at contrast 100. Contrast 0 clears them all and
  // leaves the undisturbed cosine.
  for (auto& c : counts) c = lowBits8(255.0 / peak * contrast / 100.0 * c);
  Buffer b(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t p = static_cast<std::size_t>(y * w + x);
      // One full turn of the cosine spans the height or the width. The noise adds 0 … 1 radian and
      // the 0.5 taken away centres it at full contrast. The sum is narrowed to float before the
      // cosine, and the expected bytes rely on that rounding.
      const float phi = static_cast<float>(counts[p] / 255.0 + (alongRows ? y * 6.2831852 / h : x * 6.2831852 / w) - 0.5);
      for (int k = 0; k < 3; ++k) {
        const float fk = f255(colour[k]);
        // For a colour of 255 this runs from 1 (cosine -1) to 255 (cosine 1), so nothing wraps;
        // smaller colours scale the whole range down.
        b[p * 3 + static_cast<std::size_t>(k)] = lowBits8(std::cos(static_cast<double>(phi)) * (fk * 127.0) + 128.0 * fk);
      }
    }
  return b;
}

// Strands drawn one after another, all six pixels, the last ones clipped at the right edge.
Buffer plainStrands(int w, int h, int seed, const int colour[3]) {
  // B is A moved one pixel to the left, so blending them by k slides the bright ridge of the
  // strand by up to one pixel: k = 1 puts the 255 on pixel 3, k = 0 on pixel 2.
  static constexpr int A[6] = {0, 105, 205, 255, 205, 105}, B[6] = {105, 205, 255, 205, 105, 0};
  Random15 r(static_cast<std::uint32_t>(seed));
  Buffer b(static_cast<std::size_t>(w * h * 3));
  // Strands are six pixels wide but start five apart, so each one overwrites the last column of
  // the strand to its left. The drawing order from left to right therefore decides what the shared
  // column shows.
  for (int c0 = 0; c0 < w; c0 += 5) {
    float k = 0.5f;
    for (int y = 0; y < h; ++y) {
      // The twist moves by -0.2 … 0.2 per row, and by half of that in the last eight rows. Both
      // branches take exactly one draw, so a strand uses h draws whatever the height; pictures of
      // eight rows or fewer have only the small steps.
      if (y < h - 8)
        k = static_cast<float>(k + (r.next() % 41) / 100.0 - 0.2);
      else
        k = static_cast<float>(k + (r.next() % 21) / 100.0 - 0.1);
      // Clamping comes before the corrections for the last rows, so those start from a value in
      // 0.1 … 0.9, and the corrected value is what the next row continues from.
      k = std::clamp(k, 0.1f, 0.9f);
      // The strand ends at half twist. The draw for this row has already been taken and is simply
      // overridden, so the count of draws stays even. The four rows before it only nudge a k that
      // lies far from the middle.
      if (y == h - 1) k = 0.5f;
      else if (y == h - 2) k = k < 0.4f ? static_cast<float>(k + 0.02) : k > 0.6f ? static_cast<float>(k - 0.02) : k;
      else if (y == h - 3) k = k < 0.3f ? static_cast<float>(k + 0.01) : k > 0.7f ? static_cast<float>(k - 0.01) : k;
      else if (y == h - 4 || y == h - 5)
        k = k < 0.3f ? static_cast<float>(k + 0.02) : k > 0.7f ? static_cast<float>(k - 0.02) : k;
      // The test on c0 + i cuts the strand off at the right edge; without it the pixels would run
      // over into the start of the next row.
      for (int i = 0; i < 6 && c0 + i < w; ++i)
        for (int q = 0; q < 3; ++q)
          b[static_cast<std::size_t>((y * w + c0 + i) * 3 + q)] = lowBits8((A[i] * static_cast<double>(k) + B[i] * (1.0 - k)) * f255(colour[q]));
    }
  }
  return b;
}

// The weave as the definition reads: all column threads, then all row threads, on the whole picture.
Buffer plainWeave(int w, int h, const int c1[3], const int c2[3]) {
  Buffer b(static_cast<std::size_t>(w * h * 3));
  // Half the thread's thickness. w / 6 is an integer division: 120 gives 20 and so 10 pixels on
  // each side, and tiny pictures are held at 1. The same thickness, taken from the width, serves
  // the row threads as well.
  const float half = std::max(1.0f, static_cast<float>((w / 6) * 0.5));
  // Draws one pixel of a thread. Coordinates may be negative or beyond the edge by less than one
  // picture size, as at the threads centred on row or column 0, and wrap to the opposite side.
  auto put = [&](int c, int r, float s, const int* colour) {
    std::uint8_t* p = &b[static_cast<std::size_t>((((r + h) % h) * w + (c + w) % w) * 3)];
    // Brightness follows the height of the thread: 95 where s = -1, 175 at s = 0 and 255 at s = 1.
    const float bright = static_cast<float>(80.0 * s + 175.0);
    for (int k = 0; k < 3; ++k) {
      // A thread passing under (s below 0) leaves a channel that is already lit and fills only
      // channels that are still 0. The choice is made for each channel, so a crossing can mix both
      // threads. On black ground a low thread is drawn in full.
      const double value = p[k] != 0 && s < 0 ? p[k] * 1.0 : static_cast<double>(bright) * f255(colour[k]);
      p[k] = lowBits8(value);
    }
  };
  for (int r = 0; r < h; ++r) {
    const float s = static_cast<float>(std::cos(r * 6.2831852 / h - 2.9452430625));
    // Two column threads, one around column 0 and one around the middle. They get opposite signs
    // of s, so in a given row one is high while the other is low.
    for (int c = ti(-half); c < half; ++c) put(c, r, s, c1);
    for (int c = ti(w / 2 - half); c < w / 2 + half; ++c) put(c, r, -s, c1);
  }
  // The row threads must come second, because put decides over and under from what the column
  // threads have left. Their signs are the reverse of those in the column loop: the first takes
  // -s, the second s.
  for (int c = 0; c < w; ++c) {
    const float s = static_cast<float>(std::cos(c * 6.2831852 / w - 2.9452430625));
    for (int r = ti(-half); r < half; ++r) put(c, r, -s, c2);
    for (int r = ti(h / 2 - half); r < h / 2 + half; ++r) put(c, r, s, c2);
  }
  return b;
}

// The Parquet shade v at (x, y) for foci (X, Y) and (w + X, h + Y), without grain.
float parquetShade(int x, int y, double X, double Y, int w, int h, float frequency) {
  const float s = static_cast<float>((std::sqrt((x - X) * (x - X) + (y - Y) * (y - Y)) + 1.0) +
                                     (std::sqrt((x - w - X) * (x - w - X) + (y - h - Y) * (y - h - Y)) + 1.0));
  // The angle is wrapped before the multiplication by the frequency, so wrapping changes the
  // pattern and is not a mere reduction. The result lies in 0 … 256, and 256 no longer fits a
  // byte.
  return static_cast<float>(std::sin(static_cast<double>(wrap_angle(s)) * frequency) * 128.0 + 128.0);
}

// --- Every pattern ---------------------------------------------------------------------------------

struct Case {
  const char* name;
  // Kept as text, since one list serves both the direct runs and the command line, and since the
  // bars cases need a word.
  std::vector<std::string> fields;
};

// The order is bound to the pinned hashes, which are matched by position: a case added or moved
// here needs its hash added or moved as well. The command-line test uses just the first case of
// each name.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"Foil Pattern", {"1", "0", "0", "0", "0", "255", "200", "100", "0", "0", "0"}},
      {"Foil Pattern", {"1", "0", "0", "0", "1", "255", "200", "100", "0", "40", "255"}},
      {"Foil Pattern", {"1", "0", "0", "0", "2", "255", "200", "100"}},
      {"Moire Pattern", {"1", "0", "0", "0", "10", "20", "30"}},
      {"Double Bars Pattern", {"1", "0", "0", "0", "255", "128", "0"}},
      {"Sine Wave Pattern", {"1", "0", "0", "0", "1", "1", "3", "255", "255", "255", "3", "0.2", "5", "0.1"}},
      {"Sine Wave Pattern", {"1", "0", "0", "0", "0", "1", "5", "255", "100", "50", "2", "0.4", "7", "0.3"}},
      {"Sine Wave Pattern", {"1", "0", "0", "0", "0", "0", "2", "0", "255", "50", "4", "-1.5", "1", "0"}},
      {"Parquet Pattern", {"1", "0", "0", "0", "200", "150", "100", "90", "60", "30", "180", "120", "80", "70", "40",
                           "20", "0", "0.1", "0.05", "0.07", "1"}},
      {"Parquet Pattern", {"1", "0", "0", "0", "200", "150", "100", "90", "60", "30", "180", "120", "80", "70", "40",
                           "20", "1", "-0.3", "0.2", "0.07", "3"}},
      {"Weave Pattern", {"1", "0", "0", "0", "255", "40", "0", "0", "90", "255"}},
      {"Grid Pattern", {"1", "0", "0", "0", "10", "4", "50", "1", "255", "255", "255", "40", "40", "40"}},
      {"Grid Pattern", {"2", "0", "0", "0", "9", "-3", "70", "0", "255", "200", "0", "0", "0", "90"}},
      {"Sand Pattern", {"1", "0", "0", "0", "0", "0", "0", "0", "255", "220", "160"}},
      {"Sand Pattern", {"3", "0", "0", "0", "50", "300", "100", "0", "255", "255", "255"}},
      {"Bars Pattern", {"1", "0", "0", "0", "Horizontal", "100", "255", "255", "255"}},
      {"Bars Pattern", {"2", "0", "0", "0", "Vertical", "60", "255", "128", "0"}},
      {"Strands Pattern", {"1", "0", "0", "0", "255", "200", "100"}},
      {"Strings Pattern", {"1", "30", "10", "0", "60", "50", "200", "-10", "10", "5", "255", "255", "255", "0", "0", "0",
                           "20", "20", "20"}},
      {"Strings Pattern", {"4", "0", "0", "0", "30", "80", "80", "5", "5", "2", "255", "0", "0", "0", "0", "255", "0",
                           "0", "0"}},
      {"Waves Pattern", {"1", "0", "0", "0"}},
      {"Scales Pattern", {"1", "0", "0", "0"}},
  };
  return all;
}

}  // namespace

TEST(FieldPatterns, EveryPatternGivesTheSameBytesOnOneCoreAndOnSeveral) {
  // 200 × 330 splits into several bands; walks, strands and cells cross their edges.
  const auto source = keeperOf(randomPicture(200, 330, Depth::Rgb24, 5));
  for (const Case& c : cases()) {
    std::string fields;
    for (const std::string& f : c.fields) fields += " " + f;
    SCOPED_TRACE(c.name + fields);
    // The run on one core is the reference for the bytes and for the generator's final state.
    TaskRun one = run(c.name, blockOfWords(c.fields), *source, 1);
    ASSERT_EQ(one.outcome, TaskOutcome::Computed);
    const Buffer want = rgbOf(*one.working);
    for (int threads : {3, 0}) {
      TaskRun many = run(c.name, blockOfWords(c.fields), *source, threads);
      ASSERT_TRUE(rgbOf(*many.working) == want) << threads;
      // The reference generator is copied before it is advanced, so the next thread count is
      // compared with the same state.
      EXPECT_EQ(many.random.next(), Random15(one.random).next()) << "the generator ends where one core leaves it";
    }
    // Opacity: full, except "Strings Pattern", which leaves it as it was.
    const Picture out = pictureOf(*one.working);
    if (std::string(c.name) != "Strings Pattern") {
      EXPECT_EQ(out.alpha8, std::vector<int>(out.alpha8.size(), 255));
    }
  }
}

TEST(FieldPatterns, PinnedPicturesOfEveryPattern) {
  // Each case's picture on a 64 × 48 source as this toolchain draws it. A change here changes what a
  // seed shows.
  const auto source = keeperOf(randomPicture(64, 48, Depth::Rgb24, 80));
  // One hash per entry of cases(), in the same order.
  static const std::uint64_t pinned[] = {
      0x242d50e4ee26b162, 0x38fabb8accb951f4, 0xf368fdbf88486bf5, 0xad906c7d517418b5,
      0xd56bb74775818f49, 0x220a732d9c1aa45b, 0xcfbe8a9edcdd1ad6, 0x610851f782b51e51,
      0xe5104758e708a0a3, 0x810372c63b4ff0f6, 0x3b0454a020fac791, 0xf1c511d78d20400f,
      0x52acbc9c8184e037, 0xee0b3f947b69c9ca, 0x63d3d2225f41a5b1, 0x8998ced86eaa7092,
      0x4cc9985df6b53898, 0xc1d449d7b67eba9c, 0x07c1bff8a643591d, 0x50469e733f17e9e1,
      0xf3fb6a6deb5af325, 0x74f1274cd0773d5b,
  };
  // Checked with ASSERT before the loop, because pinned[k] would otherwise be read past its end
  // when cases() is longer.
  ASSERT_EQ(std::size(pinned), cases().size());
  for (std::size_t k = 0; k < cases().size(); ++k) {
    const Case& c = cases()[k];
    const std::uint64_t hash = fnv1a(rgbOf(*run(c.name, blockOfWords(c.fields), *source).working));
    // The message prints the computed hash in hexadecimal, the form the table is written in.
    EXPECT_EQ(hash, pinned[k]) << k << " " << c.name << ": 0x" << std::hex << hash;
  }
}

// --- Trigonometric fields --------------------------------------------------------------------------

TEST(FieldPatterns, TrigonometricFieldsGiveTheirWorkedValues) {
  // Double bars: cos 0 = 1 at (0, 0), both cosines −1 in the middle.
  const Picture bars = pictureFrom("Double Bars Pattern", {1, 0, 0, 0, 255, 255, 255}, 100, 80);
  EXPECT_EQ(bars.at(0, 0, 0), 255);
  EXPECT_EQ(bars.at(50, 40, 1), 1);
  // Foil 0: S = T = 0 at (0, 0), v = 128.
  const Picture foil = pictureFrom("Foil Pattern", {1, 0, 0, 0, 0, 255, 200, 100}, 90, 70);
  // The halfway value 128 scaled by each colour factor and cut off: 128 for 255, 100 for 200 and
  // 50 for 100.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(foil.at(0, 0, k), ti(128.0 * f255(std::vector{255, 200, 100}[k]))) << k;
  // Foil 1 and the cushions draw over what the working keeper holds: two runs over different
  // pictures agree where the pattern writes and keep the pictures elsewhere.
  auto overTwo = [](const std::vector<double>& fields, int w, int h) {
    // Two different random backgrounds: a pixel the pattern writes is the same in both results,
    // while an untouched one still shows its own background.
    const Picture a = randomPicture(w, h, Depth::Rgb24, 11), b = randomPicture(w, h, Depth::Rgb24, 12);
    return std::pair{pictureOf(*run("Foil Pattern", fields, *keeperOf(a)).working),
                     pictureOf(*run("Foil Pattern", fields, *keeperOf(b)).working)};
  };
  // The two colours are complementary, red and cyan, so red 0 with green and blue 255 in the
  // centre can only be the second colour.
  const std::vector<double> foil2 = {1, 0, 0, 0, 1, 255, 0, 0, 0, 255, 255};
  {
    const auto [a, b] = overTwo(foil2, 64, 64);
    EXPECT_EQ(a.samples, b.samples) << "a square picture: every pixel written";
    EXPECT_EQ(a.at(32, 32, 0), 0);
    EXPECT_EQ(a.at(32, 32, 1), 255) << "colour 2 in the centre";
    EXPECT_EQ(a.at(32, 32, 2), 255);
  }
  {
    // 4 : 1: the contour is turned by π/4, so two opposite corners lie beyond t = 255 (about 300)
    // and the other two inside (about 218).
    const auto [a, b] = overTwo(foil2, 128, 32);
    // The same seed and size as the first background in overTwo, so this is the picture that run a
    // began with.
    const Picture kept = randomPicture(128, 32, Depth::Rgb24, 11);
    EXPECT_EQ(a.at(127, 0, 0), b.at(127, 0, 0));
    EXPECT_EQ(a.at(0, 31, 0), b.at(0, 31, 0));
    for (auto [x, y] : {std::pair{0, 0}, {127, 31}})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(a.at(x, y, k), kept.at(x, y, k)) << x << "," << y;
    EXPECT_EQ(a.at(64, 16, 1), b.at(64, 16, 1));
    EXPECT_EQ(a.at(64, 16, 2), 255);
  }
  {
    const auto [a, b] = overTwo({1, 0, 0, 0, 2, 255, 255, 255}, 61, 37);
    EXPECT_EQ(a.samples, b.samples) << "the cushions write every pixel";
  }
  // Moire: fields 5 to 7 change nothing; every channel lies within 7 … 247.
  const Picture moire = pictureFrom("Moire Pattern", {1, 0, 0, 0, 0, 0, 0}, 97, 61);
  EXPECT_EQ(moire.samples, pictureFrom("Moire Pattern", {1, 0, 0, 0, 90, -40, 1000}, 97, 61).samples);
  EXPECT_GE(*std::min_element(moire.samples.begin(), moire.samples.end()), 7);
  EXPECT_LE(*std::max_element(moire.samples.begin(), moire.samples.end()), 247);
}

TEST(FieldPatterns, SineWaveStreaksFollowTheirProfiles) {
  const int w = 100, h = 40;
  // Rows, one sine, amplitude 0: straight streaks from column 0, half the width long.
  auto rows = [&](int wave, int profile, double amplitude) {
    return pictureFrom("Sine Wave Pattern", {1, 0, 0, 0, 1, double(wave), double(profile), 255, 255, 255, 3, amplitude, 5, 0.3}, w, h);
  };
  // Checked pixel by pixel because the cases after it build on this plain shape: lit in columns 0
  // … 49, black in 50 … 99.
  const Picture flat = rows(0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(flat.at(x, y, 0), x < 50 ? 255 : 0) << x << "," << y;
  // Profile 1: a ramp 0 … 249 over the 50 pixels; profile 2 dims its last two; profile 3 runs the
  // whole row as a triangle.
  const Picture ramp = rows(0, 1, 0), dimmed = rows(0, 2, 0), triangle = rows(0, 3, 0);
  for (int x = 0; x < 50; ++x) EXPECT_EQ(ramp.at(x, 7, 0), ti(x / 50.0 * 255.0)) << x;
  EXPECT_EQ(ramp.at(49, 7, 0), 249);
  EXPECT_EQ(dimmed.at(47, 7, 0), ramp.at(47, 7, 0));
  // The two end pixels use lower peaks in place of 255: column 48 gets 192 instead of 244, and
  // column 49 gets 147 instead of 249.
  EXPECT_EQ(dimmed.at(48, 7, 0), ti(48 / 50.0 * 200.0));
  EXPECT_EQ(dimmed.at(49, 7, 0), ti(49 / 50.0 * 150.0));
  // Rises from 0 in column 0 to 255 in column 50 and falls back to 5 in column 99.
  for (int x = 0; x < w; ++x) EXPECT_EQ(triangle.at(x, 7, 0), ti((1.0 - std::fabs(x - 50.0) / 50.0) * 255.0)) << x;
  // A wave other than 0 and 1 is one sine; a profile outside 0 … 5 is profile 0.
  EXPECT_EQ(rows(7, 1, 0.3).samples, rows(0, 1, 0.3).samples);
  EXPECT_NE(rows(1, 1, 0.3).samples, rows(0, 1, 0.3).samples);
  EXPECT_EQ(rows(0, 9, 0.3).samples, rows(0, 0, 0.3).samples);
  EXPECT_EQ(rows(0, -1, 0.3).samples, rows(0, 0, 0.3).samples);
  // Columns, amplitude 0: each column lit from row 0 for half the height.
  const Picture columns = pictureFrom("Sine Wave Pattern", {1, 0, 0, 0, 0, 0, 0, 255, 255, 255, 3, 0, 5, 0}, 30, 20);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(columns.at(13, y, 2), y < 10 ? 255 : 0) << y;
  // A shift of the row: amplitude 0.2 moves row r's streak by ti(sin(r/h · 3π) · 10).
  const Picture shifted = rows(0, 0, 0.2);
  // Row 9 of 40 gives a sine of about 0.853, so the shift is about 8.5 and is cut to 8: the streak
  // begins in column 8 and column 7 is dark. The amplitude goes through float to match how the
  // shift is rounded.
  const float o1 = static_cast<float>(std::sin(9.0 / h * (3 * 3.1415926)) * (0.5 * static_cast<double>(0.2f) * w));
  const int first = wrapTo(ti(o1), w);
  EXPECT_EQ(shifted.at(first, 9, 0), 255);
  EXPECT_EQ(shifted.at(wrapTo(first - 1, w), 9, 0), 0);
}

// --- Tiled fields ----------------------------------------------------------------------------------

TEST(FieldPatterns, ParquetLeavesItsJointsBlackAndMirrorModeTwoSharesTheFoci) {
  // Mirror mode 2, grain 0: all four panels the same field of the first foci and frequency 19;
  // colours 1 = 3 and 2 = 4, with colour 2's green a factor of 1 (it reached the routine as 255 and
  // wrapped).
  const int w = 100, h = 100;
  const double offset = 0.1;
  const float frequency = 0.05f;
  const Picture p = pictureFrom("Parquet Pattern", {1, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 2, offset,
                                                    frequency, 0.3, 0},
                                w, h);
  // The offset passes through float before the product is cut to a whole number. Here the first
  // focus is (130, 150).
  const double X = ti(3.0 * w * static_cast<double>(static_cast<float>(offset)) + w);
  const double Y = ti(5.0 * h * static_cast<double>(static_cast<float>(offset)) + h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The joints are the last row and column of each 50-pixel panel.
      const bool joint = x == 49 || x == 99 || y == 49 || y == 99;
      if (joint) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(p.at(x, y, k), 0) << x << "," << y;
        continue;
      }
      const float v = parquetShade(x, y, X, Y, w, h, frequency);
      ASSERT_EQ(p.at(x, y, 0), lowBits8(v * 1.0)) << x << "," << y << ": 256 at a crest keeps its low bits";
      // Green runs against red: dark where the shade is high. At a crest of 256 the difference is
      // -1, so this too goes through lowBits8.
      ASSERT_EQ(p.at(x, y, 1), lowBits8(255.0 - v)) << x << "," << y;
      ASSERT_EQ(p.at(x, y, 2), 0);
    }
  // Other mirror modes move the second pair's foci: panels 3 and 4 change, 1 and 2 do not.
  const Picture mirrored = pictureFrom("Parquet Pattern", {1, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 1,
                                                           offset, frequency, 0.3, 0},
                                       w, h);
  EXPECT_EQ(mirrored.at(10, 10, 0), p.at(10, 10, 0));
  EXPECT_EQ(mirrored.at(70, 70, 0), p.at(70, 70, 0));
  // Counts over the upper right panel, with bounds that stay clear of the joints, which are black
  // in both pictures and could not differ.
  int differ = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 50; x < 98; ++x) differ += mirrored.at(x, y, 0) != p.at(x, y, 0);
  EXPECT_GT(differ, 100);
}

TEST(FieldPatterns, WeaveThreadsCoverTheirBandsAndCrossChannelByChannel) {
  const int w = 120, h = 120;
  // Green is 0 in the first colour and red is 0 in the second, so red shows column threads alone
  // and a crossing has a channel left free for the row thread.
  const int c1[3] = {255, 0, 128}, c2[3] = {0, 255, 255};
  const Picture p = pictureFrom("Weave Pattern", {1, 0, 0, 0, 255, 0, 128, 0, 255, 255}, w, h);
  Buffer got(p.samples.begin(), p.samples.end());
  EXPECT_TRUE(got == plainWeave(w, h, c1, c2));
  // Between the row threads only the column threads show: columns 110 … 119, 0 … 9 and 50 … 69.
  for (int x = 0; x < w; ++x) {
    const bool thread = x < 10 || x >= 110 || (x >= 50 && x < 70);
    EXPECT_EQ(p.at(x, 30, 0) > 0, thread) << x;
  }
  // At a crossing where the row thread goes under (its s below 0), the column thread's channels
  // above 0 stay and its zero channel takes the row thread's value.
  int under = 0;
  for (int x = 0; x < w; ++x) {
    const float s = static_cast<float>(std::cos(x * 6.2831852 / w - 2.9452430625));  // row band B's s
    const bool column = x < 10 || x >= 110 || (x >= 50 && x < 70);
    // Columns 0 … 9 and 110 … 119 remain, 20 in all; in columns 50 … 69 this row thread has s
    // above 0 and lies on top.
    if (!column || !(s < 0)) continue;
    const int y = 60;  // in row band B (50 … 69)
    const float sc = static_cast<float>(std::cos(y * 6.2831852 / h - 2.9452430625));
    // The middle column thread is drawn with the opposite sign, as in plainWeave.
    const float columnS = x >= 50 && x < 70 ? -sc : sc;
    const float columnBright = static_cast<float>(80.0 * columnS + 175.0);
    const float rowBright = static_cast<float>(80.0 * s + 175.0);
    // Red and blue keep the column thread's brightness, about 253 of 255 before the colour factor,
    // although the row thread's own blue is 255. Green was 0 and so takes the row thread's value.
    EXPECT_EQ(p.at(x, y, 0), ti(static_cast<double>(columnBright) * 1.0f)) << x;
    EXPECT_EQ(p.at(x, y, 1), ti(static_cast<double>(rowBright) * 1.0f)) << x;
    EXPECT_EQ(p.at(x, y, 2), ti(static_cast<double>(columnBright) * f255(128))) << x;
    ++under;
  }
  // Makes sure the loop really compared some crossings and did not skip every column.
  EXPECT_GT(under, 5);
}

TEST(FieldPatterns, GridCellsLitOrBlackAndTheirDraws) {
  const int w = 100, h = 100;  // size 10, gap 4: pitch 14, centres 5, 19, … 89 (7 × 7 cells)
  const Picture none = pictureFrom("Grid Pattern", {1, 0, 0, 0, 10, 4, 0, 0, 255, 255, 255, 51, 102, 153}, w, h);
  EXPECT_EQ(none.at(5, 5, 0), 0);
  EXPECT_EQ(none.at(0, 0, 2), 0) << "the first cell starts at row and column 0";
  EXPECT_EQ(none.at(9, 9, 1), 0);
  // Pixel 12 lies in the gap, since the first cell covers 0 … 9 and the next starts at 14. The
  // expected background is 51, 102 and 153.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(none.at(12, 12, k), ti(255.0 * f255(51 * (k + 1)))) << "the gap";
  EXPECT_EQ(none.at(99, 99, 0), 51) << "past the last cell";
  const Picture all = pictureFrom("Grid Pattern", {1, 0, 0, 0, 10, 4, 100, 0, 255, 200, 0, 0, 0, 0}, w, h);
  // (19, 33) is the centre of a cell, where the light has its full strength.
  EXPECT_EQ(all.at(19, 33, 0), 255);
  EXPECT_EQ(all.at(19, 33, 1), ti(255.0 * f255(200)));
  EXPECT_EQ(all.at(14, 28, 0), ti(static_cast<float>(255.0 * static_cast<float>(1.0f - std::sqrt(50.0f) / std::sqrt(200.0)))))
      << "about half in the corner";
  EXPECT_NEAR(all.at(14, 28, 0), 127, 1);
  // Draws: the lit test per cell, and with random colours two more, lit or not.
  for (int random : {0, 1})
    for (int probability : {0, 100}) {
      TaskRun r = run("Grid Pattern", {7, 0, 0, 0, 10, 4, double(probability), double(random), 255, 255, 255, 0, 0, 0}, *black(w, h));
      // 49 cells take one draw each, or three with random colours, making 147. The probability
      // must not change the count, otherwise it would shift the numbers that later cells receive.
      EXPECT_EQ(r.random.next(), drawAfter(7, 49 * (random ? 3 : 1))) << random << " " << probability;
    }
  // Random colours are one of the six mixes of 0 and 1, or 0.8 of one.
  const Picture coloured = pictureFrom("Grid Pattern", {3, 0, 0, 0, 10, 4, 100, 1, 0, 0, 0, 0, 0, 0}, w, h);
  for (int k = 0; k < 3; ++k) {
    const int v = coloured.at(47, 47, k);
    EXPECT_TRUE(v == 0 || v == 255 || v == ti(255.0 * static_cast<double>(static_cast<float>(1.0 * 0.8)))) << v;
  }
  // A pitch below 1 draws the background only.
  const Picture bare = pictureFrom("Grid Pattern", {1, 0, 0, 0, 0, 0, 100, 1, 255, 255, 255, 51, 51, 51}, 20, 10);
  EXPECT_EQ(bare.samples, std::vector<int>(bare.samples.size(), 51));
  // Size 3 with gap -5 makes a pitch of -2, which must still end normally rather than loop.
  EXPECT_EQ(run("Grid Pattern", {1, 0, 0, 0, 3, -5, 100, 1, 255, 255, 255, 51, 51, 51}, *black(20, 10)).outcome,
            TaskOutcome::Computed);
}

// --- Walks and strokes -----------------------------------------------------------------------------

TEST(FieldPatterns, SandCountsItsWalksAsThePlainPassDoes) {
  // The expected draws are walks × passes × visits × 2. Spacing 100 on 40 × 30 starts 14 × 10
  // walks, both rounded up. The wrapping case spreads 12 × 3 × 350 = 12600 visits over 12 pixels,
  // about 1050 each, far beyond a byte.
  struct SandCase {
    const char* what;
    int w, h;
    std::vector<int> fields;
    std::int64_t draws;
  } sandCases[] = {
      {"fields 0, 0, 0: step 1, one pass, 16 visits", 40, 30, {1, 0, 0, 0, 0, 0, 0, 0, 255, 200, 100}, 40 * 30 * 16 * 2},
      {"spacing 100: step 3, 50 visits", 40, 30, {2, 0, 0, 0, 100, 0, 0, 0, 255, 255, 255}, 14 * 10 * 50 * 2},
      {"three passes", 31, 17, {3, 0, 0, 0, 40, 20, 99, 0, 100, 255, 0}, 16 * 9 * 3 * (ti(0.7 * 100 * 2) / 3) * 2},
      {"counts past 255 wrap", 4, 3, {4, 0, 0, 0, 0, 1000, 100, 0, 255, 255, 255}, 12 * 3 * 350 * 2},
      {"no visit: black", 20, 10, {5, 0, 0, 0, 0, -100, 0, 0, 255, 255, 255}, 0},
  };
  for (const SandCase& c : sandCases) {
    SCOPED_TRACE(c.what);
    std::vector<double> fields(c.fields.begin(), c.fields.end());
    const Buffer want = plainSand(c.w, c.h, c.fields);
    for (int threads : {1, 0}) {
      TaskRun r = run("Sand Pattern", fields, *black(c.w, c.h), threads);
      EXPECT_TRUE(rgbOf(*r.working) == want) << threads;
      EXPECT_EQ(r.random.next(), drawAfter(static_cast<std::uint32_t>(c.fields[0]), c.draws));
    }
  }
  // Checks the plain form itself, so the case without visits above is known to be compared with
  // black.
  const Buffer none = plainSand(20, 10, {5, 0, 0, 0, 0, -100, 0, 0, 255, 255, 255});
  EXPECT_EQ(none, Buffer(none.size(), 0));
}

TEST(FieldPatterns, BarsFollowTheFirstLetterOfTheirWord) {
  const int w = 60, h = 45;
  const int colour[3] = {255, 200, 100};
  auto bars = [&](const std::string& word, int contrast, int threads = 0) {
    return rgbOf(*run("Bars Pattern", blockOfWords({"6", "0", "0", "0", word, std::to_string(contrast), "255", "200", "100"}),
                      *black(w, h), threads)
                      .working);
  };
  EXPECT_TRUE(bars("Horizontal", 100) == plainBars(w, h, 6, true, 100, colour));
  EXPECT_TRUE(bars("Horizontal", 100, 1) == plainBars(w, h, 6, true, 100, colour));
  // The test of the letter is case-sensitive: a lower-case "horizontal" gives the same direction
  // as "Vertical".
  EXPECT_TRUE(bars("horizontal", 70) == plainBars(w, h, 6, false, 70, colour));
  EXPECT_TRUE(bars("Vertical", 70) == plainBars(w, h, 6, false, 70, colour));
  // A word of 40 letters is read as its first 15; it begins with "H".
  EXPECT_TRUE(bars("Hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", 100) == plainBars(w, h, 6, true, 100, colour));
  // Contrast 0: plain bands, each row (along the rows) one value.
  const Buffer flat = bars("H", 0);
  // Every pixel is compared with the first one of its row, by the red channel.
  for (int y = 0; y < h; ++y)
    for (int x = 1; x < w; ++x) ASSERT_EQ(flat[static_cast<std::size_t>((y * w + x) * 3)], flat[static_cast<std::size_t>(y * w * 3)]);
}

TEST(FieldPatterns, StrandsEndAtHalfTwistAndStayInsideThePicture) {
  const int colour[3] = {255, 255, 255};
  // The sizes cover a clipped last strand (13 and 7 wide), a height at which only row 0 takes a
  // large step (9), and pictures too short for all the closing rows (1 and 3).
  for (auto [w, h] : {std::pair{13, 40}, {200, 9}, {7, 1}, {5, 3}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    const Buffer want = plainStrands(w, h, 9, colour);
    for (int threads : {1, 0}) {
      TaskRun r = run("Strands Pattern", {9, 0, 0, 0, 255, 255, 255}, *black(w, h), threads);
      EXPECT_TRUE(rgbOf(*r.working) == want) << threads;
      // The number of strands is the width over 5, rounded up, with one draw per row: 13 × 40
      // gives 3 × 40 = 120.
      EXPECT_EQ(r.random.next(), drawAfter(9, std::int64_t{(w + 4) / 5} * h));
    }
  }
  // The last row has k = 0.5 in every strand: 52, 155, 230, 230, 155 and the next strand's 52.
  const Picture p = pictureFrom("Strands Pattern", {9, 0, 0, 0, 255, 255, 255}, 30, 20);
  const int last[5] = {52, 155, 230, 230, 155};
  for (int x = 0; x < 30; ++x) EXPECT_EQ(p.at(x, 19, 0), last[x % 5]) << x;
  // Row 0: 0.5 plus the first step, clamped.
  Random15 r(9);
  const float k = std::clamp(static_cast<float>(0.5f + (r.next() % 41) / 100.0 - 0.2), 0.1f, 0.9f);
  // Pixel 1 of the first strand mixes the second entries of the two profiles, 105 and 205.
  EXPECT_EQ(p.at(1, 0, 0), ti(105 * static_cast<double>(k) + 205 * (1.0 - k)));
}

TEST(FieldPatterns, StringsAreTheSameWhateverComesBeforeThem) {
  const int w = 80, h = 60;
  const Picture source = [&] {
    // Random opacity in the source, so a run that reset it to one value would be noticed.
    Picture s = randomPicture(w, h, Depth::Rgb24, 3);
    Random15 r(4);
    s.alpha8.resize(static_cast<std::size_t>(w * h));
    for (int& a : s.alpha8) a = r.next() & 255;
    return s;
  }();
  const auto keeper = keeperOf(source);
  auto strings = [&](int number, int mode, std::vector<double> colours) {
    std::vector<double> f = {5, 20, 3, 0, double(number), 40, 120, -20, 20, double(mode)};
    f.insert(f.end(), colours.begin(), colours.end());
    // The background colour. The checks below recognise undrawn pixels by these values.
    f.insert(f.end(), {10, 20, 30});
    TaskRun r = run("Strings Pattern", f, *keeper);
    EXPECT_EQ(pictureOf(*r.working).alpha8, source.alpha8) << "the opacity stays";
    return pictureOf(*r.working);
  };
  // Four strings: string 3 drawn first, strings 2 … 0 over it as with three.
  const Picture three = strings(3, 5, {0, 0, 0, 0, 0, 0}), four = strings(4, 5, {0, 0, 0, 0, 0, 0});
  int drawn = 0, added = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool ground3 = three.at(x, y, 0) == 10 && three.at(x, y, 1) == 20 && three.at(x, y, 2) == 30;
      const bool ground4 = four.at(x, y, 0) == 10 && four.at(x, y, 1) == 20 && four.at(x, y, 2) == 30;
      if (!ground3) {
        // Wherever three strings have drawn, the fourth must be hidden beneath them; it may show
        // only on pixels that were background before.
        ++drawn;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(four.at(x, y, k), three.at(x, y, k)) << x << "," << y;
      } else if (!ground4) {
        ++added;
      }
    }
  // Lower bounds that keep the comparison from passing on pictures with hardly any strings.
  EXPECT_GT(drawn, 50);
  EXPECT_GT(added, 10);
  // Mode 3 with white and black: gray strings from 0 to 255.
  const Picture gray = strings(30, 3, {255, 255, 255, 0, 0, 0});
  for (std::size_t p = 0; p < gray.samples.size(); p += 3) {
    // 10 and 20 differ, so no gray pixel can be mistaken for the background and skipped.
    if (gray.samples[p] == 10 && gray.samples[p + 1] == 20) continue;  // the background
    ASSERT_EQ(gray.samples[p], gray.samples[p + 1]);
    ASSERT_EQ(gray.samples[p + 1], gray.samples[p + 2]);
  }
  // A mode outside 0 … 5 draws colour 1.
  const Picture odd = strings(3, 9, {200, 100, 50, 0, 0, 0});
  int coloured = 0;
  for (std::size_t p = 0; p < odd.samples.size(); p += 3)
    if (odd.samples[p] != 10) {
      ++coloured;
      ASSERT_EQ(odd.samples[p], 200);
      ASSERT_EQ(odd.samples[p + 1], 100);
      ASSERT_EQ(odd.samples[p + 2], 50);
    }
  EXPECT_GT(coloured, 20);
  // Offsets near the int limit, positions far below zero and long lead-ins stay inside the picture.
  for (std::vector<double> f : {std::vector<double>{1, 2147483000, 99999, 0, 5, 100000, 100001, 0, 1, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0},
                                std::vector<double>{1, -2147483000, -7, 0, 5, 10, 10, 3, 3, 1, 255, 255, 255, 0, 0, 0, 0, 0, 0}})
    EXPECT_EQ(run("Strings Pattern", f, *black(9, 7)).outcome, TaskOutcome::Computed);
}

TEST(FieldPatterns, WavesAreBlackAndOpaqueWhateverTheirFields) {
  const int w = 50, h = 30;
  // The source is a random picture, so black everywhere means the task has overwritten it all.
  for (double seed : {1.0, 99.0})
    for (double f : {0.0, 77.0}) {
      TaskRun r = run("Waves Pattern", {seed, f, -f, f}, *keeperOf(randomPicture(w, h, Depth::Rgb24, 8)));
      const Picture p = pictureOf(*r.working);
      EXPECT_EQ(p.samples, std::vector<int>(p.samples.size(), 0));
      EXPECT_EQ(p.alpha8, std::vector<int>(p.alpha8.size(), 255));
      // Every stroke drew its three numbers: 13 columns × 8 rows of strokes.
      EXPECT_EQ(r.random.next(), drawAfter(static_cast<std::uint32_t>(seed), 13 * 8 * 3));
    }
}

// --- Sketched lines --------------------------------------------------------------------------------

TEST(FieldPatterns, LinesSetTheirMidpointsPixels) {
  const int w = 9, h = 5;
  // Draws one line into a fresh buffer and lists the lit pixels row by row, from left to right;
  // the expected lists must be in that order.
  auto drawn = [&](float x1, float y1, float x2, float y2) {
    Buffer b(static_cast<std::size_t>(w * h * 3));
    line(b.data(), w, h, x1, y1, x2, y2);
    std::vector<std::pair<int, int>> set;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b[static_cast<std::size_t>((y * w + x) * 3)] == 255) set.emplace_back(x, y);
    return set;
  };
  EXPECT_EQ(drawn(0, 0, 0, 0), (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(drawn(0, 0, 4, 0), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  // Any coordinate wraps by a true modulo: trunc(0.5 − 30) = −29 is column 7, trunc(0.5 − 12) row 4.
  EXPECT_EQ(drawn(-30, -12, -30, -12), (std::vector<std::pair<int, int>>{{7, 4}}));
  // trunc(20.5) = 20 wraps to column 2 of 9, and trunc(7.5) = 7 to row 2 of 5.
  EXPECT_EQ(drawn(20, 7, 20, 7), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST(FieldPatterns, ScalesDrawAWhiteLatticeOfItsSeed) {
  const Picture p = pictureFrom("Scales Pattern", {1, 0, 0, 0}, 100, 100);
  // 10 × 10 cells of 10 pixels: every lattice corner (i·10, j·10), 100 wrapping to 0, is lit.
  for (int j = 1; j <= 10; ++j)
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(p.at(i * 10 % 100, j * 10 % 100, 0), 255) << i << "," << j;
  int white = 0;
  for (std::size_t k = 0; k < p.samples.size(); k += 3) {
    ASSERT_TRUE(p.samples[k] == 0 || p.samples[k] == 255);
    ASSERT_EQ(p.samples[k], p.samples[k + 2]);
    white += p.samples[k] == 255;
  }
  // Loose bounds on 10000 pixels: enough white for a full lattice, but not a picture that is
  // mostly filled.
  EXPECT_GT(white, 1500);
  EXPECT_LT(white, 5000);
  // Two draws per segment, three segments per edge, two edges per cell.
  TaskRun r = run("Scales Pattern", {1, 0, 0, 0}, *black(100, 100));
  // 100 cells with 12 draws each, 1200 in all.
  EXPECT_EQ(r.random.next(), drawAfter(1, 100 * 12));
  EXPECT_EQ(pictureFrom("Scales Pattern", {1, 0, 0, 0}, 100, 100).samples, p.samples);
  EXPECT_NE(pictureFrom("Scales Pattern", {2, 0, 0, 0}, 100, 100).samples, p.samples);
  // Pictures under 3 pixels: strokes too short to shift.
  for (auto [w, h] : {std::pair{2, 2}, {1, 1}, {2, 1}, {1, 40}}) {
    const Picture tiny = pictureFrom("Scales Pattern", {1, 0, 0, 0}, w, h);
    EXPECT_EQ(tiny.at(0, 0, 0), 255) << w << "×" << h;
  }
}

// --- Through k5img -----------------------------------------------------------------------------------

namespace {

// Runs the program through the shell and returns its exit code, or -1 if it did not exit normally.
// Each argument is put in single quotes, so file names and pattern names with spaces stay whole;
// an argument must not contain a single quote itself. Its output is discarded.
int k5img(const std::vector<std::string>& args) {
  std::string command = "'" + k5test::k5img() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FieldPatterns, K5imgDrawsEveryNameTheSameOnOneCoreAndOnAll) {
  k5test::TempDir dir;
  ASSERT_TRUE(k5test::writePpm(dir.file("blank.ppm"), 90, 70, std::vector<std::uint8_t>(90 * 70 * 3, 0)));
  std::map<std::string, bool> seen;
  for (const Case& c : cases()) {
    // Looking up a new name inserts it as false, so the first case of each name runs and later
    // ones are skipped.
    if (seen[c.name]) continue;
    seen[c.name] = true;
    SCOPED_TRACE(c.name);
    // Builds the arguments in the order of options, input, output, pattern name and fields. If the
    // result cannot be read it returns an empty list.
    auto draw = [&](const std::string& out, std::vector<std::string> options) {
      std::vector<std::string> args = {"op"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {dir.file("blank.ppm"), dir.file(out), c.name});
      args.insert(args.end(), c.fields.begin(), c.fields.end());
      EXPECT_EQ(k5img(args), 0);
      auto p = k5test::readNetpbm(dir.file(out));
      EXPECT_TRUE(p);
      return p ? p->samples : std::vector<std::uint16_t>{};
    };
    const auto one = draw("one.pam", {"--threads", "1"});
    EXPECT_EQ(one, draw("all.pam", {}));
    // Two failed reads would both be empty and so compare equal; this requires that a picture was
    // really read.
    EXPECT_FALSE(one.empty());
  }
}
