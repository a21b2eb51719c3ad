/*
 * Turns the print window's field texts into bounded numbers and works out its preview and page
 * sizes. Every text reading except the copies count goes through numberAt, which reports how many
 * characters it used; exactReal demands that this be the whole text, while printedReal accepts
 * trailing characters. For the preview, previewPageBox feeds previewImageBox, whose result
 * previewImageRect scales and centres. For the page, printedSize feeds embeddedSize. The functions
 * keep no state, so the order matters only where one result is passed to the next.
 */
#include "publish/print_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace k5 {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The longest decimal real at the start of the text (after blanks): digits with an optional sign,
// point and exponent. Hexadecimal, "inf" and "nan" are not numbers here.
std::optional<double> numberAt(std::string_view text, std::size_t& used) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The sign is consumed by hand and applied at the end because std::from_chars accepts a leading
  // minus but no plus. The parse therefore starts at body, after the sign.
  const std::size_t body = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool digits = i > body;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fraction = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    digits = digits || i > fraction;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const std::size_t exponent = e;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    // An exponent counts only when it has digits. For "2em", i stays before the "e", so the value
    // is 2 with one character used.
    if (e > exponent) i = e;
  }
  double value = 0;
  const char* first = text.data() + body;
  auto [end, error] = std::from_chars(first, text.data() + i, value);
  // An overflowing number such as "1e999" becomes infinite here rather than failing, and both
  // callers then refuse it through their isfinite test.
  if (error == std::errc::result_out_of_range) value = HUGE_VAL;
  else if (error != std::errc() || end != text.data() + i) return std::nullopt;
  used = i;
  return negative ? -value : value;
}

}  // namespace

std::optional<double> exactReal(std::string_view text) {
  text = trimmed(text);
  std::size_t used = 0;
  auto value = numberAt(text, used);
  // Blanks at the end were trimmed beforehand because numberAt skips only leading ones, so "150 "
  // passes while "12x" leaves used at 2 of 3 and fails.
  if (!value || used != text.size() || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> printedReal(std::string_view text) {
  std::size_t used = 0;
  auto value = numberAt(text, used);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

int copiesFrom(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return 1;
  long long n = 0;
  // Capping at 1000000 on each digit keeps a very long digit string from overflowing n, and the
  // cap is still far above kMaxCopies, so the final clamp gives the same result.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (text[i] - '0'), 1000000);
  if (negative) n = -n;
  return static_cast<int>(std::clamp<long long>(n, 1, kMaxCopies));
}

float multiplierFrom(std::string_view text) {
  auto value = printedReal(text);
  return value ? static_cast<float>(*value) : 1.0f;
}

float coverageFrom(std::string_view text) {
  auto value = printedReal(text);
  if (!value) return kDefaultCoverage;
  float c = static_cast<float>(*value);
  // The range is tested after narrowing to float, on the very value that is returned. Zero is
  // refused, so a picture cannot be reduced to nothing by its coverage alone.
  return c > 0.0f && c <= 1.0f ? c : kDefaultCoverage;
}

bool resizeAllowed(std::string_view percentText) {
  auto value = exactReal(percentText);
  return value && *value >= 1.0 && *value <= 1000.0;
}

std::string multiplierText(float multiplier) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(multiplier));
  return text;
}

Resized resizeBy(float multiplier, std::string_view percentText) {
  auto value = exactReal(percentText);
  // A field that is not one number counts as 100 percent, which leaves the factor as it was.
  const float percent = value ? static_cast<float>(*value) : 100.0f;
  Resized r;
  r.multiplier = percent / 100.0f * multiplier;
  r.stored = multiplierText(r.multiplier);
  // The factor's hundredths, cut toward zero; a factor too large for them counts as not near 1.
  const float hundredths = r.multiplier * 100.0f;
  const long long k = std::isfinite(hundredths) && std::fabs(hundredths) < 1e15f ? static_cast<long long>(hundredths) : 1000;
  // Integer division makes a whole band count as near 1: a factor of 1.5 gives 150 / 100 = 1 and
  // disables Reset, while 2.0 gives 2 and 0.5 gives 0, which both enable it.
  r.resetEnabled = k / 100 != 1;
  return r;
}

pf::Size previewPageBox(pf::Size page) {
  const long long pw = page.width, ph = page.height;
  if (pw <= 0 || ph <= 0) return {kPreviewSide, kPreviewSide};
  // The longer side becomes 128 and the other follows in proportion, cut down: a 2480 × 3508 page
  // gives 2480 × 128 / 3508 = 90 by 128. The products are taken in long long so that large pages
  // do not overflow.
  return {static_cast<int>(pw < ph ? pw * kPreviewSide / ph : kPreviewSide),
          static_cast<int>(ph < pw ? ph * kPreviewSide / pw : kPreviewSide)};
}

namespace {

// The float nearest 0.95 lies slightly below it, so a product that would be whole on paper lands
// one lower: a side of 100 gives 94, not 95.
int byCoverage(int side, float coverage) { return static_cast<int>(static_cast<double>(side) * static_cast<double>(coverage)); }

}  // namespace

pf::Size previewImageBox(pf::Size bitmap, pf::Size pageBox, float coverage) {
  const long long bw = bitmap.width, bh = bitmap.height;
  if (bw <= 0 || bh <= 0) return {0, 0};
  // The two axes use different page sides, so the box follows the page's shape as well as the
  // bitmap's. A 400 × 200 bitmap in a 90 × 128 page box gives 90 × 64, then 85 × 60 at a coverage
  // of 0.95.
  const int w = static_cast<int>(bw < bh ? bw * pageBox.width / bh : pageBox.width);
  const int h = static_cast<int>(bh < bw ? bh * pageBox.height / bw : pageBox.height);
  return {byCoverage(w, coverage), byCoverage(h, coverage)};
}

pf::Rect previewImageRect(pf::Size imageBox, float multiplier) {
  // The half is an integer division, so an odd side loses its last pel: 85 gives 42.
  const double halfW = static_cast<double>(imageBox.width / 2) * static_cast<double>(multiplier);
  const double halfH = static_cast<double>(imageBox.height / 2) * static_cast<double>(multiplier);
  const double centre = kPreviewSide / 2;
  // Limiting each corner to ±1e9 keeps the cast within int, and also the later differences, which
  // reach 2e9 at most.
  auto cut = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  // Each corner is cut toward zero by itself and the size is taken from the cut corners. With a
  // width of 85 and a factor of 1.5, x1 is 64 − 63 = 1, x2 is 127 and the width is 126.
  const int x1 = cut(centre - halfW), y1 = cut(centre - halfH), x2 = cut(centre + halfW), y2 = cut(centre + halfH);
  return {x1, y1, x2 - x1, y2 - y1};
}

pf::Size printedSize(pf::Size image, pf::Size page, float coverage) {
  const long long iw = image.width, ih = image.height;
  if (iw <= 0 || ih <= 0 || page.width <= 0 || page.height <= 0) return {0, 0};
  // The square's side is the page's shorter side, so the image fits in either orientation. A 4000
  // × 3000 image on a 2400 × 3600 page becomes 2400 × 1800, then 2279 × 1709 at a coverage of
  // 0.95.
  const long long s = std::min(page.width, page.height);
  const int w = static_cast<int>(iw < ih ? iw * s / ih : s);
  const int h = static_cast<int>(ih < iw ? ih * s / iw : s);
  return {byCoverage(w, coverage), byCoverage(h, coverage)};
}

pf::Size embeddedSize(pf::Size image, pf::Size printed) {
  // The lower bound of 1 keeps a very thin picture from losing an axis when its printed side was
  // cut to 0.
  return {std::max(1, std::min(image.width, printed.width)), std::max(1, std::min(image.height, printed.height))};
}

}  // namespace k5
