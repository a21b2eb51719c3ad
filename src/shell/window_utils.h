#pragma once
// Placing windows, remembering their rectangles between runs, and re-laying controls out when their
// window is resized (by anchor codes, see layout.h).

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/gfx/geometry.h"

namespace pf {
class Frame;
class ToolBar;
class Window;
struct FontSpec;
}  // namespace pf

namespace k5 {

// The one colour of destructive controls and warnings (reject buttons, typed confirmations).
constexpr pf::Colour kWarningColour{176, 0, 0};

// Keeps the window inside its parent (for a top-level window the part of the screen that windows may
// take, with room for what the window manager draws around it) and brands its title. A top-level
// window opened where another of its kind stands steps right and down, clear of it.
void placeWindow(pf::Window* w, int keepX = 0);
// Where placeWindow keeps the window: its parent's area, or for a top-level window the part of the
// screen that windows may take.
pf::Rect placementArea(const pf::Window* w);
void placeChildWindow(pf::Window* w);
void setActiveWindow(pf::Window* w);
void assureMinWindowSize(pf::Frame* f, pf::Size min);
void assureMinChildWindowSize(pf::Window* client, pf::Size min);

// The rectangle remembered under the name (settings name + X, Y, Width, Height). Returns whether one
// was restored; a remembered rectangle off the screen is brought back onto it.
bool moveSizeWindow(pf::Window* w, const std::string& name);
void rememberWindowPosition(pf::Window* w, const std::string& name);

// Puts the windows on the bar in this order, each in the font and keeping the size it was made with
// (the bar would size them by their own measure).
void addFixedSizeWindows(pf::ToolBar& bar, std::initializer_list<pf::Window*> windows, const pf::FontSpec& font);

void busyWindow(pf::Frame* f);
void unbusyWindow(pf::Frame* f);

// Controls re-laid out by repositionWidgets. realize is what an image canvas with a ".ivc" anchor
// is told after it was moved ("realizeLocation").
void rememberWidget(pf::Window* window, pf::Window* control, const char* anchor, const char* tag,
                    std::function<void(const std::string&)> realize = {});
void rememberWidgets(pf::Window* window, std::initializer_list<pf::Window*> controls, const char* anchor,
                     const char* tag);
void forgetWidgets(pf::Window* window);
void repositionWidgets(pf::Window* window, pf::Frame* frame);
std::size_t rememberedWidgetCount();

void correctEFs(std::initializer_list<pf::Window*> entryFields);
inline void correctGroupBoxAnd(pf::Window*) {}

}  // namespace k5
