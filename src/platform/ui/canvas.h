#pragma once
// Canvases: windows with a retained surface. The system draws into the surface whenever it likes;
// painting only copies the surface to the screen.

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
  // A drawing context on the surface; what it drew shows when it ends.
  GC gc();
  void setBackground(Colour colour);
  Colour background() const { return background_; }
  void refresh();

 private:
  Bitmap surface_;
  Colour background_{212, 208, 200};
};

}  // namespace pf
