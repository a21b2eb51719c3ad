// "Stars Pattern": stars of random sizes, places and colours on black, drawn by pattern_star.

#include <array>
#include <cstdint>

#include "operations/families.h"
#include "operations/patterns/element_drawers.h"
#include "operations/patterns/pattern_frame.h"

namespace k5 {

namespace {

struct Star {
  int size = 0;
  int x = 0, y = 0;
  Colour colour;
};

constexpr int kSmallestStar = 10, kStarSizes = 15;  // sizes 10 … 24

// A factor from m/100 to 1.0 for a minimum of m percent: (rand() % (1001 − 10·m)) / 1000.0 + m/100.0.
// The divisor is never 0 (it ends in 1); its sign does not matter, the remainder keeps rand()'s.
float starFactor(Random15& random, int minimum) {
  const std::int64_t divisor = 1001 - 10 * static_cast<std::int64_t>(minimum);
  return static_cast<float>(static_cast<double>(random.next() % divisor) / 1000.0 + minimum / 100.0);
}

// Fields: seed, three unused, density, shape (0 diamond, other square), red, green and blue minima.
void patternStars(OperationTask& task, const RoutineArgs& a) {
  const int density = intArg(a, 4), square = intArg(a, 5);
  const int minima[3] = {intArg(a, 6), intArg(a, 7), intArg(a, 8)};
  renderPattern(task, intArg(a, 0), Ground::Cleared, Opacity::MadeFull, [&](OperationTask& t, const PatternCanvas& c) {
    if (density < 0) return;
    const std::int64_t area = static_cast<std::int64_t>(c.w) * c.h;
    const std::int64_t count = ((area / 100) * density) / 25 + area / 150;
    std::vector<StarShape> shapes;
    for (int k = 0; k < kStarSizes; ++k) shapes.emplace_back(kSmallestStar + k, square != 0);
    drawElements<Star>(
        t, c, count,
        [&] {
          Star s;
          s.size = t.random.next() % kStarSizes + kSmallestStar;
          s.x = t.random.next() % c.w;
          s.y = t.random.next() % c.h;
          s.colour.red = starFactor(t.random, minima[0]);
          s.colour.green = starFactor(t.random, minima[1]);
          s.colour.blue = starFactor(t.random, minima[2]);
          return s;
        },
        [](const Star& s) { return s.colour.withinUnit(); }, [](const Star& s) { return s.size; },
        [&](const DrawTarget& target, const Star& s) {
          shapes[static_cast<std::size_t>(s.size - kSmallestStar)].draw(target, s.x, s.y, s.colour);
        });
  });
}

}  // namespace

void installStarsPatternRoutines() { installRoutine(RoutineId::pattern_stars, patternStars); }

}  // namespace k5
