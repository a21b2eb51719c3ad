#pragma once
// Drawing a rectangle of an image, stretched, into a drawing context or into a new bitmap.

#include <optional>

#include "core/shell_links.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"

namespace k5 {

// Draws the inclusive rectangle x1..x2, y1..y2 of the image into gc at (x, y), stretched to w × h
// (w or h of 0: the rectangle's own size), and returns nothing; without gc, returns a new bitmap
// of w × h (or the rectangle's size) holding the picture. Nothing is drawn for an image without a
// colour plane. colour is 1 (the colour planes); every caller passes 1.
std::optional<pf::Bitmap> makeBitmap(const ImageLink* keeper, int x1, int y1, int x2, int y2, int colour, pf::GC* gc,
                                     int x, int y, int w, int h);
std::optional<pf::Bitmap> makeBitmap(const ImagePlanes& planes, int x1, int y1, int x2, int y2, pf::GC* gc, int x,
                                     int y, int w, int h);

}  // namespace k5
