#pragma once
// Canvases: windows with a retained surface. The system draws into the surface whenever it likes;
// painting only copies the surface to the screen.

#include <functional>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"
#include "platform/ui/window.h"

namespace pf {

class Canvas : public Window {
 public:
  Canvas(int id, Window* parent, const Rect& rect = {});
  ~Canvas() override;

  // The surface at the canvas's present size; growing keeps what was drawn at the lower left.
  Bitmap& surface();
  // Whether anything has asked for the surface yet.
  bool hasSurface() const { return !surface_.isNull(); }
  // A drawing context on the surface; what it drew shows when it ends.
  GC gc();
  void setBackground(Colour colour);
  Colour background() const { return background_; }
  // Shows what was drawn into the surface: all of it, or one rectangle.
  void refresh();
  void refresh(const Rect& area);

  // Copies rows of 24-bit bits (blue, green, red bytes, rows bottom-up, rowPixels pixels per row) into
  // the surface as they are, one pixel for one: the source rectangle of the bits goes to target, cut to
  // the surface and to the bits. Shows the drawn rectangle only.
  void drawBits24(const void* bits, int rowPixels, int rows, const Rect& source, Point target);

  // The surface's pixels, to be written in place: 4 bytes a pixel (blue, green, red, 255), the lowest
  // row at `bottom`, each row above it `step` bytes on. Valid until the canvas's size changes; what
  // was written shows once it is refreshed.
  struct Rows {
    unsigned char* bottom = nullptr;
    long step = 0;
    int width = 0, height = 0;
  };
  Rows surfaceRows();

  // Called while the canvas is painted with the part of it that the window system (or invalidate)
  // wants drawn again, not for the rectangles the system drew itself and refreshed. What the hook
  // draws into the surface shows at once.
  void setPaintHook(std::function<void(const Rect& area)> hook) { paintHook_ = std::move(hook); }
  // Turns of the pointer's wheel over the canvas, in whole notches (a touch pad's small steps add
  // up to them): positive away from the user. A hook that returns false lets the turn go on to the
  // parent window.
  void setWheelHook(std::function<bool(int notches)> hook) { wheelHook_ = std::move(hook); }
  const std::function<bool(int)>& wheelHook() const { return wheelHook_; }
  // Asks for the area to be painted again through the paint hook.
  void invalidate(const Rect& area);
  void invalidate() { invalidate({0, 0, size().width, size().height}); }

  // Layer internals.
  struct Painting;
  Painting& painting() { return *painting_; }
  const std::function<void(const Rect&)>& paintHook() const { return paintHook_; }

 private:
  Bitmap surface_;
  Colour background_{212, 208, 200};
  std::function<void(const Rect&)> paintHook_;
  std::function<bool(int)> wheelHook_;
  std::unique_ptr<Painting> painting_;
};

}  // namespace pf
