#include "browse/canvas_drops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "browse/drag_drop.h"
#include "core/paths.h"
#include "core/status.h"
#include "display/canvas/canvas_drag.h"
#include "display/canvas/image_view_canvas.h"
#include "display/canvas/overlay_pixels.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"

namespace k5 {

namespace {

using P = ZazBitmapProvider;

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the drag carries, with the files it names: the program's own thumbnails or canvas while
// that drag is in progress, else the regular files of a URI list. Nothing for anything else.
// With tell, a drop of files that have gone says so on the status board.
std::optional<DragSource> sourceOf(const pf::DragData& data, std::vector<std::string>& paths, bool tell = false) {
  paths.clear();
  if (const std::string* bytes = data.get(kDragItemsType)) {
    auto items = decodeDragItems(*bytes);
    if (items && fromThisProcess(*items)) {
      const DragState& state = dragState();
      if (P::isBrowserKind(items->kind) && state.sourceGrid) {
        // A grid may still list a file that has gone meanwhile (moved by a batched action, deleted);
        // paths on named media are found only when they load.
        for (const std::string& p : items->paths)
          if (hasDrivePart(p) || isRegularFile(p)) paths.push_back(p);
        if (tell && paths.empty() && !items->paths.empty() && _forsoka)
          _forsoka->message("The dropped file is not there: " + items->paths.front());
        if (paths.empty()) return std::nullopt;
        return DragSource::Thumbnails;
      }
      if ((items->kind & P::kEditorCanvas) && state.sourceCanvas) {
        paths = items->paths;
        return DragSource::Canvas;
      }
      return std::nullopt;  // a drag of ours that has ended or whose source has gone
    }
  }
  if (const std::string* uris = data.get("text/uri-list")) {
    for (std::string& p : pathsFromUriList(*uris))
      if (isRegularFile(p)) paths.push_back(std::move(p));
    if (!paths.empty()) return DragSource::Outside;
  }
  return std::nullopt;
}

bool isFloatOf(const image_view_canvas& canvas, const image_keeper* keeper) {
  if (!keeper) return false;
  for (int i = 0; i < canvas.floatCount(); ++i)
    if (canvas.floatImageKeeper(i) == keeper) return true;
  return false;
}

// The target's image has changes that the drop would lose: it is modified and no other editor
// shows it (the small views of the current image, thumbnail cells, keep nothing in reach).
bool losesChanges(const image_view_canvas& target) {
  const image_keeper* k = target.boundKeeper();
  if (!k || k->isQZ() || !k->isTouched()) return false;
  for (const CanvasObserver* c : k->canvases())
    if (c != &target && c->hasEditorOwner() && !c->is7070()) return false;
  return true;
}

void loadInto(image_view_canvas& target, const std::string& path) {
  // An editor forgets the steps of the image it showed.
  if (auto* editor = dynamic_cast<editor_window*>(target.ownerEditorWindow())) {
    editor->open(path);
    return;
  }
  auto* keeper = new image_keeper;
  target.setNeedsResize();
  target.setImageKeeper(keeper, 0);
  keeper->load(path, false, false);
}

void takeImage(image_view_canvas& source, image_view_canvas& target, bool share) {
  image_keeper* from = source.boundKeeper();
  if (!from) return;
  target.setMaskFloatImageKeeper(nullptr);
  target.setMaskImageKeeper(nullptr);
  target.setAntsImageKeeper(nullptr);
  target.setNeedsResize();
  if (share) {
    target.setImageKeeper(from, 0);
  } else {
    auto* copy = new image_keeper;
    copy->clone(*from, true, true);
    target.setImageKeeper(copy, 0);
  }
}

image_keeper* cloneOf(const image_keeper& from) {
  auto* copy = new image_keeper;
  copy->clone(from, true, true);
  return copy;
}

// The source's selection on the target's image, centred when their sizes differ.
void takeSelection(image_view_canvas& source, image_view_canvas& target) {
  const image_keeper* mask = source.maskImageKeeper();
  const image_keeper* image = target.boundKeeper();
  const image_keeper* maskFloat = source.maskFloatImageKeeper();
  if (!mask || !image) return;
  const int w = image->width(), h = image->height();
  image_keeper *newMask = nullptr, *newFloat = nullptr;
  if (mask->width() == w && mask->height() == h) {
    newMask = cloneOf(*mask);
    if (maskFloat) newFloat = cloneOf(*maskFloat);
  } else {
    const Offset o = centringOffset(w, h, mask->width(), mask->height());
    newMask = placedCopy(*mask, w, h, o.dx, o.dy, true);
    if (maskFloat) newFloat = placedCopy(*maskFloat, w, h, o.dx, o.dy, false);
  }
  if (!newMask || (maskFloat && !newFloat)) {
    delete newMask;
    delete newFloat;
    if (_forsoka) _forsoka->message("Not enough memory for the dropped selection.");
    return;
  }
  target.setMaskFloatImageKeeper(nullptr);
  target.setMaskImageKeeper(newMask);
  target.doAction("figureAnts");
  if (newFloat) {
    target.setMaskFloatImageKeeper(newFloat);
    target.doAction("figureAnts");
  }
  target.showImage(1);
}

}  // namespace

bool canvasTakesDrag(image_view_canvas& target, const pf::DragData& data) {
  if (target.isReadOnly()) return false;
  std::vector<std::string> paths;
  auto source = sourceOf(data, paths);
  return source && acceptsAtEnter(target.itemProvider().kind, *source);
}

bool dropOnCanvas(image_view_canvas& target, const pf::DragData& data, pf::DragKeys keys) {
  // A read-only canvas is a view of something else (the Confirm Delete preview): it takes nothing.
  if (target.isReadOnly()) return false;
  std::vector<std::string> paths;
  auto source = sourceOf(data, paths, true);
  if (!source) return false;
  DragState& state = dragState();
  image_view_canvas* from = *source == DragSource::Canvas ? state.sourceCanvas : nullptr;
  image_keeper* shown = target.boundKeeper();
  DropContext c;
  c.targetKind = target.itemProvider().kind;
  c.source = *source;
  c.operation = operationFor(keys.ctrl, keys.shift);
  c.targetModified = losesChanges(target);
  if (from) {
    c.sourceKind = from->itemProvider().kind;
    c.sameWindow = from == &target;
    c.sameImage = from->boundKeeper() && from->boundKeeper() == shown;
    c.sourceHasMask = from->maskImageKeeper() != nullptr;
    c.targetHasImage = shown && !shown->isQZ();
    c.sourceIsTargetFloat = isFloatOf(target, shown) || isFloatOf(target, from->boundKeeper());
  } else {
    c.sourceKind = *source == DragSource::Thumbnails ? P::kDirectoryGrid : 0;
    c.pathLength = paths.empty() ? 0 : paths.front().size();
  }
  const DropDecision d = dropDecision(c);
  if (d.action == DropAction::Nothing) return false;
  // Cancel keeps the image and leaves the drag as it was: nothing was dropped.
  if (d.askFirst && shown && !askBeforeReplacingModifiedImage(*shown)) return false;
  switch (d.action) {
    case DropAction::LoadImage:
    case DropAction::AskThenLoadImage:
      // One image per canvas: of several dragged files the first is loaded.
      loadInto(target, paths.front());
      break;
    case DropAction::CanvasImage: takeImage(*from, target, d.share); break;
    case DropAction::CanvasSelection: takeSelection(*from, target); break;
    default: return false;
  }
  // The drag has done its work: its other items, and a grid it passes over, do nothing more.
  state = DragState{};
  return true;
}

void startCanvasDrag(image_view_canvas& source) {
  image_keeper* k = source.boundKeeper();
  if (!k || k->isQZ() || source.isReadOnly() || !source.servesDrags()) return;
  DragItems items;
  items.pid = static_cast<std::int64_t>(::getpid());
  items.kind = source.itemProvider().kind;
  if (!k->fileName().empty()) items.paths.push_back(k->fileName());
  pf::DragData data;
  data.formats[kDragItemsType] = encodeDragItems(items);
  if (!items.paths.empty()) data.formats["text/uri-list"] = uriList(items.paths);
  dragState() = DragState{nullptr, true, &source};
  pf::startDrag(source, data, true, false, true);
  if (dragState().sourceCanvas == &source) dragState() = DragState{};
}

void installCanvasDrops() {
  CanvasDragHooks& hooks = canvasDragHooks();
  hooks.enter = canvasTakesDrag;
  hooks.drop = dropOnCanvas;
  hooks.startDrag = startCanvasDrag;
  hooks.gone = [](image_view_canvas& canvas) {
    if (dragState().sourceCanvas == &canvas) dragState() = DragState{};
  };
}

}  // namespace k5
