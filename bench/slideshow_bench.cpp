// slideshow_bench: a slideshow of large pictures as the user waits for it, on whatever platform Qt is
// given (offscreen when none; QT_QPA_PLATFORM=xcb under Xvfb). slideshow.sh runs it offscreen and
// under Xvfb, free and on one core.
//
//   1. A step by hand whose entry was loaded ahead: from the press until the view has painted the
//      new picture. Goal: <= 16 ms.
//   2. A step to an entry not loaded ahead (a click on the list): from the click until painted,
//      beside the whole process `k5img info` of the same file (start, read, decode, exit). Goals:
//      <= 1.1 x k5img info, and <= 16 ms beyond the file's own decode (the readers on the calling
//      thread, timed alone beforehand).
//   3. Playing at delay 1 (the ticker's 40 ms driven by a timer): the longest a call posted to the
//      presentation thread waited (a 2 ms probe), and how many steps took the entry loaded ahead.
//      Goal: <= 16 ms.
//   4. The process's peak memory over the run. Goal: <= three pictures (w x h x 3) + 60 MB.
//
//   slideshow_bench K5IMG FILE...   (at least three files of one size)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/master.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "core/ticker.h"
#include "database/file_list.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/loop.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"
#include "publish/slideshow_steps.h"
#include "publish/windows/slideshow_window.h"

#include "run_probes.h"

extern char** environ;

using namespace k5;
using probes::Clock;
using probes::msSince;
using probes::statusField;

namespace {

bool allMet = true;

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double largest(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

const char* verdict(bool met) {
  allMet = allMet && met;
  return met ? "ok" : "MISSED";
}

// The whole process `k5img info FILE`, its output thrown away.
double k5imgInfoMs(const std::string& k5img, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args{const_cast<char*>(k5img.c_str()), const_cast<char*>("info"), const_cast<char*>(file.c_str()),
                          nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  double ms = -1;
  if (posix_spawn(&pid, k5img.c_str(), &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ms = msSince(start);
  }
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

double decodeMs(const std::string& file, int* width, int* height) {
  AsyncLoadData r;
  r.name = r.askedForName = file;
  r.sync = true;
  r.addOpacity = false;
  const auto start = Clock::now();
  if (decodeImageFile(r)) return -1;
  const double ms = msSince(start);
  *width = r.width;
  *height = r.height;
  return ms;
}

// The longest wait of a call posted to the presentation thread every 2 ms, and the peak memory.
struct Probe {
  std::atomic<bool> stop{false};
  std::atomic<long long> maxStallUs{0};
  std::thread thread;
  void start() {
    maxStallUs = 0;
    stop = false;
    thread = std::thread([this] {
      while (!stop) {
        const auto posted = Clock::now();
        pf::post([this, posted] {
          const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
          long long seen = maxStallUs.load();
          while (us > seen && !maxStallUs.compare_exchange_weak(seen, us)) {
          }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  double end() {
    stop = true;
    if (thread.joinable()) thread.join();
    return static_cast<double>(maxStallUs) / 1000.0;
  }
};

int run(const std::string& k5img, const std::vector<std::string>& files) {
  ZazOptions options;
  _options = &options;
  options.setInt("multitasking", 1);
  TaskCommandHandler exec;
  _exec = &exec;
  registerImageEventHandlers(exec);
  ZazTicker ticker{ZazTicker::Drive::Manual};
  _ticker = &ticker;
  forsoka status;

  const std::size_t n = files.size();
  std::vector<double> decode(n), info(n);
  int w = 0, h = 0;
  for (std::size_t i = 0; i < n; ++i) {
    decode[i] = decodeMs(files[i], &w, &h);
    info[i] = k5imgInfoMs(k5img, files[i]);
    if (decode[i] < 0 || info[i] < 0) {
      std::printf("%s could not be read\n", files[i].c_str());
      return 1;
    }
  }
  std::printf("%zu pictures of %d x %d; the readers' decode alone %.1f ms, k5img info %.1f ms (medians)\n", n, w, h,
              median(decode), median(info));

  auto list = std::make_unique<ZazFileList>();
  for (const std::string& f : files) list->add(f);
  ZazSlideshowWindow* window = openSlideshow(std::move(list));
  bool closed = false;
  window->setDestroyedCallback([&] { closed = true; });
  ZazSlideshowWindow& s = *window;
  auto idle = [&] {
    pf::test::pump([&] { return !s.keeper()->isBusy() && (!s.spareKeeper() || !s.spareKeeper()->isBusy()); }, 60000);
    pf::test::pump(0);
  };
  // Until the show's picture is in and the event loop has painted it; the time from the load's end
  // (the picture handed to the show's keeper) to the paint goes to tail.
  std::vector<double> tail;
  auto painted = [&] {
    pf::test::pump([&] { return !s.keeper()->isBusy(); }, 60000);
    const auto in = Clock::now();
    pf::test::pump(0);
    tail.push_back(msSince(in));
  };
  idle();
  // The peak memory counts from here: the slideshow's own, not the decode timed alone above.
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  // The first step by hand is the one that starts loading ahead.
  s.doAction("forward");
  painted();
  tail.clear();

  // 1. Steps by hand onto the entry loaded ahead.
  std::vector<double> ahead;
  int missedHandovers = 0;
  for (std::size_t i = 0; i + 2 < n; ++i) {
    idle();
    const int before = s.handovers();
    const auto start = Clock::now();
    s.doAction("forward");
    painted();
    ahead.push_back(msSince(start));
    if (s.handovers() != before + 1) ++missedHandovers;
  }
  std::printf("1. a step onto the entry loaded ahead, to painted: median %.2f ms, largest %.2f ms (%zu steps, %d without "
              "the entry ahead)   goal <= 16 ms  %s\n",
              median(ahead), largest(ahead), ahead.size(), missedHandovers, verdict(largest(ahead) <= 16.0 && missedHandovers == 0));

  // 2. Clicks on entries that were not loaded ahead.
  tail.clear();
  std::vector<double> step, ratio, beyond;
  Random15 pick(7);
  for (std::size_t k = 0; k < n; ++k) {
    idle();
    int target = s.currentIndex();
    while (target == s.currentIndex() || (s.spareKeeper() && s.spareKeeper()->fileName() == files[static_cast<std::size_t>(target)]))
      target = drawBelow(pick, static_cast<int>(n));
    const auto start = Clock::now();
    s.list().setSelection({target});
    painted();
    const double ms = msSince(start);
    const auto t = static_cast<std::size_t>(target);
    step.push_back(ms);
    ratio.push_back(ms / info[t]);
    beyond.push_back(ms - decode[t]);
  }
  std::printf("2. a step onto an entry not loaded ahead, to painted: median %.1f ms; beside k5img info of the file: "
              "median %.3f, largest %.3f   goal <= 1.1  %s\n",
              median(step), median(ratio), largest(ratio), verdict(median(ratio) <= 1.1));
  std::printf("   beyond the file's own decode: median %.1f ms, largest %.1f ms   goal <= 16 ms  %s\n", median(beyond),
              largest(beyond), verdict(median(beyond) <= 16.0));
  std::printf("   (of that, from the picture handed to the show's keeper to painted: median %.2f ms, largest %.2f ms)\n",
              median(tail), largest(tail));

  // 3. Play at delay 1, forward, cycling, the ticker's beat from a timer.
  idle();
  options.set(kSlideshowDirectionKey, "forward");
  options.setInt(kSlideshowDelayKey, 1);
  options.setInt(kSlideshowCycleKey, 1);
  const int steps = static_cast<int>(n) + 2;
  const int handed = s.handovers();
  int shown = 0, last = s.currentIndex();
  Probe probe;
  probe.start();
  {
    pf::Timer beat(ZazTicker::kIntervalMs, [&] {
      ticker.tick();
      if (s.currentIndex() != last) {
        last = s.currentIndex();
        ++shown;
      }
    });
    s.playButton().click();
    pf::test::pump([&] { return shown >= steps; }, 120000);
    s.playButton().click();
  }
  const double stall = probe.end();
  std::printf("3. playing at delay 1: %d steps, %d of them onto the entry loaded ahead; the longest stall %.1f ms   "
              "goal <= 16 ms  %s\n",
              shown, s.handovers() - handed, stall, verdict(stall <= 16.0));
  idle();
  window->close();
  pf::test::pump([&] { return closed; }, 5000);
  pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; }, 5000);

  // 4. Peak memory.
  const double picture = static_cast<double>(w) * h * 3 / 1e6;
  const double peak = static_cast<double>(statusField("VmHWM:")) / 1000.0;
  const double goal = 3 * picture + 60;
  std::printf("4. peak memory %.0f MB (one picture %.0f MB)   goal <= %.0f MB  %s\n", peak, picture, goal,
              verdict(peak <= goal));
  _ticker = nullptr;
  _exec = nullptr;
  _options = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 5) {
    std::fprintf(stderr, "usage: slideshow_bench K5IMG FILE FILE FILE...\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string k5img = std::filesystem::absolute(argv[1]).string();
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) files.push_back(std::filesystem::absolute(argv[i]).string());
  // A working folder of its own for the settings the windows remember.
  std::string folder = (std::filesystem::temp_directory_path() / "slideshow_bench.XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  std::filesystem::current_path(folder);
  int result = 0;
  {
    QApplication app(argc, argv);
    pf::useQtEventLoop();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("slideshow_bench (%s, load average %.2f)\n", std::getenv("QT_QPA_PLATFORM"), load[0]);
    result = run(k5img, files);
  }
  std::printf("all goals: %s\n", allMet ? "met" : "MISSED");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return result;
}
