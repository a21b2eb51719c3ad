// Iterative pair filters: "Disolve", "Disolve Blurred", "Highlight Difference" and "Similarity"
// repeat one step a given number of times, each pass reading the previous pass's result. The step
// measures how far apart the two pixels of each pair of opposite neighbours lie (below and above,
// the rising diagonal, left and right, the falling diagonal, in that order) and averages the pixel
// with its most similar pair below the threshold or its most different pair above it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

enum class PairRule { Disolve, DisolveBlurred, HighlightDifference, Similarity };

constexpr bool takesMostSimilar(PairRule r) { return r == PairRule::Disolve || r == PairRule::Similarity; }

// The rows and columns a pass computes; the outermost rows and columns of the picture never.
struct PassArea {
  int x1, y1, x2, y2;
  bool empty() const { return x1 > x2 || y1 > y2; }
};

template <class T, class D>
inline D squaredDistance(const T* p, const T* q) {
  const D r = static_cast<D>(p[0]) - q[0], g = static_cast<D>(p[1]) - q[1], b = static_cast<D>(p[2]) - q[2];
  return r * r + g * g + b * b;
}

// One pass from in to out over the area. D holds three squared sample differences.
template <PairRule Rule, class T, class D>
void pairPass(const OperationTask& t, const PassArea& area, const T* in, T* out, D threshold, float blur, int top) {
  const std::ptrdiff_t w = t.task.width, row = w * 3;
  // Pair k is (first[k], second[k]) as offsets in samples from the pixel.
  const std::ptrdiff_t first[4] = {-row, -row + 3, -3, -row - 3};
  const std::ptrdiff_t second[4] = {row, row - 3, 3, row + 3};
  const float keep = 1 + blur, outer = 1 - blur / 2;
  const float topF = static_cast<float>(top);
  const double lift = static_cast<double>(1.05f);
  forRows(t, area.y1, area.y2, [=](int firstRow, int lastRow) {
    for (int y = firstRow; y <= lastRow; ++y) {
      const T* c = in + y * row + area.x1 * 3;
      T* o = out + y * row + area.x1 * 3;
      for (int x = area.x1; x <= area.x2; ++x, c += 3, o += 3) {
        D best = threshold;
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
          const D d = squaredDistance<T, D>(c + first[k], c + second[k]);
          const bool take = takesMostSimilar(Rule) ? d < best : d > best;
          best = take ? d : best;
          chosen = take ? k : chosen;
        }
        if (chosen < 0) {
          for (int s = 0; s < 3; ++s) o[s] = Rule == PairRule::Disolve || Rule == PairRule::DisolveBlurred ? c[s] : T{0};
          continue;
        }
        const T* p = c + first[chosen];
        const T* q = c + second[chosen];
        for (int s = 0; s < 3; ++s) {
          const int sum = p[s] + c[s] + q[s];
          if constexpr (Rule == PairRule::Disolve) {
            o[s] = static_cast<T>(sum / 3);
          } else if constexpr (Rule == PairRule::DisolveBlurred) {
            if (chosen == 0 || chosen == 2) {
              o[s] = static_cast<T>(sum / 3);
            } else {
              // A blur above 200 % gives the outer pixels negative weights: the mean is brought back
              // into the sample range.
              const float v = (outer * p[s] + keep * c[s] + outer * q[s]) / 3;
              o[s] = v > topF ? static_cast<T>(top) : v > 0 ? static_cast<T>(toInt(v)) : T{0};
            }
          } else {
            const double v = sum * lift / 3;
            o[s] = v > top ? static_cast<T>(top) : static_cast<T>(static_cast<int>(v));
          }
        }
      }
    }
  });
}

template <PairRule Rule, class T, class D>
void runPasses(OperationTask& t, std::shared_ptr<std::vector<T>> source, int passes, const PassArea& area,
               D threshold, float blur, int top, std::shared_ptr<std::vector<T>>& result) {
  // The first pass reads the source itself; the second buffer is made only when a second pass needs
  // it. Both start as the source, whose pixels they keep outside the area.
  // A pass that changes nothing has reached the picture every later pass gives back: a script asking
  // for two billion passes over a picture that settles ends there instead of running for hours. The
  // comparison costs a good part of a pass, so the few passes a window asks for go without it.
  constexpr int kSettledFrom = 16;
  std::shared_ptr<std::vector<T>> input = source, output = copyPlane(source);
  for (int n = 0; n < passes; ++n) {
    pairPass<Rule, T, D>(t, area, input->data(), output->data(), threshold, blur, top);
    if (n + 1 == passes || (passes > kSettledFrom && *output == *input)) break;
    if (n == 0) input = copyPlane(source);
    std::swap(input, output);
  }
  result = std::move(output);
}

template <PairRule Rule>
void pairFilter(OperationTask& t, int passes, int percent, float blur) {
  sourceOnly24or48(t);
  if (passes < 0) passes = 0;
  const TaskRectangle& r = t.task;
  const int w = r.width, h = r.height;
  // Made for 8-bit samples; 2.55 as the nearest double, a little below it, so that 1 gives 7.
  const double level = std::trunc(percent * 2.55 * percent * 3);
  // Any threshold above the largest squared distance (3 · 65535² at 48 bits) selects the same
  // pairs; capped far above that, it can still be scaled to 16-bit samples without overflow.
  const std::int64_t t24 = static_cast<std::int64_t>(std::min(level, 1.0e12));
  // The blurred form widens the rows by the passes, which reach that far.
  std::int64_t rowsFrom = r.y1, rowsTo = r.y2;
  if (Rule == PairRule::DisolveBlurred) {
    rowsFrom = std::max<std::int64_t>(rowsFrom - passes, 0);
    rowsTo = std::min<std::int64_t>(rowsTo + passes, h - 1);
  }
  const PassArea area{std::max(r.x1, 1), static_cast<int>(std::max<std::int64_t>(rowsFrom, 1)), std::min(w - 2, r.x2),
                      static_cast<int>(std::min<std::int64_t>(h - 2, rowsTo))};
  const Depth depth = takeSourceDepth(t, Rewrite::All);
  if (passes == 0 || area.empty()) passes = 0;
  if (depth == Depth::Rgb48) {
    sourceRgb48(t);
    Plane16 result = t.currentSource->raw48();
    // Squared 16-bit distances are 257² times the 8-bit ones: the threshold is scaled with them, so
    // a 48-bit copy of a picture selects the pairs its 24-bit form selects.
    if (passes > 0) runPasses<Rule, std::uint16_t, std::int64_t>(t, result, passes, area, t24 * 66049, blur, 65535, result);
    t.working->setRaw48(std::move(result));
  } else {
    sourceRgb24(t);
    Plane8 result = t.currentSource->raw24();
    // Three squared 8-bit differences fit an int, and so does any threshold that can select a pair.
    const int threshold = static_cast<int>(std::min<std::int64_t>(t24, 1 << 30));
    if (passes > 0) runPasses<Rule, std::uint8_t, int>(t, result, passes, area, threshold, blur, 255, result);
    t.working->setRaw24(std::move(result));
  }
}

}  // namespace

void installPairFilterRoutines() {
  installRoutine(RoutineId::disolve, [](OperationTask& t, const RoutineArgs& a) {
    pairFilter<PairRule::Disolve>(t, intArg(a, 0), intArg(a, 1), 0);
  });
  installRoutine(RoutineId::disolve_blur, [](OperationTask& t, const RoutineArgs& a) {
    pairFilter<PairRule::DisolveBlurred>(t, intArg(a, 0), intArg(a, 1), floatArg(a, 2));
  });
  installRoutine(RoutineId::highlight_difference, [](OperationTask& t, const RoutineArgs& a) {
    pairFilter<PairRule::HighlightDifference>(t, intArg(a, 0), intArg(a, 1), 0);
  });
  installRoutine(RoutineId::similarity, [](OperationTask& t, const RoutineArgs& a) {
    pairFilter<PairRule::Similarity>(t, intArg(a, 0), intArg(a, 1), 0);
  });
}

}  // namespace k5
