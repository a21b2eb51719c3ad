// The trigonometric field patterns: every pixel follows from its position by a closed formula of
// sines and cosines, so no random number is drawn. "Foil Pattern" (three variants: foil, a centred
// contour in two colours, and four cushions), "Moire Pattern", "Double Bars Pattern" and "Sine Wave
// Pattern".
//
// Each pixel has one writer, so all of them are drawn in row bands (Sine Wave's columns orientation
// in column ranges, each column its own writer); the terms that depend on the column or on the row
// alone are worked out once per column or per row.

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/parallel_rows.h"
#include "operations/families.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

struct Factors {
  float f[3] = {1.0f, 1.0f, 1.0f};
};

Factors factorsAt(const RoutineArgs& a, std::size_t first) {
  Factors c;
  for (std::size_t k = 0; k < 3; ++k) c.f[k] = floatArg(a, first + k);
  return c;
}

// Sets the three channels of p to trunc(v · f) (low 8 bits) for v of single precision.
inline void shadePixel(std::uint8_t* p, float v, const Factors& c) {
  for (int k = 0; k < 3; ++k) p[k] = lowByte(static_cast<double>(v) * c.f[k]);
}

// --- Foil ------------------------------------------------------------------------------------------

// The foil's own 2π and π in single precision (not the 6.2831852 used elsewhere).
constexpr float kFoilTwoPi = 6.2831850f;
constexpr float kFoilPi = 3.1415925f;

void patternFoil(OperationTask& task, const RoutineArgs& a) {
  const Factors colour = factorsAt(a, 4);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    std::vector<float> columnSine(static_cast<std::size_t>(c.w));
    for (int x = 0; x < c.w; ++x)
      columnSine[static_cast<std::size_t>(x)] = static_cast<float>(std::sin(x * static_cast<double>(kFoilTwoPi) / c.w));
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const double rowSine = std::sin(y * static_cast<double>(kFoilTwoPi) / c.h);
        const double rowHalf = std::sin(y * static_cast<double>(kFoilPi) / c.h);
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < c.w; ++x, p += 3) {
          const float S = static_cast<float>(static_cast<double>(columnSine[static_cast<std::size_t>(x)]) + rowSine);
          const float T = static_cast<float>(std::sin(static_cast<double>(kFoilPi) * S) + rowHalf);
          const float v = static_cast<float>(127.0 * std::sin(6.2831852 * T) + 128.0);
          shadePixel(p, v, colour);
        }
      }
    });
  });
}

// Fields: seed, three unused, the angle (π/4), colour 1 (towards the rim), colour 2 (the centre).
void patternFoil2(OperationTask& task, const RoutineArgs& a) {
  const float angle = floatArg(a, 4);
  const Factors rim = factorsAt(a, 5), centre = factorsAt(a, 8);
  renderPattern(task, intArg(a, 0), Ground::Kept, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int cx = c.w / 2, cy = c.h / 2;
    const float Rm = static_cast<float>(std::sqrt(2.0) * std::sqrt(static_cast<double>(cx) * cx + static_cast<double>(cy) * cy) *
                                        1.15 * 0.5);
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        std::uint8_t* p = band.row(y);
        const float ay = static_cast<float>(std::sqrt(static_cast<double>(cy - y) * (cy - y)));
        for (int x = 0; x < c.w; ++x, p += 3) {
          float theta = wrap_angle(static_cast<float>(
              wrap_angle(static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)))) -
              static_cast<double>(angle)));
          if (theta > 3.1415926f) theta = static_cast<float>(theta - kPi);
          const float ax = static_cast<float>(std::sqrt(static_cast<double>(cx - x) * (cx - x)));
          const float s = float_abs(static_cast<float>(ay * std::sin(static_cast<double>(theta)))) +
                          float_abs(static_cast<float>(std::cos(static_cast<double>(theta)) * ax));
          const float tv = static_cast<float>(255.0 * s / Rm);
          if (!(tv <= 255.0f)) continue;  // beyond the rim (or an empty picture's NaN): kept
          for (int k = 0; k < 3; ++k)
            p[k] = lowByte(static_cast<double>(tv) * rim.f[k] + (255.0 - tv) * centre.f[k]);
        }
      }
    });
  });
}

void patternCushions(OperationTask& task, const RoutineArgs& a) {
  const Factors colour = factorsAt(a, 4);
  renderPattern(task, intArg(a, 0), Ground::Kept, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const int w2 = c.w / 2, h2 = c.h / 2, w4 = c.w / 4, h4 = c.h / 4;
    constexpr float K = 0.7853981f;
    const float turned = static_cast<float>(1.5707963 + K);
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const bool lower = y < h2;  // quadrants 1 and 4
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < c.w; ++x, p += 3) {
          const bool left = x < w2;
          const int cx = left ? w4 : w2 + w4, cy = lower ? h4 : h2 + h4;
          const float offset = left == lower ? K : turned;  // quadrants 1 and 2, or 3 and 4
          const float theta = static_cast<float>(
              wrap_angle(static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)))) +
              static_cast<double>(offset));
          const float v = static_cast<float>(float_abs(static_cast<float>(std::sin(static_cast<double>(theta)))) * 255.0);
          shadePixel(p, v, colour);
        }
      }
    });
  });
}

// --- Moire and double bars -------------------------------------------------------------------------

// Fields 5 to 7 are read by the worker and have no effect.
void patternMoire(OperationTask& task, const RoutineArgs& a) {
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    // The multiples of π of the two terms of each channel.
    constexpr double kFirst[3] = {12.5663704, 25.1327408, 37.6991112};
    constexpr double kSecond[3] = {18.8495556, 37.6991112, 56.5486668};
    // Per column the partial sum of the first two terms, per row the two row terms.
    std::vector<float> columnSum(static_cast<std::size_t>(c.w) * 3);
    for (int x = 0; x < c.w; ++x)
      for (int k = 0; k < 3; ++k) {
        const float s1 = static_cast<float>(127.0 + 36 * std::sin(kFirst[k] * x / c.w));
        columnSum[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] =
            static_cast<float>(s1 + 24 * std::sin(kSecond[k] * x / c.w));
      }
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        double row36[3], row24[3];
        for (int k = 0; k < 3; ++k) {
          row36[k] = 36 * std::sin(kFirst[k] * y / c.h);
          row24[k] = 24 * std::sin(kSecond[k] * y / c.h);
        }
        std::uint8_t* p = band.row(y);
        const float* s = columnSum.data();
        for (int x = 0; x < c.w; ++x, p += 3, s += 3)
          for (int k = 0; k < 3; ++k) {
            const float s3 = static_cast<float>(s[k] + row36[k]);
            p[k] = lowByte(static_cast<float>(s3 + row24[k]));
          }
      }
    });
  });
}

void patternDoubleBars(OperationTask& task, const RoutineArgs& a) {
  const Factors colour = factorsAt(a, 4);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    auto bar = [](int i, int n) { return truncated(std::cos(i * 6.2831852 / n) * 127.0 + 128.0); };
    std::vector<int> A(static_cast<std::size_t>(c.w));
    for (int x = 0; x < c.w; ++x) A[static_cast<std::size_t>(x)] = bar(x, c.w);
    drawInBands(t, c, [&](const DrawTarget& band) {
      for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const int B = bar(y, c.h);
        std::uint8_t* p = band.row(y);
        for (int x = 0; x < c.w; ++x, p += 3) {
          const int v = std::max(A[static_cast<std::size_t>(x)], B);
          for (int k = 0; k < 3; ++k) p[k] = lowByte(static_cast<double>(v) * colour.f[k]);
        }
      }
    });
  });
}

// --- Sine wave -------------------------------------------------------------------------------------

// The shade at position i of a run of length L. A profile outside 0 to 5 is profile 0.
int sineShade(int profile, int i, int L) {
  const double half = L * 0.5, quarter = L * 0.25;
  switch (profile) {
    case 1:
      return truncated(i / half * 255.0);
    case 2:
      if (i == L / 2 - 2) return truncated(i / half * 200.0);
      if (i == L / 2 - 1) return truncated(i / half * 150.0);
      return truncated(i / half * 255.0);
    case 3:
      return truncated((1.0 - std::fabs(i - half) / half) * 255.0);
    case 4:
      return truncated((1.0 - std::fabs(i - quarter) / quarter) * 255.0);
    case 5:
      return truncated(std::cos(std::fabs(i - quarter) / quarter * 1.5707963) * 255.0);
    default:
      return 255;
  }
}

// Fields: seed, three unused, orientation (0 along the columns), wave (1 two sines, any other one),
// profile, colour, frequency 1, frequency 2, amplitude 1, amplitude 2.
void patternSineWave(OperationTask& task, const RoutineArgs& a) {
  const int orientation = intArg(a, 4), wave = intArg(a, 5), profile = intArg(a, 6);
  const Factors colour = factorsAt(a, 7);
  const int frequency1 = intArg(a, 10), frequency2 = intArg(a, 11);
  const float amplitude1 = floatArg(a, 12), amplitude2 = floatArg(a, 13);
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    const bool rows = orientation != 0;
    // Along the rows a run crosses the columns: its length, its lines and the span its shift scales.
    const int L = rows ? c.w : c.h, lines = rows ? c.h : c.w;
    const int n = profile == 3 ? L : L / 2;
    std::vector<std::uint8_t> shades(static_cast<std::size_t>(std::max(n, 0)) * 3);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k)
        shades[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(k)] =
            lowByte(static_cast<double>(sineShade(profile, i, L)) * colour.f[k]);
    // The shift of line j, and of its second sine.
    auto shiftOf = [&](int j, int frequency, float amplitude) {
      return static_cast<float>(std::sin(static_cast<double>(j) / lines * (frequency * kPi)) * (0.5 * amplitude * L));
    };
    auto place = [&](float o1, float o2, int i) -> std::int64_t {
      const float along = static_cast<float>(o1 + static_cast<double>(i));
      if (wave == 1) return truncated(static_cast<double>(o2) + along);
      return truncated(along);
    };
    if (rows) {
      drawInBands(t, c, [&](const DrawTarget& band) {
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
          const float o1 = shiftOf(y, frequency1, amplitude1), o2 = shiftOf(y, frequency2, amplitude2);
          std::uint8_t* row = band.row(y);
          for (int i = 0; i < n; ++i) {
            std::uint8_t* p = row + static_cast<std::size_t>(wrapTo(place(o1, o2, i), c.w)) * 3;
            const std::uint8_t* s = &shades[static_cast<std::size_t>(i) * 3];
            p[0] = s[0], p[1] = s[1], p[2] = s[2];
          }
        }
      });
      return;
    }
    // Along the columns: each column is written by one thread; i outer so that the writes of
    // neighbouring columns, which lie close together, go out together.
    parallelRows(0, c.w - 1, t.threads, 64, [&](int first, int last) {
      std::vector<float> o1(static_cast<std::size_t>(last - first + 1)), o2(o1.size());
      for (int x = first; x <= last; ++x) {
        o1[static_cast<std::size_t>(x - first)] = shiftOf(x, frequency1, amplitude1);
        o2[static_cast<std::size_t>(x - first)] = shiftOf(x, frequency2, amplitude2);
      }
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* s = &shades[static_cast<std::size_t>(i) * 3];
        for (int x = first; x <= last; ++x) {
          const std::size_t j = static_cast<std::size_t>(x - first);
          std::uint8_t* p = c.at(x, wrapTo(place(o1[j], o2[j], i), c.h));
          p[0] = s[0], p[1] = s[1], p[2] = s[2];
        }
      }
    });
  });
}

}  // namespace

void installTrigFieldPatternRoutines() {
  installRoutine(RoutineId::pattern_foil, patternFoil);
  installRoutine(RoutineId::pattern_foil2, patternFoil2);
  installRoutine(RoutineId::pattern_cushions, patternCushions);
  installRoutine(RoutineId::pattern_moire, patternMoire);
  installRoutine(RoutineId::pattern_double_bars, patternDoubleBars);
  installRoutine(RoutineId::pattern_sine_wave, patternSineWave);
}

}  // namespace k5
