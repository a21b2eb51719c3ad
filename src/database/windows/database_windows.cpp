// The database's windows as the rest of the program reaches them: the main window's Database items,
// the object viewer request of canvases and browsers, and the close of every window that edits the
// database before it is flushed and closed.
#include "core/shell_links.h"
#include "core/status.h"
#include "database/file_list.h"
#include "database/windows/configure_media_window.h"
#include "database/windows/database_attributes.h"
#include "database/windows/database_fix_window.h"
#include "database/windows/database_object.h"
#include "database/windows/window_wiring.h"
#include "display/canvas/display_services.h"
#include "image/image_keeper.h"

namespace k5 {

void noteNotBuilt(const std::string& what) {
  if (_forsoka) _forsoka->message(notBuiltText(what));
}

void installDatabaseEditWindows() {
  ShellServices& s = shellServices();
  s.windows["databaseRemovableMedia"] = [](const WindowRequest&) { openConfigureRemovableMediaWindow(); };
  s.windows["databaseAttributes"] = [](const WindowRequest&) { openDatabaseAttributes(); };
  objectViewerHook() = [](const std::string& path, image_keeper* keeper) {
    // The viewer's own preview asks for nothing new.
    if (_LatchedObjectViewer && keeper && keeper == _LatchedObjectViewer->previewKeeper()) return;
    openObjectViewer().represent(nullptr, path, keeper, -1);
  };
  s.beforeDatabaseClose.push_back([] {
    closeObjectViewer();
    closeDatabaseAttributes();
    if (_configureRemovableMediaWindow) _configureRemovableMediaWindow->close();
  });
}

}  // namespace k5
