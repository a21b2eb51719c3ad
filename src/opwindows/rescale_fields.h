#pragma once
// The rescale window's four fields and what leaving one of them does, without a window: a pixel
// field and a percent field per side, each side on its own (width and height never follow each
// other). A field's remembered value is what a relative entry ("+10", "-5%") is measured from; only
// that field's own handler, and opening, change it.

#include <string>

namespace k5 {

struct RescaleAxis {
  std::string pixels, percent;  // the fields' texts
  int rememberedPixels = 0;
  float rememberedPercent = 100.0f;
};

// "%d.%d": the integer part and the first decimal digit, both truncated (12.96 is "12.9").
std::string percentText(float value);
// The field as "%d" reads it: leading blanks skipped, up to the first character that does not fit;
// 0 when there is no number. Numbers past the int range are held at its ends.
int pixelsIn(const std::string& text);

// The image changed under the window: an empty pixel field is filled from the percent field ("100.0"
// when that holds no number) and the side's remembered width or height becomes the image's.
void fillEmptyPixels(RescaleAxis& axis, int imageSize);
// The pixel field lost the focus: a relative entry is worked out, the value held to 1…30000 and
// remembered, and the percent field shows its share of the image (kept as it is when the image has
// no pixels on this side).
void pixelsLeft(RescaleAxis& axis, int imageSize);
// The percent field lost the focus: a relative entry is worked out, the value held to 0.01…10000 and
// remembered as shown, and the pixel field shows that share of the image, unlimited.
void percentLeft(RescaleAxis& axis, int imageSize);

}  // namespace k5
