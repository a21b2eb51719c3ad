/*
 * Keeps the selector's colour, name, pen and palette copy in step and draws the 256 × 256 field
 * into picture_. Without an indexed image the field shows the shared true-colour picture, where
 * hovering samples and a click sets a cross; with one it shows a palette grid whose current cell
 * follows the colour. Colour changes pass through setComponent, which writes the settings and asks
 * the port for a name, and a name chosen in the port comes back through setColorName. While
 * updating_ is set, name look-ups and canvas updates wait until all three components are in place.
 */
#include "colour/colour_selector_model.h"

#include <algorithm>

#include "core/options.h"
#include "image/image_keeper.h"
#include "raster/planes.h"

namespace k5 {

namespace {

// These three tables are indexed by Component, so all must keep the order red, green, blue.
constexpr const char* kSettingKeys[3] = {"foregroundRed", "foregroundGreen", "foregroundBlue"};
constexpr const char* kSettingKeys16[3] = {"foregroundRed16", "foregroundGreen16", "foregroundBlue16"};
constexpr const char* kComponentIds[3] = {ColourSelectorModel::kRedId, ColourSelectorModel::kGreenId,
                                          ColourSelectorModel::kBlueId};
constexpr MarkArea kWholeField{0, 0, kFieldSide - 1, kFieldSide - 1};

// loadPalette copies kPaletteSize bytes without a further check, so a shorter plane counts as no
// palette.
bool hasPalette(const image_keeper* k) { return k && k->rgb() && k->rgb()->size() >= kPaletteSize; }

MarkArea clipped(MarkArea a) {
  return {std::max(a.x0, 0), std::max(a.y0, 0), std::min(a.x1, kFieldSide - 1), std::min(a.y1, kFieldSide - 1)};
}
// Corners are inclusive, so x0 equal to x1 is still one pixel wide. An area wholly outside the
// field comes out of clipped with its ends crossed.
bool isEmpty(const MarkArea& a) { return a.x1 < a.x0 || a.y1 < a.y0; }

}  // namespace

// Reads a number from the start of a text: blanks and tabs are skipped, one sign is allowed, and
// reading stops at the first other character. "  -12px" gives -12; a text without digits gives 0.
int leadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  // Capping v at each step keeps the next multiplication within long long, however many digits
  // follow. "3000000000" stops at 2147483648 and the clamp below returns 2147483647.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min(v * 10 + (text[i] - '0'), 1LL << 31);
  return static_cast<int>(std::clamp(negative ? -v : v, -(1LL << 31), (1LL << 31) - 1));
}

ColourSelectorModel::ColourSelectorModel(View& view, ColourPortModel& port, void* window, ColourFieldState& field)
    : view_(view), port_(port), window_(window), field_(field), picture_(kFieldBytes, 255) {
  marker_ = std::make_unique<ZazMarker>(window_, this);
}

ColourSelectorModel::~ColourSelectorModel() {
  uninit();
  // The callback captures this, and the port may live longer than the model.
  port_.onComboText = nullptr;
}

void ColourSelectorModel::init() {
  name_.clear();
  updating_ = false;
  for (int c : {Red, Green, Blue})
    rgb_[static_cast<std::size_t>(c)] = std::clamp(_options ? _options->getInt(kSettingKeys[c]) : 0, 0, 255);
  keeper_ = nullptr;
  pen_ = 0;
  // The controls show the colour the drawing tools take, from the start.
  for (int c : {Red, Green, Blue}) view_.showComponent(static_cast<Component>(c), rgb_[static_cast<std::size_t>(c)]);
  sample_ = current();
  view_.showSample(sample_);
  setAcceptApply(false, false);
  // What the field's first paint showed: the colour field.
  drawColorCanvas(0, 0, kFieldSide - 1, kFieldSide - 1);
}

void ColourSelectorModel::makeConnections() {
  // Closes the circle between port and selector; the comparisons in setColorName and
  // comboTextChanged bring it to rest.
  port_.onComboText = [this](const std::string& text) { setColorName(text); };
}

void ColourSelectorModel::uninit() {
  if (closed_) return;
  // Set before the image is let go, so setImageKeeper gives up its hold without drawing the field
  // again. It also makes a second uninit, from the destructor, do nothing.
  closed_ = true;
  setImageKeeper(nullptr);
  marker_.reset();
  field_.freeBuffer();
}

// Components and names -----------------------------------------------------------------------------------

void ColourSelectorModel::writeDrawingColour(Component which, int v) {
  if (!_options) return;
  _options->set(kSettingKeys[which], v);
  // Multiplying by 257 stretches 0..255 over the full 16 bits: 255 becomes 65535 and 128 becomes
  // 32896.
  _options->set(kSettingKeys16[which], v * 257);
}

void ColourSelectorModel::setComponent(Component which, int v) {
  v = std::clamp(v, 0, 255);
  int& stored = rgb_[static_cast<std::size_t>(which)];
  // An unchanged value stops here, with no setting written and no notification. The exchange
  // between names and components relies on this to end.
  if (v == stored) return;
  stored = v;
  writeDrawingColour(which, v);
  view_.showComponent(which, v);
  // This call and generateColorCanvas below return at once while updating_ is set; the setting,
  // the control and the notification are handled in either case.
  figureColorNameSet();
  view_.notify(kComponentIds[which]);
  generateColorCanvas();
}

void ColourSelectorModel::setStored(int& member, int v, const char* id) {
  if (member == v) return;
  member = v;
  view_.notify(id);
}

void ColourSelectorModel::setColorName(const std::string& name) {
  std::string kept(cutName(name));
  // The cut name is compared, so texts that differ only beyond the cut count as the same.
  if (kept == name_) return;
  name_ = kept;
  view_.notify(kColorNameId);
  figureColorNameGet();
}

void ColourSelectorModel::figureColorNameSet() {
  if (updating_) return;
  // The name found may come straight back through setColorName and figureColorNameGet. Where its
  // components equal those held, setComponent ends the round.
  port_.setColor(rgb_[Red], rgb_[Green], rgb_[Blue]);
}

void ColourSelectorModel::figureColorNameGet() {
  int r = 0, g = 0, b = 0;
  // A name that is no known colour leaves the current colour alone, as happens while a name is
  // still being typed.
  if (!port_.getColor(name_, r, g, b)) return;
  // Without the flag, going from red to blue would pass through (0, 0, 0), and that passing colour
  // would be looked up and its name put into the box.
  updating_ = true;
  setRedComponent(r);
  setGreenComponent(g);
  setBlueComponent(b);
  updating_ = false;
  generateColorCanvas();
  removeCross();
}

void ColourSelectorModel::generateColorCanvas() {
  if (updating_) return;
  sample_ = current();
  view_.showSample(sample_);
  if (!paletteMode() || !marker_) return;
  // In palette mode the current colour is also the pen's entry, so changing a component edits the
  // palette copy. The image itself changes only in accept.
  setEntry(pen_, sample_);
  // Only the inner 14 × 14 pixels are filled and repainted; the cell's one-pixel border is left to
  // the marker's frame.
  fillCell(picture_.data(), pen_, sample_, true);
  CellCorner c = cellOf(pen_);
  view_.repaintField({c.x + 1, c.y + 1, c.x + 14, c.y + 14});
  marker_->setAction(ZazMarker::kCellFrame, c.x, c.y);
  marker_->start();
}

// The image and its palette ---------------------------------------------------------------------------

bool ColourSelectorModel::paletteMode() const { return keeper_ && !keeper_->raw24() && !keeper_->raw48(); }

void ColourSelectorModel::setAcceptApply(bool visible, bool enabled) {
  acceptShown_ = visible;
  acceptEnabled_ = enabled;
  view_.showAcceptApply(visible, enabled);
}

void ColourSelectorModel::setImageKeeper(image_keeper* k) {
  const bool mode = k && !k->raw24() && !k->raw48();
  // The same image is taken up again only if it has changed between indexed and true colour since
  // the field was last drawn.
  if (k == keeper_ && (!k || mode == paletteFlag_)) return;
  const bool palette = hasPalette(k);
  setAcceptApply(palette, palette);
  // The new hold comes before the old one goes: handing over the image held already never lets
  // its last hold go in between.
  image_keeper* old = keeper_;
  keeper_ = k;
  if (k && k != old) k->otherUsersPlusPlus();
  if (old && old != k) {
    old->otherUsersMinusMinus();
    image_keeper::release(old);
  }
  pen_ = 0;
  if (k && mode) {
    loadPalette(k);
  } else if (!closed_ && paletteFlag_) {
    // paletteFlag_ still holds the mode last drawn, so this brings the colour field back only when
    // a grid was showing.
    drawColorCanvas(0, 0, kFieldSide - 1, kFieldSide - 1);
  }
  view_.notify(kImageKeeperId);
  // Once an image was attached both buttons stay in sight; they work while it has a palette.
  setAcceptApply(true, palette);
}

// The pen and the palette copy come from the image (an image of indices without a palette shows a
// grey ramp, which is never applied), the field shows the grid, and the colour becomes the pen's.
void ColourSelectorModel::loadPalette(image_keeper* k) {
  pen_ = std::clamp(_options ? _options->getInt("pen") : 0, 0, 255);
  if (hasPalette(k)) {
    // The palette is planar: 256 reds, then 256 greens, then 256 blues.
    std::copy_n(k->rgb()->data(), kPaletteSize, palette_.begin());
  } else {
    for (int i = 0; i < 256; ++i) palette_[i] = palette_[256 + i] = palette_[512 + i] = static_cast<std::uint8_t>(i);
  }
  if (!closed_) drawColorCanvas(0, 0, kFieldSide - 1, kFieldSide - 1);
  FieldColour c = entry(pen_);
  updating_ = true;
  setRedComponent(c.red);
  setGreenComponent(c.green);
  // The flag falls before blue is set, so a changed blue runs the name and canvas steps once, with
  // red and green already in place.
  updating_ = false;
  setBlueComponent(c.blue);
  // An unchanged blue does none of this: the name, the sample and the pen's cell follow the image
  // all the same.
  figureColorNameSet();
  generateColorCanvas();
}

void ColourSelectorModel::setPenNumber(int pen) {
  pen = std::clamp(pen, 0, 255);
  if (pen == pen_) return;
  pen_ = pen;
  if (_options) _options->set("pen", pen_);
  view_.notify(kPenNumberId);
}

void ColourSelectorModel::accept() {
  if (!hasPalette(keeper_)) return;
  // The image receives its own plane, so later edits to palette_ do not reach it until the next
  // accept. If no plane can be had, the image stays as it was.
  Plane8 copy = newPlane8(kPaletteSize);
  if (!copy) return;
  std::copy(palette_.begin(), palette_.end(), copy->begin());
  keeper_->setRgb(std::move(copy));
  // Its windows must ask before the recoloured image is closed.
  keeper_->touch();
  keeper_->putRaster();
}

void ColourSelectorModel::setEntry(int i, FieldColour c) {
  if (i < 0 || i > 255) return;
  // Entry 5 lies at 5, 261 and 517, one byte in each plane.
  palette_[static_cast<std::size_t>(i)] = c.red;
  palette_[static_cast<std::size_t>(256 + i)] = c.green;
  palette_[static_cast<std::size_t>(512 + i)] = c.blue;
}

// The field ----------------------------------------------------------------------------------------------

void ColourSelectorModel::deselectChecks() {
  for (int c : {Copy, Swap, Spread}) checkSelected(static_cast<Check>(c), false);
}

void ColourSelectorModel::drawColorCanvas(int x0, int y0, int x1, int y1) {
  const bool mode = paletteMode();
  // A changed mode needs a new marker, since the cross belongs to the colour field and the cell
  // frame to the grid. The old mark's area is repainted first.
  if (mode != paletteFlag_ || !marker_) {
    if (marker_ && marker_->drawnStep().shown) {
      const ZazMarker::Step& s = marker_->drawnStep();
      repaintMark(ZazMarker::areaOf(s.kind, s.x, s.y));
    }
    marker_ = std::make_unique<ZazMarker>(window_, this);
    paletteFlag_ = mode;
  }
  // The grid is redrawn whole, so the rectangle passed in matters only for the colour field.
  if (mode) return redrawGrid();
  checksShown_ = false;
  view_.showChecks(false);
  deselectChecks();
  const std::uint8_t* field = field_.build();
  if (!field) return;
  // The corners may come in any order and reach past the edge: around a cross at x = 2 the caller
  // asks for -3 to 7 and gets 0 to 7, which is 8 pixels or 24 bytes a row.
  MarkArea a = clipped({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  if (isEmpty(a)) return;
  const std::size_t bytes = 3 * static_cast<std::size_t>(a.x1 - a.x0 + 1);
  for (int y = a.y0; y <= a.y1; ++y) {
    // Both buffers have the same layout, so one offset serves to read the shared field and to
    // write this window's picture_.
    std::size_t at = kFieldRowBytes * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(a.x0);
    std::copy_n(field + at, bytes, picture_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  view_.repaintField(a);
}

void ColourSelectorModel::redrawGrid() {
  checksShown_ = true;
  view_.showChecks(true);
  // Redrawing the grid switches the checks off, so Copy, Swap or Spread lasts for one click.
  deselectChecks();
  fillGrid(picture_.data(), palette_.data());
  view_.repaintField(kWholeField);
  if (pen_ >= 0 && pen_ <= 255) {
    CellCorner c = cellOf(pen_);
    marker_->setAction(ZazMarker::kCellFrame, c.x, c.y);
    marker_->start();
  }
}

void ColourSelectorModel::removeCross() {
  if (!field_.hasCross()) return;
  int cx = field_.crossX, cy = field_.crossY;
  // Five pixels either way of the centre make an 11 × 11 square, restored from the shared field.
  drawColorCanvas(cx - 5, cy - 5, cx + 5, cy + 5);
  field_.forgetCross();
  if (marker_) marker_->stop();
}

void ColourSelectorModel::mouseAt(int x, int y) {
  // While a cross stands, moving the pointer leaves the picked colour alone.
  if (paletteMode() || field_.hasCross() || !inField(x, y)) return;
  const std::uint8_t* field = field_.build();
  if (!field) return;
  FieldColour c = pixelAt(field, x, y);
  updating_ = true;
  setRedComponent(c.red);
  setGreenComponent(c.green);
  setBlueComponent(c.blue);
  updating_ = false;
  // generateColorCanvas was held back by updating_, so the sample is brought up to date here;
  // hovering asks for no name.
  sample_ = current();
  view_.showSample(sample_);
}

void ColourSelectorModel::selectAt(int x, int y) {
  if (paletteMode()) return selectEntry(x, y);
  // With a cross standing this call does nothing; the one after forgetCross is then the call that
  // takes the colour at the new point.
  mouseAt(x, y);
  if (field_.hasCross()) {
    int cx = field_.crossX, cy = field_.crossY;
    drawColorCanvas(cx - 5, cy - 5, cx + 5, cy + 5);
  }
  field_.forgetCross();
  mouseAt(x, y);
  // Only a point of the field is picked: the cross never stands outside it.
  if (!inField(x, y) || !field_.hasBuffer()) return;
  field_.crossX = x;
  field_.crossY = y;
  if (marker_) {
    marker_->setAction(ZazMarker::kCross, x, y);
    marker_->start();
  }
  FieldColour c = pixelAt(field_.buffer.data(), x, y);
  // setComponent skips components that did not change, so all three settings are written here to
  // be sure they hold the picked colour.
  writeDrawingColour(Red, c.red);
  writeDrawingColour(Green, c.green);
  writeDrawingColour(Blue, c.blue);
}

void ColourSelectorModel::selectEntry(int x, int y) {
  const int old = pen_;
  const int i = entryAt(x, y);
  if (i < 0) return;
  // With the name forgotten, the port can send the same name again without setColorName taking it
  // for unchanged.
  name_.clear();
  // pen_ is still the old pen here, so the current colour goes into the entry being left before
  // the pen moves.
  generateColorCanvas();
  pen_ = i;
  // Points to the right of the grid give entries above 255, for instance 256 at (256, 255). They
  // take no part in the checks, and pen_ is clamped further down.
  const bool inRange = pen_ >= 0 && pen_ <= 255;
  if (checks_[Spread] && inRange) {
    const int lo = std::min(old, pen_), hi = std::max(old, pen_);
    const FieldColour a = entry(lo), b = entry(hi);
    auto mix = [&](int k, std::uint8_t low, std::uint8_t high) {
      double span = hi - lo;
      // Blends in a straight line and drops the fraction: between 0 at entry 10 and 100 at entry
      // 20, entry 15 gets 50. If both ends are the same entry the loop below does not run, so span
      // is never a zero divisor.
      return static_cast<std::uint8_t>((k - lo) / span * high + (hi - k) / span * low);
    };
    for (int k = lo + 1; k < hi; ++k) setEntry(k, {mix(k, a.red, b.red), mix(k, a.green, b.green), mix(k, a.blue, b.blue)});
    redrawGrid();
  }
  if (checks_[Copy] && inRange) {
    // Copy carries the previous pen's colour to the clicked entry, not the other way round.
    setEntry(pen_, entry(old));
    redrawGrid();
  }
  if (checks_[Swap] && inRange) {
    FieldColour was = entry(pen_);
    setEntry(pen_, entry(old));
    setEntry(old, was);
    redrawGrid();
  }
  pen_ = std::clamp(pen_, 0, 255);
  FieldColour c = entry(pen_);
  // pen_ already names the new entry. Without the flag each step would write a half-changed colour
  // into it through generateColorCanvas.
  updating_ = true;
  setRedComponent(c.red);
  setGreenComponent(c.green);
  setBlueComponent(c.blue);
  if (_options) _options->set("pen", pen_);
  updating_ = false;
  sample_ = current();
  view_.showSample(sample_);
  generateColorCanvas();
  figureColorNameSet();
}

void ColourSelectorModel::middleAt(int, int) {
  // The cross goes first, while the buffer still holds the field it was drawn over. The kind then
  // steps 0, 1, 2 and back to 0, and drawColorCanvas builds the field again in the colour mode.
  removeCross();
  field_.freeBuffer();
  field_.stepKind();
  drawColorCanvas(0, 0, kFieldSide - 1, kFieldSide - 1);
}

void ColourSelectorModel::menuAt(int, int) { removeCross(); }

void ColourSelectorModel::checkSelected(Check which, bool selected) {
  if (checks_[which] != selected) {
    checks_[which] = selected;
    view_.showCheck(which, selected);
  }
  // Deselecting ends here, so the calls below go only one level deep. Selecting one check clears
  // the other two; all three may be off.
  if (!selected) return;
  for (int other : {Copy, Swap, Spread})
    if (other != which) checkSelected(static_cast<Check>(other), false);
}

// Painting -----------------------------------------------------------------------------------------------

void ColourSelectorModel::repaintMark(const MarkArea& area) {
  MarkArea a = clipped(area);
  // A mark near the edge can reach beyond the field, so only the part inside is passed to the
  // view.
  if (!isEmpty(a)) view_.repaintField(a);
}

void ColourSelectorModel::forEachMarkPixel(const std::function<void(int, int, int)>& pixel) const {
  if (!marker_) return;
  // Marks are never written into picture_. They are laid over it from the marker's last drawn
  // step, so removing one needs only a repaint.
  const ZazMarker::Step& s = marker_->drawnStep();
  if (!s.shown) return;
  ZazMarker::forEachPixel(s.kind, s.x, s.y, [&](int x, int y) {
    if (inField(x, y)) pixel(x, y, s.grey);
  });
}

FieldColour ColourSelectorModel::shownAt(int x, int y) const {
  // A point outside the field reads as black, the default FieldColour.
  if (!inField(x, y)) return {};
  FieldColour c = pixelAt(picture_.data(), x, y);
  // Shows what the user sees: the picture's pixel, replaced by the marker's grey where the mark
  // covers it.
  forEachMarkPixel([&](int px, int py, int grey) {
    if (px == x && py == y) c = {static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey)};
  });
  return c;
}

}  // namespace k5
