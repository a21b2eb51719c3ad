// Colour mixing: hue, saturation and lightness through HSL, channel offsets, a random mix of the
// channels for the whole image (seeded by its field), the exposure inversion with its green
// monochrome, and the per-pixel random factors of "Flicker" and "Pixel Draw". All of them work on
// real colours, so an 8-bit source is made 24-bit first.

#include <algorithm>
#include <any>
#include <cstdint>

#include "core/random15.h"
#include "image/colour_space.h"
#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

Rewrite rewriteOf(const TaskRectangle& r) { return coversImage(r) ? Rewrite::All : Rewrite::Part; }

// --- Hue and Saturation --------------------------------------------------------------------------

struct HslShift {
  float dh, ds, dl;
  // Red, green and blue as fractions of full intensity, shifted in place.
  void operator()(double& r, double& g, double& b) const {
    double h = 0, s = 0, l = 0;
    RGB_to_HSL(r, g, b, &h, &s, &l);
    h += 0.5 * dh;
    if (h < 0)
      h += 1;
    else if (h >= 1)
      h -= 1;
    s += s * ds;
    s = s < 0 ? 0 : s >= 1 ? 1 : s;
    l += l * dl;
    l = l < 0 ? 0 : l >= 1 ? 1 : l;
    HSL_to_RGB(h, s, l, &r, &g, &b);
  }
};

void hueAndSaturation(OperationTask& t, float dh, float ds, float dl) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  const HslShift shift{dh, ds, dl};
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [shift](const std::uint16_t* s, std::uint16_t* o) {
      double red = s[0] / 65535.0, green = s[1] / 65535.0, blue = s[2] / 65535.0;
      shift(red, green, blue);
      o[0] = clampTo16(red * 65535), o[1] = clampTo16(green * 65535), o[2] = clampTo16(blue * 65535);
    });
    return;
  }
  forEachPixel24(t, r, how, [shift](const std::uint8_t* s, std::uint8_t* o) {
    double red = s[0] / 255.0, green = s[1] / 255.0, blue = s[2] / 255.0;
    shift(red, green, blue);
    o[0] = clampTo8(red * 255), o[1] = clampTo8(green * 255), o[2] = clampTo8(blue * 255);
  });
}

// --- Offcolor ------------------------------------------------------------------------------------

// Channel c of every pixel of the rectangle from (x + dx[c], y + dy[c]) of the source, 0 where that
// lies outside the picture. Offsets are added in 64 bits, so no field can overflow them.
template <class T>
void offsetChannels(OperationTask& t, const T* in, T* out, const std::int64_t dx[3], const std::int64_t dy[3]) {
  const TaskRectangle& r = t.task;
  const std::int64_t w = r.width, h = r.height, x1 = r.x1, x2 = r.x2;
  const std::int64_t ox[3] = {dx[0], dx[1], dx[2]}, oy[3] = {dy[0], dy[1], dy[2]};
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    for (int y = first; y <= last; ++y) {
      T* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
      // Channel c reads the source row src[c] shifted by ox[c]; it is inside for the columns
      // from[c] … to[c] (none when its row lies outside the picture).
      const T* src[3];
      std::int64_t from[3], to[3];
      for (int c = 0; c < 3; ++c) {
        const std::int64_t sy = y + oy[c];
        if (sy < 0 || sy >= h) {
          src[c] = nullptr, from[c] = x2 + 1, to[c] = x2;
        } else {
          src[c] = in + static_cast<std::size_t>(sy * w * 3) + c;
          from[c] = std::max(x1, -ox[c]);
          to[c] = std::min(x2, w - 1 - ox[c]);
        }
      }
      // The columns where every channel is inside need no test.
      const std::int64_t allFrom = std::max({from[0], from[1], from[2]});
      const std::int64_t allTo = std::min({to[0], to[1], to[2]});
      auto pixelWithTests = [&](std::int64_t x) {
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = x >= from[c] && x <= to[c] ? src[c][(x + ox[c]) * 3] : T{0};
      };
      if (allFrom > allTo) {
        for (std::int64_t x = x1; x <= x2; ++x) pixelWithTests(x);
        continue;
      }
      for (std::int64_t x = x1; x < allFrom; ++x) pixelWithTests(x);
      const T* red = src[0] + (allFrom + ox[0]) * 3;
      const T* green = src[1] + (allFrom + ox[1]) * 3;
      const T* blue = src[2] + (allFrom + ox[2]) * 3;
      T* o = row + allFrom * 3;
      for (std::int64_t n = allTo - allFrom + 1; n > 0; --n, red += 3, green += 3, blue += 3, o += 3) {
        o[0] = *red, o[1] = *green, o[2] = *blue;
      }
      for (std::int64_t x = allTo + 1; x <= x2; ++x) pixelWithTests(x);
    }
  });
}

void offcolor(OperationTask& t, const RoutineArgs& a) {
  sourceOnly24or48(t);
  const std::int64_t dx[3] = {intArg(a, 0), intArg(a, 2), intArg(a, 4)};
  const std::int64_t dy[3] = {intArg(a, 1), intArg(a, 3), intArg(a, 5)};
  const Rewrite how = rewriteOf(t.task);
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    const std::uint16_t* in = sourceRgb48(t);
    offsetChannels(t, in, writableRgb48(t, how), dx, dy);
  } else {
    const std::uint8_t* in = sourceRgb24(t);
    offsetChannels(t, in, writableRgb24(t, how), dx, dy);
  }
}

// --- Psychedelic ---------------------------------------------------------------------------------

struct Weights {
  float a, b, c;
};

// The mix of one seed: a rotation k of the channels and two random fractions, the third weight what
// is left of 1 after the second.
Weights psychedelicWeights(OperationTask& t, int seed) {
  t.seedRandom(static_cast<std::uint32_t>(seed));
  const int k = t.random.next() % 3;
  Weights w{};
  float* first = k == 0 ? &w.a : k == 1 ? &w.b : &w.c;
  float* second = k == 0 ? &w.b : k == 1 ? &w.c : &w.a;
  float* third = k == 0 ? &w.c : k == 1 ? &w.a : &w.b;
  *first = static_cast<float>(t.randomFraction());
  *second = static_cast<float>(t.randomFraction() * (1.0f - *first));
  *third = 1.0f - *second;
  if (*third < 0) *third = 0;
  return w;
}

void psychedelic(OperationTask& t, int seed) {
  sourceOnly24or48(t);
  const Weights m = psychedelicWeights(t, seed);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  // Bright colours wrap around: the sums keep their low bits.
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [m](const std::uint16_t* s, std::uint16_t* o) {
      const float red = s[0], green = s[1], blue = s[2];
      o[0] = lowBits16(red * m.a + green * m.b + blue * m.c);
      o[1] = lowBits16(red * m.b + green * m.c + blue * m.a);
      o[2] = lowBits16(red * m.c + green * m.a + blue * m.b);
    });
    return;
  }
  forEachPixel24(t, r, how, [m](const std::uint8_t* s, std::uint8_t* o) {
    const float red = s[0], green = s[1], blue = s[2];
    // The sums lie between 0 and twice the largest sample, so the low byte is the int's.
    o[0] = static_cast<std::uint8_t>(static_cast<int>(red * m.a + green * m.b + blue * m.c));
    o[1] = static_cast<std::uint8_t>(static_cast<int>(red * m.b + green * m.c + blue * m.a));
    o[2] = static_cast<std::uint8_t>(static_cast<int>(red * m.c + green * m.a + blue * m.b));
  });
}

// --- Equate Exposure -----------------------------------------------------------------------------

// One pixel of samples up to top (255 or 65535) whose grey level is grey. Each channel is how far
// the pixel's inverted grey lies above it, inverted unless the polarity is set; the monochrome form
// then keeps that picture's grey level in green alone. The polarity means the same at both depths,
// so a 48-bit copy of a picture gives what its 24-bit form gives.
template <class T, class Grey>
void equatePixel(const T* s, T* o, int top, bool monochrome, bool polarity, Grey grey) {
  const int v = top - grey(s[0], s[1], s[2]);
  int c[3];
  for (int k = 0; k < 3; ++k) {
    int d = v - s[k];
    d = d < 0 ? 0 : d > top ? top : d;
    c[k] = polarity ? d : top - d;
  }
  if (!monochrome) {
    o[0] = static_cast<T>(c[0]), o[1] = static_cast<T>(c[1]), o[2] = static_cast<T>(c[2]);
    return;
  }
  o[0] = o[2] = 0;
  o[1] = static_cast<T>(grey(c[0], c[1], c[2]));
}

void equate_exposure(OperationTask& t, int monochrome, int polarity) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  const bool m = monochrome != 0, p = polarity != 0;
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [m, p](const std::uint16_t* s, std::uint16_t* o) {
      equatePixel(s, o, 65535, m, p, [](int red, int green, int blue) { return (11 * red + 16 * green + 5 * blue) >> 5; });
    });
    return;
  }
  forEachPixel24(t, r, how,
                 [m, p](const std::uint8_t* s, std::uint8_t* o) { equatePixel(s, o, 255, m, p, grey8); });
}

// --- Flicker and Pixel Draw ----------------------------------------------------------------------

// The factors of every pixel, drawn in pixel order from the image user's generator when the
// operation was bound, and kept so that a rerun over a changed part redraws it with the same ones.
// The cache holds the generator as it stood before the first draw: a pixel's factors are its draws
// from there, which are the same numbers as a table of w · h × 3 reals would hold, at no memory.
struct FlickerFactors {
  int width = 0, height = 0;
  Random15 start;
  int percent = 0, mix = 0;
  float other = 0;

  int drawsPerPixel() const { return mix != 0 ? 3 : 1; }
};

// The factors of consecutive pixels from a generator that stands at the first of them.
class FactorStream {
 public:
  FactorStream(const FlickerFactors& f, std::uint64_t firstPixel) : random_(f.start), f_(f) {
    random_.discard(firstPixel * static_cast<std::uint64_t>(f.drawsPerPixel()));
    q_ = static_cast<float>(f.percent) / 100.0f;
  }
  void next(float out[3]) {
    const int k = random_.next() % 3;
    if (f_.mix != 0) {
      const float x = static_cast<float>(fraction() * q_);
      const float y = static_cast<float>(fraction() * (q_ - x));
      float z = q_ - y;
      if (z < 0) z = 0;
      const float a = 1.0f - x, b = 1.0f - y, c = 1.0f - z;
      if (k == 0) out[0] = a, out[1] = b, out[2] = c;
      if (k == 1) out[0] = c, out[1] = a, out[2] = b;
      if (k == 2) out[0] = b, out[1] = c, out[2] = a;
      return;
    }
    out[0] = out[1] = out[2] = f_.other;
    out[k] = 1.0f - q_;
  }

 private:
  double fraction() { return (random_.next() & 4095) / 4096.0; }
  Random15 random_;
  const FlickerFactors& f_;
  float q_ = 0;
};

const FlickerFactors& flickerFactors(OperationTask& t, int percent, int mix, float other) {
  std::any& slot = t.caches[0];
  auto* held = std::any_cast<FlickerFactors>(&slot);
  if (held && held->width == t.task.width && held->height == t.task.height) return *held;
  FlickerFactors f;
  f.width = t.task.width;
  f.height = t.task.height;
  f.start = t.random;
  f.percent = percent;
  f.mix = mix;
  f.other = other;
  // The user's generator goes on after the draws of every pixel, as if the table had been filled.
  t.random.discard(static_cast<std::uint64_t>(pixelCount(t)) * static_cast<std::uint64_t>(f.drawsPerPixel()));
  slot = f;
  return *std::any_cast<FlickerFactors>(&slot);
}

// The working keeper becomes 24-bit whatever the source: its other colour planes go (a mask plane
// beside the colour stays), so the target gets the 24-bit result.
void working24(OperationTask& t, Rewrite how) {
  image_keeper& w = *t.working;
  if (w.width() != t.task.width || w.height() != t.task.height) w.sizeTo(t.task.width, t.task.height);
  const bool picture8 = w.raw8() && !w.raw24() && !w.raw48();
  if (how == Rewrite::Part && !w.raw24() && w.hasColourPlane()) {
    // The rows outside the task keep the earlier picture.
    w.only24();
  } else if (picture8) {
    w.setRaw8(nullptr);
  }
  w.setRaw48(nullptr);
}

void flicker(OperationTask& t, int percent, int mix, float other) {
  sourceOnly24or48(t);
  const Depth depth = deepestPlane(*t.currentSource);
  const TaskRectangle rows = wholeRows(t.task);
  const Rewrite how = coversEveryRow(rows) ? Rewrite::All : Rewrite::Part;
  working24(t, how);
  const FlickerFactors& f = flickerFactors(t, percent, mix, other);
  const std::uint8_t* in24 = depth == Depth::Rgb48 ? nullptr : sourceRgb24(t);
  const std::uint16_t* in48 = depth == Depth::Rgb48 ? sourceRgb48(t) : nullptr;
  std::uint8_t* out = writableRgb24(t, how);
  const std::size_t w = static_cast<std::size_t>(rows.width);
  forRows(t, rows.y1, rows.y2, [&f, in24, in48, out, w](int first, int last) {
    const std::size_t begin = static_cast<std::size_t>(first) * w, end = (static_cast<std::size_t>(last) + 1) * w;
    FactorStream factors(f, begin);
    float k[3];
    for (std::size_t i = begin; i < end; ++i) {
      factors.next(k);
      if (in48) {
        for (int c = 0; c < 3; ++c)
          out[3 * i + c] = static_cast<std::uint8_t>((toInt(static_cast<float>(in48[3 * i + c]) * k[c]) >> 8) & 0xff);
      } else {
        for (int c = 0; c < 3; ++c) out[3 * i + c] = lowBits8(static_cast<float>(in24[3 * i + c]) * k[c]);
      }
    }
  });
}

}  // namespace

void installColourMixingRoutines() {
  installRoutine(RoutineId::hueAndSaturation, [](OperationTask& t, const RoutineArgs& a) {
    hueAndSaturation(t, floatArg(a, 0), floatArg(a, 1), floatArg(a, 2));
  });
  installRoutine(RoutineId::offcolor, offcolor);
  installRoutine(RoutineId::psychedelic, [](OperationTask& t, const RoutineArgs& a) { psychedelic(t, intArg(a, 0)); });
  installRoutine(RoutineId::equate_exposure,
                 [](OperationTask& t, const RoutineArgs& a) { equate_exposure(t, intArg(a, 0), intArg(a, 1)); });
  installRoutine(RoutineId::flicker, [](OperationTask& t, const RoutineArgs& a) {
    flicker(t, intArg(a, 0), intArg(a, 1), floatArg(a, 2));
  });
}

}  // namespace k5
