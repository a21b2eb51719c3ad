/*
 * Fills the slots through which the main window's actions open the search and information windows.
 * installSearchWindows runs the two browse installers, then stores one lambda per action in the
 * shared window table; each lambda runs later, when its action is requested. The windows are
 * created on the heap and set to delete themselves.
 */
#include "browse/search_windows.h"

#include "browse/advanced_browser.h"
#include "browse/comprehensive_search_window.h"
#include "browse/icons_info_window.h"
#include "browse/information_window.h"
#include "browse/quick_search_window.h"
#include "shell/main_window_k5.h"
#include "core/shell_links.h"
#include "image/shell_bridge.h"

namespace k5 {

void installSearchWindows() {
  installAdvancedBrowser();
  installIconsInformation();
  auto& windows = shellServices().windows;
  windows["databaseQuickSearch"] = [](const WindowRequest& request) {
    auto* w = new ZazQuickSearchWindow(request.id, _master_owner, ZazQuickSearchWindow::defaultFramingSpec(),
                                       ZazQuickSearchWindow::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
  };
  windows["databaseComprehensiveSearch"] = [](const WindowRequest& request) {
    // One comprehensive search at a time: a second request raises the open one and gives it the
    // focus, and the new request's id goes unused.
    if (ZazComprehensiveSearch* open = ZazComprehensiveSearch::latched()) {
      open->raise();
      open->setFocus();
      return;
    }
    auto* w = new ZazComprehensiveSearch(request.id, _master_owner, ZazComprehensiveSearch::defaultFramingSpec(),
                                         ZazComprehensiveSearch::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
  };
  // The search's lists name the database's objects: it closes with the database.
  shellServices().beforeDatabaseClose.push_back([] {
    if (ZazComprehensiveSearch* open = ZazComprehensiveSearch::latched()) {
      open->cancelJobs();
      open->close();
    }
  });
  windows["information"] = [](const WindowRequest& request) {
    CanvasLink* canvas = request.editor ? request.editor->canvas() : nullptr;
    image_keeper* keeper = canvas ? keeperOf(canvas->imageKeeper()) : nullptr;
    // With no editor, canvas or image there is nothing to describe, so this returns before a
    // window is created.
    if (!keeper) return;
    auto* w = new ZazInformationWindow(request.id, _master_owner, ZazInformationWindow::defaultFramingSpec(),
                                       ZazInformationWindow::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
    w->setImageKeeper(keeper);
  };
}

}  // namespace k5
