#pragma once
// The image view canvas: shows one image keeper at a zoom of 1 % to 2500 % with its selection mask and
// floating layers, as the document view of an editor window or as a thumbnail cell (cell mode) of
// 35, 70 or 140 pixels. It is the display end of the keeper's observer protocol: it registers with
// its keeper, and every push of pixels is composited (merge_square.h) and copied into the canvas's
// surface, only the visible part of the changed rectangle.
//
// The editor window around a document view implements CanvasOwner; the canvas asks it for its scroll
// offsets and tells it of size and zoom changes. Without an owner the canvas draws from the image's
// lower-left corner and a zoom change neither re-lays out nor redraws. An editor:
//   - makes the canvas in its client, calls setOwnerEditorWindow(this), then setImageKeeper;
//   - answers setImageSize (the first raster after a new keeper or a geometry change) and onResize
//     (after a zoom change) by laying out its scroll range; the canvas then redraws itself;
//   - after scrolling, changes what scrollX/scrollY return and calls showImage(1) (or invalidates the
//     canvas: the paint hook redraws the scrolled area, the whole image below 100 %);
//   - draws its markings in redrawMarkings, which the canvas calls after every repaint.
// The canvas's surface is its picture: view pixel (X, Y) lies at window position
// (X − scrollX, Y − scrollY) and shows image pixel (trunc(X / z), trunc(Y / z)).

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap_provider.h"
#include "core/shell_links.h"
#include "display/canvas/cell_draw.h"
#include "display/canvas/merge_square.h"
#include "image/image_user.h"
#include "image/observers.h"
#include "platform/ui/canvas.h"
#include "platform/ui/drag.h"
#include "platform/ui/popup_menu.h"

namespace k5 {

class image_keeper;
class image_user;

// What a canvas needs of the editor window that owns it. The editor owns the canvas; the canvas
// never owns its editor.
class CanvasOwner {
 public:
  virtual ~CanvasOwner() = default;
  // The view's offsets in zoomed pixels from the image's lower-left corner.
  virtual int scrollX() const = 0;
  virtual int scrollY() const = 0;
  // Reads the bound image's size again (the keeper or its geometry changed).
  virtual void setImageSize() = 0;
  virtual void updateMinimizedIcon(int flag) { (void)flag; }
  // Lays its scroll range out again for the canvas's zoom, at the editor's present size.
  virtual void onResize() = 0;
  // Actions the canvas sends: "updateZoomSpinButton", "updateImageName", "undo".
  virtual void doAction(const std::string& action) = 0;
  // Draws its markings (selection outline, previews) over the canvas again.
  virtual void redrawMarkings() {}
  // The canvas wrote this area of its surface (view pixels) with the image again.
  virtual void redrawMarkings(const pf::Rect& viewArea) { (void)viewArea; }
  virtual bool isVisible() const = 0;
  // Load or save progress of the shown image.
  virtual void setPercent(int percent) { (void)percent; }
  virtual void bringToFront() = 0;
  virtual void closeWindow() = 0;
};


class image_view_canvas : public pf::Canvas, public CanvasObserver, public OperationCanvas {
 public:
  static constexpr int kDefaultId = 7200;
  static int defaultId() { return kDefaultId; }
  static pf::Rect defaultFramingSpec() { return {88, 456, 70, 70}; }

  // Pop-up menu items, relative to the canvas's id.
  enum MenuItem {
    kOpenImage = 1, kShadowImage = 3, kCloneImage = 4, kShow = 6, kPickImage = 8, kPutImage = 9,
    kCloseShadow = 11, kCloseImage = 12, kCloseAndDelete = 13, kRaster = 15, kAlpha = 16, kAttributes = 21,
    kUndo = 22,
  };

  image_view_canvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~image_view_canvas() override;

  // Switches notification on and signals "readyId".
  void initializePart();

  // Keepers. In cell mode a canvas without a keeper first binds the placeholder.
  image_keeper* imageKeeper() override;
  image_keeper* boundKeeper() const { return keeper_; }
  // Binds the canvas to the keeper (null unbinds). The old keeper is let go: destroyed when nobody
  // else holds it, or once its load or save ends. The int is ignored.
  void setImageKeeper(image_keeper* keeper, int flag = 0) override;
  void setImageUser(image_user* user) override { resultUser_ = user; }
  image_user* imageUser() const { return resultUser_; }
  void beQZ();

  // Overlays, each owned by the canvas alone.
  image_keeper* maskImageKeeper() const { return mask_; }
  image_keeper* maskFloatImageKeeper() const { return maskFloat_; }
  image_keeper* antsImageKeeper() const { return ants_; }
  void setMaskImageKeeper(image_keeper* keeper, int flag = 0);
  void setMaskFloatImageKeeper(image_keeper* keeper);
  void setAntsImageKeeper(image_keeper* keeper);
  // Floating layers, shared and counted; index 0 is the newest. A layer beyond the 255th is refused
  // (returns false, the keeper stays the caller's).
  bool setFloatImageKeeper(image_keeper* keeper, const FloatItem* item, int flag = 0);
  image_keeper* floatImageKeeper(int i) const;
  const FloatItem* floatItem(int i) const;
  int floatCount() const { return floatCount_; }
  void setMaskPoints(int a, int b, int c, int d);
  void getMaskPoints(int* a, int* b, int* c, int* d) const;

  // Display.
  void putRaster(image_keeper* keeper, const Raster& raster, int flag) override;
  // Asks the keeper for the whole image.
  int showImage(int flag);
  // In cell mode: the keeper's cell drawn ahead (on a worker, say), used in place of drawing it from
  // the keeper's planes for as long as the canvas shows that keeper and it is not changed. Offered
  // before the keeper is bound, it makes binding cheap.
  void offerCellPicture(const image_keeper& keeper, CellPicture picture);
  // Redraws an area of view pixels (the paint hook's entry).
  void showImage(const pf::Rect& viewArea);
  void setPercent(int percent) override;
  void setZoomLevel(float percent);
  void setZoomLevel(const std::string& text);
  float zoomLevel() const { return zoomFactorOf(numerator_, denominator_); }
  int zoomNumerator() const { return numerator_; }
  int zoomDenominator() const { return denominator_; }
  void remapComponents() override;
  void redrawMarkings();
  int imageShown() const { return imageShown_; }
  // The view pixels the last normal-path draw composited (window position = view − scroll).
  const pf::Rect& damagedViewRectangle() const { return damaged_; }

  // Names, mode and owner.
  const std::string& imageName() const { return imageName_; }
  const std::string& shadowName() const { return shadowName_; }
  void setImageName(const std::string& name) override;
  void setShadowName(const std::string& name) override;
  bool is7070() const override { return is7070_ != 0; }
  void setIs7070(int on);
  void set7070Size(int width, int height);
  pf::Size cellSize() const { return {cellWidth_, cellHeight_}; }
  pf::Point homePosition() const { return home_; }
  int placeholderWidth() const override { return cellWidth_; }
  bool hasEditorOwner() const override { return owner_ != nullptr; }
  void setNeedsResize() override { sizeUpdatePending_ = 1; }
  bool sizeUpdatePending() const { return sizeUpdatePending_ != 0; }
  void releaseKeeper(image_keeper* keeper) override;
  void setOwnerEditorWindow(CanvasOwner* owner);
  CanvasOwner* ownerEditorWindow() const { return owner_; }
  int isReadOnly() const { return readOnly_; }
  void setIsReadOnly(int on);
  void disablePopupMenu() { popupAttached_ = false; }
  void enablePopupMenu() { popupAttached_ = true; }
  pf::PopupMenu& popupMenu() { return popup_; }
  // How far the pointer moves with button 2 down before the canvas's image is dragged.
  static constexpr int kDragDistance = 4;
  bool acceptsDrops() const { return acceptsDrops_; }
  bool servesDrags() const { return servesDrags_; }
  const ZazBitmapProvider& itemProvider() const { return provider_; }

  // The canvas's action vocabulary; a name in double quotes is used without them.
  void doAction(const std::string& name) override;
  // Rebuilds the ants inside a rectangle of mask pixels; crops the mask and the ants.
  void figureAnts(int x1, int y1, int x2, int y2);
  void resizeMaskTo(int x1, int y1, int x2, int y2);

  // The canvas's state in an objects file: its keepers' records, then its "IVC_" record. loadAt wants
  // a freshly made canvas; it returns 0 when the record was refused or damaged.
  int saveAt(std::FILE* file);
  int loadAt(std::FILE* file);
  // Pop-up menu commands (ids relative to the canvas's id); true when an action was sent.
  bool onCommand(int relativeId);
  bool onMouseClick(const pf::MouseEvent& event);

  // The canvas as the application shell sees it.
  CanvasLink& link() { return *link_; }
  static image_view_canvas* fromLink(CanvasLink* link);

 private:
  void drawNormal(const Raster& raster);
  void drawCell(image_keeper* pushing, const Raster& raster);
  void paintArea(const pf::Rect& area);
  void clearToBlack();
  void dropOverlays();
  void replaceOverlay(image_keeper*& slot, image_keeper* keeper, bool notifies);
  void notBuilt(const std::string& name);
  // The overlay, transform and image actions (canvas_actions.cpp); false for a name they do not know.
  bool overlayAction(const std::string& name);
  void turn(const std::string& name);
  void put(const std::string& name);
  void openImage();
  void newEditorOn(bool shadow);
  void status(const std::string& text);

  image_keeper* keeper_ = nullptr;
  image_keeper* mask_ = nullptr;
  image_keeper* maskFloat_ = nullptr;
  image_keeper* ants_ = nullptr;
  std::array<image_keeper*, kMaxFloatLayers + 1> floats_{};
  std::array<FloatItem, kMaxFloatLayers + 1> items_{};
  int floatCount_ = 0;
  std::array<int, 4> maskPoints_{};
  CanvasOwner* owner_ = nullptr;
  image_user* resultUser_ = nullptr;
  int imageShown_ = 1;
  pf::Point home_;
  int cellWidth_ = 70, cellHeight_ = 70;
  int numerator_ = 100, appliedNumerator_ = 100, denominator_ = 100, appliedDenominator_ = 100;
  pf::Rect damaged_;
  int sizeUpdatePending_ = 0;
  int is7070_ = 0;
  int readOnly_ = 0;
  std::string imageName_, shadowName_;
  pf::PopupMenu popup_;
  bool popupAttached_ = true;
  // A cell drawn ahead: for the keeper of this serial, as it was after this many edits.
  struct OfferedCell {
    std::uint64_t serial = 0, edits = 0;
    CellPicture picture;
  };
  std::optional<OfferedCell> offeredCell_;
  // The composite of the last draw: one view-sized buffer, kept until "killBuffer".
  std::vector<std::uint8_t> viewBuffer_;
  int drawWidth_ = 0, paddedWidth_ = 0, drawHeight_ = 0;
  std::unique_ptr<pf::Handler> mouseHandler_, commandHandler_;
  bool acceptsDrops_ = false, servesDrags_ = false;
  ZazBitmapProvider provider_{16385};
  std::unique_ptr<pf::DropSite> dropSite_;
  // Watches the pointer between a press of button 2 and its release or the start of a drag; it goes
  // first in the chain then, as the editor's tools take every move.
  std::unique_ptr<pf::Handler> dragWatch_;
  bool dragWatching_ = false;
  pf::Point dragFrom_;
  void watchForDrag(pf::Point at);
  void stopWatchingForDrag();
  std::unique_ptr<CanvasLink> link_;
};

// The path last chosen in a canvas's Open dialog; where the next starts when the image has no name.
extern std::string _lastName;
// Set by the editor: a new editor window, shown, whose canvas is returned ("shadowImage",
// "cloneImage").
extern image_view_canvas* (*_newEditorCanvas)();

// 1 while a paint of any canvas is being handled.
extern int iRepaintingIVC;
// The zoom numerator and denominator in force before the last setZoomLevel.
extern int oldZoom1Msg, oldZoom2Msg;
// Raised by the editor around some whole-image redraws; no output depends on it.
extern int _forceUseBuffer;

}  // namespace k5
