#include "image/colour_space.h"

#include <algorithm>
#include <cmath>

namespace k5 {

void RGB_to_HSL(double r, double g, double b, double* h, double* s, double* l) {
  if (!h || !s || !l) return;
  double mx = std::max({r, g, b});
  double mn = std::min({r, g, b});
  *l = (mn + mx) * 0.5;
  double vm = mx - mn;
  if (*l <= 0 || vm <= 0) {
    // Black and every grey have no hue and no saturation; callers that turn the result back into
    // a colour must get the same grey again.
    *h = 0;
    *s = 0;
    return;
  }
  *s = *l <= 0.5 ? vm / (mn + mx) : vm / (2 - mx - mn);
  if (vm < 0.001) vm = 0.001;
  double r2 = (mx - r) / vm, g2 = (mx - g) / vm, b2 = (mx - b) / vm;
  double hue;
  if (r == mx)
    hue = g == mn ? 5 + b2 : 1 - g2;
  else if (g == mx)
    hue = b == mn ? 1 + r2 : 3 - b2;
  else
    hue = r == mn ? 3 + g2 : 5 - r2;
  *h = hue / 6;
}

void HSL_to_RGB(double h, double s, double l, double* r, double* g, double* b) {
  if (!r || !g || !b) return;
  double v = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  if (!(v > 0.001)) {
    *r = *g = *b = 0;
    return;
  }
  // A hue outside one turn (red comes back from RGB_to_HSL as 1.0) is the same colour as its
  // remainder; without this the sextant below falls outside 0..5 and nothing would be written.
  if (!std::isfinite(h)) h = 0;
  h -= std::floor(h);
  double m = 2 * l - v;
  double sv = (v - m) / v;
  double h6 = h * 6;
  int sextant = static_cast<int>(h6);
  double fract = h6 - sextant;
  if (sextant >= 6 || sextant < 0) {
    sextant = 0;
    fract = 0;
  }
  double vsf = v * sv * fract;
  double mid1 = m + vsf, mid2 = v - vsf;
  switch (sextant) {
    case 0: *r = v, *g = mid1, *b = m; break;
    case 1: *r = mid2, *g = v, *b = m; break;
    case 2: *r = m, *g = v, *b = mid1; break;
    case 3: *r = m, *g = mid2, *b = v; break;
    case 4: *r = mid1, *g = m, *b = v; break;
    default: *r = v, *g = m, *b = mid2; break;
  }
}

}  // namespace k5
