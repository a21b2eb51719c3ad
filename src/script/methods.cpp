/*
 * Carries a script's method call from a target token to the code that performs it. callMethod
 * first resolves the target to a class and an object, then either returns help text, hands the
 * call to an operation window, or has chooseRow match class, method name and argument letters
 * against the rows of the table. The row number then indexes a parallel array of actions, filled
 * at first use from the built-ins here and changed through setMethodAction. An action reads its
 * arguments and leaves its result through MethodCall, while its return value carries only an error
 * text or null.
 */
#include "script/methods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/library.h"
#include "script/program.h"
#include "script/token.h"

namespace k5 {

using namespace std::string_view_literals;

namespace {

// None stands both for a target that was not resolved and for a row whose class is not listed in
// classOfRow. System has no rows at all, so a method call on it gets as far as the row search and
// fails there.
enum class TargetClass { None, System, Math, EditorWindow, ImageKeeper, ScriptWindow, OperationsWindow };

TargetClass classOfRow(const MethodRow& row) {
  static constexpr std::pair<const char*, TargetClass> kNames[] = {
      {"EditorWindow", TargetClass::EditorWindow}, {"ImageKeeper", TargetClass::ImageKeeper},
      {"ScriptWindow", TargetClass::ScriptWindow}, {"OperationsWindow", TargetClass::OperationsWindow},
      {"Math", TargetClass::Math}};
  // strcmp needs a real className, so the all-null row that ends the table must not be passed in;
  // the loops stop at kMethodRowCount for that reason.
  for (const auto& [name, cls] : kNames)
    if (std::strcmp(row.className, name) == 0) return cls;
  return TargetClass::None;
}

// The class of every row, worked out once so the search compares numbers, not names.
const std::array<TargetClass, kMethodRowCount>& rowClasses() {
  // Math calls may run on a script thread while others run on the presentation thread. The
  // language initialises a local static once even when two threads arrive together, and the array
  // is not written after that.
  static const std::array<TargetClass, kMethodRowCount> classes = [] {
    std::array<TargetClass, kMethodRowCount> c{};
    for (std::size_t r = 0; r < kMethodRowCount; ++r) c[r] = classOfRow(methods[r]);
    return c;
  }();
  return classes;
}

// Holds an empty function until setOperationsWindowScripting fills it, so a caller has to test it
// before calling: invoking an empty std::function throws.
std::function<OperationsWindowScripting*(void*)>& operationsWindowFinder() {
  static std::function<OperationsWindowScripting*(void*)> find;
  return find;
}

// Only ever shortens; without the size test, resize would pad a shorter text with null characters.
std::string clip(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// A static_cast from void* adjusts nothing, so the pointer stored in the call must have been a
// ScriptOutput* when it was turned into void*, not a pointer to some derived class.
ScriptOutput* outputOf(MethodCall& c) { return static_cast<ScriptOutput*>(c.object); }

// The status line holds at most this much after printAppend.
constexpr std::size_t kMaxAppendedText = 255;

std::optional<std::string> printText(MethodCall& c, const std::string& text) {
  outputOf(c)->setStatusText(text);
  return std::nullopt;
}
std::optional<std::string> appendText(MethodCall& c, const std::string& text) {
  // The limit applies to old and new text together, and the end is what gets lost: 250 characters
  // plus 10 keep the first 5 of the new ones. Once the line holds 255, further appends change
  // nothing.
  outputOf(c)->setStatusText(clip(outputOf(c)->statusText() + text, kMaxAppendedText));
  return std::nullopt;
}

std::optional<std::string> printPercent(MethodCall& c, int value) {
  return printText(c, std::to_string(value) + "%");
}

// 100 × part ÷ whole in single precision, clamped to 0 to 100 (a result that is no number counts
// as 100, so a zero whole gives 100 % unless the part is negative), rounded to the nearest, ties
// to even.
int percentOf(std::int32_t part, std::int32_t whole) {
  // The factor comes first, which makes the product a float before the division; a zero whole
  // therefore yields an infinity or NaN instead of an integer division trap.
  float v = 100.0f * static_cast<float>(part) / static_cast<float>(whole);
  if (v < 0.0f) return 0;
  // Written as a negation so that NaN, for which every ordered comparison is false, ends here too.
  // With v >= 100 it would reach the conversion to int, which is undefined for NaN.
  if (!(v < 100.0f)) return 100;
  // With the default rounding mode, 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and gives
  // 38.
  return static_cast<int>(std::nearbyint(v));
}

std::int32_t wrappingDifference(std::int32_t a, std::int32_t b) {
  // Signed overflow is undefined, so the subtraction is done unsigned and wraps modulo 2^32:
  // 2147483647 minus -1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The functions compute in double and the result is narrowed to float only here. NaN, as from the
// square root of a negative number, is passed on as the result and not reported as an error.
std::optional<std::string> realResult(MethodCall& c, double value) {
  c.giveReal(static_cast<float>(value));
  return std::nullopt;
}

// Taking the function as a template argument gives each one its own plain function, which fits the
// MethodAction pointer; a lambda capturing F could not be converted to it.
template <double (*F)(double)>
std::optional<std::string> realFunction(MethodCall& c) {
  return realResult(c, F(static_cast<double>(c.f(0))));
}
// The standard functions are overloaded, so these wrappers supply one unambiguous double version
// of each for the template argument.
double sineOf(double x) { return std::sin(x); }
double cosineOf(double x) { return std::cos(x); }
double tangentOf(double x) { return std::tan(x); }
double hyperbolicSineOf(double x) { return std::sinh(x); }
double hyperbolicCosineOf(double x) { return std::cosh(x); }
double hyperbolicTangentOf(double x) { return std::tanh(x); }
double arcSineOf(double x) { return std::asin(x); }
double arcCosineOf(double x) { return std::acos(x); }
double arcTangentOf(double x) { return std::atan(x); }
double squareRootOf(double x) { return std::sqrt(x); }
double logarithmOf(double x) { return std::log(x); }
double commonLogarithmOf(double x) { return std::log10(x); }

// Links an action to the table by the row's id, not its position, so rows can be reordered freely.
// The lambdas must stay free of captures to convert to MethodAction.
struct BuiltIn {
  const char* id;
  MethodAction action;
};
const BuiltIn kBuiltIns[] = {
    // ScriptWindow.
    {"sw.percentage.I", [](MethodCall& c) { return printPercent(c, std::clamp(c.i(0), 0, 100)); }},
    {"sw.percentage.II", [](MethodCall& c) { return printPercent(c, percentOf(c.i(0), c.i(1))); }},
    {"sw.percentage.III",
     [](MethodCall& c) {
       // The arguments are value, low end and high end: 30, 10, 50 becomes 20 of 40, which shows
       // 50%.
       return printPercent(c, percentOf(wrappingDifference(c.i(0), c.i(1)), wrappingDifference(c.i(2), c.i(1))));
     }},
    {"sw.print.S", [](MethodCall& c) { return printText(c, c.s(0)); }},
    {"sw.print.I", [](MethodCall& c) { return printText(c, std::to_string(c.i(0))); }},
    {"sw.printA.S", [](MethodCall& c) { return appendText(c, c.s(0)); }},
    {"sw.printA.I", [](MethodCall& c) { return appendText(c, std::to_string(c.i(0))); }},
    {"sw.printV", [](MethodCall& c) { return printText(c, "1.0a"); }},
    // Math: each program draws from its own generator, seeded 1, so a script's numbers are the same
    // on every run and two scripts never disturb each other.
    {"math.rand",
     [](MethodCall& c) {
       c.giveInteger(c.program.random().next());
       return std::optional<std::string>();
     }},
    {"math.absI",
     [](MethodCall& c) {
       std::int32_t v = c.i(0);
       c.giveInteger(v < 0 ? wrappingDifference(0, v) : v);  // the lowest integer stays itself
       return std::optional<std::string>();
     }},
    {"math.minII",
     [](MethodCall& c) {
       c.giveInteger(c.i(0) < c.i(1) ? c.i(0) : c.i(1));
       return std::optional<std::string>();
     }},
    {"math.maxII",
     [](MethodCall& c) {
       c.giveInteger(c.i(0) > c.i(1) ? c.i(0) : c.i(1));
       return std::optional<std::string>();
     }},
    {"math.absF", [](MethodCall& c) { return realResult(c, std::fabs(static_cast<double>(c.f(0)))); }},
    {"math.minFF", [](MethodCall& c) { return realResult(c, c.f(0) < c.f(1) ? c.f(0) : c.f(1)); }},
    {"math.maxFF", [](MethodCall& c) { return realResult(c, c.f(0) > c.f(1) ? c.f(0) : c.f(1)); }},
    {"math.sin", realFunction<sineOf>},
    {"math.cos", realFunction<cosineOf>},
    {"math.tan", realFunction<tangentOf>},
    {"math.sinh", realFunction<hyperbolicSineOf>},
    {"math.cosh", realFunction<hyperbolicCosineOf>},
    {"math.tanh", realFunction<hyperbolicTangentOf>},
    {"math.asin", realFunction<arcSineOf>},
    {"math.acos", realFunction<arcCosineOf>},
    {"math.atan", realFunction<arcTangentOf>},
    {"math.atan2",
     [](MethodCall& c) { return realResult(c, std::atan2(static_cast<double>(c.f(0)), static_cast<double>(c.f(1)))); }},
    {"math.sqrt", realFunction<squareRootOf>},
    {"math.log", realFunction<logarithmOf>},
    {"math.log10", realFunction<commonLogarithmOf>},
};

// Returned by mutable reference because setMethodAction writes into the same array that callMethod
// reads. No lock guards it, hence the rule that actions are installed before scripts run.
std::array<MethodAction, kMethodRowCount>& rowActions() {
  static std::array<MethodAction, kMethodRowCount> actions = [] {
    std::array<MethodAction, kMethodRowCount> a{};
    // Rows without an id are skipped, since strcmp may not be given null. Rows that share an id
    // all get the action, and a row matched by no entry keeps a null one, which callMethod tests
    // for.
    for (const BuiltIn& b : kBuiltIns)
      for (std::size_t r = 0; r < kMethodRowCount; ++r)
        if (methods[r].id && std::strcmp(methods[r].id, b.id) == 0) a[r] = b.action;
    return a;
  }();
  return actions;
}

// The comparison is exact and case-sensitive. Math is not in the list, so asking it for help
// yields the error text although it has rows.
bool offersHelp(const std::string& t) {
  return t == "EditorWindow" || t == "ScriptWindow" || t == "OperationsWindow" || t == "ImageKeeper";
}

std::string helpListing(const std::string& t) {
  // The leading digit is the caret digit of a script error text, the form in which the listing
  // travels back to the user.
  std::string out = "0 Queying class...\n\nMethods recognized by objects of the class \"" + t + "\" are:\n";
  for (std::size_t r = 0; r < kMethodRowCount; ++r) {
    const MethodRow& row = methods[r];
    if (t != row.className) continue;
    out += "\n\nMethod:\n\n";
    out += row.method;
    out += "\n\n\nSyntax:\n\n";
    out += row.syntax;
    out += "\n\n\nDescription:\n\n";
    out += row.description;
    out += "\n\n";
  }
  return out;
}

// For an operation window both pointers are set: the registered object and the scripting interface
// obtained from it, which is the one callMethod uses.
struct Resolved {
  TargetClass cls = TargetClass::None;
  void* object = nullptr;
  OperationsWindowScripting* operationsWindow = nullptr;
};

// The registry's windows by class name, then by object name, newest first.
void resolveInRegistry(const std::string& t, Resolved& found) {
  // With no registry the result stays None, and the caller reports that no object matches.
  if (!_library) return;
  std::vector<library::Item> items = _library->snapshot();
  auto& findOperationsWindow = operationsWindowFinder();
  auto scriptingOf = [&](const library::Item& item) -> OperationsWindowScripting* {
    return findOperationsWindow ? findOperationsWindow(item.object) : nullptr;
  };
  // The class name pass runs to its end before object names are looked at, so an older window of
  // class t wins over a newer one that merely has t as its object name.
  for (const library::Item& item : items) {
    if (item.className == "operationsWindow") {
      if (OperationsWindowScripting* w = scriptingOf(item); w && w->className() == t) {
        found = {TargetClass::OperationsWindow, item.object, w};
        return;
      }
    } else if (item.className == "editorWindow" && t == "EditorWindow") {
      found = {TargetClass::EditorWindow, item.object, nullptr};
      return;
    }
  }
  // Items of other classes with this name are passed over and the search goes on, as it does for
  // an operation window without a scripting interface.
  for (const library::Item& item : items) {
    if (item.objectName != t) continue;
    if (item.className == "operationsWindow") {
      if (OperationsWindowScripting* w = scriptingOf(item)) {
        found = {TargetClass::OperationsWindow, item.object, w};
        return;
      }
    } else if (item.className == "editorWindow") {
      found = {TargetClass::EditorWindow, item.object, nullptr};
      return;
    }
  }
}

// The first row of the class and method whose type letters are the call's; -1 with candidate set
// when only the letters differ.
int chooseRow(TargetClass cls, ZazToken& method, std::string_view types, bool& candidate) {
  const auto& classes = rowClasses();
  // A call site asks for the same row pass after pass; its method token (whose text never changes)
  // remembers it.
  int cached = method.row;
  // The same call site can meet another class or other argument types on a later pass, so the
  // remembered row counts only if both still agree. If it was stored for "i" and the call now
  // brings "s", the full search runs again. This early return leaves candidate untouched; it has
  // meaning only with -1.
  if (cached >= 0 && static_cast<std::size_t>(cached) < kMethodRowCount && classes[cached] == cls &&
      types == methods[cached].argumentTypes)
    return cached;
  candidate = false;
  for (std::size_t r = 0; r < kMethodRowCount; ++r) {
    if (classes[r] != cls || method.text != methods[r].method) continue;
    candidate = true;
    if (types == methods[r].argumentTypes) {
      // Only a full match is remembered; a failed search leaves the earlier row in place, to be
      // checked again next time.
      method.row = static_cast<std::int32_t>(r);
      return static_cast<int>(r);
    }
  }
  return -1;
}

}  // namespace

// Replaces any finder set before.
void setOperationsWindowScripting(std::function<OperationsWindowScripting*(void*)> find) {
  operationsWindowFinder() = std::move(find);
}

// The call to rowActions builds the built-ins first, so an action given here replaces a built-in
// one and is not overwritten later. Every row with the id is set.
bool setMethodAction(std::string_view id, MethodAction action) {
  bool found = false;
  for (std::size_t r = 0; r < kMethodRowCount; ++r)
    if (methods[r].id && id == methods[r].id) {
      rowActions()[r] = action;
      found = true;
    }
  return found;
}

// None of these accessors checks the index or the token's kind. They rely on chooseRow having
// matched the argument letters, so an action may read only the positions and types its row
// declares.
std::int32_t MethodCall::i(std::size_t n) const { return arguments[n]->intValue; }
float MethodCall::f(std::size_t n) const { return arguments[n]->floatValue; }
const std::string& MethodCall::s(std::size_t n) const { return arguments[n]->text; }
image_keeper* MethodCall::k(std::size_t n) const { return arguments[n]->imageKeeper; }

// The token's text is a label, not the digits; the number itself travels in the value.
void MethodCall::giveInteger(std::int32_t value) {
  ZazToken* t = program.allocLooseToken();
  t->setIntValue(value);
  t->text = "Integer{inherent}";
  *result = t;
}
void MethodCall::giveReal(float value) {
  ZazToken* t = program.allocLooseToken();
  t->setFloatValue(value);
  t->text = "Float{inherent}";
  *result = t;
}
void MethodCall::giveImageKeeper(image_keeper* keeper) {
  ZazToken* t = program.allocLooseToken();
  t->setKind(TokenKind::ImageKeeper);
  t->text = "ImageKeeper{inherent}";
  t->setImageKeeperValue(keeper);
  *result = t;
}

// The kind counts as well as the text: a token of another kind that reads "Math" is looked up in
// the registry instead.
bool isMathTarget(const ZazToken& target) {
  return target.kind == TokenKind::Identifier && (target.text == "Math"sv || target.text == "math"sv);
}

std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, const MethodRequest& request) {
  ZazToken& target = *request.target;
  ZazToken& method = *request.method;
  Resolved found;
  // An integer or real target gives its value as text.
  const std::string& t = target.kind == TokenKind::ImageKeeper ? target.text : target.getText();
  if (target.kind == TokenKind::ImageKeeper) {
    // A keeper token already carries its object, so no registry lookup is needed.
    found = {TargetClass::ImageKeeper, target.imageKeeper, nullptr};
  } else {
    if (t == "system"sv || t == "System"sv)
      found.cls = TargetClass::System;
    else if (isMathTarget(target))
      found.cls = TargetClass::Math;
    else
      resolveInRegistry(t, found);
  }
  // Comes after the resolution so that it overrides it: this name means the calling program's own
  // script window, whatever else is registered under it.
  if (t == "ScriptWindow"sv) found = {TargetClass::ScriptWindow, program.owner, nullptr};

  // Answered before the check for a missing object, so "EditorWindow" gives its listing even when
  // no editor is open.
  if (method.text == "help"sv) {
    if (!request.arguments.empty() || !offersHelp(t))
      return std::string(
          "0 Unable to provide help for unrecognized class of objects;  Please use one of the following class "
          "names:\nEditorWindow, GIFAnimator, GIFWriter, ImageKeeper, OperationsWindow, PatternGenerator, "
          "ScriptWindow.");
    return helpListing(t);
  }
  if (found.cls == TargetClass::None) return "0 No object matches '" + t + "'.";
  // Operation windows do their own matching, so the call leaves before the row search.
  if (found.cls == TargetClass::OperationsWindow)
    return found.operationsWindow->callMethod(program, result, method, request.arguments, request.argumentTypes);

  bool candidate = false;
  int row = chooseRow(found.cls, method, request.argumentTypes, candidate);
  if (row < 0) {
    // The method exists for this class, but with other argument types; the text below is for a
    // name the class does not have.
    if (candidate) return "0 Arguments do not match any for '" + method.text + "'.";
    return "0 Method '" + method.text + "' is not known by '" + t + "'.";
  }
  MethodAction action = rowActions()[static_cast<std::size_t>(row)];
  // The script window actions write through the object without a test, so a program without an
  // owner is stopped here. The test is limited to that class because a null object is normal for
  // Math.
  if (!action || (found.cls == TargetClass::ScriptWindow && !found.object))
    return std::string("0 Object did not accept (a valid) command.");
  MethodCall call{program, result, found.object, request.arguments};
  return action(call);
}

}  // namespace k5
