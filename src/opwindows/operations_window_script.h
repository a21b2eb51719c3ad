#pragma once
// How a script reaches an operation window: the dispatcher finds a registered "operationsWindow" by
// its script class name (the operation's title with "Window" appended, blanks removed) and hands
// the window every call on it. The window's own methods (its controls, its images, apply) are not
// served yet: each call answers that the window does not know the method.

#include <string>

namespace k5 {

class ZazOperationsWindow;

// The script class name of the window's operation; empty for a window of no known operation.
std::string scriptClassName(const ZazOperationsWindow& window);

// Plugs the operation windows into the script dispatcher. Call at start, before any script runs.
void installOperationsWindowScripting();

}  // namespace k5
