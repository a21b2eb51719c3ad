// The colour wheel button without its window: the stored and dragged colour texts, the hue
// conversion, the popup's picture and what moves and clicks do on it.
#include "colour/colour_wheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "colour/colour_port_model.h"
#include "core/options.h"
#include "platform/os/files.h"

namespace pf {
inline void PrintTo(const Colour& c, std::ostream* os) { *os << int(c.red) << ", " << int(c.green) << ", " << int(c.blue); }
}  // namespace pf

using namespace k5;
using Click = ColourWheel::Click;

namespace {

constexpr pf::Colour kGrey = kWheelBackground;

Swatches noSwatches() { return {}; }
Swatches twoSwatches() {
  Swatches s;
  s[0] = pf::Colour{255, 255, 0};
  s[3] = kGrey;  // a named colour of exactly the background: it cannot be picked
  return s;
}

// A wheel opened at the size and painted once with a red button colour.
ColourWheel painted(int w, int h, Swatches (*swatches)() = noSwatches) {
  ColourWheel wheel;
  wheel.open(w, h);
  EXPECT_TRUE(wheel.paint({255, 0, 0}, swatches));
  return wheel;
}

// A point of the popup's canvas at a wheel offset from the centre.
pf::Point atCentre(const ColourWheel& w, int dx, int dy) { return {w.wheelWidth() / 2 + dx, kStripRows + w.wheelHeight() / 2 + dy}; }

}  // namespace

TEST(ColourButton, StoredColoursAreTwelveHexDigitsOfEachByteTwice) {
  EXPECT_EQ(colourValueText(200, 200, 200), "c8c8c8c8c8c8");
  EXPECT_EQ(colourValueText(160, 10, 255), "a0a00a0affff");
  for (int v = 0; v < 256; ++v) {
    const std::string text = colourValueText(v, 255 - v, v ^ 0x5a);
    ASSERT_EQ(text.size(), 12u);
    auto back = colourOfValueText(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, (pf::Colour{static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                                 static_cast<unsigned char>(v ^ 0x5a)}))
        << text;
  }
  // Each group of four is read as a number and divided by 256: the low byte does not count.
  EXPECT_EQ(colourOfValueText("c800c8ffc801"), (pf::Colour{200, 200, 200}));
  EXPECT_EQ(colourOfValueText("C8C8A0a0FFff"), (pf::Colour{200, 160, 255})) << "upper case is folded";
  for (const char* bad : {"c8c8c8c8c8c", "c8c8c8c8c8c8c", "", "zzzzzzzzzzzz", "c8c8c8c8c8cg", "C8C8 8C8C8C8", "-8c8c8c8c8c8"})
    EXPECT_FALSE(colourOfValueText(bad)) << bad;
}

TEST(ColourButton, DraggedColoursAreThreeDecimalBytes) {
  EXPECT_EQ(colourDragText({160, 10, 255}), "160 10 255");
  EXPECT_EQ(colourOfDragText("160 10 255"), (pf::Colour{160, 10, 255}));
  EXPECT_EQ(colourOfDragText("0 0 0"), (pf::Colour{0, 0, 0}));
  for (const char* bad : {"", "1 2", "1 2 3 ", " 1 2 3", "1  2 3", "256 0 0", "-1 2 3", "1,2,3", "1 2 3 4", "0001 2 3", "1 2 x"})
    EXPECT_FALSE(colourOfDragText(bad)) << bad;
}

TEST(ColourButton, HuesTurnIntoPureColours) {
  struct Case {
    float degrees;
    int r, g, b;
  };
  const Case cases[] = {{0, 255, 0, 0},     {60, 255, 255, 0},  {120, 0, 255, 0}, {180, 0, 255, 255}, {240, 0, 0, 255},
                        {300, 255, 0, 255}, {360, 255, 0, 0},   {90, 127, 255, 0}, {-90, 127, 0, 255}, {270, 127, 0, 255},
                        {30, 255, 127, 0},  {-179, 0, 250, 255}};
  for (const Case& c : cases) {
    int r = -1, g = -1, b = -1;
    colorOfAngle(c.degrees, &r, &g, &b);
    EXPECT_EQ((pf::Colour{static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b)}),
              (pf::Colour{static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g), static_cast<unsigned char>(c.b)}))
        << c.degrees;
  }
}

TEST(ColourButton, WheelSizesComeFromTheSettingsWithinLimits) {
  EXPECT_EQ(wheelWidthOf(std::nullopt), 150);
  EXPECT_EQ(wheelWidthOf(0L), 150);
  EXPECT_EQ(wheelWidthOf(300L), 300);
  EXPECT_EQ(wheelWidthOf(142L), 143) << "the strip needs 143 columns";
  EXPECT_EQ(wheelWidthOf(-5L), 143);
  EXPECT_EQ(wheelWidthOf(5000L), 1000);
  EXPECT_EQ(wheelHeightOf(std::nullopt), 150);
  EXPECT_EQ(wheelHeightOf(39L), 40);
  EXPECT_EQ(wheelHeightOf(-1L), 40);
  EXPECT_EQ(wheelHeightOf(100L), 100);
  EXPECT_EQ(wheelHeightOf(1001L), 1000);
}

TEST(ColourButton, TheDefaultPictureHasItsRingMarkersTriangleAndStrip) {
  ColourWheel wheel = painted(150, 150, twoSwatches);
  const ColourWheelPicture& p = wheel.picture();
  EXPECT_EQ(p.rowPixels(), 160);
  EXPECT_EQ(p.rows(), 230);
  EXPECT_EQ(p.byteCount(), 160u * 230u * 3u);
  EXPECT_EQ(ColourWheel::ringInner(150), 50);
  EXPECT_EQ(ColourWheel::ringOuter(150), 67);
  EXPECT_EQ(ColourWheel::outerMarkerRadius(150), 69);
  EXPECT_EQ(ColourWheel::innerMarkerRadius(150), 48);
  EXPECT_DOUBLE_EQ(ColourWheel::triangleHalfSize(150), 35.0);
  // The ring around (75, 75): red at the right, the pure hue all round, grey just outside it.
  EXPECT_EQ(p.wheelPixel(75 + 60, 75), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.wheelPixel(75 - 60, 75), (pf::Colour{0, 255, 255}));
  EXPECT_EQ(p.wheelPixel(75, 75 + 60), (pf::Colour{127, 255, 0})) << "up is hue 90";
  EXPECT_EQ(p.wheelPixel(75 + 50, 75), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.wheelPixel(75 + 67, 75), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.wheelPixel(75, 75 - 68), kGrey);
  EXPECT_EQ(p.wheelPixel(2, 2), kGrey);
  // The markers of hue 0 just outside the ring and just inside it.
  EXPECT_EQ(p.wheelPixel(144, 75), (pf::Colour{0, 0, 0}));
  EXPECT_EQ(p.wheelPixel(145, 75), (pf::Colour{100, 100, 100}));
  EXPECT_EQ(p.wheelPixel(144, 76), (pf::Colour{100, 100, 100}));
  EXPECT_EQ(p.wheelPixel(123, 75), (pf::Colour{0, 0, 0}));
  // The triangle: the hue at its left apex, black to white down its right edge (u = 1).
  EXPECT_EQ(p.wheelPixel(33, 77), (pf::Colour{255, 0, 0}));
  EXPECT_GT(p.wheelPixel(102, 104).red, 200);
  EXPECT_LT(p.wheelPixel(102, 42).red, 30);
  // The strip: the preview block in the button's colour (the hover point is off the triangle), the
  // bars, the swatches.
  EXPECT_EQ(wheel.preview(), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.pixel(50, 10), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.pixel(11 + 20, 33), (pf::Colour{0, 0, 40}));
  EXPECT_EQ(p.pixel(11 + 20, 45), (pf::Colour{0, 40, 0}));
  EXPECT_EQ(p.pixel(11 + 128, 57), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(p.pixel(11 + 127, 59), (pf::Colour{255, 255, 255})) << "the red bar's marker at 11 + 255 / 2";
  EXPECT_EQ(p.pixel(11, 35), (pf::Colour{255, 255, 255})) << "the blue bar's marker at 0";
  EXPECT_EQ(p.pixel(10, 35), kGrey) << "its neighbour on the grey stays grey";
  EXPECT_EQ(p.pixel(8, 65), (pf::Colour{255, 255, 0}));
  EXPECT_EQ(p.pixel(22, 73), (pf::Colour{255, 255, 0}));
  EXPECT_EQ(p.pixel(23, 70), kGrey) << "a missing swatch stays grey";
  EXPECT_EQ(p.pixel(140, 10), kGrey);
}

TEST(ColourButton, PointerMovesTurnTheHueAndMoveTheHoverPoint) {
  ColourWheel wheel = painted(150, 150);
  pf::Point up = atCentre(wheel, 0, 58), down = atCentre(wheel, 0, -58), right = atCentre(wheel, 58, 0);
  EXPECT_TRUE(wheel.move(up.x, up.y));
  EXPECT_EQ(wheel.currentHue(), 90);
  EXPECT_TRUE(wheel.move(down.x, down.y));
  EXPECT_EQ(wheel.currentHue(), -90);
  wheel.paint({255, 0, 0}, noSwatches);
  EXPECT_EQ(wheel.drawnHue(), -90);
  // The triangle now shows hue 270 at its apex: (127, 0, 255).
  EXPECT_EQ(wheel.picture().wheelPixel(33, 77), (pf::Colour{127, 0, 255}));
  EXPECT_TRUE(wheel.move(right.x, right.y));
  EXPECT_EQ(wheel.currentHue(), 0);
  // Over the triangle the preview is the colour under the pointer, with a marker there.
  pf::Point inside = atCentre(wheel, 10, 5);
  EXPECT_TRUE(wheel.move(inside.x, inside.y));
  EXPECT_EQ(wheel.currentHue(), 0) << "inside the ring the hue stays";
  wheel.paint({255, 0, 0}, noSwatches);
  EXPECT_EQ(wheel.hover(), (pf::Point{inside.x, inside.y - kStripRows}));
  EXPECT_NE(wheel.preview(), (pf::Colour{255, 0, 0}));
  EXPECT_EQ(wheel.picture().pixel(inside.x, inside.y), (pf::Colour{0, 0, 0}));
  EXPECT_EQ(wheel.picture().pixel(50, 10), wheel.preview());
  // Outside the wheel area the hover point follows, but nothing is drawn again.
  EXPECT_FALSE(wheel.move(20, 30));
  EXPECT_EQ(wheel.hover(), (pf::Point{20, 30 - kStripRows}));
}

TEST(ColourButton, ClicksLockTheHueFreezeThePointHideOrPick) {
  ColourWheel wheel = painted(150, 150, twoSwatches);
  pf::Point ring = atCentre(wheel, 0, 58), ringRight = atCentre(wheel, 58, 0);
  // The ring: the hue is set and locked, then set again and unlocked.
  EXPECT_EQ(wheel.click(ring.x, ring.y).what, Click::Repaint);
  EXPECT_EQ(wheel.currentHue(), 90);
  EXPECT_TRUE(wheel.hueLocked());
  wheel.move(ringRight.x, ringRight.y);
  EXPECT_EQ(wheel.currentHue(), 90) << "locked";
  EXPECT_EQ(wheel.click(ringRight.x, ringRight.y).what, Click::Repaint);
  EXPECT_EQ(wheel.currentHue(), 0);
  EXPECT_FALSE(wheel.hueLocked());
  wheel.paint({255, 0, 0}, noSwatches);

  // The triangle freezes the hover point and locks the hue; a second click unfreezes it only.
  pf::Point tri = atCentre(wheel, 5, 0);
  ASSERT_FALSE(wheel.picture().isBackground(tri.x, tri.y));
  wheel.move(tri.x, tri.y);
  EXPECT_EQ(wheel.click(tri.x, tri.y).what, Click::Stay);
  EXPECT_TRUE(wheel.frozen());
  EXPECT_TRUE(wheel.hueLocked());
  wheel.move(tri.x + 3, tri.y + 2);
  EXPECT_EQ(wheel.hover(), (pf::Point{tri.x, tri.y - kStripRows})) << "frozen";
  EXPECT_EQ(wheel.click(tri.x, tri.y).what, Click::Stay);
  EXPECT_FALSE(wheel.frozen());
  EXPECT_TRUE(wheel.hueLocked());

  // Grey inside the ring beside the triangle, grey in the strip, a missing swatch and a swatch of
  // the background grey close the popup without a pick.
  pf::Point beside = atCentre(wheel, 0, 45);
  ASSERT_TRUE(wheel.picture().isBackground(beside.x, beside.y));
  EXPECT_EQ(wheel.click(beside.x, beside.y).what, Click::Hide);
  EXPECT_EQ(wheel.click(145, 10).what, Click::Hide);
  EXPECT_EQ(wheel.click(8 + 15 * 5, 70).what, Click::Hide);
  EXPECT_EQ(wheel.click(8 + 15 * 3, 70).what, Click::Hide);
  // A swatch, a bar and the preview block pick their colour; so does an outer ring marker.
  ColourWheel::ClickResult swatch = wheel.click(10, 70);
  EXPECT_EQ(swatch.what, Click::Pick);
  EXPECT_EQ(swatch.colour, (pf::Colour{255, 255, 0}));
  ColourWheel::ClickResult bar = wheel.click(11 + 50, 46);
  EXPECT_EQ(bar.what, Click::Pick);
  EXPECT_EQ(bar.colour, (pf::Colour{0, 100, 0}));
  ColourWheel::ClickResult block = wheel.click(60, 15);
  EXPECT_EQ(block.what, Click::Pick);
  EXPECT_EQ(block.colour, wheel.preview());
  ColourWheel::ClickResult marker = wheel.click(144, kStripRows + 75);
  EXPECT_EQ(marker.what, Click::Pick);
  EXPECT_EQ(marker.colour, (pf::Colour{0, 0, 0}));
  // Outside the canvas nothing happens.
  EXPECT_EQ(wheel.click(150, 10).what, Click::Nothing);
  EXPECT_EQ(wheel.click(10, 230).what, Click::Nothing);
  EXPECT_EQ(wheel.click(-1, 10).what, Click::Nothing);
}

TEST(ColourButton, AClickBeforeThePictureExistsIsIgnoredAndOpeningEndsLockAndFreeze) {
  ColourWheel wheel;
  wheel.open(150, 150);
  EXPECT_EQ(wheel.click(60, 15).what, Click::Nothing);
  wheel.paint({0, 0, 0}, noSwatches);
  pf::Point tri = atCentre(wheel, 5, 0);
  wheel.click(tri.x, tri.y);
  ASSERT_TRUE(wheel.frozen());
  wheel.open(150, 150);
  EXPECT_FALSE(wheel.frozen());
  EXPECT_FALSE(wheel.hueLocked());
}

TEST(ColourButton, APictureIsBuiltAgainForANewSize) {
  ColourWheel wheel = painted(150, 150);
  wheel.open(300, 200);
  ASSERT_TRUE(wheel.paint({0, 0, 0}, noSwatches));
  EXPECT_EQ(wheel.picture().wheelWidth(), 300);
  EXPECT_EQ(wheel.picture().rows(), 280);
  EXPECT_EQ(wheel.picture().rowPixels(), 304);
  EXPECT_EQ(wheel.picture().wheelPixel(150 + 130, 100), (pf::Colour{255, 0, 0})) << "the ring of the new size";
}

// Wide, low wheels put their markers and triangle outside the wheel area: every write stays in the
// picture (the sanitize build checks the bytes), and moves, clicks and paints all round do no harm.
TEST(ColourButton, WideLowWheelsDrawInsideTheirPicture) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{160, 100}, Size{200, 100}, Size{150, 60}, Size{400, 150}, Size{143, 40}, Size{1000, 40}}) {
    ColourWheel wheel;
    wheel.open(s.w, s.h);
    ASSERT_TRUE(wheel.paint({1, 2, 3}, twoSwatches)) << s.w << " x " << s.h;
    const ColourWheelPicture& p = wheel.picture();
    EXPECT_EQ(p.byteCount(), static_cast<std::size_t>(p.rowPixels()) * static_cast<std::size_t>(s.h + kStripRows) * 3);
    for (int hue = -179; hue <= 180; hue += 30) {
      const double phi = hue / 180.0 * 3.1415926;
      const int r = ColourWheel::ringOuter(s.w) - 2;
      pf::Point at = atCentre(wheel, static_cast<int>(r * std::cos(phi)), static_cast<int>(r * std::sin(phi)));
      wheel.move(at.x, at.y);
      wheel.paint({1, 2, 3}, twoSwatches);
      ColourWheel::ClickResult c = wheel.click(at.x, at.y);
      if (c.what == Click::Repaint) wheel.click(at.x, at.y);  // the lock off again
    }
    // The hover point down a column of the triangle, into the strip and below the picture.
    for (int y = -2; y < s.h + kStripRows + 2; y += 9) {
      wheel.move(s.w / 3, y);
      wheel.paint({1, 2, 3}, twoSwatches);
    }
    EXPECT_EQ(p.pixel(8, 70), (pf::Colour{255, 255, 0})) << "the swatches are whole";
  }
}

TEST(ColourButton, SwatchesAreTheColourPortsNamedColours) {
  ZazOptions options;
  _options = &options;
  ASSERT_TRUE(pf::writeFileAtomic("colors", "255 0 0 red\n0 0 255 blue\n10 20 30 dusk\n"));
  options.set(colorButtonKey(0), "blue");
  options.set(colorButtonKey(2), "dusk");
  options.set(colorButtonKey(3), "no such colour");
  Swatches s = colourPortSwatches();
  EXPECT_EQ(s[0], (pf::Colour{0, 0, 255}));
  EXPECT_FALSE(s[1]);
  EXPECT_EQ(s[2], (pf::Colour{10, 20, 30}));
  EXPECT_FALSE(s[3]);
  _options = nullptr;
  EXPECT_FALSE(colourPortSwatches()[0]) << "without settings there are none";
}

// A pointer move puts only the changed areas on the screen: every pixel a paint changes lies in one
// of them, or the popup would show stale pixels. The first paint, and one at a new size, give all.
TEST(ColourButton, APaintNamesEveryAreaItChanged) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{150, 150}, Size{600, 600}, Size{200, 100}, Size{1000, 40}}) {
    ColourWheel wheel;
    wheel.open(s.w, s.h);
    ASSERT_TRUE(wheel.paint({1, 2, 3}, twoSwatches));
    EXPECT_EQ(wheel.changed(), (std::vector<pf::Rect>{{0, 0, s.w, s.h + kStripRows}})) << s.w << " x " << s.h;
    const ColourWheelPicture& p = wheel.picture();
    int step = 0;
    auto checkMove = [&](pf::Point at) {
      const std::vector<std::uint8_t> before(p.bits(), p.bits() + p.byteCount());
      wheel.move(at.x, at.y);
      wheel.paint({1, 2, 3}, twoSwatches);
      ++step;
      for (int y = 0; y < p.rows(); ++y)
        for (int x = 0; x < p.wheelWidth(); ++x) {
          const std::size_t i = (static_cast<std::size_t>(y) * p.rowPixels() + x) * 3;
          if (std::equal(before.begin() + i, before.begin() + i + 3, p.bits() + i)) continue;
          const bool named = std::any_of(wheel.changed().begin(), wheel.changed().end(), [&](const pf::Rect& r) {
            return x >= r.x && x < r.right() && y >= r.y && y < r.top();
          });
          ASSERT_TRUE(named) << s.w << " x " << s.h << ", step " << step << ": (" << x << ", " << y << ")";
        }
    };
    // Round the ring (the hue and its markers move), then over the triangle (the hover marker and
    // the preview follow) and into the strip.
    for (int hue = -170; hue <= 180; hue += 50) {
      const double phi = hue / 180.0 * 3.1415926;
      const int r = (ColourWheel::ringInner(s.w) + ColourWheel::ringOuter(s.w)) / 2;
      checkMove(atCentre(wheel, static_cast<int>(r * std::cos(phi)), static_cast<int>(r * std::sin(phi))));
    }
    for (int d = -30; d <= 30; d += 10) checkMove(atCentre(wheel, d, d / 2));
    checkMove({20, 10});
    // Another size: the new picture is all new.
    wheel.open(s.w + 16, s.h);
    wheel.paint({1, 2, 3}, twoSwatches);
    EXPECT_EQ(wheel.changed(), (std::vector<pf::Rect>{{0, 0, s.w + 16, s.h + kStripRows}}));
  }
}
