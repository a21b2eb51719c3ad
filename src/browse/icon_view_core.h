#pragma once
// The thumbnail grid without its window: the list it shows, the per-item icon records and their
// keepers, drawing cell by cell, scrolling, the mouse selection, the menu commands and the content
// sources. The window (ZazIconView) gives it a surface to draw on through the hooks at the end; tests
// give it a recording one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "browse/icon_grid.h"
#include "core/event_handlers.h"
#include "database/file_list.h"
#include "database/file_manager.h"
#include "image/observers.h"
#include "platform/gfx/geometry.h"

namespace k5 {

class image_keeper;

// The record a view hangs on an item whose picture it asked for.
struct ZazIcon {
  int row = -1;     // screen cell the picture was last drawn in; -1 = not on screen
  int column = -1;
  image_keeper* keeper = nullptr;
  int index = -1;   // the item's place in the list (kept current by the view)
};

class IconViewCore : public IconViewObserver, public IconViewLink, public FileMatchReceiver {
 public:
  IconViewCore();
  ~IconViewCore() override;
  IconViewCore(const IconViewCore&) = delete;
  IconViewCore& operator=(const IconViewCore&) = delete;

  // The cell size from the settings (clamped to the screen), "browserShowUsing", an empty list.
  void init(pf::Size screen);
  // Saves a virtual folder, retires the scan, lets every keeper go.
  void uninit();

  // Content.
  void setContent(std::unique_ptr<ZazFileList> list);
  void setContent(std::shared_ptr<void> list) override;  // a scan's ScanList (5009)
  // The content taken out, the grid left empty with no icons: a caller may free a large list
  // elsewhere.
  std::unique_ptr<ZazFileList> takeContent();
  void add(const std::string& path, int = 0, int = 0);
  void remove(int index);
  ZazFileList& content() { return *content_; }
  const ZazFileList& content() const { return *content_; }
  ZazIcon* icon(int index) const;
  int heldIcons() const { return static_cast<int>(held_.size()); }

  // Drawing.
  void refreshContents(int flags) override;
  void showIcon(int index, int, int, int flags);
  void showIcon(int index, int flags) { showIcon(index, 0, 0, flags); }
  void putRaster(image_keeper* keeper, const Raster& raster) override;
  void paint(const pf::Rect& invalid);
  void setInfoText(const std::string& text) override;
  void setInfoArea(std::function<void(const std::string&)> area) { infoArea_ = std::move(area); }

  // Scrolling, size, pointer.
  void onScrollCommand(bool vertical, int position);
  void resized();
  bool onMouseMove(pf::Point at);
  // kind: 0 press, 1 release, 2 double click. A double click comes as press, release, press, double
  // click, release: the second press toggles the icon back, so the selection stands as it was.
  bool onMouseClick(int kind, int button, pf::Point at);
  int IdxOfCoord(int x, int y) const;
  GridLayout layout() const;
  const IconMetrics& metrics() const { return metrics_; }
  int topRow() const { return topRow_; }
  int horizontalPosition() const { return horizontalPosition_; }
  bool dragSelecting() const { return dragSelecting_; }

  // Commands (offsets of the pop-up menu), actions and operations on items.
  bool onCommand(int offset);
  int doAction(const std::string& name);
  void selected(const std::string& name, int all);
  void showUsing(const std::string& mode);
  void sortBy(const std::string& key);
  const std::string& showUsingMode() const { return showUsingMode_; }

  // Content sources.
  void setSoleSourceDirectory(const std::string& path, int = 0);
  void setSoleVirtualDirectory(const std::string& path, int = 0);
  void setExpression(const std::string& expression);
  void refreshNow();
  void rescanAll() { refreshNow(); }
  void matchFile(const std::string& pattern);
  void onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) override;
  void onFileMatchDone() override;
  const std::string& physicalPath() const { return physicalPath_; }
  const std::string& virtualPath() const { return virtualPath_; }
  // Writes the list into the linked virtual folder file now. True when it was written or nothing
  // was to be written (no file, its list not arrived yet, a file that could not be read whole);
  // false with the reason, which also stays in the info area.
  bool saveVirtualFolder(std::string* error = nullptr);
  // The grid keeps its list but no longer writes it anywhere (its window saved it already).
  void unlinkVirtualFolder();
  // What the info area shows when no other note is up: why the linked file was not read whole or
  // could not be written. Empty when all is well.
  const std::string& standingNote() const { return standingNote_; }
  std::int32_t taskId() const { return taskId_; }

  bool directoryMode() const { return directoryMode_; }
  bool virtualMode() const { return virtualMode_; }
  bool advancedMode() const { return advancedMode_; }
  bool loneMode() const { return loneMode_; }

 protected:
  // What the window gives.
  virtual pf::Size canvasSize() const = 0;
  virtual void clearRect(const pf::Rect& rect) = 0;  // with the background colour
  // Rows of blue, green, red bytes, bottom-up, rowPixels a row; drawn one for one at target.
  virtual void drawBits(const std::uint8_t* bits, int rowPixels, const pf::Rect& target) = 0;
  // The window's own pixels under target, lying wholly inside it, for a picture to be drawn straight
  // in (no buffer between); false where it has none to give. The window shows them once drawn
  // (pixelsDrawn).
  virtual bool targetPixels(const pf::Rect& target, PixelRows& rows) {
    (void)target, (void)rows;
    return false;
  }
  virtual void pixelsDrawn(const pf::Rect& target) { (void)target; }
  // The label band cleared and the text drawn from start, clipped to the band; inverted: the text in
  // the background colour on black.
  virtual void drawLabel(const pf::Rect& band, pf::Point start, const std::string& text, bool inverted) = 0;
  virtual int textWidth(const std::string& text) = 0;
  virtual void updateBars(int rangeEnd, int visible, int position) { (void)rangeEnd, (void)visible, (void)position; }
  virtual void checkMenuItem(int offset, bool checked) { (void)offset, (void)checked; }
  virtual void enableMenuItem(int offset) { (void)offset; }
  virtual void setProviderKind(int kind) { (void)kind; }
  virtual void setBusy(bool busy) { (void)busy; }
  virtual void capturePointer(bool capture) { (void)capture; }
  virtual void tell(const std::string& title, const std::string& text);
  // Around every stretch of drawing, so a window can draw it all with one context.
  virtual void beginDrawing() {}
  virtual void endDrawing() {}

 private:
  struct Burst {
    explicit Burst(IconViewCore& v) : view(v) {
      if (view.drawDepth_++ == 0) {
        view.clearedCells_.clear();
        view.beginDrawing();
      }
    }
    ~Burst() {
      if (--view.drawDepth_ == 0) view.endDrawing();
    }
    IconViewCore& view;
  };
  void releaseIcon(int index);
  void releaseKeeper(ZazIcon* icon);
  void clearFarImageKeepers();
  void clearContent();
  void reindexHeld();
  void offScreen();
  void keepTopRowInRange();
  void startScan(bool virtualFolder, const std::string& info, bool carry = false);
  std::vector<int> concerned(int all) const;
  void objectViewer(std::vector<int> items, bool withKeeper);
  void realizePath();
  void runListAction(const std::string& name, bool busy);

  std::unique_ptr<ZazFileList> content_;
  IconMetrics metrics_;
  GridLayout grid_;
  int topRow_ = 0;
  int rescanTopRow_ = -1;  // where a rescan's list is shown once it arrives; -1: at the top
  int horizontalPosition_ = 0;
  std::string physicalPath_, virtualPath_;
  bool virtualDelivered_ = false;   // the current virtual folder's list has arrived
  bool virtualUnreadable_ = false;  // its file exists but could not be read whole
  // Entries that the next virtual folder to arrive takes on after its own: a list that no file
  // holds (copied from another grid, added before any link, or its file could not be written).
  std::unique_ptr<ZazFileList> carried_;
  std::string standingNote_;
  std::string showUsingMode_ = "fullPath";
  std::function<void(const std::string&)> infoArea_;
  bool dragSelecting_ = false;
  bool dragState_ = false;
  std::int32_t taskId_ = 0;
  bool advancedMode_ = false, virtualMode_ = false, directoryMode_ = false, loneMode_ = false;
  std::unordered_map<image_keeper*, ZazIcon*> byKeeper_;
  std::vector<ZazIcon*> held_;
  long long drawPass_ = 0;
  bool initialised_ = false;
  int drawDepth_ = 0;
  // Cells wiped whole in the current stretch of drawing: a picture drawn there needs no second wipe.
  std::vector<std::pair<int, int>> clearedCells_;
};

}  // namespace k5
