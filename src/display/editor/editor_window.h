#pragma once
// The editor window: the document window of one image. A frame with an optional tool bar (six
// buttons and the zoom combo), around a client canvas that holds the image view canvas, a small
// progress bar and, once an image is shown, two scroll bars. Any number may be open; at most one is
// the main window's current editor. The window is driven by names (doAction) and numbers
// (doDrawAction); layout and scrolling are plain arithmetic (editor_layout.h), the action texts and
// pixel steps too (editor_actions.h).

#include <memory>
#include <string>
#include <vector>

#include "core/shell_links.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/undo_store.h"
#include "display/tools/drawing_tools.h"
#include "display/tools/mouse_routing.h"
#include "image/paint_job.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/toolbar.h"

namespace k5 {

class ZazProgressBar;

class editor_window : public pf::Frame, public EditorLink, public CanvasOwner {
 public:
  static constexpr int kDefaultId = 6500;
  static constexpr int kClientId = 32776;
  static constexpr int kVerticalBarId = 5701, kHorizontalBarId = 5702;
  static constexpr int kOpenButton = 28673, kSaveButton = 28674, kCopyIntoButton = 28685, kCutButton = 28677,
                       kCopyButton = 28678, kPasteButton = 28679;
  static int defaultId() { return kDefaultId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Image Editor"; }
  static constexpr pf::Colour kClientColour{235, 235, 235};

  // A new editor with the given id and rectangle, owned by the main window's client (the desktop is
  // its parent), as every creator makes one. It deletes itself when its frame is closed.
  editor_window(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  // The way every creator makes one: id 6500, the default rectangle and title, the main window's
  // client as owner, notifications on and initializePart run.
  static editor_window* create();
  ~editor_window() override;

  void initializePart();

  // The editor as the main window sees it.
  CanvasLink* canvas() override { return &ivc_->link(); }
  // A step that still fits its picture: after a turn or a crop the older steps have nothing to restore.
  bool undoAvailable() const override;
  // The named actions; a name not known does nothing.
  void doAction(const std::string& action) override;
  // Undo: a step of the rectangle of the image (mask 0) or of the selection mask is stored before the
  // rectangle changes; "undo" puts the newest back. Both tell the main window "updateUndo".
  void undoStore(int x1, int y1, int x2, int y2, int mask);
  // The same for one of the canvas's floating layers or its mask float, in the layer's own pixels.
  void undoStoreLayer(image_keeper* layer, int x1, int y1, int x2, int y2);
  void undo();
  UndoList& undoList() { return undo_; }

  // The window's record in an objects file ("EW__", its client rectangle), then its canvas's.
  int saveAt(std::FILE* file);
  int loadAt(std::FILE* file);

  // 17 crops to the rubber band, 200 to 203 mirror and turn; nothing without an image.
  void doDrawAction(int number) override;

  // Opening an image: a new keeper is shown and the file loads into it (in the background when the
  // setting multitasking is on); the frame fits the image when its first raster arrives.
  void open(const std::string& path);
  void beIt(int force);
  void setPercent(int percent) override;

  // Layout and scrolling. onResize lays out for the client size (1, or 0 without an image).
  int onResize(pf::Size client);
  void onScrollCommand(pf::ScrollBar* bar, int position);
  void setImageSize() override;

  // The canvas's owner side.
  int scrollX() const override { return scrollX_; }
  int scrollY() const override { return scrollY_; }
  void onResize() override { onResize(clientCanvas_->size()); }
  void updateMinimizedIcon(int flag) override;
  // The canvas drew the view's area again: the band and the preview shown there come back.
  void redrawMarkings() override {}
  void redrawMarkings(const pf::Rect& viewArea) override;
  bool isVisible() const override { return pf::Frame::isVisible(); }
  void bringToFront() override;
  void closeWindow() override;

  // Commands of the tool bar and the zoom combo; true when handled.
  bool onCommand(int id);
  // The zoom combo's typed text or choice.
  bool onEdit(int controlId);

  // Accessors for the painting code, the shell and tests.
  image_view_canvas& ivc() const { return *ivc_; }
  image_keeper* imageKeeper() const { return ivc_->boundKeeper(); }
  pf::Canvas& clientCanvas() const { return *clientCanvas_; }
  ZazProgressBar& progressBar() const { return *progressBar_; }
  pf::ToolBar* toolBar() const { return toolBar_.get(); }
  pf::StaticText* zoomLabel() const { return zoomLabel_.get(); }
  pf::ComboBox* zoomCombo() const { return zoomCombo_.get(); }
  pf::ScrollBar* verticalScrollBar() const { return verticalScrollBar_.get(); }
  pf::ScrollBar* horizontalScrollBar() const { return horizontalScrollBar_.get(); }
  PaintEditor& paintEditor();
  const std::string& berryName() const { return berryName_; }
  int drawAction() const { return tools_->drawAction(); }
  // Selects a drawing tool: a shown band goes, the figure starts afresh.
  void setDrawAction(int tool) { tools_->setDrawAction(tool); }
  int clickState() const { return tools_->clickState(); }
  // The drawing tools' state and their pointer routing on the canvas.
  DrawingTools& tools() const { return *tools_; }
  MouseRouting& mouseRouting() const { return *routing_; }

  // The rubber band (image pixels, rows from the bottom) and whether it shows.
  void setBandCorners(float x1, float y1, float x2, float y2);
  // The script's crop: corners in script coordinates (rows from the top), limited to the image, then
  // the crop. False (nothing done) without an image or for corners that are not finite.
  bool setBand(double x1, double y1, double x2, double y2);
  bool bandShown() const { return tools_->bandShown != 0; }
  void setBandShown(bool shown) { tools_->bandShown = shown ? 1 : 0; }

  // The pen: a palette index and a colour.
  int penNumber() const { return penNumber_; }
  void setPenNumber(int n);
  int penRed() const { return penRed_; }
  int penGreen() const { return penGreen_; }
  int penBlue() const { return penBlue_; }
  void setPenRed(int v);
  void setPenGreen(int v);
  void setPenBlue(int v);

  // The editor whose canvas this is, or null.
  static editor_window* fromCanvas(CanvasLink* canvas);

 private:
  class PaintSide;
  class ToolSide;
  void makeTools();
  bool onCanvasMouse(const pf::MouseEvent& event);
  void init();
  void uninit();
  void makeToolBar();
  void makeScrollBars();
  void placeToolBarItems(int width);
  void openDialog();
  void newWindow(const std::string& kind);
  void save();
  void maskRubber();
  void paintSelection();
  void crop();
  void mirrorOrRotate(int number);
  void updateZoomSpinButton();
  void updateImageName();
  void correctZoomCLSize();
  void onFrameEvent(const std::string& event);
  void updateUndo();
  // The keepers a layer step may belong to: the floating layers, then the mask float.
  std::vector<image_keeper*> undoLayers() const;

  std::unique_ptr<pf::Canvas> clientCanvas_;
  std::unique_ptr<image_view_canvas> ivc_;
  std::unique_ptr<ZazProgressBar> progressBar_;
  std::unique_ptr<pf::ToolBar> toolBar_;
  std::unique_ptr<pf::StaticText> zoomLabel_;
  std::unique_ptr<pf::ComboBox> zoomCombo_;
  std::unique_ptr<pf::ScrollBar> verticalScrollBar_, horizontalScrollBar_;
  std::unique_ptr<pf::Handler> resizeHandler_, commandHandler_;
  std::unique_ptr<PaintSide> paintEditor_;
  UndoList undo_;
  std::unique_ptr<ToolSide> toolSide_;
  std::unique_ptr<DrawingTools> tools_;
  std::unique_ptr<MouseRouting> routing_;
  std::unique_ptr<pf::Handler> mouseHandler_;
  bool menuPressTaken_ = false;
  // Dies with the canvas: the handle that the deferred redraw after a layout holds.
  std::shared_ptr<int> canvasLife_;
  int frameObserver_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
  bool layingOut_ = false;
  int penNumber_ = 1, penRed_ = 255, penGreen_ = 255, penBlue_ = 255;
  std::string berryName_;
  bool initialized_ = false;
};

// Asks before a modified image gives its place to another (a drop onto its canvas): Save (Save As
// for an image without a file), Dismiss (its changes go) or Cancel. True when the image may go; a
// save runs on in the background and holds the image until it ends.
bool askBeforeReplacingModifiedImage(image_keeper& keeper);

// Plugs the editor into the application shell: the main window's "editorWindow" and
// "editorWindowBlank", the stand-in image-modified question, and the selections that a result
// replacing an image drops.
void installEditorServices();

}  // namespace k5
