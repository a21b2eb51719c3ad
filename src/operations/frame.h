#pragma once
// The frame every operation routine is written in.
//
// A routine (routines.h) reads the task's current source and writes its working keeper over the
// task's rectangle (x1..x2, y1..y2 inclusive, row 0 at the bottom, pixel (x, y) at index y·w + x).
// Everything outside the rectangle keeps what the previous run left there. A routine is written in
// four steps, each with its helpers here:
//
//   1. Source conversions a family asks for (sourceOnly24or48 and the like): they change the
//      source image itself; the engine hands the new depth to the bound source when it delivers.
//   2. The depth choice (takeSourceDepth): the working keeper takes the depth of the source's
//      deepest colour plane, and the routine runs its loop for that depth.
//   3. The loops: the per-pixel rule written once, plainly, and run over bands of rows on the
//      task's cores (forRows, forEachPixel). Bands never share an output row, so the result is the
//      same bytes for every number of cores. Statistics over the image are integer counts per band,
//      added up afterwards, so they are exact too.
//   4. The result rectangle (OperationTask::result): left alone unless the geometry changes
//      (mirroredRectangle, turnedImage, enlargedBy, widenedTo).
//
// 8-bit images and point operations: a routine whose result depends on each pixel's colour alone
// maps the 256 colours of the source's palette into the working keeper's palette and copies the
// rectangle's indices (mapPaletteColours, copyIndices).
//
// Planes: writable* makes a working plane the task's own before it is written (a plane shared with
// the source or the target is copied first), or, when the routine rewrites every sample, replaces a
// shared plane by a fresh one without copying it. Every plane is checked to hold w·h pixels; one
// that cannot be had throws std::bad_alloc, which ends the task with "operation failed: not enough
// memory". A source without any colour plane throws NothingToCompute.
//
// Numbers: single-precision reals wherever a factor is stored; real to int truncates toward zero
// (toInt saturates instead of overflowing); a result stored without a clamp keeps its low bits.
// The files of k5_operations are built with -ffp-contract=off and without fast-math, so a*b+c is
// never fused and the bytes are the same on every build.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/image_keeper.h"
#include "operations/routines.h"

namespace k5 {

// The colour depths a routine has loops for.
enum class Depth { Indexed8, Rgb24, Rgb48 };

// Whether the routine rewrites every sample of a working plane (the old samples need not be kept)
// or only some of them.
enum class Rewrite { Part, All };

// --- Arguments -----------------------------------------------------------------------------------

// Argument k of a routine, converted to the type asked for; 0 when the table passed fewer.
int intArg(const RoutineArgs& args, std::size_t k);
float floatArg(const RoutineArgs& args, std::size_t k);
double doubleArg(const RoutineArgs& args, std::size_t k);

// --- Step 1: source conversions -------------------------------------------------------------------

// image_keeper::only24or48 on the current source: an 8-bit source becomes 24-bit.
void sourceOnly24or48(OperationTask& t);
// image_keeper::only24 on the current source: 8-bit and 48-bit sources become 24-bit.
void sourceOnly24(OperationTask& t);
// image_keeper::only8gs on the current source or on the working keeper: 8-bit grey.
void sourceOnly8gs(OperationTask& t);
void workingOnly8gs(OperationTask& t);

// --- Step 2: the depth choice ---------------------------------------------------------------------

// The depth of a keeper's deepest colour plane (raw48, else raw24, else raw8). Throws
// NothingToCompute for a keeper without colour.
Depth deepestPlane(const image_keeper& k);

// Gives the working keeper the depth of the source's deepest colour plane and returns it: the depth
// whose loop the routine runs. At 24 and 48 bits the working keeper keeps exactly that colour plane
// (beside a mask plane raw8 it may have); at 8 bits raw8 with a palette. The working keeper's pixels
// are converted (image_keeper::only8, only24, only48) so that those outside the rectangle survive.
// With Rewrite::All nothing would survive: the other colour planes are dropped instead of converted
// and the routine's writable* calls make the new ones.
Depth takeSourceDepth(OperationTask& t, Rewrite how = Rewrite::Part);

// --- Planes ---------------------------------------------------------------------------------------

std::size_t pixelCount(const OperationTask& t);  // task.width × task.height

// The current source's planes, each checked to hold the task's w·h pixels (palette: 768 bytes).
const std::uint8_t* sourceIndices(const OperationTask& t);
const std::uint8_t* sourcePalette(const OperationTask& t);
const std::uint8_t* sourceRgb24(const OperationTask& t);
const std::uint16_t* sourceRgb48(const OperationTask& t);

// The working keeper's planes, made this task's own for writing. With Rewrite::All the caller writes
// every sample; a missing, short or shared plane is then replaced by a fresh one, not copied.
std::uint8_t* writableIndices(OperationTask& t, Rewrite how);
std::uint8_t* writablePalette(OperationTask& t, Rewrite how);
std::uint8_t* writableRgb24(OperationTask& t, Rewrite how);
std::uint16_t* writableRgb48(OperationTask& t, Rewrite how);

// The per-pixel planes beside the colour that move with the pixels in the geometry routines: the
// mask plane (raw8 beside raw24 or raw48) and the two opacity planes. A working plane the source has
// but the working keeper lacks starts as a copy of the source's.
struct PixelPlanes8 {
  const std::uint8_t* from = nullptr;
  std::uint8_t* to = nullptr;
};
struct PixelPlanes16 {
  const std::uint16_t* from = nullptr;
  std::uint16_t* to = nullptr;
};
std::vector<PixelPlanes8> companionPlanes8(OperationTask& t, Rewrite how);
std::vector<PixelPlanes16> companionPlanes16(OperationTask& t, Rewrite how);

// --- Grey levels ----------------------------------------------------------------------------------

// gray = (11·R + 16·G + 5·B) >> 5 on 8-bit samples.
inline int grey8(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }
// The same on the high bytes of 16-bit samples (the rule for 48-bit pixels unless a Part says else).
inline int greyOfHighBytes(const std::uint16_t* rgb) { return grey8(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8); }
// The same on the full 16-bit samples, 0 … 65535.
inline int grey16(const std::uint16_t* rgb) { return (11 * rgb[0] + 16 * rgb[1] + 5 * rgb[2]) >> 5; }

// --- Numbers --------------------------------------------------------------------------------------

// Truncation toward zero that saturates at the int range (NaN gives 0), so that no field value can
// make a conversion undefined.
// Inline, since the pixel loops call it for every sample.
inline int toInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
// Truncated and clamped to the sample range.
inline std::uint8_t clampTo8(double v) {
  int i = toInt(v);
  return static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}
inline std::uint16_t clampTo16(double v) {
  int i = toInt(v);
  return static_cast<std::uint16_t>(i < 0 ? 0 : i > 65535 ? 65535 : i);
}
// Truncated, keeping the low 8 or 16 bits (a result stored without a clamp).
inline std::uint8_t lowBits8(double v) { return static_cast<std::uint8_t>(static_cast<unsigned>(toInt(v)) & 0xffu); }
inline std::uint16_t lowBits16(double v) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(toInt(v)) & 0xffffu);
}

// --- Step 3: loops --------------------------------------------------------------------------------

bool coversImage(const TaskRectangle& r);     // the rectangle is the whole image
bool coversEveryRow(const TaskRectangle& r);  // the rectangle spans every row
// The rows y1..y2 of the rectangle with every column (routines that work on whole rows).
TaskRectangle wholeRows(const TaskRectangle& r);

// Calls body(first, last) for bands of the rows y1..y2 on the task's cores and returns when all
// are done. The bands must be independent: each writes only its own rows.
void forRows(const OperationTask& t, int y1, int y2, const std::function<void(int first, int last)>& body);

// fn(in, out) for every pixel of the rectangle, three samples each, source to working keeper, on
// the task's cores. The working plane is made writable as `how` says.
template <class Fn>
void forEachPixel24(OperationTask& t, const TaskRectangle& r, Rewrite how, Fn fn) {
  const std::uint8_t* in = sourceRgb24(t);
  std::uint8_t* out = writableRgb24(t, how);
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  const std::size_t x1 = static_cast<std::size_t>(r.x1), span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    // Locals of the loop's own: a store of a byte may alias anything in memory, the closure too.
    const std::uint8_t* const from = in;
    std::uint8_t* const to = out;
    const std::size_t rowLength = w, left = x1, count = span;
    const Fn rule = fn;
    for (int y = first; y <= last; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * rowLength + left) * 3;
      const std::uint8_t* s = from + at;
      std::uint8_t* o = to + at;
      for (std::size_t x = 0; x < count; ++x, s += 3, o += 3) rule(s, o);
    }
  });
}
template <class Fn>
void forEachPixel48(OperationTask& t, const TaskRectangle& r, Rewrite how, Fn fn) {
  const std::uint16_t* in = sourceRgb48(t);
  std::uint16_t* out = writableRgb48(t, how);
  const std::size_t w = static_cast<std::size_t>(t.task.width);
  const std::size_t x1 = static_cast<std::size_t>(r.x1), span = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    // Locals of the loop's own: a store of a byte may alias anything in memory, the closure too.
    const std::uint16_t* const from = in;
    std::uint16_t* const to = out;
    const std::size_t rowLength = w, left = x1, count = span;
    const Fn rule = fn;
    for (int y = first; y <= last; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * rowLength + left) * 3;
      const std::uint16_t* s = from + at;
      std::uint16_t* o = to + at;
      for (std::size_t x = 0; x < count; ++x, s += 3, o += 3) rule(s, o);
    }
  });
}

// rule(c) for every sample c of the rectangle, source to working keeper. A rule of plain arithmetic
// is vectorised.
template <class T, class Rule>
void mapEachSample(const T* in, T* out, const OperationTask& t, const TaskRectangle& r, Rule rule) {
  const std::size_t w = static_cast<std::size_t>(t.task.width), x1 = static_cast<std::size_t>(r.x1);
  const std::size_t span = static_cast<std::size_t>(r.x2 - r.x1 + 1) * 3;
  forRows(t, r.y1, r.y2, [=](int first, int last) {
    // Locals of the loop's own: a store of a byte may alias anything in memory, the closure too.
    const T* const from = in;
    T* const to = out;
    const std::size_t rowLength = w, left = x1, count = span;
    const Rule map = rule;
    for (int y = first; y <= last; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * rowLength + left) * 3;
      const T* __restrict s = from + at;
      T* __restrict o = to + at;
      for (std::size_t i = 0; i < count; ++i) o[i] = map(s[i]);
    }
  });
}
template <class Rule>
void mapEachSample24(OperationTask& t, const TaskRectangle& r, Rewrite how, Rule rule) {
  const std::uint8_t* in = sourceRgb24(t);
  mapEachSample(in, writableRgb24(t, how), t, r, rule);
}
template <class Rule>
void mapEachSample48(OperationTask& t, const TaskRectangle& r, Rewrite how, Rule rule) {
  const std::uint16_t* in = sourceRgb48(t);
  mapEachSample(in, writableRgb48(t, how), t, r, rule);
}

// A map of each 8-bit sample on its own: table[c] for every sample of the rectangle.
using SampleTable8 = std::vector<std::uint8_t>;    // 256 entries
using SampleTable16 = std::vector<std::uint16_t>;  // 65536 entries
SampleTable8 sampleTable8(const std::function<std::uint8_t(int c)>& rule);
SampleTable16 sampleTable16(const std::function<std::uint16_t(int c)>& rule);
void mapSamples24(OperationTask& t, const TaskRectangle& r, Rewrite how, const SampleTable8& table);
void mapSamples48(OperationTask& t, const TaskRectangle& r, Rewrite how, const SampleTable16& table);

// A map of each 8-bit channel by its own value and its pixel's grey level: table[grey · 256 + c].
// The rule is evaluated once per pair, so a rule in single precision gives exactly the bytes of the
// same rule evaluated pixel by pixel.
using GreyChannelTable = std::vector<std::uint8_t>;  // 65536 entries
GreyChannelTable greyChannelTable(const std::function<std::uint8_t(int grey, int c)>& rule);
void mapByGrey24(OperationTask& t, const TaskRectangle& r, Rewrite how, const GreyChannelTable& table);

// --- 8-bit images -----------------------------------------------------------------------------------

// The palette path of a point operation: each of the 256 colours of the source's palette goes
// through rule(r, g, b), which changes them in place, into the working keeper's palette.
void mapPaletteColours(OperationTask& t, const std::function<void(int& r, int& g, int& b)>& rule);
// The source's 768 palette bytes into the working keeper's palette unchanged.
void copyPalette(OperationTask& t);
// The rectangle's indices from the source into the working keeper, unchanged. A rectangle that is
// the whole image shares the source's index plane instead of copying it.
void copyIndices(OperationTask& t, const TaskRectangle& r);

// --- Step 4: the result rectangle -----------------------------------------------------------------

// The rectangle mirrored with the picture: left to right (x1 ↔ width − 1 − x2), or top to bottom.
TaskRectangle mirroredRectangle(const TaskRectangle& r, bool leftToRight);
// The whole image of a w × h picture turned by a quarter: (0, 0, h − 1, w − 1), h wide and w high.
TaskRectangle turnedImage(int w, int h);
// The rectangle and the image grown by a margin on every side, for results drawn larger than the
// source: x2, y2, width and height grow by twice the margin.
TaskRectangle enlargedBy(const TaskRectangle& r, int margin);
// The rectangle widened to cover (x1, y1)–(x2, y2) as well, within the image.
TaskRectangle widenedTo(const TaskRectangle& r, int x1, int y1, int x2, int y2);

}  // namespace k5
