#include "options/options_services.h"

#include "core/shell_links.h"
#include "options/options_window.h"
#include "options/version_window.h"
#include "options/welcome_window.h"

namespace k5 {

void installOptionsWindows() {
  ShellServices& s = shellServices();
  s.windows["optionsWindow"] = [](const WindowRequest& request) { openOptionsWindow(request.id); };
  s.windows["helpAbout"] = [](const WindowRequest& request) { openVersionWindow(request.id); };
  s.makeWelcomeWindow = makeWelcomeWindow;
}

}  // namespace k5
