#pragma once
// Drag and drop of image view canvases. The canvas sees the gestures and the window system's drag
// events; what a drag carries and what a drop does is the browsers' business (they know the
// program's drag items, the grids and the queues), so they fill these when the program starts. With
// them empty a canvas takes no drops and starts no drags.

#include <functional>

#include "platform/ui/drag.h"

namespace k5 {

class image_view_canvas;

struct CanvasDragHooks {
  // Whether the target takes the drag over it.
  std::function<bool(image_view_canvas& target, const pf::DragData& data)> enter;
  // The drop with the keys held; true when it was handled.
  std::function<bool(image_view_canvas& target, const pf::DragData& data, pf::DragKeys keys)> drop;
  // Button 2 moved past the drag distance on a canvas that serves drags.
  std::function<void(image_view_canvas& source)> startDrag;
  // The canvas is going: a drag that came from it forgets it.
  std::function<void(image_view_canvas& canvas)> gone;
};

CanvasDragHooks& canvasDragHooks();

}  // namespace k5
