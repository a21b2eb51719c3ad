#pragma once
// A window that shows part of a larger canvas and scrolls over it.

#include <memory>

#include "platform/ui/canvas.h"
#include "platform/ui/window.h"

namespace pf {

// The canvas's windows and drawing are in the canvas's own coordinates (origin at its lower left).
// The view starts at the canvas's top edge and keeps its distance from the top when the canvas's
// size changes.
class Viewport : public Window {
 public:
  Viewport(int id, Window* parent, const Rect& rect, int canvasId = 0);
  ~Viewport() override;

  Canvas& canvas() const { return *canvas_; }
  // The canvas is sized here, never by its own resize: the viewport places it.
  void setCanvasSize(Size size);
  // The size of the view inside the viewport's scroll bars.
  Size viewSize() const;
  // The size of the view with no scroll bar showing; known as soon as the viewport is placed, before
  // it is first laid out.
  Size fullViewSize() const;
  // The part of the canvas in view, in the canvas's coordinates.
  Rect visibleArea() const;
  void scrollToTop();
  // Scrolls as little as needed to bring the canvas's area into view.
  void showArea(const Rect& area);

 private:
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace pf
