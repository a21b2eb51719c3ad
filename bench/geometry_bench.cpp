// The displacement, texture and painterly routines in memory, as a task runs them: the first run of
// a lens or wave effect (its maps built, then applied), the apply alone on maps already built, a
// 100 × 100 rerun on them (the first one sorting the maps by key row, and the later ones), and the
// texture and painterly effects. 24 MP (6000 × 4000) and 1 MP (1000 × 1000), on every core and on one.
// geometry_vs_tools.sh runs it beside the whole-process figures.
//
//   geometry_bench [benchmark options]
//   geometry_bench map W H OUT NAME [FIELD...]
//       writes the maps NAME builds on a W × H picture as vips reads a map image: float32 x, y for
//       every pixel, rows from the top; a pixel without a source names itself.

#include <benchmark/benchmark.h>

#include <any>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/random15.h"
#include "image/image_keeper.h"
#include "image/perform_task.h"
#include "operations/displacement.h"
#include "operations/routines.h"

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{6000, 4000}, {1000, 1000}};

// Smooth rows with noise on top, like the script's photo-like picture.
k5::image_keeper* makePicture(int w, int h) {
  auto* k = new k5::image_keeper;
  k5::Planes p;
  p.raw24 = k5::newPlane8(static_cast<std::size_t>(w) * h * 3);
  k5::Random15 random(7);
  std::uint8_t* s = p.raw24->data();
  for (int y = 0; y < h; ++y) {
    const int base = y * 255 / (h > 1 ? h - 1 : 1);
    for (int x = 0; x < w * 3; ++x) *s++ = static_cast<std::uint8_t>((random.next() & 255) / 4 + base * 3 / 4);
  }
  k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

k5::image_keeper& picture(int size) {
  static std::map<int, k5::image_keeper*> pictures;
  auto& k = pictures[size];
  if (!k) k = makePicture(kSizes[size].w, kSizes[size].h);
  return *k;
}

// One task as the engine runs it, with the cache slots given (and left as the task leaves them). The
// working keeper shares the source's planes, as at an image user's run: the task copies a plane
// before it writes it. With a working keeper of its own given, the task writes that one in place.
k5::TaskOutcome runOnce(const char* name, const k5::ArgumentBlock& block, k5::image_keeper& source,
                        const k5::TaskRectangle& rect, int threads, int interpolation, std::array<std::any, 3>& caches,
                        std::unique_ptr<k5::image_keeper> working = nullptr) {
  k5::AsyncTaskData record;
  record.name = name;
  record.args = block;
  record.source = k5::taskSnapshot(source);
  record.working = working ? std::move(working) : k5::taskSnapshot(source);
  record.work.currentSource = record.source.get();
  record.work.working = record.working.get();
  record.work.task = record.work.result = rect;
  record.work.threads = threads;
  record.work.interpolation = interpolation;
  record.work.caches = std::move(caches);
  const k5::TaskOutcome outcome = k5::runTask(record);
  benchmark::DoNotOptimize(record.working.get());
  caches = std::move(record.work.caches);
  return outcome;
}

k5::TaskRectangle wholeOf(const k5::image_keeper& k) {
  return k5::TaskRectangle{0, 0, k.width() - 1, k.height() - 1, k.width(), k.height()};
}

// Arguments: the picture (0: 24 MP, 1: 1 MP) and the threads (0 = every core).
void firstRun(benchmark::State& state, const char* name, std::vector<std::string> fields) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const k5::ArgumentBlock block = k5::ArgumentBlock::fromFields(fields);
  for (auto _ : state) {
    std::array<std::any, 3> caches;
    if (runOnce(name, block, source, wholeOf(source), static_cast<int>(state.range(1)), 2, caches) !=
        k5::TaskOutcome::Computed)
      state.SkipWithError("computed nothing");
  }
  state.SetItemsProcessed(state.iterations() * source.width() * source.height());
}

// The run over the whole image on maps already built.
void applyAlone(benchmark::State& state, const char* name, std::vector<std::string> fields, int interpolation) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const k5::ArgumentBlock block = k5::ArgumentBlock::fromFields(fields);
  std::array<std::any, 3> caches;
  runOnce(name, block, source, wholeOf(source), 0, interpolation, caches);
  for (auto _ : state) runOnce(name, block, source, wholeOf(source), static_cast<int>(state.range(1)), interpolation, caches);
  state.SetItemsProcessed(state.iterations() * source.width() * source.height());
}

// A 100 × 100 change in the middle of the picture, on maps already built; first: every run starts
// from maps not yet sorted by key row; inPlace: the working plane is the task's alone, so the run
// costs only what the maps select (an image user's task first copies the plane it shares).
void rerun(benchmark::State& state, const char* name, std::vector<std::string> fields, bool first, bool inPlace = false) {
  k5::image_keeper& source = picture(static_cast<int>(state.range(0)));
  const k5::ArgumentBlock block = k5::ArgumentBlock::fromFields(fields);
  const int w = source.width(), h = source.height();
  const k5::TaskRectangle part{w / 2 - 50, h / 2 - 50, w / 2 + 49, h / 2 + 49, w, h};
  std::array<std::any, 3> caches;
  runOnce(name, block, source, wholeOf(source), 0, 2, caches);
  runOnce(name, block, source, part, 0, 2, caches);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      auto& index = *std::any_cast<std::shared_ptr<k5::FxMap>>(caches[0]);
      index.keyRowStart.clear();
      index.byKeyRow.clear();
      state.ResumeTiming();
    }
    std::unique_ptr<k5::image_keeper> working;
    if (inPlace) {
      state.PauseTiming();
      working = std::make_unique<k5::image_keeper>();
      k5::Planes p;
      p.raw24 = k5::copyPlane(source.raw24());
      working->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
      state.ResumeTiming();
    }
    runOnce(name, block, source, part, static_cast<int>(state.range(1)), 2, caches, std::move(working));
  }
}

void BM_Swirl(benchmark::State& s) { firstRun(s, "Swirl", {"90", "3000", "2000"}); }
void BM_Bump(benchmark::State& s) { firstRun(s, "Bump", {"50", "3000", "2000"}); }
void BM_Pinch(benchmark::State& s) { firstRun(s, "Pinch", {"50", "3000", "2000", "0"}); }
void BM_Spiral(benchmark::State& s) { firstRun(s, "Spiral", {"3000", "2000", "1", "1", "1", "1"}); }
void BM_Waves(benchmark::State& s) { firstRun(s, "Waves", {"3000", "2000", "1", "10", "10", "0", "0", "0", "0"}); }
void BM_SwirlApply(benchmark::State& s) { applyAlone(s, "Swirl", {"90", "3000", "2000"}, 2); }
void BM_SwirlApplyNearest(benchmark::State& s) { applyAlone(s, "Swirl", {"90", "3000", "2000"}, 1); }
void BM_SpiralApply(benchmark::State& s) { applyAlone(s, "Spiral", {"3000", "2000", "1", "1", "1", "1"}, 2); }
void BM_SwirlRerun100(benchmark::State& s) { rerun(s, "Swirl", {"90", "3000", "2000"}, false); }
void BM_SwirlFirstRerun100(benchmark::State& s) { rerun(s, "Swirl", {"90", "3000", "2000"}, true); }
void BM_SwirlRerun100Maps(benchmark::State& s) { rerun(s, "Swirl", {"90", "3000", "2000"}, false, true); }
void BM_Anamorph(benchmark::State& s) { firstRun(s, "Anamorph", {"1000", "60", "0", "1"}); }
void BM_KoolKoi(benchmark::State& s) { firstRun(s, "Kool Koi", {"35"}); }
void BM_Picasso(benchmark::State& s) { firstRun(s, "Picasso", {"10", "10", "5"}); }
void BM_Oilyfy(benchmark::State& s) { firstRun(s, "Oilyfy", {"5"}); }
void BM_MotionBlur8(benchmark::State& s) { firstRun(s, "Motion Blur", {"8", "0", "1", "1", "4"}); }
void BM_MotionBlur20(benchmark::State& s) { firstRun(s, "Motion Blur", {"-20", "-20", "1", "1", "4"}); }

// Writes the maps as vips's map image (see the head of the file).
int writeMap(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: geometry_bench map W H OUT NAME [FIELD...]\n");
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  if (w <= 0 || h <= 0) return 2;
  std::unique_ptr<k5::image_keeper> source(makePicture(w, h));
  std::vector<std::string> fields(argv + 6, argv + argc);
  std::array<std::any, 3> caches;
  if (runOnce(argv[5], k5::ArgumentBlock::fromFields(fields), *source, wholeOf(*source), 0, 1, caches) !=
      k5::TaskOutcome::Computed)
    return 1;
  k5::OperationTask t;
  t.task = wholeOf(*source);
  t.caches = caches;
  const k5::FxMaps m = k5::fxMaps(t);
  if (!m) return 1;
  std::FILE* out = std::fopen(argv[4], "wb");
  if (!out) return 1;
  std::vector<float> row(static_cast<std::size_t>(w) * 2);
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    for (int x = 0; x < w; ++x) {
      const std::int32_t s = m.index[static_cast<std::size_t>(y) * w + x];
      row[static_cast<std::size_t>(x) * 2] = static_cast<float>(s < 0 ? x : s % w);
      row[static_cast<std::size_t>(x) * 2 + 1] = static_cast<float>(s < 0 ? r : h - 1 - s / w);
    }
    if (std::fwrite(row.data(), sizeof(float), row.size(), out) != row.size()) return std::fclose(out), 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

#define K5_GEOMETRY_BENCH(fn)         \
  BENCHMARK(fn)                       \
      ->ArgsProduct({{0, 1}, {0, 1}}) \
      ->ArgNames({"size", "threads"}) \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()

K5_GEOMETRY_BENCH(BM_Swirl);
K5_GEOMETRY_BENCH(BM_Bump);
K5_GEOMETRY_BENCH(BM_Pinch);
K5_GEOMETRY_BENCH(BM_Spiral);
K5_GEOMETRY_BENCH(BM_Waves);
K5_GEOMETRY_BENCH(BM_SwirlApply);
K5_GEOMETRY_BENCH(BM_SwirlApplyNearest);
K5_GEOMETRY_BENCH(BM_SpiralApply);
K5_GEOMETRY_BENCH(BM_SwirlRerun100);
K5_GEOMETRY_BENCH(BM_SwirlFirstRerun100);
K5_GEOMETRY_BENCH(BM_SwirlRerun100Maps);
K5_GEOMETRY_BENCH(BM_Anamorph);
K5_GEOMETRY_BENCH(BM_KoolKoi);
K5_GEOMETRY_BENCH(BM_Picasso);
K5_GEOMETRY_BENCH(BM_Oilyfy);
K5_GEOMETRY_BENCH(BM_MotionBlur8);
K5_GEOMETRY_BENCH(BM_MotionBlur20);

int main(int argc, char** argv) {
  k5::installOperationRoutines();
  if (argc > 1 && std::strcmp(argv[1], "map") == 0) return writeMap(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
