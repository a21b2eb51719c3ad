#pragma once
// The rescale window (id 5900, "Vorn QZ Rescale"): a new size for the current editor's image, in
// pixels or in percent of its size, made into a new 24-bit image in a new editor. The image it was
// opened on is never changed. Any number of these windows may be open; none is kept in objects files
// or reached by scripts.

#include <memory>
#include <string>

#include "opwindows/rescale_fields.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

class ZazRescaleWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 5900;
  static constexpr const char* readyId = "ZazRescaleWindow::readyId";
  // Controls, by their offset from the window's id.
  enum Part {
    kSourceBox = 0, kPercentBox = 1, kPreview = 2, kSizeLabel = 3, kNameLabel = 4, kNameValue = 5, kSizeValue = 6,
    kUsesValue = 7, kUsesLabel = 8, kAbsoluteBox = 9, kWidthLabel = 10, kHeightLabel = 11, kPercentHeightLabel = 12,
    kPercentWidthLabel = 13, kWidthField = 14, kHeightField = 15, kWidthPercentField = 16, kHeightPercentField = 17,
    kExpand = 18, kKeepAspect = 19, kRescale = 20, kCloneAndRescale = 21, kDismiss = 22,
  };
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Vorn QZ Rescale"; }
  static pf::Rect defaultFramingSpec();

  ZazRescaleWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazRescaleWindow() override;

  void initializePart();
  // The preview shows the keeper (null shows nothing and leaves the fields empty).
  void assignImageKeeper(image_keeper* keeper);
  void onImageKeeperChange();
  // "absWidthChanged", "absHeightChanged", "pctWidthChanged", "pctHeightChanged", "rescale"; any
  // other name does nothing. Always 0.
  int doAction(const std::string& action);

  pf::EntryField& widthField() { return *width_; }
  pf::EntryField& heightField() { return *height_; }
  pf::EntryField& widthPercentField() { return *widthPercent_; }
  pf::EntryField& heightPercentField() { return *heightPercent_; }
  pf::PushButton& rescaleButton() { return *rescale_; }
  pf::PushButton& dismissButton() { return *dismiss_; }
  pf::CheckBox& expandBox() { return *expand_; }
  pf::CheckBox& keepAspectBox() { return *keepAspect_; }
  pf::PushButton& cloneAndRescaleButton() { return *cloneAndRescale_; }
  image_view_canvas& preview() { return *preview_; }
  const RescaleAxis& widthAxis() const { return widthAxis_; }
  const RescaleAxis& heightAxis() const { return heightAxis_; }

 private:
  void init();
  void makeConnections();
  image_keeper* source();
  // The axes from the fields, worked on, and back into the fields.
  void takeFields();
  void showFields();
  // Step 5: false when no image was made (the window then stays open).
  bool rescale();
  void postClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> sourceBox_, percentBox_, absoluteBox_;
  std::unique_ptr<image_view_canvas> preview_;
  std::unique_ptr<pf::StaticText> sizeLabel_, nameLabel_, usesLabel_, nameValue_, sizeValue_, usesValue_;
  std::unique_ptr<pf::StaticText> widthLabel_, heightLabel_, percentWidthLabel_, percentHeightLabel_;
  std::unique_ptr<pf::EntryField> width_, height_, widthPercent_, heightPercent_;
  std::unique_ptr<pf::CheckBox> expand_, keepAspect_;
  std::unique_ptr<pf::PushButton> rescale_, cloneAndRescale_, dismiss_;
  RescaleAxis widthAxis_, heightAxis_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The main window's "rescale" on the current editor's image: one more rescale window, deleting
// itself when it is closed.
ZazRescaleWindow* openRescaleWindow(int id, image_keeper* keeper);
void installRescaleWindow();

}  // namespace k5
