// chooser_bench LIST DB [--no-prefetch]: one image chooser (offscreen, 4 × 2 cells) on the image
// paths listed in LIST, one a line, with the image database in DB (a fresh folder becomes one, its
// thumbnails in DB/icons). A driver presses accept on every cell as soon as its buttons enable,
// until every image is accepted and catalogued, then prints its figures as "name value" lines.
//
//   press_ms       from a press to the next picture in that cell (its thumbnail, or the image; the
//                  placeholder does not count)
//   ready_ms       from a press to the next image itself in that cell (its buttons enable)
//   gui_cpu_ms     the presentation thread's CPU time over the whole run
//   max_stall_ms   the longest a call posted to the presentation thread waited (a 2 ms probe)

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browse/chooser_window.h"
#include "core/event_handlers.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/database.h"
#include "database/deleter.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

#include "run_probes.h"

using namespace k5;
using Clock = std::chrono::steady_clock;
using probes::msSince;
using probes::statusField;
using probes::threadCpuMs;

namespace {

struct Probe {
  std::atomic<bool> stop{false};
  std::atomic<long long> maxStallUs{0};
  std::atomic<long> maxRssKb{0};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      int tick = 0;
      while (!stop) {
        auto posted = Clock::now();
        pf::post([this, posted] {
          long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
          long long seen = maxStallUs.load();
          while (us > seen && !maxStallUs.compare_exchange_weak(seen, us)) {
          }
        });
        if (++tick % 10 == 0) {
          long rss = statusField("VmRSS:");
          if (rss > maxRssKb) maxRssKb = rss;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  void end() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

class Driver {
 public:
  Driver(ZazChooserWindow& w, int total, Probe& probe) : w_(w), total_(total), probe_(probe) {}

  void start() {
    start_ = Clock::now();
    cpu0_ = threadCpuMs();
  }

  void poll() {
    if (done_) return;
    ChooserModel& m = w_.model();
    const auto now = Clock::now();
    for (int k = 0; k < m.cellCount(); ++k) {
      Cell& c = cell(k);
      // A cell may stand the placeholder in while its thumbnail is decoded: the next picture is
      // the first that is not the placeholder.
      if (c.awaitingPicture && !m.isIdle(k) && showsPicture(k)) {
        press_.push_back(std::chrono::duration<double, std::milli>(now - c.pressed).count());
        c.awaitingPicture = false;
      }
      if (c.waiting && !m.isIdle(k) && !w_.viewer(k).isShownBusy()) {
        ready_.push_back(std::chrono::duration<double, std::milli>(now - c.pressed).count());
        c.waiting = false;
      }
      if (c.waiting || c.awaitingPicture || m.isIdle(k) || m.isBusy(k) || w_.viewer(k).isShownBusy()) continue;
      c.pressed = Clock::now();
      w_.viewer(k).doAction("accept");
      ++accepted_;
      // The cell's next picture is whatever it shows when the press returns, unless that is the
      // placeholder.
      if (!m.isIdle(k)) {
        if (showsPicture(k))
          press_.push_back(msSince(c.pressed));
        else
          c.awaitingPicture = true;
        c.waiting = true;
        if (!w_.viewer(k).isShownBusy() && !m.isBusy(k)) {
          ready_.push_back(msSince(c.pressed));
          c.waiting = false;
        }
      }
    }
    if (accepted_ >= total_ && runningTasks() == 0 && pendingEventCount() == 0) finish();
  }

 private:
  struct Cell {
    Clock::time_point pressed;
    bool waiting = false;
    bool awaitingPicture = false;
  };
  bool showsPicture(int k) {
    image_keeper* shown = w_.viewer(k).view().boundKeeper();
    return shown && !shown->isQZ() && shown->width() > 0;
  }
  Cell& cell(int k) {
    if (static_cast<int>(cells_.size()) <= k) cells_.resize(static_cast<std::size_t>(k) + 1);
    return cells_[static_cast<std::size_t>(k)];
  }
  void finish() {
    done_ = true;
    const double all = msSince(start_), cpu = threadCpuMs() - cpu0_;
    probe_.end();
    std::printf("files %d\nall_ms %.1f\nper_image_ms %.3f\n", total_, all, all / total_);
    std::printf("press_p50_ms %.3f\npress_p99_ms %.3f\npress_max_ms %.3f\n", percentile(press_, 0.5), percentile(press_, 0.99),
                percentile(press_, 1.0));
    std::printf("ready_p50_ms %.3f\nready_p99_ms %.3f\n", percentile(ready_, 0.5), percentile(ready_, 0.99));
    std::printf("gui_cpu_ms %.1f\ngui_cpu_per_image_ms %.3f\n", cpu, cpu / total_);
    std::printf("max_stall_ms %.1f\npeak_rss_kb %ld\n", static_cast<double>(probe_.maxStallUs) / 1000.0, probe_.maxRssKb.load());
    std::fflush(stdout);
    pf::Application::quitEventLoop(0);
  }

  ZazChooserWindow& w_;
  int total_;
  Probe& probe_;
  std::vector<Cell> cells_;
  std::vector<double> press_, ready_;
  Clock::time_point start_;
  double cpu0_ = 0;
  int accepted_ = 0;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string list, dbFolder;
  bool prefetch = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--no-prefetch") prefetch = false;
    else if (list.empty()) list = a;
    else if (dbFolder.empty()) dbFolder = a;
  }
  if (list.empty() || dbFolder.empty()) {
    std::fprintf(stderr, "usage: chooser_bench LIST DB [--no-prefetch]\n");
    return 2;
  }
  std::vector<std::string> paths;
  {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) paths.push_back(line);
  }
  pf::Application app(argc, argv);
  ZazOptions options;
  _options = &options;
  options.set("multitasking", 1);
  TaskCommandHandler exec;
  _exec = &exec;
  registerImageEventHandlers(exec);
  installShellEventHandlers(exec);
  deleter deletions;

  ::mkdir(dbFolder.c_str(), 0755);
  ConnectFailure failure;
  std::unique_ptr<ZazDatabase> db = ZazDatabase::connect(dbFolder, &failure);
  if (!db) {
    std::fprintf(stderr, "chooser_bench: %s\n", failure.text.c_str());
    return 1;
  }
  if (db->iconPath().empty()) {
    std::string icons = dbFolder + "/icons";
    ::mkdir(icons.c_str(), 0755);
    db->setIconPath(icons);
  }

  int result = 0;
  {
    auto* w = new ZazChooserWindow(ZazChooserWindow::defaultId(), nullptr, {0, 0, 728, 479}, "chooser_bench");
    w->initializePart();
    w->model().setPrefetch(prefetch);
    std::printf("cells %d\nprefetch %d\n", w->model().cellCount(), prefetch ? 1 : 0);
    Probe probe;
    probe.start();
    Driver driver(*w, static_cast<int>(paths.size()), probe);
    driver.start();
    w->adderExiting(std::move(paths));
    pf::Timer timer(1, [&] { driver.poll(); });
    result = app.runEventLoop();
    probe.end();
    delete w;
  }
  db->flushData();
  _exec = nullptr;
  _options = nullptr;
  return result;
}
