#pragma once
// What the whole-program benchmarks and k5grid measure of their own process: wall and thread CPU
// time, /proc/self/status fields, and whether a grid's first screen has every picture drawn.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "browse/icon_view.h"

namespace k5::probes {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// CPU time of the calling thread.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A number field of /proc/self/status ("VmRSS:", "VmHWM:", "Threads:"), 0 when absent.
inline long statusField(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return 0;
}

// Every cell on the grid's screen has its picture loaded and placed.
inline bool screenDrawn(ZazIconView& view) {
  GridLayout g = view.layout();
  const int first = view.topRow() * g.columns, count = view.content().count();
  for (int i = first; i < first + g.columns * g.rows && i < count; ++i) {
    ZazIcon* ic = view.icon(i);
    if (!ic || !ic->keeper || ic->keeper->isBusy() || ic->row < 0) return false;
  }
  return true;
}

}  // namespace k5::probes
