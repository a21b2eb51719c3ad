/*
 * Shows one image on a canvas, either zoomed and scrolled inside an owning editor window or
 * reduced to a thumbnail cell when is7070_ is set. Painting and the view actions go through
 * showImage, which asks the keeper for a raster; putRaster takes pushed rasters and hands them to
 * drawNormal or drawCell. Replaced keepers are let go through letGo. Floating layers and their
 * placement records lie in two parallel arrays sharing floatCount_. Menu commands and the shell's
 * link meet in doAction, which selects by name.
 */
#include "display/canvas/image_view_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "display/canvas/canvas_drag.h"
#include "display/canvas/cell_draw.h"
#include "display/canvas/view_geometry.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"

namespace k5 {

int iRepaintingIVC = 0;
int oldZoom1Msg = 100, oldZoom2Msg = 100;
int _forceUseBuffer = 0;

namespace {

// The canvas as the shell's actions see it: its image as an image link, its actions and its zoom.
class ShellCanvasLink : public CanvasLink {
 public:
  explicit ShellCanvasLink(image_view_canvas& canvas) : canvas_(canvas) {}
  // The link stays valid until the canvas's keeper changes.
  ImageLink* imageKeeper() override {
    image_keeper* k = canvas_.imageKeeper();
    if (!k) return nullptr;
    if (!image_ || image_->keeper() != k) image_ = std::make_unique<KeeperLink>(k);
    return image_.get();
  }
  void doAction(const std::string& action) override { canvas_.doAction(action); }
  void showImage(int flag) override { canvas_.showImage(flag); }
  double zoomFactor() const override { return canvas_.zoomLevel(); }
  void setZoomLevel(const std::string& text) override { canvas_.setZoomLevel(text); }
  image_view_canvas& canvas() { return canvas_; }

 private:
  image_view_canvas& canvas_;
  std::unique_ptr<KeeperLink> image_;
};

// Menu items disabled for a read-only canvas: those that change or close the image.
constexpr int kReadOnlyItems[] = {image_view_canvas::kOpenImage, image_view_canvas::kShadowImage,
                                  image_view_canvas::kPickImage, image_view_canvas::kPutImage,
                                  image_view_canvas::kCloseImage, image_view_canvas::kCloseShadow,
                                  image_view_canvas::kCloseAndDelete};


// Unregisters first, because after the release the keeper may no longer exist. Null is accepted,
// so empty slots can be passed.
void letGo(image_keeper* keeper, CanvasObserver* canvas) {
  if (!keeper) return;
  keeper->unregisterMe(canvas);
  image_keeper::release(keeper);
}

}  // namespace

image_view_canvas::image_view_canvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect), link_(std::make_unique<ShellCanvasLink>(*this)) {
  if (owner) setOwner(owner);
  setBackground({0, 0, 0});
  // The pop-up menu, ids relative to the canvas's id.
  auto& m = popup_;
  const int top = pf::PopupMenu::kTop;
  m.addItem(top, id + kOpenImage, "Open Image...");
  m.addSeparator(top, id + 2);
  m.addItem(top, id + kShadowImage, "Shadow Image");
  m.addItem(top, id + kCloneImage, "Clone Image");
  m.addSeparator(top, id + 5);
  m.addSubmenu(top, id + kShow, "Show");
  m.addItem(id + kShow, id + kRaster, "Raster");
  m.addItem(id + kShow, id + kAlpha, "Alpha");
  m.addSeparator(top, id + 7);
  m.addItem(top, id + kAttributes, "Attributes...");
  m.addSeparator(top, id + 20);
  m.addItem(top, id + kPickImage, "Pick Image");
  m.addItem(top, id + kPutImage, "Put Image");
  m.addSeparator(top, id + 10);
  m.addItem(top, id + kCloseShadow, "Close Shadow");
  m.addItem(top, id + kCloseImage, "Close Image");
  m.addItem(top, id + kCloseAndDelete, "Close and Delete");

  if (_library) _library->add("imageViewCanvas", this);
  doAction("realizeLocation");

  setPaintHook([this](const pf::Rect& area) { paintArea(area); });
  mouseHandler_ = std::make_unique<pf::MouseHandler>(
      [this](const pf::MouseEvent& e) { return onMouseClick(e); },
      [this](pf::Point at) {
        if (!popupAttached_) return false;
        pf::popup(popup_, *this, at);
        return true;
      });
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int commandId) { return onCommand(commandId - this->id()); });
  addHandler(mouseHandler_.get());
  addHandler(commandHandler_.get());

  acceptsDrops_ = _options && _options->getInt("allowCanvasDrop") != 0;
  servesDrags_ = _options && _options->getInt("allowCanvasDrag") != 0;
  if (acceptsDrops_) {
    pf::DropSite::Hooks hooks;
    hooks.enter = [this](const pf::DragData& data) {
      auto& enter = canvasDragHooks().enter;
      return acceptsDrops_ && enter && enter(*this, data);
    };
    hooks.drop = [this](const pf::DragData& data, pf::DragKeys keys, pf::Point) {
      auto& drop = canvasDragHooks().drop;
      return acceptsDrops_ && drop && drop(*this, data, keys);
    };
    dropSite_ = std::make_unique<pf::DropSite>(*this, std::move(hooks));
  }
  dragWatch_ = std::make_unique<pf::MouseHandler>([this](const pf::MouseEvent& e) {
    using K = pf::MouseEvent::Kind;
    if (e.kind == K::Move) {
      // The distance is the sum of both axes' offsets: from (10, 10) to (13, 14) it is 3 + 4 = 7.
      // After moves shorter than kDragDistance the watch goes on.
      if (std::abs(e.at.x - dragFrom_.x) + std::abs(e.at.y - dragFrom_.y) < kDragDistance) return true;
      // The watch ends before the drag starts, so that no further move can start a second one. The
      // handler object stays in dragWatch_, so removing it here does not destroy the lambda that
      // is running.
      stopWatchingForDrag();
      if (auto& start = canvasDragHooks().startDrag) start(*this);
      return true;
    }
    // Any other button, or the release: no drag; the release goes on to be the click it is.
    stopWatchingForDrag();
    return false;
  });
  doAction("updateUndo");
}

CanvasDragHooks& canvasDragHooks() {
  static CanvasDragHooks hooks;
  return hooks;
}

void image_view_canvas::watchForDrag(pf::Point at) {
  dragFrom_ = at;
  // A second press while watching only moves the starting point; the flag keeps the handler from
  // being added twice, so one removeHandler undoes it.
  if (dragWatching_) return;
  dragWatching_ = true;
  addHandler(dragWatch_.get());
}

void image_view_canvas::stopWatchingForDrag() {
  if (!dragWatching_) return;
  dragWatching_ = false;
  removeHandler(dragWatch_.get());
}

image_view_canvas::~image_view_canvas() {
  if (auto& gone = canvasDragHooks().gone) gone(*this);
  dropSite_.reset();
  stopWatchingForDrag();
  if (_library) _library->remove(this);
  removeHandler(mouseHandler_.get());
  removeHandler(commandHandler_.get());
  // Painting is cut off before the keepers go, since paintArea would otherwise ask for an image
  // and, on a cell, create a new placeholder in the middle of destruction.
  setPaintHook({});
  image_keeper* k = keeper_;
  // The member is cleared before the release, so a releaseKeeper call for this keeper coming back
  // meanwhile finds no match and does not bind a placeholder.
  keeper_ = nullptr;
  letGo(k, this);
  for (image_keeper* overlay : {mask_, maskFloat_, ants_}) letGo(overlay, this);
  mask_ = maskFloat_ = ants_ = nullptr;
  for (int i = 0; i < floatCount_; ++i) {
    letGo(floats_[static_cast<std::size_t>(i)], this);
    floats_[static_cast<std::size_t>(i)] = nullptr;
  }
  floatCount_ = 0;
}

void image_view_canvas::initializePart() {
  enableNotification();
  notify("readyId");
}

image_view_canvas* image_view_canvas::fromLink(CanvasLink* link) {
  auto* ours = dynamic_cast<ShellCanvasLink*>(link);
  return ours ? &ours->canvas() : nullptr;
}

// Keepers -----------------------------------------------------------------------------------------

image_keeper* image_view_canvas::imageKeeper() {
  if (is7070_ && !keeper_) beQZ();
  return keeper_;
}

void image_view_canvas::beQZ() {
  // Does nothing on a canvas that is not a cell or already has a keeper, so callers need not
  // check. The placeholder passed to setImageKeeper is not null, so the two functions calling each
  // other end after one round.
  if (!is7070_ || keeper_) return;
  auto* k = new image_keeper;
  k->beQZ(false);
  if (owner_) sizeUpdatePending_ = 1;
  setImageKeeper(k);
}

void image_view_canvas::dropOverlays() {
  setMaskImageKeeper(nullptr);
  setMaskFloatImageKeeper(nullptr);
  setAntsImageKeeper(nullptr);
}

void image_view_canvas::setImageKeeper(image_keeper* k, int) {
  if (k == keeper_) return;
  // An offered picture may arrive before its keeper is bound, so it survives when the serial
  // matches the incoming keeper and is dropped for another image or none.
  if (offeredCell_ && (!k || offeredCell_->serial != k->instanceSerial())) offeredCell_.reset();
  if (mask_) dropOverlays();
  image_keeper* old = keeper_;
  keeper_ = nullptr;
  letGo(old, this);
  keeper_ = k;
  if (!k && is7070_) {
    // The nested call binds the placeholder and does the notifying and drawing, so this one must
    // stop here or it would register and notify a second time.
    beQZ();  // a cell is never empty
    return;
  }
  if (keeper_) {
    if (resultUser_) resultUser_->setResult(keeper_);
    if (keeper_->width()) remapComponents();
    keeper_->registerMe(this);
  } else {
    clearToBlack();
  }
  doAction("killBuffer");
  // The owner takes on the new image's size later, in drawNormal, once the keeper has a colour
  // plane.
  sizeUpdatePending_ = 1;
  notify("imageKeeperId");
  if (keeper_ && keeper_->width()) showImage(1);
}

void image_view_canvas::releaseKeeper(image_keeper* k) {
  if (k == keeper_) setImageKeeper(nullptr);
}

// The slot is taken by reference so that it can be emptied before the release and filled after it.
// Changes to mask_ and maskFloat_ send imageKeeperId; ants_ changes without it.
void image_view_canvas::replaceOverlay(image_keeper*& slot, image_keeper* k, bool notifies) {
  if (k == slot) return;
  // Overlays belong to this canvas, but an operation window may work on the floating selection and
  // show it in its preview: an overlay goes once nobody else holds it.
  image_keeper* old = slot;
  slot = nullptr;
  letGo(old, this);
  slot = k;
  if (k) k->registerMe(this);
  if (notifies) notify("imageKeeperId");
}

void image_view_canvas::setMaskImageKeeper(image_keeper* k, int) { replaceOverlay(mask_, k, true); }
void image_view_canvas::setMaskFloatImageKeeper(image_keeper* k) { replaceOverlay(maskFloat_, k, true); }
void image_view_canvas::setAntsImageKeeper(image_keeper* k) { replaceOverlay(ants_, k, false); }

bool image_view_canvas::setFloatImageKeeper(image_keeper* k, const FloatItem* item, int) {
  if (!k) return false;
  // The compositing never takes a slot of the caller's arrays, but the records hold 255 layers.
  if (floatCount_ >= kMaxFloatLayers) {
    if (_forsoka) _forsoka->message("A canvas holds at most 255 floating layers: the layer was not added.");
    return false;
  }
  // The new layer goes to index 0 and the others move up one: A, B becomes C, A, B. Both arrays
  // shift alike because floats_[i] and items_[i] describe the same layer. Moving from the back
  // keeps entries from being overwritten before they have moved.
  std::move_backward(floats_.begin(), floats_.begin() + floatCount_, floats_.begin() + floatCount_ + 1);
  std::move_backward(items_.begin(), items_.begin() + floatCount_, items_.begin() + floatCount_ + 1);
  ++floatCount_;
  floats_[0] = k;
  items_[0] = item ? *item : FloatItem{};
  doAction("killBuffer");
  if (!k->alpha8() && !k->alpha16()) k->createAlpha("full");
  k->registerMe(this);
  notify("imageKeeperId");
  return true;
}

image_keeper* image_view_canvas::floatImageKeeper(int i) const {
  return i >= 0 && i < floatCount_ ? floats_[static_cast<std::size_t>(i)] : nullptr;
}

const FloatItem* image_view_canvas::floatItem(int i) const {
  return i >= 0 && i < floatCount_ ? &items_[static_cast<std::size_t>(i)] : nullptr;
}

void image_view_canvas::setMaskPoints(int a, int b, int c, int d) {
  // -100000 means leave that value alone: (5, -100000, 9, -100000) changes the first and third
  // values and keeps the other two. It therefore cannot be stored as a value.
  const int in[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (in[i] != -100000) maskPoints_[static_cast<std::size_t>(i)] = in[i];
}

void image_view_canvas::getMaskPoints(int* a, int* b, int* c, int* d) const {
  int* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = maskPoints_[static_cast<std::size_t>(i)];
}

// Display -----------------------------------------------------------------------------------------

void image_view_canvas::offerCellPicture(const image_keeper& k, CellPicture picture) {
  // The serial and edit count are taken at this moment; drawCell compares them with its keeper's,
  // so an edit made after the offer puts the picture out of use.
  offeredCell_ = OfferedCell{k.instanceSerial(), k.edits(), std::move(picture)};
}

void image_view_canvas::clearToBlack() {
  auto g = gc();
  g.setColour({0, 0, 0});
  g.fillRect({0, 0, size().width, size().height});
}

int image_view_canvas::showImage(int flag) {
  if (!keeper_) return 0;
  keeper_->registerMe(this);
  keeper_->giveMeRaster(this, 0, 0, 0, 0, flag);
  return 0;
}

void image_view_canvas::showImage(const pf::Rect& area) {
  if (!keeper_) return;
  keeper_->registerMe(this);
  if (numerator_ == 0) return;
  ImageRect r = imageRectOfView(area, zoomLevel());
  keeper_->giveMeRaster(this, r.x1, r.y1, r.x2, r.y2, 1);
}

void image_view_canvas::putRaster(image_keeper* keeper, const Raster& raster, int) {
  if (!raster.planes.hasColour()) return;
  // A push from a layer's keeper returns inside this block. One from a keeper that is neither the
  // canvas's own nor a layer falls through and redraws from keeper_, using the pushed raster's
  // extent.
  if (keeper != keeper_) {
    for (int i = 0; i < floatCount_; ++i)
      if (floats_[static_cast<std::size_t>(i)] == keeper) {
        // A layer changed: the whole image is pushed again, and the redraw comes with that push.
        if (keeper_) keeper_->putRaster();
        return;
      }
  }
  if (!keeper_) return;
  if (resultUser_) resultUser_->setResult(keeper_);
  if (is7070_)
    drawCell(keeper, raster);
  else
    drawNormal(raster);
}

void image_view_canvas::drawNormal(const Raster& raster) {
  // The owner is resized before the view size and scroll offsets are read below, since resizing
  // can change them. Clearing the flag keeps later rasters from repeating it.
  if (owner_ && sizeUpdatePending_ && keeper_->hasColourPlane()) {
    owner_->setImageSize();
    sizeUpdatePending_ = 0;
    owner_->updateMinimizedIcon(1);
  }
  const float z = zoomLevel();
  const pf::Size view = size();
  const int ox = owner_ ? owner_->scrollX() : 0, oy = owner_ ? owner_->scrollY() : 0;
  const pf::Rect d = damagedView(z, keeper_->width(), keeper_->height(), raster.x1, raster.y1, raster.x2, raster.y2,
                                 ox, oy, view.width, view.height);
  if (d.width <= 0 || d.height <= 0) return;
  damaged_ = d;
  drawWidth_ = d.width;
  paddedWidth_ = paddedWidthOf(d.width);
  drawHeight_ = d.height;
  MergeRequest r;
  r.rasterX = r.overlayX = d.x;
  r.rasterY = r.overlayY = d.y;
  r.numerator = numerator_;
  r.denominator = denominator_;
  r.drawWidth = drawWidth_;
  r.paddedWidth = paddedWidth_;
  r.drawHeight = drawHeight_;
  r.imageShown = imageShown_;
  r.base = keeper_;
  r.floats = floats_.data();
  r.items = items_.data();
  r.count = floatCount_;
  r.mask = mask_;
  // d counts from the zoomed image's corner, at from the view's: with a horizontal scroll of 100,
  // d.x = 130 lands at 30.
  const pf::Point at{d.x - ox, d.y - oy};
  const pf::Canvas::Rows rows = surfaceRows();
  // The bounds are tested because mergeSquare writes through a bare pointer into the surface. With
  // at = (30, 2) and a step of 400 bytes, the first pixel lies 2 × 400 + 30 × 4 = 920 bytes past
  // rows.bottom. An area reaching outside goes through viewBuffer_ below.
  if (at.x >= 0 && at.y >= 0 && at.x + d.width <= rows.width && at.y + d.height <= rows.height) {
    // The surface is the view-sized buffer: the composite goes straight into it.
    PixelRows target{rows.bottom + rows.step * at.y + static_cast<std::ptrdiff_t>(at.x) * 4, rows.step, 4};
    if (mergeSquare(r, target)) {
      refresh({at.x, at.y, d.width, d.height});
      if (owner_) owner_->redrawMarkings({at.x, at.y, d.width, d.height});
    }
    return;
  }
  // Rows are padded, so the size follows paddedWidth_: 64 pixels × 3 bytes × 10 rows is 1920
  // bytes. The buffer grows but does not shrink here; killBuffer gives the memory back.
  const std::size_t bytes = static_cast<std::size_t>(paddedWidth_) * 3 * static_cast<std::size_t>(drawHeight_);
  if (viewBuffer_.size() < bytes) viewBuffer_.resize(bytes);
  if (!mergeSquare(r, viewBuffer_.data())) return;
  drawBits24(viewBuffer_.data(), paddedWidth_, drawHeight_, {0, 0, drawWidth_, drawHeight_}, at);
  // The owner's exclusive-or markings over the area were overwritten.
  if (owner_) owner_->redrawMarkings({at.x, at.y, d.width, d.height});
}

void image_view_canvas::drawCell(image_keeper* pushing, const Raster& raster) {
  CellFit fit = fitCell(cellWidth_, cellHeight_, raster.width, raster.height);
  EditorLink* editor = _master ? _master->currentEditorWindow() : nullptr;
  image_view_canvas* big = editor ? fromLink(editor->canvas()) : nullptr;
  const FloatItem* item = nullptr;
  const bool preview = cellWidth_ == 35 && big && big->boundKeeper();
  if (preview) {
    // A layer preview: this cell's keeper as it lies in the current editor's image.
    for (int i = 0; i < big->floatCount(); ++i)
      if (big->floatImageKeeper(i) == pushing) item = big->floatItem(i);
    // The pushing image is not a layer of the current editor's canvas, so there is no offset to
    // draw it at, and the cell keeps what it shows.
    if (!item) return;
    // The fit follows the big image, not the layer, so the layer appears at its place and scale
    // within the whole.
    fit = fitCell(cellWidth_, cellHeight_, big->boundKeeper()->width(), big->boundKeeper()->height());
  }
  // Placed from home_, not from the present position: the canvas itself moves when it is fitted,
  // so centring from its own corner would shift it again. A 70 × 40 picture in a 70 × 70 cell sits
  // 15 pixels above home_.
  const pf::Rect place = cellPlacement(home_, cellWidth_, cellHeight_, fit);
  if (rect() != place) setRect(place);
  std::lock_guard<pf::RecursiveMutex> lock(editorDrawSemaphore);
  // The cell is drawn straight into the surface, which is the fitted picture's size.
  const pf::Canvas::Rows rows = surfaceRows();
  if (rows.width < fit.width || rows.height < fit.height) return;
  const PixelRows target{rows.bottom, rows.step, 4};
  // A picture prepared ahead is used only if image, edit count, size, view mode and fitted size
  // all agree. One offered at edit 7 is passed over when the image is at edit 8, and the cell is
  // drawn from the keeper instead.
  const bool offered = !preview && offeredCell_ && offeredCell_->serial == keeper_->instanceSerial() &&
                       offeredCell_->edits == keeper_->edits() && offeredCell_->picture.width == raster.width &&
                       offeredCell_->picture.height == raster.height &&
                       offeredCell_->picture.imageShown == (imageShown_ != 0) &&
                       offeredCell_->picture.fit.width == fit.width && offeredCell_->picture.fit.height == fit.height;
  const bool drawn = preview   ? drawLayerPreview(fit, *keeper_, item->x, item->y, target)
                     : offered ? offeredCell_->picture.copyTo(target)
                               : k5::drawCell(fit, *keeper_, raster.width, raster.height, imageShown_ != 0, target);
  if (drawn) refresh({0, 0, fit.width, fit.height});
}

void image_view_canvas::paintArea(const pf::Rect& area) {
  if (!imageKeeper() || !isVisible()) return;
  iRepaintingIVC = 1;
  if (owner_) {
    // Below full size the whole image is redrawn: 50 over 100 is less than 1. At 200 over 100 just
    // the painted area is, shifted by the scroll offsets into zoomed-image coordinates. Testing
    // the denominator first avoids dividing by zero.
    if (denominator_ > 0 && numerator_ / denominator_ < 1) {
      showImage(1);
    } else if (size().width > 0 && size().height > 0 && owner_->isVisible()) {
      showImage(pf::Rect{area.x + owner_->scrollX(), area.y + owner_->scrollY(), area.width, area.height});
    }
  } else {
    showImage(area);
  }
  redrawMarkings();
  iRepaintingIVC = 0;
}

void image_view_canvas::setPercent(int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  {
    auto g = gc();
    g.setColour({0, 0, 255});
    const pf::Size s = size();
    // Half the text's width is taken as 16 pixels: the text sits near the middle whatever the font.
    g.drawText({s.width / 2 - 16, s.height / 2 - 8}, text);
  }
  if (owner_) owner_->setPercent(percent);
}

void image_view_canvas::setZoomLevel(float percent) {
  oldZoom1Msg = numerator_;
  oldZoom2Msg = denominator_;
  numerator_ = zoomNumeratorOf(percent);
  denominator_ = 100;
  // The owner's layout and the picture are redone only when the fraction differs from the one last
  // applied, so setting the same zoom again draws nothing.
  if (numerator_ != appliedNumerator_ || denominator_ != appliedDenominator_) {
    remapComponents();
    if (owner_) owner_->doAction("updateZoomSpinButton");
  }
  appliedNumerator_ = numerator_;
  appliedDenominator_ = denominator_;
}

void image_view_canvas::setZoomLevel(const std::string& text) { setZoomLevel(zoomPercentOfText(text)); }

void image_view_canvas::remapComponents() {
  if (!owner_) return;
  // The owner lays itself out first, so that the image is then drawn for the new view size and
  // scroll position.
  owner_->onResize();
  showImage(1);
}

void image_view_canvas::redrawMarkings() {
  if (owner_) owner_->redrawMarkings();
}

// Names, mode, owner --------------------------------------------------------------------------------

void image_view_canvas::setImageName(const std::string& name) {
  if (name != imageName_) {
    imageName_ = name;
    notify("imageNameId");
  }
  if (owner_) owner_->doAction("updateImageName");
}

void image_view_canvas::setShadowName(const std::string& name) {
  if (name == shadowName_) return;
  shadowName_ = name;
  notify("shadowNameId");
}

void image_view_canvas::setIs7070(int on) {
  if (on != is7070_) {
    // The mode is stored first because beQZ does nothing while it is off. A canvas switched on
    // without an image gets its placeholder here.
    is7070_ = on;
    beQZ();
    notify("is7070Id");
  }
  doAction("realizeLocation");
}

void image_view_canvas::set7070Size(int width, int height) {
  cellWidth_ = std::max(width, 1);
  cellHeight_ = std::max(height, 1);
  resize({cellWidth_, cellHeight_});
  // drawLayerPreview takes no raster or alpha choice, so the Show menu would have no effect on a
  // preview cell.
  if (width == 35) popup_.disableItem(id() + kShow);
}

void image_view_canvas::setOwnerEditorWindow(CanvasOwner* owner) {
  owner_ = owner;
  doAction("updateUndo");
}

void image_view_canvas::setIsReadOnly(int on) {
  if (on == readOnly_) return;
  readOnly_ = on;
  // Clearing the flag gives the items back, so a canvas that stops being read-only is usable again.
  for (int item : kReadOnlyItems) popup_.enableItem(id() + item, on == 0);
  notify("isReadOnlyId");
}

// Actions and input -----------------------------------------------------------------------------------

void image_view_canvas::notBuilt(const std::string& name) {
  if (_forsoka) _forsoka->message(notBuiltText("The canvas action \"" + name + "\""));
}

void image_view_canvas::doAction(const std::string& given) {
  std::string name = given;
  // Names may come in quotation marks: "undo" with its marks is 6 characters, and substr(1, 4)
  // leaves undo. The length test keeps size() - 2 from wrapping round on a lone mark.
  if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
  if (name == "killBuffer") {
    std::vector<std::uint8_t>().swap(viewBuffer_);
  } else if (name == "updateUndo") {
  } else if (name == "undo") {
    if (owner_) owner_->doAction("undo");
  } else if (name == "lockImageAlpha") {
    popup_.disableItem(id() + kShow);
  } else if (name == "save") {
    if (keeper_) keeper_->doAction("save");
  } else if (name == "closeShadow") {
    if (owner_) owner_->closeWindow();
  } else if (name == "showImage") {
    imageShown_ = 1;
    showImage(1);
  } else if (name == "showAlpha") {
    imageShown_ = 0;
    showImage(1);
  } else if (name == "bringForwardWindow") {
    if (!is7070_ && owner_) owner_->bringToFront();
  } else if (name == "realizeLocation") {
    home_ = position();
  } else if (name == "cut" || name == "copy") {
  } else {
    // Names not matched above go on to overlayAction. updateUndo, cut and copy have empty
    // branches, so they do not reach it.
    overlayAction(name);
  }
}

bool image_view_canvas::onCommand(int n) {
  const char* action = nullptr;
  // n is relative to the canvas's id, which the command handler subtracts: on a canvas with id
  // 500, command 500 + kAlpha arrives as kAlpha. kUndo is taken although the constructor puts no
  // such entry in the pop-up.
  switch (n) {
    case kOpenImage: action = "openImage"; break;
    case kShadowImage: action = "shadowImage"; break;
    case kCloneImage: action = "cloneImage"; break;
    case kRaster: action = "showImage"; break;
    case kAlpha: action = "showAlpha"; break;
    case kAttributes: action = "attributes"; break;
    case kPickImage: action = "pick"; break;
    case kPutImage: action = "put"; break;
    case kCloseShadow: action = "closeShadow"; break;
    case kCloseImage: action = "closeImage"; break;
    case kUndo: action = "undo"; break;
    default: return false;  // "Close and Delete" among them
  }
  doAction(action);
  return true;
}

bool image_view_canvas::onMouseClick(const pf::MouseEvent& e) {
  if (e.kind == pf::MouseEvent::Kind::DoubleClick && e.button == 1) {
    if (is7070_ && keeper_) keeper_->doAction("bringForwardShadows");
    return true;
  }
  if (e.kind == pf::MouseEvent::Kind::Press && e.button == 3) {
    doAction("attributes");
    return true;
  }
  // Button 2 that the tools did not take may become a drag of the image; released in place it is
  // the click that opens the menu.
  if (e.kind == pf::MouseEvent::Kind::Press && e.button == 2 && servesDrags_ && !readOnly_ && keeper_ &&
      !keeper_->isQZ() && canvasDragHooks().startDrag)
    watchForDrag(e.at);
  // False even when the watch has just begun, so that the press is not used up and a release in
  // place can still open the menu.
  return false;
}

}  // namespace k5
