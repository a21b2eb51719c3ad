#pragma once
// What scripts see of the operation windows, without a window: the script class name of each
// operation (its dialog title and "Window", blanks removed), the way back from a class name to the
// operation, and the control methods formed from the rows' control names ("set", "select" and
// "deselect" followed by the capitalised name), with every error text a call can give. The window
// carries out what planControlMethod decides. Headless; class names are read on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "opwindows/operation_window_table.h"

namespace k5 {

// The error texts of the operation window's script methods, as scripts have always seen them (the
// differing full stops included).
namespace opw_errors {
inline constexpr const char* kNotRecognized = "0 Method not recognized by operations window object.";
inline constexpr const char* kNoMethodsMatched = "0 No methods matched.";
inline constexpr const char* kSelectCheckbox = "0 Select of a checkbox requires no argument(s).";
inline constexpr const char* kSelectRadio = "0 Select of a radiobutton requires no argument(s).";
inline constexpr const char* kUnselectCheckbox = "0 Unselect of a checkbox requires no argument(s).";
inline constexpr const char* kNeedsInteger = "0 Set method of this control requires an Integer value.";
inline constexpr const char* kNeedsFloat = "0 Set method of this control requires a Float value.";
inline constexpr const char* kNeedsString = "0 Set method of this control requires a string value.";
inline constexpr const char* kSliderFailed = "0 Set operation on slider control failed.";
inline constexpr const char* kComboFailed = "0 Set operation on combobox failed.";
inline constexpr const char* kNeedsKeeper = "0 Set method requires an argument of Image Keeper type.";
inline constexpr const char* kApplyNoArguments = "0 Apply method requires no arguments.";
}  // namespace opw_errors

// The class name of the operation: empty for a key without rows.
std::string scriptClassName(std::string_view key, OperationRows table = operationWindowTable());
// The key of the first "WIND" row whose class name is the name, compared exactly; none otherwise.
std::optional<std::string> validName(std::string_view name, OperationRows table = operationWindowTable());

// prefix + the control name with its first letter made upper case.
std::string controlMethodName(std::string_view prefix, std::string_view controlName);

// Whether the window of the operation hides its own previews (the kinds whose parameter canvas
// has previews of its own); their preview methods then go to the canvas.
bool previewsHiddenFor(std::string_view key, OperationRows table = operationWindowTable());

// One argument of a call as the methods read it: its type letter and its value.
struct ScriptArgument {
  char type = 0;  // 'i', 'f', 's', 'k'
  std::int32_t integer = 0;
  double real = 0;
  std::string text;  // the argument's text: a text token's, "%d" of an integer, "%f" of a real
};

// What a control method comes to.
struct ControlMethodPlan {
  enum class Act {
    NotControlMethod,  // no row's control method has the name: the window's other methods are next
    Fail,              // error holds the text
    Select,            // the row's check box or radio button is selected
    Deselect,          // the row's check box is deselected
    SetTick,           // the row's slider moves to tick number
    SetText,           // the row's entry field takes text
    ChooseItem,        // the row's drop-down list shows the item text
    SetSpinText,       // the row's spin button takes text
  };
  Act act = Act::NotControlMethod;
  const OperationRow* row = nullptr;
  long number = 0;
  std::string text;
  std::string error;
};
// The first of the operation's rows (walk order) whose select, deselect or set name (compared in
// that order) is the method decides; width × height is the source image's size, against which
// upper-bound codes are resolved.
ControlMethodPlan planControlMethod(std::string_view key, OperationRows table, std::string_view method,
                                    std::string_view types, std::span<const ScriptArgument> arguments, int width,
                                    int height);

}  // namespace k5
