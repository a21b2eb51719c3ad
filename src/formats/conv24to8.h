#pragma once
// Colour reduction of 24-bit pixels to at most n palette colours by median cut.

#include <cstdint>

namespace k5 {

// `count` runs of `len` pixels each (R, G, B bytes, one run after the other) share one palette of at
// most n ≤ 256 colours: `out` gets one index per pixel, `palette` (768 bytes: reds, greens, blues) its
// first n entries. Returns 0, or -1 when the arguments are unusable or memory runs out.
int conv24to8(std::uint8_t* out, const std::uint8_t* rgb, std::uint8_t* palette, int len, int count, int n);

}  // namespace k5
