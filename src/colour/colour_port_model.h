#pragma once
// What the colour port does, without its window: the name box that shows the name of a colour, and
// nine buttons, each holding a named colour the user stored there (the settings "colorButton0" to
// "colorButton8", which the colour wheel button reads too). Every look-up reads the named colours
// anew: nothing is cached.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "colour/named_colours.h"
#include "platform/gfx/geometry.h"

namespace k5 {

constexpr int kColourButtons = 9;

// The key of button k's setting.
std::string colorButtonKey(int k);
// Whether a button of this colour carries black text (else white): (11 r + 16 g + 5 b) >> 5 ≥ 128.
bool blackTextOn(int red, int green, int blue);

class ColourPortModel {
 public:
  // The port's controls.
  class View {
   public:
    virtual ~View() = default;
    // Button k's face: its text, and its colours unless it keeps the default look.
    virtual void showButton(int k, const std::string& text, bool coloured, pf::Colour background,
                            pf::Colour textColour) = 0;
    virtual void showComboText(const std::string& text) = 0;
    virtual void showNames(const std::vector<std::string>& names) = 0;
    // The "Set" check box.
    virtual bool storeMode() const = 0;
    virtual void clearStoreMode() = 0;
  };
  struct Face {
    std::string text;
    bool coloured = false;
    pf::Colour background, textColour;
  };

  explicit ColourPortModel(View& view) : view_(view) {}

  // The nine buttons from their settings; the modifiable flag is cleared.
  void init();
  void modifiable() { modifiable_ = true; }
  bool isModifiable() const { return modifiable_; }
  // The name box's list: every named colour, last entry of the file first.
  void refreshColorNames();
  void addNameToCombo(const std::string& name);

  // Shows the name of the first named colour with exactly these components, or an empty text.
  void setColor(int red, int green, int blue);
  // The components of a named colour (each limited to 0..255); false for "unnamed" and unknown names.
  bool getColor(const std::string& name, int& red, int& green, int& blue) const;
  // Button k shows the named colour (a name that is no named colour keeps the default look).
  void setButton(int k, const std::string& name);
  void setButton(int k, const std::string& name, int red, int green, int blue);
  // A click on button k: in store mode the name box's colour goes on the button (and the mode ends);
  // otherwise the button's name goes into the name box.
  void onNumberNine(int k);

  // The name box's text, and the box telling its new text (the user chose or typed it): the
  // selector hears of it through onComboText.
  const std::string& comboText() const { return comboText_; }
  void comboTextChanged(const std::string& text);
  std::function<void(const std::string& text)> onComboText;

  const Face& face(int k) const { return faces_[static_cast<std::size_t>(k)]; }
  const ZazColor& buttonColour(int k) const { return records_[static_cast<std::size_t>(k)]; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  void setComboText(const std::string& text);

  View& view_;
  std::array<Face, kColourButtons> faces_{};
  std::array<ZazColor, kColourButtons> records_{};
  std::vector<std::string> names_;
  std::string comboText_;
  bool modifiable_ = false;
};

}  // namespace k5
