#pragma once
// Completions that wait for the application's tasks. A script's call on a window or an image is
// served at once on the presentation thread, but it is complete only when the loads and operations
// it started have ended too: its completion joins one queue, which runs in order whenever no task
// is running (at once when none is, else when tasksDelta brings the count back to 0).

#include <cstddef>
#include <functional>

namespace k5 {

// Runs complete now when runningTasks() is 0 and nothing waits before it, else queues it.
void completeWhenIdle(std::function<void()> complete);
// Runs the queued completions in order while runningTasks() is 0. tasksDelta calls it; a periodic
// tick may call it too.
void drainIdleCompletions();
std::size_t queuedIdleCompletions();

}  // namespace k5
