#pragma once
// The picture a print job sends to the printer: the image's colour planes as 24-bit rows from the
// top down, at its own size or smaller (each pixel the exact area average of the source pixels it
// covers), never larger: the printer enlarges it on the page.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gfx/geometry.h"
#include "raster/planes.h"

namespace k5 {

struct PrintPicture {
  std::vector<std::uint8_t> rgb;  // red, green, blue; rows from the top
  int width = 0, height = 0;
};

// The planes of a width × height image (rows bottom-up) at size (each side clamped to 1 .. the
// image's). The 24-bit plane is taken when there is one, else the 48-bit plane's high bytes, else
// the 8-bit plane through its palette (grey levels without one). Nothing when the image has no
// colour plane, a plane is shorter than the image or memory runs out.
std::optional<PrintPicture> printPicture(const Planes& planes, int width, int height, pf::Size size);

}  // namespace k5
