/*
 * Turns box size and canvas size into columns, rows and cell rectangles, and finds the list index
 * under a point. The metrics feed both the layout and the cell geometry; indexOfPoint tries the
 * screen cells one by one and adds the scroll position. A picture goes through iconFit first and
 * its result through cellFitOf. Nothing is remembered between calls.
 */
#include "browse/icon_grid.h"

#include <algorithm>
#include <vector>

namespace k5 {

IconMetrics iconMetrics(long width, long height, int screenWidth, int screenHeight) {
  IconMetrics m;
  auto pick = [](long v, int screen) {
    if (v < 1) return 140;
    // The cell adds 10 and 30 pixels to the box; a screen too small for that still gets a 1-pixel box.
    long most = std::max(1, screen);
    // The limit is applied while the value is still a long, so a huge setting cannot overflow:
    // 5000 on a screen 1024 wide becomes 1014.
    return static_cast<int>(std::min(v, most));
  };
  m.w = pick(width, screenWidth > 10 ? screenWidth - 10 : 1);
  m.h = pick(height, screenHeight > 30 ? screenHeight - 30 : 1);
  return m;
}

GridLayout gridLayout(const IconMetrics& m, int canvasWidth, int canvasHeight) {
  GridLayout g;
  g.columns = std::max(1, (canvasWidth - 15) / m.cx());
  // Adding one cell height before dividing counts the cut-off bottom row: at 384 high with
  // 170-pixel cells, 539 / 170 gives 3, though two fit whole.
  g.rows = std::max(1, (canvasHeight - 15 + m.cy()) / m.cy());
  return g;
}

bool CellGeometry::boxOverlaps(const IconMetrics& m, const pf::Rect& r) const {
  return x0 < r.x + r.width && r.x < x0 + m.w && yB < r.y + r.height && r.y < yB + m.h;
}

CellGeometry cellGeometry(const IconMetrics& m, int canvasHeight, int row, int column) {
  CellGeometry c;
  c.x0 = (m.cx() - m.w) / 2 + column * m.cx() - 1;
  // Rows go down while y goes up: with the default box and a height of 384, rows 0, 1 and 2 get yB
  // 229, 59 and −111.
  c.yB = canvasHeight - m.h - row * m.cy() - 15;
  c.clearing = {c.x0, c.yB - 18, m.w + 2, m.h + 21};
  c.pictureArea = {c.x0, c.yB, m.w + 2, m.h + 2};
  c.labelBand = {c.x0 + 7, c.yB - 18, m.cx() - 20, 19};
  c.labelStart = {c.x0 + 7, c.yB - 15};
  return c;
}

int indexOfPoint(const IconMetrics& m, const GridLayout& g, int canvasHeight, int topRow, int count, int x, int y) {
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.columns; ++c)
      if (cellGeometry(m, canvasHeight, r, c).boxContains(m, x, y)) {
        // With 3 columns and topRow 2 the upper left cell is index 6; the sum is 64-bit so that it
        // cannot overflow before the test against count.
        long long index = c + static_cast<long long>(r + topRow) * g.columns;
        return index < count ? static_cast<int>(index) : -1;
      }
  return -1;
}

KeeperWindow keeperWindow(const GridLayout& g, int topRow) {
  return {static_cast<long long>(g.columns) * (topRow - 2), static_cast<long long>(g.columns) * (topRow + g.rows + 2)};
}

IconFit iconFit(int boxWidth, int boxHeight, int width, int height) {
  IconFit f;
  boxWidth = std::max(boxWidth, 1), boxHeight = std::max(boxHeight, 1);
  if (width > 0 && height > 0) {
    const long long w = width, h = height;
    // The side that meets the box first decides the scale; the other follows the picture's ratio.
    if (w * boxHeight >= h * boxWidth) {
      f.width = boxWidth;
      // 4000 × 3000 in a 140 × 140 box gives 140 × 105 at offset (0, 17); a very flat picture can
      // come to 0 here and is raised to 1 below.
      f.height = static_cast<int>(h * boxWidth / w);
    } else {
      f.height = boxHeight;
      f.width = static_cast<int>(w * boxHeight / h);
    }
  }
  f.width = std::max(f.width, 1), f.height = std::max(f.height, 1);
  f.ox = (boxWidth - f.width - 1) / 2;
  f.oy = (boxHeight - f.height - 1) / 2;
  return f;
}

CellFit cellFitOf(const IconFit& fit, int width, int height) {
  CellFit c;
  c.width = fit.width;
  c.height = fit.height;
  c.paddedWidth = (fit.width + 15) / 16 * 16;
  c.stepX = static_cast<float>(std::max(width, 1)) / static_cast<float>(fit.width);
  c.stepY = static_cast<float>(std::max(height, 1)) / static_cast<float>(fit.height);
  return c;
}

int gridRowCount(int count, int columns) {
  columns = std::max(columns, 1);
  return static_cast<int>((static_cast<long long>(count) + columns - 1) / columns);
}

std::string labelForBand(const std::string& text, int band, const std::function<int(const std::string&)>& width) {
  if (width(text) <= band) return text;
  static const std::string kEllipsis = "\u2026";
  // The places the text may be cut at: where a character starts.
  std::vector<std::size_t> starts;
  for (std::size_t i = 1; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  // The earliest cut whose end fits: a later cut keeps less, so fits whenever an earlier one does.
  std::size_t lo = 0, hi = starts.size();
  // Halving keeps the measurements few, at most 8 for a 200-byte ASCII path; lo ending at
  // starts.size() means no tail fits and the ellipsis stands alone.
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (width(kEllipsis + text.substr(starts[mid])) <= band)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo < starts.size() ? kEllipsis + text.substr(starts[lo]) : kEllipsis;
}

}  // namespace k5
