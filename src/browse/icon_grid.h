#pragma once
// The thumbnail grid's arithmetic: cell size from the settings, how many cells fit, where each cell,
// its thumbnail box and its label lie, which cell a point falls in, which keepers a view holds on to,
// and how a picture fits its box. Coordinates are the canvas's own: origin lower left, y upwards.

#include <cstdint>
#include <functional>
#include <string>

#include "display/canvas/cell_draw.h"
#include "platform/gfx/geometry.h"

namespace k5 {

// The thumbnail box (w × h) and the cell around it (10 wider, 30 higher for the label).
struct IconMetrics {
  int w = 140, h = 140;
  int cx() const { return w + 10; }
  int cy() const { return h + 30; }
};

// The box from the settings browserIconWidth and browserIconHeight: below 1 (or absent) 140, and no
// larger than the screen, so no cell is wider or higher than what can be shown.
IconMetrics iconMetrics(long width, long height, int screenWidth, int screenHeight);

struct GridLayout {
  int columns = 1;  // at least 1, however narrow the canvas
  int rows = 1;     // a partly visible row counts
};
GridLayout gridLayout(const IconMetrics& m, int canvasWidth, int canvasHeight);

// A label as it fits a band of the width: whole when it fits, else an ellipsis and as much of its end
// as fits, so that the file name at the end of a long path shows. The text is cut between characters
// of its UTF-8, never inside one.
std::string labelForBand(const std::string& text, int band, const std::function<int(const std::string&)>& width);

// One screen cell (row r from the top, column c) of a canvas canvasHeight high.
struct CellGeometry {
  int x0 = 0, yB = 0;
  pf::Rect clearing;      // thumbnail and label band: (x0, yB − 18), (w + 2) × (h + 21)
  pf::Rect pictureArea;   // cleared before a picture is drawn: (x0, yB), (w + 2) × (h + 2)
  pf::Rect labelBand;     // (x0 + 7, yB − 18), (CX − 20) × 19
  pf::Point labelStart;   // (x0 + 7, yB − 15)
  // The open thumbnail box x0 < x < x0 + w, yB < y < yB + h.
  bool boxContains(const IconMetrics& m, int x, int y) const { return x0 < x && x < x0 + m.w && yB < y && y < yB + m.h; }
  // Strict overlap of the thumbnail box (closed corners (x0, yB), (x0 + w, yB + h)) with a rectangle.
  bool boxOverlaps(const IconMetrics& m, const pf::Rect& r) const;
};
CellGeometry cellGeometry(const IconMetrics& m, int canvasHeight, int row, int column);

// The list index whose thumbnail box holds the point; −1 when none or past the list's end.
int indexOfPoint(const IconMetrics& m, const GridLayout& g, int canvasHeight, int topRow, int count, int x, int y);

// The list indices whose keepers a view keeps: two rows above the screen to two rows below it, both
// ends included.
struct KeeperWindow {
  long long first = 0, last = 0;
  bool contains(long long index) const { return index >= first && index <= last; }
};
KeeperWindow keeperWindow(const GridLayout& g, int topRow);

// A picture of width × height in a box of boxWidth × boxHeight: as large as fits with its
// proportions kept (never below 1 × 1), and its offset in the box.
struct IconFit {
  int width = 1, height = 1;
  int ox = 0, oy = 0;
};
IconFit iconFit(int boxWidth, int boxHeight, int width, int height);
// The scaler's plan for that picture: rows padded to 16 pixels, nearest samples.
CellFit cellFitOf(const IconFit& fit, int width, int height);

// The vertical scroll bar's range end: the number of rows the list needs.
int gridRowCount(int count, int columns);

}  // namespace k5
