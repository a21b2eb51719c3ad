#pragma once
// A colour selector without its window: the model with views that remember what they were told.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "colour/colour_port_model.h"
#include "colour/colour_selector_model.h"
#include "core/options.h"
#include "core/ticker.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

namespace k5 {
inline void PrintTo(const FieldColour& c, std::ostream* os) { *os << int(c.red) << ", " << int(c.green) << ", " << int(c.blue); }
}  // namespace k5

namespace k5::test {

struct PortView : ColourPortModel::View {
  void showButton(int k, const std::string& text, bool coloured, pf::Colour background, pf::Colour textColour) override {
    buttons[k] = {text, coloured, background, textColour};
  }
  void showComboText(const std::string& text) override { combo = text; }
  void showNames(const std::vector<std::string>& list) override { names = list; }
  bool storeMode() const override { return store; }
  void clearStoreMode() override { store = false; }
  std::map<int, ColourPortModel::Face> buttons;
  std::string combo;
  std::vector<std::string> names;
  bool store = false;
};

struct SelectorView : ColourSelectorModel::View {
  void showComponent(ColourSelectorModel::Component which, int value) override { shown[which] = value; }
  void showSample(FieldColour colour) override { sample = colour; }
  void showChecks(bool visible) override { checksVisible = visible; }
  void showCheck(ColourSelectorModel::Check which, bool selected) override { checks[which] = selected; }
  void showAcceptApply(bool visible, bool enabled) override {
    buttonsVisible = visible;
    buttonsEnabled = enabled;
  }
  void repaintField(const MarkArea& area) override { repaints.push_back(area); }
  void notify(const std::string& id) override { notes.push_back(id); }
  int count(const std::string& id) const { return static_cast<int>(std::count(notes.begin(), notes.end(), id)); }
  int shown[3] = {-1, -1, -1};
  FieldColour sample;
  bool checksVisible = false, checks[3] = {false, false, false};
  bool buttonsVisible = false, buttonsEnabled = false;
  std::vector<MarkArea> repaints;
  std::vector<std::string> notes;
};

// Named colours of the test's own, in a working folder of its own.
inline constexpr const char* kTestColours = "255 0 0 red\n0 0 255 blue\n255 255 0 yellow\n0 0 0 black\n128 0 128 purple\n";

// A selector as the window makes it, on a field state of its own (a fresh program), with a settings
// store, a manual ticker and the test's named colours.
struct Selector {
  explicit Selector(const std::string& colours = kTestColours) {
    pf::writeFileAtomic("colors", colours);
    _options = &options;
    port.init();
    model.init();
    model.makeConnections();
  }
  ~Selector() { _options = nullptr; }
  k5test::TempDir folder{true};
  ZazOptions options;
  ZazTicker ticker{ZazTicker::Drive::Manual};
  ColourFieldState field;
  PortView portView;
  ColourPortModel port{portView};
  SelectorView view;
  ColourSelectorModel model{view, port, nullptr, field};
};

}  // namespace k5::test
