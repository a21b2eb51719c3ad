// The random walk and stroke patterns: "Sand Pattern" and "Bars Pattern" count how often short random
// walks visit each pixel and turn the counts into tints or bent cosine bands; "Strands Pattern" draws
// six-pixel strands whose twist drifts down the picture; "Strings Pattern" draws curling one-pixel
// strings; "Waves Pattern" draws short wavy strokes and smooths them.
//
// Parallel drawing. The task's generator is affine (state · a + c), so it can jump ahead exactly.
// Every Sand and Bars walk draws the same count of numbers (two per visit) and every strand one per
// row, so a thread can start at any walk or strand from the generator state the plain pass would
// have there. Visit counts are added with atomic byte increments, which commute; the peak (the
// largest count seen after any increment) is 255 when any count ever reached 255 and otherwise the
// largest final count, whatever the order. Strands overwrite their neighbour's last column; as the
// later strand wins it, each strand writes its first five columns only and the columns have one
// writer each. Strings overwrite each other in draw order and stay on one thread; so do the Waves'
// strokes, whose stored values may wrap; the Waves' smoothing reads a copy and runs in bands.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/parallel_rows.h"
#include "operations/families.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

// The generator of Random15 with its state in reach, so that it can jump ahead.
struct Lcg {
  static constexpr std::uint32_t kA = 1103515245u, kC = 12345u;
  std::uint32_t state = 1;
  int next() {
    state = state * kA + kC;
    return static_cast<int>((state / 65536u) % 32768u);
  }
  // The state n draws later.
  void skip(std::uint64_t n) {
    std::uint32_t mul = 1, add = 0, curMul = kA, curAdd = kC;
    while (n > 0) {
      if (n & 1) {
        mul *= curMul;
        add = add * curMul + curAdd;
      }
      curAdd = (curMul + 1) * curAdd;
      curMul *= curMul;
      n >>= 1;
    }
    state = state * mul + add;
  }
};

// A jump of a fixed number of draws, worked out once: state → state · mul + add.
struct LcgJump {
  std::uint32_t mul = 1, add = 0;
  explicit LcgJump(std::uint64_t n) {
    Lcg zero{0}, one{1};
    zero.skip(n);
    one.skip(n);
    add = zero.state;
    mul = one.state - zero.state;
  }
  std::uint32_t from(std::uint32_t state) const { return state * mul + add; }
};

// The walk step's move for each remainder of rand() % 1000: k / 1000.0 − 0.5.
struct WalkSteps {
  double move[1000];
  WalkSteps() {
    for (int k = 0; k < 1000; ++k) move[k] = k / 1000.0 - 0.5;
  }
};
const WalkSteps& walkSteps() {
  static const WalkSteps steps;
  return steps;
}

// The pixel a walk position falls on along an axis of n pixels: trunc(1024·n + v) mod n, by a true
// modulo.
inline int walkCell(float v, int n) {
  const double u = 1024.0 * n + static_cast<double>(v);
  const std::int64_t t = u > -9.0e18 && u < 9.0e18 ? static_cast<std::int64_t>(u) : 0;
  return wrapNear(t - std::int64_t{1024} * n, n);
}

// Adds 1 to a count (modulo 256) and says whether it reached 255.
template <bool Shared>
inline bool visit(std::uint8_t* count) {
  if constexpr (Shared) return __atomic_fetch_add(count, std::uint8_t{1}, __ATOMIC_RELAXED) == 254;
  return ++*count == 255;
}

// Walks of `visits` visits each from the starts (c0, r0) = (i·step, j·step), row j outer and column
// i inner, the rows repeated once per pass, counted into counts (w·h bytes, zero). random holds the
// generator's state before the first walk and is left where the plain pass leaves it. Returns the
// peak: the largest count seen after any increment.
int countWalks(const OperationTask& t, Lcg& random, std::uint8_t* counts, int w, int h, int step, int passes,
               std::int64_t visits) {
  if (visits <= 0 || step < 1 || passes < 1) return 0;
  const std::int64_t rows = (h + std::int64_t{step} - 1) / step, columns = (w + std::int64_t{step} - 1) / step;
  const std::int64_t lines = rows * passes;  // walk rows of all passes
  const std::uint64_t perLine = 2 * static_cast<std::uint64_t>(visits) * static_cast<std::uint64_t>(columns);
  const double* move = walkSteps().move;
  std::atomic<bool> full{false};
  // Four walks side by side, each from its own generator state, so that one walk's chain of
  // draws and positions need not wait for the last; the counts add up the same in any order.
  constexpr int kLanes = 4;
  const LcgJump nextWalk(2 * static_cast<std::uint64_t>(visits));
  auto walkLines = [&]<bool Shared>(std::int64_t first, std::int64_t last) {
    Lcg g = random;
    g.skip(static_cast<std::uint64_t>(first) * perLine);
    bool reached = false;
    for (std::int64_t line = first; line <= last; ++line) {
      const int r0 = static_cast<int>(line % rows) * step;
      std::int64_t i = 0;
      for (; i + kLanes <= columns; i += kLanes) {
        std::uint32_t state[kLanes];
        float x[kLanes], y[kLanes];
        for (int l = 0; l < kLanes; ++l) {
          state[l] = l == 0 ? g.state : nextWalk.from(state[l - 1]);
          x[l] = static_cast<float>((i + l) * step);
          y[l] = static_cast<float>(r0);
        }
        g.state = nextWalk.from(state[kLanes - 1]);
        for (std::int64_t v = 0; v < visits; ++v) {
          for (int l = 0; l < kLanes; ++l) {
            std::uint8_t* count = counts + static_cast<std::size_t>(walkCell(y[l], h)) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(walkCell(x[l], w));
            reached |= visit<Shared>(count);
            state[l] = state[l] * Lcg::kA + Lcg::kC;
            const int dx = static_cast<int>((state[l] / 65536u) % 32768u);
            state[l] = state[l] * Lcg::kA + Lcg::kC;
            const int dy = static_cast<int>((state[l] / 65536u) % 32768u);
            x[l] = static_cast<float>(static_cast<double>(x[l]) + move[dx % 1000]);
            y[l] = static_cast<float>(static_cast<double>(y[l]) + move[dy % 1000]);
          }
        }
      }
      for (; i < columns; ++i) {
        float x = static_cast<float>(i * step), y = static_cast<float>(r0);
        for (std::int64_t v = 0; v < visits; ++v) {
          std::uint8_t* count = counts + static_cast<std::size_t>(walkCell(y, h)) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(walkCell(x, w));
          reached |= visit<Shared>(count);
          x = static_cast<float>(static_cast<double>(x) + move[g.next() % 1000]);
          y = static_cast<float>(static_cast<double>(y) + move[g.next() % 1000]);
        }
      }
    }
    if (reached) full = true;
  };
  const int cores = t.threads == 1 ? 1 : coreCount();
  if (cores == 1 || lines < 2) {
    walkLines.template operator()<false>(0, lines - 1);
  } else {
    const std::int64_t perBand = std::max<std::int64_t>(1, (std::int64_t{1} << 20) / std::max<std::int64_t>(1, columns * visits));
    const int bandRows = static_cast<int>(std::min<std::int64_t>(perBand, 1 << 20));
    parallelRows(0, static_cast<int>(std::min<std::int64_t>(lines - 1, 2147483646)), t.threads, bandRows,
                 [&](int first, int last) { walkLines.template operator()<true>(first, last); });
  }
  random.skip(static_cast<std::uint64_t>(lines) * perLine);
  if (full) return 255;
  return *std::max_element(counts, counts + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
}

struct Rgb {
  float f[3] = {1.0f, 1.0f, 1.0f};
};

Rgb rgbAt(const RoutineArgs& a, std::size_t first) {
  Rgb c;
  for (std::size_t k = 0; k < 3; ++k) c.f[k] = floatArg(a, first + k);
  return c;
}

// --- Sand ------------------------------------------------------------------------------------------

// Fields: seed, three unused, spacing, walk length and passes (percent settings), one unused, colour.
void patternSand(OperationTask& task, const RoutineArgs& a) {
  const int spacing = intArg(a, 4), length = intArg(a, 5), passSetting = intArg(a, 6);
  const Rgb colour = rgbAt(a, 8);
  const int seed = intArg(a, 0);
  renderPattern(task, seed, Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int step = std::min(spacing / 33 + 1, 3), passes = std::min(passSetting / 33 + 1, 3);
    const int n = truncated((length / 100.0 + 0.5) * 100.0 * step);
    std::vector<std::uint8_t> counts(static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
    Lcg random{static_cast<std::uint32_t>(seed)};
    const int peak = countWalks(t, random, counts.data(), c.w, c.h, step, passes, n / 3);
    t.random.seed(random.state);
    if (peak == 0) return;  // nothing visited: black
    std::uint8_t shade[3][256];
    for (int k = 0; k < 3; ++k)
      for (int v = 0; v < 256; ++v) shade[k][v] = lowByte(255.0 / peak * colour.f[k] * v);
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const std::uint8_t* count = counts.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w);
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < c.w; ++x, p += 3) {
          const std::uint8_t v = count[x];
          p[0] = shade[0][v], p[1] = shade[1][v], p[2] = shade[2][v];
        }
      }
    });
  });
}

// --- Bars ------------------------------------------------------------------------------------------

// Fields: seed, three unused, contrast (percent), direction (0 bands along the rows, other along the
// columns), colour.
void patternBars(OperationTask& task, const RoutineArgs& a) {
  const int contrast = intArg(a, 4), direction = intArg(a, 5);
  const Rgb colour = rgbAt(a, 6);
  const int seed = intArg(a, 0);
  renderPattern(task, seed, Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    std::vector<std::uint8_t> counts(static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
    Lcg random{static_cast<std::uint32_t>(seed)};
    const int peak = countWalks(t, random, counts.data(), c.w, c.h, 3, 1, 16);
    t.random.seed(random.state);
    std::uint8_t scaled[256];
    for (int v = 0; v < 256; ++v) scaled[v] = peak == 0 ? 0 : lowByte(255.0 / peak * contrast / 100.0 * v);
    const bool alongRows = direction == 0;
    // The phase without the count, per column or per row.
    const int n = alongRows ? c.h : c.w;
    std::vector<double> phase(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) phase[static_cast<std::size_t>(i)] = i * 6.2831852 / n;
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const std::uint8_t* count = counts.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w);
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < c.w; ++x, p += 3) {
          const double along = phase[static_cast<std::size_t>(alongRows ? y : x)];
          const float phi = static_cast<float>(scaled[count[x]] / 255.0 + along - 0.5);
          const double cosine = std::cos(static_cast<double>(phi));
          for (int k = 0; k < 3; ++k) p[k] = lowByte(cosine * (colour.f[k] * 127.0) + 128.0 * colour.f[k]);
        }
      }
    });
  });
}

// --- Strands ---------------------------------------------------------------------------------------

// The shades of a strand's six pixels at twist k: A·k + B·(1 − k).
constexpr int kStrandA[6] = {0, 105, 205, 255, 205, 105}, kStrandB[6] = {105, 205, 255, 205, 105, 0};

// The twist of a strand at row r of h after its draw for that row.
inline float twistStep(float k, int r, int h, int drawn) {
  if (r < h - 8)
    k = static_cast<float>(k + (drawn % 41) / 100.0 - 0.2);
  else
    k = static_cast<float>(k + (drawn % 21) / 100.0 - 0.1);
  if (k < 0.1f) k = 0.1f;
  if (k > 0.9f) k = 0.9f;
  const int back = h - 1 - r;  // rows from the last
  if (back == 0) {
    k = 0.5f;
  } else if (back == 1) {
    if (k < 0.4f) k = static_cast<float>(k + 0.02);
    else if (k > 0.6f) k = static_cast<float>(k - 0.02);
  } else if (back == 2) {
    if (k < 0.3f) k = static_cast<float>(k + 0.01);
    else if (k > 0.7f) k = static_cast<float>(k - 0.01);
  } else if (back == 3 || back == 4) {
    if (k < 0.3f) k = static_cast<float>(k + 0.02);
    else if (k > 0.7f) k = static_cast<float>(k - 0.02);
  }
  return k;
}

void patternStrands(OperationTask& task, const RoutineArgs& a) {
  const Rgb colour = rgbAt(a, 4);
  const int seed = intArg(a, 0);
  renderPattern(task, seed, Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h;
    const int strands = (w + 4) / 5;
    const Lcg origin{static_cast<std::uint32_t>(seed)};
    // A strand's sixth pixel is its right neighbour's first, which the neighbour overwrites, or
    // lies past the right edge: each strand shows its first five.
    parallelRows(0, strands - 1, t.threads, std::max(1, 4096 / std::max(1, h)), [&](int first, int last) {
      const std::size_t count = static_cast<std::size_t>(last - first + 1);
      std::vector<Lcg> generators(count, origin);
      std::vector<float> twist(count, 0.5f);
      for (std::size_t s = 0; s < count; ++s)
        generators[s].skip(static_cast<std::uint64_t>(first + static_cast<int>(s)) * static_cast<std::uint64_t>(h));
      for (int r = 0; r < h; ++r) {
        std::uint8_t* row = c.at(0, r);
        for (std::size_t s = 0; s < count; ++s) {
          const float k = twist[s] = twistStep(twist[s], r, h, generators[s].next());
          const int c0 = (first + static_cast<int>(s)) * 5;
          for (int i = 0; i < 5 && c0 + i < w; ++i) {
            const double v = kStrandA[i] * static_cast<double>(k) + kStrandB[i] * (1.0 - k);
            std::uint8_t* p = row + static_cast<std::size_t>(c0 + i) * 3;
            for (int q = 0; q < 3; ++q) p[q] = lowByte(v * colour.f[q]);
          }
        }
      }
    });
    Lcg end = origin;
    end.skip(static_cast<std::uint64_t>(strands) * static_cast<std::uint64_t>(h));
    t.random.seed(end.state);
  });
}

// --- Strings ---------------------------------------------------------------------------------------

inline int grayOf(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

// Fields, all passed unchanged: seed, direction offset, lead-in steps, one unused, number of strings,
// shortest and longest length, curl range (lower, upper), colour mode, colour 1, colour 2 and the
// background as bytes.
void patternStrings(OperationTask& task, const RoutineArgs& a) {
  const int seed = intArg(a, 0), offset = intArg(a, 1), number = intArg(a, 4), mode = intArg(a, 9);
  const int leadIn = std::clamp(intArg(a, 2), 0, 5000);
  std::int64_t shortest = intArg(a, 5), longest = intArg(a, 6), lower = intArg(a, 7), upper = intArg(a, 8);
  if (upper == lower) ++upper;
  if (longest == shortest) ++longest;
  int c1[3], c2[3], ground[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = intArg(a, 10 + static_cast<std::size_t>(k));
    c2[k] = intArg(a, 13 + static_cast<std::size_t>(k));
    ground[k] = intArg(a, 16 + static_cast<std::size_t>(k));
  }
  renderPattern(task, seed, Ground::Kept, Opacity::Kept, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h;
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < w; ++x, p += 3)
          for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(ground[k] & 255);
      }
    });
    int lo = 0, hi = 0;
    if (mode == 3) {
      c1[0] = grayOf(c1[0], c1[1], c1[2]);
      c2[0] = grayOf(c2[0], c2[1], c2[2]);
      lo = std::min(c1[0], c2[0]);
      hi = std::max(c1[0], c2[0]);
    }
    const std::int64_t lengths = longest - shortest, curls = upper - lower;
    for (std::int64_t k = std::int64_t{number} - 1; k >= 0; --k) {
      t.random.seed(static_cast<std::uint32_t>(k + seed));
      const std::int64_t length = truncated(static_cast<double>(t.random.next() % lengths + shortest) * 1.2);
      float angle = randomAngle(t.random, offset);
      float x = static_cast<float>(t.random.next() % w), y = static_cast<float>(t.random.next() % h);
      std::uint8_t colour[3];
      auto setAll = [&](std::int64_t r, std::int64_t g, std::int64_t b) {
        colour[0] = static_cast<std::uint8_t>(r & 255), colour[1] = static_cast<std::uint8_t>(g & 255);
        colour[2] = static_cast<std::uint8_t>(b & 255);
      };
      switch (mode) {
        case 1: {
          const int* pick = t.random.next() % 2 == 1 ? c1 : c2;
          setAll(pick[0], pick[1], pick[2]);
          break;
        }
        case 2: {
          const float mix = static_cast<float>((t.random.next() % 1000) / 1000.0);
          for (int q = 0; q < 3; ++q) colour[q] = lowByte(c1[q] * static_cast<double>(mix) + (1.0 - mix) * c2[q]);
          break;
        }
        case 3: {
          const std::int64_t g = lo + t.random.next() % (hi - lo + 1);
          setAll(g, g, g);
          break;
        }
        case 4: {
          const std::int64_t g = t.random.next() % 256;
          setAll(g, g, g);
          break;
        }
        case 5: {
          const std::int64_t r = t.random.next() % 256, g = t.random.next() % 256, b = t.random.next() % 256;
          setAll(r, g, b);
          break;
        }
        default:  // mode 0, and any mode the pattern does not list
          setAll(c1[0], c1[1], c1[2]);
      }
      const float curl = static_cast<float>(static_cast<double>(t.random.next() % curls - curls / 2) * 3.1415926 / 100.0);
      for (int s = 0; s < leadIn; ++s) {
        x = static_cast<float>(x + std::cos(static_cast<double>(angle)));
        y = static_cast<float>(y + std::sin(static_cast<double>(angle)));
        angle = static_cast<float>(angle + curl);
      }
      for (std::int64_t s = 0; s < length; ++s) {
        x = static_cast<float>(x + std::cos(static_cast<double>(angle)));
        y = static_cast<float>(y + std::sin(static_cast<double>(angle)));
        std::uint8_t* p = c.at(wrapTo(std::int64_t{truncated(x)} + 32768, w), wrapTo(std::int64_t{truncated(y)} + 32768, h));
        angle = static_cast<float>(angle + curl);
        p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
      }
    }
  });
}

// --- Waves -----------------------------------------------------------------------------------------

// Fields: seed, three unused, then the routine's own column-step, row-step and length settings and
// colours 1 and 2 as ints (the worker passes 0 for all nine).
void patternWaves(OperationTask& task, const RoutineArgs& a) {
  const int s5 = intArg(a, 4), s6 = intArg(a, 5), s7 = intArg(a, 6);
  int c1[3], c2[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = intArg(a, 7 + static_cast<std::size_t>(k));
    c2[k] = intArg(a, 10 + static_cast<std::size_t>(k));
  }
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h;
    const int xstep = truncated(s5 * 5 / 100.0 + 4.0), ystep = truncated(s6 * 3 / 100.0 + 4.0);
    const int length = s7 / 10 + 30;
    std::uint8_t ground[3];
    for (int k = 0; k < 3; ++k) ground[k] = lowByte(c1[k] * 127.5);
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < w; ++x, p += 3) p[0] = ground[0], p[1] = ground[1], p[2] = ground[2];
      }
    });
    // One stroke's brightness and its rows' offsets, the same for every stroke.
    std::vector<int> bright(static_cast<std::size_t>(std::max(length, 0)));
    std::vector<double> rise(bright.size());
    for (int i = 0; i < length; ++i) {
      int b = 255;
      if (i < 5) b = truncated(i / 5.0 * b);
      if (i > length - 5) b = truncated((length - i) / 5.0 * b);
      bright[static_cast<std::size_t>(i)] = b;
      rise[static_cast<std::size_t>(i)] = 2 * std::sin(i * 9.4247778 / length);
    }
    if (xstep >= 1 && ystep >= 1) {
      for (std::int64_t r0 = 0; r0 < h; r0 += ystep)
        for (std::int64_t c0 = 0; c0 < w; c0 += xstep) {
          const std::int64_t x0 = c0 + t.random.next() % 4;
          const std::int64_t y0 = r0 + 1 - t.random.next() % 3;
          t.random.next();  // drawn, unused
          for (int i = 0; i < length; ++i) {
            const double b = bright[static_cast<std::size_t>(i)];
            const double x = static_cast<double>(x0 + i), y = rise[static_cast<std::size_t>(i)] + static_cast<double>(y0);
            std::uint8_t* p = c.at(wrapTo(std::int64_t{truncated(x)} + w, w), wrapTo(std::int64_t{truncated(y)} + h, h));
            for (int k = 0; k < 3; ++k) p[k] = lowByte(std::max<double>(p[k], b * 0.6 * c1[k] + 0.4 * b * c2[k]));
          }
        }
    }
    // Smoothing of the red bytes: each the integer mean of the nine around it in a copy, the
    // neighbours wrapping around the picture and from one row's end into the next row.
    const std::int64_t pixels = std::int64_t{w} * h;
    std::vector<std::uint8_t> red(static_cast<std::size_t>(pixels));
    for (std::int64_t p = 0; p < pixels; ++p) red[static_cast<std::size_t>(p)] = c.pixels[3 * p];
    const std::int64_t around[9] = {-1, 0, 1, -std::int64_t{w} - 1, -std::int64_t{w}, -std::int64_t{w} + 1,
                                    std::int64_t{w} - 1, std::int64_t{w}, std::int64_t{w} + 1};
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y)
        for (int x = 0; x < w; ++x) {
          const std::int64_t p = std::int64_t{y} * w + x;
          int sum = 0;
          for (std::int64_t d : around) sum += red[static_cast<std::size_t>(wrapNear(p + d, static_cast<int>(pixels)))];
          c.pixels[3 * p] = static_cast<std::uint8_t>(sum / 9);
        }
    });
  });
}

}  // namespace

void installWalkStrokePatternRoutines() {
  installRoutine(RoutineId::pattern_sand, patternSand);
  installRoutine(RoutineId::pattern_bars, patternBars);
  installRoutine(RoutineId::pattern_strands, patternStrands);
  installRoutine(RoutineId::pattern_strings, patternStrings);
  installRoutine(RoutineId::pattern_waves, patternWaves);
}

}  // namespace k5
