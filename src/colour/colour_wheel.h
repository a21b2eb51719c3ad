#pragma once
// The colour wheel of a colour button, without its window: the picture its popup shows (a hue ring
// with its markers, the triangle of the current hue, the hover marker, and below the wheel a strip
// with the preview block, three component bars and nine swatches), what pointer moves and clicks do
// to it, the hue-to-colour conversion, and the texts a colour travels in: the 12 hexadecimal digits a
// named button stores and the "r g b" a dragged colour carries.
//
// The picture: 24 bits a pixel (blue, green, red), rows bottom-up, each row rowPixels() long (the
// wheel width rounded up to 16); rows 0 to 79 are the strip, rows 80 to H + 79 the wheel area. Wheel
// coordinates are (column, row − 80). Every write is cut to the picture and the strip's elements to
// the wheel width, whatever the sizes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/geometry.h"

namespace k5 {

// The hue (degrees, −360 to 720) as a pure colour: 0 red, 60 yellow, 120 green, 180 cyan, 240 blue,
// 300 magenta, with linear ramps between; each component 0..255.
void colorOfAngle(float degrees, int* red, int* green, int* blue);

// A named button's stored colour: each component × 257 in four lower-case hexadecimal digits, red
// first ("c8c8c8c8c8c8" for 200, 200, 200).
std::string colourValueText(int red, int green, int blue);
// The colour of a stored text: exactly 12 hexadecimal digits (upper case counts as lower), each group
// of four divided by 256. Any other text: nothing.
std::optional<pf::Colour> colourOfValueText(std::string_view text);

// What a dragged colour carries, as "r g b" in decimal.
inline constexpr const char* kColourDragType = "application/x-vorn-k5-colour";
std::string colourDragText(pf::Colour colour);
// Three decimal numbers 0..255 with one blank between each; anything else: nothing.
std::optional<pf::Colour> colourOfDragText(std::string_view text);

// The wheel's size from its settings (the button's name followed by "Width" and "Height"): a missing
// or 0 setting gives 150; otherwise at least 143 wide (the strip's bars and swatches need it) and
// 40 high, at most 1000 either way.
constexpr int kDefaultWheelSide = 150, kMinWheelWidth = 143, kMinWheelHeight = 40, kMaxWheelSide = 1000;
int wheelWidthOf(std::optional<long> setting);
int wheelHeightOf(std::optional<long> setting);

constexpr int kStripRows = 80;
constexpr int kSwatches = 9;
constexpr pf::Colour kWheelBackground{200, 200, 200};

using Swatches = std::array<std::optional<pf::Colour>, kSwatches>;
// The nine swatches: the named colours of the settings "colorButton0" to "colorButton8" (a missing
// setting or a name that is no named colour leaves its swatch out).
Swatches colourPortSwatches();

class ColourWheelPicture {
 public:
  // The ring, the grey background and the swatches for a W × H wheel. False when the memory for it
  // cannot be had (the picture is then empty).
  bool build(int wheelWidth, int wheelHeight, const Swatches& swatches);
  bool empty() const { return bits_.empty(); }
  int wheelWidth() const { return width_; }
  int wheelHeight() const { return height_; }
  int rowPixels() const { return rowPixels_; }
  int rows() const { return height_ + kStripRows; }
  const std::uint8_t* bits() const { return bits_.data(); }
  std::uint8_t* bitsForDrawing() { return bits_.data(); }
  std::size_t byteCount() const { return bits_.size(); }

  // Picture coordinates: column x, row y from the bottom. Outside the drawn columns (0..W − 1) and
  // rows: reads give the background, writes do nothing.
  pf::Colour pixel(int x, int y) const;
  void set(int x, int y, pf::Colour colour);
  bool isBackground(int x, int y) const { return pixel(x, y) == kWheelBackground; }
  // The same in wheel coordinates, cut to the wheel area.
  pf::Colour wheelPixel(int x, int y) const;
  void setWheel(int x, int y, pf::Colour colour);

 private:
  int width_ = 0, height_ = 0, rowPixels_ = 0;
  std::vector<std::uint8_t> bits_;
};

// The popup's state and picture. The picture is built at the first paint and again whenever the
// popup opens at another size; its ring, background and swatches are kept otherwise.
class ColourWheel {
 public:
  enum class Click { Nothing, Repaint, Stay, Hide, Pick };
  struct ClickResult {
    Click what = Click::Nothing;
    pf::Colour colour;  // for Pick
  };

  // The popup opens at the size: the hue lock and the freeze end; hues and the hover point stay.
  void open(int wheelWidth, int wheelHeight);
  // The picture drawn for the state, the button's colour showing when the hover point is off the
  // triangle. Null when it cannot be built. `swatches` is asked only when the picture is built.
  const ColourWheelPicture* paint(pf::Colour current, Swatches (*swatches)() = colourPortSwatches);
  // The areas of the picture (its coordinates, rows from the bottom) that the last paint may have
  // changed: the whole picture when it was built then; else the triangle, the ring markers, the hover
  // marker and the strip. Everything else stays as it was.
  const std::vector<pf::Rect>& changed() const { return changed_; }
  // A pointer move at a point of the popup's canvas (picture coordinates): whether to repaint.
  bool move(int x, int y);
  // A release of the select button at a point of the popup's canvas.
  ClickResult click(int x, int y);

  int wheelWidth() const { return width_; }
  int wheelHeight() const { return height_; }
  bool hueLocked() const { return hueLock_; }
  bool frozen() const { return freeze_; }
  int currentHue() const { return currentHue_; }
  int drawnHue() const { return drawnHue_; }
  pf::Point hover() const { return hover_; }
  pf::Colour preview() const { return preview_; }
  const ColourWheelPicture& picture() const { return picture_; }
  bool hasPicture() const { return !picture_.empty(); }

  // The geometry of a wheel of width W: the ring's radii, the markers' radii, the triangle's half-size.
  static int ringInner(int w) { return w / 2 - 25; }
  static int ringOuter(int w) { return w / 2 - 8; }
  static int outerMarkerRadius(int w) { return w / 2 - 6; }
  static int innerMarkerRadius(int w) { return w / 2 - 27; }
  static double triangleHalfSize(int w) { return 0.7 * (w / 2 - 25); }

 private:
  bool inRing(int dx, int dy) const;
  void drawRingMarkers(int hue, bool erase);
  // Returns the number of cells at the hover point; `area` becomes the wheel rectangle written.
  int drawTriangle(pf::Colour hue, pf::Rect* area);
  // Notes a wheel point's marker (the point and its four neighbours) as changed.
  void markerChanged(int x, int y);
  void drawStrip();

  ColourWheelPicture picture_;
  int width_ = kDefaultWheelSide, height_ = kDefaultWheelSide;
  bool hueLock_ = false, freeze_ = false;
  int currentHue_ = 0, drawnHue_ = 0;
  pf::Point hover_;
  pf::Colour preview_;
  std::vector<pf::Rect> changed_;
};

}  // namespace k5
