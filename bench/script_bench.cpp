// The interpreter's inner loop: runCode on the loop that bench/script_vs_tools.sh times through
// k5script beside python3 and dash, with the heap allocations a pass makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/options.h"
#include "script/broker.h"
#include "script/methods.h"
#include "script/program.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The compiler sees malloc behind new and free behind delete and cannot tell they are a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

class QuietOutput : public k5::ScriptOutput {
 public:
  std::string statusText() const override { return text; }
  void setStatusText(const std::string& t) override { text = t; }
  std::string text;
};

std::string loopText(long passes) {
  return "while (i < " + std::to_string(passes) +
         ") { i = i + 1; s = (s + i * 7) % 1000003; m = Math.max(s, m); }\nScriptWindow.print(m);";
}

std::string runOnce(long passes) {
  QuietOutput output;
  k5::DirectBroker broker;
  k5::ZazProgram program(loopText(passes));
  program.owner = &output;
  program.setBroker(&broker);
  std::string result = program.runCode(1);
  return result == "done" ? output.text : result;
}

void BM_ScriptLoop(benchmark::State& state) {
  k5::ZazOptions options;
  options.set("scriptMaxLoop", -1L);
  k5::_options = &options;
  const long passes = state.range(0);
  std::string printed;
  for (auto _ : state) printed = runOnce(passes);
  if (passes == 1000000 && printed != "1000002") state.SkipWithError(("printed " + printed).c_str());
  // What a run allocates beyond its passes (the program, its tokens, one pass's temporaries) is the
  // same for any number of passes; the difference between two lengths is what the passes allocate.
  long before = allocations.load();
  runOnce(1000);
  long shortRun = allocations.load() - before;
  before = allocations.load();
  runOnce(2000);
  long longRun = allocations.load() - before;
  state.counters["allocations per pass"] = static_cast<double>(longRun - shortRun) / 1000.0;
  state.counters["passes per second"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsIterationInvariantRate);
  k5::_options = nullptr;
}
BENCHMARK(BM_ScriptLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
