// The neighbourhood filters (convolutions, rank and morphology, statistical edges, threshold
// filters) on planes in memory, as a task runs them: the source and the working keeper are the
// task's snapshots of a 24-bit picture, so every run writes a fresh result plane. 24 MP (6000 × 4000)
// and 1 MP (1000 × 1000), on every core and on one. operations_neighbourhood.sh runs it beside the
// whole-process figures.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/random15.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{6000, 4000}, {1000, 1000}};

// Only the first benchmark of a size pays for making the picture. Later ones get the same keeper,
// which run() never hands to a task directly: it passes snapshots instead.
k5::image_keeper& picture(int size) {
  static std::map<int, k5::image_keeper*> pictures;
  auto& k = pictures[size];
  if (!k) {
    const Size s = kSizes[size];
    k = new k5::image_keeper;
    k5::Planes p;
    p.raw24 = k5::newPlane8(static_cast<std::size_t>(s.w) * s.h * 3);
    k5::Random15 random(7);
    // Independent noise in every byte means neighbouring pixels seldom agree, so the filters find
    // hardly any flat areas.
    for (auto& v : *p.raw24) v = static_cast<std::uint8_t>(random.next());
    k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, s.w - 1, s.h - 1, s.w, s.h, p, true);
  }
  return *k;
}

// Arguments: the picture (0: 24 MP, 1: 1 MP) and the threads (0 = every core).
void run(benchmark::State& state, const std::string& name, std::vector<std::string> fields) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const int w = source.width(), h = source.height();
  // Built before the loop, so turning the strings into a block is not timed. An empty list means
  // the operation takes no arguments and gets the default block.
  const k5::ArgumentBlock block = fields.empty() ? k5::ArgumentBlock() : k5::ArgumentBlock::fromFields(fields);
  for (auto _ : state) {
    // The record lives for one pass. Its snapshots are released at the end of the loop body, which
    // also falls within the measured time.
    k5::AsyncTaskData record;
    record.name = name;
    record.args = block;
    record.source = k5::taskSnapshot(source);
    record.working = k5::taskSnapshot(source);
    record.work.currentSource = record.source.get();
    record.work.working = record.working.get();
    record.work.task = record.work.result = k5::TaskRectangle{0, 0, w - 1, h - 1, w, h};
    record.work.threads = static_cast<int>(state.range(1));
    // Without this check, an operation that refused its arguments would show up as a very short
    // time.
    if (k5::runTask(record) != k5::TaskOutcome::Computed) state.SkipWithError("computed nothing");
    // Keeps the optimiser from treating the result as unused.
    benchmark::DoNotOptimize(record.working->raw24()->data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

}  // namespace

// Defines the function and registers it in one step, so no separate list is needed. Blur5 becomes
// BM_Blur5, which calls run(s, "Blur", {"5", "0"}). With nothing after the name the braces stay
// empty, and run() uses the default block. The id forms part of a function name, so it must be
// unique and a valid identifier, while the name is the string given to the task.
#define K5_NEIGHBOURHOOD_BENCH(id, name, ...)                                                  \
  void BM_##id(benchmark::State& s) { run(s, name, {__VA_ARGS__}); }                          \
  BENCHMARK(BM_##id)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"size", "threads"})->Unit(      \
      benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)

K5_NEIGHBOURHOOD_BENCH(Sharpen, "Sharpen");
K5_NEIGHBOURHOOD_BENCH(Smooth, "Smooth");
K5_NEIGHBOURHOOD_BENCH(Blur5, "Blur", "5", "0");
K5_NEIGHBOURHOOD_BENCH(Sobel, "Edge Detect (Sobel)");
// Minimum and Median are each timed with 3 and with 5 as their only field, which shows how the
// cost grows with that argument.
K5_NEIGHBOURHOOD_BENCH(Minimum3, "Minimum", "3");
K5_NEIGHBOURHOOD_BENCH(Minimum5, "Minimum", "5");
K5_NEIGHBOURHOOD_BENCH(Maximum3, "Maximum", "3");
K5_NEIGHBOURHOOD_BENCH(Median3, "Median", "3");
K5_NEIGHBOURHOOD_BENCH(Median5, "Median", "5");
K5_NEIGHBOURHOOD_BENCH(Opening3, "Opening", "3");
K5_NEIGHBOURHOOD_BENCH(Closing3, "Closing", "3");
// The fields are passed on in the order written here, so 128 comes first and 3 second.
K5_NEIGHBOURHOOD_BENCH(Erode, "Erode", "128", "3");
K5_NEIGHBOURHOOD_BENCH(SpatialCrack, "Spatial Crack", "3", "60", "1");
K5_NEIGHBOURHOOD_BENCH(Soften, "Soften");
K5_NEIGHBOURHOOD_BENCH(Variance3, "Edge Detect (Variance)", "3", "0.01");
K5_NEIGHBOURHOOD_BENCH(Range3, "Edge Detect (Range)", "3");
K5_NEIGHBOURHOOD_BENCH(Ledge3, "Edge Detect (Ledge)", "3");
K5_NEIGHBOURHOOD_BENCH(Homogenity3, "Edge Detect (Homogenity)", "3");
K5_NEIGHBOURHOOD_BENCH(Enhance, "Enhance", "20");
K5_NEIGHBOURHOOD_BENCH(Diffuse, "Diffuse", "20");
K5_NEIGHBOURHOOD_BENCH(Proximity, "Proximity");
K5_NEIGHBOURHOOD_BENCH(EmphasisBody, "Emphasis Body");

int main(int argc, char** argv) {
  // The registrations above have already run by now, but they only note the functions. The
  // operations are first needed in RunSpecifiedBenchmarks, so installing them here is early
  // enough.
  k5::installOperationRoutines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
