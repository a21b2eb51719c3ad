#pragma once
// The shared convolution step of the kernel operations.
//
// For every pixel of the rectangle: the sum of kernel value × sample over the window cells that lie
// inside the image (red, green and blue apart), times scale = (n² / cells inside) / divisor, rounded
// to single precision, truncated toward zero and clamped to the sample range. The divisor is the sum
// of the (first) kernel, 1 when that sum is 0. With a second kernel each channel is
// trunc(√(a² + b²)) of the two kernels' scaled responses. Samples are read from the source only, so
// rows are independent: they are split across the cores, and the result is the same bit for bit
// whatever the number of threads.

#include "image/kernels.h"
#include "operations/routines.h"

namespace k5 {

class image_keeper;

// Makes the source 24- or 48-bit, gives the working keeper the source's depth and size and computes
// the rectangle of `rect` into it. threads 0 uses every core. Returns false when nothing could be
// computed (no kernel, a rectangle outside the image, planes missing or too small).
bool convolve(const KernelState& kernel, image_keeper& source, image_keeper& working, const TaskRectangle& rect,
              int threads = 0);

}  // namespace k5
