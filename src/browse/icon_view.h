#pragma once
// ZazIconView: the thumbnail grid as a window. A canvas that draws what IconViewCore lays out, with
// two scroll bars, the pop-up menu of the grid's commands, and the pointer handling of selection.
// Browser frames, searches and the publishing windows embed one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/icon_view_core.h"
#include "core/bitmap_provider.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"
#include "platform/ui/canvas.h"
#include "platform/ui/drag.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/scroll_bar.h"

namespace k5 {


class ZazIconView : public pf::Canvas, public IconViewCore {
 public:
  static constexpr int kHorizontalBarId = 1600, kVerticalBarId = 1601;
  static constexpr pf::Colour kBackground{255, 255, 255};
  static int defaultStyle() { return 0; }
  // How far the pointer moves with button 1 down on a selected thumbnail, or button 2 on any, before
  // it drags.
  static constexpr int kDragDistance = 4;

  ZazIconView(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect = {0, 0, 512, 384});
  ~ZazIconView() override;

  void initializePart();
  // Where notes go: the control's text (a browser's info area); none drops them.
  void setInfoAreaControl(pf::Window* area);
  void setPFDisplayControl(pf::Window*) {}

  void onResize();
  void drawBars();
  pf::PopupMenu& popUpMenu() { return popUpMenu_; }
  pf::ScrollBar* verticalBar() const { return verticalBar_.get(); }
  pf::ScrollBar* horizontalBar() const { return horizontalBar_.get(); }
  const ZazBitmapProvider* bitmapProvider() const { return bitmapProvider_.get(); }
  // Drags the selected thumbnails (a press on a selected cell moved past the drag distance).
  void startThumbnailDrag();
  // A drop on the grid of what a drag carries, with the keys held; true when it was handled.
  bool onDrop(const pf::DragData& data, pf::DragKeys keys);

 protected:
  pf::Size canvasSize() const override { return size(); }
  void clearRect(const pf::Rect& rect) override;
  void drawBits(const std::uint8_t* bits, int rowPixels, const pf::Rect& target) override;
  bool targetPixels(const pf::Rect& target, PixelRows& rows) override;
  void pixelsDrawn(const pf::Rect& target) override;
  void drawLabel(const pf::Rect& band, pf::Point start, const std::string& text, bool inverted) override;
  int textWidth(const std::string& text) override;
  void updateBars(int rangeEnd, int visible, int position) override;
  void checkMenuItem(int offset, bool checked) override;
  void enableMenuItem(int offset) override;
  void setProviderKind(int kind) override;
  void setBusy(bool busy) override;
  void capturePointer(bool capture) override;
  void tell(const std::string& title, const std::string& text) override;
  void beginDrawing() override;
  void endDrawing() override;

 private:
  void buildMenu();
  void scrolled(pf::ScrollBar& bar);
  void fill(const pf::Rect& rect, pf::Colour colour);
  void drawPendingLabels();

  pf::PopupMenu popUpMenu_;
  std::unique_ptr<pf::Handler> commandHandler_, mouseHandler_, resizeHandler_;
  std::unique_ptr<pf::ScrollBar> verticalBar_, horizontalBar_;
  int barWidth_ = 0, barHeight_ = 0;
  bool settingBars_ = false;
  std::unique_ptr<ZazBitmapProvider> bitmapProvider_;
  std::unique_ptr<pf::DropSite> dropSite_;
  // The button that went down where a move drags (0: none); a release in place clicks instead.
  int dragButton_ = 0;
  int pressIndex_ = -1;
  pf::Point pressAt_{};
  pf::FontSpec labelFont_{"System VIO", 7};
  // Pixels, clears and label backgrounds go straight into the surface; the label texts of one stretch
  // of drawing wait here and are drawn together with one context and one font.
  struct PendingLabel {
    pf::Rect band;
    pf::Point start;
    std::string text;
    bool inverted;
  };
  std::vector<PendingLabel> pendingLabels_;
  pf::Rect dirty_{};
  bool drawingOpen_ = false;
  // Measures label widths: a context on a one-pixel bitmap, kept with the label font set.
  pf::Bitmap measureTarget_{1, 1};
  std::optional<pf::GC> measure_;
};

// Puts the windows the grid opens that exist already (the image editor) into its slots.
void installBrowseWindows();

}  // namespace k5
