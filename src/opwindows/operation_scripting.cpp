/*
 * Links the operation table to the names scripts use and turns a script's method call into a plan,
 * without touching a window. Class names come from a window row's text and can be traced back to
 * the operation's key; method names are a prefix joined to a control's name. planControlMethod
 * walks the operation's rows, compares the method with the names each control would have, and
 * returns either an action with its row and value or a failure with its text.
 */
#include "opwindows/operation_scripting.h"

#include <algorithm>
#include <cstdio>

#include "opwindows/control_values.h"

namespace k5 {

namespace {

std::string withoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// A text such as "Gamma Adjustment" gives "GammaAdjustmentWindow".
std::string classNameOf(const OperationRow& row) { return withoutBlanks(std::string(row.text) + "Window"); }

// The name an out-of-range text gives an upper bound that is a code.
const char* boundCodeName(long hi) {
  switch (hi) {
    case -881: return "width";
    case -882: return "height";
    case -883: return "min(width,height)";
    case -884: return "max(width,height)";
    case -885: return "min(width/2,height/2)";
    case -886: return "max(width/2,height/2)";
    default: return nullptr;
  }
}

ControlMethodPlan failed(std::string text) {
  ControlMethodPlan plan;
  plan.act = ControlMethodPlan::Act::Fail;
  plan.error = std::move(text);
  return plan;
}

// The plan keeps a pointer to the row, not a copy, so the row must outlive the plan.
ControlMethodPlan acting(ControlMethodPlan::Act act, const OperationRow& row) {
  ControlMethodPlan plan;
  plan.act = act;
  plan.row = &row;
  return plan;
}

std::string rangeText(long lo, long hi, bool fullStop) {
  std::string text = "0 Set method of this control expects a value in range of " + std::to_string(lo) + "..";
  // A coded upper bound is written as its name and never gets the full stop; the lower bound is
  // always written as a number.
  if (const char* code = boundCodeName(hi)) return text + code;
  return text + std::to_string(hi) + (fullStop ? "." : "");
}

std::string realRangeText(double lo, double hi) {
  std::string text = "0 Set method of this control expects a value in range of " + sixDecimals(lo) + "..";
  // The second test lets only a whole number pass as a code: -881.5 is cut to -881 but differs
  // from it, so it is printed as a number.
  if (const char* code = boundCodeName(static_cast<long>(hi)); code && static_cast<double>(static_cast<long>(hi)) == hi)
    return text + code;
  return text + sixDecimals(hi);
}

// The "set" method of a row, by its kind; none for check boxes and radio buttons.
std::optional<ControlMethodPlan> planSet(const OperationRow& row, std::string_view types,
                                         std::span<const ScriptArgument> args, int width, int height) {
  using Act = ControlMethodPlan::Act;
  if (kindIs(row, "SLID")) {
    if (types != "i") return failed(opw_errors::kNeedsInteger);
    // Reading the first argument is allowed because planControlMethod shortens the letters to the
    // number of arguments, so "i" means there is one.
    const long v = args[0].integer;
    // When the range yields no bounds, any integer is accepted. The bounds are compared as they
    // stand, without the image size.
    if (auto b = intBounds(row.range); b && (v < b->lo || v > b->hi)) return failed(rangeText(b->lo, b->hi, true));
    ControlMethodPlan plan = acting(Act::SetTick, row);
    plan.number = v;
    return plan;
  }
  if (kindIs(row, "ENTR") || kindIs(row, "ENT2")) {
    if (types != "i") return failed(opw_errors::kNeedsInteger);
    const long v = args[0].integer;
    if (auto b = intBounds(row.range)) {
      const IntBounds r = resolvedBounds(*b, width, height);
      // The value is checked against the resolved bounds, but the message gets the unresolved
      // ones: with an upper bound of -881 and a width of 640, 700 is refused with "0..width"
      // rather than "0..640".
      if (v < r.lo || v > r.hi) return failed(rangeText(b->lo, b->hi, false));
    }
    ControlMethodPlan plan = acting(Act::SetText, row);
    plan.text = args[0].text;
    return plan;
  }
  if (kindIs(row, "ENTF")) {
    // Only a real argument passes; an integer one is refused.
    if (types != "f") return failed(opw_errors::kNeedsFloat);
    const double v = args[0].real;
    if (auto b = realBounds(row.range)) {
      const RealBounds r = resolvedBounds(*b, width, height);
      if (v < r.lo || v > r.hi) return failed(realRangeText(b->lo, b->hi));
    }
    ControlMethodPlan plan = acting(Act::SetText, row);
    plan.text = args[0].text;
    return plan;
  }
  if (kindIs(row, "COMB") || kindIs(row, "SPIN")) {
    if (types != "s") return failed(opw_errors::kNeedsString);
    // The text is not compared with the row's list of items here.
    ControlMethodPlan plan = acting(kindIs(row, "COMB") ? Act::ChooseItem : Act::SetSpinText, row);
    plan.text = args[0].text;
    return plan;
  }
  return std::nullopt;
}

}  // namespace

std::string scriptClassName(std::string_view key, OperationRows table) {
  const std::size_t first = findOperationRow(key, table);
  // The index is tested before it is used; an index outside the table, the end row and a row
  // without text all give an empty name.
  if (first >= table.size() || isEndRow(table[first]) || !table[first].text) return {};
  return classNameOf(table[first]);
}

// The way back from scriptClassName: builds the class name of each window row up to the end row
// and returns the key of the first that matches exactly.
std::optional<std::string> validName(std::string_view name, OperationRows table) {
  for (const OperationRow& row : table) {
    if (isEndRow(row)) break;
    // Rows without text must be skipped, since building a class name from a null text is
    // undefined.
    if (!row.text || !row.kind) continue;
    if (kindIs(row, "WIND") && classNameOf(row) == name) return std::string(row.key);
  }
  return std::nullopt;
}

std::string controlMethodName(std::string_view prefix, std::string_view controlName) {
  std::string name(prefix);
  if (controlName.empty()) return name;
  char first = controlName.front();
  // Every control name of the table starts with a lower-case letter.
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
  name += first;
  name.append(controlName.substr(1));
  return name;
}

// One canvas row of a kind other than "_DIO" and "_DIR" is enough to give true.
bool previewsHiddenFor(std::string_view key, OperationRows table) {
  for (std::size_t i : operationWalk(key, table))
    if (isCanvasRow(table[i]) && !kindIs(table[i], "_DIO") && !kindIs(table[i], "_DIR")) return true;
  return false;
}

ControlMethodPlan planControlMethod(std::string_view key, OperationRows table, std::string_view method,
                                    std::string_view types, std::span<const ScriptArgument> arguments, int width,
                                    int height) {
  using Act = ControlMethodPlan::Act;
  // The letters say how many arguments there are; a call never has fewer tokens than letters.
  if (arguments.size() < types.size()) types = types.substr(0, arguments.size());
  for (std::size_t i : operationWalk(key, table)) {
    const OperationRow& row = table[i];
    if (!row.controlName) continue;
    const bool check = kindIs(row, "CHEC"), radio = kindIs(row, "RADI");
    if (method == controlMethodName("select", row.controlName)) {
      // The name fits a control of the wrong kind, so the search ends here instead of trying later
      // rows.
      if (!check && !radio) return failed(opw_errors::kNoMethodsMatched);
      if (!types.empty()) return failed(check ? opw_errors::kSelectCheckbox : opw_errors::kSelectRadio);
      return acting(Act::Select, row);
    }
    if (method == controlMethodName("deselect", row.controlName)) {
      if (!check) return failed(opw_errors::kNoMethodsMatched);
      if (!types.empty()) return failed(opw_errors::kUnselectCheckbox);
      return acting(Act::Deselect, row);
    }
    // For a check box or radio button planSet gives no plan, and the walk goes on to later rows,
    // unlike the select and deselect cases above.
    if (method == controlMethodName("set", row.controlName))
      if (auto plan = planSet(row, types, arguments, width, height)) return *plan;
  }
  // No row answered to the method: the plan stays at its defaults, with no row or error filled in.
  return {};
}

}  // namespace k5
