#pragma once
// Plugs the options window, the welcome window, the product information window, the new-image window
// and the image-modified dialog into the application shell: the main window's "optionsWindow",
// "helpAbout" and "newWindow", its welcome window, and the dialog for a closed editor's modified image.

namespace k5 {

void installOptionsWindows();

}  // namespace k5
