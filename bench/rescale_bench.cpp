// The smooth resampler in memory: 6000 × 4000 to 3000 × 2000 (both ways shrinking) and 1000 × 1000 to
// 2000 × 2000 (enlarging), on one core and on all, beside the plain transcription of its rules that
// the tests hold as the oracle. rescale.sh runs it beside the whole-process figures.

#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "opwindows/plain_rescale.h"
#include "opwindows/smooth_rescale.h"

namespace {

struct Case {
  int sw, sh, nw, nh;
};
constexpr Case kCases[] = {{6000, 4000, 3000, 2000}, {1000, 1000, 2000, 2000}};

const k5test::Raster& source(int c) {
  static std::map<int, k5test::Raster> rasters;
  auto& r = rasters[c];
  if (r.empty()) {
    r.resize(static_cast<std::size_t>(kCases[c].sw) * static_cast<std::size_t>(kCases[c].sh) * 3);
    std::mt19937 random(7);
    for (auto& b : r) b = static_cast<std::uint8_t>(random());
  }
  return r;
}

// Arguments: the case (0: 24 → 6 MP, 1: 1 → 4 MP) and the threads (0 = every core).
void BM_smoothRescale(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  const Case k = kCases[c];
  const auto& src = source(c);
  for (auto _ : state) {
    auto out = k5::smoothRescale(src.data(), k.sw, k.sh, k.nw, k.nh, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(out);
  }
}

void BM_plainTranscription(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  const Case k = kCases[c];
  const auto& src = source(c);
  for (auto _ : state) {
    auto out = k5test::plain::rescale(src, k.sw, k.sh, k.nw, k.nh);
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

BENCHMARK(BM_smoothRescale)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plainTranscription)->Args({0})->Args({1})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
