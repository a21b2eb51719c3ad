#pragma once
// What the rescale window's "Rescale" and `k5img rescale` make: a new image of another size, always
// 24-bit with a fully opaque opacity plane whatever the source held. The source is not touched.

#include <memory>

namespace k5 {

class image_keeper;

// A width or height of 0 keeps that side of the source. Null when the resampler gives nothing (a
// size below 1, a result past the plane limit, memory that ran out, a source without pixels) and
// for a side past the 65,535 pixels a keeper holds.
// threads 0 uses every core.
std::unique_ptr<image_keeper> rescaledCopy(const image_keeper& source, int width, int height, int threads = 0);

}  // namespace k5
