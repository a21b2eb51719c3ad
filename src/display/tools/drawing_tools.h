#pragma once
// The editor's drawing tools: the state of the figure being built, the press dispatch, the pointer
// tracking with its feedback and the release and button-2 handling. The editor window implements the
// host side (its canvas, the main window, the image); everything here is plain logic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/tools/previews.h"
#include "image/paint_job.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class ZazOptions;

// The drawing tool numbers.
namespace tool {
constexpr int kArrow = 0, kLine = 1, kStarLine = 2, kConnectedLine = 3, kCircle = 4, kOval = 5, kArc = 6, kPie = 7,
              kChord = 8, kRectangle = 9, kPolygon = 10, kTruePolygon = 11, kTrueStar = 12, kFreehand = 14,
              kWindow = 18, kText = 19, kPaintSelection = 20;
}

// A band's rectangle on the canvas, corners included.
struct WindowBox {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const WindowBox&) const = default;
};

// The selection mask and its marching ants as the mask drag moves them: two planes of width × height
// bytes, rows from the bottom; ants may be null.
struct MaskPlanes {
  std::uint8_t* mask = nullptr;
  std::uint8_t* ants = nullptr;
  int width = 0, height = 0;
};

class ToolHost {
 public:
  virtual ~ToolHost() = default;
  // The view: zoom as numerator and denominator, the scroll offsets in zoomed pixels, the canvas size
  // and the size of the image shown.
  virtual int zoomNumerator() const = 0;
  virtual int zoomDenominator() const = 0;
  virtual int scrollX() const = 0;
  virtual int scrollY() const = 0;
  virtual pf::Size canvasSize() const = 0;
  virtual pf::Size imageSize() const = 0;
  // The main window's current tool number.
  virtual int mainDrawAction() const = 0;
  // Become the main window's current editor (beIt), and the canvas's owner editor.
  virtual void becomeCurrent() = 0;
  virtual void becomeOwner() = 0;
  virtual void setInfoText(const std::string& text) = 0;
  // Exclusive-or drawing on the canvas; the canvas shows it at once.
  virtual void xorBox(const WindowBox& box) = 0;
  virtual void xorPreview(const Preview& preview, pf::Point scroll) = 0;
  // The freehand trail: an overpainted line between two canvas points.
  virtual void drawTrail(pf::Point from, pf::Point to) = 0;
  // The canvas's pop-up menu and the pointer capture.
  virtual void setCanvasPopup(bool on) = 0;
  virtual void capturePointer(bool on) = 0;
  // The selection mask (none: mask null) and its overlays.
  virtual MaskPlanes maskPlanes() = 0;
  virtual void figureAnts() = 0;
  virtual void dropSelection() = 0;   // mask, its float and the ants go; the canvas is drawn again
  virtual void dropMaskFloat() = 0;
  virtual void redrawWhole() = 0;     // the whole canvas from the buffer
  virtual pf::Point maskPoint() const = 0;
  virtual void setMaskPoint(pf::Point p) = 0;
  // A completed shape.
  virtual void paintShape(const ShapeRequest& request) = 0;
  // The live brush: false when none is built. putRaster pushes a rectangle of the image's pixels.
  virtual bool realTimeDraw(float x1, float y1, float x2, float y2) = 0;
  virtual int brushRadius() const = 0;
  virtual void resetBrushStroke() = 0;
  virtual void putRaster(int x1, int y1, int x2, int y2) = 0;
  virtual void touchImage() = 0;
  virtual void note(const std::string& text) = 0;
};

// The preview settings from the settings store; writes the defaults of fontName and fontSize back.
PreviewSettings readPreviewSettings(ZazOptions* options);

class DrawingTools {
 public:
  explicit DrawingTools(ToolHost& host);
  ~DrawingTools();

  void setOptions(ZazOptions* options) { options_ = options; }

  // Selecting a tool removes a shown band (leaving it tracked) and starts the figure afresh.
  void setDrawAction(int tool);
  int drawAction() const { return drawAction_; }

  bool isTrackingOK(int x, int y) const;
  void mouseMove(int x, int y);
  void selectButtonDown(int x, int y, int finish, int inImagePixels, int synthetic);
  void selectButtonUp(int x, int y, int inImage);
  // Handled (1) or left to the canvas's pop-up menu (0).
  int menuButtonDown(int x, int y);
  // No shape, stroke or drag is in progress: a new tool may be taken up without losing anything.
  bool idle() const;
  // A press in another window reached the canvas because it holds the pointer. A shape in progress
  // is given up unpainted, as the menu button gives it up, and the pointer goes; a drag (band, mask,
  // stroke) keeps it until its release. True when the pointer was let go.
  bool pressElsewhere();
  void drawRubberBand(int force);
  // After the canvas wrote part of its surface: the band and the preview shown there come back.
  void redrawMarkings();

  void disablePopupMenu();
  void enablePopupMenu();

  // "paintSelection": fills the shown band; nothing without one.
  void paintSelection();

  // State, for the editor's actions, its saved state and tests.
  int clickState() const { return clickState_; }
  void setClickState(int s) { clickState_ = s; }
  FloatPoint anchor() const { return anchor_; }
  FloatPoint second() const { return second_; }
  FloatPoint third() const { return third_; }
  float bandX1 = 0, bandY1 = 0, bandX2 = 0, bandY2 = 0;
  int bandTracking = 0, bandShown = 0, maskDragging = 0;
  int brushStroke = 0;
  bool popupEnabled() const { return popupEnabled_ != 0; }
  bool pointerCaptured() const { return pointerCaptured_ != 0; }
  const std::vector<pf::Point>& strokePoints() const { return strokePoints_; }
  const std::string& toolText() const { return toolText_; }
  FloatPoint dragLast() const { return dragLast_; }
  // The band's rectangle on the canvas.
  WindowBox bandBox() const;
  bool bandVisible() const { return bandVisible_; }
  bool previewVisible() const { return previewVisible_; }

  void releasePointer();
  // The band goes from the canvas and from the state (the editor's crop and kill actions).
  void removeBand();

 private:
  float zoom() const;
  pf::Point toImagePixels(int x, int y) const;
  void arrowPress(pf::Point at);
  bool nudgeBand(pf::Point at);
  void startMaskDrag(pf::Point at);
  void moveMask(float px, float py);
  void endMaskDrag();
  void xorBand();
  void showPreview(const Preview& preview);
  void hand(pf::Point press);
  void readout(float px, float py);
  int setting(const char* key) const;

  ToolHost& host_;
  ZazOptions* options_ = nullptr;
  int drawAction_ = 0, clickState_ = 1;
  FloatPoint anchor_, second_, third_;
  FloatPoint dragStart_, dragLast_;
  std::vector<pf::Point> strokePoints_;
  std::string toolText_;
  int popupEnabled_ = 1, pointerCaptured_ = 0;
  bool bandVisible_ = false, previewVisible_ = false;
  Preview shownPreview_;
  bool saidNoBrush_ = false;
  // The mask drag shows the press's mask and ants moved by the whole pixels the pointer went.
  std::vector<std::uint8_t> pressMask_, pressAnts_;
  pf::Point pressMaskPoint_, maskShift_;
};

// 8-bit rows aligned to 4 bytes, made tight in place; returns rows.
int removePad8(std::uint8_t* buffer, int width, int rows);

}  // namespace k5
