#pragma once
// Drawing on a bitmap or a canvas's surface, in the system's coordinates (origin lower left).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/geometry.h"

namespace pf {

// Raw pixel rows to draw: rows from the bottom up, each rowPixels pixels long; 8 bits per pixel are
// indices into the colour table, 24 bits per pixel are blue, green, red bytes.
struct BitsInfo {
  int rowPixels = 0;
  int rows = 0;
  int bitsPerPixel = 24;
  std::array<Colour, 256> table{};
};

class GC {
 public:
  // Draws on the bitmap; done runs when the drawing ends (a canvas then shows its surface).
  explicit GC(Bitmap& target, std::function<void()> done = {});
  ~GC();
  GC(GC&&) noexcept;
  GC(const GC&) = delete;
  GC& operator=(const GC&) = delete;

  void setColour(Colour colour);
  void setFont(const FontSpec& font);
  void fillRect(const Rect& rect);
  void frameRect(const Rect& rect);  // the outline inside the rectangle, one pixel wide
  void drawLine(Point from, Point to);
  // Text whose box has its lower left corner at the point.
  void drawText(Point at, const std::string& text);
  // Text inside the box, cut at its edges, in the middle of its height and placed across it as asked
  // (text wider than the box is cut on both sides when centred).
  enum class TextAlign { Left, Centre, Right };
  void drawTextIn(const Rect& box, const std::string& text, TextAlign align = TextAlign::Left);
  void drawBitmap(const Bitmap& bitmap, Point at);
  // Draws the source rectangle of the bits stretched over the target rectangle, pixel by pixel
  // (nearest sample, no smoothing).
  void drawBits(const BitsInfo& info, const void* bits, const Rect& source, const Rect& target);

  // The figure drawing of the editor's tools. Shapes are never antialiased; a pen of width 0 draws
  // one pixel. Points are mapped one by one (no flipping transform), so angles keep turning
  // counter-clockwise and text reads the right way round.
  enum class Mix { Overpaint, Xor };  // Xor needs a 32-bit surface (bitmaps and canvas surfaces are)
  enum class DrawOp { Outline, Fill, FillAndOutline };
  struct Pen {
    Colour colour{255, 255, 255};
    int type = 0;   // 0 solid, 1 dot, 2 dash, 3 dash-dot, 4 dash-dot-dot
    int width = 0;  // pixels; 0 and 1 draw one pixel
    int end = 0;    // 0 flat, 1 square, 2 round
    int join = 0;   // 0 bevel, 1 round, 2 mitre
  };
  void setMix(Mix mix);
  void setDrawOp(DrawOp op);
  void setPen(const Pen& pen);
  void setFillColour(Colour colour);
  void setClip(const Rect& rect);
  // Every point drawn afterwards is moved by the offset.
  void setTranslation(Point offset);
  void polyline(const std::vector<Point>& points);
  // Closed; the winding rule fills what the even-odd rule leaves open (a star's centre).
  void polygon(const std::vector<Point>& points, bool winding = false);
  // A rectangle with the two corners, both included.
  void box(Point a, Point b);
  void ellipse(Point centre, int rx, int ry);
  // Arcs, pies and chords of the ellipse in the box with corners a and b (both included), from
  // start degrees through sweep degrees counter-clockwise.
  void arc(Point a, Point b, double start, double sweep);
  void pie(Point a, Point b, double start, double sweep);
  void chord(Point a, Point b, double start, double sweep);
  // A string with its base line starting at the point, its characters along the direction (dx, dy).
  void drawString(Point at, const std::string& text, Point direction = {1, 0});
  struct FontMetrics {
    int ascent = 0, descent = 0, height = 0, externalLeading = 0;
    int lineSpacing() const { return height + externalLeading; }
  };
  FontMetrics fontMetrics() const;
  // The advance width of the text in the current font, in pixels.
  int textWidth(const std::string& text) const;
  // Where the pixels of the string, drawn at (0, 0) along (1, 0) in the current font, can lie:
  // columns x … right() − 1, rows y … top() − 1 counted up from the base line.
  Rect stringBounds(const std::string& text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
