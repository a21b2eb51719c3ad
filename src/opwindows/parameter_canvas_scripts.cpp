/*
 * Carries out script calls on a parameter canvas and writes or reads the records of its previews.
 * A call enters through callMethod, which gathers the canvas's previews by slot and its origin
 * fields into a CanvasParts and passes them on with the class name. callCanvasMethod then finds
 * the method's row, checks the arguments against it and lets the row's effect decide what is set
 * or read. Saving and loading walk the same slot order, so a file must be read back by a canvas
 * with the same slots.
 */
#include "opwindows/parameter_canvas_scripts.h"

#include "display/canvas/image_view_canvas.h"
#include "opwindows/canvas_method_table.h"
#include "opwindows/operation_scripting.h"
#include "opwindows/parameter_canvases.h"
#include "platform/ui/controls.h"
#include "script/program.h"
#include "script/token.h"

namespace k5 {

namespace {

// The sign is tested before the cast, since a negative slot would turn into a huge index. Null
// means either a slot out of range or a slot without a preview.
image_view_canvas* previewOf(const CanvasParts& parts, int slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < parts.previews.size() ? parts.previews[static_cast<std::size_t>(slot)]
                                                                             : nullptr;
}

}  // namespace

std::optional<std::string> callCanvasMethod(std::string_view canvasClass, const CanvasParts& parts, ZazProgram& program,
                                            ZazToken** result, ZazToken& method, std::span<ZazToken* const> arguments,
                                            std::string_view types) {
  using E = CanvasMethodRow::Effect;
  const CanvasMethodRow* row = findCanvasMethod(canvasClass, method.text);
  if (!row) return std::string(opw_errors::kNotRecognized);
  // The kinds are compared as one string, so a wrong count fails just as a wrong kind does. From
  // here on, arguments can be indexed up to types.size().
  if (types != row->kinds || arguments.size() < types.size()) return std::string(row->error);
  for (std::size_t i = 0; i < types.size(); ++i)
    if (!arguments[i] || (types[i] == 'k' && !arguments[i]->imageKeeper)) return std::string(row->error);
  switch (row->effect) {
    case E::Set:
      // Every preview named must exist before any changes.
      for (std::size_t i = 0; i < types.size(); ++i)
        if (!previewOf(parts, row->slots[i])) return std::string(row->error);
      for (std::size_t i = 0; i < types.size(); ++i) {
        image_view_canvas* preview = previewOf(parts, row->slots[i]);
        preview->setImageKeeper(arguments[i]->imageKeeper, 0);
        preview->showImage(1);
      }
      return std::nullopt;
    case E::Get: {
      image_view_canvas* preview = previewOf(parts, row->slots[0]);
      if (!preview) return std::string(row->error);
      // Allocated only once the preview is known to exist, so a failing getter leaves no token
      // behind.
      ZazToken* t = program.allocLooseToken();
      t->setKind(TokenKind::ImageKeeper);
      t->text = "ImageKeeper{inherent}";
      t->setImageKeeperValue(preview->imageKeeper());
      if (result) *result = t;
      return std::nullopt;
    }
    case E::SetOrigin:
    case E::SetOriginX:
    case E::SetOriginY: {
      // The field that takes arguments[0]: for SetOriginY the single argument is the y value,
      // while SetOrigin puts x first and y second.
      pf::EntryField* first = row->effect == E::SetOriginY ? parts.originY : parts.originX;
      if (!first || (row->effect == E::SetOrigin && !parts.originY)) return std::string(row->error);
      first->setText(arguments[0]->getText());
      if (row->effect == E::SetOrigin) parts.originY->setText(arguments[1]->getText());
      return std::nullopt;
    }
  }
  return std::string(opw_errors::kNotRecognized);
}

int saveCanvasPreviewsAt(std::FILE* file, std::span<image_view_canvas* const> previews) {
  int whole = 1;
  // A missing or failing preview clears the result, yet the remaining ones are still written.
  for (image_view_canvas* p : previews) whole &= p ? p->saveAt(file) : 0;
  return whole;
}

int loadCanvasPreviewsAt(std::FILE* file, std::span<image_view_canvas* const> previews) {
  // Stops at the first failure, because the records that follow would be read from the wrong
  // position. Previews already loaded keep what they read.
  for (image_view_canvas* p : previews)
    if (!p || !p->loadAt(file)) return 0;
  return 1;
}

// The parameter canvases' part -------------------------------------------------------------------------

namespace {

const char* canvasClassOf(const ZazParameterCanvas& c) {
  if (dynamic_cast<const ZazMergeCanvas*>(&c)) return "ZazMergeCanvas";
  if (dynamic_cast<const ZazSeparateCanvas*>(&c)) return "ZazSeparateCanvas";
  if (dynamic_cast<const ZazMergerCanvas*>(&c)) return "ZazMergerCanvas";
  if (dynamic_cast<const ZazCropperCanvas*>(&c)) return "ZazCropperCanvas";
  if (dynamic_cast<const ZazRotateCanvas*>(&c)) return "ZazRotateCanvas";
  if (dynamic_cast<const ZazOffsetDisplaceCanvas*>(&c)) return "ZazOffsetDisplaceCanvas";
  if (dynamic_cast<const ZazRadialDisplaceCanvas*>(&c)) return "ZazRadialDisplaceCanvas";
  return "";
}

}  // namespace

int ZazParameterCanvas::saveAt(std::FILE* file) { return saveCanvasPreviewsAt(file, previewsInSlotOrder()); }

int ZazParameterCanvas::loadAt(std::FILE* file) { return loadCanvasPreviewsAt(file, previewsInSlotOrder()); }

std::optional<std::string> ZazParameterCanvas::callMethod(ZazProgram& program, ZazToken** result, ZazToken& method,
                                                          std::span<ZazToken* const> arguments, std::string_view types) {
  CanvasParts parts;
  // Null entries are kept so that the index equals the slot: a displacement gives {null, control,
  // null, null}, where previewsInSlotOrder would put the control at index 0.
  for (int slot = 0; slot < 4; ++slot) parts.previews.push_back(slotPreview(slot));
  // Only the cropper's table names these fields; elsewhere both are null and an origin setter
  // returns its row's error.
  parts.originX = fieldNamed("x");
  parts.originY = fieldNamed("y");
  return callCanvasMethod(canvasClassOf(*this), parts, program, result, method, arguments, types);
}

}  // namespace k5
