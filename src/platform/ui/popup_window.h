#pragma once
// A pop-up window: a small top-level window without a title bar that a control opens over itself,
// above its owner, at a rectangle of the screen (origin at the lower left). A press outside it or the
// Escape key hides it, as a user expects of a picker; it lives on until it is deleted.

#include <functional>

#include "platform/ui/window.h"

namespace pf {

class PopupWindow : public Window {
 public:
  PopupWindow(int id, Window* owner, const Rect& rect);
  ~PopupWindow() override;
  void setBackground(Colour colour);
  // Runs whenever the window is hidden: by hide(), a press outside it or the Escape key.
  void setHiddenCallback(std::function<void()> hidden) { hidden_ = std::move(hidden); }

  // Layer internals.
  void wasHidden() {
    if (hidden_) hidden_();
  }

 private:
  std::function<void()> hidden_;
};

}  // namespace pf
