#pragma once
// The method table of the scriptable classes and the dispatcher that binds a script's call to an
// object: it resolves the target (an image-keeper token, the Math or System class, a registered
// editor or operation window by class or object name, the script window of the calling program),
// answers "help" with a listing of a class's rows, picks the row by class, method name and
// argument type letters, and carries the row out.
//
// The table is data: the help listing, the row search and the actions all read it. The rows of
// Math and ScriptWindow act here; the rows of EditorWindow and ImageKeeper are installed by the
// script runtime (setMethodAction), and operation windows answer their own calls through
// OperationsWindowScripting.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/broker.h"

namespace k5 {

class image_keeper;
class ZazProgram;
class ZazToken;

struct MethodRow {
  const char* className;      // "EditorWindow", "ImageKeeper", "ScriptWindow", "OperationsWindow", "Math"
  const char* method;         // as a script writes it
  const char* argumentTypes;  // one letter an argument: "i", "f", "s", "k"; empty for none
  const char* syntax;         // help texts
  const char* description;
  const char* id;  // the key of the row's action; null for the OperationsWindow rows
};
inline constexpr std::size_t kMethodRowCount = 75;
// The rows, then one whose fields are all null.
extern const MethodRow methods[kMethodRowCount + 1];

// Where the ScriptWindow rows write: the status line of the script window that runs the program
// (the program's owner).
class ScriptOutput {
 public:
  virtual ~ScriptOutput() = default;
  virtual std::string statusText() const = 0;
  virtual void setStatusText(const std::string& text) = 0;
};

// What the dispatcher needs of an operation window.
class OperationsWindowScripting {
 public:
  virtual ~OperationsWindowScripting() = default;
  // The window's script class name: its operation's title with "Window" appended, blanks removed.
  virtual std::string className() const = 0;
  // Serves every call on the window; null or a script error text. A result is a temporary of the
  // program (allocLooseToken) stored in *result.
  virtual std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                                std::span<ZazToken* const> arguments,
                                                std::string_view argumentTypes) = 0;
};
// How the dispatcher finds the scripting face of an object registered as "operationsWindow"; the
// operation windows install it at start. Without it no operation window is found.
void setOperationsWindowScripting(std::function<OperationsWindowScripting*(void* registered)> find);

// One call as a row's action sees it.
struct MethodCall {
  ZazProgram& program;
  ZazToken** result;
  // The editor window (the object it registered as "editorWindow"), the image keeper, or the
  // program's ScriptOutput; null for Math.
  void* object;
  std::span<ZazToken* const> arguments;

  std::int32_t i(std::size_t k) const;
  float f(std::size_t k) const;
  const std::string& s(std::size_t k) const;
  image_keeper* k(std::size_t k) const;
  // Results: temporaries of the calling program with their labels ("Integer{inherent}", ...).
  void giveInteger(std::int32_t value);
  void giveReal(float value);
  void giveImageKeeper(image_keeper* keeper);
};
// A row's action: null or a script error text (caret digit first).
using MethodAction = std::optional<std::string> (*)(MethodCall& call);
// Installs the action of the row whose id this is; false when no row has the id. Call at start,
// before any script runs. A row without an action answers "0 Object did not accept (a valid)
// command.".
bool setMethodAction(std::string_view id, MethodAction action);

// The dispatcher (the registry's callMethod). Runs where the objects live: on the presentation
// thread, while the calling script thread waits; calls on Math touch no window, no image and no
// registry, and the interpreter serves them on its own thread. Returns null or a script error
// text; the help listing comes back as an error text too, so that it reaches the user.
std::optional<std::string> callMethod(ZazProgram& program, ZazToken** result, const MethodRequest& request);

// True for a target that names the Math class.
bool isMathTarget(const ZazToken& target);

}  // namespace k5
