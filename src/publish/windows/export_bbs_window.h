#pragma once
// "Vorn QZ Export BBS File": images dropped on its thumbnail view are written into a BBS file list,
// each with its description from the database. Report counts what a save would write; "Create BBS
// File data" saves and closes the window when the save succeeded. Any number can be open.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazIconView;

class ZazExportBBSFileWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static constexpr int kHelpId = 15006;
  static constexpr pf::Size kMinimumSize{622, 485};
  // Control ids are the window id plus these offsets; the thumbnail view has the window id.
  enum Offset {
    kImagesBox = 52,
    kBbsFileBox = 53,
    kNameLabel = 54,
    kReplace = 55,
    kAppend = 56,
    kOptionsBox = 57,
    kPath = 58,
    kQuoteNames = 59,
    kOnly83 = 60,
    kSkipSpaces = 61,
    kSaveNoDesc = 62,
    kExamineBox = 63,
    kReport = 64,
    kTotalLabel = 65,
    kDescribedLabel = 66,
    kToSaveLabel = 67,
    kTotalValue = 68,
    kDescribedValue = 69,
    kToSaveValue = 70,
    kCreate = 71,
    kCancel = 72,
    kHint = 73,
  };
  static int defaultId() { return 15200; }
  static std::string defaultTitle() { return "Vorn QZ Export BBS File"; }
  static pf::Rect defaultFramingSpec();

  ZazExportBBSFileWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazExportBBSFileWindow() override;
  virtual void initializePart();
  // "resize", "moved", "saveFields", "report", "save", "OK", "cancel". "save" returns 1 when the list
  // was written, every other action 0.
  virtual int doAction(const std::string& name);
  // The frame's commands: Report, Create BBS File data and Cancel by their offsets.
  bool onCommand(int id);

  ZazIconView& view() { return *view_; }
  pf::Window* control(int offset) const;
  pf::EntryField& pathField() { return *path_; }
  pf::RadioButton& replaceButton() { return *replace_; }
  pf::RadioButton& appendButton() { return *append_; }
  pf::CheckBox& quoteNamesBox() { return *quoteNames_; }
  pf::CheckBox& only83Box() { return *only83_; }
  pf::CheckBox& skipSpacesBox() { return *skipSpaces_; }
  pf::CheckBox& saveNoDescBox() { return *saveNoDesc_; }
  pf::Window& client() { return *client_; }
  void requestClose();

 private:
  void init();
  void uninit();
  void makeConnections();
  void tell(const std::string& text, bool error);

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> imagesBox_, bbsFileBox_, optionsBox_, examineBox_;
  std::unique_ptr<ZazIconView> view_;
  std::unique_ptr<pf::StaticText> nameLabel_, totalLabel_, describedLabel_, toSaveLabel_;
  std::unique_ptr<pf::StaticText> totalValue_, describedValue_, toSaveValue_, hint_;
  std::unique_ptr<pf::EntryField> path_;
  std::unique_ptr<pf::RadioButton> replace_, append_;
  std::unique_ptr<pf::CheckBox> quoteNames_, only83_, skipSpaces_, saveNoDesc_;
  std::unique_ptr<pf::PushButton> report_, create_, cancel_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  int moveToken_ = 0;
  pf::Size minimumClient_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new export window for the desktop; it deletes itself when closed.
ZazExportBBSFileWindow* openExportBBSFileWindow(int id = ZazExportBBSFileWindow::defaultId());

}  // namespace k5
