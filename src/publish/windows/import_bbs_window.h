#pragma once
// "Vorn QZ Import BBS File": reads a BBS file list into the database's descriptions, each line's
// description stored for the catalogued file of its name, then says what it did and closes. The path
// is not remembered between windows; "Only import new items" is.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazImportBBSFileWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static constexpr int kHelpId = 15006;
  enum Offset { kLabel = 1, kPath = 2, kOnlyNew = 3, kOk = 4, kCancel = 5 };
  static int defaultId() { return 15100; }
  static std::string defaultTitle() { return "Vorn QZ Import BBS File"; }
  static pf::Rect defaultFramingSpec();

  ZazImportBBSFileWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazImportBBSFileWindow() override;
  virtual void initializePart();
  // "OK", "cancel", "moved", "resize"; always 0.
  virtual int doAction(const std::string& name);
  bool onCommand(int id);

  pf::Window* control(int offset) const;
  pf::EntryField& pathField() { return *path_; }
  pf::CheckBox& onlyNewBox() { return *onlyNew_; }
  void requestClose();

 private:
  void init();
  void uninit();
  void storeOnlyNew();
  void tell(const std::string& text, bool error);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::EntryField> path_;
  std::unique_ptr<pf::CheckBox> onlyNew_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  std::unique_ptr<pf::Handler> commandHandler_;
  int moveToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new import window for the desktop; it deletes itself when closed.
ZazImportBBSFileWindow* openImportBBSFileWindow(int id = ZazImportBBSFileWindow::defaultId());

}  // namespace k5
