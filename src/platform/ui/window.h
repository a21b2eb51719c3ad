#pragma once
// Windows and controls of the platform layer: ids, rectangles in the system's coordinates (origin at
// the lower left of the parent, the screen for top-level windows), handler chains and notifications.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/gfx/geometry.h"

class QWidget;

namespace pf {

class Window;

// A pointer event in the window's own coordinates (origin lower left). Buttons are numbered as the
// system's users know them: 1 the select button (left), 2 the menu button (right), 3 the middle one.
struct MouseEvent {
  enum class Kind { Press, Release, Click, DoubleClick, Move };
  Kind kind = Kind::Move;
  int button = 0;  // 0 for moves
  Point at;
  // A press that reached this window only because it holds the pointer, while the pointer is over
  // another top-level window (or none of the program's). When no handler takes it and the capture
  // has ended, the press goes on to the window under the pointer.
  bool elsewhere = false;
};

// One link of a window's handler chain. The newest handler sees an event first; a handler that
// returns true has handled it and the rest of the chain does not see it.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool command(Window& window, int id) {
    (void)window, (void)id;
    return false;
  }
  // The window got a new size; its children have already been moved to keep their distance from
  // its bottom edge.
  virtual bool resized(Window& window, Size size) {
    (void)window, (void)size;
    return false;
  }
  // Presses, releases, clicks (a release where the press was), double clicks and moves. The second
  // press of a double click is a press like any other, followed by the double click: press,
  // release, click, press, double click, release, click.
  virtual bool mouse(Window& window, const MouseEvent& event) {
    (void)window, (void)event;
    return false;
  }
  // The menu button was clicked and no handler took the click.
  virtual bool contextMenu(Window& window, Point at) {
    (void)window, (void)at;
    return false;
  }
};

// A handler of pointer events made of functions.
class MouseHandler : public Handler {
 public:
  explicit MouseHandler(std::function<bool(const MouseEvent&)> mouse, std::function<bool(Point)> menu = {})
      : mouse_(std::move(mouse)), menu_(std::move(menu)) {}
  bool mouse(Window&, const MouseEvent& event) override { return mouse_ && mouse_(event); }
  bool contextMenu(Window&, Point at) override { return menu_ && menu_(at); }

 private:
  std::function<bool(const MouseEvent&)> mouse_;
  std::function<bool(Point)> menu_;
};

// A handler made of a function, for small command handlers.
class CommandHandler : public Handler {
 public:
  explicit CommandHandler(std::function<bool(int)> fn) : fn_(std::move(fn)) {}
  bool command(Window&, int id) override { return fn_ && fn_(id); }

 private:
  std::function<bool(int)> fn_;
};

class ResizeHandler : public Handler {
 public:
  explicit ResizeHandler(std::function<void(Size)> fn) : fn_(std::move(fn)) {}
  bool resized(Window&, Size size) override {
    if (fn_) fn_(size);
    return false;
  }

 private:
  std::function<void(Size)> fn_;
};

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int id() const { return id_; }
  Window* parent() const { return parent_; }
  // The window that receives the commands this window's chain leaves unhandled.
  Window* owner() const { return owner_; }
  void setOwner(Window* owner) { owner_ = owner; }
  bool isTopLevel() const { return parent_ == nullptr; }

  Rect rect() const;
  void setRect(const Rect& rect);
  void move(Point position);
  void resize(Size size);
  Point position() const { return rect().position(); }
  Size size() const { return rect().size(); }
  // The window's own area on the screen (origin at the screen's lower left), without what a frame
  // counts around it.
  Rect screenRect() const;
  // The size of the parent's own area, in which the window's rectangle counts; the screen's size
  // for a top-level window.
  Size parentSize() const;
  void setMinimumSize(Size size);
  void setMaximumSize(Size size);
  // For a window its parent lays out (a window on a tool bar): it takes the width the parent has
  // to give, up to its maximum, instead of keeping the width it asks for.
  void setTakesFreeWidth(bool takes);

  void show(bool visible = true);
  void hide() { show(false); }
  bool isVisible() const;
  void setEnabled(bool enabled);
  bool isEnabled() const;
  void setFocus();
  bool hasFocus() const;
  // Whether the Tab key stops at the window (a window that is not still takes the focus by a click).
  void setTabStop(bool stop);
  bool isTabStop() const;
  void raise();
  void setFont(const FontSpec& font);
  // The family, pixel size and weight the window's text is drawn in.
  MappedFont shownFont() const;
  void setBusyPointer(bool busy);
  // Holds the pointer: its moves, presses and releases come to this window even outside it, until
  // the capture ends, the window closes or the program loses the focus.
  void capturePointer(bool capture);
  bool capturesPointer() const;
  // Paints the window now, for work that keeps the presentation thread from its event loop a while.
  void repaintNow();

  virtual void setText(const std::string& text);
  virtual std::string text() const;

  void addHandler(Handler* handler);  // not owned
  void removeHandler(Handler* handler);
  // Runs the command through the chain, newest first; unhandled, it goes to the owner.
  bool dispatchCommand(int id);
  // Pointer events go through the window's own chain only. An untaken click of the menu button
  // becomes a context-menu request.
  bool dispatchMouse(const MouseEvent& event);
  bool dispatchContextMenu(Point at);

  // Observers see events in the order they attached, and only while notification is enabled.
  using Observer = std::function<void(Window& window, const std::string& event)>;
  void enableNotification(bool enabled = true) { notifying_ = enabled; }
  bool notificationEnabled() const { return notifying_; }
  int attach(Observer observer);
  void detach(int token);
  void notify(const std::string& event);

  QWidget* native() const;

  // Layer internals: the window's size changed; a top-level window moved (it notifies "moved").
  void sizeChanged();
  void moved();
  // Layer internals: the parent lays the window out (a frame's client, a window on a tool bar).
  void leavePlacementToParent() { placed_ = false; }

 protected:
  Window(int id, Window* parent, QWidget* widget);
  // What the window's rectangle counts around its own area (a frame's title bar and borders).
  virtual Margins decoration() const { return {}; }

 private:
  void placeNative();
  void placeChildren();

  int id_;
  Window* parent_;
  Window* owner_;
  struct Native;
  std::unique_ptr<Native> native_;
  std::vector<Handler*> handlers_;  // newest first
  std::vector<Window*> children_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserver_ = 1;
  bool notifying_ = false;
  bool placed_ = false;  // the system placed it: it keeps its distance from the parent's bottom edge
  Rect systemRect_;
};

}  // namespace pf
