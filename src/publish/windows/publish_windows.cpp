/*
 * Fills the shell's table of window openers, keyed by action name, so that a caller needs only the
 * name and a request. A request id of 0 stands for the window's own default id.
 */
#include "publish/windows/publish_windows.h"

#include "core/shell_links.h"
#include "publish/windows/export_bbs_window.h"
#include "publish/windows/import_bbs_window.h"
#include "publish/windows/web_index_writer_window.h"
#include "publish/windows/print_window.h"
#include "publish/windows/slideshow_window.h"
#include "image/shell_bridge.h"

namespace k5 {

void installPublishWindows() {
  ShellServices& s = shellServices();
  s.windows["exportBBSFile"] = [](const WindowRequest& r) { openExportBBSFileWindow(r.id ? r.id : ZazExportBBSFileWindow::defaultId()); };
  s.windows["webIndexWriter"] = [](const WindowRequest& r) { openWebIndexWriterWindow(r.id ? r.id : ZazWebIndexWriterWindow::defaultId()); };
  s.windows["print"] = [](const WindowRequest& r) {
    // Without an editor or a canvas the print window is asked for with a null image, for which
    // openPrintWindow opens nothing.
    CanvasLink* canvas = r.editor ? r.editor->canvas() : nullptr;
    openPrintWindow(r.id ? r.id : ZazPrintWindow::defaultId(), canvas ? keeperOf(canvas->imageKeeper()) : nullptr);
  };
  installSlideshow();
  s.windows["importBBSFile"] = [](const WindowRequest& r) { openImportBBSFileWindow(r.id ? r.id : ZazImportBBSFileWindow::defaultId()); };
}

}  // namespace k5
