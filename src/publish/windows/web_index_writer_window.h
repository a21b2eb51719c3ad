#pragma once
// "Vorn QZ Easy Web Catalog Maker": images dropped on its thumbnail view, the site's folders, the
// icon size, the table shape and four HTML templates; Create Web Pages writes the catalogue. The run
// works on a thread of its own: the status line follows it and the two buttons wait until it ends.
// Any number can be open; they share the settings.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazIconView;

class ZazWebIndexWriterWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static constexpr int kHelpId = 15006;
  static constexpr pf::Size kMinimumSize{691, 501};
  // Control ids are the window id plus these offsets.
  enum Offset {
    kMainBox = 0,
    kSubBox = 1,
    kPageBox = 2,
    kSavePathLabel = 3,
    kSavePath = 4,
    kIconsDir = 5,
    kIconsDirLabel = 6,
    kImagesDir = 7,
    kImagesDirLabel = 8,
    kIconSizeLabel = 9,
    kIconWidth = 10,
    kIconHeight = 11,
    kIndexSourceLabel = 12,
    kIndexSource = 13,
    kSubSourceLabel = 14,
    kSubSource = 15,
    kColumnsLabel = 16,
    kColumns = 17,
    kRowsLabel = 18,
    kRows = 19,
    kItemSourceLabel = 20,
    kItemSource = 21,
    kPageSourceLabel = 22,
    kPageSource = 23,
    kCreate = 28,
    kDismiss = 29,
    kView = 30,
    kImagesBox = 82,
    kStatus = 83,
  };
  static int defaultId() { return 15300; }
  static std::string defaultTitle() { return "Vorn QZ Easy Web Catalog Maker"; }
  static pf::Rect defaultFramingSpec();

  ZazWebIndexWriterWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazWebIndexWriterWindow() override;
  virtual void initializePart();
  // "resize", "moved", "saveFields", "dismiss", "create", "create2".
  virtual void doAction(const std::string& name);
  // Create Web Pages and Dismiss by their offsets.
  bool onCommand(int id);

  ZazIconView& view() { return *view_; }
  pf::Window* control(int offset) const;
  pf::EntryField* field(const std::string& key) const;
  pf::Window& client() { return *client_; }
  bool running() const { return running_; }
  void requestClose();

 private:
  struct Run;
  void init();
  void uninit();
  void makeConnections();
  void runEnded();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> mainBox_, subBox_, pageBox_, imagesBox_;
  std::unique_ptr<ZazIconView> view_;
  std::unique_ptr<pf::StaticText> savePathLabel_, iconsDirLabel_, imagesDirLabel_, iconSizeLabel_, indexSourceLabel_,
      subSourceLabel_, columnsLabel_, rowsLabel_, itemSourceLabel_, pageSourceLabel_, status_;
  std::unique_ptr<pf::EntryField> savePath_, iconsDir_, imagesDir_, iconWidth_, iconHeight_, indexSource_,
      subSource_, columns_, rows_, itemSource_, pageSource_;
  std::unique_ptr<pf::PushButton> create_, dismiss_;
  std::unique_ptr<pf::Handler> commandHandler_, resizeHandler_;
  int moveToken_ = 0;
  pf::Size minimumClient_{};
  bool running_ = false;
  bool clearStatusAfterRun_ = false;
  std::shared_ptr<Run> run_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new web catalogue window for the desktop; it deletes itself when closed.
ZazWebIndexWriterWindow* openWebIndexWriterWindow(int id = ZazWebIndexWriterWindow::defaultId());

}  // namespace k5
