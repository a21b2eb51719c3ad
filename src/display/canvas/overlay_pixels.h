#pragma once
// The pixel work behind the canvas's overlay and transform actions: quarter turns and mirrors of
// every plane of a keeper, the marching-ants outline of a selection mask, the mask float's alpha, and
// the rules of "putImage" and "putAlpha". Rows are bottom-up and (x, y) counts y upwards, as keepers
// store them. Headless.

#include <cstdint>
#include <optional>
#include <string>

#include "raster/planes.h"

namespace k5 {

class image_keeper;

enum class Turn { MirrorV, MirrorH, RotateCW, RotateCCW };
// "mirrorV", "mirrorH", "rotateCW", "rotateCCW".
std::optional<Turn> turnNamed(const std::string& name);
// The message when a turn does not fit in memory.
std::string turnRefusedText();
inline bool turnSwapsSides(Turn t) { return t == Turn::RotateCW || t == Turn::RotateCCW; }

// The plane of w × h pixels of `samples` samples each, turned into a new plane (a quarter turn gives
// h × w). The old plane is left alone: snapshots and undo steps that share it keep their pixels.
// Null when the plane is too short or the new one cannot be allocated.
Plane8 turnedPlane(const Bytes& plane, int w, int h, int samples, Turn turn);
Plane16 turnedPlane(const Words& plane, int w, int h, int samples, Turn turn);

// Turns every plane of the keeper (raw8, raw24, raw48, alpha8, alpha16; the palette stays) and gives
// it its new size; a quarter turn counts as a replacement of the picture. A quarter turn writes new
// planes; a mirror works in the keeper's own planes, copying first a plane that others still hold.
// Nothing is pushed. False when it has no image or memory runs out.
bool turnKeeper(image_keeper& keeper, Turn turn);

// A selection carried onto an image of another size: a new w × h keeper whose pixel (x, y) is the
// source's pixel (x − dx, y − dy) where that lies inside the source. Elsewhere a mask (asMask) is 0
// and a mask float is white and clear (colour planes 255 or 65535, alpha planes 0); a mask float
// keeps every plane it has and its palette. Null without planes or memory.
image_keeper* placedCopy(const image_keeper& source, int w, int h, int dx, int dy, bool asMask);

// Rebuilds the outline of the selection inside the rectangle (inclusive, mask pixels, clipped to the
// mask first): 255 where a selected pixel has an unselected one among its eight neighbours or lies on
// the image border, 0 elsewhere. Both planes are w × h bytes.
void figureAnts(const std::uint8_t* mask, std::uint8_t* ants, int w, int h, int x1, int y1, int x2, int y2);
// The same, written the plain way: each pixel looks at its eight neighbours. The benchmark's yardstick
// and the tests' reference.
void figureAntsPlain(const std::uint8_t* mask, std::uint8_t* ants, int w, int h, int x1, int y1, int x2, int y2);

// The mask float's alpha from the mask: 255 and the colour kept where the mask is nonzero, else 0 and
// white. Covers the pixels both hold.
void maskFloatAlphaFromMask(const Bytes& mask, Bytes& floatRgb, Bytes& floatAlpha, std::size_t pixels);
// The mask from a mask float's alpha: 255 where the alpha is nonzero, else 0.
void maskFromMaskFloatAlpha(const Bytes& alpha, Bytes& mask, std::size_t pixels);
// The composite's blue, green, red bytes as red, green, blue, in place.
void bgrToRgb(Bytes& pixels);

// "putImage": the picked keeper's colour plane (with its palette for raw8) replaces the bound one's,
// the other colour planes go. "putAlpha": its alpha8 or alpha16 replaces the bound alpha. Only for
// keepers of the same size; a keeper put onto itself is left alone. The result says why not.
enum class PutResult { Done, NoPick, SameKeeper, OtherSize, NothingToPut, OutOfMemory };
PutResult putImageInto(image_keeper& bound, const image_keeper& picked);
PutResult putAlphaInto(image_keeper& bound, const image_keeper& picked);
// The status-board line for a put that did nothing; empty for Done.
std::string putRefusalText(PutResult result);

}  // namespace k5
