#pragma once
// The quick search "Vorn QZ Quick Search": one file-name pattern, and "Find" shows every catalogued
// file it matches in a new advanced browser, then closes the window. Any number can be open.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazQuickSearchWindow : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 5800; }
  static std::string defaultTitle() { return "Vorn QZ Quick Search"; }
  static pf::Rect defaultFramingSpec();

  ZazQuickSearchWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazQuickSearchWindow() override;
  virtual void initializePart();
  // "OK" runs the search; every name returns 0.
  virtual int doAction(const std::string& name);

  pf::EntryField& entry() { return *entry_; }
  pf::CheckBox& f14Box() { return *f14_; }
  pf::Window* control(int id);
  void requestClose();

 private:
  void init();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::StaticText> label_;
  std::unique_ptr<pf::EntryField> entry_;
  std::unique_ptr<pf::PushButton> find_, dismiss_;
  std::unique_ptr<pf::CheckBox> f14_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace k5
