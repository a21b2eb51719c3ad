// The colour wheel button offscreen: its face, its stored colour and notifications, the popup wheel
// opened by a click, and colours dragged from one button to another.
#include "colour/colour_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_port_model.h"
#include "core/options.h"
#include "platform/os/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

using namespace k5;
using K = pf::MouseEvent::Kind;

namespace {

// Read during static initialisation, before a test runs, so snapshots go to the folder the program
// was started in.
const std::string kBuildFolder = pf::currentFolder();

class ColourButtonWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Buttons read and store their colours through this global, so it is set before one is made
    // and cleared in TearDown, before the store it points to is destroyed.
    _options = &options;
    ASSERT_TRUE(pf::writeFileAtomic("colors", "255 255 0 yellow\n10 20 30 dusk\n"));
    frame.setClient(&client);
    frame.show();
  }
  void TearDown() override {
    // The runner is global and its lambda refers to a finished test's locals, so it must not
    // outlive the test.
    pf::test::dragRunner() = {};
    _options = nullptr;
  }
  // A button in the frame whose notifications are written down.
  std::unique_ptr<ZazColorButton> button(int id, const pf::Rect& rect) {
    auto b = std::make_unique<ZazColorButton>(id, &client, &client, rect);
    // Attached before initializePart is called, so the ready notification is heard as well. The
    // callback writes into the fixture, which outlives the buttons the tests hold as locals.
    b->attach([this](pf::Window&, const std::string& e) { heard.push_back(e); });
    return b;
  }
  // The button's size serves because the face fills the whole button.
  pf::Point faceMiddle(ZazColorButton& b) { return {b.size().width / 2, b.size().height / 2}; }

  // Members are destroyed in reverse order, so the canvas goes before the frame it lies in, and
  // the settings go after both.
  ZazOptions options;
  pf::Frame frame{1, nullptr, {100, 200, 500, 400}, "buttons"};
  pf::Canvas client{2, &frame};
  std::vector<std::string> heard;
};

}  // namespace

TEST_F(ColourButtonWindow, ShowsItsColourFromTheStartAndStoresItUnderItsName) {
  auto b = button(5318, {127, 55, 26, 26});
  b->initializePart();
  EXPECT_EQ(heard, (std::vector<std::string>{ZazColorButton::readyId}));
  // The face takes the button's id plus one, so buttons side by side need ids at least two apart.
  EXPECT_EQ(b->face().id(), 5319);
  EXPECT_EQ(b->face().rect(), (pf::Rect{0, 0, 26, 26}));
  EXPECT_EQ(*b->Color(), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(b->face().backgroundColour(), (pf::Colour{255, 0, 0})) << "a new button's face shows its red";
  heard.clear();
  b->setColor(255, 0, 0);
  EXPECT_TRUE(heard.empty()) << "no change";
  b->setName("newWindowBackgroundColor");
  EXPECT_EQ(heard, (std::vector<std::string>{ZazColorButton::NameId}));
  EXPECT_FALSE(options.find("newWindowBackgroundColor")) << "nothing stored by naming";
  heard.clear();
  b->setColor(160, 10, 255);
  EXPECT_EQ(heard, (std::vector<std::string>{ZazColorButton::ColorId}));
  // Each component is written as four hex digits with its byte repeated: 160 is a0a0, 10 is 0a0a
  // and 255 is ffff.
  EXPECT_EQ(options.get("newWindowBackgroundColor", ""), "a0a00a0affff");
  EXPECT_EQ(b->face().backgroundColour(), (pf::Colour{160, 10, 255}));
  b->setColor(nullptr);
  pf::Colour grey{200, 200, 200};
  b->setColor(&grey);
  EXPECT_EQ(*b->Color(), grey);
  // Resized, the face fills the button again.
  b->resize({40, 30});
  // The events have to run before the face's new size is checked.
  pf::test::pump(5);
  EXPECT_EQ(b->face().size(), (pf::Size{40, 30}));
  ASSERT_TRUE(pf::test::snapshot(frame, kBuildFolder + "/colour_button.png"));
}

TEST_F(ColourButtonWindow, NamingTakesAStoredColourOfTwelveDigits) {
  struct Case {
    const char* stored;
    bool colour;
    pf::Colour expected;
  };
  // Twelve hex digits in either case are accepted, and the first two of each four give the byte,
  // so c800 and c8c8 both mean 200. Eleven digits, thirteen digits or letters outside hex leave
  // the button's red as it was.
  const Case cases[] = {
      {"c8c8c8c8c8c8", true, {200, 200, 200}},  {"C8C8C8C8C8C8", true, {200, 200, 200}},
      {"c800c800c800", true, {200, 200, 200}},  {"c8c8c8c8c8c", false, {255, 0, 0}},
      {"c8c8c8c8c8c8c", false, {255, 0, 0}},    {"zzzzzzzzzzzz", false, {255, 0, 0}},
  };
  int id = 100;
  for (const Case& c : cases) {
    options.set("stored", c.stored);
    // Steps by two because the face uses the id after the button's.
    auto b = button(id += 2, {10, 10, 26, 11});
    b->initializePart();
    heard.clear();
    b->setName("stored");
    std::vector<std::string> expected;
    // The colour is announced before the name, and only if a stored colour was taken.
    if (c.colour) expected.push_back(ZazColorButton::ColorId);
    expected.push_back(ZazColorButton::NameId);
    EXPECT_EQ(heard, expected) << c.stored;
    EXPECT_EQ(*b->Color(), c.expected) << c.stored;
    heard.clear();
    b->setName("stored");
    EXPECT_TRUE(heard.empty()) << "the same name again: " << c.stored;
  }
  // A colour read as it was stored is not written again; one in another form is, in the normal form.
  EXPECT_EQ(options.get("stored", ""), "zzzzzzzzzzzz");
  options.set("other", "C8C8C8C8C8C8");
  auto b = button(300, {10, 10, 26, 11});
  b->setName("other");
  EXPECT_EQ(options.get("other", ""), "c8c8c8c8c8c8");
}

TEST_F(ColourButtonWindow, AClickRaisesTheEventAndOpensTheWheelOverTheButton) {
  auto readOnly = button(5312, {156, 50, 26, 11});
  readOnly->initializePart();
  readOnly->setColor(200, 200, 200).makeReadOnly();
  heard.clear();
  readOnly->face().click();
  pf::test::pump(5);
  // Read-only stops the wheel but not the event, so listeners still learn of the click.
  EXPECT_EQ(heard, (std::vector<std::string>{ZazColorButton::ButtonClickEvent}));
  EXPECT_FALSE(readOnly->popupFrame()) << "a read-only button opens no wheel";

  auto b = button(5318, {127, 55, 26, 26});
  b->initializePart();
  b->setName("wheel");
  b->face().click();
  pf::test::pump(10);
  ASSERT_TRUE(b->popupShown());
  EXPECT_EQ(b->popupFrame()->id(), 3333);
  pf::Canvas* canvas = b->popupCanvas();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->id(), 3334);
  EXPECT_EQ(canvas->size(), (pf::Size{150, 230}));
  pf::Rect face = b->face().screenRect(), wheel = canvas->screenRect();
  // The wheel is 150 wide and the face 26, so putting one centre over the other shifts the canvas
  // by 13 - 75 = -62.
  EXPECT_EQ(wheel.x, face.x + 13 - 75);
  EXPECT_EQ(wheel.y, face.y + 13 - 75) << "half a wheel left of and below the button's centre";
  pf::test::pump(10);
  // The picture on the screen: the ring, the triangle's hue, the preview block in the button's red.
  EXPECT_EQ(canvas->surface().pixel(75 + 60, 80 + 75), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(canvas->surface().pixel(50, 10), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(canvas->surface().pixel(2, 2), kWheelBackground);
  ASSERT_TRUE(pf::test::snapshot(*b->popupFrame(), kBuildFolder + "/colour_wheel.png"));

  // Over the ring above the centre the triangle turns to hue 90; a click on the ring holds it.
  pf::test::mouse(*canvas, K::Move, 0, {75, 80 + 75 + 58});
  pf::test::pump(5);
  EXPECT_EQ(b->wheel().currentHue(), 90);
  // Hue 90 lies halfway between yellow and green, so red is half of 255, cut to 127, with green
  // full.
  EXPECT_EQ(canvas->surface().pixel(33, 80 + 77), (pf::Colour{127, 255, 0}));
  pf::test::mouse(*canvas, K::Click, 1, {75, 80 + 75 + 58});
  EXPECT_TRUE(b->wheel().hueLocked());
  // This point is on the ring at hue 0, so without the lock the hue would turn back.
  pf::test::mouse(*canvas, K::Move, 0, {75 + 58, 80 + 75});
  EXPECT_EQ(b->wheel().currentHue(), 90);
  // Another button than the first does nothing.
  pf::test::mouse(*canvas, K::Click, 2, {60, 15});
  EXPECT_TRUE(b->popupShown());
  // A click on the grey hides the wheel and changes nothing.
  heard.clear();
  pf::test::mouse(*canvas, K::Click, 1, {145, 10});
  EXPECT_FALSE(b->popupShown());
  EXPECT_TRUE(heard.empty());
  // Opened again it has its hue and no lock; a pick on the red bar takes that pixel's colour.
  b->face().click();
  pf::test::pump(10);
  // Opening again may replace the popup, so the canvas is fetched anew and the old pointer is not
  // used.
  canvas = b->popupCanvas();
  ASSERT_TRUE(canvas && b->popupShown());
  EXPECT_FALSE(b->wheel().hueLocked());
  EXPECT_EQ(b->wheel().currentHue(), 90);
  // 100 pixels along the bar is red 200. The pick takes the bar's own colour, so green and blue
  // are 0 whatever hue the wheel is at.
  pf::test::mouse(*canvas, K::Click, 1, {11 + 100, 57});
  EXPECT_FALSE(b->popupShown());
  EXPECT_EQ(*b->Color(), (pf::Colour{200, 0, 0}));
  EXPECT_EQ(options.get("wheel", ""), "c8c800000000");
  // The click event comes from the second opening. Picking adds only the colour change.
  EXPECT_EQ(heard, (std::vector<std::string>{ZazColorButton::ButtonClickEvent, ZazColorButton::ColorId}));
}

TEST_F(ColourButtonWindow, TheWheelTakesItsSizeFromTheSettings) {
  // The settings' names are the button's name with Width or Height added, and they are read at
  // each opening. They size the wheel alone; the 80 rows below it are added on top.
  options.set("big" "Width", 300L);
  options.set("big" "Height", 10L);
  auto b = button(10, {200, 200, 26, 26});
  b->initializePart();
  b->setName("big");
  b->onAction();
  pf::test::pump(10);
  ASSERT_TRUE(b->popupCanvas());
  EXPECT_EQ(b->popupCanvas()->size(), (pf::Size{300, 40 + 80})) << "a height below 40 is raised";
  // A second opening replaces the first popup.
  options.set("big" "Height", 200L);
  b->onAction();
  pf::test::pump(10);
  EXPECT_EQ(b->popupCanvas()->size(), (pf::Size{300, 280}));
  // The centre is now (150, 180). A point 130 to the right is beyond half the height of 100, so
  // the ring must be stretched to the full width and not kept round.
  EXPECT_EQ(b->popupCanvas()->surface().pixel(150 + 130, 80 + 100), (pf::Colour{255, 0, 0}));
}

TEST_F(ColourButtonWindow, AColourDraggedFromOneButtonDropsOnAnother) {
  auto from = button(20, {10, 10, 26, 26});
  auto to = button(30, {60, 10, 26, 26});
  from->initializePart();
  to->initializePart();
  to->setName("target");
  to->makeReadOnly();
  from->setColor(160, 10, 255);
  int drags = 0;
  bool taken = false, ontoItself = true;
  // Takes the place of the platform's drag loop: it checks the data offered, then tries both drops
  // itself.
  pf::test::dragRunner() = [&](pf::Window& source, const pf::DragData& data) {
    ++drags;
    EXPECT_EQ(&source, &from->face());
    const std::string* text = data.get(kColourDragType);
    EXPECT_TRUE(text && *text == "160 10 255");
    // Dropping on the source is tried first and must be refused, so the drag can go on to the
    // other button.
    ontoItself = pf::test::dragDrop(from->face(), data);
    taken = pf::test::dragDrop(to->face(), data);
    return taken ? pf::DragOperation::Copy : pf::DragOperation::None;
  };
  heard.clear();
  pf::Point at = faceMiddle(*from);
  pf::test::mouse(from->face(), K::Press, 1, at);
  // Two pixels still count as a shaky click. The next move, 12 across and 4 up, begins the drag.
  pf::test::mouse(from->face(), K::Move, 0, {at.x + 2, at.y});
  EXPECT_EQ(drags, 0) << "within the drag distance";
  pf::test::mouse(from->face(), K::Move, 0, {at.x + 12, at.y + 4});
  pf::test::mouse(from->face(), K::Release, 1, {at.x + 12, at.y + 4});
  pf::test::pump(5);
  EXPECT_EQ(drags, 1);
  EXPECT_FALSE(ontoItself) << "a colour dropped where it came from does nothing";
  EXPECT_TRUE(taken);
  EXPECT_EQ(*to->Color(), (pf::Colour{160, 10, 255})) << "a read-only button takes drops";
  EXPECT_EQ(options.get("target", ""), "a0a00a0affff");
  EXPECT_FALSE(from->popupFrame()) << "a drag is no click";
  EXPECT_EQ(std::count(heard.begin(), heard.end(), ZazColorButton::ButtonClickEvent), 0);
  // The menu button drags too.
  to->setColor(1, 2, 3);
  pf::test::mouse(from->face(), K::Press, 2, at);
  pf::test::mouse(from->face(), K::Move, 0, {at.x, at.y + 15});
  pf::test::mouse(from->face(), K::Release, 2, {at.x, at.y + 15});
  EXPECT_EQ(drags, 2);
  EXPECT_EQ(*to->Color(), (pf::Colour{160, 10, 255}));

  // From other programs: only three decimal bytes under the colour's own type.
  pf::DragData bad;
  // 300 does not fit in a byte, so the text is refused both on entering and on dropping.
  bad.formats[kColourDragType] = "300 0 0";
  EXPECT_FALSE(pf::test::dragEnter(to->face(), bad));
  EXPECT_FALSE(pf::test::dragDrop(to->face(), bad));
  pf::DragData other;
  // The numbers are valid but the type is not the colour's own, so ordinary dragged text cannot
  // recolour a button.
  other.formats["text/plain"] = "1 2 3";
  EXPECT_FALSE(pf::test::dragDrop(to->face(), other));
  pf::DragData outside;
  outside.formats[kColourDragType] = "4 5 6";
  EXPECT_TRUE(pf::test::dragDrop(to->face(), outside));
  EXPECT_EQ(*to->Color(), (pf::Colour{4, 5, 6}));
}
