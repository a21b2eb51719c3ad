#pragma once
// The product information window: the product's name and version beside its icon. The main window's
// "helpAbout" opens it (with the id 9950); one at a time, and asking again brings it to the front.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/picture_controls.h"

namespace k5 {

class ZazVersionWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 12600;
  static constexpr pf::Size kSize{298, 109};
  static int defaultId() { return kDefaultId; }
  static std::string defaultTitle() { return "Product Information"; }
  static pf::Rect defaultFramingSpec();

  // `over` is the screen rectangle the window is centred in (the main window's client).
  ZazVersionWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title, const pf::Rect& over);
  ~ZazVersionWindow() override;
  void initializePart();

  pf::StaticText& nameLine() { return *name_; }
  pf::StaticText& versionLine() { return *version_; }
  pf::BitmapControl* icon() const { return icon_.get(); }

 private:
  void init(const pf::Rect& over);
  void uninit();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> name_, version_;
  std::unique_ptr<pf::BitmapControl> icon_;
};

// The open product information window, null when none is open.
extern ZazVersionWindow* iVersionWindow;

// The main window's "helpAbout": brings the open window to the front, or opens one with the id.
void openVersionWindow(int id);

}  // namespace k5
