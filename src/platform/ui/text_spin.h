#pragma once
// A spin button of texts: it steps through its texts in their order and its entry cannot be typed
// into. Its value is the index of the text shown.
//
// Notifications: "valueChanged" whenever the text shown changes, by the user or by the program.

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace pf {

class TextSpinButton : public Window {
 public:
  TextSpinButton(int id, Window* parent, const Rect& rect);

  // Shows the first text (none: an empty entry).
  void setTexts(std::vector<std::string> texts);
  const std::vector<std::string>& texts() const { return texts_; }
  // Shows that text; a text that is none of its texts changes nothing.
  void setText(const std::string& text) override;
  // The text shown.
  std::string text() const override;
  // Brought onto the texts' indices.
  void setValue(int index);
  int value() const;
  // As a user would: the up (steps > 0) or down arrow, once per step.
  void spin(int steps);

 private:
  std::vector<std::string> texts_;
};

}  // namespace pf
