#pragma once
// The windows a thumbnail grid opens that later parts of the program build: the slideshow, the
// virtual and advanced browsers, the icons information window, the database object viewer and the
// image editor. Each is a slot the owning part fills; a grid that finds a slot empty frees what it
// would have handed over and says on the status board which window is missing.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace k5 {

class ZazFileList;
class image_keeper;

// The window ids the grid opens them with.
inline constexpr int kSlideshowWindowId = 13400, kVirtualBrowserId = 8800, kAdvancedBrowserId = 8600,
                     kIconsInformationId = 5000, kObjectViewerId = 8500, kEditorWindowId = 6500;

// What the object viewer is to show: one file (with the picture of its keeper, when given) or, with
// a list, every file of it at once.
struct ObjectViewerRequest {
  std::string path;
  image_keeper* keeper = nullptr;
  std::unique_ptr<ZazFileList> list;
};

struct BrowseLinks {
  // The slideshow takes the list (13400).
  std::function<void(std::unique_ptr<ZazFileList>)> openSlideshow;
  // A virtual (8800) or advanced (8600) browser whose grid shows the list.
  std::function<void(int windowId, std::unique_ptr<ZazFileList>)> openBrowser;
  // The icons information window (5000) with rows of path and file information.
  std::function<void(const std::vector<std::pair<std::string, std::string>>& rows)> showIconsInformation;
  // Brings the object viewer up (8500, made when none is open) and shows the request in it; a request
  // without path and list only brings it up.
  std::function<void(ObjectViewerRequest)> objectViewer;
  // An editor window (6500) with a new keeper, loading the file in full.
  std::function<void(const std::string& path)> openEditor;
};

BrowseLinks& browseLinks();

// A new advanced browser showing the list (taken): the one way the grid, the searches and the
// slideshow open one.
void openAdvancedBrowser(std::unique_ptr<ZazFileList> list);

// The status-board note for a missing window: "The slideshow is not built yet." and so on.
void noteMissingWindow(const std::string& what);

}  // namespace k5
