// The image view canvas's overlay, transform and image actions, and its saved state.
#include <algorithm>
#include <cstdio>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "display/canvas/canvas_overlays.h"
#include "display/canvas/canvas_record.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/canvas/overlay_pixels.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/ui/dialogs.h"

namespace k5 {

std::string _lastName;
image_view_canvas* (*_newEditorCanvas)() = nullptr;

namespace {

std::size_t pixelsOf(const image_keeper& k) {
  return k.width() > 0 && k.height() > 0 ? static_cast<std::size_t>(k.width()) * static_cast<std::size_t>(k.height())
                                         : 0;
}

void tellMaster() {
  if (!_master) return;
  _master->doAction("updateTinys");
  _master->doAction("miEditorWindowSetFast");
}

}  // namespace

void image_view_canvas::status(const std::string& text) {
  if (_forsoka && !text.empty()) _forsoka->message(text);
}

void image_view_canvas::figureAnts(int x1, int y1, int x2, int y2) { k5::figureAnts(*this, x1, y1, x2, y2); }

void image_view_canvas::resizeMaskTo(int x1, int y1, int x2, int y2) { k5::resizeMaskTo(*this, x1, y1, x2, y2); }

bool image_view_canvas::overlayAction(const std::string& name) {
  if (name == "createMaskFloat") {
    if (maskFloat_ || !keeper_ || pixelsOf(*keeper_) == 0) return true;
    const std::size_t n = pixelsOf(*keeper_);
    Plane8 colour = newPlane8(n * 3), alpha = newPlane8(n, 255);
    if (!colour || !alpha) {
      tellNotEnoughMemory("Not enough memory for the floating selection.");
      return true;
    }
    *colour = mergeSquareWhole(*keeper_);
    if (colour->size() != n * 3) return true;
    // The composite comes as blue, green, red; planes hold red, green, blue.
    bgrToRgb(*colour);
    auto* k = new image_keeper;
    k->setWidth(keeper_->width());
    k->setHeight(keeper_->height());
    k->setRaw24(colour);
    k->setAlpha8(alpha);
    setMaskFloatImageKeeper(k);
  } else if (name == "updateMaskFloatAlpha") {
    if (!mask_ || !maskFloat_ || !mask_->raw8()) return true;
    maskFloat_->only24();
    maskFloat_->onlyAlpha8();
    if (!maskFloat_->alpha8()) maskFloat_->createAlpha("full");
    Bytes* rgb = maskFloat_->mutableRaw24();
    Bytes* alpha = maskFloat_->mutableAlpha8();
    if (rgb && alpha) maskFloatAlphaFromMask(*mask_->raw8(), *rgb, *alpha, std::min(pixelsOf(*mask_), pixelsOf(*maskFloat_)));
  } else if (name == "createMask") {
    createMask(*this);
  } else if (name == "figureAnts") {
    if (mask_) figureAnts(0, 0, mask_->width() - 1, mask_->height() - 1);
  } else if (name == "createMaskMaskAntFromMaskFloat") {
    if (!maskFloat_) return true;
    image_keeper* mask = createMask(*this);
    maskFloat_->onlyAlpha8();
    Bytes* plane = mask ? mask->mutableRaw8() : nullptr;
    if (plane && maskFloat_->alpha8())
      maskFromMaskFloatAlpha(*maskFloat_->alpha8(), *plane, std::min(pixelsOf(*mask), pixelsOf(*maskFloat_)));
  } else if (name == "disableDragFromDM") {
    servesDrags_ = false;
  } else if (name == "disableDropOnDM") {
    acceptsDrops_ = false;
    dropSite_.reset();
  } else if (name == "attributes") {
    // Without a database there is nothing to show.
    if (_db && keeper_ && !keeper_->fileName().empty()) {
      if (auto& viewer = objectViewerHook())
        viewer(keeper_->fileName(), keeper_);
      else
        notBuilt(name);
    }
  } else if (name == "openImage") {
    openImage();
  } else if (name == "shadowImage" || name == "cloneImage") {
    newEditorOn(name == "shadowImage");
  } else if (name == "pick" || name == "pickImage") {
    _last_image_keeper = imageKeeper();
  } else if (name == "put" || name == "putImage" || name == "putAlpha") {
    put(name);
  } else if (name == "closeImage") {
    if (keeper_) {
      keeper_->closeImage(this);
      setImageKeeper(nullptr);
    }
    if (owner_) owner_->closeWindow();
  } else if (turnNamed(name)) {
    turn(name);
  } else {
    return false;
  }
  return true;
}

void image_view_canvas::turn(const std::string& name) {
  const Turn t = *turnNamed(name);
  if (mask_) {
    // With a selection a mirror turns the selection, not the image; a quarter turn would no longer
    // fit the selection to its image.
    if (turnSwapsSides(t)) {
      status("Rotate: not while a selection is shown; drop the selection first.");
      return;
    }
    for (image_keeper* k : {mask_, maskFloat_, ants_})
      if (k) turnKeeper(*k, t);
    showImage(1);
    return;
  }
  if (!keeper_) return;
  const int w = keeper_->width(), h = keeper_->height();
  if (!turnKeeper(*keeper_, t)) {
    if (w > 0 && h > 0) tellNotEnoughMemory(turnRefusedText());
    return;
  }
  keeper_->touch();
  // Overlays of the old shape no longer fit the image.
  if (turnSwapsSides(t) && w != h) {
    setMaskFloatImageKeeper(nullptr);
    setAntsImageKeeper(nullptr);
  }
  if (w != h) keeper_->doAction("needsResizeAll");
  keeper_->putRaster();
}

void image_view_canvas::put(const std::string& name) {
  image_keeper* picked = _last_image_keeper;
  if (!picked) {
    status(putRefusalText(PutResult::NoPick));
    return;
  }
  if (name == "put") {
    if (picked == keeper_) return;
    setImageKeeper(picked);
    remapComponents();
    tellMaster();
    return;
  }
  if (!keeper_) return;
  PutResult r = name == "putImage" ? putImageInto(*keeper_, *picked) : putAlphaInto(*keeper_, *picked);
  if (r == PutResult::OutOfMemory) return tellNotEnoughMemory(putRefusalText(r));
  if (r != PutResult::Done) {
    status(putRefusalText(r));
    return;
  }
  keeper_->putRaster();
  remapComponents();
  tellMaster();
}

void image_view_canvas::openImage() {
  if (_lastName.empty() && _options && _options->find("imagesPath")) {
    _lastName = fullName(_options->get("imagesPath", ""), "*.*");
    if (_lastName.rfind("./", 0) == 0) _lastName = fullName(pf::currentFolder(), _lastName.substr(2));
  }
  std::string start = keeper_ && !keeper_->fileName().empty() ? keeper_->fileName() : _lastName;
  auto chosen = pf::askOpenFile(this, "Open...", start);
  if (!chosen) return;
  if (!keeper_) setImageKeeper(new image_keeper);
  if (!keeper_) return;  // a cell binds its placeholder instead
  _lastName = *chosen;
  keeper_->load(_lastName, false, false);
}

void image_view_canvas::newEditorOn(bool shadow) {
  if (!keeper_ || !_newEditorCanvas) return;
  image_keeper* k = keeper_;
  // The extra hold keeps the image while the new window is built, whatever it binds meanwhile.
  if (shadow) k->otherUsersPlusPlus();
  image_view_canvas* canvas = _newEditorCanvas();
  if (canvas) {
    image_keeper* bound = k;
    if (!shadow) {
      bound = new image_keeper;
      bound->clone(*k, true, true);
    }
    canvas->setImageKeeper(bound, 0);
    if (canvas->ownerEditorWindow()) canvas->ownerEditorWindow()->setImageSize();
  }
  if (shadow) k->otherUsersMinusMinus();
}

// Saved state ------------------------------------------------------------------------------------------

int image_view_canvas::saveAt(std::FILE* file) {
  if (!file || !_library) return 0;
  // Every layer's keeper goes into the file, so that all of them come back placed.
  image_keeper* first[] = {keeper_, floatImageKeeper(0), mask_, ants_, maskFloat_};
  for (image_keeper* k : first)
    if (k) k->saveAt(file);
  for (int i = 1; i < floatCount_; ++i) floats_[static_cast<std::size_t>(i)]->saveAt(file);

  CanvasRecord r;
  r.self = static_cast<std::int32_t>(_library->serialOf(this));
  r.image = keeper_;
  r.mask = mask_;
  r.firstFloat = floatImageKeeper(0);
  r.maskFloat = maskFloat_;
  r.ants = ants_;
  for (int i = 0; i < floatCount_; ++i) {
    r.layers[static_cast<std::size_t>(i)] = _library->serialOf(floats_[static_cast<std::size_t>(i)]);
    r.items[static_cast<std::size_t>(i)] = items_[static_cast<std::size_t>(i)];
  }
  r.layerCount = floatCount_;
  r.editor = owner_ ? static_cast<std::int32_t>(_library->serialOf(dynamic_cast<void*>(owner_))) : 0;
  r.imageShown = imageShown_;
  r.zoomNumerator = numerator_;
  r.zoomDenominator = denominator_;
  ChunkError error = writeCanvasRecord(file, r);
  if (error != ChunkError::None) status(canvasRecordErrorText(error));
  return error == ChunkError::None ? 1 : 0;
}

int image_view_canvas::loadAt(std::FILE* file) {
  if (!file) return 0;
  while (loadImageKeeperAt(file)) {
  }
  CanvasRecordRead r;
  ChunkError error = ChunkError::None;
  RecordRead result = readCanvasRecord(file, r, &error);
  if (result == RecordRead::Damaged) status(canvasRecordErrorText(error));
  if (result != RecordRead::Read) return 0;
  imageShown_ = r.imageShown;
  if (r.image) setImageKeeper(r.image);
  // The keeper binding drops overlays, so they come after it.
  if (r.mask) setMaskImageKeeper(r.mask);
  if (r.ants) setAntsImageKeeper(r.ants);
  if (r.maskFloat) setMaskFloatImageKeeper(r.maskFloat);
  for (const auto& layer : r.layers)
    if (!setFloatImageKeeper(layer.keeper, &layer.item)) image_keeper::release(layer.keeper);
  setZoomLevel(static_cast<float>(r.zoomNumerator));
  return 1;
}

}  // namespace k5
