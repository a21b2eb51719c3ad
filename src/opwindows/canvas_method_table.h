#pragma once
// The script methods of the parameter canvases as data: per canvas class, rows of method names, the
// argument kinds each needs, what it does with the canvas's previews (by keeper slot: the slot
// numbers of the canvas's image user) and its error text. Names are compared exactly, rows in
// order; the first row with the name decides. Headless.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace k5 {

struct CanvasMethodRow {
  enum class Effect {
    Set,         // the previews of the slots show the keeper arguments, in order
    Get,         // the result is the keeper the slot's preview shows
    SetOrigin,   // the cropper's origin fields take the two integers' texts
    SetOriginX,  // the origin X field takes the integer's text
    SetOriginY,
  };
  std::array<const char*, 4> names;  // unused names are null
  const char* kinds;                 // the argument type letters the row needs ("" for none)
  Effect effect;
  std::array<int, 3> slots;  // for Set: one slot per "k"; for Get: the first
  const char* error;
};

// The rows of a canvas class ("ZazMergerCanvas", "ZazMergeCanvas", "ZazSeparateCanvas",
// "ZazCropperCanvas", "ZazRotateCanvas"); empty for the displacement canvases and any other name.
std::span<const CanvasMethodRow> canvasMethodRows(std::string_view canvasClass);

// The row whose names hold the method, or null: the call is then not recognised.
const CanvasMethodRow* findCanvasMethod(std::string_view canvasClass, std::string_view method);

namespace canvas_errors {
inline constexpr const char* kOneKeeper = "0 Set method requires an argument of Image Keeper type.";
inline constexpr const char* kTwoKeepers = "0 Set method requires two arguments of Image Keeper type.";
inline constexpr const char* kThreeKeepers = "0 Set method requires three arguments of Image Keeper type.";
inline constexpr const char* kNoArguments = "0 Method requires no arguments.";
inline constexpr const char* kTwoIntegers = "0 Set method requires two Integer arguments.";
inline constexpr const char* kOneInteger = "0 Set method requires an Integer argument.";
}  // namespace canvas_errors

}  // namespace k5
