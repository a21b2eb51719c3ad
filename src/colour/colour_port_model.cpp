/*
 * Keeps nine button faces and the name box's text, and pushes each change to the view. A button
 * changes through setButton, which stores a new name in the settings before showing it. Text from
 * the user and text from the program both pass through comboTextChanged, which calls onComboText
 * only when the text is new; that keeps the port and its selector from calling each other
 * endlessly. Named colours are looked up through a short-lived ZazColorManager each time.
 */
#include "colour/colour_port_model.h"

#include <algorithm>
#include <cstring>

#include "core/options.h"

namespace k5 {

std::string colorButtonKey(int k) { return "colorButton" + std::to_string(k); }

// The weights add up to 32, so the shift by 5 yields a weighted mean from 0 to 255. Pure green
// gives 4080 >> 5 = 127 and gets white text; yellow gives 6885 >> 5 = 215 and gets black.
bool blackTextOn(int red, int green, int blue) { return ((11 * red + 16 * green + 5 * blue) >> 5) >= 128; }

namespace {

// A table that hands every name it visits to the port.
class NameCollector : public ZazColorManager {
 public:
  explicit NameCollector(ColourPortModel& port) : port_(port) {}
  // Runs for each colour that iterate visits, so the order of the visits becomes the order of the
  // list.
  void onIterate(ZazColor* color) override { port_.addNameToCombo(color->name); }

 private:
  ColourPortModel& port_;
};

int limited(int v) { return std::clamp(v, 0, 255); }

}  // namespace

void ColourPortModel::init() {
  modifiable_ = false;
  for (int k = 0; k < kColourButtons; ++k)
    if (_options)
      if (auto name = _options->get(colorButtonKey(k))) setButton(k, *name);
}

void ColourPortModel::refreshColorNames() {
  // iterate only appends through addNameToCombo, so without this a second refresh would double the
  // list.
  names_.clear();
  NameCollector table(*this);
  table.iterate();
  view_.showNames(names_);
}

void ColourPortModel::addNameToCombo(const std::string& name) { names_.push_back(name); }

void ColourPortModel::setColor(int red, int green, int blue) {
  ZazColorManager table;
  setComboText(table.find(red, green, blue)->name);
}

bool ColourPortModel::getColor(const std::string& name, int& red, int& green, int& blue) const {
  ZazColorManager table;
  const ZazColor* c = table.find(name);
  // For an unknown name the three outputs stay untouched, so callers must test the result before
  // using them.
  if (!c) return false;
  red = component(c->red);
  green = component(c->green);
  blue = component(c->blue);
  return true;
}

void ColourPortModel::setButton(int k, const std::string& name) {
  if (k < 0 || k >= kColourButtons) return;
  int red = 0, green = 0, blue = 0;
  // A known name goes on to the overload with components, which does the storing and the showing.
  if (getColor(name, red, green, blue)) return setButton(k, name, red, green, blue);
  // A name that is no named colour (any more) has no colour to show: the button keeps its own look.
  Face& face = faces_[static_cast<std::size_t>(k)];
  if (face.text != name) {
    face.text = name;
    if (_options) _options->set(colorButtonKey(k), name);
  }
  face.coloured = false;
  view_.showButton(k, face.text, false, face.background, face.textColour);
}

void ColourPortModel::setButton(int k, const std::string& name, int red, int green, int blue) {
  if (k < 0 || k >= kColourButtons) return;
  Face& face = faces_[static_cast<std::size_t>(k)];
  // Only a changed name is written to the settings; the colours are refreshed in either case, as
  // the named colour may have changed.
  if (face.text != name) {
    face.text = name;
    if (_options) _options->set(colorButtonKey(k), name);
  }
  // Limiting comes before both the choice of text colour and the narrowing casts below, which rely
  // on 0..255.
  red = limited(red), green = limited(green), blue = limited(blue);
  face.coloured = true;
  face.textColour = blackTextOn(red, green, blue) ? pf::Colour{0, 0, 0} : pf::Colour{255, 255, 255};
  face.background = {static_cast<unsigned char>(red), static_cast<unsigned char>(green), static_cast<unsigned char>(blue)};
  view_.showButton(k, face.text, true, face.background, face.textColour);
}

void ColourPortModel::onNumberNine(int k) {
  if (k < 0 || k >= kColourButtons) return;
  if (view_.storeMode()) {
    ZazColor& record = records_[static_cast<std::size_t>(k)];
    ZazColorManager table;
    // Goes by the name box's text, not by the button's old one. The record is copied because the
    // table lives only to the end of this block.
    if (const ZazColor* named = table.find(comboText_)) {
      record = *named;
    } else {
      // A colour without a name is stored as the drawing colour the selector set.
      record = ZazColor{};
      std::strcpy(record.name, "unnamed");
      record.red = static_cast<std::int16_t>(limited(_options ? _options->getInt("foregroundRed") : 0));
      record.green = static_cast<std::int16_t>(limited(_options ? _options->getInt("foregroundGreen") : 0));
      record.blue = static_cast<std::int16_t>(limited(_options ? _options->getInt("foregroundBlue") : 0));
    }
    // The components come from the record rather than from another look-up, so a colour without a
    // name still shows on the button.
    setButton(k, record.name, component(record.red), component(record.green), component(record.blue));
    view_.clearStoreMode();
    return;
  }
  // Outside store mode the click only changes the name box; the selector hears of it through
  // onComboText.
  setComboText(faces_[static_cast<std::size_t>(k)].text);
}

void ColourPortModel::setComboText(const std::string& text) {
  view_.showComboText(text);
  // A view that mutes its own text event does not report this change, so the model records it
  // directly.
  comboTextChanged(text);
}

void ColourPortModel::comboTextChanged(const std::string& text) {
  if (text == comboText_) return;
  // The text is kept before the callback runs, so a nested call with the same text returns at the
  // check above.
  comboText_ = text;
  if (onComboText) onComboText(text);
}

}  // namespace k5
