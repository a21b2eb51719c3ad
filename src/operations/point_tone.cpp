// Point tone operations: brightness, contrast, gamma, negation, the two thresholds, solarisation,
// bright solarisation, grey conversion and fading toward grey. Each pixel changes by its own colour
// alone, so at 8 bits a routine maps the palette and copies the indices, and at 24 bits the rule is
// evaluated once per (grey level, channel value) pair or once per channel value into a table that
// the rows then look up.

#include <array>
#include <cmath>
#include <cstdint>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

// Tells the image helpers whether the output is rewritten in full or just in part. It has to
// reflect the area a routine really writes, which is why gamma, which writes whole rows, works out
// its own value.
Rewrite rewriteOf(const TaskRectangle& r) { return coversImage(r) ? Rewrite::All : Rewrite::Part; }

// Adds the same amount, grey level times amount, to all three channels, so dark pixels move little
// and bright ones a lot. With amount 64 and grey 128 the 24-bit branch adds 128 · 64 / 256 = 32,
// and the 48-bit branch adds 128 · 64 = 8192, which is 32 · 256. Results past the top saturate at
// white.
void brighten(OperationTask& t, float amount) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  // After sourceOnly24or48 this is a two-way choice: whatever is not Rgb48 is handled as 24-bit
  // below. contrast, solarize and bright_solarize rely on the same order of calls.
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [amount](const std::uint16_t* s, std::uint16_t* o) {
      const float add = static_cast<float>(greyOfHighBytes(s)) * amount;
      for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(s[c]) + add;
        o[c] = v > 65535.0f ? std::uint16_t{65535} : clampTo16(v);
      }
    });
    return;
  }
  const float k = amount / 256.0f;
  mapByGrey24(t, r, how, greyChannelTable([k](int grey, int c) {
                const float v = static_cast<float>(c) + static_cast<float>(grey) * k;
                return v > 255.0f ? std::uint8_t{255} : clampTo8(v);
              }));
}

// Moves each pixel away from middle grey, or toward it when amount is negative. Grey 128 is the
// pivot and stays put. With amount 64, a pixel of grey 192 gains 64 · 0.25 = 16 in each channel at
// 24 bits, and one of grey 64 loses 16; at 48 bits the same step is 64 · 64 = 4096.
void contrast(OperationTask& t, float amount) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [amount](const std::uint16_t* s, std::uint16_t* o) {
      const float offset = static_cast<float>(greyOfHighBytes(s) - 128) * amount;
      for (int c = 0; c < 3; ++c) o[c] = clampTo16(static_cast<float>(s[c]) + offset);
    });
    return;
  }
  const float k = amount / 256.0f;
  mapByGrey24(t, r, how, greyChannelTable([k](int grey, int c) {
                return clampTo8(static_cast<float>(c) + static_cast<float>(grey - 128) * k);
              }));
}

// 10 · c^(1/g) in the runtime's double arithmetic, as e^(ln c ÷ g).
double gammaCurve(double c, float g) { return 10.0 * std::exp(std::log(c) / static_cast<double>(g)); }

// Maps every channel value through gammaCurve, one value at a time and without regard to the
// pixel's grey. Because of the factor 10, g = 1 is not neutral: it multiplies by ten. With g = 2
// the result is 10 · √c, so 25 becomes about 50 and 100 stays near 100.
void gamma(OperationTask& t, float g) {
  if (g < 0.0f) g = 0.0f;
  if (g > 10.0f) g = 10.0f;
  // gammaCurve divides by g, so zero must not reach it. The negative clamp runs first, so a
  // setting of -3 also ends up as 0.1.
  if (g == 0.0f) g = 0.1f;
  const SampleTable8 table8 = sampleTable8([g](int c) {
    // Zero is answered directly because its logarithm is not finite.
    if (c == 0) return std::uint8_t{0};
    const double v = gammaCurve(c, g);
    return v > 255.0 ? std::uint8_t{255} : clampTo8(v);
  });
  const TaskRectangle& r = t.task;
  // At 24 and 48 bits the curve maps whole rows, every column of the rows y1 to y2; at 8 bits the
  // palette, and the rectangle's indices are copied.
  const TaskRectangle rows = wholeRows(r);
  // The depth has to be known before takeSourceDepth is called, because the rewrite mode passed to
  // it depends on the depth.
  const Depth depth = deepestPlane(*t.currentSource);
  // Deeper pictures are written in whole rows, so only the row range decides. A rectangle of
  // columns 10 to 20 over every row counts as All at 24 bits but as Part at 8 bits.
  const Rewrite how = depth == Depth::Indexed8 ? rewriteOf(r) : coversEveryRow(r) ? Rewrite::All : Rewrite::Part;
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8:
      mapPaletteColours(t, [&table8](int& red, int& green, int& blue) {
        red = table8[static_cast<std::size_t>(red)];
        green = table8[static_cast<std::size_t>(green)];
        blue = table8[static_cast<std::size_t>(blue)];
      });
      copyIndices(t, r);
      return;
    case Depth::Rgb24:
      mapSamples24(t, rows, how, table8);
      return;
    case Depth::Rgb48:
      // The curve of the sample taken as 8-bit (c ÷ 257), scaled back by 257: a 48-bit picture
      // brightens as its 24-bit copy does. The factor 10 on the 16-bit sample itself would put
      // nearly every sample near black.
      mapSamples48(t, rows, how, sampleTable16([g](int c) {
                     if (c == 0) return std::uint16_t{0};
                     // With g = 2 a sample of 6425 is 25 on the 8-bit scale, becomes 50 there, and
                     // returns as about 12850.
                     const double v = 257.0 * gammaCurve(c / 257.0, g);
                     return v > 65535.0 ? std::uint16_t{65535} : clampTo16(v);
                   }));
      return;
  }
}

// Replaces each sample by its distance from the maximum. The mapping is its own inverse, so
// applying it twice gives the first samples back.
void negate(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8:
      mapPaletteColours(t, [](int& red, int& green, int& blue) {
        red = 255 - red;
        green = 255 - green;
        blue = 255 - blue;
      });
      copyIndices(t, r);
      return;
    case Depth::Rgb24:
      mapEachSample24(t, r, how, [](std::uint8_t c) { return static_cast<std::uint8_t>(255 - c); });
      return;
    case Depth::Rgb48:
      mapEachSample48(t, r, how, [](std::uint16_t c) { return static_cast<std::uint16_t>(65535 - c); });
      return;
  }
}

// The corners are inclusive, so a 640 by 480 picture gives 0, 0 to 639, 479. The thresholds use it
// at 8 bits in place of the task's rectangle.
TaskRectangle wholeImage(const OperationTask& t) {
  return TaskRectangle{0, 0, t.task.width - 1, t.task.height - 1, t.task.width, t.task.height};
}

// Turns each pixel black or white by its grey level. The comparison is strict: with level 127,
// grey 127 becomes black and 128 white. A negative level makes everything white, and 255 or more
// everything black. The level is on the 8-bit scale at every depth.
void threshold(OperationTask& t, int level) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8:
      mapPaletteColours(t, [level](int& red, int& green, int& blue) {
        red = green = blue = grey8(red, green, blue) > level ? 255 : 0;
      });
      // A palette entry is shared by all the pixels that use it, so the change cannot be confined
      // to the rectangle and the indices of the whole picture are copied.
      copyIndices(t, wholeImage(t));
      return;
    case Depth::Rgb24:
      mapByGrey24(t, r, how, greyChannelTable([level](int grey, int) {
                    return grey > level ? std::uint8_t{255} : std::uint8_t{0};
                  }));
      return;
    case Depth::Rgb48:
      forEachPixel48(t, r, how, [level](const std::uint16_t* s, std::uint16_t* o) {
        o[0] = o[1] = o[2] = greyOfHighBytes(s) > level ? 65535 : 0;
      });
      return;
  }
}

// Cuts each channel on its own instead of by grey, so up to eight colours remain. With level 127
// the pixel (200, 100, 50) becomes (255, 0, 0).
void threshold_primary(OperationTask& t, int level) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  auto cut = [level](int c) { return c > level ? 255 : 0; };
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8:
      mapPaletteColours(t, [cut](int& red, int& green, int& blue) {
        red = cut(red);
        green = cut(green);
        blue = cut(blue);
      });
      copyIndices(t, wholeImage(t));
      return;
    case Depth::Rgb24:
      mapSamples24(t, r, how, sampleTable8([cut](int c) { return static_cast<std::uint8_t>(cut(c)); }));
      return;
    case Depth::Rgb48:
      // The full 16-bit sample is compared with level · 256. With level 127 the limit is 32512:
      // that sample becomes 0 and 32513 becomes 65535.
      mapSamples48(t, r, how,
                   sampleTable16([level](int c) { return c > level * 256 ? std::uint16_t{65535} : std::uint16_t{0}; }));
      return;
  }
}

// Inverts all three channels of a pixel whose grey is at or below level and leaves brighter pixels
// unchanged. With level 128, a channel value of 30 in a pixel of grey 100 becomes 225. A negative
// level changes nothing, and 255 or more inverts the whole rectangle.
void solarize(OperationTask& t, int level) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [level](const std::uint16_t* s, std::uint16_t* o) {
      const bool invert = greyOfHighBytes(s) <= level;
      for (int c = 0; c < 3; ++c) o[c] = invert ? static_cast<std::uint16_t>(65535 - s[c]) : s[c];
    });
    return;
  }
  mapByGrey24(t, r, how, greyChannelTable([level](int grey, int c) {
                return static_cast<std::uint8_t>(grey <= level ? 255 - c : c);
              }));
}

// Scales a pixel's channels by 1 + k · |128 − grey|, so middle grey stays unchanged and both very
// dark and very bright pixels change most. With strength 1 and grey 64 the factor is 1 + 64 / 128
// = 1.5, and a channel value of 60 becomes 90. A channel at zero stays zero.
void bright_solarize(OperationTask& t, float strength) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  const float k = strength / 128.0f;
  if (takeSourceDepth(t, how) == Depth::Rgb48) {
    forEachPixel48(t, r, how, [k](const std::uint16_t* s, std::uint16_t* o) {
      const int d = std::abs(32768 - grey16(s));
      // Dividing by 256 brings the 16-bit distance to the 8-bit scale for which k is meant: grey
      // 16384 lies 16384 from the middle, which gives 64, just as grey 64 does at 24 bits.
      const float f = k * static_cast<float>(d) / 256.0f;
      for (int c = 0; c < 3; ++c) {
        const float in = static_cast<float>(s[c]);
        const float v = in + in * f;
        o[c] = v > 65535.0f ? std::uint16_t{65535} : lowBits16(v);
      }
    });
    return;
  }
  mapByGrey24(t, r, how, greyChannelTable([k](int grey, int c) {
                const float f = k * static_cast<float>(std::abs(128 - grey));
                const float in = static_cast<float>(c);
                const float v = in + in * f;
                return v > 255.0f ? std::uint8_t{255} : lowBits8(v);
              }));
}

void grayscale(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    // Unlike the other routines, this one changes the indices too: each index is replaced by the
    // grey level of its colour, and the palette becomes a ramp in which entry i is grey i.
    case Depth::Indexed8: {
      const std::uint8_t* palette = sourcePalette(t);
      const std::uint8_t* in = sourceIndices(t);
      std::uint8_t* out = writableIndices(t, how);
      std::array<std::uint8_t, 256> levels;
      // The palette is stored in planes of 256 bytes, so entry i has its red at i, green at 256 +
      // i and blue at 512 + i.
      for (int i = 0; i < 256; ++i)
        levels[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(grey8(palette[i], palette[256 + i], palette[512 + i]));
      const std::size_t w = static_cast<std::size_t>(t.task.width), x1 = static_cast<std::size_t>(r.x1);
      const std::size_t span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
      forRows(t, r.y1, r.y2, [in, out, w, x1, span, levels](int first, int last) {
        for (int y = first; y <= last; ++y) {
          // The full picture width is the row stride, while span covers just the rectangle's
          // columns. With width 640, row 2 and x1 = 10 the first index is at 1290.
          const std::size_t at = static_cast<std::size_t>(y) * w + x1;
          for (std::size_t x = 0; x < span; ++x) out[at + x] = levels[in[at + x]];
        }
      });
      // All 768 palette bytes are written, so the mode is All even when the indices are rewritten
      // in part. The ramp comes last, after the rows have been mapped through levels taken from
      // the source palette.
      std::uint8_t* ramp = writablePalette(t, Rewrite::All);
      for (int i = 0; i < 256; ++i) ramp[i] = ramp[256 + i] = ramp[512 + i] = static_cast<std::uint8_t>(i);
      return;
    }
    case Depth::Rgb24:
      mapByGrey24(t, r, how, greyChannelTable([](int grey, int) { return static_cast<std::uint8_t>(grey); }));
      return;
    case Depth::Rgb48:
      forEachPixel48(t, r, how, [](const std::uint16_t* s, std::uint16_t* o) {
        o[0] = o[1] = o[2] = static_cast<std::uint16_t>(grey16(s));
      });
      return;
  }
}

// Blends each channel with the pixel's grey level: percent 0 keeps the colour and 100 leaves pure
// grey. At 25, a channel of 200 with grey 100 becomes 150 + 25 = 175. Above 100 a channel crosses
// to the other side of grey (150 gives 50 here), and a negative percent strengthens the colour
// (-50 gives 250).
void fade(OperationTask& t, int percent) {
  const float c = static_cast<float>(percent) / 100.0f;
  const float keep = 1.0f - c;
  // Percents from 0 to 100 keep every result between the channel and its grey level; others are
  // brought back into the sample range.
  auto mix = [c, keep](int v, int grey) { return static_cast<float>(v) * keep + static_cast<float>(grey) * c; };
  const TaskRectangle& r = t.task;
  const Rewrite how = rewriteOf(r);
  switch (takeSourceDepth(t, how)) {
    case Depth::Indexed8:
      mapPaletteColours(t, [mix](int& red, int& green, int& blue) {
        // The grey must be taken before the first assignment, because red, green and blue are
        // references that the next lines overwrite.
        const int grey = grey8(red, green, blue);
        red = clampTo8(mix(red, grey));
        green = clampTo8(mix(green, grey));
        blue = clampTo8(mix(blue, grey));
      });
      copyIndices(t, r);
      return;
    case Depth::Rgb24:
      mapByGrey24(t, r, how, greyChannelTable([mix](int grey, int v) { return clampTo8(mix(v, grey)); }));
      return;
    case Depth::Rgb48:
      forEachPixel48(t, r, how, [mix](const std::uint16_t* s, std::uint16_t* o) {
        const int grey = grey16(s);
        for (int k = 0; k < 3; ++k) o[k] = clampTo16(mix(s[k], grey));
      });
      return;
  }
}

}  // namespace

// Ties each routine id to a small adapter that reads the setting from argument 0. Amounts and
// gamma are read as floats, levels and the fade percent as ints, so the reader used here must
// match the type the caller stored.
void installPointToneRoutines() {
  installRoutine(RoutineId::brighten, [](OperationTask& t, const RoutineArgs& a) { brighten(t, floatArg(a, 0)); });
  installRoutine(RoutineId::contrast, [](OperationTask& t, const RoutineArgs& a) { contrast(t, floatArg(a, 0)); });
  installRoutine(RoutineId::gamma, [](OperationTask& t, const RoutineArgs& a) { gamma(t, floatArg(a, 0)); });
  // The argument (the window's "Partial" box) has no meaning for the routine.
  installRoutine(RoutineId::negate, [](OperationTask& t, const RoutineArgs&) { negate(t); });
  installRoutine(RoutineId::threshold, [](OperationTask& t, const RoutineArgs& a) { threshold(t, intArg(a, 0)); });
  installRoutine(RoutineId::threshold_primary,
                 [](OperationTask& t, const RoutineArgs& a) { threshold_primary(t, intArg(a, 0)); });
  installRoutine(RoutineId::solarize, [](OperationTask& t, const RoutineArgs& a) { solarize(t, intArg(a, 0)); });
  installRoutine(RoutineId::bright_solarize,
                 [](OperationTask& t, const RoutineArgs& a) { bright_solarize(t, floatArg(a, 0)); });
  installRoutine(RoutineId::grayscale, [](OperationTask& t, const RoutineArgs&) { grayscale(t); });
  installRoutine(RoutineId::fade, [](OperationTask& t, const RoutineArgs& a) { fade(t, intArg(a, 0)); });
}

}  // namespace k5
