#pragma once
// The info bar's two small views of the current image and of its opacity.

#include "core/shell_links.h"
#include "platform/ui/canvas.h"

namespace k5 {

class TinyViewCanvas : public pf::Canvas, public CanvasLink {
 public:
  TinyViewCanvas(int id, pf::Window* parent, const pf::Rect& rect);

  void setIs7070(int on) { is7070_ = on; }
  void setIsReadOnly(int on) { readOnly_ = on; }
  int is7070() const { return is7070_; }
  // The image shown; null shows the empty placeholder. The view does not own it.
  void setImageKeeper(ImageLink* keeper, int flag);
  bool showsAlpha() const { return alpha_; }

  ImageLink* imageKeeper() override { return keeper_; }
  // "showAlpha" shows the opacity, "showImage" the picture; other names do nothing here.
  void doAction(const std::string& action) override;
  void showImage(int flag) override;

 private:
  void drawPlaceholder();
  ImageLink* keeper_ = nullptr;
  bool alpha_ = false;
  int is7070_ = 0, readOnly_ = 0;
};

}  // namespace k5
