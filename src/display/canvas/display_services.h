#pragma once
// Plugs the display into the application shell: the info bar's small views become thumbnail cells
// of the image view canvas.

#include <functional>
#include <memory>
#include <string>

#include "core/shell_links.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

// Opens or raises the object viewer and shows the file there with the keeper's picture (the canvas
// action "attributes", the browsers). Empty until the database windows plug it in.
std::function<void(const std::string& path, image_keeper* keeper)>& objectViewerHook();

// The info bar's view: a read-only 70-pixel cell on the current editor's image.
std::unique_ptr<InfoBarView> makeInfoBarCell(int id, pf::Window* parent, const pf::Rect& rect);
image_view_canvas* canvasOf(InfoBarView* view);

void installDisplayServices();

}  // namespace k5
