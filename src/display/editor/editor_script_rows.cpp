#include "display/editor/editor_script_rows.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "script/methods.h"

namespace k5 {

namespace {

using Answer = std::optional<std::string>;

// The dispatcher hands over the object the editor registered as "editorWindow": the window itself.
editor_window& editorOf(MethodCall& c) { return *static_cast<editor_window*>(c.object); }

image_keeper* shownKeeper(MethodCall& c) { return editorOf(c).ivc().boundKeeper(); }

Answer noImage() { return std::string("0 Editor Window did not have an image keeper."); }

template <const char* Action>
Answer canvasAction(MethodCall& c) {
  editorOf(c).ivc().doAction(Action);
  return std::nullopt;
}
constexpr char kClone[] = "cloneImage";
constexpr char kPick[] = "pickImage";
constexpr char kPut[] = "putImage";
constexpr char kShadow[] = "shadowImage";
constexpr char kShowImage[] = "showImage";
constexpr char kShowAlpha[] = "showAlpha";
constexpr char kMirrorV[] = "mirrorV";
constexpr char kMirrorH[] = "mirrorH";
constexpr char kRotateCW[] = "rotateCW";
constexpr char kRotateCCW[] = "rotateCCW";

Answer copyOfImageKeeper(MethodCall& c) {
  image_keeper* shown = shownKeeper(c);
  if (!shown) return noImage();
  auto* copy = new image_keeper();
  if (!copy->clone(*shown, true, true)) {
    image_keeper::release(copy);
    return std::string("0 Not enough memory to copy the image.");
  }
  c.giveImageKeeper(copy);
  return std::nullopt;
}

// Both corners in script coordinates (rows from the top); the editor limits them to the image and
// crops to the rectangle they span, whichever corner comes first.
Answer cropBetween(MethodCall& c, double x1, double y1, double x2, double y2) {
  if (!shownKeeper(c)) return noImage();
  editorOf(c).setBand(x1, y1, x2, y2);
  return std::nullopt;
}

// "crop" takes its last two arguments as a width and a height, whatever its help text says: the far
// corner is x + width - 1, y + height - 1, worked out wide so that sizes near the integer limits
// still give a corner past the image rather than a wrapped one.
Answer cropRow(MethodCall& c) {
  auto far = [](std::int32_t from, std::int32_t length) {
    return static_cast<double>(static_cast<std::int64_t>(from) + length - 1);
  };
  return cropBetween(c, c.i(0), c.i(1), far(c.i(0), c.i(2)), far(c.i(1), c.i(3)));
}
// "cropBySize" takes them as the second corner.
Answer cropBySizeRow(MethodCall& c) { return cropBetween(c, c.i(0), c.i(1), c.i(2), c.i(3)); }

Answer imageKeeperRow(MethodCall& c) {
  image_keeper* shown = shownKeeper(c);
  if (!shown) return noImage();
  c.giveImageKeeper(shown);
  return std::nullopt;
}

Answer setImageKeeperRow(MethodCall& c) {
  if (image_keeper* k = c.k(0)) editorOf(c).ivc().setImageKeeper(k, 0);
  return std::nullopt;
}

// The load runs in the background; the call is complete once it has ended (no task runs), so the
// next statement sees the image. The frame fits the new image when its first raster arrives, as it
// does for File > Open.
Answer loadRow(MethodCall& c) {
  image_keeper* shown = shownKeeper(c);
  if (!shown) return noImage();
  editorOf(c).ivc().setNeedsResize();
  shown->load(c.s(0), false, false);
  return std::nullopt;
}

Answer setZoomRow(MethodCall& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(c.i(0)));
  editorOf(c).ivc().setZoomLevel(std::string(text));
  return std::nullopt;
}

}  // namespace

void installEditorWindowRows() {
  setMethodAction("ew.clone", canvasAction<kClone>);
  setMethodAction("ew.copyOfImageKeeper", copyOfImageKeeper);
  setMethodAction("ew.crop", cropRow);
  setMethodAction("ew.cropwh", cropBySizeRow);
  setMethodAction("ew.imageKeeper", imageKeeperRow);
  setMethodAction("ew.setImageKeeper", setImageKeeperRow);
  setMethodAction("ew.load", loadRow);
  setMethodAction("ew.pick", canvasAction<kPick>);
  setMethodAction("ew.put", canvasAction<kPut>);
  setMethodAction("ew.setZoom", setZoomRow);
  setMethodAction("ew.shadow", canvasAction<kShadow>);
  setMethodAction("ew.showImage", canvasAction<kShowImage>);
  setMethodAction("ew.showAlpha", canvasAction<kShowAlpha>);
  setMethodAction("ew.mirrorV", canvasAction<kMirrorV>);
  setMethodAction("ew.mirrorH", canvasAction<kMirrorH>);
  setMethodAction("ew.rotateCW", canvasAction<kRotateCW>);
  setMethodAction("ew.rotateCCW", canvasAction<kRotateCCW>);
}

}  // namespace k5
