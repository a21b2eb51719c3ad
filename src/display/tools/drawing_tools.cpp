/*
 * Turns presses, pointer moves and releases into figures, bands and mask drags, and hands each
 * completed shape to the host as one request. A press goes through selectButtonDown, which stores
 * corners and steps clickState_; mouseMove shows feedback from that same state, and hand packs it
 * up for painting. clickState_ 1 means that no corner is waiting, except for the polygon, which
 * keeps its progress in strokePoints_ alone. The pop-up menu and the pointer capture are switched
 * together: while a figure or drag is under way the menu is off and the pointer is held. Band and
 * preview are exclusive-or drawings, so flags record whether they are on the canvas.
 */
#include "display/tools/drawing_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "core/shell_links.h"
#include "display/tools/angles.h"

namespace k5 {

namespace {

// Cuts towards zero, so 2.9 gives 2 and -0.5 gives 0. The value must fit an int. The int result is
// also what the "%d" formats here need.
int trunc(double v) { return static_cast<int>(v); }

// The arguments go through C varargs, so their types must match the format exactly. Text beyond 95
// characters is cut off.
std::string format(const char* f, auto... values) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, f, values...);
  return buffer;
}

// A number of the settings store, 0 when it is missing.
int number(ZazOptions* options, const char* key) { return options ? options->getInt(key) : 0; }

// "%f" of a setting: its leading number, 0 when it has none or is not finite.
double realSetting(ZazOptions* options, const char* key) {
  if (!options) return 0;
  auto text = options->get(key);
  if (!text) return 0;
  const char* begin = text->c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // strtod stops at the first character that fits no number, so "30.5deg" gives 30.5. It also
  // accepts "inf" and "nan", which the finite test turns into 0.
  if (end == begin || !std::isfinite(v)) return 0;
  return v;
}

// Without a store or a setting rows count from the bottom. Otherwise the first letter decides, and
// the emptiness test must come before it is read.
bool rowsFromBottom(ZazOptions* options) {
  if (!options) return true;
  auto origin = options->get("canvasOrigin");
  return !origin || (!origin->empty() && ((*origin)[0] == 'l' || (*origin)[0] == 'L'));
}

}  // namespace

// mouseMove calls this for each preview it builds, so a changed setting shows at the next pointer
// move, even in the middle of a figure.
PreviewSettings readPreviewSettings(ZazOptions* options) {
  PreviewSettings s;
  s.penStyle = number(options, "penStyle");
  s.penEnding = number(options, "penEnding");
  s.penJoint = number(options, "penJoint");
  s.penWidth = _penWidth.load();
  s.pieWedgeStyle = number(options, "pieWedgeStyle");
  s.polygonSides = number(options, "polygonSides");
  s.polygonInset = number(options, "polygonInset");
  // Without the setting the painted star is a five-pointed one: the preview shows the same.
  s.starPoints = options && !options->find("starPoints") ? 5 : number(options, "starPoints");
  s.fontAngle = realSetting(options, "fontAngle");
  s.textBold = number(options, "textBold") != 0;
  s.textItalic = number(options, "textItalic") != 0;
  s.textUnderscore = number(options, "textUnderscore") != 0;
  s.rowsFromBottom = rowsFromBottom(options);
  if (options) {
    auto face = options->get("fontName");
    if (!face || face->empty()) {
      // The default is written back, so later readers of the store find the same font that the
      // preview uses. A font size of 0 is treated alike below.
      options->set("fontName", "Helvetica");
      face = "Helvetica";
    }
    s.fontName = *face;
    int size = options->getInt("fontSize");
    if (size == 0) {
      options->set("fontSize", 14);
      size = 14;
    }
    s.fontSize = size;
  }
  return s;
}

// Row i moves from i * padded down to i * width. With width 5 the padded row is 8 bytes, so row 1
// moves from offset 8 to 5 and row 2 from 16 to 10. Going upwards never overwrites a row still to
// be moved, and memmove is needed because source and target can overlap.
int removePad8(std::uint8_t* buffer, int width, int rows) {
  if (!buffer || width <= 0) return rows;
  std::size_t padded = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  for (int i = 0; i < rows; ++i)
    std::memmove(buffer + std::size_t(i) * width, buffer + std::size_t(i) * padded, static_cast<std::size_t>(width));
  return rows;
}

DrawingTools::DrawingTools(ToolHost& host) : host_(host) {}
DrawingTools::~DrawingTools() = default;

int DrawingTools::setting(const char* key) const { return number(options_, key); }

float DrawingTools::zoom() const {
  // The denominator is held at 1 or more, which keeps the division from meeting a zero.
  return static_cast<float>(host_.zoomNumerator()) / static_cast<float>(std::max(1, host_.zoomDenominator()));
}

// The scroll offset is in zoomed pixels, so it is added before dividing: at zoom 2 with scroll 10,
// canvas column 31 is image column 20.
pf::Point DrawingTools::toImagePixels(int x, int y) const {
  float z = zoom();
  return {trunc((x + host_.scrollX()) / z), trunc((y + host_.scrollY()) / z)};
}

// ---- selection, pop-up and capture ----

void DrawingTools::setDrawAction(int tool) {
  host_.becomeOwner();
  if (bandShown) {
    // drawRubberBand(0) draws only while a band is tracked and not yet shown, so the flags are put
    // into that state for this one call.
    bandTracking = 1;
    bandShown = 0;
    drawRubberBand(0);
    // Erased, not dragged: left tracked, the band would follow the pointer with no button held once
    // the arrow came back.
    bandTracking = 0;
  }
  // A drag or a shape given up lets the pointer go, and the canvas's menu comes back.
  if (maskDragging) endMaskDrag();
  drawAction_ = tool;
  clickState_ = 1;
  enablePopupMenu();
}

// Repeated calls are harmless: the menu is switched and the pointer captured only on the change
// from on to off. Presses in the middle of a figure rely on this.
void DrawingTools::disablePopupMenu() {
  if (popupEnabled_) {
    host_.setCanvasPopup(false);
    if (!pointerCaptured_) host_.capturePointer(true);
    pointerCaptured_ = 1;
  }
  popupEnabled_ = 0;
}

// The pointer is let go only when the menu really was off, which is the state in which
// disablePopupMenu took it.
void DrawingTools::enablePopupMenu() {
  if (!popupEnabled_) {
    host_.setCanvasPopup(true);
    releasePointer();
  }
  popupEnabled_ = 1;
}

void DrawingTools::releasePointer() {
  if (pointerCaptured_) host_.capturePointer(false);
  pointerCaptured_ = 0;
}

// ---- the band ----

WindowBox DrawingTools::bandBox() const {
  float z = zoom();
  int xl = trunc(std::min(bandX1, bandX2)), xr = trunc(std::max(bandX1, bandX2));
  int yb = trunc(std::min(bandY1, bandY2)), yt = trunc(std::max(bandY1, bandY2));
  int sx = host_.scrollX(), sy = host_.scrollY();
  pf::Size c = host_.canvasSize();
  // The far edges get z - 1 more so that the last image pixel is covered whole: at zoom 4 without
  // scroll, columns 2 to 3 span canvas columns 8 to 15.
  WindowBox b{trunc(xl * z - sx), trunc(yb * z - sy), trunc(xr * z + (z - 1) - sx), trunc(yt * z + (z - 1) - sy)};
  if (b.x1 < 0) b.x1 = 0;
  if (b.y1 < 0) b.y1 = 0;
  if (b.x2 >= c.width) b.x2 = c.width - 1;
  if (b.y2 >= c.height) b.y2 = c.height - 1;
  return b;
}

// Drawing the same box twice restores the pixels, so one call serves to show and to erase, and
// bandVisible_ flips with it.
void DrawingTools::xorBand() {
  host_.xorBox(bandBox());
  bandVisible_ = !bandVisible_;
}

void DrawingTools::removeBand() {
  if (bandVisible_) xorBand();
  bandShown = bandTracking = 0;
}

void DrawingTools::drawRubberBand(int force) {
  // Unforced calls work only during a band drag. Once bandShown is set, the band can be toggled
  // through here only with force.
  if (!force && !(bandTracking && !bandShown)) return;
  xorBand();
}

// Goes straight to the host instead of through xorBand or showPreview, because those would flip
// the visible flags although the figures' state has not changed.
void DrawingTools::redrawMarkings() {
  // The canvas drew its pixels over the exclusive-or figures: what was shown is drawn once more.
  if (bandVisible_) host_.xorBox(bandBox());
  if (previewVisible_) host_.xorPreview(shownPreview_, {host_.scrollX(), host_.scrollY()});
}

void DrawingTools::showPreview(const Preview& preview) {
  // An empty preview changes neither the canvas nor the remembered figure.
  if (preview.empty()) return;
  host_.xorPreview(preview, {host_.scrollX(), host_.scrollY()});
  if (previewVisible_ && preview == shownPreview_) {
    previewVisible_ = false;
  } else {
    previewVisible_ = true;
    shownPreview_ = preview;
  }
}

// ---- tracking ----

bool DrawingTools::isTrackingOK(int x, int y) const {
  if (setting("trackPointerPastImage")) return true;
  pf::Point i = toImagePixels(x, y);
  pf::Size size = host_.imageSize();
  return i.x >= 0 && i.x <= size.width - 1 && i.y >= 0 && i.y <= size.height - 1;
}

void DrawingTools::readout(float px, float py) {
  int h = host_.imageSize().height;
  // Rows are held from the top here and read out from the bottom: in an image 100 rows high, row 0
  // shows as 99.
  host_.setInfoText(format("%d x %d", trunc(px), h - 1 - trunc(py)));
}

void DrawingTools::mouseMove(int x, int y) {
  const float z = zoom();
  const float px = (x + host_.scrollX()) / z, py = (y + host_.scrollY()) / z;
  const int H = host_.imageSize().height;
  const bool fromBottom = rowsFromBottom(options_);

  if (drawAction_ == tool::kArrow && !bandTracking) readout(px, py);
  if (drawAction_ == tool::kArrow && bandTracking) {
    bandX2 = px;
    bandY2 = py;
    host_.setInfoText(format("%d x %d - %d x %d", trunc(bandX1), rowLabel(bandY1, H, fromBottom), trunc(px),
                             rowLabel(py, H, fromBottom)));
    drawRubberBand(0);
    dragLast_ = {px, py};
    return;
  }
  if (drawAction_ == tool::kArrow && maskDragging) {
    pf::Point shift{trunc(px - dragStart_.x), trunc(py - dragStart_.y)};
    // Movement within the same whole-pixel shift changes nothing, so the mask is not copied and
    // the canvas not redrawn.
    if (shift == maskShift_) return;
    moveMask(px, py);
  }

  if (drawAction_ == tool::kFreehand) {
    second_ = {px, py};
    // No stroke has begun: the anchor just follows the pointer.
    if (clickState_ == 1) {
      anchor_ = dragLast_ = {px, py};
      return;
    }
    if (!brushStroke) {
      pf::Point from{trunc(anchor_.x * z + z / 2) - host_.scrollX(), trunc(anchor_.y * z + z / 2) - host_.scrollY()};
      pf::Point to{trunc(px * z + z / 2) - host_.scrollX(), trunc(py * z + z / 2) - host_.scrollY()};
      host_.drawTrail(from, to);
    } else {
      if (host_.realTimeDraw(anchor_.x, anchor_.y, second_.x, second_.y)) {
        pf::Size size = host_.imageSize();
        // The rectangle pushed to the canvas is the segment's bounding box widened by the brush
        // radius plus 2. From (10,10) to (14,12) with radius 3 it covers columns 5 to 19 and rows
        // 5 to 17, before clamping to the image.
        int r = host_.brushRadius() + 2;
        int x1 = std::min(trunc(anchor_.x), trunc(second_.x)) - r, x2 = std::max(trunc(anchor_.x), trunc(second_.x)) + r;
        int y1 = std::min(trunc(anchor_.y), trunc(second_.y)) - r, y2 = std::max(trunc(anchor_.y), trunc(second_.y)) + r;
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        x2 = std::min(x2, size.width - 1);
        y2 = std::min(y2, size.height - 1);
        // A segment wholly outside the image leaves the clamped range reversed, and nothing is
        // pushed.
        if (x1 <= x2 && y1 <= y2) host_.putRaster(x1, y1, x2, y2);
      } else if (!saidNoBrush_) {
        // Said once in the life of this object, not at every pointer move.
        saidNoBrush_ = true;
        host_.note(notBuiltText("Painting with a real-time brush"));
      }
    }
    // A synthetic press appends the point to the stroke. The anchor moves up only afterwards, so
    // the next segment starts where this one ended.
    selectButtonDown(x, y, 0, 0, 1);
    anchor_ = dragLast_ = {px, py};
    return;
  }

  // The text has no fixed corner while it is being placed: its preview travels with the pointer.
  if (drawAction_ == tool::kText) anchor_ = {px, py};
  if (drawAction_ != tool::kArrow) {
    FigureState figure{drawAction_, clickState_, anchor_, second_, &strokePoints_, toolText_};
    ZoomView view{z, host_.zoomNumerator(), host_.zoomDenominator(), H};
    Preview preview = buildPreview(figure, {px, py}, view, readPreviewSettings(options_));
    if (preview.info) host_.setInfoText(*preview.info);
    showPreview(preview);
  }
  dragLast_ = {px, py};
}

// ---- the mask drag ----

void DrawingTools::startMaskDrag(pf::Point at) {
  dragStart_ = dragLast_ = {float(at.x), float(at.y)};
  maskDragging = 1;
  disablePopupMenu();
  host_.dropMaskFloat();
  MaskPlanes planes = host_.maskPlanes();
  if (planes.mask && !planes.ants) {
    host_.figureAnts();
    // The planes are asked for again because the ants pointer fetched before figureAnts was null.
    planes = host_.maskPlanes();
  }
  std::size_t n = std::size_t(std::max(0, planes.width)) * std::size_t(std::max(0, planes.height));
  // Each move shifts this copy from the press, not the mask as last moved. Pixels pushed over an
  // edge therefore come back when the pointer returns.
  pressMask_.assign(planes.mask, planes.mask ? planes.mask + n : planes.mask);
  if (planes.ants) pressAnts_.assign(planes.ants, planes.ants + n);
  else pressAnts_.clear();
  pressMaskPoint_ = host_.maskPoint();
  maskShift_ = {0, 0};
}

namespace {
// dst = src moved by (sx, sy); what comes in from outside is 0.
void shiftPlane(std::uint8_t* dst, const std::uint8_t* src, int w, int h, int sx, int sy) {
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = dst + std::size_t(y) * w;
    int from = y - sy;
    // A shift of a full width or more has to be caught here, or the copy lengths below would turn
    // negative.
    if (from < 0 || from >= h || std::abs(sx) >= w) {
      std::memset(row, 0, std::size_t(w));
      continue;
    }
    const std::uint8_t* in = src + std::size_t(from) * w;
    if (sx >= 0) {
      std::memset(row, 0, std::size_t(sx));
      std::memcpy(row + sx, in, std::size_t(w - sx));
    } else {
      std::memcpy(row, in - sx, std::size_t(w + sx));
      std::memset(row + w + sx, 0, std::size_t(-sx));
    }
  }
}
}  // namespace

void DrawingTools::moveMask(float px, float py) {
  MaskPlanes planes = host_.maskPlanes();
  std::size_t n = std::size_t(std::max(0, planes.width)) * std::size_t(std::max(0, planes.height));
  // A mask that has gone or changed its size since the press no longer fits the saved copy and is
  // left alone.
  if (!planes.mask || pressMask_.size() != n) return;
  maskShift_ = {trunc(px - dragStart_.x), trunc(py - dragStart_.y)};
  shiftPlane(planes.mask, pressMask_.data(), planes.width, planes.height, maskShift_.x, maskShift_.y);
  if (planes.ants && pressAnts_.size() == n)
    shiftPlane(planes.ants, pressAnts_.data(), planes.width, planes.height, maskShift_.x, maskShift_.y);
  host_.redrawWhole();
  host_.setMaskPoint({pressMaskPoint_.x + maskShift_.x, pressMaskPoint_.y + maskShift_.y});
}

// The ants are figured anew from the mask where it now lies, before the redraw that shows them.
// Enabling the menu also gives the pointer back.
void DrawingTools::endMaskDrag() {
  maskDragging = 0;
  pressMask_ = {};
  pressAnts_ = {};
  host_.figureAnts();
  host_.redrawWhole();
  enablePopupMenu();
}

// ---- presses ----

bool DrawingTools::nudgeBand(pf::Point at) {
  const int left = trunc(std::min(bandX1, bandX2)), right = trunc(std::max(bandX1, bandX2));
  const int bottom = trunc(std::min(bandY1, bandY2)), top = trunc(std::max(bandY1, bandY2));
  const int m = 15, x = at.x, y = at.y;
  const bool rows = bottom - m <= y && y <= top + m;
  const bool columns = left - m <= x && x <= right + m;
  bool fired = false;
  // The corner coordinate that holds the edge moves: corner 1 when it holds it, else corner 2.
  auto move = [&](float& c1, float& c2, int edge, int by) {
    // The old box is erased before the first coordinate changes, since only the same box undoes
    // itself. The closing xorBand draws the new one.
    if (!fired) xorBand();
    fired = true;
    if (trunc(c1) == edge) c1 += by;
    else c2 += by;
  };
  if (rows && left - m <= x && x < left) move(bandX1, bandX2, left, -1);
  if (rows && left < x && x <= left + m) move(bandX1, bandX2, left, +1);
  if (rows && right - m <= x && x < right) move(bandX1, bandX2, right, -1);
  if (rows && right < x && x <= right + m) move(bandX1, bandX2, right, +1);
  if (columns && bottom - m <= y && y < bottom) move(bandY1, bandY2, bottom, -1);
  if (columns && bottom < y && y <= bottom + m) move(bandY1, bandY2, bottom, +1);
  if (columns && top - m <= y && y < top) move(bandY1, bandY2, top, -1);
  if (columns && top < y && y <= top + m) move(bandY1, bandY2, top, +1);
  if (fired) xorBand();
  return fired;
}

// The order decides what a press means: a shown band is nudged first, and if no edge is near it
// goes and the press counts afresh. With a mask, a press on a zero byte drops the selection and
// other presses start a drag. Without a mask a new band begins.
void DrawingTools::arrowPress(pf::Point at) {
  if (bandShown) {
    if (nudgeBand(at)) return;
    xorBand();
    bandShown = 0;
  }
  MaskPlanes planes = host_.maskPlanes();
  if (planes.mask) {
    bool inside = at.x >= 0 && at.y >= 0 && at.x < planes.width && at.y < planes.height;
    if (inside && planes.mask[std::size_t(at.y) * planes.width + at.x] == 0) {
      host_.dropSelection();
      return;
    }
    startMaskDrag(at);
    return;
  }
  // Tracked but not shown is the state of a band being dragged; the release turns it into shown.
  bandTracking = 1;
  bandShown = 0;
  bandX1 = bandX2 = float(at.x);
  bandY1 = bandY2 = float(at.y);
  disablePopupMenu();
}

// Corners and points are passed as they stand, so callers must set the last corner before this
// call and clear or advance the state after it.
void DrawingTools::hand(pf::Point press) {
  ShapeRequest r;
  r.tool = drawAction_;
  r.press = press;
  r.ax = anchor_.x;
  r.ay = anchor_.y;
  r.bx = second_.x;
  r.by = second_.y;
  r.cx = third_.x;
  r.cy = third_.y;
  r.points = strokePoints_;
  r.bandX1 = trunc(bandX1);
  r.bandY1 = trunc(bandY1);
  r.bandX2 = trunc(bandX2);
  r.bandY2 = trunc(bandY2);
  if (drawAction_ == tool::kText) r.text = toolText_;
  r.brushStroke = brushStroke;
  host_.paintShape(r);
}

void DrawingTools::selectButtonDown(int x, int y, int finish, int inImagePixels, int synthetic) {
  host_.becomeCurrent();
  // The main window's tool is taken over at the press, which restarts the figure if it differs.
  // paintSelection is exempt because it sets its own tool for a single call.
  if (drawAction_ != tool::kPaintSelection && drawAction_ != host_.mainDrawAction()) setDrawAction(host_.mainDrawAction());
  pf::Point at = inImagePixels ? pf::Point{x, y} : toImagePixels(x, y);
  const FloatPoint p{float(at.x), float(at.y)};
  const bool consec = setting("drawModeConsec") != 0;
  // Only a user's own press may begin or extend some figures; synthetic calls come from pointer
  // moves, releases and paintSelection.
  const bool real = !synthetic && !finish;

  switch (drawAction_) {
    case tool::kArrow:
      if (real) arrowPress(at);
      return;
    case tool::kLine:
    case tool::kStarLine:
    case tool::kConnectedLine:
    case tool::kCircle:
    case tool::kOval:
    case tool::kRectangle:
    case tool::kTruePolygon:
    case tool::kTrueStar:
      // Two-press figures: the first press fixes the anchor and the second paints. A line then
      // starts over, a connected line begins at the point just reached, and a star line keeps its
      // anchor. The others keep theirs only with drawModeConsec.
      if (clickState_ == 1) {
        anchor_ = p;
        clickState_ = 2;
        disablePopupMenu();
        return;
      }
      second_ = p;
      hand(at);
      if (drawAction_ == tool::kLine) clickState_ = 1;
      else if (drawAction_ == tool::kConnectedLine) anchor_ = p;
      else if (drawAction_ != tool::kStarLine) clickState_ = consec ? 2 : 1;
      break;
    case tool::kArc:
    case tool::kPie:
    case tool::kChord:
      // Three presses run through the states 1, 3 and 2. With drawModeConsec the state returns to
      // 3, so the anchor stays and the next press sets the second point.
      if (clickState_ == 1) {
        anchor_ = p;
        clickState_ = 3;
        disablePopupMenu();
        return;
      }
      if (clickState_ == 3) {
        second_ = p;
        clickState_ = 2;
        disablePopupMenu();
        return;
      }
      third_ = p;
      hand(at);
      clickState_ = consec ? 3 : 1;
      break;
    case tool::kPolygon:
      if (!real) return;
      // A second press on the same image pixel as the last corner closes the polygon. It is handed
      // over before the corners are cleared.
      if (!strokePoints_.empty() && strokePoints_.back() == at) {
        hand(at);
        strokePoints_ = {};
        clickState_ = 1;
        enablePopupMenu();
        return;
      }
      strokePoints_.push_back(at);
      disablePopupMenu();
      return;
    case tool::kFreehand:
      if (!finish) {
        if (clickState_ == 1) {
          // A pointer move without a press must not start a stroke.
          if (!real) return;
          anchor_ = p;
          clickState_ = 3;
        }
        auto pen = options_ ? options_->get("penTool") : std::nullopt;
        brushStroke = (!pen || *pen == "marker") ? 0 : 1;
        second_ = p;
        strokePoints_.push_back(at);
        disablePopupMenu();
        return;
      }
      // A marker stroke is painted only now, as a whole. A brush stroke was painted live while
      // moving, so only its end is reported.
      if (!strokePoints_.empty()) {
        if (!brushStroke) {
          hand(at);
        } else {
          host_.resetBrushStroke();
          host_.touchImage();
        }
      }
      strokePoints_ = {};
      clickState_ = 1;
      enablePopupMenu();
      return;
    case tool::kWindow:
      // The first press only arms the tool. The state then stays at 2, so each further press
      // paints.
      if (clickState_ != 2) {
        clickState_ = 2;
        disablePopupMenu();
        return;
      }
      hand(at);
      break;
    case tool::kText:
      // The file is read at each press, so the painted text is what it holds at the second press,
      // not at the first.
      toolText_ = readToolText();
      anchor_ = p;
      if (clickState_ == 1) {
        clickState_ = 2;
        disablePopupMenu();
        return;
      }
      clickState_ = 1;
      hand(at);
      break;
    case tool::kPaintSelection:
      if (clickState_ == 2 && bandShown) hand(at);
      clickState_ = 1;
      break;
    default:
      return;
  }
  // Keeps menu and capture in step with the state for the tools that leave the switch by break.
  if (clickState_ == 1) enablePopupMenu();
  else disablePopupMenu();
}

// Borrows the press dispatch with a temporary tool and state, then restores both. State 2 is what
// lets that case paint. The press is synthetic and its position 0, 0 carries no meaning, as the
// band gives the area.
void DrawingTools::paintSelection() {
  if (!bandShown) return;
  int savedAction = drawAction_, savedState = clickState_;
  drawAction_ = tool::kPaintSelection;
  clickState_ = 2;
  selectButtonDown(0, 0, 0, 0, 1);
  drawAction_ = savedAction;
  clickState_ = savedState;
  // The band stays on the canvas until it is redrawn; the press removes it now.
  if (bandVisible_) xorBand();
  bandShown = 0;
}

void DrawingTools::selectButtonUp(int x, int y, int inImage) {
  pf::Point at = inImage ? pf::Point{x, y} : toImagePixels(x, y);
  host_.becomeCurrent();
  if (drawAction_ == tool::kArrow && maskDragging) {
    endMaskDrag();
    return;
  }
  if (drawAction_ == tool::kArrow && bandTracking && !bandShown) {
    bandX2 = float(at.x);
    bandY2 = float(at.y);
    // This must run before the flags change below, since drawRubberBand(0) ignores a band that is
    // no longer tracked.
    drawRubberBand(0);
    bandTracking = 0;
    bandShown = 1;
    enablePopupMenu();
    // A drag of less than 5 pixels in both directions counts as a click: 4 by 4 is dropped, but 2
    // by 40 stays.
    if (std::abs(trunc(bandX1 - bandX2)) < 5 && std::abs(trunc(bandY1 - bandY2)) < 5) {
      drawRubberBand(1);
      bandShown = 0;
      enablePopupMenu();
    }
    return;
  }
  // For freehand the release is the end of the stroke, passed on as a finishing press.
  if (drawAction_ == tool::kFreehand) selectButtonDown(x, y, 1, inImage, 1);
}

bool DrawingTools::idle() const {
  // strokePoints_ is tested as well because a polygon leaves clickState_ at 1 while it collects
  // corners. A band already shown does not count as work in progress.
  return clickState_ == 1 && strokePoints_.empty() && !maskDragging && !(bandTracking && !bandShown) &&
         drawAction_ != tool::kPaintSelection;
}

bool DrawingTools::pressElsewhere() {
  const bool dragging = drawAction_ == tool::kArrow ? maskDragging || (bandTracking && !bandShown)
                                                    : drawAction_ == tool::kFreehand && clickState_ != 1;
  if (dragging) return false;
  // With the arrow there is no figure to give up, and a shown band stays.
  if (drawAction_ != tool::kArrow) {
    clickState_ = 1;
    strokePoints_ = {};
  }
  enablePopupMenu();
  releasePointer();
  return true;
}

int DrawingTools::menuButtonDown(int, int) {
  if (drawAction_ != tool::kArrow) {
    // The shape is abandoned whole: its corners go and the canvas's menu comes back.
    clickState_ = 1;
    strokePoints_ = {};
    enablePopupMenu();
    releasePointer();
    return 1;
  }
  if (bandShown) {
    // Force is needed because bandShown is still set. Returning 1 uses up the press, so the menu
    // opens only at the next one.
    drawRubberBand(1);
    bandShown = 0;
    enablePopupMenu();
    return 1;
  }
  return 0;
}

}  // namespace k5
