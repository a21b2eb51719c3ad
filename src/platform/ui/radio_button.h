#pragma once
// Radio buttons in explicit groups: selecting a button deselects the others of its group number
// among its parent's children; buttons of other groups are not touched. A user's click on a selected
// button leaves it selected; the program may deselect every button of a group.
//
// Notifications: "selectionChanged" whenever the button's mark changes, by the user or by the
// program.

#include <string>

#include "platform/ui/window.h"

namespace pf {

class RadioButton : public Window {
 public:
  RadioButton(int id, Window* parent, const Rect& rect, const std::string& text, int group = 0);
  void setText(const std::string& text) override;
  std::string text() const override;
  int group() const { return group_; }
  void select(bool selected = true);
  void deselect() { select(false); }
  bool isSelected() const;
  // Clicks the button as a user would; a disabled button does nothing.
  void click();

 private:
  int group_;
};

}  // namespace pf
