/*
 * Turns what was typed as one side's pixels or percent into a limited number and recomputes the
 * other text from it. A signed entry is first worked out from the remembered value and written
 * back as a plain number, so signed and plain entries share the parsing, limits and conversion
 * that follow. The state is in the RescaleAxis passed in, whose strings are both input and output.
 */
#include "opwindows/rescale_fields.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace k5 {

namespace {

bool endsWithPercent(const std::string& text) { return !text.empty() && text.back() == '%'; }

// A real as "%f" reads one, or nothing ("nan" is no number here; the infinities are held by the
// clamps that follow).
bool realIn(const std::string& text, float& value) {
  float v = 0;
  if (std::sscanf(text.c_str(), "%f", &v) != 1 || std::isnan(v)) return false;
  value = v;
  return true;
}

std::string decimal(long long v) { return std::to_string(v); }

long long clampToInt(long long v) {
  return std::min<long long>(std::max<long long>(v, std::numeric_limits<int>::min()), std::numeric_limits<int>::max());
}

}  // namespace

std::string percentText(float value) {
  // Relative entries can go far past the clamps before the clamps apply.
  if (std::isnan(value)) value = 0;
  // Keeps the cast to int below defined: both limits fit in an int, which ends near 2.147e9.
  value = std::clamp(value, -2.0e9f, 2.0e9f);
  const int whole = static_cast<int>(value);
  const int tenth = static_cast<int>((value - static_cast<float>(whole)) * 10.0f);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", whole, tenth);
  return text;
}

int pixelsIn(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return 0;
  return static_cast<int>(clampToInt(v));
}

void fillEmptyPixels(RescaleAxis& axis, int imageSize) {
  if (!axis.pixels.empty()) return;
  float percent = 0;
  if (!realIn(axis.percent, percent)) {
    axis.percent = "100.0";
    realIn(axis.percent, percent);
  }
  axis.pixels = decimal(static_cast<long long>(static_cast<double>(percent) / 100.0 * imageSize));
  // The base for a relative entry is the full image side, not the number just filled in: at 50
  // percent of 640 the field shows 320, yet "+10" then gives 650.
  axis.rememberedPixels = imageSize;
}

void pixelsLeft(RescaleAxis& axis, int imageSize) {
  const std::string& text = axis.pixels;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    // With 200 remembered, "-5" gives 195 and "-5%" gives 190; a sign alone counts as 0 and gives
    // 200 back. long long keeps the sum of two ints from overflowing.
    const long long r = axis.rememberedPixels, n = pixelsIn(text.substr(1));
    long long value;
    if (text[0] == '-')
      value = endsWithPercent(text) ? static_cast<long long>(r - r / 100.0 * n) : r - n;
    else
      value = endsWithPercent(text) ? static_cast<long long>(r / 100.0 * n + r) : r + n;
    axis.pixels = decimal(value);
  }
  int v = pixelsIn(axis.pixels);
  v = v < 1 ? 1 : v > 30000 ? 30000 : v;
  axis.pixels = decimal(v);
  axis.rememberedPixels = pixelsIn(axis.pixels);
  // A side without pixels has no share to show.
  if (imageSize != 0) axis.percent = percentText(static_cast<float>(v * 100.0 / imageSize));
}

void percentLeft(RescaleAxis& axis, int imageSize) {
  const std::string& text = axis.percent;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const float p = axis.rememberedPercent;
    float n = 0;
    realIn(text.substr(1), n);
    float value;
    if (text[0] == '-')
      value = endsWithPercent(text) ? p - p / 100 * n : p - n;
    else
      value = endsWithPercent(text) ? p / 100 * n + p : p + n;
    axis.percent = percentText(value);
  }
  float v = 0;
  if (!realIn(axis.percent, v)) v = 0.0f;
  v = v < 0.01f ? 0.01f : v > 10000.0f ? 10000.0f : v;
  axis.percent = percentText(v);
  float shown = 0;
  realIn(axis.percent, shown);
  axis.rememberedPercent = shown;
  // Worked from v, not from the shortened text: 12.75 on 2010 pixels shows "12.7" but gives 256,
  // where 12.7 would give 255.
  axis.pixels = decimal(static_cast<long long>(imageSize * (static_cast<double>(v) / 100.0)));
}

}  // namespace k5
