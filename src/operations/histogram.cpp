// Histogram operations: "Equalize" stretches the grey range the image uses to the full sample range,
// "Histogram Equalization" maps every channel through the cumulative histogram of the grey levels.
// Both take their statistics from the whole image, whatever rectangle the run was asked for: each
// band of rows counts into integers of its own and the counts are added afterwards, so the figures
// are exact on any number of cores. The maps themselves then depend on the channel value alone and
// are tables.

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "operations/families.h"
#include "operations/frame.h"

namespace k5 {

namespace {

TaskRectangle wholeImage(const OperationTask& t) {
  return TaskRectangle{0, 0, t.task.width - 1, t.task.height - 1, t.task.width, t.task.height};
}

struct GreyRange {
  int lo = 16581375;  // 255 · 255 · 255: above any grey level
  int hi = 0;
  void take(int grey) {
    lo = std::min(lo, grey);
    hi = std::max(hi, grey);
  }
  void take(const GreyRange& other) {
    lo = std::min(lo, other.lo);
    hi = std::max(hi, other.hi);
  }
};

// The smallest and largest grey level of every pixel, from the samples through greyOf.
template <class T, class GreyOf>
GreyRange greyRange(const OperationTask& t, const T* samples, GreyOf greyOf) {
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  GreyRange all;
  std::mutex merge;
  forRows(t, 0, t.task.height - 1, [&](int first, int last) {
    GreyRange band;
    const T* s = samples + static_cast<std::size_t>(first) * w * 3;
    for (std::size_t i = 0, n = static_cast<std::size_t>(last - first + 1) * w; i < n; ++i, s += 3)
      band.take(greyOf(s));
    std::lock_guard<std::mutex> lock(merge);
    all.take(band);
  });
  return all;
}

int grey24(const std::uint8_t* s) { return grey8(s[0], s[1], s[2]); }

void equalize(OperationTask& t) {
  const TaskRectangle& r = t.task;
  const TaskRectangle whole = wholeImage(t);
  switch (deepestPlane(*t.currentSource)) {
    case Depth::Indexed8: {
      // Over all 256 colours of the palette, used or not; the result is grey.
      takeSourceDepth(t, coversImage(r) ? Rewrite::All : Rewrite::Part);
      const std::uint8_t* p = sourcePalette(t);
      GreyRange range;
      for (int i = 0; i < 256; ++i) range.take(grey8(p[i], p[256 + i], p[512 + i]));
      const float scale = 255.0f / static_cast<float>(range.hi - range.lo + 1);
      mapPaletteColours(t, [&](int& red, int& green, int& blue) {
        const float v = float_min(static_cast<float>(grey8(red, green, blue) - range.lo) * scale, 255.0f);
        red = green = blue = clampTo8(v);
      });
      copyIndices(t, r);
      return;
    }
    case Depth::Rgb24: {
      // Every pixel of the image is stretched, not only the rectangle's.
      takeSourceDepth(t, Rewrite::All);
      const GreyRange range = greyRange(t, sourceRgb24(t), grey24);
      const float scale = 255.0f / static_cast<float>(range.hi - range.lo + 1);
      mapSamples24(t, whole, Rewrite::All, sampleTable8([&](int c) {
                     const float v = static_cast<float>(c - range.lo) * scale;
                     return clampTo8(float_max(float_min(v, 255.0f), 0.0f));
                   }));
      return;
    }
    case Depth::Rgb48: {
      takeSourceDepth(t, Rewrite::All);
      const GreyRange range = greyRange(t, sourceRgb48(t), grey16);
      const float scale = 65535.0f / static_cast<float>(range.hi - range.lo + 1);
      mapSamples48(t, whole, Rewrite::All, sampleTable16([&](int c) {
                     const float v = static_cast<float>(c - range.lo) * scale;
                     return clampTo16(float_max(float_min(v, 65535.0f), 0.0f));
                   }));
      return;
    }
  }
}

using Histogram = std::array<std::uint64_t, 256>;

// The count of every grey level (the high byte of the 16-bit grey for 48-bit pixels).
template <class T, class GreyOf>
Histogram greyHistogram(const OperationTask& t, const T* samples, GreyOf greyOf) {
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  Histogram all{};
  std::mutex merge;
  forRows(t, 0, t.task.height - 1, [&](int first, int last) {
    // Four counts per level, taken in turn, so that a run of one level does not wait on its own
    // last increment.
    std::array<Histogram, 4> band{};
    const T* s = samples + static_cast<std::size_t>(first) * w * 3;
    const std::size_t n = static_cast<std::size_t>(last - first + 1) * w;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, s += 12) {
      ++band[0][static_cast<std::size_t>(greyOf(s))];
      ++band[1][static_cast<std::size_t>(greyOf(s + 3))];
      ++band[2][static_cast<std::size_t>(greyOf(s + 6))];
      ++band[3][static_cast<std::size_t>(greyOf(s + 9))];
    }
    for (; i < n; ++i, s += 3) ++band[0][static_cast<std::size_t>(greyOf(s))];
    std::lock_guard<std::mutex> lock(merge);
    for (std::size_t k = 0; k < 256; ++k) all[k] += band[0][k] + band[1][k] + band[2][k] + band[3][k];
  });
  return all;
}

void histogram_equalization(OperationTask& t, int low, int high) {
  sourceOnly24or48(t);
  const TaskRectangle& r = t.task;
  const Rewrite how = coversImage(r) ? Rewrite::All : Rewrite::Part;
  const bool deep = takeSourceDepth(t, how) == Depth::Rgb48;
  Histogram cumulative = deep ? greyHistogram(t, sourceRgb48(t), [](const std::uint16_t* s) { return grey16(s) >> 8; })
                              : greyHistogram(t, sourceRgb24(t), grey24);
  for (std::size_t k = 1; k < 256; ++k) cumulative[k] += cumulative[k - 1];
  const float n = static_cast<float>(pixelCount(t));
  const float factor = static_cast<float>(static_cast<std::int64_t>(high) - low) / n;
  const float base = static_cast<float>(low);
  // Each channel is looked up in the histogram of the grey levels, not of its own channel. With L and
  // H from 0 to 255 every result lies between them; others are brought back into the sample range.
  auto level = [&](int c) { return static_cast<float>(cumulative[static_cast<std::size_t>(c)]) * factor + base; };
  if (deep)
    mapSamples48(t, r, how, sampleTable16([&](int c) { return clampTo16(level(c >> 8) * 257.0f); }));
  else
    mapSamples24(t, r, how, sampleTable8([&](int c) { return clampTo8(level(c)); }));
}

}  // namespace

void installHistogramRoutines() {
  installRoutine(RoutineId::equalize, [](OperationTask& t, const RoutineArgs&) { equalize(t); });
  installRoutine(RoutineId::histogram_equalization,
                 [](OperationTask& t, const RoutineArgs& a) { histogram_equalization(t, intArg(a, 0), intArg(a, 1)); });
}

}  // namespace k5
