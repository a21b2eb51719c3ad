// The tiled field patterns: "Parquet Pattern" (four wood-grain panels of confocal ellipses),
// "Weave Pattern" (two threads along the columns and two along the rows passing over and under each
// other) and "Grid Pattern" (square cells on a background, some lit).
//
// All three are drawn in row bands. A Parquet pixel has one writer. Weave's threads overwrite each
// other where they cross, so each band draws its rows of the column threads first and then its rows
// of the row threads, in the order of the plain pass: every pixel sees the same writes in the same
// order. Grid draws the random numbers of all its cells first (one byte each) and then its cells in
// bands, in cell order, so that cells wrapping onto others cover them as in one pass.

#include <cmath>
#include <cstdint>
#include <vector>

#include "operations/families.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

struct Rgb {
  float f[3] = {1.0f, 1.0f, 1.0f};
};

Rgb rgbAt(const RoutineArgs& a, std::size_t first) {
  Rgb c;
  for (std::size_t k = 0; k < 3; ++k) c.f[k] = floatArg(a, first + k);
  return c;
}

// --- Parquet ---------------------------------------------------------------------------------------

struct Focus {
  double x = 0, y = 0;
};

// Fields: seed, three unused, colours 1 to 4, mirror mode, focus offset, frequencies of the two
// panel pairs, grain.
void patternParquet(OperationTask& task, const RoutineArgs& a) {
  Rgb colours[4];
  for (std::size_t k = 0; k < 4; ++k) colours[k] = rgbAt(a, 4 + 3 * k);
  const int mirror = intArg(a, 16), grain = intArg(a, 20);
  const float offset = floatArg(a, 17), frequency1 = floatArg(a, 18);
  const float frequency2 = mirror >= 1 && mirror <= 3 ? frequency1 : floatArg(a, 19);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h, w2 = w / 2, h2 = h / 2;
    const std::int64_t X = truncated(3.0 * w * offset + w), Y = truncated(5.0 * h * offset + h);
    std::int64_t X2 = X, Y2 = Y;
    if (mirror == 1) X2 = -X, Y2 = -Y;
    if (mirror == 3) Y2 = -Y;
    const Focus first[2] = {{double(X), double(Y)}, {double(w + X), double(h + Y)}};
    const Focus second[2] = {{double(X2), double(Y2)}, {double(w + X2), double(h + Y2)}};
    int g1 = 1, g2 = 1;
    if (grain == 2) g1 = g2 = 0;
    if (grain == 3) g2 = -1;
    struct Panel {
      int x0, x1;  // columns, inclusive
      const Focus* foci;
      bool firstPair, fine;  // fine: the second panel's weaker grain
      float frequency;
      const Rgb *a, *b;
    };
    // Each row meets two panels: 1 and 4 below row h2 − 1, 3 and 2 above it.
    const Panel lowerPanels[2] = {{0, w2 - 2, first, true, false, frequency1, &colours[0], &colours[1]},
                                  {w2, w - 2, second, false, false, frequency2, &colours[2], &colours[3]}};
    const Panel upperPanels[2] = {{0, w2 - 2, second, false, false, frequency2, &colours[2], &colours[3]},
                                  {w2, w - 2, first, true, true, frequency1, &colours[0], &colours[1]}};
    // The grain's sine depends on a whole number from −h to w + h only (y·g1 + x or x − y·g2).
    std::vector<double> grainSine(static_cast<std::size_t>(w) + 2 * static_cast<std::size_t>(h) + 1);
    for (std::size_t k = 0; k < grainSine.size(); ++k)
      grainSine[k] = std::sin(static_cast<double>(wrap_angle(static_cast<float>(static_cast<std::int64_t>(k) - h))));
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const bool lower = y <= h2 - 2;
        if (!lower && (y < h2 || y > h - 2)) continue;  // the joints stay black
        std::uint8_t* row = band.row(y);
        for (const Panel& p : lower ? lowerPanels : upperPanels) {
          for (int x = p.x0; x <= p.x1; ++x) {
            float s = static_cast<float>((std::sqrt((x - p.foci[0].x) * (x - p.foci[0].x) + (y - p.foci[0].y) * (y - p.foci[0].y)) + 1.0) +
                                         (std::sqrt((x - p.foci[1].x) * (x - p.foci[1].x) + (y - p.foci[1].y) * (y - p.foci[1].y)) + 1.0));
            if (grain != 0) {
              float factor;
              if (p.firstPair) {
                const double g = grainSine[static_cast<std::size_t>(y * g1 + x + h)];
                factor = static_cast<float>(p.fine ? g * 0.08 + 1.0 : g * 0.2 + 0.4 + 1.0);
              } else {
                const double g = grainSine[static_cast<std::size_t>(x - y * g2 + h)];
                factor = static_cast<float>(g * 0.2 + 0.4 + 1.0);
              }
              s = factor * s;
            }
            const float v = static_cast<float>(std::sin(static_cast<double>(wrap_angle(s)) * p.frequency) * 128.0 + 128.0);
            std::uint8_t* px = row + static_cast<std::size_t>(x) * 3;
            for (int k = 0; k < 3; ++k) px[k] = lowByte(static_cast<double>(v) * p.a->f[k] + (255.0 - v) * p.b->f[k]);
          }
        }
      }
    });
  });
}

// --- Weave -----------------------------------------------------------------------------------------

// One thread's pixel: over or under what the pixel holds, channel by channel.
inline void weavePixel(std::uint8_t* p, float s, const Rgb& f, float opacity) {
  const float o = static_cast<float>(1.0 - opacity);
  const float bright = static_cast<float>(80.0 * s + 175.0);
  for (int k = 0; k < 3; ++k) {
    double value;
    if (p[k] != 0 && s < 0)
      value = static_cast<double>(p[k]) * opacity + static_cast<double>(bright) * f.f[k] * o;
    else
      value = static_cast<double>(p[k]) * o + static_cast<double>(bright) * f.f[k] * opacity;
    p[k] = lowByte(value);
  }
}

// Fields: seed, three unused, opacity, colour 1 (threads along the columns), colour 2 (along the
// rows), thread width (percent).
void patternWeave(OperationTask& task, const RoutineArgs& a) {
  const float opacity = floatArg(a, 4);
  const Rgb columnColour = rgbAt(a, 5), rowColour = rgbAt(a, 8);
  const int width = intArg(a, 11);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h;
    float half = static_cast<float>((w / 6) * (width / 100.0));
    if (!(half >= 1.0f)) half = 1.0f;
    const std::int64_t from = truncated(-static_cast<double>(half));
    const std::int64_t fromB_columns = truncated(w / 2 - static_cast<double>(half));
    const std::int64_t fromB_rows = truncated(h / 2 - static_cast<double>(half));
    // The last index of a band that runs while the index is below end.
    auto lastBelow = [](std::int64_t start, double end) {
      std::int64_t last = start - 1;
      const double span = std::ceil(end) - 1;  // the largest whole number below end
      if (span >= static_cast<double>(start)) last = static_cast<std::int64_t>(std::min(span, 9.0e15));
      return last;
    };
    const std::int64_t toA = lastBelow(from, half);
    const std::int64_t toB_columns = lastBelow(fromB_columns, w / 2 + static_cast<double>(half));
    const std::int64_t toB_rows = lastBelow(fromB_rows, h / 2 + static_cast<double>(half));
    // The row threads' s per column.
    std::vector<float> rowS(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
      rowS[static_cast<std::size_t>(x)] = static_cast<float>(std::cos(x * 6.2831852 / w - 2.9452430625));
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const float s = static_cast<float>(std::cos(y * 6.2831852 / h - 2.9452430625));
        std::uint8_t* row = band.row(y);
        forColumnsWrapped(w, from, toA, [&](std::int64_t, int x) { weavePixel(row + x * 3, s, columnColour, opacity); });
        forColumnsWrapped(w, fromB_columns, toB_columns,
                          [&](std::int64_t, int x) { weavePixel(row + x * 3, -s, columnColour, opacity); });
      }
      for (int x = 0; x < w; ++x) {
        const float s = rowS[static_cast<std::size_t>(x)];
        forRowsInBand(band, from, toA,
                      [&](std::int64_t, int y) { weavePixel(band.row(y) + x * 3, -s, rowColour, opacity); });
        forRowsInBand(band, fromB_rows, toB_rows,
                      [&](std::int64_t, int y) { weavePixel(band.row(y) + x * 3, s, rowColour, opacity); });
      }
    });
  });
}

// --- Grid ------------------------------------------------------------------------------------------

// A cell's random numbers in one byte: lit (bit 0), the colour index 0 … 5 (bits 1 to 3), dimmed
// (bit 4), set (bit 5: random colours drew a colour for it).
constexpr std::uint8_t kLit = 1, kDimmed = 16, kColourSet = 32;

// Fields: seed, three unused, cell size, gap, probability (percent), random colours, cell colour,
// background colour.
void patternGrid(OperationTask& task, const RoutineArgs& a) {
  const int size = intArg(a, 4), gap = intArg(a, 5), probability = intArg(a, 6), randomColours = intArg(a, 7);
  const Rgb cellColour = rgbAt(a, 8), background = rgbAt(a, 11);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w = c.w, h = c.h;
    std::uint8_t ground[3];
    for (int k = 0; k < 3; ++k) ground[k] = lowByte(255.0 * background.f[k]);
    const std::int64_t pitch = std::int64_t{size} + gap;
    // Cell centres: size / 2, then every pitch while below the picture's size.
    const std::int64_t start = size / 2;
    auto centres = [&](int n) -> std::int64_t { return pitch < 1 || start >= n ? 0 : (n - 1 - start) / pitch + 1; };
    const std::int64_t cellRows = centres(h), cellColumns = centres(w);
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(cellRows * cellColumns));
    for (std::uint8_t& cell : cells) {
      std::uint8_t v = probability > t.random.next() % 100 ? kLit : 0;
      if (randomColours != 0) {
        v |= static_cast<std::uint8_t>((t.random.next() % 6) << 1) | kColourSet;
        if (t.random.next() % 2 == 1) v |= kDimmed;
      }
      cell = v;
    }
    // The colours a cell can take: the cell colour, or (0, 0, 1) … (1, 1, 0), dimmed or not.
    static constexpr float kPicked[6][3] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    auto colourOf = [&](std::uint8_t v) {
      if (!(v & kColourSet)) return cellColour;
      Rgb r;
      for (int k = 0; k < 3; ++k) {
        const float f = kPicked[(v >> 1) & 7][k];
        r.f[k] = v & kDimmed ? static_cast<float>(f * 0.8) : f;
      }
      return r;
    };
    // A lit cell's brightness by offset from its centre (the same for every cell).
    const std::int64_t lo = -(size / 2), hi = (size + 1) / 2 - 1;
    const std::int64_t side = hi >= lo ? hi - lo + 1 : 0;
    std::vector<float> brightness(static_cast<std::size_t>(side * side));
    const double spread = std::sqrt(2.0 * size * size);
    for (std::int64_t dy = lo; dy <= hi; ++dy)
      for (std::int64_t dx = lo; dx <= hi; ++dx) {
        float L = 1.0f;
        const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (d < pitch) L = static_cast<float>(L - d / spread);
        brightness[static_cast<std::size_t>((dy - lo) * side + (dx - lo))] = static_cast<float>(255.0 * L);
      }
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < w; ++x, p += 3) p[0] = ground[0], p[1] = ground[1], p[2] = ground[2];
      }
      for (std::int64_t j = 0; j < cellRows; ++j) {
        const std::int64_t r0 = start + j * pitch;
        if (!bandMeets(band, r0 + lo, r0 + hi)) continue;
        for (std::int64_t i = 0; i < cellColumns; ++i) {
          const std::int64_t c0 = start + i * pitch;
          const std::uint8_t v = cells[static_cast<std::size_t>(j * cellColumns + i)];
          const Rgb colour = colourOf(v);
          forRowsInBand(band, r0 + lo, r0 + hi, [&](std::int64_t r, int y) {
            std::uint8_t* row = band.row(y);
            const float* b = &brightness[static_cast<std::size_t>((r - r0 - lo) * side)];
            forColumnsWrapped(w, c0 + lo, c0 + hi, [&](std::int64_t cc, int x) {
              std::uint8_t* px = row + static_cast<std::size_t>(x) * 3;
              if (v & kLit) {
                const float L = b[cc - c0 - lo];
                for (int k = 0; k < 3; ++k) px[k] = lowByte(static_cast<double>(L) * colour.f[k]);
              } else {
                px[0] = px[1] = px[2] = 0;
              }
            });
          });
        }
      }
    });
  });
}

}  // namespace

void installTiledFieldPatternRoutines() {
  installRoutine(RoutineId::pattern_parquet, patternParquet);
  installRoutine(RoutineId::pattern_weave, patternWeave);
  installRoutine(RoutineId::pattern_grid, patternGrid);
}

}  // namespace k5
