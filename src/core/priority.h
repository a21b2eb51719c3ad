#pragma once
// Thread priorities from the settings, and the program-wide locks of decoding, encoding and drawing.

#include <string>

#include "platform/os/threads.h"

namespace k5 {

// Gives the calling thread the priority of the settings "tasking<name>Class" ("Idle" or any other
// text for regular) and "tasking<name>Level" (0 to 31), with blanks and '/' taken out of the name.
// Returns 0 when either setting is missing (the thread keeps its priority), otherwise the result of
// the system call (0 for success).
int setPriority(const std::string& name);
std::string priorityClassKey(const std::string& name);
std::string priorityLevelKey(const std::string& name);

// One image is decoded and one encoded at a time. Code that takes both takes the loader's first
// and lets go in the reverse order; the drawing lock is never requested while holding either.
// They are recursive so a reader may call a helper that takes the same lock again.
extern pf::RecursiveMutex badLoaderSemaphore;
extern pf::RecursiveMutex badSaverSemaphore;
extern pf::RecursiveMutex editorDrawSemaphore;

}  // namespace k5
