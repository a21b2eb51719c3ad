// Texture and shading effects: "Anamorph" (the picture outside a circle as seen in a curved mirror),
// "Creep" (short streaks pointing towards the brightest or darkest spot of each cell) and "Kool Koi"
// (a shaded 10-pixel grid rippled by random waves). Each makes the source 24-bit and rewrites the
// whole working picture on every run, whatever the changed rectangle.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "operations/displacement.h"
#include "operations/families.h"

namespace k5 {

namespace {

// The two effects that draw random numbers compute a new picture on every run: the target takes all
// of it, since rows of two runs would not fit together.
void resultIsTheWholeImage(OperationTask& t) {
  t.result = TaskRectangle{0, 0, t.task.width - 1, t.task.height - 1, t.task.width, t.task.height};
}

inline int greyAt(const std::uint8_t* rgb) { return grey8(rgb[0], rgb[1], rgb[2]); }

// A pixel whose mapped position, or with interpolation one of the four neighbours around it, lies
// outside the picture keeps its own colour; so does one whose mirror geometry has no finite answer.
void anamorph(OperationTask& t, double radius, double angle, int interpolate, int flip) {
  sourceOnly24(t);
  takeSourceDepth(t, Rewrite::All);
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  const double pi = std::atan(1.0) * 4;
  const double hw = w * 0.5, hh = h * 0.5;
  const double sinA1 = std::sin((2 * angle - 90) / 180 * pi), sinA2 = std::sin((90 - angle) / 180 * pi);
  forCostlyRows(t, 0, h - 1, [=](int first, int last) {
    auto at = [=](int x, int y) { return in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3; };
    for (int j = first; j <= last; ++j)
      for (int i = 0; i < w; ++i) {
        std::uint8_t* o = out + (static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 3;
        const std::uint8_t* own = at(i, j);
        o[0] = own[0], o[1] = own[1], o[2] = own[2];
        double dx = i - hw + 0.5, dy = hh + 0.5 - j;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r <= radius) continue;
        const double L = sinA1 / sinA2 * (r - radius);
        const double rho = radius - sinA2 * L;
        if (!std::isfinite(L) || !std::isfinite(rho) || rho < 0) continue;
        const double k = rho / r;
        if (flip != 0) dy = -dy;
        const double fx = k * dx + hw, fy = k * dy + hh;
        int ix = 0, iy = 0;
        if (!truncatedPosition(fx, ix) || !truncatedPosition(fy, iy)) continue;
        if (interpolate == 0) {
          if (ix < 0 || ix >= w || iy < 0 || iy >= h) continue;
          const std::uint8_t* s = at(ix, iy);
          o[0] = s[0], o[1] = s[1], o[2] = s[2];
          continue;
        }
        if (ix >= fx) --ix;
        if (iy >= fy) --iy;
        if (ix < 0 || ix + 1 >= w || iy < 0 || iy + 1 >= h) continue;
        const int nx[4] = {ix, ix + 1, ix, ix + 1}, ny[4] = {iy, iy, iy + 1, iy + 1};
        double weight[4], sum = 0;
        int exact = -1;
        for (int n = 0; n < 4; ++n) {
          const double d2 = (fx - nx[n]) * (fx - nx[n]) + (fy - ny[n]) * (fy - ny[n]);
          if (d2 == 0) {
            exact = n;
            break;
          }
          weight[n] = 1 / d2;
          sum += weight[n];
        }
        if (exact >= 0) {
          // A neighbour at the position itself: its sample, not an infinite weight.
          const std::uint8_t* s = at(nx[exact], ny[exact]);
          o[0] = s[0], o[1] = s[1], o[2] = s[2];
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          double v = 0;
          for (int n = 0; n < 4; ++n) v += weight[n] / sum * at(nx[n], ny[n])[c];
          o[c] = clampTo8(v);
        }
      }
  });
}

// One streak's colour comes from the cell centre, or the nearest pixel inside where the centre lies
// past the right or top edge.
void creep(OperationTask& t, int width, int height, int stepX, int stepY, int length, int mode) {
  sourceOnly24(t);
  takeSourceDepth(t, Rewrite::All);
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  std::memcpy(out, in, pixelCount(t) * 3);
  // A window larger than the picture draws as the picture's size; steps below 1 would divide by 0.
  width = std::clamp(width, 1, w);
  height = std::clamp(height, 1, h);
  stepX = std::max(stepX, 1);
  stepY = std::max(stepY, 1);
  const long long candidates = static_cast<long long>(width) * height / 10 + 4;
  auto pixel = [&](long long x, long long y) {
    return in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
  };
  Random15& random = t.random;
  auto drawX = [&](int x) {
    int v;
    do v = random.next() % width + x;
    while (v >= w);
    return v;
  };
  auto drawY = [&](int y) {
    int v;
    do v = random.next() % height + y;
    while (v >= h);
    return v;
  };
  int bx = 0, by = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x % stepX == 0 || y % stepY == 0) {
        bx = drawX(x);
        by = drawY(y);
        int best = greyAt(pixel(bx, by));
        for (long long k = 0; k < candidates; ++k) {
          const int cx = drawX(x), cy = drawY(y);
          const int g = greyAt(pixel(cx, cy));
          if ((mode == 0 && g > best) || (mode == 1 && g < best)) bx = cx, by = cy, best = g;
        }
      }
      const long long centreX = static_cast<long long>(x) + stepX, centreY = static_cast<long long>(y) + stepY;
      const std::uint8_t* colour = pixel(std::min<long long>(centreX, w - 1), std::min<long long>(centreY, h - 1));
      const std::uint8_t r = colour[0], g = colour[1], b = colour[2];
      const long long ddx = centreX - bx, ddy = centreY - by;
      const float theta =
          ddx == 0 && ddy == 0 ? 0.0f : static_cast<float>(std::atan2(static_cast<double>(ddy), static_cast<double>(ddx)));
      const double stepAcross = std::sin(static_cast<double>(theta)), stepUp = std::cos(static_cast<double>(theta));
      float fx = static_cast<float>(centreX), fy = static_cast<float>(centreY);
      for (int n = 0; n < length; ++n) {
        const float nx = static_cast<float>(fx + stepAcross), ny = static_cast<float>(fy + stepUp);
        // The steps are fixed, so a streak that has left the picture, moving away or no longer
        // moving, never comes back: the rest of it would draw nothing.
        const bool outX = !(nx > -1 && nx < w), outY = !(ny > -1 && ny < h);
        if ((outX && (nx == fx || (nx >= w) == (stepAcross >= 0))) || (outY && (ny == fy || (ny >= h) == (stepUp >= 0))))
          break;
        fx = nx, fy = ny;
        if (outX || outY) continue;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        std::uint8_t* o = out + (static_cast<std::size_t>(iy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(ix)) * 3;
        o[0] = r, o[1] = g, o[2] = b;
      }
    }
  resultIsTheWholeImage(t);
}

constexpr int kMaxKoiLayers = 32;
constexpr double kKoiTurn = 6.2821852;

void koolKoi(OperationTask& t, int drawn, int applied) {
  sourceOnly24(t);
  takeSourceDepth(t, Rewrite::All);
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* a = writableRgb24(t, Rewrite::All);
  const int w = t.task.width, h = t.task.height;
  const std::size_t n = pixelCount(t);

  // Cell shading by the pixel's place in its 10 × 10 cell: m from 10 on the grid lines down to 1,
  // lighter pixels darkened by 1 − f, darker ones by 0.5·f + 0.5.
  std::vector<std::uint8_t> shade(2 * 11 * 256);
  for (int m = 1; m <= 10; ++m) {
    const float f = static_cast<float>(m * 25 / 255.0);
    for (int c = 0; c < 256; ++c) {
      shade[static_cast<std::size_t>((0 * 11 + m) * 256 + c)] = static_cast<std::uint8_t>(static_cast<int>(c * (0.5 * f + 0.5)));
      shade[static_cast<std::size_t>((1 * 11 + m) * 256 + c)] = static_cast<std::uint8_t>(static_cast<int>(c * (1 - f)));
    }
  }
  const std::uint8_t* table = shade.data();
  forRows(t, 0, h - 1, [=](int first, int last) {
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        const int m = std::max(10 - x % 10, 10 - y % 10);
        const std::uint8_t* row = table + ((greyAt(in + i) > 128 ? 11 : 0) + m) * 256;
        a[i] = row[in[i]], a[i + 1] = row[in[i + 1]], a[i + 2] = row[in[i + 2]];
      }
  });

  drawn = std::clamp(drawn, 0, kMaxKoiLayers);
  applied = std::clamp(applied, 0, drawn);
  int angle[kMaxKoiLayers], amp[kMaxKoiLayers];
  for (int i = 0; i < drawn; ++i) {
    angle[i] = t.random.next() % 360;
    amp[i] = t.random.next() % 3 + 1;
  }
  if (applied > 0) {
    Plane8 scratch = newPlane8(n * 3);
    if (!scratch) throw std::bad_alloc();
    std::uint8_t* b = scratch->data();
    const int s = (h + w) / 40;
    std::vector<float> across(static_cast<std::size_t>(h)), up(static_cast<std::size_t>(w));
    for (int layer = 0; layer < applied; ++layer) {
      const float theta = static_cast<float>(angle[layer] / 360.0 * kKoiTurn);
      const float kx = static_cast<float>(std::cos(static_cast<double>(theta)) * s * kKoiTurn);
      const float ky = static_cast<float>(std::sin(static_cast<double>(theta)) * s * kKoiTurn);
      // dx depends on the row alone and dy on the column alone.
      for (int y = 0; y < h; ++y)
        across[static_cast<std::size_t>(y)] = static_cast<float>(std::cos(static_cast<double>(y) / h * ky) * amp[layer]);
      for (int x = 0; x < w; ++x)
        up[static_cast<std::size_t>(x)] = static_cast<float>(std::sin(static_cast<double>(x) / w * kx) * amp[layer]);
      const float* dxOf = across.data();
      const float* dyOf = up.data();
      forRows(t, 0, h - 1, [=](int first, int last) {
        for (int y = first; y <= last; ++y) {
          const float dx = dxOf[y];
          for (int x = 0; x < w; ++x) {
            // A true modulo: on pictures under 3 pixels the sum can be negative.
            int u = static_cast<int>(x + dx + w) % w, v = static_cast<int>(y + dyOf[x] + h) % h;
            if (u < 0) u += w;
            if (v < 0) v += h;
            const std::uint8_t* from = a + (static_cast<std::size_t>(v) * static_cast<std::size_t>(w) + static_cast<std::size_t>(u)) * 3;
            std::uint8_t* to = b + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
          }
        }
      });
      std::swap(a, b);
    }
    // After an odd number of layers the picture is in the scratch plane: it becomes the result.
    if (applied % 2 == 1) t.working->setRaw24(scratch);
  }
  resultIsTheWholeImage(t);
}

}  // namespace

void installTextureEffectRoutines() {
  installRoutine(RoutineId::anamorph, [](OperationTask& t, const RoutineArgs& a) {
    anamorph(t, doubleArg(a, 0), doubleArg(a, 1), intArg(a, 5), intArg(a, 6));
  });
  installRoutine(RoutineId::creep, [](OperationTask& t, const RoutineArgs& a) {
    creep(t, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4), intArg(a, 5));
  });
  installRoutine(RoutineId::kool_koi,
                 [](OperationTask& t, const RoutineArgs& a) { koolKoi(t, intArg(a, 0), intArg(a, 1)); });
}

}  // namespace k5
