#include "display/editor/editor_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k5 {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

int toInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -kIntMax, kIntMax)); }

// trunc toward zero of a real that may be out of range or undefined (then 0).
std::int64_t truncated(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.0e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

float usableZoom(float z) { return std::isfinite(z) && z > 0.0f ? z : 1.0f; }

ScrollBarPlace barFor(const pf::Rect& rect, int length, float zoom, int extent, double fraction) {
  ScrollBarPlace bar;
  bar.rect = rect;
  bar.rangeEnd = toInt(std::max<std::int64_t>(0, truncated(static_cast<double>(length) * zoom - 1.0)));
  bar.extent = std::max(0, extent);
  // The slider's start is the view's near edge: half an extent before the centre. The centre went
  // through a division by the zoom and comes back through a multiplication: a millionth of a pixel
  // keeps a whole position from truncating to the one below, which would move the view at every
  // layout.
  double start = static_cast<double>(length) * fraction * zoom - bar.extent * 0.5;
  bar.slider = clampSlider(truncated(start + 1e-6), bar.rangeEnd, bar.extent);
  return bar;
}

}  // namespace

ToolBarPlaces toolBarPlaces(int w) {
  return {w < 342 ? kOutOfSight : w - 173, w < 267 ? kOutOfSight : w - 98};
}

int sliderEndOf(int rangeEnd, int extent) {
  return toInt(std::max<std::int64_t>(0, std::int64_t{rangeEnd} + 1 - std::max(0, extent)));
}

int ScrollBarPlace::sliderEnd() const { return sliderEndOf(rangeEnd, extent); }

int clampSlider(std::int64_t position, int rangeEnd, int extent) {
  return toInt(std::clamp<std::int64_t>(position, 0, sliderEndOf(rangeEnd, extent)));
}

int scrollXOfSlider(int slider) { return std::max(0, slider); }

int scrollYOfSlider(int slider, int rangeEnd, int extent) {
  return toInt(std::max<std::int64_t>(0, std::int64_t{sliderEndOf(rangeEnd, extent)} - std::max(0, slider)));
}

std::int64_t zoomedLength(int length, float zoom) {
  return std::max<std::int64_t>(0, truncated(static_cast<double>(length) * usableZoom(zoom)));
}

ViewCentre viewCentreOf(const ViewState& s) {
  if (!s.barsExist || s.imageWidth <= 0 || s.imageHeight <= 0) return {};
  float zp = s.previousZoom != 0.0f && std::isfinite(s.previousZoom) && s.previousZoom > 0.0f ? s.previousZoom
                                                                                              : usableZoom(s.zoom);
  // The canvas shows no more than the zoomed image: an image smaller than the view has its centre in
  // the middle of the image, not half a view above its bottom.
  double shownHeight = std::min<double>(std::max(0, s.verticalExtent), static_cast<double>(zoomedLength(s.imageHeight, zp)));
  double shownWidth = std::min<double>(std::max(0, s.horizontalExtent), static_cast<double>(zoomedLength(s.imageWidth, zp)));
  ViewCentre c;
  c.fy = 1.0 - ((shownHeight * 0.5 + s.scrollY) / zp) / s.imageHeight;
  c.fx = ((shownWidth * 0.5 + s.scrollX) / zp) / s.imageWidth;
  return c;
}

EditorLayout layoutEditor(pf::Size client, const ViewState& s, const ViewCentre& centre) {
  const int W = client.width, H = client.height, t = kScrollBarThickness;
  float z = usableZoom(s.zoom);
  EditorLayout l;
  l.vertical = barFor({W - t, t, t, std::max(0, H - t)}, s.imageHeight, z, H - t, centre.fy);
  l.horizontal = barFor({kProgressBarWidth, 0, std::max(0, W - kProgressBarWidth - t), t}, s.imageWidth, z, W - t, centre.fx);
  int cw = toInt(std::max<std::int64_t>(0, std::min<std::int64_t>(W - t, zoomedLength(s.imageWidth, z))));
  int ch = toInt(std::max<std::int64_t>(0, std::min<std::int64_t>(H - t, zoomedLength(s.imageHeight, z))));
  l.canvas = {std::max(0, (W - t - cw) / 2), std::max(t, (H - ch) / 2), cw, ch};
  return l;
}

pf::Size fittedClientSize(int imageWidth, int imageHeight, float zoom, pf::Size desktop) {
  auto side = [&](int length, int room) {
    std::int64_t v = truncated(static_cast<double>(length) * usableZoom(zoom) + kScrollBarThickness);
    if (v > room) v = std::int64_t{room} - 3;
    return toInt(std::max<std::int64_t>(v, 50));
  };
  return {side(imageWidth, desktop.width), side(imageHeight, desktop.height)};
}

pf::Rect keepTopEdge(const pf::Rect& frame, pf::Size size) {
  return {frame.x, frame.y + frame.height - size.height, size.width, size.height};
}

pf::Size editorRoom(const pf::Rect& frame, const pf::Rect& area) {
  const int below = std::min(frame.top(), area.top()) - area.y;
  return {area.width, std::max(below, area.height / 2)};
}

}  // namespace k5
