// k5script: runs script files without a display, each as the script window's Execute would run it
// on a script thread of its own, all files at once. A developer aid for trying scripts and for the
// benchmarks; not a user feature.
//
//   k5script [KEY=VALUE ...] FILE ...
//   k5script --windows [KEY=VALUE ...] [--at MS stop|pause|resume]... [--times] FILE ...
//   k5script --windows --resave OUT FILE
//   k5script --windows --bare-calls N
//
// Each KEY=VALUE sets that setting for the runs (scriptMaxLoop=-1 lifts the loop limit); no
// settings file is read. Every status text a script sets (ScriptWindow.print and the like) is
// written to stdout as one line, prefixed "N: " with several files; the status line starts as
// "Executing program...". A run ends with the line "Execution complete." or "Execution failed.",
// the latter with the error text on stderr as the script error window would show it.
//
// No window exists here: EditorWindow finds none, `new EditorWindow` fails with "0 Windows cannot
// be opened here.", and `delete` finds nothing to close.
//
// Exit status: 0 when every run completed, 1 when one failed, 2 when a file could not be read.
//
// With --windows the files run in the program's own script windows instead, offscreen, over the
// program's main window: EditorWindow, `new` and the operation windows work as in the program.
// Settings come only from KEY=VALUE. Each FILE is loaded into a script window of its own (File >
// Load...), then all are Executed at once; every status text from Execute on is printed as a line
// ("N: " in front with several files) and the error window's text goes to stderr. --at MS ACTION
// stops, pauses or resumes the first window's run MS milliseconds after Execute; --times writes
// "run_ms" (Execute to the last end) to stderr. Exit 0 when every run completed, 1 when one failed,
// 2 when a file could not be loaded, 3 when a run was stopped, 5 when a stopped run's thread had not
// ended 5 s later. --resave OUT FILE loads FILE and saves it as OUT (File > Save As...), running
// nothing: exit 0, or 1 with the message on stderr. --bare-calls N times N calls posted from a
// worker to the presentation thread and back, one at a time ("bare_call_us", the benchmark's
// yardstick).

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "platform/os/threads.h"
#include "script/broker.h"
#include "script/keeper_rows.h"
#include "script/methods.h"
#include "script/program.h"

#include "k5script_windows.h"

using namespace k5;

namespace {

std::mutex outputLock;

}  // namespace

void writeLines(std::FILE* stream, const std::string& prefix, const std::string& text, bool flush) {
  std::lock_guard<std::mutex> lock(outputLock);
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += prefix;
    out.append(text, start, end - start);
    out += '\n';
    start = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), stream);
  if (flush) std::fflush(stream);
}

namespace {

// The status line of a script window, on the console.
class ConsoleOutput : public ScriptOutput {
 public:
  explicit ConsoleOutput(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string statusText() const override { return text_; }
  void setStatusText(const std::string& text) override {
    text_ = text;
    writeLines(stdout, prefix_, text);
  }
  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  std::string text_ = "Executing program...";
};

struct Run {
  std::unique_ptr<ZazProgram> program;
  std::unique_ptr<ConsoleOutput> output;
  DirectBroker broker;
  ScriptRunState state;
  int exitCode = 0;
};

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  text = all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--windows") return runScriptWindows(argc, argv);
  ZazOptions options;
  _options = &options;
  library registry;
  _library = &registry;
  installImageKeeperRows();

  int first = 1;
  for (; first < argc; ++first) {
    std::string arg = argv[first];
    std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) break;
    std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (value.empty())
      options.del(key);
    else
      options.set(key, value);
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: k5script [KEY=VALUE ...] FILE ...\n");
    return 2;
  }

  std::vector<std::string> sources;
  for (int i = first; i < argc; ++i) {
    std::string text;
    if (!readFile(argv[i], text)) {
      std::fprintf(stderr, "k5script: cannot read %s\n", argv[i]);
      return 2;
    }
    sources.push_back(std::move(text));
  }

  const bool several = sources.size() > 1;
  std::vector<std::unique_ptr<Run>> runs;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto run = std::make_unique<Run>();
    run->output = std::make_unique<ConsoleOutput>(several ? std::to_string(i + 1) + ": " : "");
    run->program = std::make_unique<ZazProgram>(sources[i]);
    run->program->owner = run->output.get();
    run->program->setBroker(&run->broker);
    run->program->setRunControl(&run->state);
    runs.push_back(std::move(run));
  }

  std::mutex doneLock;
  std::condition_variable doneSignal;
  std::size_t running = runs.size();
  auto finished = [&] {
    std::lock_guard<std::mutex> lock(doneLock);
    --running;
    doneSignal.notify_all();
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run* run = runs[i].get();
    auto body = [run, finished, taskId = static_cast<std::int32_t>(i + 1)] {
      std::string result = run->program->runCode(taskId);
      const std::string& prefix = run->output->prefix();
      if (result == "done") {
        writeLines(stdout, prefix, "Execution complete.");
      } else {
        writeLines(stdout, prefix, "Execution failed.");
        writeLines(stderr, prefix, result);
        run->exitCode = 1;
      }
      finished();
    };
    if (!pf::startThread("script", ZazProgram::kScriptThreadStack, body)) {
      writeLines(stderr, run->output->prefix(), "The script thread could not be started.");
      run->exitCode = 1;
      finished();
    }
  }
  {
    std::unique_lock<std::mutex> lock(doneLock);
    doneSignal.wait(lock, [&] { return running == 0; });
  }
  int exitCode = 0;
  for (const auto& run : runs) exitCode = std::max(exitCode, run->exitCode);
  _library = nullptr;
  _options = nullptr;
  return exitCode;
}
