// The editor's side of the drawing tools: the host that gives them the canvas, the main window and
// the image, and the routing of the canvas's pointer events.

#include "core/options.h"
#include "display/editor/editor_tool_side.h"

namespace k5 {

void editor_window::makeTools() {
  toolSide_ = std::make_unique<ToolSide>(*this);
  tools_ = std::make_unique<DrawingTools>(*toolSide_);
  tools_->setOptions(_options);
  routing_ = std::make_unique<MouseRouting>(MouseRouting::Target{
      [this] { return iPart && iPart->currentEditorWindow() == this; },
      [this](int x, int y) { return tools_->isTrackingOK(x, y); },
      [this](int x, int y) { tools_->mouseMove(x, y); },
      [this](int x, int y) { tools_->selectButtonDown(x, y, 0, 0, 0); },
      [this](int x, int y) { tools_->selectButtonUp(x, y, 0); },
      [this](int x, int y) { return tools_->menuButtonDown(x, y); },
  });
  mouseHandler_ = std::make_unique<pf::MouseHandler>([this](const pf::MouseEvent& e) { return onCanvasMouse(e); });
  ivc_->addHandler(mouseHandler_.get());
}

bool editor_window::onCanvasMouse(const pf::MouseEvent& e) {
  tools_->setOptions(_options);
  using K = pf::MouseEvent::Kind;
  const MouseRouting::Button button =
      e.button == 1 ? MouseRouting::Button::One : e.button == 2 ? MouseRouting::Button::Two : MouseRouting::Button::Other;
  switch (e.kind) {
    case K::Move:
      // A tool chosen in the main window shows its feedback as soon as the pointer comes, not only
      // after the next press; what the old tool showed goes first, in its own rhythm.
      if (iPart && iPart->drawAction() != tools_->drawAction() && tools_->idle()) {
        routing_->flush();
        tools_->setDrawAction(iPart->drawAction());
      }
      return routing_->moved(e.at.x, e.at.y);
    case K::Press:
      // Meant for another window: it ends what holds the pointer here and goes on to that window.
      if (e.elsewhere) {
        routing_->flush();
        tools_->pressElsewhere();
        return false;
      }
      if (!ivc_->imageKeeper()) return false;
      // A press chooses its editor, as activating it does: the window system may report the
      // activation only after the press, or not at all without a window manager, and a press the
      // routing drops as "not the current editor" would turn the next click into a shape's corner.
      if (iPart && iPart->currentEditorWindow() != this) onFrameEvent("activated");
      if (button == MouseRouting::Button::Two) {
        menuPressTaken_ = routing_->pressed(button, e.at.x, e.at.y);
        return menuPressTaken_;
      }
      return routing_->pressed(button, e.at.x, e.at.y);
    case K::Release:
      if (!ivc_->imageKeeper()) return false;
      return routing_->released(button, e.at.x, e.at.y);
    case K::Click:
      // The tools took the menu button's press: its click opens no menu.
      if (e.button == 2 && menuPressTaken_) {
        menuPressTaken_ = false;
        return true;
      }
      return false;
    default: return false;
  }
}

void editor_window::redrawMarkings(const pf::Rect& viewArea) {
  toolSide_->clipArea = viewArea;
  tools_->redrawMarkings();
  toolSide_->clipArea.reset();
}

}  // namespace k5
