// The new-image window with the main window and the editor, offscreen: its parts and settings, the
// size checks, the presets and the background button, OK building each kind of image in an editor.
#include "options/new_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/command_map.h"
#include "new_image_fixture.h"
#include "platform/os/files.h"
#include "support/allocation_limit.h"

using namespace k5;

namespace {

const std::string kBuildFolder = pf::currentFolder();

// Tests open the window with openOne(), set its parts, and either press OK through ok(), which
// returns the editor, or cancel. Choices outlive the window in the settings, so a test that opens
// it twice checks what the first one stored.
class NewWindow : public k5test::NewImageFixture {
 protected:
  // Goes through the main window's action, as the menu does. Several windows may be open, and the
  // last in the frame list is taken as the one just made.
  ZazNewWindow* openOne() {
    main->doAction("newWindow");
    pf::test::pump(10);
    auto all = open<ZazNewWindow>();
    return all.empty() ? nullptr : all.back();
  }
  // OK, and the editor it opened (the window closes).
  editor_window* ok(ZazNewWindow* w) {
    // After this wait w is deleted, so callers must read what they need from it before calling
    // ok(), or open a new window.
    auto closed = watch(w);
    w->okButton().click();
    EXPECT_TRUE(until(closed));
    settle();
    return current();
  }
  editor_window* current() {
    EditorLink* link = main->currentEditorWindow();
    // The main window knows its editor only as an EditorLink, so each open editor is converted to
    // that base and compared. If there is no link, or it belongs to none of the open editors, the
    // result is nullptr.
    for (editor_window* e : editors())
      if (static_cast<EditorLink*>(e) == link) return e;
    return nullptr;
  }
  // The size check runs when a field loses the focus, so the field must really have it first.
  // Focus then moves to Cancel without a click, which ends the edit and leaves the window open.
  void leaveField(ZazNewWindow* w, pf::EntryField& field, const std::string& text) {
    w->raise();
    field.setFocus();
    pf::test::pump(10);
    // Emptied first, so that the typed text replaces the old number and does not join it.
    field.setText("");
    field.type(text);
    w->cancelButton().setFocus();
    pf::test::pump(10);
  }
};

}  // namespace

TEST_F(NewWindow, OpensFromTheFileMenuWithItsPartsAndTheChoicesItKeeps) {
  int item = 0;
  // The item is found by its action, so its id and place in the menu may change. Entries without
  // an action hold a null pointer, which must be tested before a std::string is made from it.
  for (const MenuEntry& e : mainMenu())
    if (e.action && std::string(e.action) == "newWindow") item = e.id;
  ASSERT_NE(item, 0) << "File > New...";
  ASSERT_TRUE(main->menu().choose(item));
  pf::test::pump(10);
  auto windows = open<ZazNewWindow>();
  ASSERT_EQ(windows.size(), 1u);
  ZazNewWindow* w = windows[0];
  EXPECT_EQ(w->id(), 5300);
  EXPECT_EQ(w->title(), "Vorn K5 New Window");
  EXPECT_EQ(w->size(), (pf::Size{532, 277}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->widthField().text(), "640");
  EXPECT_EQ(w->heightField().text(), "400");
  EXPECT_EQ(w->widthField().rect(), (pf::Rect{62, 214, 65, 22}));
  EXPECT_EQ(w->widthField().limit(), 8);
  EXPECT_TRUE(w->depthButton(24).isSelected());
  EXPECT_FALSE(w->depthButton(8).isSelected());
  EXPECT_TRUE(w->alphaButton("8").isSelected()) << "alpha 8 is stored when missing";
  EXPECT_FALSE(w->alphaButton("None").isSelected());
  // These values are in the settings as soon as the window is open, before OK or any click.
  EXPECT_EQ(setting("newWindowImageDepth"), "24");
  EXPECT_EQ(setting("newWindowAlphaDepth"), "8");
  // A palette matters only for 8-bit images, so at 24 bits the list is disabled, though it already
  // has a selection.
  EXPECT_FALSE(w->paletteList().isEnabled());
  EXPECT_EQ(w->paletteList().count(), 2);
  EXPECT_EQ(w->paletteList().itemText(0), "Grayscale");
  EXPECT_EQ(w->paletteList().selectedText(), "RGB332");
  // The presets: fixed colours, read-only, stored under their names.
  EXPECT_EQ(*w->greyButton().Color(), (pf::Colour{200, 200, 200}));
  EXPECT_EQ(*w->whiteButton().Color(), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(*w->blackButton().Color(), (pf::Colour{0, 0, 0}));
  EXPECT_TRUE(w->greyButton().isReadOnly());
  EXPECT_FALSE(w->backgroundButton().isReadOnly());
  // Colours are stored as three 16-bit channels in hex, each 8-bit value repeated in both bytes:
  // 200 is c8, so a channel is c8c8 and the whole colour has twelve digits.
  EXPECT_EQ(setting("newWindowGrayColor"), "c8c8c8c8c8c8");
  EXPECT_EQ(setting("newWindowWhiteColor"), "ffffffffffff");
  EXPECT_EQ(setting("newWindowBlackColor"), "000000000000");
  EXPECT_EQ(w->greyButton().rect(), (pf::Rect{156, 50, 26, 11}));
  EXPECT_EQ(w->backgroundButton().rect(), (pf::Rect{127, 55, 26, 26}));
  EXPECT_EQ(w->backgroundButton().face().id(), 5319);
  EXPECT_EQ(w->okButton().id(), 5320);
  EXPECT_EQ(w->cancelButton().text(), "Cancel");
  ASSERT_TRUE(pf::test::snapshot(*w, kBuildFolder + "/new_window.png"));
  // Any number open at once.
  ZazNewWindow* second = openOne();
  EXPECT_NE(second, w);
  EXPECT_EQ(open<ZazNewWindow>().size(), 2u);
  EXPECT_NE(second->rect().position(), w->rect().position()) << "the second steps clear of the first";
  auto closed = watch(second);
  second->cancelButton().click();
  EXPECT_TRUE(until(closed));
  EXPECT_TRUE(editors().empty());
}

TEST_F(NewWindow, APresetGivesTheBackgroundAndOkOpensAnEditorOnTheImage) {
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  w->whiteButton().face().click();
  pf::test::pump(5);
  EXPECT_EQ(*w->backgroundButton().Color(), (pf::Colour{255, 255, 255}));
  // The preset's colour is stored at the click, without waiting for OK.
  EXPECT_EQ(setting("newWindowBackgroundColor"), "ffffffffffff");
  EXPECT_FALSE(w->whiteButton().popupFrame()) << "a preset opens no wheel";
  // Set directly, without leaving the field, so OK itself has to read the text. The leading digits
  // count and the rest is dropped: "12ab" makes a width of 12, and 12 is also what gets stored.
  w->widthField().setText("12ab");
  editor_window* e = ok(w);
  ASSERT_TRUE(e);
  image_keeper* k = e->imageKeeper();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->width(), 12);
  EXPECT_EQ(k->height(), 400);
  ASSERT_TRUE(k->raw24());
  EXPECT_TRUE(std::all_of(k->raw24()->begin(), k->raw24()->end(), [](std::uint8_t v) { return v == 255; }));
  ASSERT_TRUE(k->alpha8());
  EXPECT_EQ((*k->alpha8())[0], 255);
  EXPECT_FALSE(k->isTouched()) << "nothing drawn yet";
  EXPECT_EQ(setting("newWindowWidth"), "12") << "the size kept is the size made";
  EXPECT_EQ(setting("newWindowHeight"), "400");
  EXPECT_EQ(e->ivc().surface().pixel(2, 2), (pf::Colour{255, 255, 255}));

  // Opened again: the background and the sizes as they were left.
  w = openOne();
  ASSERT_TRUE(w);
  EXPECT_EQ(*w->backgroundButton().Color(), (pf::Colour{255, 255, 255}));
  EXPECT_EQ(w->widthField().text(), "12");
}

TEST_F(NewWindow, EightBitImagesTakeThePaletteChosenAndTheWindowOpensOnItAgain) {
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  // Going from 8 to 48 and back to 8 shows that the list follows the depth both ways, not just on
  // the first change.
  w->depthButton(8).click();
  EXPECT_TRUE(w->paletteList().isEnabled());
  w->depthButton(48).click();
  EXPECT_FALSE(w->paletteList().isEnabled());
  w->depthButton(8).click();
  w->paletteList().select(0);
  w->greyButton().face().click();
  w->alphaButton("None").click();
  editor_window* e = ok(w);
  ASSERT_TRUE(e && e->imageKeeper());
  image_keeper* k = e->imageKeeper();
  ASSERT_TRUE(k->raw8() && k->rgb());
  // In the grayscale palette an entry's number is its grey level, so the background of 200 becomes
  // index 200. The first and the last pixel, 640 * 400 - 1 = 255999, stand for the whole plane.
  EXPECT_EQ((*k->raw8())[0], 200);
  EXPECT_EQ((*k->raw8())[640 * 400 - 1], 200);
  // The palette is kept by channel, 256 reds, then 256 greens, then 256 blues, so 256 + 77 is the
  // green of entry 77.
  EXPECT_EQ((*k->rgb())[256 + 77], 77);
  EXPECT_FALSE(k->raw24() || k->raw48());
  ASSERT_TRUE(k->alpha8()) << "None still makes an opaque 8-bit plane";
  EXPECT_EQ((*k->alpha8())[5], 255);
  // The palette is stored by its position in the list, so reordering the list would change what a
  // stored value means.
  EXPECT_EQ(setting("newWindowPalette"), "0");
  EXPECT_EQ(setting("newWindowImageDepth"), "8");
  EXPECT_EQ(setting("newWindowAlphaDepth"), "None");

  w = openOne();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->depthButton(8).isSelected());
  EXPECT_TRUE(w->alphaButton("None").isSelected());
  EXPECT_TRUE(w->paletteList().isEnabled()) << "8 bits chosen: the list is open at once";
  EXPECT_EQ(w->paletteList().selectedText(), "Grayscale") << "the palette chosen last";
  // RGB332 with the grey background: entry 182.
  w->paletteList().select(1);
  e = ok(w);
  ASSERT_TRUE(e && e->imageKeeper() && e->imageKeeper()->raw8());
  // An entry's number has three bits of red, three of green and two of blue. 200 of 255 is 5.49 on
  // a scale to 7 and 2.35 on a scale to 3, giving 5, 5 and 2: 5 * 32 + 5 * 4 + 2 = 182.
  EXPECT_EQ((*e->imageKeeper()->raw8())[0], 182);
}

TEST_F(NewWindow, FortyEightBitsWithSixteenBitOpacity) {
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  w->depthButton(48).click();
  w->alphaButton("16").click();
  w->backgroundButton().setColor(200, 200, 200);
  w->widthField().setText("100");
  w->heightField().setText("7");
  editor_window* e = ok(w);
  ASSERT_TRUE(e && e->imageKeeper());
  image_keeper* k = e->imageKeeper();
  // The 7 was not corrected by leaving the field, so OK applies the lower limit of 8 as well, and
  // 8 is also stored.
  EXPECT_EQ(k->height(), 8);
  ASSERT_TRUE(k->raw48() && k->alpha16());
  // An 8-bit value is widened by 257, which repeats its byte: 200 * 257 = 51400. In the same way
  // full opacity, 255, becomes 65535.
  EXPECT_TRUE(std::all_of(k->raw48()->begin(), k->raw48()->end(), [](std::uint16_t v) { return v == 51400; }));
  EXPECT_TRUE(std::all_of(k->alpha16()->begin(), k->alpha16()->end(), [](std::uint16_t v) { return v == 65535; }));
  EXPECT_FALSE(k->alpha8());
  EXPECT_EQ(setting("newWindowHeight"), "8");
}

TEST_F(NewWindow, LeavingASizeFieldHoldsItToTheLimitsAndKeepsItEvenWhenCancelled) {
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  // The limits are 8 and 4096: 5000 comes down to 4096, and -5 goes up to 8. Both the field and
  // the setting take the corrected number as soon as the focus leaves.
  leaveField(w, w->widthField(), "5000");
  EXPECT_EQ(w->widthField().text(), "4096");
  EXPECT_EQ(setting("newWindowWidth"), "4096");
  leaveField(w, w->heightField(), "-5");
  EXPECT_EQ(w->heightField().text(), "8");
  EXPECT_EQ(setting("newWindowHeight"), "8");
  auto closed = watch(w);
  w->cancelButton().click();
  EXPECT_TRUE(until(closed));
  EXPECT_TRUE(editors().empty());
  w = openOne();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->widthField().text(), "4096");
  EXPECT_EQ(w->heightField().text(), "8");
}

TEST_F(NewWindow, StoredChoicesItDoesNotKnowLeaveTheFirstChoices) {
  // Set before the window opens, since it reads its choices then. An unknown alpha depth selects
  // None, unlike a missing one, which gives 8. Palette 7 is past the end of the list of two, so
  // RGB332 stays selected.
  _options->set("newWindowImageDepth", "32");
  _options->set("newWindowAlphaDepth", "4");
  _options->set("newWindowPalette", "7");
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->depthButton(24).isSelected());
  EXPECT_TRUE(w->alphaButton("None").isSelected());
  EXPECT_EQ(w->paletteList().selectedText(), "RGB332");
}

TEST_F(NewWindow, AnImageTheMemoryCannotHoldIsReportedAndTheWindowStays) {
  ZazNewWindow* w = openOne();
  ASSERT_TRUE(w);
  // At three 16-bit channels the colour plane needs 4096 * 4096 * 6 bytes, or 96 MiB, which is
  // over the 64 MiB passed to the guard below. The 16-bit opacity plane alone would need 32 MiB.
  w->widthField().setText("4096");
  w->heightField().setText("4096");
  w->depthButton(48).click();
  w->alphaButton("16").click();
  {
    pf::test::Prompts prompts;
    prompts.message("Not enough memory", pf::Answer::Ok);
    {
      // The guard covers only the onOk() call, so the pump and the checks after it can allocate
      // freely. onOk() is called directly because a click would not show its result, -1.
      test::LargeAllocationsFail fail(64u << 20);
      EXPECT_EQ(w->onOk(), -1);
    }
    pf::test::pump(20);
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"message: Not enough memory: Not enough memory for a new 4096 x 4096 image."}));
  }
  EXPECT_TRUE(editors().empty());
  EXPECT_EQ(open<ZazNewWindow>().size(), 1u);
  EXPECT_TRUE(w->isVisible());
}
