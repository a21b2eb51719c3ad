#pragma once
// The editor as its drawing tools see it: the canvas, the main window and the image.

#include <optional>

#include "shell/main_window_k5.h"
#include "core/status.h"
#include "display/canvas/canvas_overlays.h"
#include "display/editor/editor_window.h"
#include "display/paint/brush_engine.h"
#include "display/tools/preview_drawing.h"
#include "image/image_keeper.h"
#include "image/paint_job.h"

namespace k5 {

class editor_window::ToolSide : public ToolHost {
 public:
  explicit ToolSide(editor_window& editor) : e_(editor) {}

  int zoomNumerator() const override { return e_.ivc_->zoomNumerator(); }
  int zoomDenominator() const override { return e_.ivc_->zoomDenominator(); }
  int scrollX() const override { return e_.scrollX_; }
  int scrollY() const override { return e_.scrollY_; }
  pf::Size canvasSize() const override { return e_.ivc_->size(); }
  pf::Size imageSize() const override {
    image_keeper* k = e_.ivc_->imageKeeper();
    return k ? pf::Size{k->width(), k->height()} : pf::Size{};
  }
  int mainDrawAction() const override { return iPart ? iPart->drawAction() : e_.tools_->drawAction(); }
  void becomeCurrent() override { e_.beIt(0); }
  void becomeOwner() override { e_.ivc_->setOwnerEditorWindow(&e_); }
  void setInfoText(const std::string& text) override { setItems(nullptr, text.c_str()); }

  // Each drawing takes a context of its own; only the drawn area is shown again, the canvas's paint
  // handler does not run for it (it would take the other half of a preview away).
  void xorBox(const WindowBox& box) override {
    if (box.x2 < box.x1 || box.y2 < box.y1) return;
    pf::GC gc(e_.ivc_->surface(), [this, box] { e_.ivc_->refresh({box.x1, box.y1, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1}); });
    clip(gc);
    drawBandBox(gc, box);
  }
  void xorPreview(const Preview& preview, pf::Point scroll) override {
    // Only what the figure can touch is shown again.
    std::optional<pf::Rect> area = previewBounds(preview, scroll);
    pf::GC gc(e_.ivc_->surface(), [this, area] {
      if (area) e_.ivc_->refresh(*area);
      else e_.ivc_->refresh();
    });
    clip(gc);
    drawPreview(gc, preview, scroll);
  }
  void drawTrail(pf::Point from, pf::Point to) override {
    auto gc = e_.ivc_->gc();
    k5::drawTrail(gc, from, to);
  }
  void setCanvasPopup(bool on) override {
    if (on) e_.ivc_->enablePopupMenu();
    else e_.ivc_->disablePopupMenu();
  }
  void capturePointer(bool on) override { e_.ivc_->capturePointer(on); }
  MaskPlanes maskPlanes() override {
    image_keeper* mask = e_.ivc_->maskImageKeeper();
    if (!mask || !mask->raw8()) return {};
    const std::size_t n = std::size_t(std::max(0, mask->width())) * std::size_t(std::max(0, mask->height()));
    Bytes* m = mask->mutableRaw8();
    if (!m || m->size() < n) return {};
    MaskPlanes planes{m->data(), nullptr, mask->width(), mask->height()};
    image_keeper* ants = e_.ivc_->antsImageKeeper();
    if (ants && ants->raw8() && ants->width() == mask->width() && ants->height() == mask->height()) {
      Bytes* a = ants->mutableRaw8();
      if (a && a->size() >= n) planes.ants = a->data();
    }
    return planes;
  }
  void figureAnts() override {
    image_keeper* mask = e_.ivc_->maskImageKeeper();
    if (mask) k5::figureAnts(*e_.ivc_, 0, 0, mask->width() - 1, mask->height() - 1);
  }
  void dropSelection() override {
    e_.ivc_->setMaskImageKeeper(nullptr);
    e_.ivc_->setMaskFloatImageKeeper(nullptr);
    e_.ivc_->setAntsImageKeeper(nullptr);
    redrawWhole();
  }
  void dropMaskFloat() override { e_.ivc_->setMaskFloatImageKeeper(nullptr); }
  void redrawWhole() override {
    ++_forceUseBuffer;
    e_.ivc_->showImage(1);
    --_forceUseBuffer;
  }
  pf::Point maskPoint() const override {
    int a = 0, b = 0, c = 0, d = 0;
    e_.ivc_->getMaskPoints(&a, &b, &c, &d);
    return {a, b};
  }
  void setMaskPoint(pf::Point p) override {
    int a = 0, b = 0, c = 0, d = 0;
    e_.ivc_->getMaskPoints(&a, &b, &c, &d);
    e_.ivc_->setMaskPoints(p.x, p.y, c, d);
  }
  void paintShape(const ShapeRequest& request) override {
    ShapeRequest r = request;
    r.editor = &e_.paintEditor();
    r.target = e_.ivc_->imageKeeper();
    shapePainter(r);
  }
  bool realTimeDraw(float x1, float y1, float x2, float y2) override {
    image_keeper* k = e_.ivc_->imageKeeper();
    if (!k) return false;
    // The stroke's first segment stores the whole (promoted) image once, so the stroke undoes whole.
    return brush_.realTimeDraw({k, e_.ivc_->maskFloatImageKeeper(), e_.ivc_->maskImageKeeper()}, x1, y1, x2, y2,
                               e_.tools_->drawAction(), [this](image_keeper& image) {
                                 e_.undoStore(0, 0, image.width() - 1, image.height() - 1, 0);
                               },
                               [this] { e_.paintEditor().dropUndoStore(); });
  }
  int brushRadius() const override { return brush_.radius(); }
  void resetBrushStroke() override { brush_.init(); }
  void putRaster(int x1, int y1, int x2, int y2) override {
    if (image_keeper* k = e_.ivc_->imageKeeper()) k->putRaster(nullptr, x1, y1, x2, y2);
  }
  void touchImage() override {
    if (image_keeper* k = e_.ivc_->imageKeeper()) k->touch();
  }
  void note(const std::string& text) override {
    if (_forsoka) _forsoka->message(text);
  }

  // While the canvas draws its markings again, they are drawn inside the rewritten area only.
  std::optional<pf::Rect> clipArea;

 private:
  void clip(pf::GC& gc) {
    if (clipArea) gc.setClip(*clipArea);
  }
  editor_window& e_;
  BrushEngine brush_;
};

}  // namespace k5
