/*
 * Holds one image editor window together: a frame with a client canvas, the image canvas, scroll
 * bars, tool bar, undo list and drawing tools. Commands and script actions meet in doAction(),
 * which either works on the bound image here or hands the action to the canvas or the main window.
 * Size changes run through onResize(), which lays out canvas and bars again and posts a single
 * redraw. What init() registers and holds, uninit() gives back, and the destructor calls it while
 * the canvas still exists. Painting reaches the editor through the PaintSide adapter, and the
 * shell through the hooks set at the end.
 */
#include "display/editor/editor_window.h"

#include <algorithm>

#include "core/layout.h"
#include "core/library.h"
#include "core/main_actions.h"
#include "shell/main_window_k5.h"
#include "shell/make_bitmap.h"
#include "core/options.h"
#include "shell/progress_bar.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "display/canvas/canvas_overlays.h"
#include "shell/pattern_images.h"
#include "display/paint/painting.h"
#include "display/editor/editor_actions.h"
#include "display/editor/editor_events.h"
#include "display/editor/editor_layout.h"
#include "display/editor/editor_record.h"
#include "display/editor/editor_tool_side.h"
#include "display/viewers/berry_names.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "platform/ui/app.h"
#include "platform/ui/dialogs.h"

namespace k5 {

namespace {

// Added to the frame's id to make the ids of the zoom label and the combo. onCommand() and
// onEdit() recognise the combo by the same sum, so a new control must not take either offset.
constexpr int kZoomLabelOffset = 21, kZoomComboOffset = 22;
constexpr pf::Size kZoomLabelSize{76, 25}, kZoomComboSize{93, 25};

// A copy of an image that whoever holds the link keeps alive; the last holder lets it go.
class KeptCopy : public KeeperLink {
 public:
  // The link counts itself among the keeper's other users for as long as it lives; the destructor
  // takes back exactly that one count.
  explicit KeptCopy(image_keeper* keeper) : KeeperLink(keeper) { keeper->otherUsersPlusPlus(); }
  ~KeptCopy() override {
    // The count goes down before release(), because the keeper may no longer exist after it.
    keeper()->otherUsersMinusMinus();
    image_keeper::release(keeper());
  }
};

}  // namespace

// The editor as the painting code sees it.
class editor_window::PaintSide : public PaintEditor {
 public:
  explicit PaintSide(editor_window& editor) : editor_(editor) {}
  image_keeper* floatingSelection() override { return editor_.ivc().maskFloatImageKeeper(); }
  // Lists the floats in canvas order. A float without an item entry is placed at 0, 0 instead of
  // being left out, so positions in the list still match the canvas's float indices.
  std::vector<Layer> floatingLayers() override {
    std::vector<Layer> layers;
    image_view_canvas& c = editor_.ivc();
    for (int i = 0; i < c.floatCount(); ++i) {
      const FloatItem* item = c.floatItem(i);
      layers.push_back({c.floatImageKeeper(i), item ? item->x : 0, item ? item->y : 0, false});
    }
    return layers;
  }
  CanvasObserver* canvas() override { return &editor_.ivc(); }
  image_keeper* maskImageKeeper() override { return editor_.ivc().maskImageKeeper(); }
  image_keeper* maskFloatImageKeeper() override { return editor_.ivc().maskFloatImageKeeper(); }
  void setMaskFloatImageKeeper(image_keeper* keeper) override { editor_.ivc().setMaskFloatImageKeeper(keeper); }
  void showImage(int shown) override { editor_.ivc().doAction(shown ? "showImage" : "showAlpha"); }
  void figureAnts(int x1, int y1, int x2, int y2) override { k5::figureAnts(editor_.ivc(), x1, y1, x2, y2); }
  void canvasAction(const std::string& action) override { editor_.ivc().doAction(action); }
  int imageShown() override { return editor_.ivc().imageShown(); }
  // Sorts a stroke's target into the right kind of undo step. The canvas's own mask or bound image
  // gives a region step; the mask float or one of the floats gives a layer step. A target that is
  // none of these stores nothing.
  void undoStore(image_keeper* target, int x1, int y1, int x2, int y2, bool mask) override {
    image_view_canvas& c = editor_.ivc();
    if (mask ? target == c.maskImageKeeper() : target == c.boundKeeper())
      editor_.undoStore(x1, y1, x2, y2, mask ? 1 : 0);
    else if (!mask && target && target == c.maskFloatImageKeeper())
      editor_.undoStoreLayer(target, x1, y1, x2, y2);
    else if (!mask && target)
      for (int i = 0; i < c.floatCount(); ++i)
        if (c.floatImageKeeper(i) == target) {
          // One match is enough: a keeper that appears as two floats must not store the same step
          // twice.
          editor_.undoStoreLayer(target, x1, y1, x2, y2);
          break;
        }
  }
  // Takes back the step stored last, for a stroke that is not to be undoable, and then refreshes
  // the Undo items, since the list may now be empty.
  void dropUndoStore() override {
    UndoList& list = editor_.undoList();
    list.removeNewest(list.lastStored());
    editor_.updateUndo();
  }

 private:
  editor_window& editor_;
};

PaintEditor& editor_window::paintEditor() { return *paintEditor_; }

// The top and bottom follow the screen's height while the left edge stays fixed: on a screen 1080
// high the frame begins at y 621 and, being 306 high, ends at 927.
pf::Rect editor_window::defaultFramingSpec() { return {103, pf::screenSize().height - 459, 466, 306}; }

editor_window::editor_window(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  // The client canvas comes first because the image canvas and the progress bar are created as its
  // children.
  clientCanvas_ = std::make_unique<pf::Canvas>(kClientId, this);
  ivc_ = std::make_unique<image_view_canvas>(id, clientCanvas_.get(), clientCanvas_.get(), pf::Rect{0, 72, 374, 202});
  progressBar_ = std::make_unique<ZazProgressBar>(id + 1, clientCanvas_.get(), pf::Rect{0, 0, 50, 18});
  paintEditor_ = std::make_unique<PaintSide>(*this);
  // Steps that go for memory's sake leave the Undo item as the list is.
  undo_.setOnDropped([this] { updateUndo(); });
  // The painting code is installed once per program, by the first editor that finds _painting
  // unset; later editors share it.
  if (!_painting)
    installPainting({hasLinePatternBitmap, hasFillPatternBitmap, readyPatternImageKeepers, linePatternImage,
                     fillPatternImage});
  // Must stand between the canvas and init(): makeTools() adds its mouse handler to ivc_, and
  // init() writes to tools_ at once.
  makeTools();
  // The int's value does not matter. The pointer serves as a sign of life that onResize() ties to
  // the redraw it posts and the destructor resets.
  canvasLife_ = std::make_shared<int>(0);
  // Activation and focus make the editor current, with the main window's drawing tool.
  frameObserver_ = attach([this](pf::Window&, const std::string& event) { onFrameEvent(event); });
  progressBar_->setMinimumSize({50, 18});
  setFont({"WarpSans Bold", 9});
  setClient(clientCanvas_.get());
  // create() hands out a bare pointer from new and nothing here deletes it, so the frame's end
  // rests on this setting.
  setAutoDelete(true);
  init();
}

// Editors are built in two steps: the constructor sets up the parts, and initializePart() then
// turns on notification and sends "readyId", so observers do not hear of a half-built window.
editor_window* editor_window::create() {
  auto* w = new editor_window(defaultId(), _master_owner, defaultFramingSpec(), defaultTitle());
  w->enableNotification();
  w->initializePart();
  // Shown at once: an editor whose Open dialog was cancelled stays in sight (it holds Quit).
  w->show();
  return w;
}

editor_window::~editor_window() {
  // The callback goes first: it calls updateUndo(), which uses the canvas that is about to be
  // destroyed.
  undo_.setOnDropped({});
  // Runs while ivc_ is still there, since uninit() removes handlers from the canvas and may copy
  // its modified image.
  uninit();
  detach(frameObserver_);
  // The canvas goes before the client that holds it; the deferred redraw's handle dies with it.
  canvasLife_.reset();
  ivc_.reset();
  progressBar_.reset();
  verticalScrollBar_.reset();
  horizontalScrollBar_.reset();
  setClient(nullptr);
  clientCanvas_.reset();
}

void editor_window::initializePart() {
  ivc_->initializePart();
  progressBar_->enableNotification();
  enableNotification();
  clientCanvas_->enableNotification();
  notify("readyId");
}

// Serves the frame's own events and also onCanvasMouse(), which passes "activated" itself when a
// press arrives in an editor that is not current. It must therefore bear being called twice for
// one activation.
void editor_window::onFrameEvent(const std::string& event) {
  if (event == "minimized") return updateMinimizedIcon(0);
  if (event != "activated" && event != "focusGained") return;
  // The main window's tool comes with the activation, but only a changed tool starts afresh: the
  // window system may report the activation after the press that began a shape (X without a window
  // manager does), and starting afresh then would lose that first point while the pointer stays held.
  if (iPart && iPart->drawAction() != drawAction())
    setDrawAction(iPart->drawAction());
  else
    ivc_->setOwnerEditorWindow(this);
  beIt(0);
}

void editor_window::init() {
  // Lets uninit() do its work once, and not at all for a window that never came this far.
  initialized_ = true;
  if (_options) {
    _options->set("correctOCBug7", 1L);
    writeUndoDefaults(*_options);
  }
  if (editorToolBarWanted(_options)) makeToolBar();
  if (_library) _library->add("editorWindow", this);
  scrollX_ = scrollY_ = 0;

  // The windows are given bare pointers to the handlers, so the members keep them alive until
  // uninit() has removed them again.
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size s) { onResize(s); });
  clientCanvas_->addHandler(resizeHandler_.get());
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  addHandler(commandHandler_.get());

  penNumber_ = 1;
  penRed_ = penGreen_ = penBlue_ = 255;
  tools_->bandTracking = tools_->bandShown = 0;
  tools_->setDrawAction(0);
  berryName_ = allocBerryName();
  clientCanvas_->setBackground(kClientColour);
  {
    auto g = clientCanvas_->gc();
    g.setColour(kClientColour);
    g.fillRect({0, 0, clientCanvas_->size().width, clientCanvas_->size().height});
  }
  placeWindow(this);
  beIt(0);
  tools_->maskDragging = 0;
  // Each editor holds Quit once from here on; uninit() releases it once. The two must stay paired,
  // or the program's count of holds is wrong after the window is gone.
  if (_master) _master->doAction("holdQuit");
  ivc_->setOwnerEditorWindow(this);
}

void editor_window::makeToolBar() {
  toolBar_ = std::make_unique<pf::ToolBar>(id(), *this);
  addToolBar(*toolBar_, Side::Above);
  struct Button {
    int id;
    const char* label;
  };
  static const Button buttons[] = {{kOpenButton, "Open"}, {kSaveButton, "Save"}, {kCopyIntoButton, "Copy Into"},
                                   {kCutButton, "Cut"},   {kCopyButton, "Copy"}, {kPasteButton, "Paste"}};
  for (const Button& b : buttons) toolBar_->addButton(b.id, pf::Bitmap::resource(b.id), b.label);
  // Nothing here has a clipboard: the clipboard buttons stay off with copyInto.
  for (int off : {kCopyIntoButton, kCutButton, kCopyButton, kPasteButton}) toolBar_->disableButton(off);
  toolBar_->setText("Editor Controls");
  // The label and the combo sit at fixed places on the bar, from its right end (the layout moves
  // them); the bar's own row of buttons runs from the left.
  toolBar_->setMinimumSize({0, 29});
  // Created at kOutOfSight, and moved to its real place by placeToolBarItems() at the first
  // layout. The combo below is treated the same way.
  zoomLabel_ = std::make_unique<pf::StaticText>(id() + kZoomLabelOffset, toolBar_.get(),
                                                pf::Rect{kOutOfSight, 2, kZoomLabelSize.width, kZoomLabelSize.height},
                                                "Zoom: ");
  zoomLabel_->setAlignment(pf::Align::Right);
  zoomLabel_->setMinimumSize(kZoomLabelSize);
  // The combo's rectangle holds its list below the entry.
  zoomCombo_ = std::make_unique<pf::ComboBox>(id() + kZoomComboOffset, toolBar_.get(),
                                              pf::Rect{kOutOfSight, 2 - 300, kZoomComboSize.width, 300 + kZoomComboSize.height},
                                              pf::ComboBox::Entry::Typed);
  zoomCombo_->setOwner(this);
  zoomCombo_->setEntryLimit(8);
  for (const std::string& entry : zoomComboEntries()) zoomCombo_->addItem(entry);
  zoomCombo_->setMinimumSize(kZoomComboSize);
  zoomCombo_->resize(kZoomComboSize);
  zoomCombo_->setText("100%");
  // A typed zoom arrives here as "entered", a command from the combo through onCommand(); both end
  // in onEdit(), told apart from other controls by the id.
  zoomCombo_->attach([this](pf::Window& w, const std::string& event) {
    if (event == "entered") onEdit(w.id());
  });
  zoomCombo_->enableNotification();
}

// Undoes init() in an order that matters: first the ties by which others could call into this
// editor, then the controls, and last the question about a modified image and the hold on Quit.
void editor_window::uninit() {
  if (!initialized_) return;
  initialized_ = false;
  // From here on fromCanvas() gives null for this canvas, so code that starts from the canvas no
  // longer finds a window being torn down.
  ivc_->setOwnerEditorWindow(nullptr);
  // A drag in progress lets the pointer go with the window.
  if (mouseHandler_) ivc_->removeHandler(mouseHandler_.get());
  tools_->releasePointer();
  // The combo and the label are children of the tool bar and go before it.
  zoomCombo_.reset();
  zoomLabel_.reset();
  toolBar_.reset();
  if (_library) _library->remove(this);
  if (_master && iPart) iPart->removeCurrentEditorWindow(this);
  freeBerryName(berryName_);
  // Handlers are removed from their windows before they are destroyed, since the windows know them
  // by bare pointer.
  if (resizeHandler_) clientCanvas_->removeHandler(resizeHandler_.get());
  if (commandHandler_) removeHandler(commandHandler_.get());
  resizeHandler_.reset();
  commandHandler_.reset();
  verticalScrollBar_.reset();
  horizontalScrollBar_.reset();
  image_keeper* k = ivc_->boundKeeper();
  if (_master && k && k->isTouched()) {
    // The dialog that asks works on a full copy: the window and its image are gone by then.
    auto* copy = new image_keeper;
    // Both flags are set, so the copy takes the picture and the alpha part; newWindow() uses the
    // same two flags to copy just one of them.
    copy->clone(*k, true, true);
    // The shared pointer passes the copy on: when its last holder lets go, KeptCopy gives back its
    // count and releases the keeper.
    postImageModified(std::make_shared<KeptCopy>(copy));
  }
  // Released after the question has been posted, so this editor's hold on Quit still covers the
  // handing over of the modified image.
  if (_master) _master->doAction("releaseQuit");
}

// Gives null for a link that is not an image canvas, for a canvas without an owner and for an
// owner that is not an editor_window, so callers need a single test.
editor_window* editor_window::fromCanvas(CanvasLink* canvas) {
  image_view_canvas* c = image_view_canvas::fromLink(canvas);
  return c ? dynamic_cast<editor_window*>(c->ownerEditorWindow()) : nullptr;
}

// Current editor, opening, progress ------------------------------------------------------------------

void editor_window::beIt(int force) {
  if (!_master || !iPart) return;
  // With force 0 an editor that is already current does nothing, which makes repeated activation
  // cheap. A nonzero force sets it again and refreshes the colour window too.
  if (force == 0 && iPart->currentEditorWindow() == this) return;
  iPart->setCurrentEditorWindow(this);
  if (ColourWindowLink* colours = iPart->colorWindow()) {
    colours->setImageKeeper(canvas()->imageKeeper());
    colours->drawColorCanvas(0, 0, 255, 255);
  }
}

void editor_window::open(const std::string& path) {
  // Steps of the image this window showed mean nothing to the next one.
  undo_.clear();
  updateUndo();
  // The canvas is bound to the still empty keeper before load() starts, so it is already showing
  // that keeper when the file's data arrives.
  auto* keeper = new image_keeper;
  ivc_->setNeedsResize();
  ivc_->setImageKeeper(keeper, 0);
  keeper->load(path, false, false);
}

// Values outside 0 to 100 are pulled to the nearer end: 130 shows as 100, -5 as 0.
void editor_window::setPercent(int percent) { progressBar_->setPercent(std::clamp(percent, 0, 100)); }

void editor_window::updateMinimizedIcon(int) {
  image_keeper* k = ivc_->boundKeeper();
  // An image without a colour plane, or a window that is not minimized, keeps its present icon, as
  // does one for which no bitmap could be made.
  if (!_master || !k || !isMinimized() || !k->hasColourPlane()) return;
  KeeperLink link(k);
  if (auto picture = makeBitmap(&link, 0, 0, k->width() - 1, k->height() - 1, 1, nullptr, 0, 0, 50, 50))
    setIcon(*picture);
}

void editor_window::bringToFront() { setActiveWindow(this); }

void editor_window::closeWindow() { close(); }

// Layout and scrolling ---------------------------------------------------------------------------------

void editor_window::placeToolBarItems(int width) {
  // The tool bar is optional (see editorToolBarWanted()) and is gone after uninit(), so a layout
  // may find nothing to place.
  if (!toolBar_ || !zoomLabel_ || !zoomCombo_) return;
  ToolBarPlaces places = toolBarPlaces(width);
  zoomLabel_->move({places.labelX, zoomLabel_->position().y});
  zoomCombo_->move({places.comboX, zoomCombo_->position().y});
}

// Creates each bar at the first layout that needs it and keeps it for later ones. The rectangles
// given here are provisional; onResize() sets the real ones.
void editor_window::makeScrollBars() {
  auto watch = [this](pf::ScrollBar& bar) {
    bar.attach([this](pf::Window& w, const std::string& event) {
      // Setting range and slider during a layout can itself report "scrolled". layingOut_ keeps
      // those reports from changing the offsets or drawing; onResize() updates the offsets itself
      // afterwards.
      if (event != "scrolled" || layingOut_) return;
      auto& b = static_cast<pf::ScrollBar&>(w);
      onScrollCommand(&b, b.sliderPosition());
    });
    bar.enableNotification();
  };
  if (!verticalScrollBar_) {
    verticalScrollBar_ = std::make_unique<pf::ScrollBar>(kVerticalBarId, clientCanvas_.get(), pf::Rect{0, 18, 18, 18},
                                                         pf::ScrollBar::Orientation::Vertical);
    watch(*verticalScrollBar_);
  }
  if (!horizontalScrollBar_) {
    horizontalScrollBar_ = std::make_unique<pf::ScrollBar>(kHorizontalBarId, clientCanvas_.get(), pf::Rect{50, 0, 18, 18},
                                                           pf::ScrollBar::Orientation::Horizontal);
    watch(*horizontalScrollBar_);
  }
}

// Keeps the same part of the image in the middle across a new size or zoom. It notes the old view,
// works out its centre, lays out canvas and bars around that centre and then reads the scroll
// offsets back from the new sliders. setImageSize() also calls it directly when the frame's size
// did not change.
int editor_window::onResize(pf::Size client) {
  correctZoomCLSize();
  image_keeper* k = ivc_->boundKeeper();
  ViewState s;
  s.zoom = ivc_->zoomLevel();
  if (k) {
    s.imageWidth = k->width();
    s.imageHeight = k->height();
  }
  // A nonzero oldZoom1Msg means the zoom has just changed: the old offsets and extents belong to
  // that earlier zoom, so the centre has to be computed with it.
  if (oldZoom1Msg != 0) s.previousZoom = zoomFactorOf(oldZoom1Msg, oldZoom2Msg);
  s.barsExist = verticalScrollBar_ && horizontalScrollBar_ && k;
  if (s.barsExist) {
    s.verticalExtent = verticalScrollBar_->visibleCount();
    s.horizontalExtent = horizontalScrollBar_->visibleCount();
    s.scrollX = scrollX_;
    s.scrollY = scrollY_;
  }
  // Must come before the bars are touched: the extents and offsets in s describe the old layout,
  // which the loop below overwrites.
  ViewCentre centre = viewCentreOf(s);
  // The previous zoom counts once: for the layout right after the change.
  if (s.barsExist) oldZoom1Msg = oldZoom2Msg = 0;
  placeToolBarItems(client.width);
  // Without an image, or with an empty one, the tool bar's items are placed but no scroll bars are
  // made and no redraw is posted.
  if (!k || k->width() <= 0 || k->height() <= 0) return 0;

  makeScrollBars();
  EditorLayout l = layoutEditor(client, s, centre);
  layingOut_ = true;
  for (auto [bar, place] : {std::pair{verticalScrollBar_.get(), &l.vertical}, std::pair{horizontalScrollBar_.get(), &l.horizontal}}) {
    bar->setRect(place->rect);
    bar->setScrollableRange(0, place->rangeEnd);
    bar->setVisibleCount(place->extent);
    bar->moveSliderTo(place->slider);
  }
  ivc_->setRect(l.canvas);
  layingOut_ = false;
  // The offset -1 makes the test for an unchanged position fail, so both offsets are read anew
  // from the sliders. The argument -1 is a separate signal that tells onScrollCommand() not to
  // draw, which leaves the one posted redraw.
  scrollX_ = scrollY_ = -1;
  onScrollCommand(verticalScrollBar_.get(), -1);
  onScrollCommand(horizontalScrollBar_.get(), -1);

  // One redraw, after the present message: the canvas's handle dies with it.
  postRedraw(std::shared_ptr<CanvasLink>(canvasLife_, &ivc_->link()));
  return 1;
}

// Turns a slider position into an image offset and redraws if it changed. The position is read
// from the bar itself; the argument matters only as -1, which means that the caller takes care of
// drawing.
void editor_window::onScrollCommand(pf::ScrollBar* bar, int position) {
  if (!bar) return;
  int p;
  int* offset;
  if (bar == horizontalScrollBar_.get()) {
    p = scrollXOfSlider(bar->sliderPosition());
    offset = &scrollX_;
  } else if (bar == verticalScrollBar_.get()) {
    p = scrollYOfSlider(bar->sliderPosition(), bar->rangeEnd(), bar->visibleCount());
    offset = &scrollY_;
  } else {
    return;
  }
  // A report that leaves the offset as it was costs no redraw.
  if (p == *offset) return;
  *offset = p;
  if (position != -1) ivc_->showImage(1);
}

// Fits the frame to the image at the present zoom, within the room the placement area leaves. The
// client size is computed first and then widened to a frame, whose top edge stays where it was.
// The new size normally leads to onResize() through the resize handler.
void editor_window::setImageSize() {
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return;
  const pf::Rect area = placementArea(this);
  pf::Size desktop = clientSizeFor(editorRoom(rect(), area));
  pf::Size client = fittedClientSize(k->width(), k->height(), ivc_->zoomLevel(), desktop);
  // Remembered to notice below that the frame kept its size, in which case the layout has to be
  // started by hand.
  const pf::Size before = rect().size();
  setRect(keepTopEdge(rect(), frameSizeFor(client)));
  // The horizontal position is kept unless the fitted frame would run off the screen's right edge
  // (a wide image): then it moves left as far as it must, so its scroll bar stays in reach.
  placeWindow(this, rect().right() > area.right() ? 0 : 1);
  // A frame that keeps its size (a small image turned, both shapes within the smallest frame) gets no
  // resize, but the image inside it has a new shape to lay out.
  if (rect().size().width == before.width && rect().size().height == before.height) onResize(clientCanvas_->size());
  setActiveWindow(this);
  if (_master && iPart) iPart->setCurrentEditorWindow(this);
}

// Commands -----------------------------------------------------------------------------------------------

bool editor_window::onCommand(int commandId) {
  // Returns true for the ids handled here; false leaves the command to others. The buttons go
  // through doAction(), so they behave exactly like the actions of the same name.
  switch (commandId) {
    case kOpenButton: doAction("open"); return true;
    case kSaveButton: doAction("save"); return true;
    case kCopyIntoButton: doAction("copyInto"); return true;
    case kCutButton: doAction("cut"); return true;
    case kCopyButton: doAction("copy"); return true;
    case kPasteButton: doAction("paste"); return true;
    default: break;
  }
  if (commandId == id() + kZoomComboOffset) return onEdit(commandId);
  return false;
}

bool editor_window::onEdit(int controlId) {
  if (controlId != id() + kZoomComboOffset || !zoomCombo_) return false;
  // The canvas interprets the text, and the combo is then filled from the zoom level it arrived
  // at, so the entry and the canvas cannot disagree.
  ivc_->setZoomLevel(zoomCombo_->text());
  // Text the canvas read differently ("abc", "3000") shows as the zoom it became.
  updateZoomSpinButton();
  return true;
}

// The single entry for actions given by name. Names must match exactly; an unknown one falls
// through to the end and does nothing.
void editor_window::doAction(const std::string& action) {
  if (action == "open") return openDialog();
  if (action == "save") return save();
  if (action == "close") return ivc_->doAction("closeShadow");
  if (action == "shadow" || action == "clone" || action == "cloneImageOnly" || action == "cloneAlphaOnly")
    return newWindow(action);
  if (action == "cut" || action == "copy" || action == "paste" || action == "erase") return ivc_->doAction(action);
  if (action == "undo") return undo();
  if (action == "maskRubber") return maskRubber();
  if (action == "killRubberBand") {
    tools_->removeBand();
    return;
  }
  if (action == "paintSelection") return paintSelection();
  if (action == "updateImageName") return updateImageName();
  if (action == "updateZoomSpinButton") return updateZoomSpinButton();
  if (action == "correctZoomCLSize") return correctZoomCLSize();
}

void editor_window::openDialog() {
  image_keeper* k = ivc_->boundKeeper();
  std::string name = k ? k->fileName() : std::string();
  // A null pointer tells openDialogStart() that there is no image at all, which differs from an
  // image whose file name is empty.
  std::string start = openDialogStart(k ? &name : nullptr, _options);
  auto chosen = pf::askOpenFile(_master_owner, "Open...", start);
  if (!chosen) return;
  lastOpenPath = *chosen;
  open(lastOpenPath);
}

// "shadow" opens a second window on the same keeper, so changes show in both. The other kinds get
// a copy of their own: "clone" passes true, true to clone(), "cloneImageOnly" true, false and
// "cloneAlphaOnly" false, true.
void editor_window::newWindow(const std::string& kind) {
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return;
  // The copy comes first: a copy that does not fit opens no window.
  image_keeper* copy = nullptr;
  if (kind != "shadow") {
    copy = new image_keeper;
    if (!copy->clone(*k, kind != "cloneAlphaOnly", kind != "cloneImageOnly")) {
      image_keeper::release(copy);
      tellNotEnoughMemory(cloneRefusedText());
      return;
    }
  }
  editor_window* w = nullptr;
  try {
    w = create();
    w->ivc().setImageKeeper(copy ? copy : k, 0);
  } catch (const std::bad_alloc&) {
    if (w) w->closeWindow();
    // Zero users means that no canvas took the copy, so it still belongs to this method. With a
    // user registered, the copy is left to that user.
    if (copy && copy->numberOfUsers() == 0) image_keeper::release(copy);
    tellNotEnoughMemory(kind == "shadow" ? shadowRefusedText() : cloneRefusedText());
    return;
  }
  setActiveWindow(w);
}

void editor_window::save() {
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return;
  // An image for which isQZ() holds is passed with an empty name whatever its file name is, so it
  // counts as untitled here.
  std::string next = saveActionFor(k->isQZ() ? std::string() : k->fileName(), k->fileFormatName());
  if (next == "save") return ivc_->doAction("save");
  // An untitled image, or one whose format cannot be written: File > Save's choice, for this editor.
  beIt(0);
  if (_master) _master->doAction(next);
}

// Stores the corners as given, in any order. crop() and maskRubber() turn them into a rectangle
// with bandRect() and stop if that yields none.
void editor_window::setBandCorners(float x1, float y1, float x2, float y2) {
  tools_->bandX1 = x1, tools_->bandY1 = y1, tools_->bandX2 = x2, tools_->bandY2 = y2;
}

// Sets the band and crops to it at once. False means no image or unusable corners; true says that
// the corners were accepted, not that the crop changed anything.
bool editor_window::setBand(double x1, double y1, double x2, double y2) {
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return false;
  auto corners = scriptBand(x1, y1, x2, y2, k->width(), k->height());
  if (!corners) return false;
  setBandCorners(corners->x1, corners->y1, corners->x2, corners->y2);
  // crop() returns at once when no band is shown, so the flag has to be set before action 17.
  tools_->bandShown = 1;
  doDrawAction(17);
  return true;
}

void editor_window::maskRubber() {
  if (!tools_->bandShown) return;
  // Takes the band off the screen; its corners are still read from the tools below.
  tools_->removeBand();
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return;
  auto band = bandRect(tools_->bandX1, tools_->bandY1, tools_->bandX2, tools_->bandY2, k->width(), k->height());
  image_keeper* mask = createMask(*ivc_);
  if (!band || !mask) return;
  addRectangleToMask(*mask, *band);
  figureAnts(*ivc_, band->x1, band->y1, band->x2, band->y2);
  ivc_->showImage(1);
}

void editor_window::paintSelection() { tools_->paintSelection(); }

void editor_window::doDrawAction(int number) {
  // crop() and mirrorOrRotate() use the bound keeper without testing it and rely on this check. A
  // new caller must make the same one.
  if (!ivc_->boundKeeper()) return;
  if (number == 17) return crop();
  mirrorOrRotate(number);
}

void editor_window::crop() {
  if (!tools_->bandShown) return;
  tools_->removeBand();
  image_keeper* k = ivc_->boundKeeper();
  auto band = bandRect(tools_->bandX1, tools_->bandY1, tools_->bandX2, tools_->bandY2, k->width(), k->height());
  if (!band || !cropKeeper(*k, *band)) return;
  // Reached only after the image itself was cropped, so that the mask follows the image to the
  // same rectangle and is left alone when the crop fails.
  resizeMaskTo(*ivc_, band->x1, band->y1, band->x2, band->y2);
  ivc_->remapComponents();
  // The info bar and its small views show the image's new size.
  if (_master) {
    _master->doAction("updateTinys");
    _master->doAction("miEditorWindowSetFast");
  }
}

void editor_window::mirrorOrRotate(int number) {
  image_keeper* k = ivc_->boundKeeper();
  auto operation = mirrorRotateOperation(number);
  if (operation) {
    // The turned result replaces every pixel: no step of the present picture can be put back.
    undo_.clear();
    updateUndo();
  }
  // A number that names no mirror or rotation just shows the image again; the undo list stays as
  // it is.
  if (!operation) {
    k->putRaster();
    return;
  }
  // The result comes with the task's delivery: the user holds the copy and the image until then
  // and goes by itself afterwards, whether or not this window is still open.
  auto* copy = new image_keeper;
  // The copy is what the operation reads, since the result is written over the shown image: a
  // pixel could otherwise be replaced before it was needed elsewhere.
  copy->clone(*k, true, true);
  auto* user = new image_user;
  user->setMultitasking(0);
  user->setOneShot(true);
  copy->registerMe(user);
  k->registerMe(user);
  // Marked at the start of the operation, so a window closed before the result arrives already
  // counts its image as modified in uninit().
  k->touch();
  user->perform(operation->name, copy, k, ArgumentBlock::fromFields({operation->argument}));
}

// The main window and the canvas each get the update, so their Undo items agree. Call it after
// each change to undo_ that does not come through the list's own dropped callback.
void editor_window::updateUndo() {
  if (_master) _master->doAction("updateUndo");
  ivc_->doAction("updateUndo");
}

namespace {

void tellUndoStored(UndoList::Stored stored) {
  if (stored == UndoList::Stored::Skipped && _forsoka) _forsoka->message(undoOutOfMemoryText());
}

}  // namespace

// Both keepers are passed, and mask tells which one the step is for. The number of levels is read
// from the options at each store, so a changed setting takes effect with the next step.
void editor_window::undoStore(int x1, int y1, int x2, int y2, int mask) {
  tellUndoStored(undo_.store(ivc_->boundKeeper(), ivc_->maskImageKeeper(), x1, y1, x2, y2, mask, undoLevelsFrom(_options)));
  updateUndo();
}

void editor_window::undoStoreLayer(image_keeper* layer, int x1, int y1, int x2, int y2) {
  tellUndoStored(undo_.storeLayer(layer, x1, y1, x2, y2, undoLevelsFrom(_options)));
  updateUndo();
}

// Floats come first, by index, and the mask float last. undo() relies on this order to tell the
// two kinds apart.
std::vector<image_keeper*> editor_window::undoLayers() const {
  std::vector<image_keeper*> layers;
  for (int i = 0; i < ivc_->floatCount(); ++i) layers.push_back(ivc_->floatImageKeeper(i));
  if (image_keeper* f = ivc_->maskFloatImageKeeper()) layers.push_back(f);
  return layers;
}

// A step counts only if it fits an image, mask or layer that is present now, so a list that is not
// empty can still mean nothing to undo.
bool editor_window::undoAvailable() const {
  return undo_.anyFits(ivc_->boundKeeper(), ivc_->maskImageKeeper(), undoLayers());
}

void editor_window::undo() {
  if (undo_.empty()) return;
  std::vector<image_keeper*> layers = undoLayers();
  // The first entries of layers are the floats, and this count limits the search below to them.
  // With two floats and a mask float the search covers entries 0 and 1; a restored mask float at
  // entry 2 makes the bound image redraw instead.
  const std::size_t floats = static_cast<std::size_t>(ivc_->floatCount());
  image_keeper* written = nullptr;
  try {
    written = undo_.restore(ivc_->boundKeeper(), ivc_->maskImageKeeper(), layers);
  } catch (const std::bad_alloc&) {
    // The step stays for a later try, when memory may have been freed.
    updateUndo();
    tellNotEnoughMemory(undoRefusedText());
    return;
  }
  updateUndo();
  // A layer's observers take it again, this canvas among them, which then pushes its image. Otherwise
  // every window showing the image redraws; after a mask step that shows the restored mask.
  if (written && std::find(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(floats), written) !=
                     layers.begin() + static_cast<std::ptrdiff_t>(floats))
    written->putRaster();
  else if (image_keeper* k = ivc_->boundKeeper())
    k->putRaster();
}

// Writes the editor's record and then the canvas's own data; loadAt() reads them in the same
// order. The client rectangle is stored, not the frame's, and loadAt() turns it back into a frame.
int editor_window::saveAt(std::FILE* file) {
  pf::Rect client = clientRectFor(rect());
  EditorRecord r;
  r.self = _library ? static_cast<std::int32_t>(_library->identityOf(this)) : 0;
  r.x = client.x, r.y = client.y, r.width = client.width, r.height = client.height;
  if (writeEditorRecord(file, r) != ChunkError::None) return 0;
  return ivc_->saveAt(file);
}

int editor_window::loadAt(std::FILE* file) {
  EditorRecordRead r;
  ChunkError error = ChunkError::None;
  EditorRecordResult result = readEditorRecord(file, r, &error);
  // Only a damaged record is reported to the user. Any other result but Read returns 0 quietly,
  // and the canvas is not read then.
  if (result == EditorRecordResult::Damaged && _forsoka)
    _forsoka->message(std::string("Editor window record not read: ") + chunkErrorText(error));
  if (result != EditorRecordResult::Read) return 0;
  const int canvasRead = ivc_->loadAt(file);
  // Values the record lacks keep the window's own.
  pf::Rect client = clientRectFor(rect());
  // Each value stands alone: a record that has just a width of 400 changes the width and keeps x,
  // y and height as they are.
  client.x = r.x.value_or(client.x);
  client.y = r.y.value_or(client.y);
  client.width = r.width.value_or(client.width);
  client.height = r.height.value_or(client.height);
  // A stored rectangle is not trusted: the window stays on the desktop at a size it can show.
  setRect(fittedInto(frameRectFor(client), placementArea(this), {1, 1}));
  ivc_->showImage(1);
  return canvasRead;
}

void editor_window::updateZoomSpinButton() {
  if (!zoomCombo_) return;
  std::string text = zoomComboText(ivc_->zoomLevel());
  // Text that is already right is not set again, which leaves the entry undisturbed.
  if (zoomCombo_->text() != text) zoomCombo_->setText(text);
}

void editor_window::updateImageName() {
  image_keeper* k = ivc_->boundKeeper();
  if (!k) return;
  // The image's own name goes before its file name; if both are empty the window keeps its present
  // title.
  std::string name = k->imageName().empty() ? k->fileName() : k->imageName();
  if (!name.empty()) setTitle(name);
}

void editor_window::correctZoomCLSize() {
  if (!_options) return;
  // Writes 1 when the option is missing, so the repaint is on by default and a stored 0 turns it
  // off. onResize() calls this at each layout.
  if (!_options->find("correctOCBug4")) _options->set("correctOCBug4", 1L);
  if (_options->getInt("correctOCBug4") != 0 && zoomCombo_) zoomCombo_->repaint();
}

// Pen ------------------------------------------------------------------------------------------------------

void editor_window::setPenNumber(int n) {
  if (n == penNumber_) return;
  penNumber_ = n;
  image_keeper* k = ivc_->boundKeeper();
  // The palette holds 256 reds, then 256 greens, then 256 blues: pen 5 takes bytes 5, 261 and 517.
  // If there is no such palette, or the number lies outside 0 to 255, the number is still stored
  // but the colour stays. Observers hear "penNumberId" alone, even though the three colour values
  // may have changed.
  if (k && k->rgb() && n >= 0 && n < 256 && k->rgb()->size() >= kPaletteSize) {
    const Bytes& p = *k->rgb();
    penRed_ = p[static_cast<std::size_t>(n)];
    penGreen_ = p[256 + static_cast<std::size_t>(n)];
    penBlue_ = p[512 + static_cast<std::size_t>(n)];
  }
  notify("penNumberId");
}

void editor_window::setPenRed(int v) {
  // An unchanged value sends no notification, so an observer that sets the same value back does
  // not start a loop. The other two colours follow the same rule.
  if (v == penRed_) return;
  penRed_ = v;
  notify("penRedId");
}
void editor_window::setPenGreen(int v) {
  if (v == penGreen_) return;
  penGreen_ = v;
  notify("penGreenId");
}
void editor_window::setPenBlue(int v) {
  if (v == penBlue_) return;
  penBlue_ = v;
  notify("penBlueId");
}

// The shell's side -------------------------------------------------------------------------------------------

namespace {

void clearSelectionsFor(image_keeper* target) {
  EditorLink* current = _master ? _master->currentEditorWindow() : nullptr;
  editor_window* editor = current ? editor_window::fromCanvas(current->canvas()) : nullptr;
  // Acts on the current editor alone, and only if it shows the target; selections in other windows
  // on the same image stay.
  if (!editor || editor->imageKeeper() != target) return;
  editor->ivc().setMaskImageKeeper(nullptr);
  editor->ivc().setAntsImageKeeper(nullptr);
  editor->ivc().setMaskFloatImageKeeper(nullptr);
}

}  // namespace

// Returns true if the dropped image may take the place of the present one. That is so after
// "Dismiss" and after the saving branches; "Cancel", any other answer and a save dialog left
// without a file return false.
bool askBeforeReplacingModifiedImage(image_keeper& keeper) {
  KeeperLink image(&keeper);
  const std::string name = image.fileName();
  const bool named = !name.empty();
  std::string text = named ? "Image was modified:\n" + name : std::string("Image was modified.");
  text += "\n\nThe dropped image takes its place.";
  const std::vector<std::string> labels{named ? "Save" : "Save As", "Dismiss", "Cancel"};
  // Quit is held while the dialogs are open and released at the single exit below, so an early
  // return added in between would leave it held.
  if (_master) _master->doAction("holdQuit");
  const int choice = pf::askChoice(_master_owner, "Image Modified", text, labels);
  bool replace = choice == 1;
  if (choice == 0 && named) {
    image.save();
    replace = true;
  } else if (choice == 0) {
    // Without a file chosen nothing is saved: the image stays.
    if (auto file = pf::askSaveFile(_master_owner, "Save image...", name)) {
      image.setFileName(*file);
      if (auto& dialog = shellServices().saveFormatDialog)
        dialog(image);
      else
        image.save();
      replace = true;
    }
  }
  if (_master) _master->doAction("releaseQuit");
  return replace;
}

// Connects the shell to this window class. The shell can then open editors by name, clear
// selections and ask for a new canvas through function hooks, without knowing editor_window
// itself.
void installEditorServices() {
  ShellServices& s = shellServices();
  s.windows["editorWindow"] = [](const WindowRequest&) { editor_window::create()->doAction("open"); };
  s.windows["editorWindowBlank"] = [](const WindowRequest&) {
    editor_window* w = editor_window::create();
    // The blank editor gets an empty keeper at once, so boundKeeper() is not null there and
    // actions that need an image can run.
    auto* keeper = new image_keeper;
    keeper->beQZ(false);
    w->ivc().setImageKeeper(keeper, 0);
    setActiveWindow(w);
  };
  _clearEditorSelectionsFor = clearSelectionsFor;
  _newEditorCanvas = [] {
    editor_window* w = editor_window::create();
    setActiveWindow(w);
    // The canvas belongs to the new editor, so the pointer is good only as long as that window is
    // open.
    return &w->ivc();
  };
}

}  // namespace k5
