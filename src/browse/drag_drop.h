#pragma once
// Drag and drop between the program's windows, without the windows: what each kind of window is,
// which drags it accepts on entering, what a drop of which items onto which target does, what a drag
// carries on the clipboard of drags (the program's own items and, for file managers, a URI list),
// and the drop of thumbnails onto a grid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap_provider.h"

namespace k5 {

class IconViewCore;
class image_view_canvas;

enum class DropOperation { None, Copy, Move, Link };
// The keys held while dropping: Ctrl copies, Shift moves, both link; none copies.
DropOperation operationFor(bool ctrl, bool shift);

// What a drag carries.
enum class DragSource { Thumbnails, Canvas, Colour, Outside };

// Whether a window of this kind takes the drag on entering. A window refuses at once what it would
// never do anything with, so the pointer says so before the drop.
bool acceptsAtEnter(int targetKind, DragSource source);

enum class DropAction {
  Nothing,          // refused or nothing to do; refusal says why when the user should know
  Thumbnails,       // onto a grid: queue (directory grid) and append to the grid's list
  LoadImage,        // a file onto an editor canvas
  AskThenLoadImage, // the same, but the canvas's image is modified: the image-modified dialog first
  CanvasImage,      // an editor canvas onto another: its image, shared (link) or cloned
  CanvasSelection,  // an editor canvas with a mask onto one holding an image: the selection
  Colour,           // a colour onto a colour button
};

struct DropContext {
  int sourceKind = 0;  // the provider kind of the source window (0: another program)
  int targetKind = 0;
  DragSource source = DragSource::Outside;
  DropOperation operation = DropOperation::Copy;
  bool sameWindow = false;         // dropped where it came from
  std::string sourceFolder;        // a directory grid's folder
  std::string targetFolder;        // the target directory grid's folder ("" when it has none)
  bool targetModified = false;     // the target canvas's image has unsaved changes, shown nowhere else
  bool sameImage = false;          // source and target canvas show one image
  bool sourceHasMask = false;      // the source canvas has a selection
  bool targetHasImage = false;     // the target canvas shows an image, not the placeholder
  bool sourceIsTargetFloat = false;  // the source's image is already one of the target's layers
  std::size_t pathLength = 0;      // of the dropped file's path (loads)
};

struct DropDecision {
  DropAction action = DropAction::Nothing;
  bool queue = false;   // thumbnails: queue copies or moves (a directory grid target)
  bool share = false;   // canvas image: one image for both (link)
  bool askFirst = false;  // the drop replaces a modified image: the image-modified dialog first
  std::string refusal;  // said to the user when the drop is refused for a reason they can mend
};

DropDecision dropDecision(const DropContext& context);

// Where a selection mask goes on a target of another size: centred, truncating toward zero
// (negative when the mask is larger).
struct Offset {
  int dx = 0, dy = 0;
  bool operator==(const Offset&) const = default;
};
Offset centringOffset(int targetWidth, int targetHeight, int maskWidth, int maskHeight);

// The program's own drag items: which process made them, the source's kind, and the paths as bytes
// (names need not be UTF-8).
struct DragItems {
  std::int64_t pid = 0;
  int kind = 0;
  std::vector<std::string> paths;
  bool operator==(const DragItems&) const = default;
};
inline constexpr const char* kDragItemsType = "application/x-vorn-k5-items";
std::string encodeDragItems(const DragItems& items);
// nullopt for bytes that are not a whole, well-formed item record.
std::optional<DragItems> decodeDragItems(std::string_view bytes);
// Items of another process are outside drops, never thumbnails of ours.
bool fromThisProcess(const DragItems& items);

// text/uri-list for file managers: "file://" URIs with every byte outside the unreserved set
// percent-encoded, CR LF after each.
std::string uriList(const std::vector<std::string>& paths);
// The local files of a URI list: "file:" URIs without a host (or with "localhost"), decoded to
// bytes; names holding CR, LF or NUL, relative paths and other schemes are left out.
std::vector<std::string> pathsFromUriList(std::string_view text);

// Drop of the selected thumbnails of source onto target (the first drop of a drag; the rest of its
// items do nothing). From the last selected to the first: a directory grid target queues a move or
// copy of each file into its folder, the thumbnail is unselected and appended to the target's list,
// and a move takes it out of the source. Refreshes both grids. The number of files queued.
int dropThumbnails(IconViewCore& source, IconViewCore& target, DropOperation operation);

// The one drag in progress: the grid its thumbnails come from, and whether their drop onto a grid
// is still to be handled (the first drop handles it; the drag's other items do nothing); or the
// editor canvas whose image it carries.
struct DragState {
  IconViewCore* sourceGrid = nullptr;
  bool browserDropPending = false;
  image_view_canvas* sourceCanvas = nullptr;
};
DragState& dragState();

}  // namespace k5
