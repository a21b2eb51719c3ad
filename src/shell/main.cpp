// Vorn K5: the desktop image database and image editor.

#include "browse/chooser_window.h"
#include "browse/directory_browser.h"
#include "browse/icon_view.h"
#include "browse/search_windows.h"
#include "browse/virtual_browser.h"
#include "colour/true_color_selector.h"
#include "shell/main_window_k5.h"
#include "shell/pattern_images.h"
#include "database/database.h"
#include "database/windows/database_fix_window.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_script_rows.h"
#include "display/editor/editor_window.h"
#include "display/viewers/image_holder.h"
#include "image/image_user.h"
#include "image/load.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "options/options_services.h"
#include "opwindows/rescale_window.h"
#include "platform/os/memory.h"
#include "publish/windows/publish_windows.h"
#include "script/keeper_rows.h"
#include "script/objects_windows.h"
#include "script/windows/script_window.h"
#include "opwindows/operations_window.h"

// Fills the service tables and then runs the program. All installers must come before main0: the
// main window's init reads the makers and event handlers once, and one added later would be
// missed.
int main(int argc, char** argv) {
  pf::capAllocatorArenas();
  // Subsystems built after the shell plug themselves in before the main window starts.
  k5::installImageServices();
  k5::installEngineServices();
  // The pattern functions are handed over as plain function pointers.
  k5::setTaskPatternSource({k5::readyPatternImageKeepers, k5::linePatternImage, k5::fillPatternImage});
  k5::installSaveFormatDialog();
  k5::installDatabaseServices();
  k5::installDatabaseWindows();
  k5::installDisplayServices();
  k5::installEditorServices();
  k5::installImageHolder();
  k5::installBrowseWindows();
  k5::installSearchWindows();
  k5::installDirectoryBrowser();
  k5::installVirtualBrowser();
  k5::installChooser();
  k5::installPublishWindows();
  k5::installColourSelector();
  k5::installOptionsWindows();
  k5::installRescaleWindow();
  k5::installOperationsWindow();
  k5::installImageKeeperRows();
  k5::installEditorWindowRows();
  // Enters "scriptWindow" in the table of windows that openWindow searches; an action without an
  // entry there only writes a note to the status board.
  k5::installScriptWindow();
  k5::installObjectsWindows();
  k5::_systemBitmapReader = pf::readSystemBitmap;
  // The value main0 returns comes back through runGuarded as the program's exit code.
  return k5::runGuarded([&] { return k5::main0(argc, argv); });
}
