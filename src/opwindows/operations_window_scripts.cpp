// The operation window's script methods, and the seams through which scripts open, reach and close
// operation windows.
#include <algorithm>
#include <list>
#include <mutex>

#include "core/library.h"
#include "core/shell_links.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "opwindows/operation_scripting.h"
#include "opwindows/operations_window.h"
#include "platform/os/loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/slider.h"
#include "script/token.h"

namespace k5 {

namespace {

// What another thread may know of a window: its address serves as a key here and is followed only
// on the presentation thread.
struct NamedWindow {
  const ZazOperationsWindow* window;
  std::string className;
  std::uint32_t serial;  // the registry's serial when the name was noted: a later window at the same address differs
  // Set once a close has been asked for, so that the next request for the same class name goes to
  // an older window.
  bool closing;
};
// Guards the list and the closing flags in it.
std::mutex namesMutex;
std::list<NamedWindow> names;  // newest first

// Pairs each token with its type letter and stops at the shorter of the two: three tokens with the
// types "ki" give two arguments.
std::vector<ScriptArgument> argumentsOf(std::span<ZazToken* const> tokens, std::string_view types) {
  std::vector<ScriptArgument> out;
  const std::size_t n = std::min(tokens.size(), types.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ZazToken* t = tokens[i];
    ScriptArgument a;
    a.type = types[i];
    // A null token still takes its place with its type and default values, so later arguments keep
    // their positions.
    if (!t) {
      out.push_back(a);
      continue;
    }
    a.integer = t->intValue;
    a.real = static_cast<double>(t->floatValue);
    // An integer's text is its "%d", a real's its "%f".
    a.text = t->getText();
    out.push_back(std::move(a));
  }
  return out;
}

// Takes exactly one argument, of type "k" and with an image keeper. The tests run from left to
// right, so arguments[0] is looked at only once it is known to exist.
std::optional<std::string> setPreview(image_view_canvas& preview, std::span<ZazToken* const> arguments,
                                      std::string_view types) {
  if (types != "k" || arguments.empty() || !arguments[0] || !arguments[0]->imageKeeper)
    return std::string(opw_errors::kNeedsKeeper);
  preview.setImageKeeper(arguments[0]->imageKeeper, 0);
  preview.showImage(1);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OperationParameterCanvas::callMethod(ZazProgram&, ZazToken**, ZazToken&,
                                                                std::span<ZazToken* const>, std::string_view) {
  return std::string(opw_errors::kNotRecognized);
}

std::string ZazOperationsWindow::className() const { return scriptClassName(kind_, table_); }

std::optional<std::string> ZazOperationsWindow::validName(std::string_view name) { return k5::validName(name); }

// Tries the control methods first, then the preview setters, then apply, and last the parameter
// canvas; the first that knows the name answers. Only the canvas is handed the result pointer.
std::optional<std::string> ZazOperationsWindow::callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                                           std::span<ZazToken* const> arguments,
                                                           std::string_view types) {
  using Act = ControlMethodPlan::Act;
  const std::string name = method.text;
  const std::vector<ScriptArgument> args = argumentsOf(arguments, types);
  // Taken anew at each call, so limits that depend on the image follow a source set by an earlier
  // call.
  const pf::Size image = sourceSize();
  const ControlMethodPlan plan = planControlMethod(kind_, table_, name, types, args, image.width, image.height);
  // Null when the plan names no row; the casts below then give null too.
  pf::Window* control = plan.row ? controlById(plan.row->controlId) : nullptr;
  switch (plan.act) {
    case Act::NotControlMethod: break;
    case Act::Fail: return plan.error;
    case Act::Select:
    case Act::Deselect: {
      const bool on = plan.act == Act::Select;
      if (auto* box = dynamic_cast<pf::CheckBox*>(control)) box->select(on);
      else if (auto* button = dynamic_cast<pf::RadioButton*>(control)) button->select(on);
      return std::nullopt;
    }
    case Act::SetTick: {
      auto* slider = dynamic_cast<pf::Slider*>(control);
      // The range is tested before the number is narrowed to int. With 100 ticks, 0 to 99 pass and
      // 100 is an error.
      if (!slider || plan.number < 0 || plan.number >= slider->tickCount()) return std::string(opw_errors::kSliderFailed);
      slider->setArmTick(static_cast<int>(plan.number));
      return std::nullopt;
    }
    case Act::SetText:
      if (auto* field = dynamic_cast<pf::EntryField*>(control)) field->setText(plan.text);
      return std::nullopt;
    case Act::ChooseItem: {
      auto* combo = dynamic_cast<pf::ComboBox*>(control);
      // The whole text must match; of two equal items the one with the lower index is chosen.
      if (combo)
        for (int i = 0; i < combo->count(); ++i)
          if (combo->itemText(i) == plan.text) {
            combo->select(i);
            return std::nullopt;
          }
      return std::string(opw_errors::kComboFailed);
    }
    case Act::SetSpinText: {
      auto* spin = dynamic_cast<pf::SpinButton*>(control);
      // A spin button without a list takes any text. With the list "1", "3", "5", the text "3" is
      // set and "4" is an error.
      const bool known = spin && (spin->texts().empty() ||
                                  std::find(spin->texts().begin(), spin->texts().end(), plan.text) != spin->texts().end());
      if (!known) return std::string(opw_errors::kComboFailed);
      spin->setText(plan.text);
      return std::nullopt;
    }
  }

  // The previews' setters, while the window shows its own previews.
  if (!previewsHiddenFor(kind_, table_)) {
    // A wrong argument ends the call here with its error. When the previews are hidden, these
    // names go on to the parameter canvas instead.
    if (name == "setSource" || name == "setSourceImageKeeper") return setPreview(*source_, arguments, types);
    if (name == "setTarget" || name == "setTargetImageKeeper" || name == "setDestination" ||
        name == "setDestinationImageKeeper")
      return setPreview(*destination_, arguments, types);
  }
  if (name == "apply") {
    if (!types.empty()) return std::string(opw_errors::kApplyNoArguments);
    onApply();
    return std::nullopt;
  }
  // The canvas gets the original tokens, not the converted arguments.
  if (canvas_) return canvas_->callMethod(program, result, method, arguments, types);
  return std::string(opw_errors::kNotRecognized);
}

// Seams ---------------------------------------------------------------------------------------------------

namespace detail {

// Keeps one entry per window: an older one is replaced, and the new one goes to the front with
// closing cleared. The serial is fetched before the lock is taken, so the registry is not called
// while it is held.
void noteOperationsWindowClass(const ZazOperationsWindow* window, const std::string& className) {
  const std::uint32_t serial = _library ? _library->serialOf(window) : 0;
  std::lock_guard<std::mutex> lock(namesMutex);
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it->window == window) {
      names.erase(it);
      // The erased iterator can't be advanced, and there is no second entry to look for.
      break;
    }
  names.push_front({window, className, serial, false});
}

void forgetOperationsWindowClass(const ZazOperationsWindow* window) {
  std::lock_guard<std::mutex> lock(namesMutex);
  names.remove_if([&](const NamedWindow& n) { return n.window == window; });
}

}  // namespace detail

// With two windows of one class name, the first call closes the newer, the second the older, and a
// third returns false. True means that the close was posted, not that the window has gone.
bool closeOperationsWindowNamed(const std::string& className) {
  const ZazOperationsWindow* window = nullptr;
  std::uint32_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(namesMutex);
    for (NamedWindow& n : names)
      if (!n.closing && n.className == className) {
        // Marked under the same lock as the search, so two threads can't pick the same window.
        n.closing = true;
        window = n.window;
        serial = n.serial;
        break;
      }
  }
  if (!window) return false;
  // On the presentation thread the window is looked at only if it is still the one that was named.
  return pf::post([window, serial] {
    // If the window was noted with serial 7 and a later one at its address has serial 8, the close
    // is dropped.
    if (!_library || _library->serialOf(window) != serial) return;
    const_cast<ZazOperationsWindow*>(window)->close();
  });
}

void installOperationsWindowScripting() {
  shellServices().operationForScriptClass = [](const std::string& className) {
    // A class name of no operation becomes an empty key.
    return ZazOperationsWindow::validName(className).value_or(std::string());
  };
  // Everything registered as "operationsWindow" is an operation window.
  setOperationsWindowScripting([](void* registered) -> OperationsWindowScripting* {
    // The void pointer must first become the class it was registered as; the return then converts
    // it to the scripting base, which lies at another address within the window. A direct cast to
    // that base would skip this step.
    return static_cast<ZazOperationsWindow*>(registered);
  });
}

}  // namespace k5
