#pragma once
// What the parameter canvases do for scripts and objects files, over their previews: the script
// methods of each canvas class (canvas_method_table.h) carried out on the previews by keeper slot,
// and the canvas's part of the operation window's record, its previews' records in slot order.
// A canvas has no record of its own: neither its mode nor its entry fields are saved.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pf {
class EntryField;
}

namespace k5 {

class image_view_canvas;
class ZazProgram;
class ZazToken;

// A canvas's parts as its methods reach them: previews[slot] is the preview bound to that keeper
// slot; the origin fields are the cropper's.
struct CanvasParts {
  std::vector<image_view_canvas*> previews;
  pf::EntryField* originX = nullptr;
  pf::EntryField* originY = nullptr;
};

// One script call on a canvas of the class; null or the error text. Wrong kinds give the row's
// text, a name no row has "0 Method not recognized by operations window object."; neither changes
// anything. A getter stores a temporary of the program holding the preview's keeper in *result.
std::optional<std::string> callCanvasMethod(std::string_view canvasClass, const CanvasParts& parts, ZazProgram& program,
                                            ZazToken** result, ZazToken& method, std::span<ZazToken* const> arguments,
                                            std::string_view types);

// The previews' records in slot order (slot 0 first), and read back in the same order. 1 when all
// were written or read whole.
int saveCanvasPreviewsAt(std::FILE* file, std::span<image_view_canvas* const> previewsBySlot);
int loadCanvasPreviewsAt(std::FILE* file, std::span<image_view_canvas* const> previewsBySlot);

}  // namespace k5
