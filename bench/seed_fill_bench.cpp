// Seed fill of square regions from 1 to 24 megapixels inside a 24-bit image with a wall around
// each region: the time per filled pixel stays flat (the fill is linear in the area it fills).

#include <benchmark/benchmark.h>

#include <cmath>

#include "image/seed_fill.h"

namespace {

void BM_SeedFill24(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const int w = side + 2, h = side + 2;  // one pixel of wall all round
  k5::Bytes plane(static_cast<std::size_t>(w) * h * 3, 0);
  auto wall = [&](int x, int y) {
    std::size_t i = 3 * (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x));
    plane[i] = plane[i + 1] = plane[i + 2] = 255;
  };
  for (int x = 0; x < w; ++x) wall(x, 0), wall(x, h - 1);
  for (int y = 0; y < h; ++y) wall(0, y), wall(w - 1, y);
  int colour = 1;
  for (auto _ : state) {
    int x1, y1, x2, y2;
    // Alternating colours, so every pass fills the whole region again.
    bool painted = k5::flood24(plane, colour, 0, w / 2, h / 2, w, h, x1, y1, x2, y2);
    benchmark::DoNotOptimize(painted);
    colour = colour == 1 ? 2 : 1;
  }
  state.SetComplexityN(static_cast<std::int64_t>(side) * side);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side) * side);
}

}  // namespace

BENCHMARK(BM_SeedFill24)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(12 << 20)
    ->Arg(24'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
