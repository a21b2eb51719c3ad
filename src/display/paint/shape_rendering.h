#pragma once
// Drawing a completed shape into its two coverage planes and handing them to the paint jobs.

#include <cstdint>
#include <vector>

#include "display/paint/shape_geometry.h"
#include "raster/planes.h"

namespace k5 {

struct CoverageRender {
  int width = 0, height = 0;  // the image
  const Bytes* mask = nullptr;  // the selection mask (image-sized) that clips, or null
  int stripBytes = 8 << 20;     // the largest surface drawn at once
};

// The shape's plan as the press paints it: a text's rectangle narrowed to where its lines can put
// pixels (the rest of the plan as planShape makes it).
ShapePlan planCoverage(const ShapeRequest& request, const ShapeSettings& settings, int width, int height);

// Draws the plan's affected rectangle (inside the image) into the 8-bit planes fill and line of that
// rectangle's own size (row 0 is the rectangle's row y1, column 0 its x1), strip by strip. A plane
// too short for the rectangle is left alone. False when a strip's surface could not be had (out of
// memory): the coverage is then incomplete and must not be painted.
bool renderCoverage(const ShapePlan& plan, const ShapeSettings& settings, const CoverageRender& where, Bytes* fill,
                    Bytes* line);

}  // namespace k5
