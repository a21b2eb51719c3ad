/*
 * Turns a task's name into two settings keys and applies their values to the calling thread; also
 * defines the program's shared locks.
 */
#include "core/priority.h"

#include "core/options.h"

namespace k5 {

pf::RecursiveMutex badLoaderSemaphore;
pf::RecursiveMutex badSaverSemaphore;
pf::RecursiveMutex editorDrawSemaphore;

namespace {
// "Load a/b" becomes "Loadab", so its class is read from "taskingLoadabClass".
std::string keyName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '/') out += c;
  return out;
}
}  // namespace

std::string priorityClassKey(const std::string& name) { return "tasking" + keyName(name) + "Class"; }
std::string priorityLevelKey(const std::string& name) { return "tasking" + keyName(name) + "Level"; }

int setPriority(const std::string& name) {
  if (!_options) return 0;
  auto cls = _options->get(priorityClassKey(name));
  auto level = _options->get(priorityLevelKey(name));
  // Both settings must exist before anything changes; half a pair leaves the thread as it was.
  if (!cls || !level) return 0;
  return pf::setThreadPriority(*cls == "Idle" ? pf::PriorityClass::Idle : pf::PriorityClass::Regular,
                               static_cast<int>(_options->getLong(priorityLevelKey(name))));
}

}  // namespace k5
