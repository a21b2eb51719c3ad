// The trigonometric, tiled, walk and stroke, and sketched line patterns in memory, as a task runs
// them: the source and the working keeper are the task's snapshots of a black 24-bit picture, so
// every run makes a fresh result plane. 24 MP (6000 × 4000) and 1 MP (1000 × 1000), on every core and
// on one. field_patterns_vs_tools.sh runs it beside the whole-process figures; each pattern's fields
// are those of the script's cases.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "image/image_keeper.h"
#include "image/perform_task.h"
#include "operations/routines.h"

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{6000, 4000}, {1000, 1000}};

k5::image_keeper& picture(int size) {
  static std::map<int, k5::image_keeper*> pictures;
  auto& k = pictures[size];
  if (!k) {
    const Size s = kSizes[size];
    k = new k5::image_keeper;
    k5::Planes p;
    p.raw24 = k5::newPlane8(static_cast<std::size_t>(s.w) * s.h * 3);
    k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, s.w - 1, s.h - 1, s.w, s.h, p, true);
  }
  return *k;
}

// Arguments: the picture (0: 24 MP, 1: 1 MP) and the threads (0 = every core).
void run(benchmark::State& state, const char* name, std::vector<std::string> fields) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const k5::ArgumentBlock block = k5::ArgumentBlock::fromFields(fields);
  const int w = source.width(), h = source.height();
  for (auto _ : state) {
    k5::AsyncTaskData record;
    record.name = name;
    record.args = block;
    record.source = k5::taskSnapshot(source);
    record.working = k5::taskSnapshot(source);
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    record.work.task = record.work.result = k5::TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = static_cast<int>(state.range(1));
    if (k5::runTask(record) != k5::TaskOutcome::Computed) state.SkipWithError("computed nothing");
    benchmark::DoNotOptimize(record.working->raw24()->data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_Foil(benchmark::State& s) { run(s, "Foil Pattern", {"1", "0", "0", "0", "0", "255", "200", "100"}); }
void BM_Foil2(benchmark::State& s) { run(s, "Foil Pattern", {"1", "0", "0", "0", "1", "255", "200", "100", "0", "0", "255"}); }
void BM_Cushions(benchmark::State& s) { run(s, "Foil Pattern", {"1", "0", "0", "0", "2", "255", "200", "100"}); }
void BM_Moire(benchmark::State& s) { run(s, "Moire Pattern", {"1", "0", "0", "0", "0", "0", "0"}); }
void BM_DoubleBars(benchmark::State& s) { run(s, "Double Bars Pattern", {"1", "0", "0", "0", "255", "255", "0"}); }
void BM_SineRows(benchmark::State& s) { run(s, "Sine Wave Pattern", {"1", "0", "0", "0", "1", "1", "3", "255", "255", "255", "3", "0.2", "5", "0.1"}); }
void BM_SineColumns(benchmark::State& s) { run(s, "Sine Wave Pattern", {"1", "0", "0", "0", "0", "1", "3", "255", "255", "255", "3", "0.2", "5", "0.1"}); }
void BM_Parquet(benchmark::State& s) { run(s, "Parquet Pattern", {"1", "0", "0", "0", "200", "150", "100", "90", "60", "30", "180", "120", "80", "70", "40", "20", "0", "0.1", "0.05", "0.07", "1"}); }
void BM_Weave(benchmark::State& s) { run(s, "Weave Pattern", {"1", "0", "0", "0", "255", "0", "0", "0", "0", "255"}); }
void BM_Grid(benchmark::State& s) { run(s, "Grid Pattern", {"1", "0", "0", "0", "10", "4", "50", "1", "255", "255", "255", "40", "40", "40"}); }
void BM_Sand(benchmark::State& s) { run(s, "Sand Pattern", {"1", "0", "0", "0", "0", "0", "0", "0", "255", "220", "160"}); }
void BM_Bars(benchmark::State& s) { run(s, "Bars Pattern", {"1", "0", "0", "0", "Horizontal", "100", "255", "255", "255"}); }
void BM_Strands(benchmark::State& s) { run(s, "Strands Pattern", {"1", "0", "0", "0", "255", "200", "100"}); }
void BM_Strings(benchmark::State& s) { run(s, "Strings Pattern", {"1", "0", "0", "0", "2000", "50", "200", "-10", "10", "5", "255", "255", "255", "0", "0", "0", "20", "20", "20"}); }
void BM_Waves(benchmark::State& s) { run(s, "Waves Pattern", {"1", "0", "0", "0"}); }
void BM_Scales(benchmark::State& s) { run(s, "Scales Pattern", {"1", "0", "0", "0"}); }

}  // namespace

#define K5_PATTERN_BENCH(fn)          \
  BENCHMARK(fn)                       \
      ->ArgsProduct({{0, 1}, {0, 1}}) \
      ->ArgNames({"size", "threads"}) \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->MinTime(0.5)

K5_PATTERN_BENCH(BM_Foil);
K5_PATTERN_BENCH(BM_Foil2);
K5_PATTERN_BENCH(BM_Cushions);
K5_PATTERN_BENCH(BM_Moire);
K5_PATTERN_BENCH(BM_DoubleBars);
K5_PATTERN_BENCH(BM_SineRows);
K5_PATTERN_BENCH(BM_SineColumns);
K5_PATTERN_BENCH(BM_Parquet);
K5_PATTERN_BENCH(BM_Weave);
K5_PATTERN_BENCH(BM_Grid);
K5_PATTERN_BENCH(BM_Sand);
K5_PATTERN_BENCH(BM_Bars);
K5_PATTERN_BENCH(BM_Strands);
K5_PATTERN_BENCH(BM_Strings);
K5_PATTERN_BENCH(BM_Waves);
K5_PATTERN_BENCH(BM_Scales);

int main(int argc, char** argv) {
  k5::installOperationRoutines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
