/*
 * Connects real controls to ColourPortModel in both directions: control events become model calls,
 * and the model answers through the View methods. The controls must exist before model_.init runs,
 * because init already shows the stored buttons. Events flow only after initializePart, whose
 * ready notification fills the name list. settingText_ separates the program's own changes to the
 * name box from the user's.
 */
#include "colour/colour_port.h"

namespace k5 {

namespace {

struct ButtonPlace {
  int x, y, width, height;
};
// Three rows of three, so button k stands in row k / 3 and column k % 3. The same k selects the
// button's setting, so reordering the table would move stored colours to other places.
constexpr ButtonPlace kButtons[kColourButtons] = {
    {16, 102, 53, 24}, {77, 103, 53, 23}, {138, 103, 53, 23},  //
    {16, 78, 53, 23},  {77, 78, 53, 23},  {138, 78, 53, 23},   //
    {16, 53, 53, 23},  {77, 53, 53, 23},  {138, 53, 53, 23},
};

}  // namespace

// model_ receives the view before any control exists; its constructor only keeps the reference.
ZazColorPort::ZazColorPort(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect), model_(*this) {
  setOwner(owner);
  setFont({"System Proportional", 10});
  group_ = std::make_unique<pf::GroupBox>(id + 1, this, pf::Rect{7, 3, 193, 182}, "Color");
  // The name box's list part reaches down over the buttons, as the port was laid out; names may be
  // typed too, and a whole typed name takes its colour.
  combo_ = std::make_unique<pf::ComboBox>(id + 2, this, pf::Rect{16, 50, 175, 108}, pf::ComboBox::Entry::Typed);
  combo_->setEntryLimit(static_cast<int>(ZazColor::kNameBytes));
  for (int k = 0; k < kColourButtons; ++k) {
    const ButtonPlace& p = kButtons[k];
    auto& b = buttons_[static_cast<std::size_t>(k)];
    // The nine buttons use id + 3 to id + 11, so the check box can follow at id + 12.
    b = std::make_unique<pf::PushButton>(id + 3 + k, this, pf::Rect{p.x, p.y, p.width, p.height}, "");
    b->setFont({"Helv", 6});
  }
  store_ = std::make_unique<pf::CheckBox>(id + 12, this, pf::Rect{16, 9, 62, 29}, "Set");
  add_ = std::make_unique<pf::PushButton>(id + 13, this, pf::Rect{110, 12, 81, 26}, "Add");
  model_.init();
}

ZazColorPort::~ZazColorPort() {
  // Notifications stop before the controls are destroyed, so none of them calls back into a port
  // that is half gone.
  combo_->enableNotification(false);
  for (auto& b : buttons_) b->enableNotification(false);
}

void ZazColorPort::initializePart() {
  combo_->attach([this](pf::Window&, const std::string& event) {
    // Changes made by showComboText and showNames are ignored here; otherwise the model's own text
    // would come back to it as if the user had typed it.
    if (settingText_) return;
    if (event == "changed") notify(kCharacterTypeId);
    if (event == "valueChanged") {
      notify(kComboTextId);
      model_.comboTextChanged(combo_->text());
    }
  });
  combo_->enableNotification();
  for (int k = 0; k < kColourButtons; ++k) {
    pf::PushButton& b = *buttons_[static_cast<std::size_t>(k)];
    // k is captured by value, since the loop variable has changed by the time a click arrives.
    b.attach([this, k](pf::Window&, const std::string& event) {
      if (event == "clicked") model_.onNumberNine(k);
    });
    b.enableNotification();
  }
  enableNotification();
  // The port observes itself, and must do so before kReadyId is raised below, or the name list
  // would stay empty.
  attach([this](pf::Window&, const std::string& event) {
    if (event == kReadyId) model_.refreshColorNames();
  });
  notify(kReadyId);
}

void ZazColorPort::showButton(int k, const std::string& text, bool coloured, pf::Colour background, pf::Colour textColour) {
  pf::PushButton& b = *buttons_[static_cast<std::size_t>(k)];
  // The text is set only when it differs, which spares the control a needless change.
  if (b.text() != text) b.setText(text);
  if (coloured) b.setColours(background, textColour);
}

void ZazColorPort::showComboText(const std::string& text) {
  settingText_ = true;
  combo_->setText(text);
  settingText_ = false;
  // The combo's own event was ignored while settingText_ was set, so listeners are told here
  // instead.
  notify(kComboTextId);
}

void ZazColorPort::showNames(const std::vector<std::string>& names) {
  // Clearing and refilling the list may change the box's text, which must not count as a choice by
  // the user.
  settingText_ = true;
  combo_->clear();
  for (const std::string& name : names) combo_->addItem(name);
  settingText_ = false;
}

}  // namespace k5
