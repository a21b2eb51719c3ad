#pragma once
// Helpers for tests that need the presentation thread's event loop without a display.

#include <functional>

namespace pf::test {

// Serves queued calls until done() is true or the time runs out; returns done().
bool pump(const std::function<bool()>& done, int timeoutMs = 5000);
// Serves what is queued now, for at most the given time.
void pump(int ms = 0);

}  // namespace pf::test
