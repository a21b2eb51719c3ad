#pragma once
// The colour port: the named-colour panel of the colour selector. A name box lists every named
// colour and shows the name of the selector's colour; nine buttons hold named colours the user
// stored there ("Set" checked, then a button); a click on a button puts its name into the box, which
// gives the selector that colour. The logic is ColourPortModel's; this is its window.

#include <array>
#include <memory>
#include <string>

#include "colour/colour_port_model.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

namespace k5 {

class ZazColorPort : public pf::Canvas, private ColourPortModel::View {
 public:
  static constexpr const char* kReadyId = "ZazColorPort::readyId";
  static constexpr const char* kCharacterTypeId = "ZazColorPort::colorComboBoxCharacterTypeEvent";
  static constexpr const char* kComboTextId = "ZazColorPort::colorComboBoxText";
  static pf::Rect defaultFramingSpec() { return {33, 286, 203, 192}; }

  ZazColorPort(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~ZazColorPort() override;

  // Wires the controls and raises the ready notification, on which the name box is filled.
  void initializePart();
  void modifiable() { model_.modifiable(); }

  ColourPortModel& model() { return model_; }
  pf::ComboBox& colorComboBox() { return *combo_; }
  pf::PushButton& colourButton(int k) { return *buttons_[static_cast<std::size_t>(k)]; }
  pf::CheckBox& storeBox() { return *store_; }
  pf::PushButton& addButton() { return *add_; }

 private:
  void showButton(int k, const std::string& text, bool coloured, pf::Colour background, pf::Colour textColour) override;
  void showComboText(const std::string& text) override;
  void showNames(const std::vector<std::string>& names) override;
  bool storeMode() const override { return store_->isSelected(); }
  void clearStoreMode() override { store_->deselect(); }

  ColourPortModel model_;
  std::unique_ptr<pf::GroupBox> group_;
  std::unique_ptr<pf::ComboBox> combo_;
  std::array<std::unique_ptr<pf::PushButton>, kColourButtons> buttons_;
  std::unique_ptr<pf::CheckBox> store_;
  std::unique_ptr<pf::PushButton> add_;
  bool settingText_ = false;
};

}  // namespace k5
