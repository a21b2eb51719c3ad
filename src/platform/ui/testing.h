#pragma once
// Helpers for window tests: pointer events and pictures of windows (prompts: prompt_testing.h).

#include <deque>
#include <mutex>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/prompt_testing.h"
#include "platform/testing.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"

namespace pf::test {

// Pointer events as a user would make them, at a point in the window's coordinates: a click is a
// press and a release, a double click a click, a double-click event and a release.
void mouse(Window& window, MouseEvent::Kind kind, int button, Point at);
// The same, delivered as the window system delivers it: to the window that holds the pointer when
// one does (in its own coordinates, which may lie outside it), else to this window.
void mouseOver(Window& window, MouseEvent::Kind kind, int button, Point at);

// Turns the pointer's wheel by whole notches (positive away from the user) with the pointer at a
// point of the window, delivered to the window under it there.
void wheel(Window& window, Point at, int notches);

// Saves a picture of the window as it is drawn now.
bool snapshot(const Window& window, const std::string& pngPath);

// The window's pixels as they stand on the screen: what was last painted there and reached the
// screen, without drawing the window again (a change that never asked for a repaint shows as the
// old pixels). A null bitmap when the window is not on the screen.
Bitmap onScreen(const Window& window);

}  // namespace pf::test
