#pragma once
// Timing a piece of work: one run, and the fastest of several (the figure least disturbed by the
// rest of the machine), in seconds.

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

inline double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double best(int runs, const std::function<void()>& work) {
  double fastest = 1e30;
  for (int i = 0; i < runs; ++i) fastest = std::min(fastest, seconds(work));
  return fastest;
}

}  // namespace bench
