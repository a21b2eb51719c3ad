// The layer's text spin buttons, bitmap controls and graphic push buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/picture_controls.h"
#include "platform/ui/testing.h"

namespace {

// The client is declared after the frame it names as its parent, so it is built second and
// destroyed first. The plain grey 204 ground is what the later pixel checks take for empty area.
struct Shown {
  pf::Frame frame{1, nullptr, {10, 10, 300, 200}, "t"};
  pf::Canvas client{2, &frame};
  Shown() {
    client.setBackground({204, 204, 204});
    frame.setClient(&client);
    frame.show();
    pf::test::pump(20);
  }
};

}  // namespace

TEST(PictureControls, TextSpinButtonsStepThroughTheirTextsAndIgnoreOthers) {
  Shown s;
  pf::SpinButton spin(3, &s.client, {10, 10, 120, 24});
  std::vector<std::string> events;
  spin.attach([&](pf::Window&, const std::string& e) { events.push_back(e); });
  spin.enableNotification();
  spin.setTexts({" 35 x  35", " 36 x  36", "140 x 140"});
  EXPECT_EQ(spin.text(), " 35 x  35");
  EXPECT_EQ(spin.lowest(), 0);
  EXPECT_EQ(spin.highest(), 2);
  spin.setText("140 x 140");
  EXPECT_EQ(spin.value(), 2);
  EXPECT_EQ(spin.text(), "140 x 140");
  // Matching is exact, blanks included: the stored text is " 35 x  35", so this one finds nothing
  // and the last choice stays.
  spin.setText("35 x 35");  // not one of its texts
  EXPECT_EQ(spin.text(), "140 x 140");
  // The values are indexes into the texts, here 0 to 2; 9 lies past the end and the last text
  // stays shown.
  spin.setValue(9);
  EXPECT_EQ(spin.text(), "140 x 140");
  spin.setValue(1);
  EXPECT_EQ(spin.text(), " 36 x  36");
  EXPECT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "valueChanged");

  // Numeric again without texts; setText takes the number at the start.
  spin.setTexts({});
  spin.setRange(2, 120);
  // The leading blank is skipped and 77 lies within 2 to 120. A text with no number leaves the
  // value alone, and 500 is cut to the upper limit of 120.
  spin.setText(" 77 seconds");
  EXPECT_EQ(spin.value(), 77);
  EXPECT_EQ(spin.text(), "77");
  spin.setText("none");
  EXPECT_EQ(spin.value(), 77);
  spin.setText("500");
  EXPECT_EQ(spin.value(), 120);
}

TEST(PictureControls, PicturesShowAndAMissingOneLeavesTheAreaEmpty) {
  Shown s;
  pf::Bitmap red(20, 10, {200, 0, 0});
  pf::BitmapControl picture(4, &s.client, {5, 5, 40, 30}, red);
  pf::BitmapControl none(5, &s.client, {60, 5, 40, 30}, pf::Bitmap::resource(999999));
  EXPECT_TRUE(picture.hasBitmap());
  EXPECT_FALSE(none.hasBitmap());
  int clicks = 0;
  std::vector<int> commands;
  pf::CommandHandler handler([&](int id) {
    commands.push_back(id);
    return true;
  });
  s.client.addHandler(&handler);
  pf::GraphicButton button(6, &s.client, {120, 5, 38, 38}, pf::Bitmap(38, 38, {0, 0, 200}));
  pf::GraphicButton bare(7, &s.client, {170, 5, 38, 38});
  // Adds 1 for a click and 0 for other events. Only this button has a listener, so clicks counts
  // one of the two buttons while the command handler hears both, 6 and 7.
  button.attach([&](pf::Window&, const std::string& e) { clicks += e == "clicked"; });
  button.enableNotification();
  button.click();
  bare.click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(commands, (std::vector<int>{6, 7}));
  button.setEnabled(false);
  button.click();
  EXPECT_EQ(clicks, 1);
  pf::test::pump(20);

  std::string file = pf::currentFolder() + "/picture_controls.png";
  ASSERT_TRUE(pf::test::snapshot(s.frame, file));
  pf::Bitmap shot = pf::Bitmap::load(file);
  // The 20 x 10 picture in a control at 5,5 covers x 5 to 24 and y 5 to 14. So 10,8 is red, while
  // 10,25 is still in the control but above the picture.
  ASSERT_FALSE(shot.isNull());
  // The picture at the lower left of its control, the rest of it and the empty control the ground.
  EXPECT_EQ(shot.pixel(10, 8), (pf::Colour{200, 0, 0}));
  EXPECT_EQ(shot.pixel(10, 25), (pf::Colour{204, 204, 204}));
  EXPECT_EQ(shot.pixel(80, 20), (pf::Colour{204, 204, 204}));
  EXPECT_EQ(shot.pixel(139, 24), (pf::Colour{0, 0, 200}));  // the button's picture, inside its border
  // The handler is declared after s and so dies before the client does; it must be off the client
  // by then.
  s.client.removeHandler(&handler);
}
