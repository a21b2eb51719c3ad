/*
 * Shows an image's preview beside its pixel and percent fields, and makes a resized image in a new
 * editor. openRescaleWindow builds the window, connects its controls and then assigns the keeper,
 * in that order. When a field loses the focus, doAction copies the four fields into the two axes,
 * has one axis worked out and writes the texts back. The Rescale button passes the pixel fields to
 * rescaledCopy and closes the window once a new editor is open. The keeper is looked up through
 * the preview at each use, so the preview alone decides which image is meant.
 */
#include "opwindows/rescale_window.h"

#include "core/master.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "opwindows/rescaled_copy.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// The three value texts are never filled in: they keep their "N/A" in a colour of their own.
constexpr pf::Colour kValueColour{0, 0, 128};

}  // namespace

// The size is fixed and the position follows the screen height: at 1080 the second coordinate is
// 696.
pf::Rect ZazRescaleWindow::defaultFramingSpec() { return {31, pf::screenSize().height - 384, 698, 338}; }

// The controls are children of the client canvas and take the window's id plus their Part offset,
// so a window with id 5900 uses ids up to 5922. The window must be made with new, since
// setAutoDelete has it delete itself on closing.
ZazRescaleWindow::ZazRescaleWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  pf::Canvas* c = client_.get();
  sourceBox_ = std::make_unique<pf::GroupBox>(id + kSourceBox, c, pf::Rect{16, 171, 654, 128}, "Source Image");
  percentBox_ = std::make_unique<pf::GroupBox>(id + kPercentBox, c, pf::Rect{233, 55, 195, 108}, "Percentage");
  preview_ = std::make_unique<image_view_canvas>(id + kPreview, c, c, pf::Rect{32, 194, 70, 70});
  sizeLabel_ = std::make_unique<pf::StaticText>(id + kSizeLabel, c, pf::Rect{116, 215, 70, 28}, "Size:");
  nameLabel_ = std::make_unique<pf::StaticText>(id + kNameLabel, c, pf::Rect{116, 242, 70, 28}, "Name:");
  nameValue_ = std::make_unique<pf::StaticText>(id + kNameValue, c, pf::Rect{193, 242, 209, 27}, "N/A");
  sizeValue_ = std::make_unique<pf::StaticText>(id + kSizeValue, c, pf::Rect{193, 215, 209, 27}, "N/A");
  usesValue_ = std::make_unique<pf::StaticText>(id + kUsesValue, c, pf::Rect{193, 187, 209, 27}, "N/A");
  usesLabel_ = std::make_unique<pf::StaticText>(id + kUsesLabel, c, pf::Rect{116, 187, 70, 28}, "Uses:");
  absoluteBox_ = std::make_unique<pf::GroupBox>(id + kAbsoluteBox, c, pf::Rect{16, 55, 195, 108}, "Absolute size");
  widthLabel_ = std::make_unique<pf::StaticText>(id + kWidthLabel, c, pf::Rect{23, 107, 77, 27}, "Width:");
  heightLabel_ = std::make_unique<pf::StaticText>(id + kHeightLabel, c, pf::Rect{23, 72, 77, 27}, "Height:");
  percentHeightLabel_ = std::make_unique<pf::StaticText>(id + kPercentHeightLabel, c, pf::Rect{240, 72, 77, 27}, "Height:");
  percentWidthLabel_ = std::make_unique<pf::StaticText>(id + kPercentWidthLabel, c, pf::Rect{240, 107, 77, 27}, "Width:");
  width_ = std::make_unique<pf::EntryField>(id + kWidthField, c, pf::Rect{108, 107, 80, 27});
  height_ = std::make_unique<pf::EntryField>(id + kHeightField, c, pf::Rect{108, 72, 80, 27});
  widthPercent_ = std::make_unique<pf::EntryField>(id + kWidthPercentField, c, pf::Rect{325, 107, 80, 27});
  heightPercent_ = std::make_unique<pf::EntryField>(id + kHeightPercentField, c, pf::Rect{325, 72, 80, 27});
  expand_ = std::make_unique<pf::CheckBox>(id + kExpand, c, pf::Rect{443, 91, 92, 27}, "Expand");
  keepAspect_ = std::make_unique<pf::CheckBox>(id + kKeepAspect, c, pf::Rect{443, 57, 134, 27}, "Keep Aspect");
  rescale_ = std::make_unique<pf::PushButton>(id + kRescale, c, pf::Rect{13, 13, 99, 26}, "Rescale");
  cloneAndRescale_ =
      std::make_unique<pf::PushButton>(id + kCloneAndRescale, c, pf::Rect{120, 13, 199, 26}, "Clone and Rescale");
  dismiss_ = std::make_unique<pf::PushButton>(id + kDismiss, c, pf::Rect{586, 13, 90, 26}, "Dismiss");
  // Made, and never shown: the window has no expanding, no kept aspect and no clone of its own.
  expand_->hide();
  keepAspect_->hide();
  keepAspect_->setEnabled(false);
  cloneAndRescale_->hide();
  cloneAndRescale_->setEnabled(false);
  for (pf::StaticText* label : {sizeLabel_.get(), nameLabel_.get(), usesLabel_.get(), widthLabel_.get(),
                                heightLabel_.get(), percentHeightLabel_.get(), percentWidthLabel_.get()})
    label->setAlignment(pf::Align::Right);
  for (pf::StaticText* value : {nameValue_.get(), sizeValue_.get(), usesValue_.get()}) {
    value->setAlignment(pf::Align::Left);
    value->setTextColour(kValueColour);
  }
  preview_->setIs7070(1);
  // The preview shows the source; nothing dropped on it may change that image.
  preview_->setIsReadOnly(1);
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  setAutoDelete(true);
  // Comes last because init works on the entry fields and the preview and then shows the window.
  init();
}

// Clearing alive_ turns a close that is still queued into a no-op: the queued lambda holds its own
// share of the flag, so it can read it after the window is gone.
ZazRescaleWindow::~ZazRescaleWindow() {
  *alive_ = false;
  // A field losing the focus during teardown would reach doAction and then source(), which uses
  // the preview released just below, so the notifications are stopped first.
  for (pf::Window* w : std::initializer_list<pf::Window*>{width_.get(), height_.get(), widthPercent_.get(),
                                                          heightPercent_.get(), rescale_.get(), dismiss_.get()})
    w->enableNotification(false);
  // The preview lets the source keeper go; the keeper lives on with its editor.
  preview_.reset();
}

void ZazRescaleWindow::init() {
  correctEFs({width_.get(), height_.get(), widthPercent_.get(), heightPercent_.get()});
  placeWindow(this);
  show();
  image_keeper* k = source();
  // When there is no source yet, the sizes start at 0, and fillEmptyPixels puts the image's in
  // once a keeper is assigned.
  widthAxis_.rememberedPixels = k ? k->width() : 0;
  heightAxis_.rememberedPixels = k ? k->height() : 0;
  widthAxis_.rememberedPercent = heightAxis_.rememberedPercent = 100.0f;
}

// To be called after construction and before the window is used: until then no handler is
// attached. readyId goes out last, so whoever hears it finds the controls connected.
void ZazRescaleWindow::initializePart() {
  preview_->initializePart();
  makeConnections();
  notify(readyId);
}

void ZazRescaleWindow::makeConnections() {
  enableNotification();
  // Makes one handler per field. The action is captured as a bare pointer, which holds because the
  // calls below pass string literals, and those live as long as the program.
  auto onLeaving = [this](const char* action) {
    return [this, action](pf::Window&, const std::string& event) {
      if (event == "lostFocus") doAction(action);
    };
  };
  width_->attach(onLeaving("absWidthChanged"));
  height_->attach(onLeaving("absHeightChanged"));
  widthPercent_->attach(onLeaving("pctWidthChanged"));
  heightPercent_->attach(onLeaving("pctHeightChanged"));
  // "Rescale" rescales and then closes; a rescale that made nothing leaves the window open.
  rescale_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked" && rescale()) postClose();
  });
  dismiss_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") postClose();
  });
  // Done after the attaching, so that the first event a control reports already has its handler.
  for (pf::Window* w : std::initializer_list<pf::Window*>{width_.get(), height_.get(), widthPercent_.get(),
                                                          heightPercent_.get(), rescale_.get(), dismiss_.get()})
    w->enableNotification();
}

// Null means there is no usable image: the field actions then change nothing and rescale() makes
// nothing.
image_keeper* ZazRescaleWindow::source() {
  // Without an image the preview shows its placeholder, which is nothing to take sizes from.
  image_keeper* k = preview_->boundKeeper();
  return k && !k->isQZ() ? k : nullptr;
}

// The preview has to be bound first, as onImageKeeperChange finds the keeper through source().
void ZazRescaleWindow::assignImageKeeper(image_keeper* keeper) {
  preview_->setImageKeeper(keeper, 0);
  onImageKeeperChange();
}

// All four texts are read even when one field changed, because showFields writes all four back and
// would otherwise replace newer typing with an older text.
void ZazRescaleWindow::takeFields() {
  widthAxis_.pixels = width_->text();
  heightAxis_.pixels = height_->text();
  widthAxis_.percent = widthPercent_->text();
  heightAxis_.percent = heightPercent_->text();
}

void ZazRescaleWindow::showFields() {
  // Only texts that changed are set again: setting a field's text moves its cursor.
  auto put = [](pf::EntryField& field, const std::string& text) {
    if (field.text() != text) field.setText(text);
  };
  put(*width_, widthAxis_.pixels);
  put(*height_, heightAxis_.pixels);
  put(*widthPercent_, widthAxis_.percent);
  put(*heightPercent_, heightAxis_.percent);
}

// Only empty pixel fields are filled, so a size already entered survives a change of image. With
// both width texts empty and an image 640 wide, they become "640" and "100.0".
void ZazRescaleWindow::onImageKeeperChange() {
  image_keeper* k = source();
  if (!k) return;
  takeFields();
  fillEmptyPixels(widthAxis_, k->width());
  fillEmptyPixels(heightAxis_, k->height());
  showFields();
}

int ZazRescaleWindow::doAction(const std::string& action) {
  image_keeper* k = source();
  // Tested before the null check because rescale() does its own. Its result is dropped, so this
  // way in leaves the window open, unlike the button.
  if (action == "rescale") {
    rescale();
    return 0;
  }
  if (!k) return 0;
  takeFields();
  if (action == "absWidthChanged")
    pixelsLeft(widthAxis_, k->width());
  else if (action == "absHeightChanged")
    pixelsLeft(heightAxis_, k->height());
  else if (action == "pctWidthChanged")
    percentLeft(widthAxis_, k->width());
  else if (action == "pctHeightChanged")
    percentLeft(heightAxis_, k->height());
  else
    return 0;
  showFields();
  return 0;
}

bool ZazRescaleWindow::rescale() {
  image_keeper* k = source();
  if (!k || k->width() < 1 || k->height() < 1) return false;
  // Read straight from the fields, so the 30000 limit of pixelsLeft does not hold for a size
  // worked out from a percent. An empty field gives 0, which rescaledCopy takes as the source's
  // own side.
  int w = pixelsIn(width_->text()), h = pixelsIn(height_->text());
  auto copy = rescaledCopy(*k, w, h);
  if (!copy) {
    // A 0 stood for the source's side, so the message names that size: with an empty width and an
    // image 640 wide it says 640.
    if (w == 0) w = k->width();
    if (h == 0) h = k->height();
    if (_forsoka) _forsoka->message("Rescale: " + std::to_string(w) + " \u00d7 " + std::to_string(h) + " is too large.");
    return false;
  }
  editor_window* editor = editor_window::create();
  // release() gives up ownership, so nothing in this function deletes the keeper after this call.
  editor->ivc().setImageKeeper(copy.release(), 0);
  editor->setImageSize();
  return true;
}

void ZazRescaleWindow::postClose() {
  // Closing is posted: the button whose click got us here is still in the middle of it.
  std::shared_ptr<bool> alive = alive_;
  // When posting fails the window closes at once. Two clicks can queue two closes; if the first
  // has deleted the window, the second finds the flag false and does not touch it.
  if (!pf::post([this, alive] {
        if (*alive) close();
      }))
    close();
}

ZazRescaleWindow* openRescaleWindow(int id, image_keeper* keeper) {
  // An id of 0 selects the default. The caller gets a pointer it must not delete, and which is no
  // longer valid once the window has closed.
  auto* w = new ZazRescaleWindow(id ? id : ZazRescaleWindow::defaultId(), _master_owner,
                                 ZazRescaleWindow::defaultFramingSpec(), ZazRescaleWindow::defaultTitle());
  w->enableNotification();
  w->initializePart();
  w->assignImageKeeper(keeper);
  return w;
}

void installRescaleWindow() {
  // The canvas and its keeper are looked up when a request arrives, not when this is installed, so
  // the editor's image at that moment is used. Without an editor, canvas or keeper no window
  // opens.
  shellServices().windows["rescale"] = [](const WindowRequest& request) {
    CanvasLink* canvas = request.editor ? request.editor->canvas() : nullptr;
    image_keeper* keeper = keeperOf(canvas ? canvas->imageKeeper() : nullptr);
    if (keeper) openRescaleWindow(request.id, keeper);
  };
}

}  // namespace k5
