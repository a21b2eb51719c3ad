#pragma once
// The Virtual Browser: a thumbnail grid of a virtual folder, a ".qzv" file of image paths from any
// folders. "Link" names the file and reads it; "Add..." opens a Selective Add window whose paths are
// appended; the grid's own commands remove entries. The list goes back into the file when the
// browser closes. A browser a grid opens for its items shows a copy of them and is linked to no file
// until the user links one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/icon_view.h"
#include "browse/selective_add.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/toolbar.h"

namespace k5 {

class ZazIconViewVirtual : public pf::Frame, public AdderOwner {
 public:
  static constexpr int kClientId = 32776;
  static constexpr pf::Colour kGridBackground{232, 222, 250};
  static constexpr pf::Colour kLinkColour{128, 0, 128};  // dark pink
  // Menu ids.
  static constexpr int kFileMenu = 8810, kAdd = 8806, kSeparator = 8807, kClose = 8808;
  static int defaultId() { return 8800; }
  static std::string defaultTitle() { return "Vorn QZ Virtual Browser"; }
  static pf::Rect defaultFramingSpec();

  ZazIconViewVirtual(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazIconViewVirtual() override;

  virtual void initializePart();
  // "add", "link" (what the button does), "moved", "resize"; anything else does nothing. Always 0.
  virtual int doAction(const std::string& name);
  virtual int find(char) { return 0; }
  // The Selective Add window's result: its paths are appended, and the grid redraws once.
  void adderExiting(std::optional<std::vector<std::string>> list) override;

  ZazIconView& grid() { return *grid_; }
  pf::EntryField& pathField() { return *path_; }
  pf::PushButton& pickerButton() { return *picker_; }
  pf::PushButton& linkButton() { return *link_; }
  pf::InfoArea& infoArea() { return *info_; }
  pf::ToolBar& toolBar() { return *toolBar_; }
  ZazIconViewVirtualAdd* adder() const { return adder_; }
  // The browsers open now, oldest first.
  static const std::vector<ZazIconViewVirtual*>& openBrowsers();

 private:
  void makeConnections();
  void init();
  void uninit();
  // Before the frame closes: the list goes into its file; when it cannot, the user decides.
  bool mayClose();

  std::unique_ptr<pf::InfoArea> info_;
  std::unique_ptr<pf::ToolBar> toolBar_;
  std::unique_ptr<pf::PushButton> picker_;
  std::unique_ptr<pf::EntryField> path_;
  std::unique_ptr<pf::PushButton> link_;
  std::unique_ptr<ZazIconView> grid_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  ZazIconViewVirtualAdd* adder_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new browser for the desktop (8800); it deletes itself when closed.
ZazIconViewVirtual* openVirtualBrowserWindow();

// Puts the browser behind "iconViewVirtual" and the grid's slot for virtual browsers.
void installVirtualBrowser();

}  // namespace k5
