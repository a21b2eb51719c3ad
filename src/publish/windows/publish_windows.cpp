#include "publish/windows/publish_windows.h"

#include "core/shell_links.h"
#include "publish/windows/export_bbs_window.h"
#include "publish/windows/import_bbs_window.h"
#include "publish/windows/web_index_writer_window.h"

namespace k5 {

void installPublishWindows() {
  ShellServices& s = shellServices();
  s.windows["exportBBSFile"] = [](const WindowRequest& r) { openExportBBSFileWindow(r.id ? r.id : ZazExportBBSFileWindow::defaultId()); };
  s.windows["webIndexWriter"] = [](const WindowRequest& r) { openWebIndexWriterWindow(r.id ? r.id : ZazWebIndexWriterWindow::defaultId()); };
  s.windows["importBBSFile"] = [](const WindowRequest& r) { openImportBBSFileWindow(r.id ? r.id : ZazImportBBSFileWindow::defaultId()); };
}

}  // namespace k5
