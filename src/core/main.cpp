// Vorn K5. Until the main window is built, the program starts its core services, loads and saves
// its settings and tells the user so.

#include <cstdio>
#include <memory>

#include "core/library.h"
#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"

int main() {
  auto options = std::make_unique<k5::ZazOptions>();
  k5::_options = options.get();
  options->load("options");
  auto registry = std::make_unique<k5::library>();
  k5::_library = registry.get();
  auto board = std::make_unique<k5::forsoka>();
  auto exec = std::make_unique<k5::TaskCommandHandler>();
  k5::_exec = exec.get();

  std::printf("Vorn K5: core services started and settings loaded from \"%s\".\n",
              options->usedFallback() ? "options.dat" : options->fileName().c_str());
  std::printf("The main window is not built yet; the program ends here.\n");

  bool saved = options->save();
  exec.reset();
  board.reset();
  registry.reset();
  k5::_options = nullptr;
  return saved ? 0 : 1;
}
