/*
 * Holds the shared table of window openers and reports an empty advanced browser slot on the
 * status board.
 */
#include "browse/browse_links.h"

#include "core/shell_links.h"
#include "database/file_list.h"
#include "core/status.h"

namespace k5 {

BrowseLinks& browseLinks() {
  static BrowseLinks links;
  return links;
}

void noteMissingWindow(const std::string& what) {
  if (_forsoka) _forsoka->message(notBuiltText(what));
}

void openAdvancedBrowser(std::unique_ptr<ZazFileList> list) {
  // With the slot empty, the list is freed on return.
  if (browseLinks().openBrowser)
    browseLinks().openBrowser(kAdvancedBrowserId, std::move(list));
  else
    noteMissingWindow("The advanced browser");
}

}  // namespace k5
