#pragma once
// Frame windows: top-level windows with a title, an icon, an optional menu bar and tool bars around
// one client window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/ui/window.h"

class QObject;

namespace pf {

class Menu;
class ToolBar;

// A frame's rectangle is the whole frame as the system counts it: a title bar and borders around the
// frame's own area (its menu bar, tool bars and client), as the old platform drew them. The window
// manager draws its own decoration around that area; without one there is none.
class Frame : public Window {
 public:
  enum class Side { Above, Left, Right, Below };
  static constexpr int kBorder = 4, kTitleBar = 22;
  static constexpr Margins kDecoration{kBorder, kBorder + kTitleBar, kBorder, kBorder};

  // A top-level window at the rectangle (on the screen, origin lower left). The owner gets the
  // commands the frame leaves unhandled and keeps the frame above itself; it is no Qt parent, so
  // the frame's life follows the system's own deletes.
  Frame(int id, Window* owner, const Rect& rect, const std::string& title);
  ~Frame() override;

  void setClient(Window* client);
  Window* client() const { return client_; }
  // Gives the client its place in the frame now, as showing the frame would: a window that remembers
  // its controls' places for re-layout does this first, so that they are remembered for the client's
  // real size.
  void layOutClient();
  void setIcon(const Bitmap& icon);
  void setTitle(const std::string& title) { setText(title); }
  std::string title() const { return text(); }
  Menu& menuBar();
  bool hasMenuBar() const { return menu_ != nullptr; }
  void addToolBar(ToolBar& bar, Side side);

  // Closes the frame as its close button would: close handlers may refuse; an auto-delete frame is
  // deleted afterwards, once the event loop runs again.
  void close();
  void setAutoDelete(bool on) { autoDelete_ = on; }
  bool autoDelete() const { return autoDelete_; }
  // Runs when the user or close() has closed the frame (before an auto-delete).
  void setCloseCallback(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }
  // Runs at the end of the frame's deletion.
  void setDestroyedCallback(std::function<void()> fn) { destroyed_ = std::move(fn); }
  bool isMinimized() const;
  void minimize();
  void restore();
  // The frame size that gives a client of this size, with the frame's menu bar and tool bars as they
  // are; and the client size of a frame of the given size.
  Size frameSizeFor(Size client) const;
  Size clientSizeFor(Size frame) const;
  // The same for whole rectangles (screen, origin lower left): the client's place inside a frame at
  // the rectangle, and the frame rectangle around a client at the rectangle. Tool bars and the menu
  // bar lie outside the client.
  Rect clientRectFor(const Rect& frame) const;
  Rect frameRectFor(const Rect& client) const;
  // Notifications of the frame: "activated" when it becomes the active window, "focusGained" when
  // the input focus moves into it from outside, "minimized" and "restored".
  // Width of the frame's border around the client.
  int borderWidth() const { return kBorder; }

  // What the window manager draws around the frame's own area, as it reports it once the frame is
  // shown; before that what it drew around the frames shown before. Zero without a window manager,
  // or before it has shown a frame.
  Margins screenMargins() const;
  // The part of the screen's available area (the screen less the desktop's panels) that the frame's
  // rectangle may take so that the window manager's decoration lies inside it too.
  Rect usableArea() const;
  // Every frame that exists, oldest first.
  static std::vector<Frame*> frames();

  // Layer internals: the frame was asked to close; returns whether it closes.
  bool closeRequested();

 protected:
  Margins decoration() const override { return kDecoration; }

 private:
  Window* client_ = nullptr;
  std::unique_ptr<Menu> menu_;
  bool autoDelete_ = false;
  bool deleting_ = false;
  std::function<bool()> mayClose_;
  std::function<void()> destroyed_;
  std::unique_ptr<QObject> focusWatch_;
};

}  // namespace pf
