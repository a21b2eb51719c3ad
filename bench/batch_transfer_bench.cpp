// Perform in the Batched Actions window (offscreen) beside `mv -n` and `cp -n` on the same files.
// Every line is queued, all are selected, and the time runs from Perform until the list is empty and
// the queues are saved. The peers get `sync -f` of the target for the same durability, except the
// move on one device (a rename needs no flush on either side). Medians of 3, ours and theirs
// alternating; plain ratios printed. Cases: one device (the working folder's) and across (it and
// /dev/shm, both ways), each at 1,000 files and at the full count (time per file compared).
// While our walk runs, a 1 ms timer on the presentation thread records its longest gap, how long
// the bar stood still at most (until it shows 99, its last step), and how far the resident memory
// grew. Beside the gap it prints the thread's own work between two probe calls at most: a gap well
// above it was a wait for a core on a loaded machine, not work of ours.
//
//   batch_transfer_bench [files] [bytes per file] [only cases whose name holds this]
//   (defaults: 10000 files of 1 MiB, all cases)
//
// Goals: move on one device <= 1.5 x mv -n; the rest <= 1.2 x the peer; longest gap <= 16 ms; the
// bar moves every <= 250 ms; memory growth <= 64 MB; time per file at the full count at most 10 %
// above that at 1,000 (a fall is the fixed costs, the final save above all, spread over more files). /dev/shm holds the files in memory: the cases across take only as many files as fit
// in half the memory available, and all only as many as leave 12 GiB of the disk free (said when
// fewer).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "database/transferer.h"
#include "database/windows/transfer_window.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/qt_loop.h"
#include "platform/testing.h"

using namespace k5;
using Clock = std::chrono::steady_clock;

namespace {

bool allMet = true;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double threadCpuMs() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

std::string nameOf(int i) { return "/f" + std::to_string(i) + ".jpg"; }

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void clear(const std::string& folder) { run("rm -rf '" + folder + "'"); }

// Plain writes, flushed once at the end: the files are the material, not what is timed.
void fill(const std::string& folder, int files, std::size_t bytes) {
  pf::makeFolder(folder);
  std::string data(bytes, 'k');
  for (int i = 0; i < files; ++i) {
    int fd = ::open((folder + nameOf(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
      std::fprintf(stderr, "could not write %s\n", (folder + nameOf(i)).c_str());
    if (fd >= 0) ::close(fd);
  }
}

// Puts moved files back where they started, untimed (and unflushed).
void moveBack(const std::string& from, const std::string& to) { run("mv -n '" + to + "'/* '" + from + "'/"); }

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long memAvailableKb() {
  std::ifstream info("/proc/meminfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("MemAvailable:", 0) == 0) return std::atol(line.c_str() + 13);
  return 0;
}

struct Ours {
  double seconds = 0;
  double longestGapMs = 0;   // between two probe calls on the presentation thread
  double longestBusyMs = 0;  // the thread's own processor time between two probe calls
  double longestBusyAtMs = 0;  // when it ended, from Perform
  double stillestBarMs = 0;  // longest time the bar stood still while the walk ran
  int stillestAt = 0;        // the percentage it stood at
  double stillestFromMs = 0; // when that began, from Perform
  double rssGrowthMb = 0;
  bool emptied = false;
};

// Queues every file (untimed), selects all lines and performs them in the window.
Ours ours(const std::string& from, const std::string& to, int files, bool move, const std::string& queues) {
  for (int q = 0; q < transferer::kQueues; ++q) pf::removeFile(queues + "/" + transferer::queueFileName(q));
  Ours r;
  transferer t(queues);
  for (int i = 0; i < files; ++i) {
    std::string a = from + nameOf(i), b = to + nameOf(i);
    if (move)
      t.moveFile(a.c_str(), b.c_str());
    else
      t.copyFile(a.c_str(), b.c_str());
  }
  auto* w = dynamic_cast<ZazTransferWindow*>(t.transferWindow());
  if (!w) {
    std::fprintf(stderr, "no Batched Actions window\n");
    return r;
  }
  pf::test::pump(20);
  t.saveNow();
  std::vector<int> all(static_cast<std::size_t>(w->list().count()));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  w->list().setSelection(all);
  long rssBefore = rssKb(), rssPeak = rssBefore;
  Clock::time_point lastProbe = Clock::now(), barMoved = lastProbe, start = lastProbe;
  double lastCpu = threadCpuMs();
  int lastPercent = w->bar().shownPercent();
  bool walking = false, barStarted = false, barAtEnd = false;
  pf::Timer probe(1, [&] {
    Clock::time_point now = Clock::now();
    double cpu = threadCpuMs();
    r.longestGapMs = std::max(r.longestGapMs, millis(now - lastProbe));
    if (cpu - lastCpu > r.longestBusyMs) {
      r.longestBusyMs = cpu - lastCpu;
      r.longestBusyAtMs = millis(now - start);
    }
    lastProbe = now;
    lastCpu = cpu;
    if (!walking) return;
    rssPeak = std::max(rssPeak, rssKb());
    // The bar never draws 100: once at 99 it has nothing more to show.
    if (barAtEnd) return;
    int shown = w->bar().shownPercent();
    if (shown != lastPercent) {
      lastPercent = shown;
      barMoved = now;
      barAtEnd = barStarted && shown >= 99;
      barStarted = true;
    } else {
      if (millis(now - barMoved) > r.stillestBarMs) {
        r.stillestBarMs = millis(now - barMoved);
        r.stillestAt = shown;
        r.stillestFromMs = millis(barMoved - start);
      }
    }
  });
  pf::test::pump(5);
  r.longestGapMs = r.longestBusyMs = 0;
  start = Clock::now();
  lastProbe = barMoved = start;
  lastCpu = threadCpuMs();
  walking = true;
  w->doAction("runStop");
  pf::test::pump([&] { return !w->walking(); }, 3600 * 1000);
  walking = false;
  t.saveNow();
  r.seconds = seconds(Clock::now() - start);
  r.rssGrowthMb = (rssPeak - rssBefore) / 1024.0;
  r.emptied = w->list().count() == 0 && t.queue(move ? transferer::MoveSources : transferer::CopySources).count() == 0;
  return r;
}

double theirs(const std::string& from, const std::string& to, bool move, bool sync) {
  std::string command = std::string(move ? "mv -n '" : "cp -n '") + from + "'/* '" + to + "'/";
  if (sync) command += " && sync -f '" + to + "'";
  auto start = Clock::now();
  run(command);
  return seconds(Clock::now() - start);
}

template <class T, class F>
T medianBy(std::vector<T> v, F key) {
  std::sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  return v[v.size() / 2];
}

struct Case {
  const char* name;
  std::string from, to;
  bool move;
  bool oneDevice;
};

struct Figures {
  double ours = 0, theirs = 0;
  double gap = 0, busy = 0, busyAt = 0, still = 0, rss = 0;
  int stillAt = 0;
  double stillFrom = 0;
  bool emptied = true;
};

Figures measure(const Case& c, int files, std::size_t bytes, const std::string& queues) {
  clear(c.from);
  clear(c.to);
  fill(c.from, files, bytes);
  pf::makeFolder(c.to);
  std::vector<Ours> a;
  std::vector<double> b;
  for (int round = 0; round < 3; ++round) {
    for (int who = 0; who < 2; ++who) {
      run("sync");
      bool oursNow = (who == 0) == (round % 2 == 0);
      if (oursNow)
        a.push_back(ours(c.from, c.to, files, c.move, queues));
      else
        b.push_back(theirs(c.from, c.to, c.move, !(c.move && c.oneDevice)));
      // Back to the start for the next run.
      if (c.move)
        moveBack(c.from, c.to);
      else
        clear(c.to), pf::makeFolder(c.to);
    }
  }
  clear(c.from);
  clear(c.to);
  Figures f;
  f.ours = medianBy(a, [](const Ours& o) { return o.seconds; }).seconds;
  f.theirs = medianBy(b, [](double d) { return d; });
  for (const Ours& o : a) {
    f.gap = std::max(f.gap, o.longestGapMs);
    if (o.longestBusyMs > f.busy) {
      f.busy = o.longestBusyMs;
      f.busyAt = o.longestBusyAtMs;
    }
    if (o.stillestBarMs > f.still) {
      f.still = o.stillestBarMs;
      f.stillAt = o.stillestAt;
      f.stillFrom = o.stillestFromMs;
    }
    f.rss = std::max(f.rss, o.rssGrowthMb);
    f.emptied = f.emptied && o.emptied;
  }
  return f;
}

const char* verdict(bool met) {
  if (!met) allMet = false;
  return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int files = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 10000;
  std::size_t bytes = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : (1u << 20);
  QApplication app(argc, argv);
  pf::useQtEventLoop();
  forsoka board;
  installBatchWindows();

  std::string here = pf::currentFolder() + "/batch_bench." + std::to_string(::getpid());
  std::string shm = "/dev/shm/batch_bench." + std::to_string(::getpid());
  std::string queues = here + "/queues";
  pf::makeFolder(queues);
  // The disk is shared: a copy on one device holds two sets of files at its peak, and 12 GiB stay
  // free for everyone else. Across, the files sit in memory (and the page cache holds their other
  // copy): half of what is free now, at most.
  struct statvfs disk {};
  long long diskFree = statvfs(pf::currentFolder().c_str(), &disk) == 0 ? static_cast<long long>(disk.f_bavail) * disk.f_frsize : 0;
  long long diskFit = (diskFree - (12LL << 30)) / (2 * static_cast<long long>(std::max<std::size_t>(1, bytes)));
  int requested = files;
  files = static_cast<int>(std::min<long long>(files, std::max(1000LL, diskFit)));
  long fit = memAvailableKb() / 2 / static_cast<long>(std::max<std::size_t>(1, bytes / 1024));
  int acrossFiles = static_cast<int>(std::min<long>(files, std::max(1000L, fit)));
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("batch_transfer_bench: %d files of %zu bytes%s (across: %d%s), offscreen, medians of 3, load %.2f\n", files,
              bytes, files < requested ? " (what fits on the disk, leaving 12 GiB free)" : "", acrossFiles,
              acrossFiles < files ? ", what fits in half the free memory" : "", load);
  const Case cases[] = {
      {"move, one device", here + "/a", here + "/b", true, true},
      {"copy, one device", here + "/a", here + "/b", false, true},
      {"move, to /dev/shm", here + "/a", shm + "/b", true, false},
      {"move, from /dev/shm", shm + "/a", here + "/b", true, false},
      {"copy, to /dev/shm", here + "/a", shm + "/b", false, false},
      {"copy, from /dev/shm", shm + "/a", here + "/b", false, false},
  };
  const char* only = argc > 3 ? argv[3] : "";
  for (const Case& c : cases) {
    if (!std::strstr(c.name, only)) continue;
    int n = c.oneDevice ? files : acrossFiles;
    Figures small = measure(c, 1000, bytes, queues);
    Figures big = measure(c, n, bytes, queues);
    double goal = c.move && c.oneDevice ? 1.5 : 1.2;
    double ratio = big.ours / big.theirs;
    const char* peer = c.move ? (c.oneDevice ? "mv -n" : "mv -n + sync -f") : "cp -n + sync -f";
    std::printf("%-20s %5d files: ours %7.3f s  %s %7.3f s  ratio %.2f (goal %.1f, %s)%s\n", c.name, n, big.ours, peer,
                big.theirs, ratio, goal, verdict(ratio <= goal), big.emptied ? "" : "  LIST NOT EMPTIED");
    double perFileSmall = small.ours / 1000, perFileBig = big.ours / n;
    double drift = perFileBig / perFileSmall - 1;
    double peerDrift = (big.theirs / n) / (small.theirs / 1000) - 1;
    std::printf("%-20s 1000 files: ours %7.3f s  ratio %.2f; per file %.3f ms -> %.3f ms (%+.0f %%, %s; the peer %+.0f %%)\n",
                "", small.ours, small.ours / small.theirs, perFileSmall * 1e3, perFileBig * 1e3, drift * 100,
                verdict(drift <= 0.10), peerDrift * 100);
    double gap = std::max(small.gap, big.gap), rss = std::max(small.rss, big.rss);
    const Figures& stillest = small.still > big.still ? small : big;
    const Figures& busiest = small.busy > big.busy ? small : big;
    std::printf("%-20s longest gap %.1f ms (%s; own work at most %.1f ms, at %.0f ms), bar still at most %.0f ms (%s; at %d %% from %.0f ms), "
                "memory growth %.1f MB (%s)\n",
                "", gap, verdict(gap <= 16), busiest.busy, busiest.busyAt, stillest.still, verdict(stillest.still <= 250), stillest.stillAt,
                stillest.stillFrom, rss, verdict(rss <= 64));
    std::fflush(stdout);
  }
  std::printf("goals: %s\n", allMet ? "all met" : "some MISSED");
  clear(here);
  clear(shm);
  return 0;
}
