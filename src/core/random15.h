#pragma once
// The one small random generator of the project. Every consumer owns its own instance, so results
// are reproducible and threads never share generator state.

#include <cstdint>

namespace k5 {

class Random15 {
 public:
  static constexpr int kMax = 32767;
  explicit Random15(std::uint32_t seed = 1) : next_(seed) {}
  void seed(std::uint32_t seed) { next_ = seed; }
  int next() {
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }

 private:
  std::uint32_t next_;
};

}  // namespace k5
