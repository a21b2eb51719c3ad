#pragma once
// The image-modified dialog (id 13000, "Vorn QZ INFORMATION"): the last chance to keep the changes of
// an image whose editor closed. It shows the copy the editor left as a thumbnail, says that the image
// was modified (and which file), and offers Save (under its file name), Save As (under a chosen one)
// and Dismiss. It holds Quit while it is open, and stays open until a save it asked for has written
// the file: a save that fails leaves it there for Save As.

#include <memory>
#include <string>

#include "core/shell_links.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

class ZazDialog : public pf::Frame {
 public:
  static constexpr int kDefaultId = 13000;
  static constexpr const char* readyId = "ZazDialog::readyId";
  enum Part { kImageView = 1, kLine1 = 2, kLine2 = 3, kSave = 4, kSaveAs = 5, kDismiss = 6 };
  static std::string defaultTitle() { return "Vorn QZ INFORMATION"; }
  static pf::Rect defaultFramingSpec();

  ZazDialog(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDialog() override;

  void initializePart();
  // "allowSaveSaveAs" shows Save and Save As, "allowSaveAs" Save As; other names do nothing. Returns 0.
  int doAction(const std::string& name);
  // Shows the image (a copy of it when copy is not 0); the dialog keeps the link as long as it lives.
  void setImageKeeper(std::shared_ptr<ImageLink> image, int copy = 0);
  void setString1(const std::string& text) { line1_->setText(text); }
  void setString2(const std::string& text) { line2_->setText(text); }
  // Saves the image under its own name ("NULL") or under the name given, which becomes its file and
  // image name.
  void saveImage(const std::string& name);
  // Places and shows the dialog.
  void be();

  image_view_canvas& imageView() { return *view_; }
  pf::StaticText& line1() { return *line1_; }
  pf::StaticText& line2() { return *line2_; }
  pf::PushButton& saveButton() { return *save_; }
  pf::PushButton& saveAsButton() { return *saveAs_; }
  pf::PushButton& dismissButton() { return *dismiss_; }
  ImageLink* image() const { return image_.get(); }
  bool saving() const { return saving_; }

 private:
  void init();
  void uninit();
  void makeConnections();
  void askForName();
  void saveEnded(bool written);
  void postClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<image_view_canvas> view_;
  std::unique_ptr<pf::StaticText> line1_, line2_;
  std::unique_ptr<pf::PushButton> save_, saveAs_, dismiss_;
  std::shared_ptr<ImageLink> image_;
  image_keeper* keeper_ = nullptr;
  bool saving_ = false;
  bool holding_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The dialog the 5037 handler opens for a closed editor's modified image.
ZazDialog* openImageModifiedDialog(std::shared_ptr<ImageLink> clone, const std::string& line1, const std::string& line2,
                                   const std::string& action);

}  // namespace k5
