// The map builders of the lens, wave, print and tile effects against their definitions written out
// plainly, one destination after the other; the results against the plain remap through those
// maps; and the edge cases the definitions name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "image/operation_table.h"
#include "maps.h"

using namespace k5;
using namespace k5::optest;

namespace {

// The entries are compared exactly, so a more precise constant could move a truncated coordinate
// by one pixel.
constexpr double kPi = 3.1415926;

// The root is taken in double and rounded to float once. The references keep this mix of float and
// double on purpose of exact comparison; widening an intermediate value can change an entry.
float dist(double a, double b) { return static_cast<float>(std::sqrt(a * a + b * b)); }

// For each destination, finds the source position by rotating its offset from the centre, with a
// turn that fades out towards R. Pixels at R or beyond get no entry and so keep what the working
// picture had.
Entries swirlRef(int w, int h, int cx, int cy, int amount) {
  EntryWriter e(w, h, true);
  const float angle = static_cast<float>(amount / 360.0 * kPi * 2);
  double kx = 1.0, ky = 1.0;
  // The division is between integers, so the stretch is a whole number: 120 x 90 gives 1 and
  // leaves the rows alone, while 61 x 137 doubles the column distances.
  if (w > h) ky = w / h;
  if (w < h) kx = h / w;
  // R is the straight-line distance to the farthest of four corner points, two of its offsets
  // reaching one pixel past the picture. It cannot be 0, because opposite corner points never both
  // coincide with the centre, so the division by R below is defined.
  const float R = std::max({dist(cx, cy), dist(cx - w - 1, cy - h - 1), dist(cx, cy - h - 1), dist(cx - w - 1, cy)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) * kx, dy = (y - cy) * ky;
      // This distance is the sum of the two offsets, not the straight line R was measured with.
      // Its contours are diamonds, which is why picture corners can lie outside while edge
      // midpoints lie inside.
      const float d = std::fabs(static_cast<float>(dx)) + std::fabs(static_cast<float>(dy));
      if (!(d < R)) continue;
      // The share of the full turn is 1 at the centre and falls with the square: halfway to R it
      // is 0.25.
      const float f = (1 - d / R) * (1 - d / R);
      const float s = static_cast<float>(std::sin(static_cast<double>(f * angle)));
      const float c = static_cast<float>(std::cos(static_cast<double>(f * angle)));
      int u, v;
      // The stretch is undone after the rotation, then the centre is added back. If trunc30
      // refuses either coordinate, the pixel gets no entry.
      if (trunc30((c * dx - s * dy) / kx + cx, u) && trunc30((s * dx + c * dy) / ky + cy, v)) e.map(x, y, u, v);
    }
  return e.e;
}

// Reads from polar coordinates around the centre: the angle is multiplied by turns and twisted
// further with distance, and the radius is enlarged by g and scale.
Entries spiralRef(int w, int h, int cx, int cy, float turns, float scale, float twist, int wrap) {
  EntryWriter e(w, h, true);
  twist = twist / 360;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float r = dist(x - cx, y - cy);
      // The radius grows faster than linearly: r = 10 gives 11, r = 20 gives 24. The same g drives
      // the twist, so outer pixels are also turned further.
      const float g = r * r / 100 + r;
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)) * turns + g * twist);
      int u, v;
      if (!trunc30(std::cos(static_cast<double>(theta)) * g * scale + cx, u) ||
          !trunc30(std::sin(static_cast<double>(theta)) * g * scale + cy, v))
        continue;
      // The remainder keeps the sign of its left operand, so negative results need one more width
      // or height: on 50 columns, -7 stays -7 and becomes 43. The wrapping comes after trunc30,
      // since a refused value has no usable remainder.
      if (wrap) {
        u = u % w;
        v = v % h;
        if (u < 0) u += w;
        if (v < 0) v += h;
      }
      e.map(x, y, u, v);
    }
  return e.e;
}

// Moves each source position by a vector as long as the pixel's distance r from the centre, in a
// direction that turns with r. The centre has r = 0 and therefore shows itself.
Entries bumpRef(int w, int h, int cx, int cy, int amount) {
  EntryWriter e(w, h, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float r = dist(x - cx, y - cy);
      const float a = static_cast<float>(amount * r / 360.0);
      int u, v;
      if (trunc30(x + std::cos(static_cast<double>(a)) * r, u) && trunc30(y + std::sin(static_cast<double>(a)) * r, v))
        e.map(x, y, u, v);
    }
  return e.e;
}

// Keeps the pixel's direction from the centre and changes its distance by a push that weakens
// further out. The loops cover the inclusive rectangle of the run, so pixels outside it have no
// entry.
Entries pinchRef(int w, int h, const TaskRectangle& rect, int cx, int cy, int amount) {
  EntryWriter e(w, h, false);
  for (int y = rect.y1; y <= rect.y2; ++y)
    for (int x = rect.x1; x <= rect.x2; ++x) {
      float d = dist(x - cx, y - cy);
      // The centre is left out to avoid dividing by 0. With amount 4 on 60 x 40, a distance of 10
      // becomes 10 + 240 / 10 = 34; with -4 it becomes -14, which reads from the opposite side of
      // the centre.
      if (d != 0) d = d + static_cast<float>(amount * std::max(w, h)) / d;
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)));
      int u, v;
      if (trunc30(cx + d * std::cos(static_cast<double>(theta)), u) && trunc30(cy + d * std::sin(static_cast<double>(theta)), v))
        e.map(x, y, u, v);
    }
  return e.e;
}

// Bends a disc around the picture's middle, with a radius that depends on full, and leaves the
// rest without entries. The two variants share the disc and the angle but bend the distance by a
// sine or a cosine.
Entries bottleRef(int w, int h, float strength, int full, bool second) {
  EntryWriter e(w, h, false);
  const int cx = w / 2, cy = h / 2;
  const float R = dist(cx, cy);
  const int m = std::min(cx, cy);
  // Without full, L is the half diagonal of the square on the shorter side: on 200 x 100, m is 50
  // and L is about 70.71.
  const float L = full ? R : static_cast<float>(std::sqrt(2.0 * m * m));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = dist(x - cx, y - cy);
      // L is at most R, so pixels that pass have d no larger than R / 2 and the quotient R / (R -
      // d) runs from 1 to 2. The exception is R = 0 on 1 x 1, where 0 / 0 gives NaN, which trunc30
      // refuses.
      if (!(d <= L * 0.5)) continue;
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)));
      int u, v;
      bool ok;
      if (!second) {
        // From quotient 1 to 2 the sine runs from about 0 down to -1 and back. Since s is
        // negative, the minus signs in the next step move the source outwards in the pixel's own
        // direction.
        const float s = static_cast<float>(R * std::sin(3.1415926 * R / (R - d)));
        ok = trunc30(cx - strength * s * std::cos(static_cast<double>(theta)), u) &&
             trunc30(cy - strength * s * std::sin(static_cast<double>(theta)), v);
      } else {
        // Here the cosine falls from about 0 to -1, so s goes from 0 to -R at the edge of the
        // disc. With plus signs the source lies on the opposite side of the centre.
        const float s = static_cast<float>(R * std::cos(1.5707963 * R / (R - d)));
        ok = trunc30(cx + strength * s * std::cos(static_cast<double>(theta)), u) &&
             trunc30(cy + strength * s * std::sin(static_cast<double>(theta)), v);
      }
      if (ok) e.map(x, y, u, v);
    }
  return e.e;
}

// Inverts distances around the centre: pixels close to it read from far away, and distant ones
// read from near it. Mode and wrap then decide what happens to positions outside the picture.
Entries horizonRef(int w, int h, const TaskRectangle& rect, int cx, int cy, int scale, int mode, int wrap) {
  EntryWriter e(w, h, false);
  if (scale == 0) scale = 1;
  for (int y = rect.y1; y <= rect.y2; ++y)
    for (int x = rect.x1; x <= rect.x2; ++x) {
      // The added 0.01 keeps the division below defined at the centre, where the distance itself
      // is 0.
      const float r = static_cast<float>(std::sqrt(static_cast<double>((x - cx) * (x - cx) + (y - cy) * (y - cy))) + 0.01);
      // This equals 100 * scale / r: with scale 2, a pixel at distance 10 reads from distance 20,
      // and one at 100 from distance 2. Scale 0 was replaced by 1 above, since it would be a
      // divisor here.
      const float q = static_cast<float>(100.0 / (r / scale));
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)));
      int u, v;
      if (!trunc30(cx + std::cos(static_cast<double>(theta)) * q, u) || !trunc30(cy + std::sin(static_cast<double>(theta)) * q, v))
        continue;
      if (mode == 0 && wrap) {
        // A negative remainder is reflected, not shifted by a full width as in the spiral: on 60
        // columns, -7 becomes 7 and not 53.
        u = std::abs(u % w), v = std::abs(v % h);
      } else if (mode == 0) {
        u = std::clamp(u, 0, w - 1), v = std::clamp(v, 0, h - 1);
      } else {
        // In the other modes wrap does not fold the rows. It only decides whether a row outside
        // the picture is clamped to the edge or dropped; columns are folded in both cases.
        if (!wrap && (v < 0 || v >= h)) continue;
        u = std::abs(u % w), v = std::clamp(v, 0, h - 1);
      }
      e.map(x, y, u, v);
    }
  return e.e;
}

// The members stand in the same order as the fields of Waves, and the brace lists in the cases
// depend on that order.
struct WaveArgs {
  int cx, cy, count, frequency, amplitude, spiral, petals, swing;
  float swingFactor;
};

// The centres come from a generator started at seed 1, x then y for each.
Entries wavesRef(int w, int h, WaveArgs a) {
  EntryWriter e(w, h, true);
  // Returning here leaves the map without entries and also keeps the average at the end from
  // dividing by 0.
  if (a.count <= 0) return e.e;
  a.count = std::min(a.count, 32);
  // R is half the diagonal, from halved integer sides. On 1 x 1 it is 0, so d / R is NaN, and the
  // NaN travels through to trunc30, which gives no entry.
  const float R = static_cast<float>(std::sqrt(static_cast<double>((h / 2) * (h / 2) + (w / 2) * (w / 2))));
  // Frequency 0 is treated apart because it would be a divisor. On 60 x 40, R is about 36.06, so
  // amplitude 50 and frequency 2 give 0.5 * 36.06 / 2, cut to 9.
  const int amp = a.frequency == 0 ? 0 : static_cast<int>(a.amplitude / 100.0 * R / a.frequency);
  std::vector<int> xs, ys;
  Random15 random(1);
  // The given centre is used for a count of 1 alone. With more, it is ignored and each centre
  // takes two numbers from the generator, so the generator's later state depends on the count.
  if (a.count == 1) {
    xs.push_back(a.cx), ys.push_back(a.cy);
  } else {
    for (int k = 0; k < a.count; ++k) {
      xs.push_back(random.next() % w);
      ys.push_back(random.next() % h);
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The position is worked out for each centre separately, summed here and divided by the
      // count at the end. The sums are floats rounded at each step, so the order of the centres
      // matters to the last bit.
      float su = 0, sv = 0;
      for (int k = 0; k < a.count; ++k) {
        const int kx = xs[static_cast<std::size_t>(k)], ky = ys[static_cast<std::size_t>(k)];
        float theta = static_cast<float>(std::atan2(static_cast<double>(y - ky), static_cast<double>(x - kx)));
        float d = static_cast<float>(std::sqrt(static_cast<double>((ky - y) * (ky - y) + (kx - x) * (kx - x))));
        float wave = static_cast<float>(std::sin(a.frequency * 6.2831852 * d / R) * amp);
        // The petals use the angle before swing changes it, whereas the spiral term and the final
        // position use the changed one. Swapping these steps would give other entries.
        if (a.petals != 0) wave = static_cast<float>(std::sin(static_cast<double>(a.petals * theta)) * amp * wave);
        if (a.swing != 0)
          theta = static_cast<float>(theta + std::cos(a.frequency * 6.2831852 * d / R) * (3.1415926 / a.swing) * a.swingFactor);
        d = d + wave;
        // The spiral term works on the distance that already includes the wave, so it has to
        // follow the addition above.
        if (a.spiral != 0) d = static_cast<float>(d + (a.count * d / R) * (theta / 6.2821852));
        su = static_cast<float>(su + kx + std::cos(static_cast<double>(theta)) * d);
        sv = static_cast<float>(sv + ky + std::sin(static_cast<double>(theta)) * d);
      }
      int u, v;
      if (trunc30(su / a.count, u) && trunc30(sv / a.count, v)) e.map(x, y, u, v);
    }
  return e.e;
}

// Scattered in scan order: the last source to land on a destination is its entry.
Entries laidPrintRef(int w, int h, int direction) {
  // Unlike the other references, this goes from source to destination. Several sources can land on
  // one destination and some destinations are never reached, so scan order decides the result and
  // gaps keep no entry.
  EntryWriter e(w, h, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (direction != 0) {
        // The row's spread grows with y. In row 0 the factor is 0, so the whole row lands on
        // column w / 2, and its last pixel, x = w - 1, remains there.
        const int t = static_cast<int>((w / 2) - (w * 0.5 - x) * (static_cast<double>(y) / h) * w);
        // The remainder and the absolute value keep the column within 0 to w - 1, so the entry can
        // be stored directly at its destination.
        e.e[static_cast<std::size_t>(y * w + std::abs(t % w))] = Entry{y * w + x, x, y};
      } else {
        // The same with the axes exchanged: x sets the spread, columns stay in place and the
        // lowest rows scanned last win.
        const int t = static_cast<int>((h / 2) - (h * 0.5 - y) * (static_cast<double>(x) / w) * h);
        e.e[static_cast<std::size_t>(std::abs(t % h) * w + x)] = Entry{y * w + x, x, y};
      }
    }
  return e.e;
}

// Divides the picture into tiles, moves a pin inside each and stretches four quarter tiles of the
// source so that they meet at the pin.
Entries tiledRef(int w, int h, int columns, int rows, int mode) {
  EntryWriter e(w, h, true);
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  while (columns > 0 && w / columns < 2) --columns;
  while (rows > 0 && h / rows < 2) --rows;
  // Tiles need at least two pixels a side, so the counts were lowered above. A width of 3 ends at
  // one column and a height of 1 at no row, and both mean an empty map.
  if (columns < 2 || rows < 2 || mode < 0 || mode > 2) return e.e;
  Random15 random(1);
  const int tw = w / columns, th = h / rows;
  // The loops run while a whole tile fits, not up to the requested count. With 29 columns of
  // pixels and 10 tiles asked for, tw is 2 and 14 tiles fit, so tj can exceed columns.
  for (int ti = 0; ti * th <= h - th; ++ti)
    for (int tj = 0; tj * tw <= w - tw; ++tj) {
      const int tx = tj * tw, ty = ti * th;
      // The far edge reaches one pixel past the tile, but no further than the last row or column.
      const int tx2 = std::min(tx + tw + 1, w - 1), ty2 = std::min(ty + th + 1, h - 1);
      int px, py;
      // Mode 0 moves the pin further from the tile's first corner as the index grows, mode 1 runs
      // the other way. With 29 pixels, 10 columns and tj = 13, mode 1 gives 26 + 2 * -4 / 11, cut
      // to 25, which is left of the tile.
      if (mode == 0) {
        px = static_cast<int>(tx + static_cast<double>(tw) * tj / (columns + 1));
        py = static_cast<int>(ty + static_cast<double>(th) * ti / (rows + 1));
      } else if (mode == 1) {
        px = static_cast<int>(tx + static_cast<double>(tw) * (columns - tj - 1) / (columns + 1));
        py = static_cast<int>(ty + static_cast<double>(th) * (rows - ti - 1) / (rows + 1));
      } else {
        // Two numbers are drawn per tile, in scan order, the first for the row and the second for
        // the column. Another order would move the pins.
        const int r1 = random.next(), r2 = random.next();
        py = static_cast<int>(ty + static_cast<double>(r1 % rows) * th / (rows + 1));
        px = static_cast<int>(tx + static_cast<double>(r2 % columns) * tw / (columns + 1));
      }
      // A pin may leave its tile but not the picture; the clamp keeps the interpolated sources
      // within it too.
      px = std::clamp(px, 0, w - 1), py = std::clamp(py, 0, h - 1);
      // The float halves shape the source and the cut ones count destination pixels. With 60
      // pixels and 5 columns, the first tile has hw 6.5 and nw 6, covering 12. The last tile ends
      // at 59, so nw is 5 and columns 58 and 59 get no entry.
      const float hw = (tx2 - tx) * 0.5f, hh = (ty2 - ty) * 0.5f;
      const int nw = static_cast<int>(hw), nh = static_cast<int>(hh);
      struct P {
        float x, y;
      };
      const P pin{static_cast<float>(px), static_cast<float>(py)};
      const float X = static_cast<float>(tx), Y = static_cast<float>(ty);
      // Describes one quarter: where its destination starts and which source corners it stretches
      // between. In the names the first digit steps along x and the second along y. The pin is the
      // corner all four share: p11, p10, p01 and p00 in turn.
      struct Q {
        int ox, oy;
        P p00, p10, p01, p11;
      } quads[4] = {
          {tx, ty, {X, Y}, {X + hw, Y}, {X, Y + hh}, pin},
          {tx, ty + nh, {X, Y + hh}, pin, {X, Y + 2 * hh}, {X + hw, Y + 2 * hh}},
          {tx + nw, ty, {X + hw, Y}, {X + 2 * hw, Y}, pin, {X + 2 * hw, Y + hh}},
          {tx + nw, ty + nh, pin, {static_cast<float>(tx2), Y + hh}, {X + hw, static_cast<float>(ty2)},
           {static_cast<float>(tx2), static_cast<float>(ty2)}},
      };
      for (const Q& q : quads)
        for (int r = 0; r < nh; ++r)
          for (int c = 0; c < nw; ++c) {
            // Dividing by the float half keeps s and t below 1, so the far corners are approached
            // but not reached.
            const float s = c / hw, t = r / hh;
            // Bilinear interpolation between the four source corners; the s * t term bends the
            // quarter when the pin is off its middle.
            const float sx = q.p00.x + s * (q.p10.x - q.p00.x) + t * (q.p01.x - q.p00.x) + s * t * (q.p11.x - q.p10.x - q.p01.x + q.p00.x);
            const float sy = q.p00.y + s * (q.p10.y - q.p00.y) + t * (q.p01.y - q.p00.y) + s * t * (q.p11.y - q.p10.y - q.p01.y + q.p00.y);
            e.map(q.ox + c, q.oy + r, static_cast<int>(sx), static_cast<int>(sy));
          }
    }
  return e.e;
}

// Links the fields given to the engine with the definition expected for them. The reference takes
// the rectangle as well, because some maps depend on it.
struct Case {
  std::string name;
  std::vector<std::string> fields;
  std::function<Entries(int w, int h, const TaskRectangle& rect)> reference;
};

// The cases at a picture size: fields as the table reads them, the reference with the routine's
// arguments the table makes of them.
std::vector<Case> cases(int w, int h) {
  // The centre lies a third across and halfway up, so exchanging width and height or mirroring
  // columns would show. On 1 x 1 it is (0, 0).
  const int cx = w / 3, cy = h / 2;
  const std::string X = std::to_string(cx), Y = std::to_string(cy);
  // Adapts references that ignore the rectangle to the common signature. The function and the
  // centre are captured by value because the cases are called after this function has returned.
  auto whole = [](auto f) { return [f](int w, int h, const TaskRectangle&) { return f(w, h); }; };
  // The two sides differ where the table converts a field: Bump 70 becomes 7, Pinch 40 becomes 4
  // or, inverted, -4, Bottle Bottom 300 becomes 300 / 256, and the second Swirl's row 9999 is
  // clamped to h - 1.
  return {
      {"Swirl", {"150", X, Y}, whole([=](int w, int h) { return swirlRef(w, h, cx, cy, 150); })},
      {"Swirl", {"-400", "0", "9999"}, whole([=](int w, int h) { return swirlRef(w, h, 0, h - 1, -400); })},
      {"Spiral", {X, Y, "1.5", "0.7", "3", "1"}, whole([=](int w, int h) { return spiralRef(w, h, cx, cy, 1.5f, 0.7f, 3, 1); })},
      {"Spiral", {X, Y, "0.5", "2", "0.5", "0"}, whole([=](int w, int h) { return spiralRef(w, h, cx, cy, 0.5f, 2, 0.5f, 0); })},
      {"Bump", {"70", X, Y}, whole([=](int w, int h) { return bumpRef(w, h, cx, cy, 7); })},
      {"Pinch", {"40", X, Y, "0"}, [=](int w, int h, const TaskRectangle& r) { return pinchRef(w, h, r, cx, cy, 4); }},
      {"Pinch", {"40", X, Y, "1"}, [=](int w, int h, const TaskRectangle& r) { return pinchRef(w, h, r, cx, cy, -4); }},
      {"Bottle Bottom", {"1", "300", "0"}, whole([](int w, int h) { return bottleRef(w, h, 300 / 256.0f, 1, false); })},
      {"Bottle Bottom", {"0", "200", "1"}, whole([](int w, int h) { return bottleRef(w, h, 200 / 256.0f, 0, true); })},
      {"Unwrapped Horizon", {X, Y, "2", "0", "1"}, [=](int w, int h, const TaskRectangle& r) { return horizonRef(w, h, r, cx, cy, 2, 0, 1); }},
      {"Unwrapped Horizon", {X, Y, "0", "0", "0"}, [=](int w, int h, const TaskRectangle& r) { return horizonRef(w, h, r, cx, cy, 0, 0, 0); }},
      {"Unwrapped Horizon", {X, Y, "3", "1", "0"}, [=](int w, int h, const TaskRectangle& r) { return horizonRef(w, h, r, cx, cy, 3, 1, 0); }},
      {"Unwrapped Horizon", {X, Y, "3", "2", "1"}, [=](int w, int h, const TaskRectangle& r) { return horizonRef(w, h, r, cx, cy, 3, 2, 1); }},
      {"Waves", {X, Y, "1", "3", "30", "0", "0", "0", "0"},
       whole([=](int w, int h) { return wavesRef(w, h, {cx, cy, 1, 3, 30, 0, 0, 0, 0}); })},
      {"Waves", {"0", "0", "3", "2", "50", "1", "3", "2", "0.5"},
       whole([](int w, int h) { return wavesRef(w, h, {0, 0, 3, 2, 50, 1, 3, 2, 0.5f}); })},
      {"Waves", {"0", "0", "2", "0", "50", "0", "0", "4", "1.5"},
       whole([](int w, int h) { return wavesRef(w, h, {0, 0, 2, 0, 50, 0, 0, 4, 1.5f}); })},
      {"Laid Print", {"1", "0"}, whole([](int w, int h) { return laidPrintRef(w, h, 1); })},
      {"Laid Print", {"0", "0"}, whole([](int w, int h) { return laidPrintRef(w, h, 0); })},
      {"Tiled Distortion", {"4", "3", "0"}, whole([](int w, int h) { return tiledRef(w, h, 4, 3, 0); })},
      {"Tiled Distortion", {"5", "5", "1"}, whole([](int w, int h) { return tiledRef(w, h, 5, 5, 1); })},
      {"Tiled Distortion", {"3", "4", "2"}, whole([](int w, int h) { return tiledRef(w, h, 3, 4, 2); })},
  };
}

std::string traceOf(const Case& c, int w, int h) {
  std::string s = c.name;
  for (const auto& f : c.fields) s += " " + f;
  return s + " on " + std::to_string(w) + " x " + std::to_string(h);
}

// A picture whose every pixel differs from the earlier one: mapped pixels show.
Picture earlierOf(int w, int h) { return filled(w, h, Depth::Rgb24, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 5) & 255; }); }

}  // namespace

TEST(GeometryMaps, EveryBuilderMakesTheEntriesOfItsDefinitionOnOneCoreAndOnAll) {
  // The sizes are one wide, one tall enough for a stretch of 2, and two tiny ones that reach the
  // zero radius and the tiles too small to divide.
  struct Size {
    int w, h;
  } sizes[] = {{120, 90}, {61, 137}, {1, 1}, {2, 3}};
  for (const Size& size : sizes)
    for (const Case& c : cases(size.w, size.h)) {
      const int w = size.w, h = size.h;
      SCOPED_TRACE(traceOf(c, w, h));
      const Picture source = randomPicture(w, h, Depth::Rgb24, 40);
      const Picture earlier = earlierOf(w, h);
      const Entries want = c.reference(w, h, wholeOf(source));
      // Two empty maps would agree as well, so more than a twentieth of the pixels must have an
      // entry: over 540 on 120 x 90. The tiny sizes are exempt, as some effects map nothing there.
      if (w > 2) {
        ASSERT_GT(std::count_if(want.begin(), want.end(), [](const Entry& e) { return e.s >= 0; }), w * h / 20);
      }
      // The expected entries are built once and compared with both thread counts, so the split of
      // the work must not show; 0 stands for all cores.
      for (int threads : {1, 0}) {
        OpRun run = runOp(c.name, c.fields, source, earlier, wholeOf(source), {.threads = threads, .interpolation = 1});
        ASSERT_EQ(run.outcome, TaskOutcome::Computed);
        const Entries got = entriesOf(run, w, h);
        ASSERT_EQ(firstDifference(got, want, w), "") << (threads == 1 ? "one core" : "all cores");
        // The nearest result is the plain remap; so is the mean.
        ASSERT_TRUE(pictureOf(*run.working) == remap(source, earlier, want, wholeOf(source), 1));
        // Interpolation changes how a map is read, not the map, so the same expected entries serve
        // the second run.
        OpRun mean = runOp(c.name, c.fields, source, earlier, wholeOf(source), {.threads = threads, .interpolation = 2});
        ASSERT_TRUE(pictureOf(*mean.working) == remap(source, earlier, want, wholeOf(source), 2));
      }
    }
}

TEST(GeometryMaps, BuildersOfTheRunsRectangleMapOnlyThatRectangle) {
  const int w = 50, h = 40;
  // Both ends are inclusive: 20 columns by 15 rows, away from each edge of the picture.
  const TaskRectangle part{10, 5, 29, 19, w, h};
  for (const Case& c : cases(w, h)) {
    if (c.name != "Pinch" && c.name != "Unwrapped Horizon") continue;
    SCOPED_TRACE(traceOf(c, w, h));
    const Picture source = randomPicture(w, h, Depth::Rgb24, 41);
    OpRun run = runOp(c.name, c.fields, source, earlierOf(w, h), part, {.interpolation = 1});
    const Entries got = entriesOf(run, w, h);
    EXPECT_EQ(firstDifference(got, c.reference(w, h, part), w), "");
    // Checks the outside directly as well, without relying on the reference having left it empty.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x < part.x1 || x > part.x2 || y < part.y1 || y > part.y2) {
          ASSERT_LT(got[static_cast<std::size_t>(y * w + x)].s, 0) << x << "," << y;
        }
  }
}

TEST(GeometryMaps, TheEdgeCasesOfTheLensMaps) {
  // Source and earlier picture are the same here because these checks look at the entries, not at
  // the resulting pixels.
  auto entries = [](const std::string& name, const std::vector<std::string>& fields, int w, int h) {
    const Picture p = randomPicture(w, h, Depth::Rgb24, 42);
    OpRun run = runOp(name, fields, p, p, wholeOf(p), {.interpolation = 1});
    return entriesOf(run, w, h);
  };
  auto at = [](const Entries& e, int w, int x, int y) { return e[static_cast<std::size_t>(y * w + x)]; };
  {
    SCOPED_TRACE("Swirl amount 0: every pixel with d < R shows itself, the corners keep theirs");
    const Entries e = entries("Swirl", {"0", "50", "50"}, 101, 101);
    for (int i = 0; i < 101 * 101; ++i) ASSERT_TRUE(e[static_cast<std::size_t>(i)].s < 0 || e[static_cast<std::size_t>(i)].s == i);
    // The corner's summed distance is 50 + 50 = 100, beyond R, which is about 73.5 here.
    EXPECT_LT(at(e, 101, 0, 0).s, 0);
    EXPECT_EQ(at(e, 101, 50, 50).s, 50 * 101 + 50);
  }
  {
    SCOPED_TRACE("Swirl on 300 x 100 measures rows 3 times over, on 100 x 250 columns twice (not 2.5 times)");
    const Entries wide = entries("Swirl", {"0", "150", "50"}, 300, 100);
    EXPECT_EQ(at(wide, 300, 150, 99).s, 99 * 300 + 150);  // d = 3 · 49 = 147 < R ≈ 159.4
    EXPECT_LT(at(wide, 300, 170, 99).s, 0);               // d = 20 + 147 = 167
    const Entries tall = entries("Swirl", {"0", "50", "125"}, 100, 250);
    EXPECT_EQ(at(tall, 100, 99, 161).s, 161 * 100 + 99);  // d = 2 · 49 + 36 = 134 < R ≈ 135.9
    EXPECT_LT(at(tall, 100, 99, 163).s, 0);               // d = 136
  }
  {
    SCOPED_TRACE("Pinch's field 5 passes 0, with invert 25 passes -2");
    EXPECT_EQ(firstDifference(entries("Pinch", {"5", "30", "20", "0"}, 60, 40), pinchRef(60, 40, {0, 0, 59, 39, 60, 40}, 30, 20, 0), 60), "");
    EXPECT_EQ(firstDifference(entries("Pinch", {"25", "30", "20", "1"}, 60, 40), pinchRef(60, 40, {0, 0, 59, 39, 60, 40}, 30, 20, -2), 60), "");
    EXPECT_EQ(at(entries("Pinch", {"30", "30", "20", "0"}, 60, 40), 60, 30, 20).s, 20 * 60 + 30) << "the centre shows itself";
  }
  {
    SCOPED_TRACE("Bump 0 shows (trunc(x + r), y)");
    const int w = 80, h = 50;
    const Entries e = entries("Bump", {"9", "40", "25"}, w, h);  // 9 / 10 = 0
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The angle is 0 throughout, so the shift is purely to the right by r. It is never
        // negative, which leaves the right edge as the one place where a position can fall
        // outside.
        const int u = static_cast<int>(x + dist(x - 40, y - 25));
        ASSERT_EQ(at(e, w, x, y).s, u < w ? y * w + u : -1) << x << "," << y;
      }
  }
  {
    SCOPED_TRACE("Spiral: wrap maps every pixel; twist -5 is 1, 50 is 10");
    // The last field is 7, so a wrap other than 1 also has to count as on.
    const Entries wrapped = entries("Spiral", {"20", "20", "2", "3", "5", "7"}, 50, 40);
    for (const Entry& en : wrapped) ASSERT_GE(en.s, 0);
    EXPECT_EQ(firstDifference(entries("Spiral", {"20", "20", "1", "1", "-5", "0"}, 50, 40), spiralRef(50, 40, 20, 20, 1, 1, 1, 0), 50), "");
    EXPECT_EQ(firstDifference(entries("Spiral", {"20", "20", "1", "1", "50", "0"}, 50, 40), spiralRef(50, 40, 20, 20, 1, 1, 10, 0), 50), "");
    // The wrap field is missing too and counts as 0.
    EXPECT_EQ(firstDifference(entries("Spiral", {"-3", "99", "-1", "9"}, 50, 40), spiralRef(50, 40, 0, 39, 0, 3, 1, 0), 50), "")
        << "centres clamped, turns 0, scale 3, twist missing: 1";
  }
  {
    SCOPED_TRACE("Bottle Bottom full 0 on 200 x 100 changes only pixels within 35.36 of (100, 50)");
    const Entries e = entries("Bottle Bottom", {"0", "256", "0"}, 200, 100);
    int mapped = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (at(e, 200, x, y).s >= 0) {
          ++mapped;
          ASSERT_LE(std::hypot(x - 100, y - 50), 35.36) << x << "," << y;
        }
    // Makes sure the distance check above looked at some pixels at all.
    EXPECT_GT(mapped, 0);
    EXPECT_TRUE(entries("Bottle Bottom", {"0", "256", "0"}, 1, 1)[0].s < 0) << "R = 0 on 1 x 1: no entry";
  }
  {
    SCOPED_TRACE("Unwrapped Horizon mode 0 wrap 0 maps every pixel, far ones next to the centre");
    const Entries e = entries("Unwrapped Horizon", {"30", "20", "1", "0", "0"}, 60, 40);
    for (const Entry& en : e) ASSERT_GE(en.s, 0);
    // The corner is about 36.07 from the centre, so it reads 100 / 36.07, or 2.77, away from it:
    // source (27, 18), three columns and two rows off.
    const Entry corner = at(e, 60, 0, 0);
    EXPECT_LE(std::abs(corner.s % 60 - 30), 3);
    EXPECT_LE(std::abs(corner.s / 60 - 20), 3);
  }
}

TEST(GeometryMaps, TheEdgeCasesOfTheWavePrintAndTileMaps) {
  // The earlier picture differs from the source here, so a pixel left alone can be told from one
  // that was mapped to itself.
  auto run = [](const std::string& name, const std::vector<std::string>& fields, const Picture& p) {
    return runOp(name, fields, p, earlierOf(p.w, p.h), wholeOf(p), {.interpolation = 1});
  };
  const Picture p = randomPicture(60, 40, Depth::Rgb24, 43);
  {
    SCOPED_TRACE("Waves: count 0 or below maps nothing and the picture stays");
    for (const char* count : {"0", "-3"}) {
      OpRun r = run("Waves", {"10", "10", count, "2", "50", "0", "0", "0", "0"}, p);
      EXPECT_EQ(r.outcome, TaskOutcome::Computed);
      for (const Entry& en : entriesOf(r, 60, 40)) ASSERT_LT(en.s, 0);
      EXPECT_TRUE(pictureOf(*r.working) == earlierOf(60, 40));
    }
  }
  {
    SCOPED_TRACE("Waves: one centre draws nothing, three draw six numbers, 40 are 32");
    OpRun one = run("Waves", {"10", "10", "1", "2", "50", "0", "0", "0", "0"}, p);
    // The run hands back its generator. Its next number has to be the first one after seed 1,
    // which shows that none was taken.
    EXPECT_EQ(one.random.next(), Random15(1).next());
    OpRun three = run("Waves", {"10", "10", "3", "2", "50", "0", "0", "0", "0"}, p);
    // Advances a second generator by x and y for three centres, so the next numbers agree if the
    // routine drew exactly six.
    Random15 six(1);
    for (int k = 0; k < 6; ++k) six.next();
    EXPECT_EQ(three.random.next(), six.next());
    OpRun forty = run("Waves", {"10", "10", "40", "1", "20", "0", "0", "0", "0"}, p);
    OpRun thirtyTwo = run("Waves", {"10", "10", "32", "1", "20", "0", "0", "0", "0"}, p);
    EXPECT_EQ(firstDifference(entriesOf(forty, 60, 40), entriesOf(thirtyTwo, 60, 40), 60), "");
  }
  {
    SCOPED_TRACE("Laid Print on 4 x 4, direction 1: (1, 2) lands on column 0 of row 2, where (3, 2) lands last");
    const Picture small = randomPicture(4, 4, Depth::Rgb24, 44);
    OpRun r = run("Laid Print", {"1", "0"}, small);
    const Entries e = entriesOf(r, 4, 4);
    // In row 2 the spread is 2 / 4 * 4 = 2, so x = 0, 1, 2, 3 give -2, 0, 2, 4. These fold to
    // columns 2, 0, 2, 0; the later source wins in each, and columns 1 and 3 receive nothing.
    EXPECT_EQ(e[2 * 4 + 0].s, 2 * 4 + 3);
    EXPECT_EQ(e[2 * 4 + 2].s, 2 * 4 + 2);
    EXPECT_LT(e[2 * 4 + 1].s, 0);
    EXPECT_LT(e[2 * 4 + 3].s, 0);
    // With blacken every destination some source reaches is black, on every run.
    OpRun black = run("Laid Print", {"1", "1"}, small);
    const Picture out = pictureOf(*black.working);
    EXPECT_TRUE(out == remap(small, earlierOf(4, 4), e, wholeOf(small), 1, true));
    const TaskRectangle row2{0, 2, 3, 2, 4, 4};
    // This run starts from the first one's caches and covers row 2 alone. The result must still be
    // black where row 2 is reached and show the earlier picture elsewhere.
    OpRun again = runOp("Laid Print", {"1", "1"}, small, earlierOf(4, 4), row2, {.interpolation = 1, .caches = black.caches});
    EXPECT_TRUE(pictureOf(*again.working) == remap(small, earlierOf(4, 4), e, row2, 1, true));
  }
  {
    SCOPED_TRACE("Tiled Distortion: 3 wide, 1 high and mode 3 map nothing");
    using Shape = std::tuple<int, int, const char*>;
    for (const auto& [w, h, mode] : {Shape{3, 20, "0"}, Shape{20, 1, "0"}, Shape{30, 30, "3"}}) {
      const Picture q = randomPicture(w, h, Depth::Rgb24, 45);
      OpRun r = run("Tiled Distortion", {"2", "2", mode}, q);
      for (const Entry& en : entriesOf(r, w, h)) ASSERT_LT(en.s, 0) << w << " x " << h << " mode " << mode;
    }
  }
  {
    SCOPED_TRACE("Tiled Distortion: mode 0 pins the first tile at its corner");
    OpRun r = run("Tiled Distortion", {"4", "4", "0"}, p);
    const Entries e = entriesOf(r, 60, 40);
    EXPECT_EQ(e[0].s, 0);
    // The first quadrant of tile (0, 0) collapses towards its corner: its sources stay near it.
    EXPECT_LE(e[static_cast<std::size_t>(4 * 60 + 6)].s % 60, 6);
  }
  {
    SCOPED_TRACE("Tiled Distortion: every entry inside the picture, also where a pin leaves its tile");
    // Widths that do not divide evenly by most of these counts leave room for extra tiles, whose
    // pins in modes 0 and 1 can lie outside them.
    for (int w : {11, 13, 29, 31, 47})
      for (int columns : {2, 3, 4, 5, 10})
        for (const char* mode : {"0", "1", "2"}) {
          const Picture q = randomPicture(w, 23, Depth::Rgb24, 46);
          OpRun r = run("Tiled Distortion", {std::to_string(columns), "4", mode}, q);
          const Entries e = entriesOf(r, w, 23);
          ASSERT_EQ(firstDifference(e, tiledRef(w, 23, columns, 4, mode[0] - '0'), w), "") << w << " " << columns << " " << mode;
          for (const Entry& en : e) ASSERT_LT(en.s, w * 23);
        }
  }
}

TEST(GeometryMaps, EightBitSourcesStayEightBitWhereTheEffectAllowsIt) {
  const Picture p = randomPicture(40, 30, Depth::Indexed8, 47);
  // The last member says whether the run may remain in 8 bits. Where it may not, source and result
  // both have to end up as 24-bit colour.
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    bool stays;
  } cases[] = {{"Swirl", {"90", "20", "15"}, true},
               {"Spiral", {"20", "15", "1", "1", "1", "1"}, true},
               {"Bump", {"30", "20", "15"}, true},
               {"Bottle Bottom", {"1", "256", "0"}, true},
               {"Waves", {"20", "15", "1", "2", "30", "0", "0", "0", "0"}, true},
               {"Laid Print", {"1", "0"}, true},
               {"Pinch", {"30", "20", "15", "0"}, false},
               {"Unwrapped Horizon", {"20", "15", "1", "0", "1"}, false},
               {"Tiled Distortion", {"3", "3", "0"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No options are given, so the comparison with 2 below also fixes the default interpolation.
    OpRun r = runOp(c.name, c.fields, p, p, wholeOf(p));
    const Picture out = pictureOf(*r.working);
    EXPECT_EQ(out.depth, c.stays ? Depth::Indexed8 : Depth::Rgb24);
    EXPECT_EQ(pictureOf(*r.source).depth, c.stays ? Depth::Indexed8 : Depth::Rgb24) << "the source itself";
    if (c.stays) {
      EXPECT_TRUE(out == remap(p, p, entriesOf(r, 40, 30), wholeOf(p), 2));
    }
  }
}

TEST(GeometryMaps, PositionsThatAreNotFiniteOrFarOutsideGetNoEntry) {
  // Fields reach the routines unclamped from scripts and paint jobs.
  const Picture p = randomPicture(30, 20, Depth::Rgb24, 48);
  // Counts the pixels that have an entry; unmapped ones hold a negative source index.
  auto mapped = [](OpRun& run) {
    int n = 0;
    for (const Entry& e : entriesOf(run, 30, 20)) n += e.s >= 0;
    return n;
  };
  for (int wrap : {0, 1}) {
    // Calling the routine directly avoids the table, which would limit the scale to 3. At the
    // centre g is 0, and 0 times the scale is still 0. Elsewhere the position has to be refused
    // before wrapping could fold it back into the picture.
    OpRun huge = callRoutine(RoutineId::spiral, {15, 10, 1.0f, 1e30f, 1.0f, wrap}, p, p, wholeOf(p));
    EXPECT_EQ(mapped(huge), 1) << "wrap " << wrap << ": only the centre, at distance 0";
  }
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  // The routine takes the centre first and the amount last, unlike the fields. Entries may exist
  // or not, but none may point past the picture.
  OpRun far = callRoutine(RoutineId::swirl, {2147483647, -2147483647 - 1, 90}, p, p, wholeOf(p));
  for (const Entry& e : entriesOf(far, 30, 20)) ASSERT_LT(e.s, 30 * 20);
  // The push is divided by the distance, yet stays far outside at each distance this small picture
  // has. The centre skips the division.
  OpRun push = callRoutine(RoutineId::pinch, {15, 10, 2147483647}, p, p, wholeOf(p));
  EXPECT_EQ(mapped(push), 1) << "only the centre, which shows itself";
  OpRun horizon = callRoutine(RoutineId::unwraped_horizon, {-2147483647 - 1, 2147483647, 1, 0, 1}, p, p, wholeOf(p));
  for (const Entry& e : entriesOf(horizon, 30, 20)) ASSERT_LT(e.s, 30 * 20);
  // Frequency 0 makes the amplitude 0 by definition, so even the largest int must not disturb the
  // run.
  OpRun waves = callRoutine(RoutineId::waves, {0, 0, 1, 0, 2147483647, 1, 0, 0, 0.0f}, p, p, wholeOf(p));
  EXPECT_EQ(waves.outcome, TaskOutcome::Computed);
  // The counts have to come down until tiles are two pixels a side: 15 columns and 10 rows on 30 x
  // 20.
  OpRun tiles = callRoutine(RoutineId::tile_distort, {2147483647, 2147483647, 0, 1, 0, 0}, p, p, wholeOf(p));
  for (const Entry& e : entriesOf(tiles, 30, 20)) ASSERT_LT(e.s, 30 * 20);
}
