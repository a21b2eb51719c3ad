#pragma once
// The Directory/File Browser: a thumbnail grid of one folder's images, with a tool bar (the
// directory picker's button "P/F", the folder's path, "Scan") and an information area in which the
// grid writes its notes. Any number can be open; they share the last folder used and the one picker
// a browser opened.

#include <memory>
#include <string>

#include "browse/directory_dialog.h"
#include "browse/icon_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/toolbar.h"

namespace k5 {

class ZazIconViewDirectory : public pf::Frame, public PickerOwner {
 public:
  static constexpr int kClientId = 32776;
  static constexpr pf::Colour kGridBackground{255, 222, 222};
  static constexpr pf::Colour kScanColour{0, 128, 0};  // dark green
  static int defaultId() { return 8700; }
  static std::string defaultTitle() { return "Vorn QZ Directory/File Browser"; }
  static pf::Rect defaultFramingSpec();

  ZazIconViewDirectory(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazIconViewDirectory() override;

  virtual void initializePart();
  // "p/f", "pfOK", "pfClosed", "moved", "resize"; always 0.
  int doAction(const std::string& name) override;

  ZazIconView& grid() { return *grid_; }
  pf::EntryField& pathField() { return *path_; }
  pf::PushButton& pickerButton() { return *picker_; }
  pf::PushButton& scanButton() { return *scan_; }
  pf::InfoArea& infoArea() { return *info_; }
  pf::ToolBar& toolBar() { return *toolBar_; }

  // Shared by every browser: the folder the picker opens at, and the picker a browser opened last.
  static std::string& lastDirectory();
  static ZazDirectoryDialog* openPicker();

 private:
  void makeConnections();
  void init();
  void uninit();

  std::unique_ptr<pf::InfoArea> info_;
  std::unique_ptr<pf::ToolBar> toolBar_;
  std::unique_ptr<pf::PushButton> picker_;
  std::unique_ptr<pf::EntryField> path_;
  std::unique_ptr<pf::PushButton> scan_;
  std::unique_ptr<ZazIconView> grid_;
  std::unique_ptr<pf::Handler> resizeHandler_;
};

// Puts "iconViewDirectory" into the main window's windows.
void installDirectoryBrowser();

}  // namespace k5
