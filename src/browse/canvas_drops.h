#pragma once
// Drag and drop of editor canvases: a thumbnail or another program's image file dropped on a canvas
// loads into it; a canvas dropped on another gives it its image (shared or cloned) or its selection.
// A drop that would replace a modified image asks first. The canvases call these through their
// hooks (display/canvas/canvas_drag.h), which installCanvasDrops fills.

#include "platform/ui/drag.h"

namespace k5 {

class image_view_canvas;

bool canvasTakesDrag(image_view_canvas& target, const pf::DragData& data);
// True when the drop was handled.
bool dropOnCanvas(image_view_canvas& target, const pf::DragData& data, pf::DragKeys keys);
// Drags the canvas's image: the program's item (with the image's file, when it has one) and, for
// file managers, a URI list of the file.
void startCanvasDrag(image_view_canvas& source);

void installCanvasDrops();

}  // namespace k5
