/*
 * Puts the thumbnail grid on a real canvas: window events go in to IconViewCore, and its drawing
 * requests come back through the overrides here. Fills are written straight into the surface and
 * gathered in dirty_, label texts wait in pendingLabels_, and endDrawing draws those texts and
 * refreshes the changed area once. A press that may become a drag is held back in dragButton_
 * until the pointer moves far enough or the button is released. The shared dragState ties the grid
 * a drag came from to the grid it is dropped on.
 */
#include "browse/icon_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "browse/browse_links.h"
#include "browse/canvas_drops.h"
#include "browse/drag_drop.h"
#include "core/status.h"
#include "browse/icon_menu.h"
#include "database/windows/database_object.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "platform/ui/app.h"
#include "platform/ui/dialogs.h"

namespace k5 {

ZazIconView::ZazIconView(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, {rect.x, rect.y, 512, 384}) {
  if (owner) setOwner(owner);
  buildMenu();
  setFont({"WarpSans Bold", 9, true});
  setBackground(kBackground);
  textWidth("Vorn K5");  // the label font is found now, not in the middle of the first screen
  init(pf::hasWindowSystem() ? pf::screenSize() : pf::Size{1024, 768});
  // Menu ids are the window id plus a row's offset; subtracting the window id gives onCommand the
  // offset used in the table.
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command - this->id()); });
  mouseHandler_ = std::make_unique<pf::MouseHandler>(
      [this](const pf::MouseEvent& e) {
        using K = pf::MouseEvent::Kind;
        // Button 1 on a selected thumbnail, or button 2 on any, drags once the pointer moves past the
        // drag distance (button 2 takes the thumbnail under it into the selection); released in place
        // it is the click it would have been, which for button 2 opens the pop-up menu.
        if (e.kind == K::Press && (e.button == 1 || e.button == 2) && bitmapProvider_) {
          int index = IdxOfCoord(e.at.x, e.at.y);
          if (index >= 0 && index < content().count() && (e.button == 2 || content().item(index).selected())) {
            dragButton_ = e.button;
            pressIndex_ = index;
            pressAt_ = e.at;
            return true;
          }
        }
        if (dragButton_ && e.kind == K::Move) {
          // The distance is the sum of both axes: 2 across and 1 down is still a press, 2 and 2
          // starts the drag.
          if (std::abs(e.at.x - pressAt_.x) + std::abs(e.at.y - pressAt_.y) < kDragDistance) return true;
          const int button = dragButton_;
          dragButton_ = 0;
          // The list may have shrunk since the press, so the index is checked again before it is
          // used.
          if (button == 2 && pressIndex_ < content().count() && !content().item(pressIndex_).selected()) {
            content().item(pressIndex_).setSelected(true);
            showIcon(pressIndex_, 1);
          }
          startThumbnailDrag();
          return true;
        }
        if (dragButton_ && e.kind == K::Release && e.button == dragButton_) {
          const int button = dragButton_;
          dragButton_ = 0;
          if (button == 2) return false;  // the click that follows opens the menu
          // Hands on the press that was held back, at the place it happened, and then the release,
          // so the grid sees an ordinary click.
          onMouseClick(0, 1, pressAt_);
          return onMouseClick(1, 1, e.at);
        }
        switch (e.kind) {
          case K::Move: return onMouseMove(e.at);
          case K::Press: return onMouseClick(0, e.button, e.at);
          case K::Release: return onMouseClick(1, e.button, e.at);
          case K::DoubleClick: return onMouseClick(2, e.button, e.at);
          case K::Click: return false;
        }
        return false;
      },
      [this](pf::Point at) {
        pf::popup(popUpMenu_, *this, at);
        return true;
      });
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { onResize(); });
  addHandler(commandHandler_.get());
  addHandler(mouseHandler_.get());
  addHandler(resizeHandler_.get());
  setPaintHook([this](const pf::Rect& area) { paint(area); });
  // The wheel moves the grid a row a notch, as the scroll bar's arrows do.
  setWheelHook([this](int notches) {
    if (!verticalBar_) return false;
    verticalBar_->lineBy(-notches);
    return true;
  });
  drawBars();
}

ZazIconView::~ZazIconView() {
  // A drag that names this grid as its source is forgotten, or a later drop would reach a
  // destroyed grid through dragState.
  if (dragState().sourceGrid == this) dragState() = DragState{};
  dropSite_.reset();
  // The hooks capture this, and the base canvas outlives the members they use, so they are taken
  // off before those members go.
  setPaintHook({});
  setWheelHook({});
  uninit();
  removeHandler(resizeHandler_.get());
  removeHandler(mouseHandler_.get());
  removeHandler(commandHandler_.get());
  measure_.reset();
}

void ZazIconView::initializePart() { enableNotification(true); }

void ZazIconView::setInfoAreaControl(pf::Window* area) {
  // The area is kept as a bare pointer: it has to outlive its use here, or be taken off first by a
  // call with null.
  if (area)
    setInfoArea([area](const std::string& text) { area->setText(text); });
  else
    setInfoArea(nullptr);
}

void ZazIconView::buildMenu() {
  const int base = id();
  for (const IconMenuRow& row : iconMenuRows()) {
    const int parent = row.parent ? base + row.parent : pf::PopupMenu::kTop;
    switch (row.kind) {
      case IconMenuRow::Kind::Item: popUpMenu_.addItem(parent, base + row.offset, row.label); break;
      case IconMenuRow::Kind::Submenu: popUpMenu_.addSubmenu(parent, base + row.offset, row.label); break;
      case IconMenuRow::Kind::Separator: popUpMenu_.addSeparator(parent, base + row.offset); break;
    }
  }
  popUpMenu_.disableItem(base + icon_menu::kRealizePath);
}

// ---- drawing ----

namespace {

// An empty rectangle adds nothing, so dirty_ can start as {}. Otherwise the result is the box
// round both, gaps included: 10 × 10 at (0, 0) with 10 × 10 at (20, 5) gives 30 × 15 at (0, 0).
pf::Rect unite(const pf::Rect& a, const pf::Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.top(), b.top()) - y};
}

bool inside(const pf::Rect& inner, const pf::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.top() <= outer.top();
}

}  // namespace

// The state is a flag, not a count: pairs do not nest, and the first endDrawing closes the
// stretch. While it is open, fill, pixelsDrawn and drawLabel only collect what changed.
void ZazIconView::beginDrawing() { drawingOpen_ = true; }

void ZazIconView::endDrawing() {
  drawingOpen_ = false;
  // The texts come first because they widen dirty_; a refresh before them would leave them out of
  // what is shown.
  drawPendingLabels();
  if (dirty_.width > 0 && dirty_.height > 0) refresh(dirty_);
  dirty_ = {};
}

// Clips to the surface before writing, since the rows are raw memory. A rectangle wholly outside
// returns early and leaves dirty_ alone.
void ZazIconView::fill(const pf::Rect& rect, pf::Colour colour) {
  Rows rows = surfaceRows();
  const int x0 = std::max(rect.x, 0), x1 = std::min(rect.right(), rows.width);
  const int y0 = std::max(rect.y, 0), y1 = std::min(rect.top(), rows.height);
  if (x0 >= x1 || y0 >= y1) return;
  // Opacity is in the top byte, then red, green and blue: pure red is 0xFFFF0000.
  const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(colour.red) << 16 |
                              static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
  // White, the usual background, is one byte repeated (its opacity byte included): set as bytes.
  const bool bytewise = colour.red == 255 && colour.green == 255 && colour.blue == 255;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(rows.bottom + rows.step * y);
    if (bytewise)
      std::memset(row + x0, 0xFF, static_cast<std::size_t>(x1 - x0) * 4);
    else
      std::fill(row + x0, row + x1, pixel);
  }
  dirty_ = unite(dirty_, {x0, y0, x1 - x0, y1 - y0});
  if (!drawingOpen_) endDrawing();
}

void ZazIconView::clearRect(const pf::Rect& rect) {
  // A label waiting for its text is gone once its whole band is cleared.
  std::erase_if(pendingLabels_, [&](const PendingLabel& l) { return inside(l.band, rect); });
  fill(rect, background());
}

void ZazIconView::drawBits(const std::uint8_t* bits, int rowPixels, const pf::Rect& target) {
  drawBits24(bits, rowPixels, target.height, {0, 0, target.width, target.height}, target.position());
}

// Lets the caller write a picture's pixels in place. The caller gets a bare pointer and nothing
// clips its writes, so a target that sticks out on any side is refused. Once written, pixelsDrawn
// adds the area to what is refreshed.
bool ZazIconView::targetPixels(const pf::Rect& target, PixelRows& out) {
  Rows rows = surfaceRows();
  if (target.x < 0 || target.y < 0 || target.right() > rows.width || target.top() > rows.height) return false;
  out.bottom = rows.bottom + rows.step * target.y + 4 * static_cast<long>(target.x);
  out.step = rows.step;
  out.bytesPerPixel = 4;
  return true;
}

void ZazIconView::pixelsDrawn(const pf::Rect& target) {
  dirty_ = unite(dirty_, target);
  if (!drawingOpen_) endDrawing();
}

void ZazIconView::drawLabel(const pf::Rect& band, pf::Point start, const std::string& text, bool inverted) {
  const bool open = drawingOpen_;
  // Held open while the fills run; otherwise each would flush and refresh on its own before the
  // text is queued.
  drawingOpen_ = true;
  fill(band, background());
  if (inverted) {
    // The black box follows the text but stops at the band's end: a text 200 wide that starts 130
    // before that end gets a box of 130.
    const pf::Rect box{start.x, band.y, std::min(textWidth(text), band.right() - start.x), band.height};
    fill(box, {0, 0, 0});
  }
  // A label queued earlier for the same band is replaced, or both texts would be drawn over each
  // other.
  std::erase_if(pendingLabels_, [&](const PendingLabel& l) { return l.band == band; });
  pendingLabels_.push_back({band, start, text, inverted});
  drawingOpen_ = open;
  if (!drawingOpen_) endDrawing();
}

void ZazIconView::drawPendingLabels() {
  if (pendingLabels_.empty()) return;
  {
    pf::GC g(surface());
    g.setFont(labelFont_);
    for (const PendingLabel& l : pendingLabels_) {
      g.setClip(l.band);
      g.setColour(l.inverted ? background() : pf::Colour{0, 0, 0});
      g.drawText(l.start, l.text);
      dirty_ = unite(dirty_, l.band);
    }
  }
  pendingLabels_.clear();
}

// The context is made on first use and kept, so a run of measurements needs no new context or
// font. It has labelFont_ set, as drawPendingLabels does, so that measured and drawn widths agree.
int ZazIconView::textWidth(const std::string& text) {
  if (!measure_) {
    measure_.emplace(measureTarget_);
    measure_->setFont(labelFont_);
  }
  return measure_->textWidth(text);
}

// ---- bars, size ----

void ZazIconView::drawBars() {
  const pf::Size s = size();
  // An unchanged size keeps the bars; a new one replaces both. At 512 × 384 the horizontal bar is
  // 494 × 18 at (0, 0) and the vertical one 18 × 366 at (494, 18), which leaves the lower right
  // corner free.
  if (s.width == barWidth_ && s.height == barHeight_) return;
  barWidth_ = s.width;
  barHeight_ = s.height;
  horizontalBar_ = std::make_unique<pf::ScrollBar>(kHorizontalBarId, this, pf::Rect{0, 0, std::max(1, s.width - 18), 18},
                                                   pf::ScrollBar::Orientation::Horizontal);
  verticalBar_ = std::make_unique<pf::ScrollBar>(kVerticalBarId, this, pf::Rect{std::max(0, s.width - 18), 18, 18, std::max(1, s.height - 18)},
                                                 pf::ScrollBar::Orientation::Vertical);
  for (pf::ScrollBar* bar : {horizontalBar_.get(), verticalBar_.get()}) {
    bar->attach([this](pf::Window& w, const std::string& event) {
      if (event == "scrolled") scrolled(static_cast<pf::ScrollBar&>(w));
    });
    bar->enableNotification(true);
    bar->show();
  }
}

void ZazIconView::scrolled(pf::ScrollBar& bar) {
  // Slider moves made by updateBars itself would come back as scroll commands; settingBars_ stops
  // them here.
  if (settingBars_) return;
  onScrollCommand(bar.isVertical(), bar.sliderPosition());
}

void ZazIconView::updateBars(int rangeEnd, int visible, int position) {
  if (!verticalBar_) return;
  // A redraw that changes nothing about the bars leaves them alone (each change repaints them).
  if (verticalBar_->rangeEnd() == rangeEnd && verticalBar_->rangeStart() == 0 && verticalBar_->visibleCount() == visible &&
      verticalBar_->sliderPosition() == position && horizontalBar_->sliderPosition() == horizontalPosition())
    return;
  settingBars_ = true;
  verticalBar_->setScrollableRange(0, rangeEnd);
  verticalBar_->setVisibleCount(visible);
  verticalBar_->moveSliderTo(position);
  horizontalBar_->setScrollableRange(0, 0);
  horizontalBar_->setVisibleCount(1);
  horizontalBar_->moveSliderTo(horizontalPosition());
  settingBars_ = false;
}

void ZazIconView::onResize() {
  resized();
  drawBars();
}

// ---- the rest of what the grid asks of its window ----

void ZazIconView::checkMenuItem(int offset, bool checked) { popUpMenu_.checkItem(id() + offset, checked); }

void ZazIconView::enableMenuItem(int offset) { popUpMenu_.enableItem(id() + offset); }

void ZazIconView::setProviderKind(int kind) {
  bitmapProvider_ = std::make_unique<ZazBitmapProvider>(kind);
  pf::DropSite::Hooks hooks;
  hooks.enter = [this](const pf::DragData& data) {
    bool ours = false;
    if (const std::string* bytes = data.get(kDragItemsType)) {
      auto items = decodeDragItems(*bytes);
      // A drag counts as our thumbnails when its record decodes, carries this process's id and a
      // source grid is set; anything else is judged as coming from outside.
      ours = items && fromThisProcess(*items) && dragState().sourceGrid;
    }
    return acceptsAtEnter(bitmapProvider_ ? bitmapProvider_->kind : 0, ours ? DragSource::Thumbnails : DragSource::Outside);
  };
  hooks.drop = [this](const pf::DragData& data, pf::DragKeys keys, pf::Point) { return onDrop(data, keys); };
  dropSite_ = std::make_unique<pf::DropSite>(*this, std::move(hooks));
}

void ZazIconView::startThumbnailDrag() {
  DragItems items;
  items.pid = static_cast<std::int64_t>(::getpid());
  items.kind = bitmapProvider_ ? bitmapProvider_->kind : 0;
  for (int i = 0; i < content().count(); ++i)
    if (content().item(i).selected()) items.paths.emplace_back(content().pathView(i));
  if (items.paths.empty()) return;  // nothing selected: no drag
  pf::DragData data;
  data.formats[kDragItemsType] = encodeDragItems(items);
  data.formats["text/uri-list"] = uriList(items.paths);
  // Set before startDrag, because onDrop reads the source grid and the pending flag while the drag
  // runs.
  dragState() = DragState{this, true};
  pf::startDrag(*this, data, true, true, false);
  if (dragState().sourceGrid == this) dragState() = DragState{};
}

bool ZazIconView::onDrop(const pf::DragData& data, pf::DragKeys keys) {
  DragState& state = dragState();
  const std::string* bytes = data.get(kDragItemsType);
  auto items = bytes ? decodeDragItems(*bytes) : std::nullopt;
  if (!items || !fromThisProcess(*items) || !state.sourceGrid || !state.browserDropPending) return false;
  DropContext context;
  context.source = DragSource::Thumbnails;
  context.sourceKind = items->kind;
  context.targetKind = bitmapProvider_ ? bitmapProvider_->kind : 0;
  context.operation = operationFor(keys.ctrl, keys.shift);
  context.sameWindow = state.sourceGrid == static_cast<IconViewCore*>(this);
  context.sourceFolder = state.sourceGrid->physicalPath();
  context.targetFolder = physicalPath();
  DropDecision decision = dropDecision(context);
  // Cleared before the outcome is looked at, so a refused drop also spends the drag: its remaining
  // items stop at the browserDropPending test above.
  state.browserDropPending = false;
  if (!decision.refusal.empty()) {
    setInfoText(decision.refusal);
    if (_forsoka) _forsoka->message(decision.refusal);
  }
  if (decision.action != DropAction::Thumbnails) return false;
  dropThumbnails(*state.sourceGrid, *this, context.operation);
  return true;
}

void ZazIconView::setBusy(bool busy) {
  // Climbs to the outermost window, so the wait pointer shows over the whole frame and not the
  // grid alone.
  pf::Window* frame = this;
  while (frame->parent()) frame = frame->parent();
  frame->setBusyPointer(busy);
}

void ZazIconView::capturePointer(bool capture) { pf::Canvas::capturePointer(capture); }

void ZazIconView::tell(const std::string& title, const std::string& text) { pf::ask(this, title, text); }

// A slot is filled only while it is empty: a function put there earlier is kept, and a second call
// leaves both slots as they are.
void installBrowseWindows() {
  installCanvasDrops();
  BrowseLinks& links = browseLinks();
  if (!links.openEditor)
    links.openEditor = [](const std::string& path) {
      if (editor_window* editor = editor_window::create()) editor->open(path);
    };
  // The grid's "Attributes..." commands: the object viewer on one item or on a list.
  if (!links.objectViewer)
    links.objectViewer = [](ObjectViewerRequest request) {
      // The viewer is opened before the request is looked at, so one with neither list nor path
      // still opens it. A list wins over a path.
      ZazDatabaseObject& viewer = openObjectViewer();
      if (request.list)
        viewer.represent(std::move(request.list));
      else if (!request.path.empty())
        viewer.represent(nullptr, request.path, request.keeper, -1);
    };
}

}  // namespace k5
