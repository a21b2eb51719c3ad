/*
 * Registers the functions that open the options windows and dialogs in the shell's service table,
 * so that the shell reaches them by name or through a slot without depending on their classes.
 */
#include "options/options_services.h"

#include "core/shell_links.h"
#include "options/image_modified_dialog.h"
#include "options/new_window.h"
#include "options/options_window.h"
#include "options/version_window.h"
#include "options/welcome_window.h"

namespace k5 {

void installOptionsWindows() {
  ShellServices& s = shellServices();
  s.windows["optionsWindow"] = [](const WindowRequest& request) { openOptionsWindow(request.id); };
  s.windows["helpAbout"] = [](const WindowRequest& request) { openVersionWindow(request.id); };
  s.windows["newWindow"] = [](const WindowRequest& request) { openNewWindow(request.id); };
  // The handler holds its own reference to the clone and passes it on by move.
  s.imageModifiedDialog = [](std::shared_ptr<ImageLink> clone, const std::string& line1, const std::string& line2,
                             const std::string& action) { openImageModifiedDialog(std::move(clone), line1, line2, action); };
  s.makeWelcomeWindow = makeWelcomeWindow;
}

}  // namespace k5
