// The shared convolution step of the kernel operations on a 6000 × 4000 24-bit image, with the 3 × 3
// "Sharpen" kernel and the 5 × 5 all-ones "Blur" kernel, on every core and on one.
// convolution_vs_tools.sh runs it beside libvips and ImageMagick.

#include <benchmark/benchmark.h>

#include "core/random15.h"
#include "image/convolution.h"
#include "image/image_keeper.h"
#include "image/kernels.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

k5::image_keeper& sourceImage() {
  static k5::image_keeper* k = [] {
    auto* keeper = new k5::image_keeper;
    k5::Planes p;
    p.raw24 = std::make_shared<k5::Bytes>(static_cast<std::size_t>(kWidth) * kHeight * 3);
    k5::Random15 random(7);
    for (auto& v : *p.raw24) v = static_cast<std::uint8_t>(random.next());
    keeper->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight, p, true);
    return keeper;
  }();
  return *k;
}

void run(benchmark::State& state, const k5::KernelState& kernel) {
  k5::image_keeper& source = sourceImage();
  k5::image_keeper working;
  working.putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight,
                    source.planes(), false);
  const k5::TaskRectangle whole{0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight};
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bool ok = k5::convolve(kernel, source, working, whole, threads);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(working.raw24()->data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Convolution3x3(benchmark::State& state) {
  k5::KernelState k;
  k.n = 3;
  k.first = k5::kernels::fixed(k5::kernels::kSharpen);
  run(state, k);
}

void BM_Convolution5x5(benchmark::State& state) {
  k5::KernelState k;
  k.n = 5;
  k.first = k5::kernels::blur(5, 1);
  run(state, k);
}

}  // namespace

// Argument: threads (0 = every core).
BENCHMARK(BM_Convolution3x3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Convolution5x5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
