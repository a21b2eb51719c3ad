#pragma once
// What the new-image window makes, without its window: the size fields read as numbers, the grey and
// RGB332 palettes of an 8-bit image, and the planes of a new image filled with the background colour
// and fully opaque.

#include <cstdint>
#include <string>
#include <string_view>

#include "raster/planes.h"

namespace k5 {

constexpr int kNewImageMinSide = 8, kNewImageMaxSide = 4096;

// A size field's text: blanks skipped, the leading decimal number (with its sign) taken, the rest
// ignored; a text without a number counts as 0. The result is held to 8 … 4096.
int newImageSide(std::string_view text);

enum class NewImageDepth { Bits8, Bits24, Bits48 };
enum class NewImageAlpha { None, Bits8, Bits16 };
// The palette list's entries, by index.
enum class NewImagePalette { Grey = 0, Rgb332 = 1 };

// The planar palettes (256 reds, then 256 greens, then 256 blues).
Plane8 greyPalette();
// Entry b × 64 + g × 8 + r is (36 r, 36 g, 85 b).
Plane8 rgb332Palette();

struct NewImageRequest {
  int width = 640, height = 400;
  NewImageDepth depth = NewImageDepth::Bits24;
  NewImageAlpha alpha = NewImageAlpha::Bits8;
  NewImagePalette palette = NewImagePalette::Rgb332;
  int red = 0, green = 0, blue = 0;
};

struct NewImage {
  int width = 0, height = 0;
  Planes planes;  // one colour plane and one opacity plane, the palette with an 8-bit plane
  std::string error;  // set when nothing was made
  bool made() const { return error.empty(); }
};

// The planes of the image the request asks for: every sample the background colour (the nearest
// palette entry for 8 bits, each component × 257 for 48), the opacity 255 or 65535. "None" makes an
// 8-bit opacity plane as "8 Bit" does: the program's images carry their opacity. When the memory
// cannot be had nothing is made and the error says so.
NewImage buildNewImage(const NewImageRequest& request);
std::string notEnoughMemoryText(int width, int height);

}  // namespace k5
