#pragma once
// The fastest of several runs of a piece of work, in seconds: the figure least disturbed by the
// rest of the machine.

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

inline double best(int runs, const std::function<void()>& work) {
  double fastest = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return fastest;
}

}  // namespace bench
