#include "browse/browse_links.h"

#include "core/shell_links.h"
#include "core/status.h"

namespace k5 {

BrowseLinks& browseLinks() {
  static BrowseLinks links;
  return links;
}

void noteMissingWindow(const std::string& what) {
  if (_forsoka) _forsoka->message(notBuiltText(what));
}

}  // namespace k5
