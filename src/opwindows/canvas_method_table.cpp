/*
 * Maps a script call on a parameter canvas to a constant row that says which arguments it needs
 * and which keeper slots or origin fields it touches. The class name picks one table, and the
 * method name is then searched through that table's rows and their alternative names. In Set rows
 * the letters of the kinds text pair with the slots from the left, so "kk" with {1, 2, 0} fills
 * slots 1 and 2, and the last 0 is only padding, not the destination. Nothing here checks
 * arguments or changes a canvas; a row is only a description.
 */
#include "opwindows/canvas_method_table.h"

namespace k5 {

namespace {

using E = CanvasMethodRow::Effect;
namespace err = canvas_errors;

// Slots: merger 0 destination, 1 white source, 2 black source, 3 control.
const CanvasMethodRow kMerger[] = {
    {{"setSources", "setSourceImageKeepers", nullptr, nullptr}, "kk", E::Set, {1, 2, 0}, err::kTwoKeepers},
    {{"setWhiteSource", "setWhiteSourceImageKeeper", "setSourceW", "setSourceWImageKeeper"}, "k", E::Set, {1, 0, 0}, err::kOneKeeper},
    {{"setBlackSource", "setBlackSourceImageKeeper", "setSourceB", "setSourceBImageKeeper"}, "k", E::Set, {2, 0, 0}, err::kOneKeeper},
    {{"setControl", "setControlImageKeeper", "setControlSource", "setControlSourceImageKeeper"}, "k", E::Set, {3, 0, 0}, err::kOneKeeper},
    {{"setTarget", "setTargetImageKeeper", "setDestinationSource", "setDestinationImageKeeper"}, "k", E::Set, {0, 0, 0}, err::kOneKeeper},
    {{"whiteSource", "whiteSourceImageKeeper", "sourceW", "sourceWImageKeeper"}, "", E::Get, {1, 0, 0}, err::kNoArguments},
    {{"blackSource", "blackSourceImageKeeper", "sourceB", "sourceBImageKeeper"}, "", E::Get, {2, 0, 0}, err::kNoArguments},
    {{"control", "controlImageKeeper", nullptr, nullptr}, "", E::Get, {3, 0, 0}, err::kNoArguments},
    {{"target", "targetImageKeeper", "destination", "destinationImageKeeper"}, "", E::Get, {0, 0, 0}, err::kNoArguments},
};

// Slots: merge 0 destination, 1 source A (red), 2 source B (green), 3 source C (blue).
const CanvasMethodRow kMerge[] = {
    {{"setSources", "setSourceImageKeepers", nullptr, nullptr}, "kkk", E::Set, {1, 2, 3}, err::kThreeKeepers},
    {{"setTarget", "setTargetImageKeeper", nullptr, nullptr}, "k", E::Set, {0, 0, 0}, err::kOneKeeper},
    {{"setRedSource", "setRedSourceImageKeeper", nullptr, nullptr}, "k", E::Set, {1, 0, 0}, err::kOneKeeper},
    {{"setGreenSource", "setGreenSourceImageKeeper", nullptr, nullptr}, "k", E::Set, {2, 0, 0}, err::kOneKeeper},
    {{"setBlueSource", "setBlueSourceImageKeeper", nullptr, nullptr}, "k", E::Set, {3, 0, 0}, err::kOneKeeper},
};

// Slots: separate 0 source, 1 destination A (red), 2 destination B (green), 3 destination C (blue).
const CanvasMethodRow kSeparate[] = {
    {{"setSource", "setSourceImageKeeper", nullptr, nullptr}, "k", E::Set, {0, 0, 0}, err::kOneKeeper},
    {{"setTargets", "setTargetImageKeepers", "setDestinations", "setDestinationImageKeepers"}, "kkk", E::Set, {1, 2, 3}, err::kThreeKeepers},
    {{"setRedTarget", "setRedTargetImageKeeper", "setRedDestination", "setRedDestinationImageKeeper"}, "k", E::Set, {1, 0, 0}, err::kOneKeeper},
    {{"setGreenTarget", "setGreenTargetImageKeeper", "setGreenDestination", "setGreenDestinationImageKeeper"}, "k", E::Set, {2, 0, 0}, err::kOneKeeper},
    {{"setBlueTarget", "setBlueTargetImageKeeper", "setBlueDestination", "setBlueDestinationImageKeeper"}, "k", E::Set, {3, 0, 0}, err::kOneKeeper},
};

// Slots: cropper 0 destination, 1 source.
const CanvasMethodRow kCropper[] = {
    {{"setSource", "setSourceImageKeeper", nullptr, nullptr}, "k", E::Set, {1, 0, 0}, err::kOneKeeper},
    {{"setTarget", "setTargetImageKeeper", "setDestination", "setDestinationImageKeeper"}, "k", E::Set, {0, 0, 0}, err::kOneKeeper},
    {{"source", "sourceImageKeeper", nullptr, nullptr}, "", E::Get, {1, 0, 0}, err::kNoArguments},
    {{"target", "targetImageKeeper", "destination", "destinationImageKeeper"}, "", E::Get, {0, 0, 0}, err::kNoArguments},
    {{"setOrigin", nullptr, nullptr, nullptr}, "ii", E::SetOrigin, {0, 0, 0}, err::kTwoIntegers},
    {{"setOriginX", nullptr, nullptr, nullptr}, "i", E::SetOriginX, {0, 0, 0}, err::kOneInteger},
    {{"setOriginY", nullptr, nullptr, nullptr}, "i", E::SetOriginY, {0, 0, 0}, err::kOneInteger},
};

// Slots: rotate 0 destination, 1 source. Nothing reaches the destination or the angle.
const CanvasMethodRow kRotate[] = {
    {{"setSource1", "setSource1ImageKeeper", nullptr, nullptr}, "k", E::Set, {1, 0, 0}, err::kOneKeeper},
};

}  // namespace

// The class name must match exactly, case included; any other name gives an empty span, which
// callers can loop over without a special case. Slot numbers mean something only within one class:
// the source is slot 1 for the cropper but slot 0 for the separate canvas. The span refers to
// constant tables that last for the whole program.
std::span<const CanvasMethodRow> canvasMethodRows(std::string_view canvasClass) {
  if (canvasClass == "ZazMergerCanvas") return kMerger;
  if (canvasClass == "ZazMergeCanvas") return kMerge;
  if (canvasClass == "ZazSeparateCanvas") return kSeparate;
  if (canvasClass == "ZazCropperCanvas") return kCropper;
  if (canvasClass == "ZazRotateCanvas") return kRotate;
  return {};
}

// Searches only the rows of the given class, so the same method can be known to one canvas and
// unknown to another: "setSourceW" finds the second merger row by its third name and leads to slot
// 1, while for "ZazMergeCanvas" it gives null. The returned pointer refers into the constant
// tables, so it stays valid and must not be freed.
const CanvasMethodRow* findCanvasMethod(std::string_view canvasClass, std::string_view method) {
  // Unused name places are null and have to be skipped before the comparison, because comparing a
  // string view with a null pointer is undefined.
  for (const CanvasMethodRow& row : canvasMethodRows(canvasClass))
    for (const char* name : row.names)
      if (name && method == name) return &row;
  // An unknown class ends here too, since its empty span gives the loop no rows.
  return nullptr;
}

}  // namespace k5
