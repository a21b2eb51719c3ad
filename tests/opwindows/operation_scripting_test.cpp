// Script class names of the operations and the control methods formed from the rows, with their
// error texts, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opwindows/operation_scripting.h"

using namespace k5;
using Act = ControlMethodPlan::Act;

namespace {

// The type letter tells which value field counts, and the other one stays 0. The text form is
// filled in for numbers too.
ScriptArgument integer(std::int32_t v) { return {'i', v, 0, std::to_string(v)}; }
ScriptArgument real(double v) { return {'f', 0, v, std::to_string(v)}; }
ScriptArgument text(const std::string& t) { return {'s', 0, 0, t}; }

// One letter for each argument, in order: an integer followed by a text gives "is". No arguments
// give an empty string.
std::string typesOf(const std::vector<ScriptArgument>& args) {
  std::string t;
  for (const ScriptArgument& a : args) t += a.type;
  return t;
}

// The type string is formed from the same arguments that are passed on, so the two cannot
// disagree. Bounds given as codes are resolved against a source of 640 x 480.
ControlMethodPlan plan(const char* key, const char* method, const std::vector<ScriptArgument>& args = {},
                       OperationRows table = operationWindowTable()) {
  return planControlMethod(key, table, method, typesOf(args), args, 640, 480);
}

}  // namespace

TEST(OperationScripting, ClassNamesOfTheTwentyOperationsAndBack) {
  const std::pair<const char*, const char*> names[] = {
      {"brightness", "BrightnessWindow"},
      {"hueAndSaturation", "HueandSaturationWindow"},
      {"contrast", "ContrastWindow"},
      {"enhance", "EnhanceFilterWindow"},
      {"equalize", "EqualizeEffectWindow"},
      {"gammaAdjustment", "GammaAdjustmentWindow"},
      {"grayscale", "GrayscaleEffectWindow"},
      {"mirror", "MirrorEffectWindow"},
      {"negate", "Negate/InverseEffectWindow"},
      {"inverse", "InverseEffectWindow"},
      {"histogramEqualization", "HistogramEqualizationWindow"},
      {"rotate", "RotateEffectWindow"},
      {"combineChannels", "CombineColorChannelsWindow"},
      {"splitChannels", "SplitColorChannelsWindow"},
      {"cropper", "CropperWindow"},
      {"merger", "MergerWindow"},
      {"sharpen", "SharpenFilterWindow"},
      {"smooth", "SmoothFilterWindow"},
      {"soften", "SoftenFilterWindow"},
      {"threshold", "ThresholdFilterWindow"},
  };
  // Each pair is checked in both directions, so a class name has to lead back to the one key it
  // came from.
  for (auto [key, name] : names) {
    EXPECT_EQ(scriptClassName(key), name);
    EXPECT_EQ(validName(name), key) << name;
  }
  // The name must match whole and in its exact case: a blank inside, a lower-case first letter, a
  // lacking "Window" or one more letter at the end all miss.
  for (const char* miss : {"Brightness Window", "brightnessWindow", "Brightness", "", "Window", "BrightnessWindowX"})
    EXPECT_FALSE(validName(miss)) << miss;
  // A key without an operation gives an empty name rather than an error.
  EXPECT_EQ(scriptClassName("unspecified"), "");
  // Only the first letter of the control name is raised, the rest keeps its case: "crossOver"
  // becomes "CrossOver" behind the prefix.
  EXPECT_EQ(controlMethodName("set", "crossOver"), "setCrossOver");
  EXPECT_EQ(controlMethodName("deselect", "separateChannels"), "deselectSeparateChannels");
  EXPECT_TRUE(previewsHiddenFor("rotate"));
  EXPECT_TRUE(previewsHiddenFor("merger"));
  EXPECT_FALSE(previewsHiddenFor("brightness"));
}

TEST(OperationScripting, ControlMethodsOfTheTableAndTheirErrorTexts) {
  struct Case {
    const char* key;
    const char* method;
    std::vector<ScriptArgument> args;
    Act act;
    std::string error;
  };
  // The start shared by the range errors. What follows differs by kind: a slider's range ends with
  // a full stop, "0..100.", an entry field's does not, "0..255".
  const std::string range = "0 Set method of this control expects a value in range of ";
  // Two kinds of refusal are kept apart. Fail means the name belongs to a control but the call is
  // wrong, as with selectPercent on a slider. NotControlMethod carries no error text and covers
  // names that no control claims, such as "setpercent" in the wrong case or setSeparateChannels on
  // a check box. A wrong type or number of arguments gives the text about the needed type, not the
  // one about the range.
  const Case cases[] = {
      {"brightness", "setPercent", {integer(100)}, Act::SetTick, ""},
      {"brightness", "setPercent", {integer(101)}, Act::Fail, range + "0..100."},
      {"brightness", "setPercent", {integer(-1)}, Act::Fail, range + "0..100."},
      {"brightness", "setPercent", {real(2.5)}, Act::Fail, opw_errors::kNeedsInteger},
      {"brightness", "setPercent", {integer(1), integer(2)}, Act::Fail, opw_errors::kNeedsInteger},
      {"brightness", "setPercent", {}, Act::Fail, opw_errors::kNeedsInteger},
      {"brightness", "selectPercent", {}, Act::Fail, opw_errors::kNoMethodsMatched},
      {"brightness", "deselectPercent", {}, Act::Fail, opw_errors::kNoMethodsMatched},
      {"brightness", "setpercent", {integer(1)}, Act::NotControlMethod, ""},
      {"gammaAdjustment", "setAmount", {integer(41)}, Act::Fail, range + "0..40."},
      {"histogramEqualization", "setLow", {integer(300)}, Act::Fail, range + "0..255"},
      {"histogramEqualization", "setHigh", {integer(255)}, Act::SetText, ""},
      {"histogramEqualization", "setHigh", {text("9")}, Act::Fail, opw_errors::kNeedsInteger},
      {"threshold", "selectSeparateChannels", {integer(1)}, Act::Fail, opw_errors::kSelectCheckbox},
      {"threshold", "selectSeparateChannels", {}, Act::Select, ""},
      {"threshold", "deselectSeparateChannels", {}, Act::Deselect, ""},
      {"threshold", "deselectSeparateChannels", {text("x")}, Act::Fail, opw_errors::kUnselectCheckbox},
      {"threshold", "setSeparateChannels", {integer(1)}, Act::NotControlMethod, ""},
      {"threshold", "setCrossOver", {integer(50)}, Act::SetTick, ""},
      {"mirror", "selectVertical", {}, Act::Select, ""},
      {"mirror", "selectHorizontal", {integer(1)}, Act::Fail, opw_errors::kSelectRadio},
      {"mirror", "deselectVertical", {}, Act::Fail, opw_errors::kNoMethodsMatched},
      {"mirror", "setVertical", {integer(1)}, Act::NotControlMethod, ""},
      {"equalize", "setPercent", {integer(1)}, Act::NotControlMethod, ""},
      {"unspecified", "apply", {}, Act::NotControlMethod, ""},
  };
  for (const Case& c : cases) {
    const ControlMethodPlan p = plan(c.key, c.method, c.args);
    EXPECT_EQ(p.act, c.act) << c.key << " " << c.method;
    EXPECT_EQ(p.error, c.error) << c.key << " " << c.method;
  }
  // An entry field receives its value as text, so the integer 12 must arrive as "12". A slider's
  // plan carries the tick in "number" instead.
  const ControlMethodPlan low = plan("histogramEqualization", "setLow", {integer(12)});
  ASSERT_EQ(low.act, Act::SetText);
  EXPECT_EQ(low.text, "12");
  EXPECT_EQ(low.row->controlId, 101);
  EXPECT_EQ(plan("brightness", "setPercent", {integer(37)}).number, 37);
  // The radio button named "vertical" is the one showing "Horizontal".
  EXPECT_STREQ(plan("mirror", "selectVertical").row->text, "Horizontal");
}

TEST(OperationScripting, RealListAndCodedBoundsOfATableOfOurOwn) {
  // key, kind, id, name, label, text, setting, tag, range
  static const OperationRow rows[] = {
      {"t", "WIND", 0, nullptr, nullptr, "Test Dialog", "Test", nullptr, nullptr},
      {"t", "ENTF", 101, "radius", "Radius:", nullptr, "tRadius", "tras", "0.5 2.5"},
      {"t", "COMB", 102, "shape", "Shape:", nullptr, "tShape", "tshs", "Round|Square|"},
      {"t", "SPIN", 103, "mode", "Mode:", nullptr, "tMode", "tmos", "A|B"},
      {"t", "ENTR", 104, "across", "Across:", nullptr, "tAcross", "tacs", "0 -881"},
      {"t", "ENTF", 105, "half", "Half:", nullptr, "tHalf", "thas", "1 -885"},
      {"t", "CHEC", 106, "shape", nullptr, "Shaped", "tShaped", "tchs", nullptr},
      {},
  };
  // The rows are static because a plan points back into the table through its "row". The empty row
  // at the end closes the table.
  const OperationRows table(rows);
  const std::string range = "0 Set method of this control expects a value in range of ";
  // The blank in the dialog's title is dropped and "Window" added, so "Test Dialog" gives
  // "TestDialogWindow". The next line goes back from there to the key.
  EXPECT_EQ(scriptClassName("t", table), "TestDialogWindow");
  EXPECT_EQ(validName("TestDialogWindow", table), "t");
  // Real bounds are written with six decimals, and the text for this kind has no full stop at the
  // end.
  EXPECT_EQ(plan("t", "setRadius", {real(3.0)}, table).error, range + "0.500000..2.500000");
  // 1 lies within 0.5..2.5 but is still refused: an integer is not converted for a field that
  // takes real numbers.
  EXPECT_EQ(plan("t", "setRadius", {integer(1)}, table).error, opw_errors::kNeedsFloat);
  EXPECT_EQ(plan("t", "setRadius", {real(1.5)}, table).act, Act::SetText);
  EXPECT_EQ(plan("t", "setShape", {integer(1)}, table).error, opw_errors::kNeedsString);
  // The item is handed on by its text, not by its position in "Round|Square|".
  const ControlMethodPlan shape = plan("t", "setShape", {text("Square")}, table);
  EXPECT_EQ(shape.act, Act::ChooseItem);
  EXPECT_EQ(shape.text, "Square");
  // "SPIN" takes a string like the list does but has an act of its own, so the two cannot be
  // handled as one.
  EXPECT_EQ(plan("t", "setMode", {text("B")}, table).act, Act::SetSpinText);
  // Codes are resolved against the 640 × 480 source and named in the text.
  EXPECT_EQ(plan("t", "setAcross", {integer(640)}, table).act, Act::SetText);
  // The upper bound itself is allowed, so 640 passes and 641 is the first to fail. The message
  // says "width" where the resolved number would be 640.
  EXPECT_EQ(plan("t", "setAcross", {integer(641)}, table).error, range + "0..width");
  // The smaller half counts: 640 / 2 is 320 and 480 / 2 is 240, so 241 is just outside. The plain
  // lower bound is still shown as a number.
  EXPECT_EQ(plan("t", "setHalf", {real(241.0)}, table).error, range + "1.000000..min(width/2,height/2)");
  // The walk meets the check box (the last row) first: its select name wins, and "setShape" goes on
  // past it to the list.
  EXPECT_EQ(plan("t", "selectShape", {}, table).act, Act::Select);
}
