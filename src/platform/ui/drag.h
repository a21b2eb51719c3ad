#pragma once
// Dragging between windows, also to and from other programs: a drag carries named formats of bytes
// (a MIME type each); a window that takes drops gets a DropSite.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"

namespace pf {

class Window;

enum class DragOperation { None, Copy, Move, Link };

struct DragData {
  std::map<std::string, std::string> formats;  // MIME type -> bytes
  bool has(const std::string& type) const { return formats.count(type) != 0; }
  const std::string* get(const std::string& type) const {
    auto it = formats.find(type);
    return it == formats.end() ? nullptr : &it->second;
  }
};

// The keys held while a drag moves or drops.
struct DragKeys {
  bool ctrl = false, shift = false;
};

// Starts a drag from the window and returns when it ends, with the operation the target took
// (None when it was dropped nowhere or refused). copy, move and link say which the source allows.
DragOperation startDrag(Window& source, const DragData& data, bool copy, bool move, bool link);

namespace test {
// While set, startDrag runs this in place of the window system's drag (offscreen there is no pointer
// to drag with): it gets what the drag carries, may drop it somewhere, and returns the operation the
// drop took.
using DragRunner = std::function<DragOperation(Window& source, const DragData& data)>;
DragRunner& dragRunner();
// A drag entering the window and leaving it again, as the window system would send them; the enter
// returns whether the window took the drag.
bool dragEnter(Window& target, const DragData& data);
void dragLeave(Window& target);
// A drag entering the window and dropped on its middle with the keys held; whether the drop was taken.
bool dragDrop(Window& target, const DragData& data, DragKeys keys = {});
// Whether the window's drop emphasis is drawn.
bool dropEmphasisShown(Window& target);
}  // namespace test

// A window's handling of drags over it and drops on it. The window takes drops while its site lives.
class DropSite {
 public:
  struct Hooks {
    // Whether the drag is taken over this window; false shows the "no drop" pointer.
    std::function<bool(const DragData&)> enter;
    std::function<void()> leave;
    // The drop at a point of the window (system coordinates); true when it was handled.
    std::function<bool(const DragData&, DragKeys keys, Point at)> drop;
    // Whether an accepted drag outlines the window (inverting what lies under its border) until it
    // leaves or drops.
    bool emphasis = true;
  };
  DropSite(Window& window, Hooks hooks);
  ~DropSite();
  DropSite(const DropSite&) = delete;
  DropSite& operator=(const DropSite&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
