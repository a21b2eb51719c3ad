#pragma once
// The parts of the editor's action vocabulary that need no window: the zoom combo's texts, where the
// Open dialog starts, the settings the editor writes when they are missing, the rubber band as an
// image rectangle, cropping a keeper to it and adding it to a selection mask, and the operations of
// the one-shot mirror and rotate commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k5 {

class image_keeper;
class ZazOptions;

// The zoom combo's list, in order.
const std::vector<std::string>& zoomComboEntries();
// The combo's text for a zoom factor (1.0 = 100 %): "%d%%" of trunc(zoom × 100).
std::string zoomComboText(float zoom);

// The folder pattern or file the next Open dialog of any editor starts from; empty at start.
extern std::string lastOpenPath;
// The Open dialog's initial file: the file name of the editor's image when it shows one (even an
// empty name), else lastOpenPath, which an empty value first takes from the setting imagesPath with
// "*.*" (a path relative to the working folder made absolute).
std::string openDialogStart(const std::string* imageFileName, const ZazOptions* options);

// The undo panel's defaults, written only where missing: undoLevelsMin 4, undoLevelsMax 16,
// undoMemoryMax 16.
void writeUndoDefaults(ZazOptions& options);
// Whether editors get a tool bar: the setting editorToolBarMode is "above" in any case; written as
// "above" when missing.
bool editorToolBarWanted(ZazOptions* options);

// A rubber band's corners (image pixels, real numbers) as an inclusive rectangle: the smaller and
// larger of each pair, truncated toward zero, limited to 0 .. width − 1 and 0 .. height − 1. Nothing
// for non-finite corners or an empty image.
struct BandRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
  bool operator==(const BandRect&) const = default;
};
std::optional<BandRect> bandRect(float bx1, float by1, float bx2, float by2, int width, int height);

// Cuts every plane of the keeper (colour, alpha, the palette kept) to the rectangle in new planes, so
// that saves and tasks still holding the old ones keep them, gives the keeper the new size, pushes it
// to its observers and marks it modified. False when the keeper has no image.
bool cropKeeper(image_keeper& keeper, const BandRect& band);

// Sets the mask samples of the rectangle to 255 (rows from the bottom); the rest keep their values.
// False when the keeper has no 8-bit mask plane.
bool addRectangleToMask(image_keeper& mask, const BandRect& band);

// The operation of a one-shot mirror or rotate command: 200 mirrors left to right, 201 top to bottom,
// 202 and 203 turn by a quarter each way. Nothing for other numbers.
struct OneShotOperation {
  const char* name;
  const char* argument;
};
std::optional<OneShotOperation> mirrorRotateOperation(int number);

// The script's crop corners (script rows counted from the top) as a band in image rows: the rows are
// flipped (height − y − 1) and every corner is limited to the image. Nothing for non-finite corners.
struct BandCorners {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::optional<BandCorners> scriptBand(double x1, double y1, double x2, double y2, int width, int height);

// The messages when a clone's or a shadow's window does not fit in memory.
std::string cloneRefusedText();
std::string shadowRefusedText();

}  // namespace k5
