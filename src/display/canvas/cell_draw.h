#pragma once
// Thumbnail cells: a whole image reduced to fit a cell of 35, 70 or 140 pixels, drawn over white.
// Plain buffers only; rows bottom-up, blue, green, red bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include "display/canvas/merge_square.h"
#include "raster/planes.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class image_keeper;

struct CellFit {
  int width = 1, height = 1;  // the fitted picture, at least 1 × 1
  int paddedWidth = 16;       // pixels per buffer row
  float stepX = 1.0f, stepY = 1.0f;  // image pixels per cell pixel
};

// The image of width × height fitted into a cell of cellWidth × cellHeight, proportions kept.
CellFit fitCell(int cellWidth, int cellHeight, int width, int height);

// Fills fit.height rows of fit.paddedWidth × 3 bytes. width and height are the size the keeper reports
// (the placeholder reports 140 × 140 to a 140 cell). In raster view each pixel is the image's colour
// over white by its opacity; in the alpha view the opacity as grey (an image without one is opaque:
// white). Returns false, drawing nothing, when the keeper has no colour plane.
bool drawCell(const CellFit& fit, const image_keeper& keeper, int width, int height, bool imageShown,
              std::uint8_t* out);
// The same into rows of 3 or 4 bytes a pixel (a canvas's surface).
bool drawCell(const CellFit& fit, const image_keeper& keeper, int width, int height, bool imageShown,
              const PixelRows& target);
// The same from planes alone, so that a worker can draw a cell of an image that is not its own.
bool drawCell(const CellFit& fit, const Planes& planes, int width, int height, bool imageShown,
              const PixelRows& target);

// A cell drawn ahead of being shown: the fitted picture in rows of 4 bytes a pixel, bottom row first,
// and what it was drawn for.
struct CellPicture {
  CellFit fit;
  int width = 0, height = 0;  // the image's size
  bool imageShown = true;
  std::vector<std::uint8_t> pixels;
  // Into a surface's rows of 4 bytes a pixel; false for any other.
  bool copyTo(const PixelRows& target) const;
};
// An image of width × height drawn into a cell as a canvas would draw it; nothing without a colour
// plane. The pixels go into the buffer given when it holds them (cellWidth × cellHeight × 4 always
// do), so that a worker can fill memory that the thread which frees it allocated.
std::optional<CellPicture> renderCell(int cellWidth, int cellHeight, const Planes& planes, int width, int height,
                                      bool imageShown, std::vector<std::uint8_t> buffer = {});

// A floating layer as it lies in an image of bigFit's proportions: the layer's pixels at its offset
// (fx, fy), white where the layer has none.
bool drawLayerPreview(const CellFit& bigFit, const image_keeper& layer, int fx, int fy, std::uint8_t* out);
bool drawLayerPreview(const CellFit& bigFit, const image_keeper& layer, int fx, int fy, const PixelRows& target);

// Where a cell's canvas goes: centred in the cell whose lower-left corner is home, the size of the
// fitted picture.
pf::Rect cellPlacement(pf::Point home, int cellWidth, int cellHeight, const CellFit& fit);

}  // namespace k5
