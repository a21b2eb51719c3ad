// k5img: a developer tool that reads any supported file with our readers and writes it with our
// writers or as PAM/PNM, and runs one named operation through the operation engine. Conformance tests
// and benchmarks use it; it is not a user feature.
//
//   k5img detect FILE                 the format token and description from the signature table
//   k5img info FILE                   token, width, height, depth and planes after a load
//   k5img convert IN OUT [TOKEN] [KEY=VALUE ...]
//                                     OUT.pnm / OUT.pam through our reader, or any writer by the
//                                     token (or OUT's extension); each KEY=VALUE sets that setting
//                                     before the load and the save (ljpegPrecision=16,
//                                     jpegQuality=95, pngInterlace=1, bmpFormat=OS2,
//                                     allow12bitJpeg=1, ...); KEY= removes it.
//   k5img op [--rect x1,y1,x2,y2] [--threads N] [--seed N] [--set KEY=VALUE] IN OUT NAME [FIELD...]
//                                     reads IN, runs the operation NAME once and writes the result
//                                     to OUT, as the editor runs an operation: an image user bound
//                                     with IN's image as its target and a copy as its source, one
//                                     task, the result delivered through the event queue. Each FIELD
//                                     is one NUL-ended field of the argument block, in order (none
//                                     gives no block). Options come before IN only, so "-1" is a
//                                     field.
//                                       --rect  the one rectangle the task computes, inclusive, in
//                                               the engine's coordinates (row 0 at the bottom),
//                                               clipped to the image as the engine clips; the rest
//                                               of OUT is IN
//                                       --threads  cores for the task's rows (default: all); the
//                                               bytes are the same for every count
//                                       --seed  seeds the image user's generator first (else it
//                                               starts at 1)
//                                       --set   a setting, as for convert (repeatable)
//                                     OUT's extension picks the writer as for convert: .ppm/.pnm/
//                                     .pgm give P5 for an 8-bit grey result, P6 otherwise, maxval
//                                     65535 for a 48-bit one; .pam adds opacity; .png keeps 16 bits.
//                                     Exit 0 written (an operation that computes nothing with its
//                                     fields writes IN and says so on stderr); 1 IN unreadable, the
//                                     operation out of memory, or the write failed; 2 unknown
//                                     name, bad option or no writer for OUT; 3 "operation not
//                                     available". 2 and 3 write nothing.
//   k5img op --list                   every operation name in table order, a tab, and "computes",
//                                     "no effect" (computes nothing by design) or "not available"
//
// Environment: K5IMG_PNG_THREADS sets the PNG writer's threads (1: libpng alone).

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "formats/png.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/load.h"
#include "image/operation_table.h"
#include "image/perform_task.h"

#include "image_output.h"

using namespace k5;
using namespace k5tools;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: k5img detect FILE | info FILE | convert IN OUT [TOKEN] [KEY=VALUE ...]\n"
               "       k5img op [--rect x1,y1,x2,y2] [--threads N] [--seed N] [--set KEY=VALUE] IN OUT NAME "
               "[FIELD...]\n"
               "       k5img op --list\n");
  return 2;
}

// The settings of a convert: every argument after OUT that holds a '=' (the first one may be the
// token instead). False when one has no key.
bool applySettings(ZazOptions& options, int argc, char** argv, int from) {
  for (int i = from; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "k5img: not a setting: %s\n", arg.c_str());
      return false;
    }
    std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (value.empty())
      options.del(key);
    else
      options.set(key, value);
  }
  return true;
}

// --- k5img op -------------------------------------------------------------------------------------

template <class T>
bool parseNumber(std::string_view text, T& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

const char* availability(const OperationEntry& op) {
  Plan plan = op.plan(readFields(op, ArgumentBlock()), TaskRectangle{0, 0, 0, 0, 1, 1});
  if (plan.convolves()) return "computes";
  if (!plan.callsRoutine() || routineHasNoEffect(plan.routine)) return "no effect";
  return routine(plan.routine) ? "computes" : "not available";
}

int listOperations() {
  for (const OperationEntry& op : operationTable())
    std::printf("%.*s\t%s\n", static_cast<int>(op.name.size()), op.name.data(), availability(op));
  return 0;
}

int badOption(const std::string& text) {
  std::fprintf(stderr, "k5img op: %s\n", text.c_str());
  return 2;
}

struct OpOptions {
  std::optional<TaskRectangle> rect;
  int threads = 0;
  std::optional<std::uint32_t> seed;
  std::vector<std::pair<std::string, std::string>> settings;
};

// The options before IN; returns the index of IN, or -1 after a message when one is bad.
int readOpOptions(int argc, char** argv, OpOptions& o) {
  int i = 2;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") return i + 1;
    if (arg.rfind("--", 0) != 0) return i;
    std::string name = arg, value;
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (name == "--rect" || name == "--threads" || name == "--seed" || name == "--set") {
      if (i + 1 >= argc) return badOption(name + " needs a value"), -1;
      value = argv[++i];
    }
    if (name == "--rect") {
      TaskRectangle r;
      std::vector<int> v;
      std::size_t from = 0;
      for (int k = 0; k < 4; ++k) {
        std::size_t comma = k < 3 ? value.find(',', from) : value.size();
        int n = 0;
        if (comma == std::string::npos || !parseNumber(std::string_view(value).substr(from, comma - from), n)) break;
        v.push_back(n);
        from = comma + 1;
      }
      if (v.size() != 4) return badOption("--rect wants x1,y1,x2,y2 (four integers): " + value), -1;
      r.x1 = v[0], r.y1 = v[1], r.x2 = v[2], r.y2 = v[3];
      if (r.x2 < r.x1 || r.y2 < r.y1) return badOption("--rect " + value + ": x2 is below x1 or y2 below y1"), -1;
      o.rect = r;
    } else if (name == "--threads") {
      if (!parseNumber(value, o.threads) || o.threads < 1)
        return badOption("--threads wants a whole number of at least 1: " + value), -1;
    } else if (name == "--seed") {
      long long seed = 0;
      if (!parseNumber(value, seed) || seed < INT32_MIN || seed > UINT32_MAX)
        return badOption("--seed wants a 32-bit whole number: " + value), -1;
      o.seed = static_cast<std::uint32_t>(seed);
    } else if (name == "--set") {
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return badOption("--set wants KEY=VALUE: " + value), -1;
      o.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return badOption("unknown option " + arg), -1;
    }
  }
  return i;
}

int runOperation(int argc, char** argv, ZazOptions& options, TaskCommandHandler& exec) {
  if (argc == 3 && std::string(argv[2]) == "--list") return listOperations();
  OpOptions o;
  int at = readOpOptions(argc, argv, o);
  if (at < 0) return 2;
  if (argc - at < 3) return usage();
  const std::string in = argv[at], out = argv[at + 1], name = argv[at + 2];
  const std::vector<std::string> fields(argv + at + 3, argv + argc);
  const OperationEntry* op = findOperation(name);
  if (!op) return badOption("unknown operation \"" + name + "\" (k5img op --list names them)");
  if (ArgumentBlock::fieldBytes(fields) > ArgumentBlock::kMaxBytes)
    return badOption("the fields take " + std::to_string(ArgumentBlock::fieldBytes(fields)) +
                     " bytes; an argument block holds 256");
  const ArgumentBlock block = fields.empty() ? ArgumentBlock() : ArgumentBlock::fromFields(fields);
  const auto writer = writerFor(out, "");
  if (!writer) return badOption("no writer for " + out);
  for (const auto& [key, value] : o.settings) {
    if (value.empty())
      options.del(key);
    else
      options.set(key, value);
  }

  image_keeper keeper;
  keeper.load(in, false, true);
  if (keeper.fileFormatName().empty() || keeper.width() <= 0 || keeper.height() <= 0) {
    std::fprintf(stderr, "k5img: %s: could not be read\n", in.c_str());
    return 1;
  }
  const int w = keeper.width(), h = keeper.height();
  TaskRectangle rect{0, 0, w - 1, h - 1, w, h};
  if (o.rect) {
    rect.x1 = std::max(o.rect->x1, 0);
    rect.y1 = std::max(o.rect->y1, 0);
    rect.x2 = std::min(o.rect->x2, w - 1);
    rect.y2 = std::min(o.rect->y2, h - 1);
    if (rect.x2 < rect.x1 || rect.y2 < rect.y1)
      return badOption("--rect lies wholly outside the " + std::to_string(w) + " x " + std::to_string(h) + " image");
  }

  // What the task will do, by the table the engine reads: a routine that does not exist yet is
  // refused before anything is written.
  const Plan plan = op->plan(readFields(*op, block), rect);
  if (plan.callsRoutine() && !routineHasNoEffect(plan.routine) && !routine(plan.routine)) {
    std::fprintf(stderr, "k5img op: %s: operation not available\n", name.c_str());
    return 3;
  }

  std::mutex wakeMutex;
  std::deque<std::uint64_t> wakes;
  setEventWaker([&](std::uint64_t sequence) {
    std::lock_guard<std::mutex> lock(wakeMutex);
    wakes.push_back(sequence);
  });
  TaskOutcome outcome = TaskOutcome::NothingToCompute;
  exec.setEventHandler(kEventTaskDone, [&outcome](std::unique_ptr<EventRecord> record) {
    auto* task = dynamic_cast<AsyncTaskData*>(record.get());
    if (!task) return;
    record.release();
    outcome = task->outcome;
    image_user::taskDone(std::unique_ptr<AsyncTaskData>(task));
  });

  image_keeper source;
  source.clone(keeper, true, true);
  {
    image_user user;
    // Inline, as the editor's one-shot operations run.
    user.setMultitasking(0);
    user.setThreads(o.threads);
    if (o.seed) user.random().seed(*o.seed);
    user.bind(name, &source, &keeper, block);
    user.perform(rect.x1, rect.y1, rect.x2, rect.y2);
    for (;;) {
      std::uint64_t next;
      {
        std::lock_guard<std::mutex> lock(wakeMutex);
        if (wakes.empty()) break;
        next = wakes.front();
        wakes.pop_front();
      }
      exec.eventArrived(next);
    }
  }
  setEventWaker({});

  switch (outcome) {
    case TaskOutcome::Failed:
      std::fprintf(stderr, "k5img op: %s: operation failed: not enough memory\n", name.c_str());
      return 1;
    case TaskOutcome::NotAvailable:
      std::fprintf(stderr, "k5img op: %s: operation not available\n", name.c_str());
      return 3;
    case TaskOutcome::UnknownName:
    case TaskOutcome::NothingToCompute:
      std::fprintf(stderr, "k5img op: %s computes nothing with these fields: %s is %s unchanged\n", name.c_str(),
                   out.c_str(), in.c_str());
      break;
    case TaskOutcome::Computed:
      break;
  }
  return writeImage(keeper, out, *writer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1], in = argv[2];
  ZazOptions options;
  _options = &options;
  library registry;
  _library = &registry;
  TaskCommandHandler exec;
  _exec = &exec;
  registerImageEventHandlers(exec);
  // Only the planes the file holds: no default opacity.
  _loadAddsOpacity = false;
  // The PNG writer's threads (1: libpng alone), for benchmarks that compare the two paths.
  if (const char* threads = std::getenv("K5IMG_PNG_THREADS")) setPngWriterThreads(static_cast<unsigned>(std::atoi(threads)));
  // The operations a task can run, as the program has them.
  installOperationRoutines();
  if (command == "op") return runOperation(argc, argv, options, exec);
  std::string token;
  if (command == "convert") {
    if (argc < 4) return usage();
    int settingsFrom = 4;
    if (argc > 4 && !std::strchr(argv[4], '=')) token = argv[settingsFrom++];
    if (!applySettings(options, argc, argv, settingsFrom)) return usage();
  }

  if (command == "detect") {
    std::string description;
    auto token = ffformat(in, description);
    if (!token) {
      std::printf("unknown\n");
      return 1;
    }
    std::printf("%s\t%s\n", token->c_str(), description.c_str());
    return 0;
  }

  image_keeper keeper;
  keeper.load(in, false, true);
  if (keeper.fileFormatName().empty()) {
    std::fprintf(stderr, "k5img: %s: could not be read\n", in.c_str());
    return 1;
  }

  if (command == "info") {
    int depth = keeper.raw48() ? 48 : keeper.raw24() ? 24 : 8;
    std::printf("%s %d %d %d%s%s\n", keeper.fileFormatName().c_str(), keeper.width(), keeper.height(), depth,
                keeper.alpha8() ? " alpha8" : "", keeper.alpha16() ? " alpha16" : "");
    return 0;
  }
  if (command != "convert") return usage();
  std::string out = argv[3];
  const auto writer = writerFor(out, token);
  if (!writer) {
    std::fprintf(stderr, "k5img: no writer for %s\n", out.c_str());
    return 2;
  }
  return writeImage(keeper, out, *writer);
}
