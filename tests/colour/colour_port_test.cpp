// The colour port without its window: the name box, the nine buttons and their settings, and what
// the selector hears of the name box.
#include <gtest/gtest.h>

#include "selector_fakes.h"

using namespace k5;
using test::Selector;

TEST(ColourPort, ButtonTextIsBlackOnLightColours) {
  EXPECT_TRUE(blackTextOn(255, 255, 0));
  EXPECT_FALSE(blackTextOn(0, 0, 255));
  EXPECT_TRUE(blackTextOn(255, 255, 255));
  EXPECT_FALSE(blackTextOn(0, 0, 0));
  // 11 r + 16 g + 5 b = 4096 is the first sum that gives black.
  EXPECT_FALSE(blackTextOn(0, 255, 3));  // 4095
  EXPECT_TRUE(blackTextOn(1, 255, 1));   // 4096
}

TEST(ColourPort, NamesAreListedLastFirstAndNamedColoursLookedUpAnew) {
  Selector s;
  s.port.refreshColorNames();
  EXPECT_EQ(s.portView.names, (std::vector<std::string>{"purple", "black", "yellow", "blue", "red"}));
  s.port.setColor(255, 255, 0);
  EXPECT_EQ(s.portView.combo, "yellow");
  EXPECT_EQ(s.port.comboText(), "yellow");
  s.port.setColor(1, 2, 3);
  EXPECT_EQ(s.portView.combo, "");
  int r = -1, g = -1, b = -1;
  EXPECT_TRUE(s.port.getColor("purple", r, g, b));
  EXPECT_EQ(r, 128);
  EXPECT_EQ(b, 128);
  EXPECT_FALSE(s.port.getColor("Purple", r, g, b));
  // The file is read at every look-up: nothing is cached.
  pf::writeFileAtomic("colors", "1 2 3 unnamed\n9 8 7 new one\r\n");
  EXPECT_FALSE(s.port.getColor("purple", r, g, b));
  EXPECT_FALSE(s.port.getColor("unnamed", r, g, b));
  EXPECT_EQ(r, 128) << "outputs untouched";
  EXPECT_TRUE(s.port.getColor("new one", r, g, b));
  EXPECT_EQ(r, 9);
}

TEST(ColourPort, ButtonsComeFromTheirSettingsAndAnUnknownNameKeepsTheDefaultLook) {
  Selector s;
  s.options.set(colorButtonKey(0), "yellow");
  s.options.set(colorButtonKey(4), "gone");
  s.port.init();
  const auto& yellow = s.portView.buttons.at(0);
  EXPECT_EQ(yellow.text, "yellow");
  EXPECT_TRUE(yellow.coloured);
  EXPECT_EQ(yellow.background, (pf::Colour{255, 255, 0}));
  EXPECT_EQ(yellow.textColour, (pf::Colour{0, 0, 0}));
  const auto& gone = s.portView.buttons.at(4);
  EXPECT_EQ(gone.text, "gone");
  EXPECT_FALSE(gone.coloured);
  EXPECT_FALSE(s.portView.buttons.count(1)) << "a missing setting leaves the button empty";
  EXPECT_FALSE(s.port.isModifiable());
  s.port.modifiable();
  EXPECT_TRUE(s.port.isModifiable());
}

TEST(ColourPort, StoreModeStoresTheNamedColourOnceAndSameNamesAreNotRewritten) {
  Selector s;
  s.port.setColor(0, 0, 255);
  ASSERT_EQ(s.port.comboText(), "blue");
  s.portView.store = true;
  s.port.onNumberNine(2);
  EXPECT_FALSE(s.portView.store) << "each selection stores into one button";
  EXPECT_EQ(s.options.get(colorButtonKey(2)), "blue");
  EXPECT_EQ(s.portView.buttons.at(2).background, (pf::Colour{0, 0, 255}));
  EXPECT_EQ(s.portView.buttons.at(2).textColour, (pf::Colour{255, 255, 255}));
  EXPECT_STREQ(s.port.buttonColour(2).name, "blue");
  // The same name again: the setting is not written, the colours are set again.
  s.options.del(colorButtonKey(2));
  s.portView.buttons.erase(2);
  s.port.setButton(2, "blue", 0, 0, 200);
  EXPECT_FALSE(s.options.find(colorButtonKey(2)));
  EXPECT_EQ(s.portView.buttons.at(2).background, (pf::Colour{0, 0, 200}));
  // Without store mode a click puts the button's name into the name box.
  s.port.setColor(1, 1, 1);
  s.port.onNumberNine(2);
  EXPECT_EQ(s.port.comboText(), "blue");
  s.port.onNumberNine(9);
  s.port.onNumberNine(-1);
  s.port.setButton(9, "red", 1, 2, 3);
  EXPECT_FALSE(s.options.find(colorButtonKey(9)));
}

TEST(ColourPort, AColourWithoutANameIsStoredAsTheDrawingColour) {
  Selector s;
  s.model.setRedComponent(10);
  s.model.setGreenComponent(200);
  s.model.setBlueComponent(30);
  ASSERT_EQ(s.port.comboText(), "");
  s.options.set("red", 99);  // nothing writes these: they are not what the button takes
  s.portView.store = true;
  s.port.onNumberNine(5);
  EXPECT_EQ(s.options.get(colorButtonKey(5)), "unnamed");
  EXPECT_EQ(s.portView.buttons.at(5).background, (pf::Colour{10, 200, 30}));
  EXPECT_EQ(s.portView.buttons.at(5).textColour, (pf::Colour{255, 255, 255}));  // 3460 >> 5 = 108
  // At the next start the name is no named colour: the button keeps its own look.
  s.port.init();
  EXPECT_FALSE(s.portView.buttons.at(5).coloured);
}

TEST(ColourPort, TheSelectorTakesANamedColourFromTheNameBox) {
  Selector s;
  s.model.drawColorCanvas(0, 0, 255, 255);
  s.model.selectAt(10, 10);
  ASSERT_TRUE(s.field.hasCross());
  s.port.comboTextChanged("purple");
  EXPECT_EQ(s.model.ColorName(), "purple");
  EXPECT_EQ(s.model.RedComponent(), 128);
  EXPECT_EQ(s.model.GreenComponent(), 0);
  EXPECT_EQ(s.model.BlueComponent(), 128);
  EXPECT_EQ(s.options.getInt("foregroundBlue16"), 128 * 257);
  EXPECT_EQ(s.view.sample, (FieldColour{128, 0, 128}));
  EXPECT_FALSE(s.field.hasCross()) << "a known name removes the cross";
  // An unknown name is only stored.
  s.view.notes.clear();
  s.port.comboTextChanged("nonesuch");
  EXPECT_EQ(s.model.ColorName(), "nonesuch");
  EXPECT_EQ(s.model.RedComponent(), 128);
  EXPECT_EQ(s.view.count(ColourSelectorModel::kColorNameId), 1);
  // A button click reaches the selector through the name box.
  s.options.set(colorButtonKey(3), "yellow");
  s.port.init();
  s.port.onNumberNine(3);
  EXPECT_EQ(s.model.RedComponent(), 255);
  EXPECT_EQ(s.model.BlueComponent(), 0);
  // The sliders name the colour they reach.
  s.model.setGreenComponent(0);
  EXPECT_EQ(s.port.comboText(), "red");
  EXPECT_EQ(s.model.ColorName(), "red");
}

TEST(ColourPort, TheSelectorsOtherAttributesAreStoredAndNotifiedOnly) {
  Selector s;
  s.view.notes.clear();
  s.model.setCyanComponent(300);
  s.model.setCyanComponent(300);
  s.model.setMagentaComponent(-4);
  s.model.setYellowComponent(0);
  EXPECT_EQ(s.model.CyanComponent(), 300) << "no range";
  EXPECT_EQ(s.model.MagentaComponent(), -4);
  EXPECT_EQ(s.view.notes, (std::vector<std::string>{ColourSelectorModel::kCyanId, ColourSelectorModel::kMagentaId}));
  EXPECT_FALSE(s.options.find("foregroundRed")) << "nothing else follows";
  // A name is kept to 31 bytes; the same name again does nothing.
  s.model.setColorName(std::string(40, 'n'));
  EXPECT_EQ(s.model.ColorName(), std::string(31, 'n'));
  s.view.notes.clear();
  s.model.setColorName(std::string(35, 'n'));
  EXPECT_TRUE(s.view.notes.empty());
}
