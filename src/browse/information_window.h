#pragma once
// The Information window "Vorn QZ Information": a 70 × 70 preview of one image with its file name,
// format, creator tag, dimensions and folder, a snapshot taken when the image is handed over. The
// texts are informationTexts (info_texts.h).

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;
class image_view_canvas;

class ZazInformationWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 5100; }
  static std::string defaultTitle() { return "Vorn QZ Information"; }
  static pf::Rect defaultFramingSpec();

  ZazInformationWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazInformationWindow() override;
  virtual void initializePart();
  // Shows a copy of the image (its planes shared until either side changes them) and its texts,
  // then the frame. The keeper stays its owner's.
  void setImageKeeper(const image_keeper* keeper);

  image_view_canvas& preview() { return *preview_; }
  // The value texts: 0 name, 1 format, 2 creator, 3 dimensions, 4 path, 5 physical.
  std::string value(int i) const { return values_[static_cast<std::size_t>(i)]->text(); }
  pf::Window* control(int id);
  void requestClose();

 private:
  void init();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> group_;
  std::vector<std::unique_ptr<pf::StaticText>> labels_, values_;
  std::unique_ptr<pf::PushButton> dismiss_;
  std::unique_ptr<pf::OutlineBox> outline_;
  std::unique_ptr<image_view_canvas> preview_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace k5
