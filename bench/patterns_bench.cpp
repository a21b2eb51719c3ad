// The procedural patterns in memory, as a task runs them: the source and the working keeper are the
// task's snapshots of a black 24-bit picture, so every run makes a fresh result plane (the patterns
// that draw over the picture copy it first). 24 MP (6000 × 4000) and 1 MP (1000 × 1000), on every
// core and on one. patterns_vs_tools.sh runs it beside the whole-process figures; each pattern's
// fields are those of the script's cases.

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

void BM_Stars(benchmark::State& s) { run(s, "Stars Pattern", {"1", "0", "0", "0", "25", "1", "0", "0", "0"}); }
void BM_Pulsars(benchmark::State& s) {
  run(s, "Pulsars Pattern", {"1", "0", "0", "0", "100", "9", "1", "0", "0", "0", "1"});
}
void BM_RadialStars(benchmark::State& s) {
  run(s, "Radial Stars Pattern", {"1", "0", "0", "0", "50", "12", "1", "0", "5", "50", "3"});
}
void BM_SpheresLighten(benchmark::State& s) {
  run(s, "Spheres Pattern", {"1", "0", "0", "0", "100", "9", "12", "2", "1", "100"});
}
void BM_SpheresBlend(benchmark::State& s) {
  run(s, "Spheres Pattern", {"1", "0", "0", "0", "100", "9", "12", "2", "0", "50"});
}
void BM_Loops(benchmark::State& s) { run(s, "Loops Pattern", {"1", "0", "0", "0", "50", "10", "2", "80"}); }
void BM_Rings(benchmark::State& s) { run(s, "Rings Pattern", {"1", "0", "0", "0", "50", "10", "20", "30", "3"}); }
void BM_OpcStars(benchmark::State& s) { run(s, "OPC Stars Pattern", {"1", "0", "0", "0", "10", "10", "50"}); }
void BM_RodsColoured(benchmark::State& s) {
  run(s, "Rods Pattern", {"1", "0", "0", "0", "16", "16", "50", "10", "0"});
}
void BM_RodsWhite(benchmark::State& s) { run(s, "Rods Pattern", {"1", "0", "0", "0", "16", "16", "50", "10", "1"}); }

}  // namespace

#define K5_PATTERN_BENCH(fn)          \
  BENCHMARK(fn)                       \
      ->ArgsProduct({{0, 1}, {0, 1}}) \
      ->ArgNames({"size", "threads"}) \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->MinTime(0.5)

K5_PATTERN_BENCH(BM_Stars);
K5_PATTERN_BENCH(BM_Pulsars);
K5_PATTERN_BENCH(BM_RadialStars);
K5_PATTERN_BENCH(BM_SpheresLighten);
K5_PATTERN_BENCH(BM_SpheresBlend);
K5_PATTERN_BENCH(BM_Loops);
K5_PATTERN_BENCH(BM_Rings);
K5_PATTERN_BENCH(BM_OpcStars);
K5_PATTERN_BENCH(BM_RodsColoured);
K5_PATTERN_BENCH(BM_RodsWhite);

int main(int argc, char** argv) {
  k5::installOperationRoutines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
