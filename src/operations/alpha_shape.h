#pragma once
// Alpha-shape effects: the pixels whose opacity is not zero form a shape that "Cutout" shades with a
// shifted, softened copy of itself, "Drop Shadow" puts a shifted, softened shadow behind, "Glow"
// surrounds with a fading halo, "Surround" with concentric bands, and "Noise Mask" fills with random
// opacity. Drop Shadow, Glow and Surround draw on a canvas larger than the source by a margin on
// every side and render all of it on every run; Cutout and Noise Mask keep the size and work in the
// task's rectangle.
//
// The colours and patterns they draw with are the task's (OperationTask::colours, linePattern,
// fillPattern), taken when the task started; no routine reads the settings or calls the main window.
//
// Two helpers are public for the tests and the benchmark: the distance map by its plain passes (the
// oracle), and the same distances below a limit computed directly; and the box blur of a mask.

#include <cstdint>
#include <vector>

namespace k5 {

// The distance of every pixel of a byte mask (non-zero: inside) to the mask, as repeated passes in
// row order estimate it: 0 inside, 99999 where nothing reached; passes + 1 passes, each visiting
// every pixel from row 0 and column 0 and lowering its value in place to the smallest of the values
// of its sixteen neighbours (the edge ones plus 1, the corner ones plus 1.4142136, the ones a
// knight's move away plus √5) where that is strictly smaller. width · height values, row by row.
std::vector<float> distance_map(const std::uint8_t* mask, int width, int height, int passes);

// The fixed point those passes tend to, exact wherever it lies below limit: the same float sums
// along the shortest paths of steps, found in order of distance (one bucket per whole unit, as no
// step is shorter than 1). Every pixel that the passes of distance_map(mask, w, h, limit) bring below
// limit gets their value; every other pixel some value of at least limit.
std::vector<float> distancesBelow(const std::uint8_t* mask, int width, int height, int limit);

// The box blur of a mask: out is in, except that every pixel of the rows and columns from border to
// the size − 1 − border becomes the integer mean of the k × k box of in centred on it. k is odd and
// the box stays inside the mask (border ≥ k / 2). Row bands run on `threads` cores (0: all); the
// bytes are the same for every count.
void box_blur(const std::uint8_t* in, std::uint8_t* out, int width, int height, int k, int border, int threads);

}  // namespace k5
