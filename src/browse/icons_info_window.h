#pragma once
// The Icons Information window "Vorn QZ Icons Information": the file information of several
// thumbnails at once, one entry each, in a read-only text box. A snapshot: it keeps no link to the
// grid that filled it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazIconsInfoWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static std::string defaultTitle() { return "Vorn QZ Icons Information"; }
  static pf::Rect defaultFramingSpec();

  ZazIconsInfoWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazIconsInfoWindow() override;
  virtual void initializePart();
  // Appends one entry; the name (the thumbnail's path) is not shown.
  virtual int add(const std::string& name, const std::string& text);

  pf::MultiLineEdit& textBox() { return *text_; }
  pf::Window* control(int id);
  void requestClose();

 private:
  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::PushButton> dismiss_;
  std::unique_ptr<pf::MultiLineEdit> text_;
  std::vector<std::string> entries_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts the window behind the grid's "information" command.
void installIconsInformation();

}  // namespace k5
