#pragma once
// The arithmetic of window placement and of re-laying controls out when their window is resized.
// Coordinates are the system's: origin at the lower left of the parent, y grows upwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/geometry.h"

namespace k5 {

// Where placeWindow puts a window so that it keeps inside the area (its parent, or the part of the
// screen that windows may take): pushed left (not past 3 pixels from the area's left edge) when it
// sticks out on the right, unless keepX is set, and down when it sticks out at the top. A window that
// would then start below the area's bottom edge starts at the bottom edge instead, unless it is
// taller than the area: that one keeps its top edge 3 pixels under the area's top.
pf::Point placedPosition(const pf::Rect& window, const pf::Rect& area, bool keepX);
inline pf::Point placedPosition(const pf::Rect& window, pf::Size parent, bool keepX) {
  return placedPosition(window, pf::Rect{0, 0, parent.width, parent.height}, keepX);
}
// The rectangle moved into the area (a remembered position from another screen); a rectangle taller
// than the area keeps its top edge inside.
pf::Rect ontoScreen(const pf::Rect& window, const pf::Rect& area);
inline pf::Rect ontoScreen(const pf::Rect& window, pf::Size screen) {
  return ontoScreen(window, pf::Rect{0, 0, screen.width, screen.height});
}
// A rectangle read from a file, made to fit the area whatever its numbers: the size within the
// minimum and the area's, then the position inside the area.
pf::Rect fittedInto(const pf::Rect& stored, const pf::Rect& area, pf::Size minimum);
// Where a new window goes when windows of its kind stand where it would open: a step right and down
// for each, so that every title bar shows; a window that a step would take out of the area starts
// again at the area's top left corner. Another window stands there when its top left corner lies
// less than half a step away.
pf::Point cascadedPosition(const pf::Rect& window, const std::vector<pf::Rect>& others, const pf::Rect& area, int step);
// A title whose 6th and 7th characters are "QZ" is shown as "Vorn K5 " plus its text from the 9th
// character on; nothing for every other title.
std::optional<std::string> brandedTitle(std::string_view title);
// The rectangle that makes a window at least min large with its top edge where it was; nothing
// when it is large enough already.
std::optional<pf::Rect> enlargedRect(const pf::Rect& window, pf::Size min);
// An entry field made 22 pixels high around its old middle and 2 pixels narrower on each side;
// nothing when it is 22 pixels high already.
std::optional<pf::Rect> correctedEntryField(const pf::Rect& field);

// Window names of remembered rectangles: the longest key (name + "Height") must fit the settings
// file's keys.
constexpr std::size_t kMaxWindowName = 25;
bool isWindowName(std::string_view name);

// A control remembered for re-layout, with its anchor code.
struct RememberedWidget {
  std::string anchor = "XX";
  std::string tag = "X";
  pf::Rect rect;          // the control after the last pass
  float xRatio = 0, yRatio = 0, widthRatio = 0, heightRatio = 0;  // of the first window size
  pf::Size window;        // the window's size after the last pass
};

RememberedWidget rememberWidgetAt(const pf::Rect& control, pf::Size window, std::string_view anchor,
                                  std::string_view tag);

struct Relaid {
  pf::Rect rect;           // where the control goes
  bool changed = false;    // it moves or changes size
  bool realize = false;    // an image canvas that must be told it was moved
};
// The control's place for a new window size, from its present rectangle and its node.
Relaid relaidRect(const RememberedWidget& node, const pf::Rect& present, pf::Size window);

// The palette entry nearest to the colour: a planar palette (256 reds, 256 greens, 256 blues);
// among equally near entries the highest index wins.
int closest_rgb8(const unsigned char* palette, int red, int green, int blue);

// The main window's info bar for a frame width: its canvas's width and the x of the memory and
// task labels and values, and the width of the three info lines.
struct InfoBarLayout {
  int barWidth, canvasWidth, labelX, valueX, infoWidth;
};
InfoBarLayout infoBarLayout(int frameWidth, int borderWidth, int infoX = 236);

}  // namespace k5
