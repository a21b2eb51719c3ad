/*
 * Draws a hue ring, a shading triangle and a strip with a sample, component bars and swatches into
 * a pixel buffer, and turns pointer moves and clicks into a hue, a hover point and a picked
 * colour. The size set on opening takes effect at the next paint, which rebuilds the picture when
 * the size differs. Moves and clicks change only the state; the next paint shows it and lists the
 * changed areas. The strip takes the first kStripRows rows, so picture rows and wheel rows differ
 * by that amount. Text conversions for colours, size settings and the swatch lookup are separate
 * helpers.
 */
#include "colour/colour_wheel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "colour/colour_port_model.h"
#include "colour/named_colours.h"
#include "core/options.h"

namespace k5 {

namespace {

constexpr double kPi = 3.1415926;  // the wheel's own value: hues and markers agree with it
constexpr pf::Colour kBlack{0, 0, 0}, kMarkerGrey{100, 100, 100}, kWhite{255, 255, 255};

// -1 marks a character that is no hex digit; callers test for a negative result.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned char byteOf(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

// Degrees from about -180 to 180, with 0 towards larger x and 90 towards larger y. The centre
// itself gives 0.
double hueOf(int dx, int dy) { return std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180 / kPi; }

}  // namespace

void colorOfAngle(float degrees, int* red, int* green, int* blue) {
  if (degrees < 0) degrees += 360;
  if (degrees > 360) degrees -= 360;
  const float h = degrees / 360.0f, s = 1.0f, l = 0.5f;
  const float v = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  float r = 0, g = 0, b = 0;
  if (v > 0) {
    const float m = 2 * l - v, sv = (v - m) / v, h6 = 6 * h;
    int sextant = static_cast<int>(h6);
    float f = h6 - static_cast<float>(sextant);
    if (sextant >= 6 || sextant < 0) sextant = 0, f = 0;  // 360 is 0
    const float t = v * sv * f, up = m + t, down = v - t;
    switch (sextant) {
      case 0: r = v, g = up, b = m; break;
      case 1: r = down, g = v, b = m; break;
      case 2: r = m, g = v, b = up; break;
      case 3: r = m, g = down, b = v; break;
      case 4: r = up, g = m, b = v; break;
      default: r = v, g = m, b = down; break;
    }
  }
  *red = std::clamp(static_cast<int>(255 * r), 0, 255);
  *green = std::clamp(static_cast<int>(255 * g), 0, 255);
  *blue = std::clamp(static_cast<int>(255 * b), 0, 255);
}

// Each byte is written twice, which makes a 16-bit component of it (the byte × 257): 18 becomes
// "1212" and 255 "ffff".
std::string colourValueText(int red, int green, int blue) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int c : {red, green, blue}) {
    const unsigned char v = byteOf(c);
    for (int twice = 0; twice < 2; ++twice) {
      out += kDigits[v >> 4];
      out += kDigits[v & 15];
    }
  }
  return out;
}

// Takes exactly 12 hex digits of either case, without a prefix; anything else gives no colour.
std::optional<pf::Colour> colourOfValueText(std::string_view text) {
  if (text.size() != 12) return std::nullopt;
  int c[3] = {};
  for (int k = 0; k < 3; ++k) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(text[static_cast<std::size_t>(4 * k + i)]);
      if (d < 0) return std::nullopt;
      value = value * 16 + d;
    }
    // Only the high byte counts: "80ff" gives 128. This also brings back exactly what
    // colourValueText wrote.
    c[k] = value / 256;
  }
  return pf::Colour{byteOf(c[0]), byteOf(c[1]), byteOf(c[2])};
}

std::string colourDragText(pf::Colour colour) {
  return std::to_string(colour.red) + " " + std::to_string(colour.green) + " " + std::to_string(colour.blue);
}

// Strict inverse of colourDragText: three numbers from 0 to 255 with exactly one space between
// them and nothing before or after.
std::optional<pf::Colour> colourOfDragText(std::string_view text) {
  int c[3] = {};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (p == end || *p != ' ') return std::nullopt;
      ++p;
    }
    // from_chars would accept a minus sign, so a digit is demanded first.
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    const char* digits = p;
    auto [next, error] = std::from_chars(p, end, c[k]);
    // The length test refuses padded numbers such as "0255", which the range test alone would let
    // through.
    if (error != std::errc() || next - digits > 3 || c[k] > 255) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return pf::Colour{byteOf(c[0]), byteOf(c[1]), byteOf(c[2])};
}

// A missing or zero setting means the default; other values, negative ones included, are brought
// into the limits.
int wheelWidthOf(std::optional<long> setting) {
  if (!setting || *setting == 0) return kDefaultWheelSide;
  return static_cast<int>(std::clamp<long>(*setting, kMinWheelWidth, kMaxWheelSide));
}

int wheelHeightOf(std::optional<long> setting) {
  if (!setting || *setting == 0) return kDefaultWheelSide;
  return static_cast<int>(std::clamp<long>(*setting, kMinWheelHeight, kMaxWheelSide));
}

// The options hold a colour name for each button. A missing or unknown name leaves that swatch
// empty, and without options all of them stay empty.
Swatches colourPortSwatches() {
  Swatches out;
  if (!_options) return out;
  ZazColorManager table;
  for (int i = 0; i < kSwatches; ++i) {
    auto name = _options->get(colorButtonKey(i));
    const ZazColor* c = name ? table.find(*name) : nullptr;
    if (c) out[static_cast<std::size_t>(i)] = pf::Colour{byteOf(component(c->red)), byteOf(component(c->green)), byteOf(component(c->blue))};
  }
  return out;
}

// The picture ------------------------------------------------------------------------------------------

bool ColourWheelPicture::build(int w, int h, const Swatches& swatches) {
  // The old picture is dropped first, so a refused size or failed allocation leaves a picture of
  // size zero rather than a stale one.
  width_ = height_ = rowPixels_ = 0;
  bits_.clear();
  if (w <= 0 || h <= 0) return false;
  // Rows are padded to a multiple of 16 pixels: a width of 150 takes 160. Offsets into the buffer
  // must use rowPixels_, not width_.
  const int rowPixels = (w + 15) / 16 * 16;
  try {
    bits_.assign(static_cast<std::size_t>(rowPixels) * static_cast<std::size_t>(h + kStripRows) * 3, 0);
  } catch (const std::bad_alloc&) {
    bits_.clear();
    return false;
  }
  width_ = w;
  height_ = h;
  rowPixels_ = rowPixels;
  const int cx = w / 2, cy = h / 2, inner = ColourWheel::ringInner(w), outer = ColourWheel::ringOuter(w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx, dy = y - cy;
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      pf::Colour c = kWheelBackground;
      if (d >= static_cast<float>(inner) && d <= static_cast<float>(outer)) {
        int r, g, b;
        colorOfAngle(static_cast<float>(hueOf(dx, dy)), &r, &g, &b);
        c = {byteOf(r), byteOf(g), byteOf(b)};
      }
      setWheel(x, y, c);
    }
  for (int y = 0; y < kStripRows; ++y)
    for (int x = 0; x < w; ++x) set(x, y, kWheelBackground);
  // Swatches are 15 columns wide and touch each other: the first covers columns 8 to 22, the
  // second 23 to 37. On a narrow picture, set drops what lies outside.
  for (int i = 0; i < kSwatches; ++i) {
    const auto& swatch = swatches[static_cast<std::size_t>(i)];
    if (!swatch) continue;
    for (int y = 65; y <= 73; ++y)
      for (int x = 8 + 15 * i; x <= 22 + 15 * i; ++x) set(x, y, *swatch);
  }
  return true;
}

pf::Colour ColourWheelPicture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= rows()) return kWheelBackground;
  // Pixels are stored as blue, green, red.
  const std::uint8_t* p = bits_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(rowPixels_) + static_cast<std::size_t>(x)) * 3;
  return {p[2], p[1], p[0]};
}

void ColourWheelPicture::set(int x, int y, pf::Colour c) {
  // Markers near the edge rely on this: their outlying pixels are dropped.
  if (x < 0 || y < 0 || x >= width_ || y >= rows()) return;
  std::uint8_t* p = bits_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(rowPixels_) + static_cast<std::size_t>(x)) * 3;
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

pf::Colour ColourWheelPicture::wheelPixel(int x, int y) const {
  // Without this test a wheel row of -1 would read the last row of the strip.
  if (y < 0 || y >= height_) return kWheelBackground;
  return pixel(x, y + kStripRows);
}

void ColourWheelPicture::setWheel(int x, int y, pf::Colour c) {
  if (y < 0 || y >= height_) return;
  set(x, y + kStripRows, c);
}

// The wheel ----------------------------------------------------------------------------------------------

void ColourWheel::open(int w, int h) {
  width_ = w;
  height_ = h;
  hueLock_ = freeze_ = false;
}

// Uses the same radii and inclusive bounds as the build, so a hit agrees with the ring as drawn.
bool ColourWheel::inRing(int dx, int dy) const {
  const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  return d >= static_cast<float>(ringInner(width_)) && d <= static_cast<float>(ringOuter(width_));
}

// Draws or erases a small cross at two radii for the hue in degrees. Erasing paints plain
// background and does not restore what was there before.
void ColourWheel::drawRingMarkers(int hue, bool erase) {
  const double phi = hue / 360.0 * 2 * kPi;
  const int cx = width_ / 2, cy = height_ / 2;
  for (int r : {outerMarkerRadius(width_), innerMarkerRadius(width_)}) {
    const int x = static_cast<int>(cx + 0.5 + r * std::cos(phi)), y = static_cast<int>(cy + 0.5 + r * std::sin(phi));
    const pf::Point around[4] = {{x - 1, y}, {x + 1, y}, {x, y + 1}, {x, y - 1}};
    picture_.setWheel(x, y, erase ? kWheelBackground : kBlack);
    for (pf::Point p : around) picture_.setWheel(p.x, p.y, erase ? kWheelBackground : kMarkerGrey);
    markerChanged(x, y);
  }
}

// Takes wheel coordinates and records the cross's 3 × 3 pixels in picture coordinates.
void ColourWheel::markerChanged(int x, int y) { changed_.push_back({x - 1, y - 1 + kStripRows, 3, 3}); }

// Maps a square grid onto the triangle. At u = 0 all rows fall together near the middle height and
// show the pure hue; at u = 1 they spread into an edge running from black (v = 0) to white (v =
// 1). Returns how many cells landed on the hover pixel and gives the touched area in picture
// coordinates. The picture must be built already, as the pixels are written straight into its
// buffer.
int ColourWheel::drawTriangle(pf::Colour hue, pf::Rect* area) {
  const double s = triangleHalfSize(width_);
  const int cx = width_ / 2, cy = height_ / 2;
  const double left = cx - s, bottom = cy - s;
  const int hueC[3] = {hue.red, hue.green, hue.blue};
  // What depends on the column alone is worked out once for all rows, with the same arithmetic as
  // the cell would use: a pointer move redraws the whole triangle, up to a million cells at 1000 wide.
  struct Column {
    float u;
    int tx;
    double lift;     // the part of the target row the column gives
    float fade[3];   // the hue's share of each component
  };
  std::vector<Column> columns;
  for (int i = static_cast<int>(left); i < cx + s; ++i) {
    Column c;
    c.u = static_cast<float>((i - left) / (2 * s));
    // The remainder keeps its sign, so a column left of the picture stays negative and is skipped
    // below.
    c.tx = (i - 7) % width_;
    c.lift = cy * 0.5 * (1 - c.u);
    for (int k = 0; k < 3; ++k) c.fade[k] = (1 - c.u) * static_cast<float>(hueC[k]);
    columns.push_back(c);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(picture_.rowPixels()) * 3;
  std::uint8_t* wheelBits = picture_.bitsForDrawing() + rowBytes * kStripRows;
  int count = 0;
  int lowX = width_, highX = -1, lowY = height_, highY = -1;
  for (int j = static_cast<int>(bottom); j < cy + s; ++j) {
    const float v = static_cast<float>((j - bottom) / (2 * s));
    const double rise = j - bottom;
    for (const Column& c : columns) {
      if (c.tx < 0) continue;
      int ty = static_cast<int>(rise * c.u + cy * 0.5 - 2 + c.lift) + 4;
      if (ty < 0 || ty >= height_) ty %= height_;
      if (ty < 0 || c.tx >= width_) continue;
      const float shade = 255 * v * c.u;
      // The first column and row lie up to a pixel outside the triangle: their values are held to a byte.
      std::uint8_t* p = wheelBits + rowBytes * static_cast<std::size_t>(ty) + static_cast<std::size_t>(c.tx) * 3;
      p[0] = byteOf(static_cast<int>(shade + c.fade[2]));
      p[1] = byteOf(static_cast<int>(shade + c.fade[1]));
      p[2] = byteOf(static_cast<int>(shade + c.fade[0]));
      // Several cells can fall on one pixel where the rows crowd together, so only zero or not
      // zero has a meaning.
      if (c.tx == hover_.x && ty == hover_.y) ++count;
      lowX = std::min(lowX, c.tx), highX = std::max(highX, c.tx);
      lowY = std::min(lowY, ty), highY = std::max(highY, ty);
    }
  }
  *area = highX < 0 ? pf::Rect{} : pf::Rect{lowX, lowY + kStripRows, highX - lowX + 1, highY - lowY + 1};
  return count;
}

void ColourWheel::drawStrip() {
  for (int y = 6; y <= 25; ++y)
    for (int x = 11; x <= 139; ++x) picture_.set(x, y, preview_);
  struct Bar {
    int bottom;
    int component;  // 0 red, 1 green, 2 blue
  };
  // Each bar is 129 columns by 7 rows, and "bottom" is its lowest row number.
  const Bar bars[3] = {{32, 2}, {44, 1}, {56, 0}};
  const int values[3] = {preview_.red, preview_.green, preview_.blue};
  for (const Bar& bar : bars) {
    for (int i = 0; i <= 128; ++i) {
      // The last column would give 256 and is held to 255.
      const unsigned char level = byteOf(std::min(2 * i, 255));
      pf::Colour c{0, 0, 0};
      (bar.component == 0 ? c.red : bar.component == 1 ? c.green : c.blue) = level;
      for (int y = bar.bottom; y <= bar.bottom + 6; ++y) picture_.set(11 + i, y, c);
    }
    const int value = values[bar.component];
    // The cross sits where the bar shows the value: 200 goes to column 111, whose level is 2 ×
    // 100. Its arms are grey 227. At 0 the left arm would fall in column 10, outside the bar, and
    // the background test drops it.
    const int x = 11 + value / 2, y = bar.bottom + 3;
    const unsigned char g = byteOf((value + 255) / 2);
    picture_.set(x, y, kWhite);
    for (pf::Point p : {pf::Point{x - 1, y}, pf::Point{x + 1, y}, pf::Point{x, y + 1}, pf::Point{x, y - 1}})
      if (!picture_.isBackground(p.x, p.y)) picture_.set(p.x, p.y, {g, g, g});
  }
}

// Returns null when the picture can't be built. The swatches are fetched only on a rebuild, so a
// changed swatch does not show while the size stays the same.
const ColourWheelPicture* ColourWheel::paint(pf::Colour current, Swatches (*swatches)()) {
  changed_.clear();
  bool built = false;
  if (picture_.empty() || picture_.wheelWidth() != width_ || picture_.wheelHeight() != height_) {
    // The markers were drawn on the old picture: nothing is left of them to erase.
    drawnHue_ = currentHue_;
    if (!picture_.build(width_, height_, swatches ? swatches() : Swatches{})) return nullptr;
    built = true;
  }
  // Erasing comes before drawing, otherwise an unchanged hue would wipe its own markers.
  drawRingMarkers(drawnHue_, true);
  drawRingMarkers(currentHue_, false);
  drawnHue_ = currentHue_;
  int r, g, b;
  colorOfAngle(static_cast<float>(currentHue_), &r, &g, &b);
  pf::Rect triangle;
  const int count = drawTriangle({byteOf(r), byteOf(g), byteOf(b)}, &triangle);
  changed_.push_back(triangle);
  changed_.push_back({0, 0, width_, kStripRows});
  // After a rebuild one area for the whole picture replaces the single ones.
  if (built) changed_.assign(1, pf::Rect{0, 0, width_, picture_.rows()});
  if (count != 0) {
    if (!built) markerChanged(hover_.x, hover_.y);
    // The colour must be read before the cross is painted over that pixel.
    preview_ = picture_.wheelPixel(hover_.x, hover_.y);
    const int x = hover_.x, y = hover_.y;
    // The next paint removes this cross only by redrawing the triangle, so arms on the background
    // are left out.
    if (!picture_.isBackground(x, y + kStripRows)) picture_.setWheel(x, y, kBlack);
    for (pf::Point p : {pf::Point{x - 1, y}, pf::Point{x + 1, y}, pf::Point{x, y + 1}, pf::Point{x, y - 1}})
      if (p.y >= 0 && p.y < height_ && !picture_.isBackground(p.x, p.y + kStripRows)) picture_.setWheel(p.x, p.y, kMarkerGrey);
  } else {
    preview_ = current;
  }
  // Comes last because the strip shows the preview colour chosen just above.
  drawStrip();
  return &picture_;
}

// Takes picture coordinates. The hover point follows even outside the wheel unless frozen, and the
// preview then falls back to the current colour. False means the pointer is not over the wheel.
bool ColourWheel::move(int x, int y) {
  const int wy = y - kStripRows;
  if (!freeze_) hover_ = {x, wy};
  if (x < 0 || wy < 0 || x >= width_ || wy >= height_) return false;
  const int dx = x - width_ / 2, dy = wy - height_ / 2;
  // The fraction is cut towards zero and the hue may be negative: -45.7 is kept as -45.
  if (!hueLock_ && inRing(dx, dy)) currentHue_ = static_cast<int>(hueOf(dx, dy));
  return true;
}

// The order of the tests decides: the ring first, then background, then the inside of the ring;
// whatever remains, such as a swatch or a bar, is picked.
ColourWheel::ClickResult ColourWheel::click(int x, int y) {
  if (picture_.empty()) return {};
  if (x < 0 || y < 0 || x >= width_ || y >= height_ + kStripRows) return {};
  const int dx = x - width_ / 2, dy = y - kStripRows - height_ / 2;
  if (inRing(dx, dy)) {
    // A click takes the hue under it even while locked, then toggles the lock.
    currentHue_ = static_cast<int>(hueOf(dx, dy));
    hueLock_ = !hueLock_;
    return {Click::Repaint, {}};
  }
  if (picture_.isBackground(x, y)) return {Click::Hide, {}};
  const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  if (d < static_cast<float>(ringInner(width_))) {
    freeze_ = !freeze_;
    // Freezing also locks the hue, so crossing the ring can't recolour the triangle under the
    // frozen point. Unfreezing leaves the hue locked until the ring is clicked.
    if (freeze_) hueLock_ = true;
    return {Click::Stay, {}};
  }
  // The colour comes from the picture as last painted, so the sample box yields the preview
  // colour.
  return {Click::Pick, picture_.pixel(x, y)};
}

}  // namespace k5
