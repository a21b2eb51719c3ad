#include "core/tiny_view.h"

#include <algorithm>
#include <vector>

#include "core/make_bitmap.h"

namespace k5 {

TinyViewCanvas::TinyViewCanvas(int id, pf::Window* parent, const pf::Rect& rect) : pf::Canvas(id, parent, rect) {
  setBackground({255, 255, 255});
  drawPlaceholder();
}

void TinyViewCanvas::setImageKeeper(ImageLink* keeper, int) { keeper_ = keeper; }

void TinyViewCanvas::doAction(const std::string& action) {
  if (action == "showAlpha") alpha_ = true;
  if (action == "showImage") alpha_ = false;
}

void TinyViewCanvas::drawPlaceholder() {
  auto g = gc();
  pf::Size s = size();
  g.setColour({255, 255, 255});
  g.fillRect({0, 0, s.width, s.height});
  g.setColour({160, 160, 160});
  g.frameRect({0, 0, s.width, s.height});
}

void TinyViewCanvas::showImage(int) {
  ImagePlanes planes = keeper_ ? keeper_->planes() : ImagePlanes{};
  std::vector<std::uint8_t> grey;
  if (alpha_ && planes.width > 0) {
    // The opacity as grey levels; an image without one shows fully opaque.
    const auto n = static_cast<std::size_t>(planes.width) * static_cast<std::size_t>(planes.height);
    grey.assign(n, 255);
    for (std::size_t i = 0; i < n; ++i)
      if (planes.alpha8)
        grey[i] = planes.alpha8[i];
      else if (planes.alpha16)
        grey[i] = static_cast<std::uint8_t>(planes.alpha16[i] >> 8);
    ImagePlanes opacity;
    opacity.width = planes.width;
    opacity.height = planes.height;
    opacity.raw8 = grey.data();
    planes = opacity;
  }
  if (!planes.hasColour() || planes.width <= 0 || planes.height <= 0) {
    drawPlaceholder();
    return;
  }
  pf::Size s = size();
  // The whole image, fitted into the view with its proportions kept.
  double scale = std::min(static_cast<double>(s.width) / planes.width, static_cast<double>(s.height) / planes.height);
  int w = std::max(1, static_cast<int>(planes.width * scale)), h = std::max(1, static_cast<int>(planes.height * scale));
  auto g = gc();
  g.setColour({255, 255, 255});
  g.fillRect({0, 0, s.width, s.height});
  makeBitmap(planes, 0, 0, planes.width - 1, planes.height - 1, &g, (s.width - w) / 2, (s.height - h) / 2, w, h);
}

}  // namespace k5
