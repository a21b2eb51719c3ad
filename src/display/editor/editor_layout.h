#pragma once
// Where an editor window puts its tool-bar items, scroll bars and image canvas for a client size and
// a zoom, how slider positions become view offsets, and how large a frame fitted to an image is.
// Plain arithmetic: positions are lower-left corners inside the client, y counted upwards; every
// real-to-integer conversion truncates toward zero. Zoomed sizes are computed in 64 bits and brought
// into what a scroll bar can hold.

#include <cstdint>

#include "platform/gfx/geometry.h"

namespace k5 {

// Width of the scroll bars, height of the horizontal one and of the progress bar beside it.
inline constexpr int kScrollBarThickness = 18;
// The progress bar's width at the left of the horizontal scroll bar.
inline constexpr int kProgressBarWidth = 50;
// An x that puts a tool-bar item out of sight.
inline constexpr int kOutOfSight = 9999;

// The zoom label's and the zoom combo's x on the tool bar of a client W pixels wide.
struct ToolBarPlaces {
  int labelX = 0;
  int comboX = 0;
};
ToolBarPlaces toolBarPlaces(int clientWidth);

// A scroll bar as the layout sets it: scrollable range 0 .. rangeEnd (inclusive, zoomed pixels), the
// visible extent, and the slider's position, which runs from 0 to sliderEnd.
struct ScrollBarPlace {
  pf::Rect rect;
  int rangeEnd = 0;
  int extent = 0;
  int slider = 0;
  int sliderEnd() const;
};

// The last slider position of a bar with this range end and extent: the position at which the view's
// far edge shows the last zoomed pixel (0 when everything fits).
int sliderEndOf(int rangeEnd, int extent);
// A slider position brought into 0 .. sliderEnd.
int clampSlider(std::int64_t position, int rangeEnd, int extent);

// View offsets from slider positions. The horizontal offset is the slider itself; the vertical one
// counts from the bottom of the zoomed image, so the slider's start shows its top row.
int scrollXOfSlider(int slider);
int scrollYOfSlider(int slider, int rangeEnd, int extent);

// What a layout reads of the editor before it moves anything.
struct ViewState {
  int imageWidth = 0, imageHeight = 0;
  float zoom = 1.0f;
  float previousZoom = 0.0f;  // the zoom before the change that led to this layout; 0 when none
  bool barsExist = false;
  int verticalExtent = 0, horizontalExtent = 0;  // the bars' present extents
  int scrollX = 0, scrollY = 0;
};

// The image point at the centre of the view as fractions of the image: fx from the left, fy from the
// top. Both are 0 before the first layout with an image (the view then starts at the top-left corner).
struct ViewCentre {
  double fx = 0.0, fy = 0.0;
};
ViewCentre viewCentreOf(const ViewState& state);

struct EditorLayout {
  ScrollBarPlace vertical, horizontal;
  pf::Rect canvas;
};
// The scroll bars and the canvas for a client of W × H showing the image at state.zoom with the
// given point at the centre.
EditorLayout layoutEditor(pf::Size client, const ViewState& state, const ViewCentre& centre);

// The zoomed size of an image side, in 64 bits.
std::int64_t zoomedLength(int length, float zoom);

// The client size a frame fitted to the image asks for: the zoomed image and the scroll bars, no
// larger than the desktop-filling client allows (less 3 pixels), at least 50 × 50.
pf::Size fittedClientSize(int imageWidth, int imageHeight, float zoom, pf::Size desktopClient);
// The frame rectangle of a new size that keeps the old rectangle's top edge and its x.
pf::Rect keepTopEdge(const pf::Rect& frame, pf::Size newSize);
// The frame size an editor's frame may grow to in the area (the part of the screen that windows may
// take): the area's width, and its height below the top edge the frame keeps, so that what lies
// above (the main window's menus) stays in reach; a top edge low in the area still leaves half the
// area's height, and the frame then moves up.
pf::Size editorRoom(const pf::Rect& frame, const pf::Rect& area);

}  // namespace k5
