#include "browse/icon_view.h"

#include "browse/browse_links.h"
#include "browse/icon_menu.h"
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
  init(pf::hasWindowSystem() ? pf::screenSize() : pf::Size{1024, 768});
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command - this->id()); });
  mouseHandler_ = std::make_unique<pf::MouseHandler>(
      [this](const pf::MouseEvent& e) {
        using K = pf::MouseEvent::Kind;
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
  drawBars();
}

ZazIconView::~ZazIconView() {
  setPaintHook({});
  uninit();
  removeHandler(resizeHandler_.get());
  removeHandler(mouseHandler_.get());
  removeHandler(commandHandler_.get());
  gc_.reset();
}

void ZazIconView::initializePart() { enableNotification(true); }

void ZazIconView::setInfoAreaControl(pf::Window* area) {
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

void ZazIconView::beginDrawing() {
  if (!gc_) gc_.emplace(gc());
}

void ZazIconView::endDrawing() { gc_.reset(); }

pf::GC& ZazIconView::drawing() {
  beginDrawing();
  return *gc_;
}

void ZazIconView::clearRect(const pf::Rect& rect) {
  pf::GC& g = drawing();
  g.setColour(background());
  g.fillRect(rect);
}

void ZazIconView::drawBits(const std::uint8_t* bits, int rowPixels, const pf::Rect& target) {
  pf::BitsInfo info;
  info.rowPixels = rowPixels;
  info.rows = target.height;
  info.bitsPerPixel = 24;
  drawing().drawBits(info, bits, {0, 0, target.width, target.height}, target);
}

void ZazIconView::drawLabel(const pf::Rect& band, pf::Point start, const std::string& text, bool inverted) {
  pf::GC& g = drawing();
  g.setColour(background());
  g.fillRect(band);
  g.setFont(labelFont_);
  g.setClip(band);
  if (inverted) {
    const int tw = g.textWidth(text);
    g.setColour({0, 0, 0});
    g.fillRect({start.x, band.y, tw, band.height});
    g.setColour(background());
  } else {
    g.setColour({0, 0, 0});
  }
  g.drawText(start, text);
  g.setClip({0, 0, size().width, size().height});
}

int ZazIconView::textWidth(const std::string& text) {
  pf::GC& g = drawing();
  g.setFont(labelFont_);
  return g.textWidth(text);
}

// ---- bars, size ----

void ZazIconView::drawBars() {
  const pf::Size s = size();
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
  if (settingBars_) return;
  onScrollCommand(bar.isVertical(), bar.sliderPosition());
}

void ZazIconView::updateBars(int rangeEnd, int visible, int position) {
  if (!verticalBar_) return;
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

void ZazIconView::setProviderKind(int kind) { bitmapProvider_ = std::make_unique<ZazBitmapProvider>(kind); }

void ZazIconView::setBusy(bool busy) {
  pf::Window* frame = this;
  while (frame->parent()) frame = frame->parent();
  frame->setBusyPointer(busy);
}

void ZazIconView::capturePointer(bool capture) { pf::Canvas::capturePointer(capture); }

void ZazIconView::tell(const std::string& title, const std::string& text) { pf::ask(this, title, text); }

void installBrowseWindows() {
  BrowseLinks& links = browseLinks();
  if (!links.openEditor)
    links.openEditor = [](const std::string& path) {
      if (editor_window* editor = editor_window::create()) editor->open(path);
    };
}

}  // namespace k5
