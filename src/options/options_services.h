#pragma once
// Plugs the options window, the welcome window and the product information window into the
// application shell: the main window's "optionsWindow" and "helpAbout", and its welcome window.

namespace k5 {

void installOptionsWindows();

}  // namespace k5
