#pragma once
// The thin controls the system's windows are made of.

#include <string>

#include "platform/ui/window.h"

namespace pf {

enum class Align { Left, Right, Centre };

class StaticText : public Window {
 public:
  StaticText(int id, Window* parent, const Rect& rect, const std::string& text = {});
  void setText(const std::string& text) override;
  std::string text() const override;
  void setAlignment(Align align);
  void setTextColour(Colour colour);
};

class ListBox : public Window {
 public:
  ListBox(int id, Window* parent, const Rect& rect = {});
  int count() const;
  void addItem(const std::string& text);
  void setItemText(int row, const std::string& text);
  std::string itemText(int row) const;
  void removeItem(int row);
  void clear();
};

class MultiLineEdit : public Window {
 public:
  MultiLineEdit(int id, Window* parent, const Rect& rect = {});
  void setText(const std::string& text) override;
  std::string text() const override;
  void setReadOnly(bool readOnly);
};

}  // namespace pf
