// The routines of the point tone, histogram, mirror and quarter-turn operations on planes in memory,
// as a task runs them: the source and the working keeper are the task's snapshots of a 24-bit
// picture, so every run writes a fresh result plane. 24 MP (6000 × 4000) and 1 MP (1000 × 1000), on
// every core and on one. operations_frame.sh runs it beside the whole-process figures.

#include <benchmark/benchmark.h>

#include <map>

#include "core/random15.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"

namespace {

struct Size {
  int w, h;
};
// range(0) selects the entry, so reordering the table changes what "size:0" means in the reports.
constexpr Size kSizes[] = {{6000, 4000}, {1000, 1000}};

// The map holds plain pointers that are never deleted, so a returned reference stays valid for the
// whole process. A second call with the same index returns the same keeper without filling it
// again.
k5::image_keeper& picture(int size) {
  static std::map<int, k5::image_keeper*> pictures;
  auto& k = pictures[size];
  if (!k) {
    const Size s = kSizes[size];
    k = new k5::image_keeper;
    k5::Planes p;
    // Three bytes per pixel: 72,000,000 for the large picture, 3,000,000 for the small one. The
    // cast comes first so that the product is computed as size_t.
    p.raw24 = k5::newPlane8(static_cast<std::size_t>(s.w) * s.h * 3);
    k5::Random15 random(7);
    // The cast keeps the low 8 bits of each number, so all three channels are noise with no
    // gradient. The fixed seed gives the same bytes in each process.
    for (auto& v : *p.raw24) v = static_cast<std::uint8_t>(random.next());
    k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, s.w - 1, s.h - 1, s.w, s.h, p, true);
  }
  return *k;
}

// Arguments: the picture (0: 24 MP, 1: 1 MP) and the threads (0 = every core).
void run(benchmark::State& state, const char* name, k5::ArgumentBlock block) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const int w = source.width(), h = source.height();
  for (auto _ : state) {
    k5::AsyncTaskData record;
    record.name = name;
    record.args = block;
    record.source = k5::taskSnapshot(source);
    record.working = k5::taskSnapshot(source);
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    // The corners are inclusive, hence w - 1 and h - 1. For the small picture this is {0, 0, 999,
    // 999, 1000, 1000}, the whole plane for both task and result.
    record.work.task = record.work.result = k5::TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = static_cast<int>(state.range(1));
    if (k5::runTask(record) != k5::TaskOutcome::Computed) state.SkipWithError("computed nothing");
    // Reads the plane through the working keeper, so an operation timed here must leave a 24-bit
    // plane there when it is done.
    benchmark::DoNotOptimize(record.working->raw24()->data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_Negate(benchmark::State& s) { run(s, "Negate", k5::ArgumentBlock()); }
void BM_Mirror(benchmark::State& s) { run(s, "Mirror", k5::ArgumentBlock::fromFields({"1"})); }
// The same operation as BM_Mirror with field 0 in place of 1, so that both settings are timed.
void BM_MirrorRows(benchmark::State& s) { run(s, "Mirror", k5::ArgumentBlock::fromFields({"0"})); }
void BM_Rotate90(benchmark::State& s) { run(s, "Rotate90", k5::ArgumentBlock::fromFields({"1"})); }
void BM_HistogramEqualization(benchmark::State& s) {
  run(s, "Histogram Equalization", k5::ArgumentBlock::fromFields({"0", "255"}));
}
void BM_Equalize(benchmark::State& s) { run(s, "Equalize", k5::ArgumentBlock()); }
void BM_Grayscale(benchmark::State& s) { run(s, "Grayscale", k5::ArgumentBlock()); }
void BM_Threshold(benchmark::State& s) { run(s, "Threshold", k5::ArgumentBlock::fromFields({"128"})); }
void BM_Brightness(benchmark::State& s) { run(s, "Brightness", k5::ArgumentBlock::fromFields({"20"})); }
void BM_Contrast(benchmark::State& s) { run(s, "Contrast", k5::ArgumentBlock::fromFields({"30"})); }
void BM_Gamma(benchmark::State& s) { run(s, "Gamma Adjustment", k5::ArgumentBlock::fromFields({"2.2"})); }

}  // namespace

// A case repeats until it has taken at least half a second, so the small picture goes through more
// passes than the large one at the same speed per pixel.
#define K5_OPERATION_BENCH(fn)        \
  BENCHMARK(fn)                       \
      ->ArgsProduct({{0, 1}, {0, 1}}) \
      ->ArgNames({"size", "threads"}) \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->MinTime(0.5)

// A function is timed only if it is registered here. BENCHMARK does that during static
// initialisation, before main starts, and reports the case under the function's name.
K5_OPERATION_BENCH(BM_Negate);
K5_OPERATION_BENCH(BM_Mirror);
K5_OPERATION_BENCH(BM_MirrorRows);
K5_OPERATION_BENCH(BM_Rotate90);
K5_OPERATION_BENCH(BM_HistogramEqualization);
K5_OPERATION_BENCH(BM_Equalize);
K5_OPERATION_BENCH(BM_Grayscale);
K5_OPERATION_BENCH(BM_Threshold);
K5_OPERATION_BENCH(BM_Brightness);
K5_OPERATION_BENCH(BM_Contrast);
K5_OPERATION_BENCH(BM_Gamma);

int main(int argc, char** argv) {
  k5::installOperationRoutines();
  // Takes the library's own flags, such as a filter, out of argv, which is why argc is passed by
  // address.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
