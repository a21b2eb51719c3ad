/*
 * Keeps one shared opener and forwards lists to it.
 */
#include "browse/browser_opener.h"

namespace k5 {

AdvancedBrowserOpener& advancedBrowserOpener() {
  static AdvancedBrowserOpener opener;
  return opener;
}

void openAdvancedBrowser(std::unique_ptr<ZazFileList> list) {
  // Calling an empty std::function would throw.
  if (advancedBrowserOpener()) advancedBrowserOpener()(std::move(list));
}

}  // namespace k5
