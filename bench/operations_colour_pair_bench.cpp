// The colour mixing, rays and strip screen, pair filter, streak and edge routines on planes in
// memory, as a task runs them: the source and the working keeper are the task's snapshots of a
// 24-bit picture (a gradient under noise, so that thresholds meet both sides), and every run writes
// a fresh result plane. 24 MP (6000 × 4000) and 1 MP (1000 × 1000), on every core and on one.
// operations_colour_pair.sh runs it beside the whole-process figures.

#include <benchmark/benchmark.h>

#include <map>

#include "core/random15.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"

namespace {

struct Size {
  int w, h;
};
// The benchmarks' first argument is an index into this table, so its order must agree with the {0,
// 1} in the registration macro.
constexpr Size kSizes[] = {{6000, 4000}, {1000, 1000}};

// Makes a picture at its first request and keeps it until the process ends, so the benchmarks of
// one size share the same pixels. The index is not checked and must be 0 or 1.
k5::image_keeper& picture(int size) {
  static std::map<int, k5::image_keeper*> pictures;
  // A new key yields a null pointer, and because k is a reference, the assignment below fills the
  // map's own slot.
  auto& k = pictures[size];
  if (!k) {
    const Size s = kSizes[size];
    k = new k5::image_keeper;
    k5::Planes p;
    p.raw24 = k5::newPlane8(static_cast<std::size_t>(s.w) * s.h * 3);
    k5::Random15 random(7);
    auto& v = *p.raw24;
    for (int y = 0; y < s.h; ++y) {
      // The base climbs from 0 in the top row to 255 in the bottom one. With h = 4000, row 2000
      // gives 510000 / 3999 = 127. The height must be at least 2, or the division is by zero.
      const int base = y * 255 / (s.h - 1);
      for (int x = 0; x < s.w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * s.w + x) * 3;
        // Noise adds 0 to 63 and the gradient 0 to 191, so the sum is at most 254 and never wraps
        // in a byte. A row with base 127 gets values from 95 to 158.
        v[i] = static_cast<std::uint8_t>((random.next() & 255) / 4 + base * 3 / 4);
        v[i + 1] = static_cast<std::uint8_t>((random.next() & 255) / 4 + base * 3 / 4);
        // The third channel is noise over the full 0 to 255 without the gradient, so the channels
        // of a pixel differ.
        v[i + 2] = static_cast<std::uint8_t>(random.next() & 255);
      }
    }
    k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, s.w - 1, s.h - 1, s.w, s.h, p, true);
  }
  return *k;
}

// Arguments: the picture (0: 24 MP, 1: 1 MP) and the threads (0 = every core).
void run(benchmark::State& state, const char* name, std::vector<std::string> fields) {
  // Operations without arguments get a default block rather than one made from an empty list. It
  // is built once, outside the timed loop.
  const k5::ArgumentBlock block = fields.empty() ? k5::ArgumentBlock() : k5::ArgumentBlock::fromFields(fields);
  // Fetched before the loop, so making the picture is not part of the measured time.
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const int w = source.width(), h = source.height();
  for (auto _ : state) {
    k5::AsyncTaskData record;
    record.name = name;
    record.args = block;
    // Both snapshots are taken anew in each pass, inside the timed loop, so their cost is part of
    // the figure.
    record.source = k5::taskSnapshot(source);
    record.working = k5::taskSnapshot(source);
    // These are plain pointers into what the record owns, so they hold only as long as the record
    // does.
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    record.work.task = record.work.result = k5::TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = static_cast<int>(state.range(1));
    // Any other outcome marks the benchmark as failed, so a task that did no work is not reported
    // as a fast one.
    if (k5::runTask(record) != k5::TaskOutcome::Computed) state.SkipWithError("computed nothing");
    benchmark::DoNotOptimize(record.working.get());
  }
  // Items are pixels, so the rate compares across sizes. The 64-bit iteration count comes first
  // and keeps the product from overflowing: 100 passes over 24 million pixels already exceed a
  // 32-bit int.
  state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_HueAndSaturation(benchmark::State& s) { run(s, "Hue and Saturation", {"0.2", "0.5", "0"}); }
void BM_Offcolor(benchmark::State& s) { run(s, "Offcolor", {"5", "0", "0", "3", "-4", "0"}); }
void BM_Psychedelic(benchmark::State& s) { run(s, "Psychedelic", {"5"}); }
void BM_EquateExposure(benchmark::State& s) { run(s, "Equate Exposure", {"1", "1"}); }
void BM_Flicker(benchmark::State& s) { run(s, "Flicker", {"1", "50"}); }
void BM_PixelDraw(benchmark::State& s) { run(s, "Pixel Draw", {"20"}); }
void BM_Shine(benchmark::State& s) { run(s, "Shine", {"0", "90"}); }
void BM_StripScreen(benchmark::State& s) {
  run(s, "Strip Screen", {"8", "0.01", "0", "0", "0", "0", "0", "255", "255", "255"});
}
void BM_Disolve(benchmark::State& s) { run(s, "Disolve", {"20", "1"}); }
void BM_DisolveBlurred(benchmark::State& s) { run(s, "Disolve Blurred", {"20", "1", "50"}); }
void BM_HighlightDifference(benchmark::State& s) { run(s, "Highlight Difference", {"20", "1"}); }
void BM_Similarity(benchmark::State& s) { run(s, "Similarity", {"20", "1"}); }
void BM_Streak(benchmark::State& s) { run(s, "Streak", {"10", "3", "0", "100", "0", "0", "0", "1"}); }
// Differs from BM_Streak only in the last field, 0 in place of 1.
void BM_StreakGrey(benchmark::State& s) { run(s, "Streak", {"10", "3", "0", "100", "0", "0", "0", "0"}); }
void BM_Halo(benchmark::State& s) { run(s, "Halo", {}); }
void BM_EmbossClassic(benchmark::State& s) { run(s, "Emboss (Classic)", {}); }
void BM_AntiAlias(benchmark::State& s) { run(s, "AntiAlias", {}); }

}  // namespace

// The product of the two lists gives four cases per function: both sizes, each with 0 and 1
// threads. Wall-clock time is used because the main thread's CPU time would miss the work of other
// threads.
#define K5_OPERATION_BENCH(fn)        \
  BENCHMARK(fn)                       \
      ->ArgsProduct({{0, 1}, {0, 1}}) \
      ->ArgNames({"size", "threads"}) \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->MinTime(0.5)

K5_OPERATION_BENCH(BM_HueAndSaturation);
K5_OPERATION_BENCH(BM_Offcolor);
K5_OPERATION_BENCH(BM_Psychedelic);
K5_OPERATION_BENCH(BM_EquateExposure);
K5_OPERATION_BENCH(BM_Flicker);
K5_OPERATION_BENCH(BM_PixelDraw);
K5_OPERATION_BENCH(BM_Shine);
K5_OPERATION_BENCH(BM_StripScreen);
K5_OPERATION_BENCH(BM_Disolve);
K5_OPERATION_BENCH(BM_DisolveBlurred);
K5_OPERATION_BENCH(BM_HighlightDifference);
K5_OPERATION_BENCH(BM_Similarity);
K5_OPERATION_BENCH(BM_Streak);
K5_OPERATION_BENCH(BM_StreakGrey);
K5_OPERATION_BENCH(BM_Halo);
K5_OPERATION_BENCH(BM_EmbossClassic);
K5_OPERATION_BENCH(BM_AntiAlias);

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since run() names its operation only by a string and
  // leaves it to runTask to carry it out.
  k5::installOperationRoutines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
