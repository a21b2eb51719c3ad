#pragma once
// The image holder: a small tool window in which images are parked. Its client is a dark grid of
// 70 × 70 thumbnail cells at a pitch of 72, centred in the window. Cells that no longer fit when the
// window shrinks go, but their images stay in a pool; when it grows again, empty cells take them back,
// oldest first. The holder writes its record ("IHW_") with its pooled keepers and its cells into an
// objects file and reads it back. The main window's action "imageHolder" opens one.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/canvas/image_view_canvas.h"
#include "display/viewers/holder_layout.h"
#include "platform/ui/canvas.h"
#include "platform/ui/frame.h"

namespace k5 {

class image_keeper;

class ZazImageHolderCanvas : public pf::Canvas {
 public:
  static constexpr int kDefaultId = 32776;
  static constexpr int kCellId = 7200;
  static pf::Rect defaultFramingSpec() { return {34, 93, 512, 384}; }
  static constexpr pf::Colour kBackground{66, 66, 66};

  ZazImageHolderCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~ZazImageHolderCanvas() override;

  void initializePart();
  // "resize" (lays the grid out again), "remapComponents", "repaint"; others do nothing.
  void doAction(const std::string& name);

  // The record and what follows it; the frame is the window whose rectangle is stored.
  int saveAt(std::FILE* file, const pf::Frame& frame);
  int loadAt(std::FILE* file, pf::Frame& frame);

  int cellCount() const { return static_cast<int>(cells_.size()); }
  image_view_canvas* cell(int i) const { return i >= 0 && i < cellCount() ? cells_[static_cast<std::size_t>(i)].get() : nullptr; }
  const std::vector<image_keeper*>& keeperPool() const { return keeperPool_; }
  const HolderGrid& grid() const { return grid_; }

 private:
  // The grid for a canvas of the size: cells that do not fit give their images to the pool, missing
  // ones are made, every cell is placed; then "remapComponents" hands pooled images to empty cells and
  // "repaint" shows the cells and draws their images.
  void layOut(pf::Size size, bool repaint);
  void emptyPool();
  std::vector<std::unique_ptr<image_view_canvas>> cells_;
  std::vector<image_keeper*> keeperPool_;  // one use count held on each
  HolderGrid grid_;
  std::unique_ptr<pf::Handler> resizeHandler_;
  bool layingOut_ = false;
};

class ZazImageHolderWindow : public pf::Frame {
 public:
  static constexpr int kDefaultId = 11200;
  static int defaultId() { return kDefaultId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Image Holder"; }

  ZazImageHolderWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazImageHolderWindow() override;

  void initializePart();
  // "resize": the canvas lays itself out from its own resize.
  void doAction(const std::string& name) { (void)name; }
  int saveAt(std::FILE* file) { return client_->saveAt(file, *this); }
  int loadAt(std::FILE* file) { return client_->loadAt(file, *this); }
  ZazImageHolderCanvas& canvas() { return *client_; }

 private:
  std::unique_ptr<ZazImageHolderCanvas> client_;
};

// A new holder with the id (11200 from the main window), owned by the main window's client, shown and
// active; it deletes itself when it is closed. Several may be open at once.
ZazImageHolderWindow* openImageHolder(int id = ZazImageHolderWindow::kDefaultId);

// Plugs the holder into the application shell: the main window's "imageHolder".
void installImageHolder();

}  // namespace k5
