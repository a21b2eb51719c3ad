#pragma once
// One way for every window to show a list in a new advanced browser (the grid's command, the
// comprehensive search's View, the quick search, the slideshow). The advanced browser's module
// installs the opener; until it has, a list handed over is dropped.

#include <functional>
#include <memory>

#include "database/file_list.h"

namespace k5 {

using AdvancedBrowserOpener = std::function<void(std::unique_ptr<ZazFileList> list)>;
AdvancedBrowserOpener& advancedBrowserOpener();
// Opens a browser that takes the list.
void openAdvancedBrowser(std::unique_ptr<ZazFileList> list);

}  // namespace k5
