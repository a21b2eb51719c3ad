#pragma once
// Red, green and blue against hue, saturation and lightness. All values are fractions: red, green
// and blue of full intensity (8-bit samples divided by 255), hue of a full turn, saturation and
// lightness between 0 and 1. Shared by the hue and saturation operations and the brush blend modes.

namespace k5 {

// Pure red comes out with hue 1.0, not 0: the hue scale starts just past red. A grey (black
// included) has hue 0 and saturation 0. A null pointer leaves the call without effect.
void RGB_to_HSL(double r, double g, double b, double* h, double* s, double* l);
// Any hue is taken modulo one turn, so 1.0 is red again.
void HSL_to_RGB(double h, double s, double l, double* r, double* g, double* b);

}  // namespace k5
