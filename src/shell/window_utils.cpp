/*
 * Places windows, keeps their rectangles in the options and lays controls out again when their
 * window changes size. Helpers such as placedPosition and relaidRect work out the geometry; the
 * code here feeds them live rectangles and applies what they return. The controls of all windows
 * share one list: rememberWidget adds to it, repositionWidgets updates its entries, and
 * forgetWidgets removes those of one window. The list holds plain pointers and owns nothing, so an
 * entry has to be forgotten before its control is gone.
 */
#include "shell/window_utils.h"

#include <list>
#include <vector>

#include "core/layout.h"
#include "core/master.h"
#include "core/options.h"
#include "platform/ui/frame.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"

namespace k5 {

namespace {

struct Node {
  pf::Window* window;
  pf::Window* control;
  RememberedWidget widget;
  std::function<void(const std::string&)> realize;
};
std::list<Node> remembered;  // newest first

const char* kRectKeys[] = {"X", "Y", "Width", "Height"};

}  // namespace

pf::Rect placementArea(const pf::Window* w) {
  if (!w) return {};
  if (auto* frame = dynamic_cast<const pf::Frame*>(w); frame && frame->isTopLevel()) return frame->usableArea();
  pf::Size parent = w->parentSize();
  return {0, 0, parent.width, parent.height};
}

void placeWindow(pf::Window* w, int keepX) {
  if (!w) return;
  const pf::Rect area = placementArea(w);
  pf::Rect r = w->rect();
  // A new window of a kind already open steps clear of the others, as a desktop's windows do.
  if (auto* frame = dynamic_cast<pf::Frame*>(w); frame && frame->isTopLevel()) {
    std::vector<pf::Rect> others;
    for (pf::Frame* f : pf::Frame::frames())
      if (f != frame && f->id() == frame->id() && f->isVisible()) others.push_back(f->rect());
    pf::Point p = cascadedPosition(r, others, area, pf::Frame::kDecoration.top);
    r.x = p.x;
    r.y = p.y;
  }
  // Comes after the cascade, so that the stepped position is fitted to the area as well.
  w->move(placedPosition(r, area, keepX != 0));
  if (auto branded = brandedTitle(w->text())) w->setText(*branded);
}

void placeChildWindow(pf::Window* w) {
  if (!w) return;
  pf::Size parent = w->parentSize(), size = w->size();
  // Centres the child: a width of 300 in a parent of 800 gives x = 400 - 150 = 250. A child larger
  // than its parent gets a negative position.
  w->move({parent.width / 2 - size.width / 2, parent.height / 2 - size.height / 2});
}

void setActiveWindow(pf::Window* w) {
  if (!w) return;
  w->show();
  w->setFocus();
  w->raise();
}

void assureMinWindowSize(pf::Frame* f, pf::Size min) {
  if (!f || f->isMinimized()) return;
  if (auto r = enlargedRect(f->rect(), min)) f->setRect(*r);
}

void assureMinChildWindowSize(pf::Window* client, pf::Size min) {
  if (!client) return;
  pf::Window* frame = client->parent();
  if (!frame) return;
  pf::Rect c = client->rect();
  auto grown = enlargedRect(c, min);
  if (!grown) return;
  pf::Rect f = frame->rect();
  int dw = grown->width - c.width, dh = grown->height - c.height;
  // The frame grows by what the client lacks, and y drops by the same dh so that the edge at y +
  // height stays put: y 100 and height 300 with dh 40 become 60 and 340, both ending at 400.
  frame->setRect({f.x, f.y - dh, f.width + dw, f.height + dh});
}

bool moveSizeWindow(pf::Window* w, const std::string& name) {
  if (!w || !_options || !isWindowName(name)) return false;
  // All four keys must exist before one is read, so a partly stored rectangle is not restored.
  for (const char* k : kRectKeys)
    if (!_options->find(name + k)) return false;
  pf::Rect r{_options->getInt(name + "X"), _options->getInt(name + "Y"), _options->getInt(name + "Width"),
             _options->getInt(name + "Height")};
  if (r.width <= 0 || r.height <= 0) return false;
  w->setRect(ontoScreen(r, placementArea(w)));
  return true;
}

void rememberWindowPosition(pf::Window* w, const std::string& name) {
  if (!w || !_master || !_options || !isWindowName(name)) return;
  pf::Rect r = w->rect();
  _options->set(name + "X", static_cast<long>(r.x));
  _options->set(name + "Y", static_cast<long>(r.y));
  _options->set(name + "Width", static_cast<long>(r.width));
  _options->set(name + "Height", static_cast<long>(r.height));
}

void busyWindow(pf::Frame* f) {
  if (f) f->setBusyPointer(true);
}
void unbusyWindow(pf::Frame* f) {
  if (f) f->setBusyPointer(false);
}

void rememberWidget(pf::Window* window, pf::Window* control, const char* anchor, const char* tag,
                    std::function<void(const std::string&)> realize) {
  if (!window || !control) return;
  // The control's rectangle and the window's size at this moment become the base for the next
  // layout.
  remembered.push_front({window, control,
                         rememberWidgetAt(control->rect(), window->size(), anchor ? anchor : "XX", tag ? tag : "X"),
                         std::move(realize)});
}

void rememberWidgets(pf::Window* window, std::initializer_list<pf::Window*> controls, const char* anchor,
                     const char* tag) {
  for (pf::Window* c : controls) rememberWidget(window, c, anchor, tag);
}

void forgetWidgets(pf::Window* window) {
  remembered.remove_if([&](const Node& n) { return n.window == window; });
}

std::size_t rememberedWidgetCount() { return remembered.size(); }

void repositionWidgets(pf::Window* window, pf::Frame* frame) {
  if (!_master || !window) return;
  pf::Window* outer = frame ? frame : window;
  // A minimized frame leaves the entries untouched, so the next call still starts from the last
  // real layout.
  if (auto* f = dynamic_cast<pf::Frame*>(outer); f && f->isMinimized()) return;
  pf::Size size = window->size();
  for (Node& n : remembered) {
    if (n.window != window) continue;
    // One entry already at this size ends the walk: the window's other entries are taken as laid
    // out too.
    if (n.widget.window == size) break;  // this size was laid out already
    Relaid r = relaidRect(n.widget, n.control->rect(), size);
    if (r.changed) n.control->setRect(r.rect);
    if (r.realize && n.realize) n.realize("realizeLocation");
    // Read back from the control instead of copied from r, so the next pass starts from the
    // rectangle the control really has.
    n.widget.rect = n.control->rect();
    n.widget.window = size;
  }
}

void correctEFs(std::initializer_list<pf::Window*> fields) {
  if (!_master || !_options) return;
  _options->set("correctOCBug3", 1L);
  if (!_options->getInt("correctOCBug3")) return;
  for (pf::Window* f : fields)
    if (f)
      if (auto r = correctedEntryField(f->rect())) f->setRect(*r);
}

void addFixedSizeWindows(pf::ToolBar& bar, std::initializer_list<pf::Window*> windows, const pf::FontSpec& font) {
  for (pf::Window* w : windows) {
    // Entries must not be null here, whereas rememberWidgets and correctEFs skip null ones.
    w->setFont(font);
    w->setMinimumSize(w->size());
    w->setMaximumSize(w->size());
    bar.addWindow(*w);
  }
}

}  // namespace k5
