/*
 * Keeps the rows that describe each operation's dialog and answers questions about them: where an
 * operation's rows stand, what kind a row is, and which bounds its range text gives.
 * findOperationRow finds the start of a run, operationWalk turns the run into indexes from last to
 * first, and controlRows and hasCanvasRow filter that walk. Range texts go through intBounds or
 * realBounds first and then through resolvedBounds, which needs the size of the image. The
 * functions keep no state, and those that search take the table as an argument, so they work on
 * another table as well.
 */
#include "opwindows/operation_window_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace k5 {

namespace {

// key, kind, id, name, label, text, setting, tag, range
constexpr std::array<OperationRow, 55> kRows{{
    {"brightness", "WIND", 0, nullptr, nullptr, "Brightness", "Brightness", nullptr, nullptr},
    {"brightness", "SLID", 101, "percent", "Percent:", nullptr, "brightnessAmount", "bras", "0 100"},
    {"brightness", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"hueAndSaturation", "WIND", 0, nullptr, nullptr, "Hue and Saturation", "Hue and Saturation", nullptr, nullptr},
    {"hueAndSaturation", "SLID", 101, "hue", "Hue:", nullptr, "hueAndSaturationHue", "hshs", "0 100"},
    {"hueAndSaturation", "SLID", 102, "saturation", "Saturation:", nullptr, "hueAndSaturationSaturation", "hsss",
     "0 100"},
    {"hueAndSaturation", "SLID", 103, "lightness", "Lightness:", nullptr, "hueAndSaturationLightness", "hsls",
     "0 100"},
    {"contrast", "WIND", 0, nullptr, nullptr, "Contrast", "Contrast", nullptr, nullptr},
    {"contrast", "SLID", 101, "percent", "Percent:", nullptr, "contrastAmount", "coas", "0 100"},
    {"contrast", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"enhance", "WIND", 0, nullptr, nullptr, "Enhance Filter", "Enhance", nullptr, nullptr},
    {"enhance", "SLID", 101, "threshold", "Threshold:", nullptr, "enhancePercent", "enps", "0 100"},
    {"enhance", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"equalize", "WIND", 0, nullptr, nullptr, "Equalize Effect", "Equalize", nullptr, nullptr},
    {"equalize", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"gammaAdjustment", "WIND", 0, nullptr, nullptr, "Gamma Adjustment", "Gamma Adjustment", nullptr, nullptr},
    {"gammaAdjustment", "SLID", 101, "amount", "Amount:", nullptr, "gammaAdjustmentAmount", "gmas", "0 40"},
    {"gammaAdjustment", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"grayscale", "WIND", 0, nullptr, nullptr, "Grayscale Effect", "Grayscale", nullptr, nullptr},
    {"grayscale", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    // The two buttons stand crossed, as they always have: the one named "vertical" shows
    // "Horizontal", and scripts and stored settings rely on the pairs as they are.
    {"mirror", "WIND", 0, nullptr, nullptr, "Mirror Effect", "Mirror", nullptr, nullptr},
    {"mirror", "RADI", 101, "vertical", "Base:", "Horizontal", "mirrorHorizontal", "mrhs", nullptr},
    {"mirror", "RADI", 102, "horizontal", nullptr, "Vertical", "mirrorVertical", "mrvs", nullptr},
    {"mirror", "  20", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"negate", "WIND", 0, nullptr, nullptr, "Negate/Inverse Effect", "Negate", nullptr, nullptr},
    {"negate", "ENTR", 101, nullptr, "Base:", nullptr, "negateBase", "nebs", "0 255"},
    {"negate", "CHEC", 102, nullptr, nullptr, "Partial", "negatePartial", "neps", nullptr},
    {"negate", "  20", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"inverse", "WIND", 0, nullptr, nullptr, "Inverse Effect", "Negate", nullptr, nullptr},
    {"inverse", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"histogramEqualization", "WIND", 0, nullptr, nullptr, "Histogram Equalization", "Histogram Equalization",
     nullptr, nullptr},
    {"histogramEqualization", "ENTR", 101, "low", "Low:", nullptr, "histogramEqualizationLow", "hels", "0 255"},
    {"histogramEqualization", "ENTR", 102, "high", "High:", nullptr, "histogramEqualizationHigh", "hehs", "0 255"},
    {"histogramEqualization", "  20", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"rotate", "WIND", 0, nullptr, nullptr, "Rotate Effect", "Rotate", nullptr, nullptr},
    {"rotate", "_ROT", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"combineChannels", "WIND", 0, nullptr, nullptr, "Combine Color Channels", "Combine", nullptr, nullptr},
    {"combineChannels", "_MER", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"splitChannels", "WIND", 0, nullptr, nullptr, "Split Color Channels", "Split", nullptr, nullptr},
    {"splitChannels", "_SEP", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"cropper", "WIND", 0, nullptr, nullptr, "Cropper", "Cropper", nullptr, nullptr},
    {"cropper", "_CRO", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"merger", "WIND", 0, nullptr, nullptr, "Merger", "Merger", nullptr, nullptr},
    {"merger", "_MGR", 101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"sharpen", "WIND", 0, nullptr, nullptr, "Sharpen Filter", "Sharpen", nullptr, nullptr},
    {"sharpen", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"smooth", "WIND", 0, nullptr, nullptr, "Smooth Filter", "Smooth", nullptr, nullptr},
    {"smooth", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"soften", "WIND", 0, nullptr, nullptr, "Soften Filter", "Soften", nullptr, nullptr},
    {"soften", "  60", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"threshold", "WIND", 0, nullptr, nullptr, "Threshold Filter", "Threshold", nullptr, nullptr},
    {"threshold", "SLID", 101, "crossOver", "Crossover:", nullptr, "thresholdAmount", "thas", "0 100"},
    {"threshold", "CHEC", 102, "separateChannels", nullptr, "Separate Channels", "thresholdPrimary", "thps", nullptr},
    {"threshold", "  20", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {},
}};

// The end row has a null key, from which no string_view may be made, so the pointer is tested
// first.
bool sameKey(const OperationRow& row, std::string_view key) { return row.key && std::string_view(row.key) == key; }

// Leading blanks, then a number that from_chars takes; the rest of the text is returned.
template <class T>
std::optional<T> leadingNumber(std::string_view& text) {
  // Counted in an index and not cut from the text at once, so a failed read leaves the caller's
  // text as it was.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // from_chars takes a minus sign but refuses a plus, so the plus is stepped over here.
  if (i < text.size() && text[i] == '+') ++i;
  T value{};
  auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  // A number too large for T is an error to from_chars as well, and so counts as no number.
  if (error != std::errc()) return std::nullopt;
  // The text now begins right behind the number, where boundsOf looks for the blank between its
  // two numbers.
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// Reads "lo hi" in two steps: from "0 255" the first leaves " 255", whose leading blank is
// required, and the second gives 255. A list such as "a|b|c" fails at the first number, and "5"
// fails because nothing follows it. Read as long, "0.5 1" stops at the point and gives none. Text
// behind the second number is ignored.
template <class Bounds, class T>
std::optional<Bounds> boundsOf(const char* range) {
  if (!range) return std::nullopt;
  std::string_view text(range);
  auto lo = leadingNumber<T>(text);
  if (!lo || text.empty() || text.front() != ' ') return std::nullopt;
  auto hi = leadingNumber<T>(text);
  if (!hi) return std::nullopt;
  return Bounds{*lo, *hi};
}

}  // namespace

// The span refers to a constant array that lasts for the whole run, so pointers to its rows may be
// kept.
OperationRows operationWindowTable() { return OperationRows(kRows); }

bool isEndRow(const OperationRow& row) { return row.key == nullptr; }

// The search ends at the end row or at the end of the span. In a span without an end row a missing
// key gives table.size(), so a caller has to check the index before using it.
std::size_t findOperationRow(std::string_view key, OperationRows table) {
  std::size_t i = 0;
  for (; i < table.size() && !isEndRow(table[i]); ++i)
    if (sameKey(table[i], key)) return i;
  return i;
}

// For "brightness", rows 0 to 2 of the window's table, the walk is 2, 1, 0: the space, the slider,
// the "WIND" row.
std::vector<std::size_t> operationWalk(std::string_view key, OperationRows table) {
  std::vector<std::size_t> walk;
  std::size_t first = findOperationRow(key, table);
  if (first >= table.size() || isEndRow(table[first])) return walk;
  // Only the unbroken run counts. Rows with the same key further down, behind another operation,
  // are not reached.
  std::size_t last = first;
  while (last + 1 < table.size() && sameKey(table[last + 1], key)) ++last;
  // From the last row back towards the start, while the key holds; the first row stops it.
  for (std::size_t i = last + 1; i-- > 0;) {
    // The loop starts one past the last row and lowers i after testing it, so it can visit index 0
    // and stop without the unsigned index wrapping.
    if (!sameKey(table[i], key)) break;
    walk.push_back(i);
  }
  return walk;
}

// A null kind, as in the end row, matches no kind.
bool kindIs(const OperationRow& row, std::string_view kind) { return row.kind && std::string_view(row.kind) == kind; }

bool isControlRow(const OperationRow& row) {
  for (const char* k : {"CHEC", "RADI", "ENTR", "ENT2", "ENTF", "SLID", "COMB", "SPIN"})
    if (kindIs(row, k)) return true;
  return false;
}

bool isEntryRow(const OperationRow& row) { return kindIs(row, "ENTR") || kindIs(row, "ENT2") || kindIs(row, "ENTF"); }

bool isCanvasRow(const OperationRow& row) {
  for (const char* k : {"_DIO", "_DIR", "_SEP", "_MER", "_CRO", "_MGR", "_ROT"})
    if (kindIs(row, k)) return true;
  return false;
}

// "  60" gives 60. A kind that starts with a blank but holds no number is still a space, of 0
// pixels, and not an absent one.
std::optional<int> spaceOf(const OperationRow& row) {
  if (!row.kind || row.kind[0] != ' ') return std::nullopt;
  std::string_view text(row.kind);
  auto n = leadingNumber<int>(text);
  return n.value_or(0);
}

bool hasCanvasRow(std::string_view key, OperationRows table) {
  for (std::size_t i : operationWalk(key, table))
    if (isCanvasRow(table[i])) return true;
  return false;
}

// Spaces, canvases and the "WIND" row take no number. For "threshold" the walk meets the check box
// before the slider, so "separateChannels" is control 0 and "crossOver" control 1, the reverse of
// the table's order.
std::vector<std::size_t> controlRows(std::string_view key, OperationRows table) {
  std::vector<std::size_t> rows;
  for (std::size_t i : operationWalk(key, table))
    if (isControlRow(table[i])) rows.push_back(i);
  return rows;
}

std::optional<IntBounds> intBounds(const char* range) { return boundsOf<IntBounds, long>(range); }
std::optional<RealBounds> realBounds(const char* range) { return boundsOf<RealBounds, double>(range); }

// For an image of 301 by 200 the halves are 150 and 100, so -885 gives 100 and -886 gives 150.
long upperBoundFor(long hi, int width, int height) {
  const long w = width, h = height;
  switch (hi) {
    case -881: return w;
    case -882: return h;
    case -883: return std::min(w, h);
    case -884: return std::max(w, h);
    case -885: return std::min(w / 2, h / 2);
    case -886: return std::max(w / 2, h / 2);
    default: return hi;
  }
}

// A code has to match exactly; -881.5 is an ordinary bound. A match goes through the integer
// version, so half of 301 is 150.0 here too, and not 150.5.
double upperBoundFor(double hi, int width, int height) {
  for (long code = -886; code <= -881; ++code)
    if (hi == static_cast<double>(code)) return static_cast<double>(upperBoundFor(code, width, height));
  return hi;
}

// The code is replaced before the comparison; the other way round a negative code would lie below
// most lower bounds and be lost. Bounds of 1 and -885 on an image one pixel wide give an upper
// bound of 0, which is raised to 1. Only the upper bound is looked up as a code; the lower one is
// taken as it stands.
IntBounds resolvedBounds(IntBounds b, int width, int height) {
  b.hi = upperBoundFor(b.hi, width, height);
  if (b.hi < b.lo) b.hi = b.lo;
  return b;
}

// The same steps in reals: look up the code, then raise the upper bound if it lies below the lower
// one.
RealBounds resolvedBounds(RealBounds b, int width, int height) {
  b.hi = upperBoundFor(b.hi, width, height);
  if (b.hi < b.lo) b.hi = b.lo;
  return b;
}

}  // namespace k5
