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
  // Moves on by n draws at once (as n calls of next() would), so that work split into parts can
  // give each part the sequence from where it starts.
  void discard(std::uint64_t n) {
    std::uint32_t mul = 1103515245u, add = 12345u, totalMul = 1u, totalAdd = 0u;
    for (; n != 0; n >>= 1) {
      if (n & 1u) {
        totalMul *= mul;
        totalAdd = totalAdd * mul + add;
      }
      add = (mul + 1u) * add;
      mul *= mul;
    }
    next_ = totalMul * next_ + totalAdd;
  }

 private:
  std::uint32_t next_;
};

}  // namespace k5
