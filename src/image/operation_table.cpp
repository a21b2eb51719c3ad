#include "image/operation_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace k5 {

namespace {

using R = RoutineId;

// Field declarations.
FieldEntry I(std::string_view name) { return {name, FieldKind::Int}; }
FieldEntry I(std::string_view name, double fallback, FieldRule rule, double lo, double hi) {
  return {name, FieldKind::Int, fallback, rule, lo, hi};
}
FieldEntry Rl(std::string_view name, double fallback = 0) { return {name, FieldKind::Real, fallback}; }
FieldEntry Rl(std::string_view name, double fallback, FieldRule rule, double lo, double hi) {
  return {name, FieldKind::Real, fallback, rule, lo, hi};
}
FieldEntry W(std::string_view name) { return {name, FieldKind::Word}; }

constexpr int kSizes35[] = {3, 5};
constexpr int kSizes357[] = {3, 5, 7};
FieldEntry size35() { return {"size", FieldKind::Int, 3, FieldRule::OneOf, 3, 5, kSizes35}; }
FieldEntry size357() { return {"size", FieldKind::Int, 3, FieldRule::OneOf, 3, 7, kSizes357}; }
FieldEntry variant(int last) { return I("variant", 0, FieldRule::Fallback, 0, last); }
FieldEntry direction() { return I("direction", 0, FieldRule::Advisory, 0, 7); }
FieldEntry flag(std::string_view name) { return I(name, 0, FieldRule::Advisory, 0, 1); }
FieldEntry percent(std::string_view name) { return I(name, 0, FieldRule::Advisory, 0, 100); }
FieldEntry level(std::string_view name) { return I(name, 0, FieldRule::Advisory, 0, 255); }
// The structuring mask of the spatial filters: one of four.
FieldEntry mask() { return I("mask", 0, FieldRule::Clamp, 0, 3); }
// The window of the rank filters and the statistical edge detectors: an unbounded size would be
// only cost, so sizes beyond a 31 × 31 window are refused.
FieldEntry windowSize() { return I("window size", 3, FieldRule::Clamp, 1, 31); }
std::vector<FieldEntry> ints(std::initializer_list<std::string_view> names) {
  std::vector<FieldEntry> v;
  for (auto n : names) v.push_back(I(n));
  return v;
}
std::vector<FieldEntry> numbered(int count) {
  static const char* const kNames[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11",
                                       "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21"};
  std::vector<FieldEntry> v;
  for (int k = 0; k < count && k < 21; ++k) v.push_back(I(kNames[k]));
  return v;
}
// A pattern's fields: the seed first, then the others by number.
std::vector<FieldEntry> pattern(int count) {
  auto v = numbered(count);
  v[0].name = "seed";
  return v;
}

// Building plans.
Plan call(RoutineId id, RoutineArgs args = {}) {
  Plan p;
  p.routine = id;
  p.args = std::move(args);
  return p;
}
Plan convolution(int n, std::vector<int> first, bool absolute = false, std::vector<int> second = {}) {
  Plan p;
  p.kernel.n = n;
  p.kernel.first = std::move(first);
  p.kernel.second = std::move(second);
  p.kernel.absolute = absolute;
  return p;
}
Plan nothing() { return {}; }

RoutineArg real(double v) { return static_cast<float>(v); }
RoutineArg fraction255(int v) { return static_cast<float>(v / 255.0); }
int atLeast(int v, int lo) { return v < lo ? lo : v; }
int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Integer division by 10 of a value that may have been negated (the negation of the smallest int
// does not fit).
int tenth(std::int64_t v) { return static_cast<int>(v / 10); }

RoutineArgs firstInts(const FieldValues& f, int count) {
  RoutineArgs a;
  for (int k = 0; k < count; ++k) a.push_back(f.i(static_cast<std::size_t>(k)));
  return a;
}
RoutineArgs& append(RoutineArgs& a, std::initializer_list<RoutineArg> more) {
  a.insert(a.end(), more);
  return a;
}
RoutineArgs withFractions(const FieldValues& f, int leadingInts, int firstFraction, int lastFraction) {
  RoutineArgs a = firstInts(f, leadingInts);
  for (int k = firstFraction; k <= lastFraction; ++k) a.push_back(fraction255(f.i(static_cast<std::size_t>(k))));
  return a;
}

#define PLAN [](const FieldValues& f, const TaskRectangle& g) -> Plan
#define UNUSED_G (void)g
#define UNUSED_FG (void)f, (void)g

std::vector<OperationEntry> buildTable() {
  using F = Family;
  std::vector<OperationEntry> t;
  auto add = [&](OperationEntry op) { t.push_back(std::move(op)); };

  // Convolutions: the plans set the kernels of the shared convolution step.
  add({"Shatter", "Scatters each pixel over four cells of a 3, 5 or 7 wide window", F::Convolution, BlockForm::Fields,
       {size357(), flag("diagonal")}, false, PLAN {
         UNUSED_G;
         return convolution(f.i(0), kernels::shatter(f.i(0), f.i(1) != 0));
       }});
  add({"Blur", "Blurs with a 3 × 3 or 5 × 5 averaging kernel", F::Convolution, BlockForm::Fields,
       {size35(), variant(3)}, false, PLAN {
         UNUSED_G;
         return convolution(f.i(0), kernels::blur(f.i(0), f.i(1)));
       }});
  add({"Sharpen", "Sharpens with a fixed 3 × 3 kernel", F::Convolution, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kSharpen));
       }});
  add({"Smooth", "Smooths with a fixed 3 × 3 kernel", F::Convolution, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kSmooth));
       }});
  add({"Unblur", "Sharpens with a 3 × 3 or 5 × 5 inverse blur kernel", F::Convolution, BlockForm::Fields,
       {size35(), variant(3)}, true, PLAN {
         UNUSED_G;
         return convolution(f.i(0), kernels::unblur(f.i(0), f.i(1)));
       }});
  add({"Low-Pass Spacial", "Low-pass filter with a weighted centre", F::Convolution, BlockForm::Fields,
       {size35(), I("centre weight"), flag("cross")}, false, PLAN {
         UNUSED_G;
         return convolution(f.i(0), kernels::lowPass(f.i(0), f.i(1), f.i(2) != 0));
       }});
  add({"High-Pass Spacial", "High-pass filter with centre and neighbour weights", F::Convolution, BlockForm::Fields,
       {size35(), I("centre weight"), I("neighbour weight")}, false, PLAN {
         UNUSED_G;
         return convolution(f.i(0), kernels::highPass(f.i(0), f.i(1), f.i(2)));
       }});
  add({"Edge Detect (Difference)", "Edges as the difference to one neighbour", F::Convolution, BlockForm::Fields,
       {size35(), variant(2)}, false, PLAN {
         UNUSED_G;
         int n = f.i(0), v = f.i(1);
         return convolution(n, n == 5 ? kernels::fixed(kernels::kDifference5[v]) : kernels::fixed(kernels::kDifference3[v]),
                            true);
       }});
  add({"Edge Detect (Laplacian)", "Edges by the Laplacian", F::Convolution, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kLaplacian), true);
       }});
  add({"Edge Detect (Sobel)", "Edge strength by the two Sobel kernels", F::Convolution, BlockForm::Fields, {}, false,
       PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kSobel[0]), false, kernels::fixed(kernels::kSobel[1]));
       }});
  add({"Edge Detect (Gradient)", "Edges in one of eight compass directions", F::Convolution, BlockForm::Fields,
       {I("size (not used)"), direction()}, false, PLAN {
         UNUSED_G;
         int d = f.i(1);
         if (d < 0 || d > 7) return nothing();
         return convolution(3, kernels::fixed(kernels::kGradient[d]), true);
       }});
  add({"Edge Detect (Kirsch)", "Edge strength by the two Kirsch kernels", F::Convolution, BlockForm::Fields, {}, false,
       PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kKirsch[0]), false, kernels::fixed(kernels::kKirsch[1]));
       }});
  add({"Edge Detect (Prewitt)", "Edge strength by the two Prewitt kernels", F::Convolution, BlockForm::Fields, {},
       false, PLAN {
         UNUSED_FG;
         return convolution(3, kernels::fixed(kernels::kPrewitt[0]), false, kernels::fixed(kernels::kPrewitt[1]));
       }});
  add({"Emboss (Directional)", "Embosses in one of eight compass directions", F::Convolution, BlockForm::Fields,
       {I("size (not used)"), direction()}, false, PLAN {
         UNUSED_G;
         int d = f.i(1);
         if (d < 0 || d > 7) return nothing();
         return convolution(3, kernels::fixed(kernels::kEmboss[d]));
       }});

  // Neighbourhood filters and morphology.
  add({"Soften", "Soft neighbourhood filter", F::Neighbourhood, BlockForm::Fields, ints({"F1", "F2", "F3"}), false,
       PLAN {
         UNUSED_G;
         return call(R::soften, firstInts(f, 3));
       }});
  add({"Spatial Dilate", "Dilation by a structuring mask", F::Neighbourhood, BlockForm::Fields,
       {mask(), I("threshold"), flag("diagonal")}, false, PLAN {
         UNUSED_G;
         return call(R::spatial_dilate, firstInts(f, 3));
       }});
  add({"Spatial Erode", "Erosion by a structuring mask", F::Neighbourhood, BlockForm::Fields,
       {mask(), I("threshold"), flag("diagonal")}, false, PLAN {
         UNUSED_G;
         return call(R::spatial_erode, firstInts(f, 3));
       }});
  add({"Spatial Crack", "Spatial dilation, then erosion", F::Neighbourhood, BlockForm::Fields,
       {mask(), I("threshold"), flag("diagonal")}, false, PLAN {
         UNUSED_G;
         return call(R::spatial_crack, firstInts(f, 3));
       }});
  add({"Spatial Grasp", "Spatial erosion, then dilation", F::Neighbourhood, BlockForm::Fields,
       {mask(), I("threshold"), flag("diagonal")}, false, PLAN {
         UNUSED_G;
         return call(R::spatial_grasp, firstInts(f, 3));
       }});
  add({"Outline", "Exterior or interior outline", F::Neighbourhood, BlockForm::Fields,
       {I("a"), I("b"), I("c"), flag("exterior")}, false, PLAN {
         UNUSED_G;
         return call(f.i(3) != 0 ? R::exterior_outline : R::interior_outline, firstInts(f, 3));
       }});
  add({"Dilate", "Dilation with a gray threshold", F::Neighbourhood, BlockForm::Fields,
       {level("gray threshold"), Rl("minimum count")}, false, PLAN {
         UNUSED_G;
         return call(R::dilate, {f.i(0), f.r(1)});
       }});
  add({"Erode", "Erosion with a gray threshold", F::Neighbourhood, BlockForm::Fields,
       {level("gray threshold"), Rl("minimum count")}, false, PLAN {
         UNUSED_G;
         return call(R::erode, {f.i(0), f.r(1)});
       }});
  // The window size of the rank filters is one number.
  add({"Minimum", "Darkest colour of a square window", F::Neighbourhood, BlockForm::Digit, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::minimum, {f.i(0)});
       }});
  add({"Maximum", "Brightest colour of a square window", F::Neighbourhood, BlockForm::Digit, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::maximum, {f.i(0)});
       }});
  add({"Median", "Median of a square window", F::Neighbourhood, BlockForm::Digit, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::median, {f.i(0)});
       }});
  add({"Opening", "Maximum, then minimum", F::Neighbourhood, BlockForm::Digit, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::opening, {f.i(0)});
       }});
  add({"Closing", "Minimum, then maximum", F::Neighbourhood, BlockForm::Digit, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::closing, {f.i(0)});
       }});
  add({"Oilyfy", "Most frequent level of a window", F::Neighbourhood, BlockForm::Fields, {I("window size")}, false,
       PLAN {
         UNUSED_G;
         return call(R::oilyfy, {f.i(0)});
       }});
  add({"Oilpaint", "Oil paint (has no effect)", F::Neighbourhood, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::oil_paint);
       }});
  add({"Enhance", "Average of the similar pixels of a 3 × 3 window", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold")}, false, PLAN {
         UNUSED_G;
         return call(R::enhance, {3, f.i(0)});
       }});
  add({"Diffuse", "Average of the differing pixels of a 3 × 3 window", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold")}, false, PLAN {
         UNUSED_G;
         return call(R::diffuse, {3, f.i(0)});
       }});
  add({"Disolve", "Iterated dissolve passes", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold"), I("passes")}, false, PLAN {
         UNUSED_G;
         return call(R::disolve, {f.i(1), f.i(0)});
       }});
  add({"Disolve Blurred", "Iterated blurred dissolve passes", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold"), I("passes"), percent("factor")}, false, PLAN {
         UNUSED_G;
         return call(R::disolve_blur, {f.i(1), f.i(0), real(f.i(2) / 100.0)});
       }});
  add({"Similarity", "Iterated similarity passes", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold"), I("passes")}, false, PLAN {
         UNUSED_G;
         return call(R::similarity, {f.i(1), f.i(0)});
       }});
  add({"Highlight Difference", "Iterated highlight-difference passes", F::Neighbourhood, BlockForm::Fields,
       {percent("threshold"), I("passes")}, false, PLAN {
         UNUSED_G;
         return call(R::highlight_difference, {f.i(1), f.i(0)});
       }});
  add({"Proximity", "Share of set pixels in a small neighbourhood", F::Neighbourhood, BlockForm::Fields, {}, false,
       PLAN {
         UNUSED_FG;
         return call(R::proximity);
       }});
  add({"Emphasis Body", "Sets pixels with more than one set neighbour", F::Neighbourhood, BlockForm::Fields, {}, false,
       PLAN {
         UNUSED_FG;
         return call(R::empasis_body);
       }});
  add({"Motion Blur", "Blur along a direction", F::Neighbourhood, BlockForm::Fields,
       ints({"x offset", "y offset", "source weight", "blur weight", "steps"}), false, PLAN {
         UNUSED_G;
         return call(R::motion_blur, firstInts(f, 5));
       }});
  add({"Streak", "Directional smear", F::Neighbourhood, BlockForm::Fields,
       {I("length"), I("kind", 0, FieldRule::Advisory, 0, 2), Rl("angle"), Rl("percent"), I("F5"), Rl("F6"),
        Rl("rotations"), flag("colour")},
       false, PLAN {
         UNUSED_G;
         int kind = f.i(1);
         return call(f.i(7) != 0 ? R::streak : R::streak_bw,
                     {f.i(0), f.r(2), f.r(3), kind == 0 ? 1 : 0, kind == 1 ? 1 : 0, kind == 2 ? 1 : 0, f.i(4), f.r(5),
                      f.r(6), 0});
       }});
  add({"AntiAlias", "Anti-aliasing to 8-bit gray", F::Neighbourhood, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::antialias);
       }});
  add({"Halo", "Halo effect", F::Neighbourhood, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::halo);
       }});
  add({"Emboss (Classic)", "Classic emboss with range scaling", F::Neighbourhood, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::emboss);
       }});
  add({"Picasso", "Brush strokes of averaged colour", F::Neighbourhood, BlockForm::Fields,
       ints({"cell width", "cell height", "radius"}), false,
       PLAN {
         UNUSED_G;
         return call(R::picasso, firstInts(f, 3));
       }});

  // Statistical edge detectors.
  add({"Edge Detect (Variance)", "Edge strength from the gray variance of a window", F::EdgeStatistics,
       BlockForm::Fields, {windowSize(), Rl("scale", 1)}, false, PLAN {
         UNUSED_G;
         return call(R::variance_edge_detect, {f.i(0), f.r(1)});
       }});
  add({"Edge Detect (Range)", "Edge strength as the gray range of a window", F::EdgeStatistics, BlockForm::Fields,
       {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::range_edge_detect, {f.i(0)});
       }});
  add({"Edge Detect (Ledge)", "Edge strength from opposite pixel pairs of a window", F::EdgeStatistics,
       BlockForm::Fields, {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::ledge_edge_detect, {f.i(0)});
       }});
  add({"Edge Detect (Homogenity)", "Homogeneity edge measure of a window", F::EdgeStatistics, BlockForm::Fields,
       {windowSize()}, false, PLAN {
         UNUSED_G;
         return call(R::homogenity_edge_detect, {f.i(0)});
       }});

  // Tone and colour.
  // Only the top of a channel is clamped, so a negative amount is taken as 0.
  add({"Brightness", "Adds a share of the gray level to every channel", F::ToneAndColour, BlockForm::Fields,
       {percent("percent")}, false, PLAN {
         UNUSED_G;
         return call(R::brighten, {real(atLeast(f.i(0), 0) * 2.55)});
       }});
  add({"Contrast", "Spreads the channels away from middle gray", F::ToneAndColour, BlockForm::Fields,
       {percent("percent")}, false, PLAN {
         UNUSED_G;
         return call(R::contrast, {real(f.i(0) * 2.55)});
       }});
  add({"Gamma Adjustment", "Gamma curve", F::ToneAndColour, BlockForm::Fields,
       {Rl("gamma", 0, FieldRule::Advisory, 0, 4)}, false, PLAN {
         UNUSED_G;
         return call(R::gamma, {f.r(0)});
       }});
  add({"Hue and Saturation", "Shifts hue, saturation and lightness", F::ToneAndColour, BlockForm::Fields,
       {Rl("hue", 0, FieldRule::Advisory, -1, 1), Rl("saturation", 0, FieldRule::Advisory, -1, 1),
        Rl("lightness", 0, FieldRule::Advisory, -1, 1)},
       false, PLAN {
         UNUSED_G;
         return call(R::hueAndSaturation, {f.r(0), f.r(1), f.r(2)});
       }});
  // The window writes the crossover slider times 2.56, which reaches 256 at 100 %: no gray level is
  // above 255, so the level is brought back to 255 (all black). -1 is kept: every pixel is above it
  // and turns white.
  add({"Threshold", "Black or white against a gray level", F::ToneAndColour, BlockForm::Fields,
       {I("level", 0, FieldRule::Clamp, -1, 255), flag("separate channels")}, false, PLAN {
         UNUSED_G;
         return call(f.i(1) == 0 ? R::threshold : R::threshold_primary, {f.i(0)});
       }});
  add({"Solarize", "Inverts pixels up to a gray threshold", F::ToneAndColour, BlockForm::Fields, {level("threshold")},
       false, PLAN {
         UNUSED_G;
         return call(R::solarize, {f.i(0)});
       }});
  add({"Bright Solarize", "Scales the channels by the gray distance from middle gray", F::ToneAndColour,
       BlockForm::Fields, {percent("factor")}, false, PLAN {
         UNUSED_G;
         return call(R::bright_solarize, {real(f.i(0) / 100.0)});
       }});
  add({"Shine", "Shine effect", F::ToneAndColour, BlockForm::Fields, ints({"F1 (not used)", "F2"}), false, PLAN {
         UNUSED_G;
         return call(R::shine, firstInts(f, 2));
       }});
  add({"Equalize", "Stretches the gray range to 0 … 255", F::ToneAndColour, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::equalize);
       }});
  add({"Histogram Equalization", "Gray histogram equalization between two levels", F::ToneAndColour,
       BlockForm::Fields, {level("low"), level("high")}, false, PLAN {
         UNUSED_G;
         return call(R::histogram_equalization, firstInts(f, 2));
       }});
  add({"Equate Exposure", "Combines the channels with the inverted gray level", F::ToneAndColour, BlockForm::Fields,
       {flag("F1"), flag("F2")}, false, PLAN {
         UNUSED_G;
         return call(R::equate_exposure, firstInts(f, 2));
       }});
  add({"Fade", "Mixes each colour with its gray level", F::ToneAndColour, BlockForm::Fields, {percent("percent")},
       false, PLAN {
         UNUSED_G;
         return call(R::fade, {f.i(0)});
       }});
  add({"Psychedelic", "Colour mixing with seeded random weights", F::ToneAndColour, BlockForm::Fields, {I("seed")},
       false, PLAN {
         UNUSED_G;
         return call(R::psychedelic, {f.i(0)});
       }});
  // The window's "Partial" box reaches the routine as its argument; nothing gives it a meaning, so
  // the routine inverts every channel whatever it says.
  add({"Negate", "Inverts every channel", F::ToneAndColour, BlockForm::Fields, {flag("partial")}, false, PLAN {
         UNUSED_G;
         return call(R::negate, {f.i(0)});
       }});
  add({"Grayscale", "Gray levels", F::ToneAndColour, BlockForm::Fields, {}, false, PLAN {
         UNUSED_FG;
         return call(R::grayscale);
       }});
  add({"Offcolor", "Shifts red, green and blue apart", F::ToneAndColour, BlockForm::Fields,
       ints({"red x", "red y", "green x", "green y", "blue x", "blue y"}), false, PLAN {
         UNUSED_G;
         return call(R::offcolor, firstInts(f, 6));
       }});
  add({"Strip Screen", "Line-screen halftone in bands of rows", F::ToneAndColour, BlockForm::Fields,
       {I("band height"), Rl("factor"), flag("polarity"), flag("F4"), level("first red"), level("first green"),
        level("first blue"), level("second red"), level("second green"), level("second blue")},
       false, PLAN {
         UNUSED_G;
         return call(R::band, {f.i(0), f.r(1), f.i(3), f.i(2), f.i(4), f.i(5), f.i(6), f.i(7), f.i(8), f.i(9)});
       }});
  add({"Flicker", "Random per-pixel colour jitter", F::ToneAndColour, BlockForm::Fields, ints({"F1", "F2"}), false,
       PLAN {
         UNUSED_G;
         return call(R::flicker, {f.i(1), f.i(0), 1.0f});
       }});
  add({"Pixel Draw", "Per-pixel drawing", F::ToneAndColour, BlockForm::Fields, ints({"F1"}), false, PLAN {
         UNUSED_G;
         return call(R::flicker, {f.i(0), 0, 0.0f});
       }});

  // Geometry and displacement.
  add({"Mirror", "Flips left to right (1) or top to bottom (0)", F::Geometry, BlockForm::CharFlag, {flag("vertical")},
       false, PLAN {
         UNUSED_G;
         return call(R::mirror, {f.i(0)});
       }});
  add({"Rotate90", "Quarter turn", F::Geometry, BlockForm::CharFlag, {flag("direction")}, false, PLAN {
         UNUSED_G;
         return call(R::rotate90, {f.i(0)});
       }});
  add({"Rotate", "Rotation by an angle (has no effect here; the rotate canvas turns images)", F::Geometry,
       BlockForm::Fields, {Rl("angle")}, false, PLAN {
         UNUSED_G;
         return call(R::rotate, {f.r(0)});
       }});
  add({"Bump", "Radial bump around a centre", F::Geometry, BlockForm::Fields,
       ints({"strength", "centre x", "centre y"}), false, PLAN {
         return call(R::bump, {clampTo(f.i(1), 0, g.width - 1), clampTo(f.i(2), 0, g.height - 1), tenth(f.i(0))});
       }});
  add({"Pinch", "Radial pinch around a centre", F::Geometry, BlockForm::Fields,
       {I("strength"), I("centre x"), I("centre y"), flag("invert")}, false, PLAN {
         std::int64_t strength = f.i(3) != 0 ? -std::int64_t{f.i(0)} : f.i(0);
         return call(R::pinch, {clampTo(f.i(1), 0, g.width - 1), clampTo(f.i(2), 0, g.height - 1), tenth(strength)});
       }});
  add({"Swirl", "Rotation around a centre", F::Geometry, BlockForm::Fields, ints({"amount", "centre x", "centre y"}),
       false, PLAN {
         return call(R::swirl, {clampTo(f.i(1), 0, g.width - 1), clampTo(f.i(2), 0, g.height - 1), f.i(0)});
       }});
  add({"Spiral", "Spiral displacement around a centre", F::Geometry, BlockForm::Fields,
       {I("centre x"), I("centre y"), Rl("F3", 1.0, FieldRule::Clamp, 0, 10), Rl("F4", 1.0, FieldRule::Clamp, 0, 3),
        Rl("F5", 1.0, FieldRule::Advisory, 0, 10), flag("F6")},
       false, PLAN {
         float f5 = f.r(4);
         if (f5 < 0.0f) f5 = 1.0f;
         if (f5 > 10.0f) f5 = 10.0f;
         return call(R::spiral, {clampTo(f.i(0), 0, g.width - 1), clampTo(f.i(1), 0, g.height - 1), f.r(2), f.r(3), f5,
                                 f.i(5) != 0 ? 1 : 0});
       }});
  add({"Bottle Bottom", "Lens displacement", F::Geometry, BlockForm::Fields, {I("F1"), I("strength"), I("variant")},
       false, PLAN {
         UNUSED_G;
         return call(f.i(2) == 0 ? R::bottle : R::bottle2, {real(f.i(1) / 256.0), f.i(0)});
       }});
  add({"Waves", "Wave displacement", F::Geometry, BlockForm::Fields,
       [] {
         auto v = numbered(8);
         v.push_back(Rl("F9"));
         return v;
       }(),
       false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 8);
         a.push_back(f.r(8));
         return call(R::waves, std::move(a));
       }});
  add({"Tiled Distortion", "Random tile displacement", F::Geometry, BlockForm::Fields,
       {I("tile width"), I("tile height"), I("mode", 0, FieldRule::Advisory, 0, 2)}, false, PLAN {
         UNUSED_G;
         int mode = f.i(2);
         return call(R::tile_distort, {f.i(0), f.i(1), 0, mode == 0 ? 1 : 0, mode == 1 ? 1 : 0, mode == 2 ? 1 : 0});
       }});
  add({"Unwrapped Horizon", "Polar unwrapping", F::Geometry, BlockForm::Fields,
       ints({"centre x", "centre y", "scale", "F4", "F5"}), false, PLAN {
         UNUSED_G;
         return call(R::unwraped_horizon, firstInts(f, 5));
       }});
  add({"Laid Print", "Laid-print displacement", F::Geometry, BlockForm::Fields, {flag("F1"), flag("F2")}, false, PLAN {
         UNUSED_G;
         return call(R::laid_print, firstInts(f, 2));
       }});
  add({"Anamorph", "Anamorphic remap around the centre", F::Geometry, BlockForm::Fields, ints({"F1", "F2", "F3", "F4"}),
       false, PLAN {
         UNUSED_G;
         int f2 = f.i(1) == 90 ? 91 : f.i(1);
         return call(R::anamorph, {static_cast<double>(f.i(0)), static_cast<double>(f2), 1, 0, 0, f.i(3), f.i(2), 0});
       }});
  add({"Creep", "Random texture from window samples", F::Geometry, BlockForm::Fields,
       {flag("lighter"), I("window width", 2, FieldRule::Clamp, 2, std::numeric_limits<int>::max()),
        I("window height", 2, FieldRule::Clamp, 2, std::numeric_limits<int>::max())},
       false, PLAN {
         UNUSED_G;
         int ww = atLeast(f.i(1), 2), wh = atLeast(f.i(2), 2);
         return call(R::creep, {ww, wh, ww / 2, wh / 2, static_cast<int>(std::max(ww, wh) * 0.7), f.i(0)});
       }});
  add({"Kool Koi", "Shading by position in cells", F::Geometry, BlockForm::Fields, {I("F1")}, false, PLAN {
         UNUSED_G;
         int cells = f.i(0) / 10 + 1;
         return call(R::kool_koi, {cells, cells});
       }});

  // Alpha effects.
  add({"Glow", "Glow around the alpha shape", F::Alpha, BlockForm::Fields,
       {I("size"), percent("intensity"), flag("F3")}, false, PLAN {
         UNUSED_G;
         return call(R::glow, {f.i(0), real(f.i(1) / 100.0), f.i(2)});
       }});
  add({"Cutout", "Alpha-edge cut-out", F::Alpha, BlockForm::Fields,
       {I("x offset"), I("y offset"), I("softness"), I("F4 (not used)"), I("mode", 0, FieldRule::Advisory, 0, 2)}, false,
       PLAN {
         UNUSED_G;
         return call(R::cutout, firstInts(f, 5));
       }});
  add({"Surround", "Band around the alpha shape", F::Alpha, BlockForm::Fields, numbered(4), false, PLAN {
         UNUSED_G;
         return call(R::surround, firstInts(f, 4));
       }});
  add({"Drop Shadow", "Offset shadow of the alpha shape", F::Alpha, BlockForm::Fields,
       {I("x offset"), I("y offset"), I("softness"), I("F4 (not used)"), I("mode", 0, FieldRule::Advisory, 0, 2)}, false,
       PLAN {
         UNUSED_G;
         return call(R::drop_shadow, firstInts(f, 5));
       }});
  add({"Noise Mask", "Random alpha values", F::Alpha, BlockForm::Fields, {percent("percent")}, false, PLAN {
         UNUSED_G;
         return call(R::noiseMask, {f.i(0)});
       }});

  // Patterns: the first field seeds the pattern's random numbers.
  add({"Stars Pattern", "Stars", F::Pattern, BlockForm::Fields, pattern(9), false, PLAN {
         UNUSED_G;
         return call(R::pattern_stars, firstInts(f, 9));
       }});
  add({"Scales Pattern", "Rows of scale shapes", F::Pattern, BlockForm::Fields, pattern(4), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 4);
         return call(R::pattern_scales, append(a, {10}));
       }});
  add({"Parquet Pattern", "Parquet", F::Pattern, BlockForm::Fields,
       [] {
         auto v = pattern(21);
         for (int k = 17; k <= 19; ++k) v[static_cast<std::size_t>(k)].kind = FieldKind::Real;
         return v;
       }(),
       false, PLAN {
         UNUSED_G;
         // Colour 2's green is a factor like its neighbours (passed unscaled it wrapped the panels' green).
         RoutineArgs a = withFractions(f, 4, 4, 15);
         return call(R::pattern_parquet, append(a, {f.i(16), f.r(17), f.r(18), f.r(19), f.i(20)}));
       }});
  add({"Pulsars Pattern", "Randomly placed pulsars", F::Pattern, BlockForm::Fields, pattern(11), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 5);
         return call(R::pattern_pulsars, append(a, {real(f.i(7) * 2.0 * 3.1415926 / 360), f.i(6), f.i(5), f.i(10), 1,
                                                    f.i(8) != 0 ? f.i(9) : 0}));
       }});
  add({"Radial Stars Pattern", "Randomly placed radial stars", F::Pattern, BlockForm::Fields, pattern(11), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 5);
         return call(R::pattern_radial_stars,
                     append(a, {real(f.i(7) * 2.0 * 3.1415926 / 360), f.i(6), f.i(5), f.i(10), 1, f.i(8), f.i(5) / 5,
                                real(f.i(9) / 100.0 * 0.12 + 0.01)}));
       }});
  add({"Sine Wave Pattern", "Sine waves", F::Pattern, BlockForm::Fields,
       [] {
         auto v = pattern(14);
         v[10] = I("F11", 1, FieldRule::Clamp, 1, std::numeric_limits<int>::max());
         v[11].kind = FieldKind::Real;
         v[12] = I("F13", 1, FieldRule::Clamp, 1, std::numeric_limits<int>::max());
         v[13].kind = FieldKind::Real;
         return v;
       }(),
       false, PLAN {
         UNUSED_G;
         RoutineArgs a = withFractions(f, 7, 7, 9);
         return call(R::pattern_sine_wave, append(a, {atLeast(f.i(10), 1), atLeast(f.i(12), 1), f.r(11), f.r(13)}));
       }});
  add({"Spheres Pattern", "Randomly placed shaded spheres", F::Pattern, BlockForm::Fields, pattern(10), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 9);
         return call(R::pattern_spheres, append(a, {real(f.i(9) / 100.0)}));
       }});
  add({"Strands Pattern", "Strands", F::Pattern, BlockForm::Fields, pattern(7), false, PLAN {
         UNUSED_G;
         return call(R::pattern_strands, withFractions(f, 4, 4, 6));
       }});
  add({"Strings Pattern", "Strings", F::Pattern, BlockForm::Fields, pattern(19), false, PLAN {
         UNUSED_G;
         return call(R::pattern_strings, firstInts(f, 19));
       }});
  add({"Moire Pattern", "Moiré", F::Pattern, BlockForm::Fields, pattern(7), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 4);
         return call(R::pattern_moire, append(a, {f.i(4) / 10, f.i(5) / 10, f.i(6) / 10}));
       }});
  add({"Waves Pattern", "Waves", F::Pattern, BlockForm::Fields, pattern(4), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 4);
         return call(R::pattern_waves, append(a, {0, 0, 0, 0, 0, 0, 0, 0, 0}));
       }});
  add({"Weave Pattern", "Weave", F::Pattern, BlockForm::Fields, pattern(10), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 4);
         a.push_back(1.0f);
         for (int k = 4; k <= 9; ++k) a.push_back(fraction255(f.i(static_cast<std::size_t>(k))));
         return call(R::pattern_weave, append(a, {50}));
       }});
  add({"Loops Pattern", "Randomly placed loops", F::Pattern, BlockForm::Fields, pattern(8), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 6);
         return call(R::pattern_loops, append(a, {real(f.i(7) / 100.0), f.i(6)}));
       }});
  add({"Foil Pattern", "Foil (variants 0 and 1) or cushions (variant 2)", F::Pattern, BlockForm::Fields,
       [] {
         auto v = pattern(11);
         v[4] = I("variant", 0, FieldRule::Advisory, 0, 2);
         return v;
       }(),
       false, PLAN {
         UNUSED_G;
         switch (f.i(4)) {
           case 0: return call(R::pattern_foil, withFractions(f, 4, 5, 7));
           case 1: {
             RoutineArgs a = firstInts(f, 4);
             a.push_back(0.7853981f);
             for (int k = 5; k <= 10; ++k) a.push_back(fraction255(f.i(static_cast<std::size_t>(k))));
             return call(R::pattern_foil2, std::move(a));
           }
           case 2: return call(R::pattern_cushions, withFractions(f, 4, 5, 7));
           default: return nothing();
         }
       }});
  add({"Grid Pattern", "Grid", F::Pattern, BlockForm::Fields, pattern(14), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 8);
         if (f.i(6) > 98) a[6] = 100;
         for (int k = 8; k <= 13; ++k) a.push_back(fraction255(f.i(static_cast<std::size_t>(k))));
         return call(R::pattern_grid, std::move(a));
       }});
  add({"OPC Stars Pattern", "Jittered star grid", F::Pattern, BlockForm::Fields, pattern(7), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 7);
         return call(R::pattern_opc_stars, append(a, {8, 8, 1}));
       }});
  add({"Rods Pattern", "Rods on a cleared image", F::Pattern, BlockForm::Fields, pattern(9), false, PLAN {
         UNUSED_G;
         return call(R::pattern_rods,
                     {f.i(0), f.i(1), f.i(2), f.i(3), f.i(6), f.i(4), f.i(5), 8, 8, f.i(7), f.i(8)});
       }});
  add({"Sand Pattern", "Sand", F::Pattern, BlockForm::Fields, pattern(11), false, PLAN {
         UNUSED_G;
         return call(R::pattern_sand, withFractions(f, 8, 8, 10));
       }});
  add({"Bars Pattern", "Bars, horizontal when the orientation begins with \"H\"", F::Pattern, BlockForm::Fields,
       [] {
         auto v = pattern(9);
         v[4] = W("orientation");
         return v;
       }(),
       false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 4);
         const std::string& orientation = f.w(4);
         a.push_back(f.i(5));
         a.push_back(!orientation.empty() && orientation[0] == 'H' ? 0 : 1);
         for (int k = 6; k <= 8; ++k) a.push_back(fraction255(f.i(static_cast<std::size_t>(k))));
         return call(R::pattern_bars, std::move(a));
       }});
  add({"Double Bars Pattern", "Double bars", F::Pattern, BlockForm::Fields, pattern(7), false, PLAN {
         UNUSED_G;
         return call(R::pattern_double_bars, withFractions(f, 4, 4, 6));
       }});
  add({"Rings Pattern", "Rings", F::Pattern, BlockForm::Fields, pattern(9), false, PLAN {
         UNUSED_G;
         RoutineArgs a = firstInts(f, 9);
         return call(R::pattern_rings, append(a, {0, 0, 0.0f, 100.0f, 0}));
       }});
  return t;
}

#undef PLAN
#undef UNUSED_G
#undef UNUSED_FG

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

template <class T>
T applyRule(T value, bool given, const FieldEntry& field) {
  if (!given) return static_cast<T>(field.fallback);
  switch (field.rule) {
    case FieldRule::Clamp:
      if (value < field.lo) return static_cast<T>(field.lo);
      if (value > field.hi) return static_cast<T>(field.hi);
      return value;
    case FieldRule::Fallback:
      return value < field.lo || value > field.hi ? static_cast<T>(field.fallback) : value;
    case FieldRule::OneOf:
      for (int c : field.choices)
        if (value == static_cast<T>(c)) return value;
      return static_cast<T>(field.fallback);
    default:
      return value;
  }
}

}  // namespace

const std::string& FieldValues::w(std::size_t k) const {
  static const std::string empty;
  return k < values.size() ? values[k].w : empty;
}

const std::vector<OperationEntry>& operationTable() {
  static const std::vector<OperationEntry> table = buildTable();
  return table;
}

const OperationEntry* findOperation(std::string_view name) {
  for (const OperationEntry& op : operationTable())
    if (op.anyCase ? equalNoCase(op.name, name) : op.name == name) return &op;
  return nullptr;
}

FieldValues readFields(const OperationEntry& op, const ArgumentBlock& block) {
  FieldValues out;
  FieldReader reader(block);
  for (const FieldEntry& field : op.fields) {
    FieldValue v;
    switch (op.form) {
      case BlockForm::CharFlag:
        v.i = reader.firstByte() == '1' ? 1 : 0;
        v.given = true;
        break;
      case BlockForm::Digit:
      case BlockForm::Fields:
        if (field.kind == FieldKind::Int) {
          v.given = reader.readInt(v.i);
          v.i = applyRule(v.i, v.given, field);
          v.r = static_cast<float>(v.i);
        } else if (field.kind == FieldKind::Real) {
          v.given = reader.readFloat(v.r);
          v.r = applyRule(v.r, v.given, field);
          v.i = static_cast<int>(std::clamp<double>(v.r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        } else {
          v.given = reader.readWord(v.w);
        }
        break;
    }
    out.values.push_back(std::move(v));
  }
  return out;
}

}  // namespace k5
