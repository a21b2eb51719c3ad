#pragma once
// The rescale window's resampler: a 24-bit raster of sw × sh pixels to nw × nh, in integers only.
// Each direction is box-averaged where it shrinks and linearly interpolated where it grows or keeps
// its size (1/64 steps beside a shrinking direction, percent steps when both grow). Rows are taken
// in memory order, so for a keeper's plane row 0 is the bottom row and every sample position is
// counted from there; a top-down raster gives a different picture.
//
// Every path writes the same bytes whatever the number of threads: output rows are shared out in
// bands, and each band reads only the source rows that belong to its own rows.

#include <cstdint>
#include <memory>

#include "raster/planes.h"

namespace k5 {

// The new raster (nw × nh × 3 bytes, every byte written), or null when a size is below 1, when the
// result would pass the program's plane limit, or when memory runs out. threads 0 uses every core.
Plane8 smoothRescale(const std::uint8_t* source, int sw, int sh, int nw, int nh, int threads = 0);

// The three shrinking paths into a result the caller allocated; false when their work arrays could
// not be had. They expect the sizes smoothRescale chooses them for.
bool rescaleShrinkBoth(std::uint8_t* result, const std::uint8_t* source, int sw, int sh, int nw, int nh,
                       int threads = 0);
bool rescaleShrinkWidth(std::uint8_t* result, const std::uint8_t* source, int sw, int sh, int nw, int nh,
                        int threads = 0);
bool rescaleShrinkHeight(std::uint8_t* result, const std::uint8_t* source, int sw, int sh, int nw, int nh,
                         int threads = 0);

// Exact truncating division of numbers up to a known bound by a fixed divisor, by one multiplication
// where that is proved to give the same quotient (see the .cpp), by the divide instruction otherwise.
class ExactDivider {
public:
  ExactDivider() = default;
  ExactDivider(std::uint64_t divisor, std::uint64_t largestNumerator);
  std::uint64_t operator()(std::uint64_t n) const { return multiply_ ? (n * magic_) >> kShift : n / divisor_; }
  bool multiplies() const { return multiply_; }

private:
  static constexpr int kShift = 40;
  std::uint64_t divisor_ = 1, magic_ = 0;
  bool multiply_ = false;
};

}  // namespace k5
