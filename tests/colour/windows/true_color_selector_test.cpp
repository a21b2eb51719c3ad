// The colour selector window with the main window and editors, offscreen: opening it, its controls,
// the field on its canvas, and the image of the current editor.
#include "colour/true_color_selector.h"

#include <gtest/gtest.h>

#include "colour/named_colours.h"
#include "core/options.h"
#include "display/editor/editor_fixture.h"
#include "platform/os/files.h"
#include "support/temp_dir.h"

using namespace k5;
using M = ColourSelectorModel;

namespace {

// Pictures of the window stay in the test's build folder, to be looked at.
const std::string kBuildFolder = pf::currentFolder();

// An 8 × 4 image of indices whose palette red is the index.
image_keeper* indexedKeeper() {
  // Four rows of eight pixels share one 32-byte plane. The palette is planar, 256 reds, then 256
  // greens, then 256 blues, so offset 512 starts the blues and entry 48 becomes 48, 48, 207.
  auto* k = new image_keeper;
  Planes p;
  p.raw8 = newPlane8(32, 1);
  p.rgb = greyRamp();
  for (int i = 0; i < 256; ++i) (*p.rgb)[512 + i] = static_cast<std::uint8_t>(255 - i);
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 7, 3, 8, 4, p, true);
  // Filling the image is no edit for these tests: with the mark cleared here, a later isTouched()
  // tells whether Apply changed the palette.
  k->clearTouched();
  return k;
}

// Every test gets a main window, a colours file with three names and a fresh field state. Tests
// open the selector themselves, after setting the options or showing the image it has to start
// from.
class ColourSelectorWindow : public test::EditorFixture {
 protected:
  void SetUp() override {
    // Written before the base SetUp, because the main window reads the names as it starts. The
    // lines end in CR LF on purpose, so that name matching is tried with that ending.
    pf::writeFileAtomic("colors", "255 0 0 red\r\n0 0 255 blue\r\n255 255 0 yellow\r\n");
    installColourSelector();
    EditorFixture::SetUp();
  }
  void TearDown() override {
    // Covers tests that end with the selector still open. Closing does not destroy the window at
    // once, so events are pumped until its destroyed callback has run, before the state it draws
    // from is replaced.
    if (true_color_selector* s = true_color_selector::openSelector()) {
      bool gone = false;
      s->setDestroyedCallback([&gone] { gone = true; });
      s->close();
      pf::test::pump([&gone] { return gone; });
    }
    // The field state is global and outlives the window: a kind or a cross left by one test would
    // otherwise change the colours the next one reads.
    colourField() = ColourFieldState{};
    EditorFixture::TearDown();
  }
  // Goes through the main window's action, as a user would, so the main window's own pointer to
  // the selector is tested as well.
  true_color_selector* open() {
    main->doAction("colorSelector");
    pf::test::pump(20);
    return true_color_selector::openSelector();
  }
  // The image goes in first and the editor is made current after that, so a selector already open
  // finds the image in place when it follows the change of editor.
  editor_window* showing(image_keeper* keeper) {
    editor_window* e = editor_window::create();
    e->ivc().setImageKeeper(keeper, 0);
    settle();
    e->beIt(1);
    settle();
    return e;
  }
  // The field as its canvas shows it, once painted.
  pf::Colour shown(true_color_selector& s, int x, int y) {
    // Painting waits for the event loop, so without this the surface could still hold the pixels
    // from before the last change.
    pf::test::pump(5);
    return s.colourField().surface().pixel(x, y);
  }
  // Unlike the closing in TearDown, this fails the test if the window does not go, since callers
  // check next what its destruction left behind.
  void closeAndWait(true_color_selector* s) {
    bool gone = false;
    s->setDestroyedCallback([&gone] { gone = true; });
    s->close();
    ASSERT_TRUE(pf::test::pump([&gone] { return gone; }));
  }
  // As a member it is built before SetUp writes the colours file and destroyed after TearDown has
  // finished.
  k5test::TempDir dir{true};
};

pf::Colour colourOf(const FieldColour& c) { return {c.red, c.green, c.blue}; }

}  // namespace

TEST_F(ColourSelectorWindow, OneSelectorWithItsTitleControlsAndTheNamedColours) {
  EXPECT_NE(_colors, nullptr) << "the main window's start made the named colours";
  ASSERT_NE(_colors, nullptr);
  EXPECT_EQ(_colors->count(), 3u);
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(main->colorWindow(), s);
  EXPECT_EQ(s->id(), 6700);
  EXPECT_EQ(s->title(), "Vorn K5 Color Selector");
  EXPECT_EQ(s->rect().size(), (pf::Size{656, 339}));
  EXPECT_EQ(s->colourField().rect(), (pf::Rect{10, 43, 256, 256}));
  EXPECT_EQ(s->port().id(), 6701);
  EXPECT_EQ(s->entry(M::Red).id(), 6715);
  EXPECT_EQ(s->slider(M::Blue).id(), 6720);
  EXPECT_EQ(s->slider(M::Blue).tickCount(), 256);
  EXPECT_EQ(s->slider(M::Green).backgroundColour(), (pf::Colour{0, 255, 0}));
  EXPECT_EQ(s->doneButton().text(), "Done");
  // No editor shows an image here, so there is nothing to apply a colour to: Apply is hidden and
  // Accept disabled.
  EXPECT_FALSE(s->applyButton().isVisible());
  EXPECT_FALSE(s->acceptButton().isEnabled());
  EXPECT_FALSE(s->check(M::Copy).isVisible());
  EXPECT_EQ(s->port().colorComboBox().count(), 3);
  EXPECT_EQ(s->port().colorComboBox().itemText(0), "yellow") << "the last named colour first";
  EXPECT_TRUE(s->port().model().isModifiable());
  // A value typed by hand marks this window. Had the second action reset the controls or made a
  // new selector, the 42 would be gone.
  s->entry(M::Red).setText("42");
  main->doAction("colorSelector");
  pf::test::pump(10);
  EXPECT_EQ(true_color_selector::openSelector(), s) << "a second one is not made";
  EXPECT_EQ(main->colorWindow(), s);
  EXPECT_EQ(s->model().RedComponent(), 42) << "and the open one is left as it is";
  EXPECT_TRUE(s->isVisible());
  closeAndWait(s);
  EXPECT_EQ(main->colorWindow(), nullptr);
  EXPECT_EQ(true_color_selector::openSelector(), nullptr);
}

TEST_F(ColourSelectorWindow, TheControlsShowTheDrawingColourFromTheStart) {
  _options->set("foregroundRed", 10);
  _options->set("foregroundGreen", 20);
  // Two settings are removed before opening, for two reasons: a missing component has to read as
  // 0, and their absence afterwards shows that opening only reads the options.
  _options->del("foregroundBlue");
  _options->del("foregroundRed16");
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->entry(M::Red).text(), "10");
  EXPECT_EQ(s->slider(M::Green).armTick(), 20);
  EXPECT_EQ(s->entry(M::Blue).text(), "0");
  EXPECT_EQ(s->sample().surface().pixel(70, 35), (pf::Colour{10, 20, 0}));
  EXPECT_FALSE(_options->find("foregroundBlue")) << "nothing is written at opening";
  EXPECT_FALSE(_options->find("foregroundRed16"));
}

TEST_F(ColourSelectorWindow, EntriesSlidersSettingsAndNotifications) {
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  std::vector<std::string> notes;
  s->attach([&](pf::Window&, const std::string& e) { notes.push_back(e); });
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"300", 255}, {"-7", 0}, {"abc", 0}, {"12ab", 12}, {"  77", 77}, {"128", 128}};
  // Text is read as a number from its start: leading blanks are skipped, reading stops at the
  // first other character, no digits give 0, and the result is held to 0..255. The order matters,
  // as the last case leaves blue at 128 for the checks below.
  for (const Case& c : cases) {
    s->entry(M::Blue).setText(c.text);
    EXPECT_EQ(s->model().BlueComponent(), c.value) << c.text;
    EXPECT_EQ(s->slider(M::Blue).armTick(), c.value);
    EXPECT_EQ(_options->getInt("foregroundBlue"), c.value);
    // The 16-bit setting is the 8-bit value times 257, which takes 255 to exactly 65535 and 128 to
    // 32896.
    EXPECT_EQ(_options->getInt("foregroundBlue16"), c.value * 257);
  }
  // The same value again: no notification, no setting written.
  notes.clear();
  // With the setting removed, a needless write would bring it back. Both controls already stand at
  // 128, so neither call below may count as a change.
  _options->del("foregroundBlue");
  s->slider(M::Blue).setArmTick(128);
  s->entry(M::Blue).setText("128");
  EXPECT_TRUE(notes.empty());
  EXPECT_FALSE(_options->find("foregroundBlue"));
  // A slider drag sets the component and its entry.
  s->slider(M::Red).dragArmTo(200);
  EXPECT_EQ(s->model().RedComponent(), 200);
  EXPECT_EQ(s->entry(M::Red).text(), "200");
  EXPECT_EQ(_options->getInt("foregroundRed16"), 200 * 257);
  // The drag also rewrites the entry's text. A count of one shows that this does not come back as
  // a second change of red.
  EXPECT_EQ(std::count(notes.begin(), notes.end(), M::kRedId), 1);
  s->slider(M::Green).stepArm(-3);
  // Green starts from whatever the options gave, so the model is compared with the arm and not
  // with a fixed number.
  EXPECT_EQ(s->model().GreenComponent(), s->slider(M::Green).armTick());
  EXPECT_EQ(s->sample().surface().pixel(5, 5),
            (pf::Colour{200, static_cast<unsigned char>(s->model().GreenComponent()), 128}));
}

TEST_F(ColourSelectorWindow, TheFieldOnScreenAPickPinsAPulsingCrossAndHoveringThenTakesNothing) {
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  pf::Canvas& field = s->colourField();
  EXPECT_EQ(shown(*s, 200, 50), (pf::Colour{100, 150, 144}));
  EXPECT_EQ(shown(*s, 255, 255), (pf::Colour{254, 254, 254})) << "the last row and column are drawn";
  EXPECT_EQ(shown(*s, 0, 255), (pf::Colour{254, 255, 0}));
  // Before a pick, moving without a button already takes the colour under the pointer. In this
  // upper part of the field red is twice the row: row 64 gives 128, row 50 gives 100 and row 10
  // gives 20.
  pf::test::mouse(field, pf::MouseEvent::Kind::Move, 0, {64, 64});
  EXPECT_EQ(s->model().RedComponent(), 128);
  EXPECT_EQ(s->entry(M::Blue).text(), "128");
  pf::test::mouse(field, pf::MouseEvent::Kind::Click, 1, {200, 50});
  EXPECT_EQ(_options->getInt("foregroundGreen"), 150);
  EXPECT_EQ(_options->getInt("foregroundBlue16"), 144 * 257);
  pf::test::mouse(field, pf::MouseEvent::Kind::Move, 0, {10, 10});
  EXPECT_EQ(s->model().RedComponent(), 100) << "a pick, then hovering changes nothing";
  ASSERT_NE(_ticker, nullptr);
  // The ticker is driven by hand, so each shade of the pulse is known. The two points checked lie
  // five pixels right of and five above the picked point, and the grey goes from 183 to 175
  // between ticks.
  _ticker->tick();
  EXPECT_EQ(shown(*s, 205, 50), (pf::Colour{183, 183, 183})) << "the cross, drawn by the field's paint";
  EXPECT_EQ(shown(*s, 200, 50), (pf::Colour{100, 150, 144})) << "its centre free";
  _ticker->tick();
  EXPECT_EQ(shown(*s, 200, 45), (pf::Colour{175, 175, 175}));
  EXPECT_TRUE(pf::test::snapshot(*s, kBuildFolder + "/colour_selector.png"));
  // A slider move takes the cross away.
  s->slider(M::Red).dragArmTo(3);
  EXPECT_FALSE(colourField().hasCross());
  // Compared with the field's own buffer, which shows that the cross is painted over the colours
  // and not into them.
  EXPECT_EQ(shown(*s, 205, 50), colourOf(pixelAt(colourField().buffer.data(), 205, 50)));
  pf::test::mouse(field, pf::MouseEvent::Kind::Move, 0, {10, 10});
  EXPECT_EQ(s->model().RedComponent(), 20);
}

TEST_F(ColourSelectorWindow, TheMiddleButtonStepsTheKindAndTheKindOutlivesTheWindow) {
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  pf::Canvas& field = s->colourField();
  EXPECT_EQ(shown(*s, 127, 0), (pf::Colour{0, 0, 255}));
  // A cross is pinned first, so that the first step of the kind has one to remove.
  pf::test::mouse(field, pf::MouseEvent::Kind::Click, 1, {20, 20});
  for (auto [kind, corner] : {std::pair{1, pf::Colour{0, 255, 0}}, {2, pf::Colour{255, 0, 0}}, {0, pf::Colour{0, 0, 255}},
                              {1, pf::Colour{0, 255, 0}}}) {
    // Button 3 goes round the kinds 0, 1, 2 and back to 0. The pixel in the middle of the top row
    // is blue, green or red accordingly, so one pixel tells which kind is drawn.
    pf::test::mouse(field, pf::MouseEvent::Kind::Click, 3, {100, 100});
    EXPECT_EQ(colourField().kind, kind);
    EXPECT_FALSE(colourField().hasCross());
    EXPECT_EQ(shown(*s, 127, 0), corner) << kind;
  }
  // This cross is left in place across the close. The buffer goes with the window, while the kind
  // and the pinned state stay for the next one.
  pf::test::mouse(field, pf::MouseEvent::Kind::Click, 1, {40, 40});
  closeAndWait(s);
  EXPECT_FALSE(colourField().hasBuffer());
  s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(shown(*s, 127, 0), (pf::Colour{0, 255, 0})) << "the block of the kind last chosen";
  int red = s->model().RedComponent();
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Move, 0, {200, 50});
  EXPECT_EQ(s->model().RedComponent(), red) << "the kept cross: hovering takes nothing";
  _ticker->tick();
  // Column 45 is five pixels right of the kept cross, where an arm would show after a tick.
  EXPECT_EQ(shown(*s, 45, 40), colourOf(pixelAt(colourField().buffer.data(), 45, 40))) << "and no cross is drawn";
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Click, 2, {0, 0});
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Move, 0, {200, 50});
  EXPECT_EQ(s->model().RedComponent(), 100) << "button 2 took the cross away";
}

TEST_F(ColourSelectorWindow, ANamedColourFromTheNameBoxOrAButton) {
  // Set before opening, because the button takes its name from the options when the window is
  // made.
  _options->set("colorButton1", "blue");
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->port().colourButton(1).text(), "blue");
  EXPECT_EQ(s->port().colourButton(1).backgroundColour(), (pf::Colour{0, 0, 255}));
  EXPECT_EQ(s->port().colourButton(1).textColour(), (pf::Colour{255, 255, 255}));
  s->port().colorComboBox().select(1);  // "blue", the list being last first
  EXPECT_EQ(s->model().ColorName(), "blue");
  EXPECT_EQ(s->model().BlueComponent(), 255);
  EXPECT_EQ(s->model().RedComponent(), 0);
  s->port().colorComboBox().type("red");
  EXPECT_EQ(s->model().RedComponent(), 255) << "a typed name: the file's CR LF lines still match";
  EXPECT_EQ(s->model().BlueComponent(), 0);
  s->port().colourButton(1).click();
  EXPECT_EQ(s->port().colorComboBox().text(), "blue");
  EXPECT_EQ(s->model().BlueComponent(), 255);
  // Store mode: the red of the name box goes on button 7.
  s->slider(M::Green).dragArmTo(255);
  s->slider(M::Blue).dragArmTo(0);
  // The third drag completes 255, 255, 0, which the colours file calls yellow. The name box
  // follows the components as well as setting them.
  s->slider(M::Red).dragArmTo(255);
  EXPECT_EQ(s->port().colorComboBox().text(), "yellow") << "the sliders found a named colour";
  s->port().storeBox().click();
  // With the store box on, the click puts the current name on the button and in the options
  // instead of taking the button's colour. The box then switches itself off, so one store needs
  // one click on it.
  s->port().colourButton(7).click();
  EXPECT_FALSE(s->port().storeBox().isSelected());
  EXPECT_EQ(s->port().colourButton(7).text(), "yellow");
  EXPECT_EQ(_options->get("colorButton7"), "yellow");
  EXPECT_EQ(s->port().colourButton(7).textColour(), (pf::Colour{0, 0, 0}));
}

TEST_F(ColourSelectorWindow, TheCurrentEditorsImageSwitchesTheModeAndIsHeldWhileShown) {
  image_keeper* colour = test::pictureKeeper(30, 20);
  image_keeper* indexed = indexedKeeper();
  editor_window* a = showing(colour);
  _options->set("pen", 5);
  // Counted with the image shown and the selector not yet open, so the selector's own hold appears
  // as exactly one more.
  const int colourHolders = colour->numberOfUsers();
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->model().ImageKeeper(), colour);
  EXPECT_FALSE(s->model().paletteMode());
  EXPECT_TRUE(s->applyButton().isVisible());
  EXPECT_FALSE(s->applyButton().isEnabled());
  EXPECT_EQ(colour->numberOfUsers(), colourHolders + 1) << "the selector holds it too";
  editor_window* b = showing(indexed);
  EXPECT_EQ(s->model().ImageKeeper(), indexed);
  EXPECT_TRUE(s->model().paletteMode());
  EXPECT_EQ(colour->numberOfUsers(), 1) << "only its canvas: the selector and the info bar let it go";
  EXPECT_EQ(s->model().PenNumber(), 5);
  EXPECT_TRUE(s->check(M::Spread).isVisible());
  EXPECT_TRUE(s->applyButton().isEnabled());
  EXPECT_TRUE(s->acceptButton().isEnabled());
  // Cells are 16 pixels square and entries climb each column from the bottom: entry 48 is 3 × 16,
  // so it is the lowest cell of column 3, with its middle at 56, 247.
  EXPECT_EQ(shown(*s, 16 * 3 + 8, 255 - 8), (pf::Colour{48, 48, 207})) << "entry 48's cell";
  EXPECT_TRUE(pf::test::snapshot(*s, kBuildFolder + "/colour_selector_palette.png"));
  // Spread from entry 0 to entry 4 over an edited entry 4; Apply recolours the image.
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Click, 1, {8, 248});
  EXPECT_EQ(s->model().PenNumber(), 0);
  s->entry(M::Red).setText("0");
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Click, 1, {8, 248 - 64});
  s->entry(M::Red).setText("200");
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Click, 1, {8, 248});
  s->check(M::Spread).click();
  EXPECT_TRUE(s->model().isChecked(M::Spread));
  // The second click ends the spread. Red runs from 0 to 200 over four steps, giving 50, 100 and
  // 150; green runs 0 to 4 and blue 255 to 251, so entry 2 is 100, 2, 253. The box clears itself
  // afterwards.
  pf::test::mouse(s->colourField(), pf::MouseEvent::Kind::Click, 1, {8, 248 - 64});
  EXPECT_FALSE(s->check(M::Spread).isSelected());
  EXPECT_EQ(shown(*s, 8, 248 - 32), (pf::Colour{100, 2, 253})) << "entry 2";
  EXPECT_EQ((*indexed->rgb())[2], 2) << "not in the image before Apply";
  s->applyButton().click();
  settle();
  EXPECT_EQ((*indexed->rgb())[1], 50);
  EXPECT_EQ((*indexed->rgb())[3], 150);
  EXPECT_TRUE(indexed->isTouched());
  EXPECT_TRUE(s->isVisible());
  // Back to the first editor: true-colour mode again.
  a->beIt(1);
  settle();
  EXPECT_FALSE(s->model().paletteMode());
  EXPECT_FALSE(s->check(M::Spread).isVisible());
  EXPECT_EQ(shown(*s, 200, 50), (pf::Colour{100, 150, 144}));
  b->beIt(1);
  settle();
  // Taken while the selector is open on this image, so the count includes its hold and has to drop
  // by one.
  const int indexedHolders = indexed->numberOfUsers();
  s->acceptButton().click();
  settle();
  EXPECT_EQ(true_color_selector::openSelector(), nullptr) << "Accept closes";
  EXPECT_EQ(indexed->numberOfUsers(), indexedHolders - 1) << "the selector's hold went with it";
  indexed->clearTouched();
}

TEST_F(ColourSelectorWindow, DoneLeavesThePaletteAsItWas) {
  image_keeper* indexed = indexedKeeper();
  showing(indexed);
  const int holders = indexed->numberOfUsers();
  true_color_selector* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(indexed->numberOfUsers(), holders + 1);
  s->entry(M::Green).setText("99");
  s->doneButton().click();
  settle();
  EXPECT_EQ(true_color_selector::openSelector(), nullptr);
  // Offset 256 is the green of entry 0. The typed 99 stayed in the selector's own copy and was
  // dropped with it.
  EXPECT_EQ((*indexed->rgb())[256], 0);
  EXPECT_FALSE(indexed->isTouched());
  EXPECT_EQ(indexed->numberOfUsers(), holders);
}
