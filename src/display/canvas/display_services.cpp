/*
 * Lets the application shell create info bar views that are image view canvases underneath.
 * installDisplayServices stores makeInfoBarCell in the shell's services, so the shell can build a
 * cell through that entry; the cell then passes the shell's calls on to the canvas it owns.
 */
#include "display/canvas/display_services.h"

#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"

namespace k5 {

namespace {

class InfoBarCell : public InfoBarView {
 public:
  InfoBarCell(int id, pf::Window* parent, const pf::Rect& rect) : canvas_(id, parent, parent, rect) {
    canvas_.setIs7070(1);
    canvas_.setIsReadOnly(1);
    canvas_.initializePart();
  }
  pf::Window& window() override { return canvas_; }
  void setImageKeeper(ImageLink* image) override { canvas_.setImageKeeper(keeperOf(image)); }
  ImageLink* imageKeeper() override { return canvas_.link().imageKeeper(); }
  void doAction(const std::string& action) override { canvas_.doAction(action); }
  void showImage(int flag) override { canvas_.showImage(flag); }
  image_view_canvas& canvas() { return canvas_; }

 private:
  image_view_canvas canvas_;
};

}  // namespace

std::unique_ptr<InfoBarView> makeInfoBarCell(int id, pf::Window* parent, const pf::Rect& rect) {
  return std::make_unique<InfoBarCell>(id, parent, rect);
}

// The cast gives null for a null view or one of another class, so a caller must test the result.
image_view_canvas* canvasOf(InfoBarView* view) {
  auto* cell = dynamic_cast<InfoBarCell*>(view);
  return cell ? &cell->canvas() : nullptr;
}

std::function<void(const std::string&, image_keeper*)>& objectViewerHook() {
  static std::function<void(const std::string&, image_keeper*)> hook;
  return hook;
}

void installDisplayServices() { shellServices().makeInfoBarView = makeInfoBarCell; }

}  // namespace k5
