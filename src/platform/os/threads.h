#pragma once
// Threads, priorities, sleeping and locks for the system's workers.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace pf {

// Workers get at least this much stack whatever they ask for: the old stack sizes were tuned for a
// 32-bit system and the C++ runtime here needs more.
constexpr std::size_t kMinThreadStack = 1024 * 1024;

// Starts a detached thread running fn. The name shows in debuggers and `top -H` (cut to 15 bytes).
// Returns false when the system refused to start the thread; fn is then not run.
bool startThread(const std::string& name, std::size_t stackBytes, std::function<void()> fn);

enum class PriorityClass { Idle, Regular };

struct ThreadPriority {
  PriorityClass cls = PriorityClass::Regular;
  int nice = 0;
};

// Gives the calling thread a priority class and a level from 0 (lowest) to 31 (highest).
// Idle is SCHED_IDLE, Regular is SCHED_OTHER; the level becomes a nice value. Best effort: an
// unprivileged user cannot raise a priority again, which is harmless. Returns 0 on success,
// otherwise the errno of the call that failed.
int setThreadPriority(PriorityClass cls, int level);
ThreadPriority threadPriority();
// Puts the calling thread steps nice levels below normal work (SCHED_OTHER, nice 0 to 19), for work
// that gives way to the presentation thread when the cores are busy. Returns 0 or the errno.
int setThreadBackground(int steps);

void sleepMs(int milliseconds);

// A small id of the calling thread, for diagnostics and ownership checks.
long currentThreadId();

using Mutex = std::mutex;
// For locks the same thread may take again while holding them (the settings store, the database).
using RecursiveMutex = std::recursive_mutex;
template <class M>
using Guard = std::lock_guard<M>;

}  // namespace pf
