// k5grid FOLDER [DB] [--bench]: one thumbnail grid in a 1024 × 768 frame, on a folder, with an
// optional image database (a fresh folder becomes one, with its thumbnails in DB/icons). A developer
// aid for looking at the grid and for the thumbnail benchmark, not a user feature.
//
// With --bench it pages down whenever every cell on screen is drawn, and once the last page is drawn
// and every thumbnail written, it times a line step over loaded rows against drawing the same
// pictures and labels with a plain drawing loop (the best of five alternating rounds of each), then
// prints its figures as "name value" lines and quits. While the grid fills, a probe thread posts to
// the presentation thread every 2 ms and measures how late the call runs (the longest stall), and
// samples the process's threads and resident memory.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "browse/icon_view.h"
#include "core/event_handlers.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "database/database.h"
#include "database/deleter.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"
#include "platform/os/loop.h"
#include "platform/os/memory.h"
#include "platform/ui/app.h"
#include "platform/ui/frame.h"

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
  std::atomic<long> maxThreads{0}, maxRssKb{0};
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
          long threads = statusField("Threads:"), rss = statusField("VmRSS:");
          if (threads > maxThreads) maxThreads = threads;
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

// The bench's steps, run from a repeating timer on the presentation thread.
class Bench {
 public:
  Bench(ZazIconView& view, Probe& probe) : view_(view), probe_(probe), start_(Clock::now()), cpu0_(threadCpuMs()) {}

  void poll() {
    if (done_) return;
    const int count = view_.content().count();
    if (phase_ == 0) {
      // The list has come, or the scan has ended with none (an empty folder).
      if (view_.taskId() == 0) return;
      if (count == 0 && (runningTasks() > 0 || pendingEventCount() > 0)) return;
      scanMs_ = msSince(start_);
      phase_ = 1;
    }
    if (phase_ == 1) {
      if (!screenDrawn()) return;
      if (firstMs_ < 0) firstMs_ = msSince(start_);
      GridLayout g = view_.layout();
      if (static_cast<long long>(view_.topRow() + g.rows) * g.columns >= count) {
        lastPageMs_ = msSince(start_);
        phase_ = 2;
      } else {
        view_.onScrollCommand(true, view_.topRow() + g.rows);
        return;
      }
    }
    if (phase_ == 2) {
      if (runningTasks() > 0 || pendingEventCount() > 0) return;
      allMs_ = msSince(start_);
      guiCpuMs_ = threadCpuMs() - cpu0_;
      // The probe watches the grid filling, not the timing loops below: they hold the presentation
      // thread for a hundred steps in one go on purpose.
      probe_.end();
      measureSteps();
      report();
      done_ = true;
      pf::Application::quitEventLoop(0);
    }
  }

 private:
  bool screenDrawn() const { return probes::screenDrawn(view_); }

  void measureSteps() {
    // One row up and down again (down and up on the first page), over rows whose pictures are
    // loaded: the grid redraws every cell. Against it, the same pictures and labels drawn by a plain
    // loop. The two alternate for a few rounds and each keeps its best: on a busy machine one
    // preemption would otherwise decide the ratio.
    const char* env = std::getenv("K5GRID_STEPS");
    const int steps = env ? std::max(2, std::atoi(env)) : 40;
    constexpr int kRounds = 5;
    stepMs_ = painterMs_ = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      stepMs_ = std::min(stepMs_, lineSteps(steps));
      painterMs_ = std::min(painterMs_, plainLoop(steps));
    }
  }

  double lineSteps(int steps) {
    const int top = view_.topRow(), other = top > 0 ? top - 1 : top + 1;
    auto t = Clock::now();
    for (int i = 0; i < steps; ++i) view_.onScrollCommand(true, i % 2 == 0 ? other : top);
    return msSince(t) / steps;
  }

  // Each picture stretched into its fitted size, each label clipped to its band.
  double plainLoop(int steps) {
    GridLayout g = view_.layout();
    pf::Bitmap target(view_.size().width, view_.size().height);
    const int first = view_.topRow() * g.columns;
    auto t = Clock::now();
    for (int n = 0; n < steps; ++n) {
      pf::GC gc(target);
      gc.setFont({"System VIO", 7});
      for (int i = 0; i < g.columns * g.rows && first + i < view_.content().count(); ++i) {
        ZazIcon* ic = view_.icon(first + i);
        if (!ic || !ic->keeper || !ic->keeper->raw24()) continue;
        image_keeper& k = *ic->keeper;
        CellGeometry cell = cellGeometry(view_.metrics(), view_.size().height, i / g.columns, i % g.columns);
        IconFit fit = iconFit(view_.metrics().w, view_.metrics().h, k.width(), k.height());
        pf::BitsInfo info;
        info.rowPixels = k.width();
        info.rows = k.height();
        gc.setColour({255, 255, 255});
        gc.fillRect(cell.clearing);
        gc.drawBits(info, k.raw24()->data(), {0, 0, k.width(), k.height()},
                    {cell.x0 + 1 + fit.ox, cell.yB + 1 + fit.oy, fit.width, fit.height});
        gc.setColour({0, 0, 0});
        gc.setClip(cell.labelBand);
        gc.drawText(cell.labelStart, view_.content().path(first + i));
        gc.setClip({0, 0, target.width(), target.height()});
      }
    }
    return msSince(t) / steps;
  }

  void report() {
    probe_.end();
    std::printf("files %d\n", view_.content().count());
    std::printf("scan_ms %.1f\nfirst_screen_ms %.1f\nlast_page_ms %.1f\nall_ms %.1f\n", scanMs_, firstMs_, lastPageMs_, allMs_);
    std::printf("step_ms %.3f\npainter_ms %.3f\n", stepMs_, painterMs_);
    std::printf("gui_cpu_ms %.1f\n", guiCpuMs_);
    std::printf("max_stall_ms %.1f\nmax_threads %ld\npeak_rss_kb %ld\n", probe_.maxStallUs / 1000.0, probe_.maxThreads.load(),
                probe_.maxRssKb.load());
    std::fflush(stdout);
  }

  ZazIconView& view_;
  Probe& probe_;
  Clock::time_point start_;
  double cpu0_ = 0, guiCpuMs_ = -1;  // the presentation thread's CPU time, start to the last thumbnail
  int phase_ = 0;
  bool done_ = false;
  double scanMs_ = -1, firstMs_ = -1, lastPageMs_ = -1, allMs_ = -1, stepMs_ = -1, painterMs_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  pf::capAllocatorArenas();  // as the program does
  std::string folder, dbFolder;
  bool bench = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bench") bench = true;
    else if (folder.empty()) folder = a;
    else if (dbFolder.empty()) dbFolder = a;
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: k5grid FOLDER [DB] [--bench]\n");
    return 2;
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
  installBrowseWindows();
  const long idleRssKb = statusField("VmRSS:");

  std::unique_ptr<ZazDatabase> db;
  if (!dbFolder.empty()) {
    ::mkdir(dbFolder.c_str(), 0755);
    ConnectFailure failure;
    db = ZazDatabase::connect(dbFolder, &failure);
    if (!db) {
      std::fprintf(stderr, "k5grid: %s\n", failure.text.c_str());
      return 1;
    }
    if (db->iconPath().empty()) {
      std::string icons = dbFolder + "/icons";
      ::mkdir(icons.c_str(), 0755);
      db->setIconPath(icons);
    }
  }

  int result = 0;
  {
    pf::Frame frame(1, nullptr, {0, 0, 1024, 768}, "k5grid: " + folder);
    ZazIconView view(8701, &frame, &frame);
    view.initializePart();
    frame.setClient(&view);
    view.doAction("beDirectory");
    frame.show();
    view.onResize();

    Probe probe;
    std::unique_ptr<Bench> run;
    std::unique_ptr<pf::Timer> timer;
    if (bench) {
      probe.start();
      run = std::make_unique<Bench>(view, probe);
      timer = std::make_unique<pf::Timer>(2, [&] { run->poll(); });
      std::printf("idle_rss_kb %ld\n", idleRssKb);
    }
    view.setSoleSourceDirectory(folder);
    result = app.runEventLoop();
    timer.reset();
    probe.end();
  }
  if (db) {
    db->flushData();
  }
  _exec = nullptr;
  _options = nullptr;
  return result;
}
