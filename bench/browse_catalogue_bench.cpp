// browse_catalogue_bench FOLDER DB [--records]: the whole program offscreen (every subsystem as the
// program plugs them in, the main window, settings in DB/options) cataloguing a folder as a user
// does: the database DB connected through the selector's action (a folder without info.dat becomes
// a database whose thumbnails go to DB/icons), a directory browser of 1,000 × 700 given FOLDER,
// "Scan" pressed, and the grid paged on whenever every cell on screen is drawn. The run ends once the
// last page is drawn and every thumbnail written; the figures go out as "name value" lines. The
// driver of bench/browse_catalogue.sh.
//
// Measured meanwhile: a 1 ms timer on the presentation thread (its longest lateness, the ticks late
// by more than 16 ms, and the longest stretch of the thread's own work between two ticks: a lateness
// far above that was a wait for a core), and every 10 ms the process's threads (all, and the loaders:
// the "icon load" and "icon save" pools and the folder scan); the peak memory is the kernel's
// high-water mark.

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "browse/directory_browser.h"
#include "browse/icon_view.h"
#include "browse/search_windows.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/status.h"
#include "database/database.h"
#include "database/selector_state.h"
#include "database/windows/database_fix_window.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/load.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

#include "run_probes.h"

using namespace k5;
using Clock = std::chrono::steady_clock;
using probes::msSince;
using probes::statusField;

namespace {

// Threads of the process: all of them, and those that load, write or list for the grid.
std::pair<long, long> threadCounts() {
  long all = 0, loaders = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return {0, 0};
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    ++all;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "icon load" || name == "icon save" || name == "disk scan") ++loaders;
  }
  closedir(d);
  return {all, loaders};
}

long filesEndingIn(const std::string& folder, const char* ending) {
  long n = 0;
  const std::size_t k = std::strlen(ending);
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::size_t len = std::strlen(e->d_name);
    if (len > k && strcasecmp(e->d_name + len - k, ending) == 0) ++n;
  }
  closedir(d);
  return n;
}

struct Sampler {
  std::atomic<bool> stop{false};
  std::atomic<long> maxThreads{0}, maxLoaders{0};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      while (!stop) {
        auto [all, loaders] = threadCounts();
        maxThreads = std::max(maxThreads.load(), all);
        maxLoaders = std::max(maxLoaders.load(), loaders);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void end() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// The run's steps, from a 1 ms timer on the presentation thread; each tick also measures how late
// the tick came.
class Run {
 public:
  Run(ZazIconViewDirectory& browser, ZazDatabase& db, Sampler& sampler)
      : browser_(browser), view_(browser.grid()), db_(db), sampler_(sampler), recordsBefore_(db.fileCount()) {}

  void scan() {
    start_ = Clock::now();
    browser_.scanButton().click();
  }

  void tick() {
    auto now = Clock::now();
    double late = std::chrono::duration<double, std::milli>(now - last_).count() - 1.0;
    last_ = now;
    // The thread's own work since the last tick: a lateness well above it was a wait for a core.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    double cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
    if (!done_ && started_) {
      maxLateMs_ = std::max(maxLateMs_, late);
      if (cpuMs - lastCpuMs_ > maxBusyMs_) {
        maxBusyMs_ = cpuMs - lastCpuMs_;
        maxBusyAtMs_ = msSince(start_);
      }
      if (late > 16) ++lateTicks_;
    }
    lastCpuMs_ = cpuMs;
    started_ = true;
    if (done_) return;
    const int count = view_.content().count();
    if (phase_ == 0) {
      // A folder without pictures ends the run once its scan has.
      bool empty = count == 0 && msSince(start_) > 500 && runningTasks() == 0 && pendingEventCount() == 0;
      if (count == 0 && !empty) return;
      phase_ = empty ? 2 : 1;
    }
    if (phase_ == 1) {
      if (!screenDrawn()) return;
      if (firstMs_ < 0) firstMs_ = msSince(start_);
      GridLayout g = view_.layout();
      if (static_cast<long long>(view_.topRow() + g.rows) * g.columns < count) {
        view_.onScrollCommand(true, view_.topRow() + g.rows);
        return;
      }
      phase_ = 2;
    }
    if (runningTasks() > 0 || pendingEventCount() > 0) return;
    allMs_ = msSince(start_);
    done_ = true;
    report();
    pf::Application::quitEventLoop(0);
  }

 private:
  bool screenDrawn() const { return probes::screenDrawn(view_); }

  void report() {
    sampler_.end();
    GridLayout g = view_.layout();
    std::printf("files %d\ncells_per_page %d\n", view_.content().count(), g.columns * g.rows);
    std::printf("first_screen_ms %.1f\nall_ms %.1f\n", firstMs_, allMs_);
    std::printf("records_before %ld\nrecords_added %ld\n", recordsBefore_, db_.fileCount() - recordsBefore_);
    std::printf("qzi %ld\n", filesEndingIn(db_.iconPath(), ".qzi"));
    std::printf("max_busy_ms %.1f\nmax_busy_at_ms %.1f\nlate_ticks %ld\n", maxBusyMs_, maxBusyAtMs_, lateTicks_);
    std::printf("max_late_ms %.1f\nmax_threads %ld\nmax_loader_threads %ld\n", maxLateMs_, sampler_.maxThreads.load(),
                sampler_.maxLoaders.load());
    std::printf("peak_rss_kb %ld\n", statusField("VmHWM:"));
    std::fflush(stdout);
  }

  ZazIconViewDirectory& browser_;
  ZazIconView& view_;
  ZazDatabase& db_;
  Sampler& sampler_;
  long recordsBefore_;
  Clock::time_point start_, last_;
  int phase_ = 0;
  bool done_ = false;
  bool started_ = false;
  long lateTicks_ = 0;
  double lastCpuMs_ = 0, maxBusyMs_ = 0, maxBusyAtMs_ = 0;
  double firstMs_ = -1, allMs_ = -1, maxLateMs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: browse_catalogue_bench FOLDER DB\n");
    return 2;
  }
  const std::string folder = argv[1], dbFolder = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  installImageServices();
  installEngineServices();
  installSaveFormatDialog();
  installDatabaseServices();
  installDatabaseWindows();
  installDisplayServices();
  installEditorServices();
  installBrowseWindows();
  installSearchWindows();
  installDirectoryBrowser();
  _systemBitmapReader = pf::readSystemBitmap;

  pf::Application app(argc, argv);
  main_window_k5::Startup startup;
  startup.settingsFile = dbFolder + "/options";
  pf::makeFolder(dbFolder);
  auto* window = new main_window_k5(startup);
  window->initializePart();
  window->show();

  auto connectStart = Clock::now();
  const std::string icons = dbFolder + "/icons";
  pf::makeFolder(icons);
  if (!selectorOnOK({dbFolder, "browse_catalogue_bench", icons, false}, _options) || !connectedDatabase()) {
    std::fprintf(stderr, "browse_catalogue_bench: %s cannot be connected\n", dbFolder.c_str());
    return 1;
  }
  std::printf("connect_ms %.1f\n", msSince(connectStart));

  auto* browser = new ZazIconViewDirectory(ZazIconViewDirectory::defaultId(), _master_owner,
                                           ZazIconViewDirectory::defaultFramingSpec(), ZazIconViewDirectory::defaultTitle());
  browser->setAutoDelete(true);
  browser->initializePart();
  browser->setRect({0, 0, 1000, 700});
  browser->pathField().setText(folder);

  Sampler sampler;
  sampler.start();
  Run run(*browser, *connectedDatabase(), sampler);
  pf::Timer timer(1, [&] { run.tick(); });
  pf::post([&] { run.scan(); });
  app.runEventLoop();
  sampler.end();
  browser->close();
  delete window;  // flushes and closes the database, as the program's end does
  return 0;
}
