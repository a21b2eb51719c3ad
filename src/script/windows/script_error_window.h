#pragma once
// "Vorn QZ Script Error Message": the error text of a failed run, as the interpreter composed it,
// in a fixed-pitch font so that the caret line stands under the token it marks. Each script window
// has at most one; it makes it on the first failure and hands it every later one.

#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazScriptWindow;

class ZazScriptErrorWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 11500; }
  static std::string defaultTitle() { return "Vorn QZ Script Error Message"; }
  static pf::Rect defaultFramingSpec();

  ZazScriptErrorWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazScriptErrorWindow() override;
  virtual void initializePart();

  void setErrorText(const std::string& text);
  std::string errorText() const;
  void setOwnerScriptWindow(ZazScriptWindow* owner) { owner_ = owner; }
  ZazScriptWindow* ownerScriptWindow() const { return owner_; }
  // "moved"; other names do nothing. Always 0.
  int doAction(const std::string& name);
  pf::MultiLineEdit& textArea() { return *text_; }

 private:
  void init();
  void uninit();

  std::unique_ptr<pf::MultiLineEdit> text_;
  std::unique_ptr<pf::Handler> resizeHandler_;
  int moveToken_ = 0;
  ZazScriptWindow* owner_ = nullptr;
};

}  // namespace k5
