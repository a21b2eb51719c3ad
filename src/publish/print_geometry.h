#pragma once
// The print window's arithmetic: the 128 × 128 preview of the page, the preview's size factor with
// "Resize:" and "Reset", the texts of its fields, and the size an image prints at on a page.
//
// The integer divisions are the window's own. The coverage is held in single precision and the
// products with it are taken in double and cut toward zero: 2400 × 0.95 prints 2279 pels.

#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/geometry.h"

namespace k5 {

inline constexpr const char* kPrintMultiplierKey = "printMultiplier";
inline constexpr const char* kPrintCoverageKey = "printCoverageMultiplier";
inline constexpr const char* kPaperSizeKey = "paperSize";
inline constexpr const char* kPaperOrientationKey = "paperOrientation";
inline constexpr const char* kPrinterNameKey = "printerName";
inline constexpr const char* kPrintPdfFileKey = "printPdfFile";
inline constexpr float kDefaultCoverage = 0.95f;
inline constexpr int kPreviewSide = 128;
inline constexpr int kMaxCopies = 100;

// A real number that is the whole text (blanks around it allowed): "150", "0.5", "1e2"; not "12x",
// "", "inf" or "0x10".
std::optional<double> exactReal(std::string_view text);
// The number a text begins with, as a stored setting is read ("1.5abc" is 1.5); none when it begins
// with none.
std::optional<double> printedReal(std::string_view text);

// The copies field: its decimal integer clamped to 1..100; a text without one counts as 1.
int copiesFrom(std::string_view text);
// printMultiplier's text: 1.0 when it holds no number.
float multiplierFrom(std::string_view text);
// printCoverageMultiplier's text: 0.95 when it holds no number or one outside 0 < c <= 1.
float coverageFrom(std::string_view text);
// Whether "Resize:" is enabled for the percent field: a number from 1 to 1000.
bool resizeAllowed(std::string_view percentText);

// "resize": the factor times the percent field (100 when the field is not exactly one number), the
// factor's text as stored, and whether "Reset" is enabled (not while the factor lies from 1.00 up to
// 2.00).
struct Resized {
  float multiplier = 1.0f;
  std::string stored;
  bool resetEnabled = false;
};
Resized resizeBy(float multiplier, std::string_view percentText);
// "%g" of the factor, as the settings store keeps it.
std::string multiplierText(float multiplier);

// The white page box inside the preview: the page's sides brought to at most 128.
pf::Size previewPageBox(pf::Size page);
// The picture's box in the preview, before the size factor: each axis fitted to the page box's own
// side, then taken by the coverage.
pf::Size previewImageBox(pf::Size bitmap, pf::Size pageBox, float coverage);
// Where the picture is drawn: corners centred on the preview's centre, (64 − (w/2) × m, 64 − (h/2)
// × m) to (64 + (w/2) × m, 64 + (h/2) × m).
pf::Rect previewImageRect(pf::Size imageBox, float multiplier);

// The size the image prints at: fitted into the page's largest square, keeping its aspect, taken
// by the coverage. It prints at the page's lower left corner.
pf::Size printedSize(pf::Size image, pf::Size page, float coverage);
// The size the picture goes to the printer at: its own, or its printed size where that is smaller.
pf::Size embeddedSize(pf::Size image, pf::Size printed);

}  // namespace k5
