/*
 * Holds one colour and shows it on a child push button that fills the canvas. The constructor
 * builds the face and its handlers, but clicks are raised to observers only after initializePart
 * has attached to the face. A click's command reaches onAction, which builds a popup; the popup's
 * mouse events go to wheel_, whose answer repaints, hides or picks. Picks, drops and stored
 * settings all end in setColor, which updates the face, the setting and the listeners. Instances
 * share draggedFrom, by which a drop can tell where a colour came from.
 */
#include "colour/colour_button.h"

#include <algorithm>

#include "browse/drag_drop.h"
#include "core/options.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

// The one colour being dragged in the program, and the button it comes from.
ZazColorButton* draggedFrom = nullptr;

// This shows as a one-pixel frame, because the popup's canvas leaves the outermost pixels
// uncovered.
constexpr pf::Colour kPopupBorder{96, 96, 96};

}  // namespace

ZazColorButton::ZazColorButton(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setOwner(owner);
  // The face takes id + 1, the number onCommand looks for. The 26 × 26 size is provisional, since
  // init stretches the face over the whole canvas.
  face_ = std::make_unique<pf::PushButton>(id + 1, this, pf::Rect{0, 0, 26, 26}, "");
  init();
}

// The shared flag falls first, so a startColourDrag still on the stack learns that the button is
// gone. uninit still uses face_, so the face is released last, after its observer is detached.
ZazColorButton::~ZazColorButton() {
  *alive_ = false;
  uninit();
  if (faceObserver_) face_->detach(faceObserver_);
  face_->enableNotification(false);
  face_.reset();
}

void ZazColorButton::init() {
  readOnly_ = false;
  colour_ = {255, 0, 0};
  // The handlers capture this and are kept in members, because uninit must hand the same pointers
  // to removeHandler before they are freed.
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  addHandler(commandHandler_.get());
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size s) { face_->setRect({0, 0, s.width, s.height}); });
  addHandler(resizeHandler_.get());
  face_->setRect({0, 0, size().width, size().height});
  // The face shows the colour from the start: what the button holds is what it shows.
  face_->setColours(colour_, {0, 0, 0});
  provider_ = std::make_unique<ZazBitmapProvider>(ZazBitmapProvider::kColourButton);
  // The hooks also capture this, so the drop site must not outlive the button; uninit resets it
  // before provider_, which the hooks read.
  pf::DropSite::Hooks hooks;
  hooks.enter = [this](const pf::DragData& data) { return takesDrag(data); };
  hooks.drop = [this](const pf::DragData& data, pf::DragKeys keys, pf::Point) { return dropColour(data, keys); };
  dropSite_ = std::make_unique<pf::DropSite>(*face_, std::move(hooks));
  face_->setDragStart([this] { startColourDrag(); });
}

void ZazColorButton::uninit() {
  // Other buttons compare draggedFrom with themselves on a drop, so it must not keep pointing at a
  // button that is going away.
  if (draggedFrom == this) draggedFrom = nullptr;
  face_->setDragStart({});
  dropSite_.reset();
  provider_.reset();
  // Each handler is taken off the window before its object is freed; otherwise the window would be
  // left with a dangling pointer.
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) removeHandler(resizeHandler_.get());
  commandHandler_.reset();
  resizeHandler_.reset();
  removePopup();
}

void ZazColorButton::initializePart() {
  // The returned number is kept so that the destructor can detach this observer, which captures
  // this.
  faceObserver_ = face_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") notify(ButtonClickEvent);
  });
  makeConnections();
  notify(readyId);
}

void ZazColorButton::makeConnections() {
  enableNotification();
  face_->enableNotification();
}

bool ZazColorButton::onCommand(int command) {
  // Only the low 16 bits are compared with the face's id. With a button id of 100 the face is 101,
  // so 0x10065 matches, its low half being 0x65 = 101.
  if ((command & 0xffff) != id() + 1) return false;
  onAction();
  return true;
}

int ZazColorButton::onAction() {
  if (readOnly_) return 0;
  // An earlier popup may still exist, merely hidden after a pick, so it is taken down in the
  // proper order before a new one is built.
  removePopup();
  const std::string prefix = name_;
  // The keys are the button's name with a suffix, so a button named "pen" reads "penWidth" and
  // "penHeight". A missing key gives no value, and wheelWidthOf and wheelHeightOf settle the size.
  auto setting = [&](const char* what) -> std::optional<long> {
    if (!_options || !_options->find(prefix + what)) return std::nullopt;
    return _options->getLong(prefix + what);
  };
  const int w = wheelWidthOf(setting("Width")), h = wheelHeightOf(setting("Height"));
  // The popup's canvas starts half a wheel left of and below the button's centre, within a one-pixel
  // border; near the screen's edge the popup stays on the screen.
  const pf::Rect face = face_->screenRect();
  // With a face 26 wide at x = 100 and a wheel 200 wide, x is 100 + 13 - 100 - 1 = 12. The canvas
  // sits one pixel further in, at 13, which is the centre 113 less half the wheel.
  pf::Rect at{face.x + face.width / 2 - w / 2 - 1, face.y + face.height / 2 - h / 2 - 1, w + 2, h + kStripRows + 2};
  const pf::Rect area = pf::availableArea();
  // std::clamp needs its lower bound not to exceed the upper one. The std::max ensures that when
  // the popup is wider than the area, and the popup then starts at the left edge.
  at.x = std::clamp(at.x, area.x, std::max(area.x, area.right() - at.width));
  at.y = std::clamp(at.y, area.y, std::max(area.y, area.top() - at.height));
  popup_ = std::make_unique<pf::PopupWindow>(kPopupFrameId, this, at);
  popup_->setBackground(kPopupBorder);
  popupCanvas_ = std::make_unique<pf::Canvas>(kPopupCanvasId, popup_.get(), pf::Rect{1, 1, w, h + kStripRows});
  popupCanvas_->setPaintHook([this](const pf::Rect&) { onPaint(); });
  popupMouseHandler_ = std::make_unique<pf::MouseHandler>([this](const pf::MouseEvent& e) { return onMouse(e); });
  popupCanvas_->addHandler(popupMouseHandler_.get());
  // The wheel gets its size before show, so a paint caused by showing the popup already finds it
  // open.
  wheel_.open(w, h);
  popup_->show();
  return 0;
}

// Takes the popup down from the inside out: the hook and the handler first, then the canvas, then
// the frame that is its parent. With no popup open it does nothing, so it can be called at any
// time.
void ZazColorButton::removePopup() {
  if (popupCanvas_) {
    popupCanvas_->setPaintHook({});
    if (popupMouseHandler_) popupCanvas_->removeHandler(popupMouseHandler_.get());
  }
  popupCanvas_.reset();
  popupMouseHandler_.reset();
  popup_.reset();
}

void ZazColorButton::onPaint() {
  if (!popupCanvas_) return;
  const ColourWheelPicture* picture = wheel_.paint(colour_);
  if (!picture) return;
  popupCanvas_->drawBits24(picture->bits(), picture->rowPixels(), picture->rows(),
                           {0, 0, picture->wheelWidth(), picture->rows()}, {0, 0});
}

// wheel_.paint has to run before changed() is read, because the rectangles describe what that
// paint altered. Empty rectangles are skipped, and the others land at the same position on the
// canvas as in the picture.
void ZazColorButton::paintChanges() {
  if (!popupCanvas_) return;
  const ColourWheelPicture* picture = wheel_.paint(colour_);
  if (!picture) return;
  // A move redraws the triangle, the markers and the strip: only they go to the screen again.
  for (const pf::Rect& area : wheel_.changed())
    if (area.width > 0 && area.height > 0)
      popupCanvas_->drawBits24(picture->bits(), picture->rowPixels(), picture->rows(), area, area.position());
}

bool ZazColorButton::onMouse(const pf::MouseEvent& e) {
  using K = pf::MouseEvent::Kind;
  if (e.kind == K::Move) {
    if (wheel_.move(e.at.x, e.at.y)) paintChanges();
    return true;
  }
  // Only the release of button 1 counts as a click; other events are reported as handled and go no
  // further.
  if (e.kind != K::Release || e.button != 1) return true;
  ColourWheel::ClickResult result = wheel_.click(e.at.x, e.at.y);
  switch (result.what) {
    case ColourWheel::Click::Repaint: paintChanges(); break;
    case ColourWheel::Click::Hide:
      // The popup is hidden, not removed: this code runs inside popupMouseHandler_, which
      // removePopup would destroy. The next onAction, or uninit, frees it.
      if (popup_) popup_->hide();
      break;
    case ColourWheel::Click::Pick:
      // Hiding comes before setColor, so listeners to ColorId find the popup already closed.
      if (popup_) popup_->hide();
      setColor(result.colour.red, result.colour.green, result.colour.blue);
      break;
    default: break;
  }
  return true;
}

ZazColorButton& ZazColorButton::setColor(int red, int green, int blue) {
  // Values are limited before the cast, which would otherwise wrap: 300 becomes 255, not 44.
  const pf::Colour c{static_cast<unsigned char>(std::clamp(red, 0, 255)), static_cast<unsigned char>(std::clamp(green, 0, 255)),
                     static_cast<unsigned char>(std::clamp(blue, 0, 255))};
  // An unchanged colour writes no setting and raises nothing, so a listener that sets the same
  // colour again cannot start a loop.
  if (c == colour_) return *this;
  colour_ = c;
  face_->setColours(colour_, {0, 0, 0});
  // The setting is written before ColorId is raised, so a listener that reads the settings sees
  // the new colour. A button without a name stores nothing.
  if (!name_.empty() && _options) _options->set(name_, colourValueText(c.red, c.green, c.blue));
  notify(ColorId);
  return *this;
}

ZazColorButton& ZazColorButton::setColor(const pf::Colour* colour) {
  if (colour) setColor(colour->red, colour->green, colour->blue);
  return *this;
}

ZazColorButton& ZazColorButton::setName(const std::string& name) {
  if (name == name_) return *this;
  // The name is in place before the stored colour is applied, because setColor writes its setting
  // under name_. If nothing readable is stored, the button keeps its colour. ColorId, if raised,
  // comes before NameId.
  name_ = name;
  if (_options)
    if (auto stored = _options->get(name_))
      if (auto c = colourOfValueText(*stored)) setColor(c->red, c->green, c->blue);
  notify(NameId);
  return *this;
}

// Drag and drop ------------------------------------------------------------------------------------------

void ZazColorButton::startColourDrag() {
  pf::DragData data;
  data.formats[kColourDragType] = colourDragText(colour_);
  draggedFrom = this;
  // This copy keeps the flag readable even if the button is destroyed while the drag runs.
  // Afterwards the flag is tested before anything else.
  std::shared_ptr<bool> alive = alive_;
  pf::startDrag(*face_, data, true, false, false);
  if (*alive && draggedFrom == this) draggedFrom = nullptr;
}

bool ZazColorButton::takesDrag(const pf::DragData& data) const {
  const std::string* text = data.get(kColourDragType);
  if (!text || !colourOfDragText(*text)) return false;
  // Readable colour text is not enough: acceptsAtEnter also judges by the provider's kind, with 0
  // standing in when there is no provider.
  return acceptsAtEnter(provider_ ? provider_->kind : 0, DragSource::Colour);
}

bool ZazColorButton::dropColour(const pf::DragData& data, pf::DragKeys keys) {
  const std::string* text = data.get(kColourDragType);
  auto colour = text ? colourOfDragText(*text) : std::nullopt;
  if (!colour || !provider_) return false;
  DropContext context;
  context.source = DragSource::Colour;
  // draggedFrom is set only while one of this program's colour buttons is dragging, so a null
  // pointer gives the source kind 0.
  context.sourceKind = draggedFrom ? ZazBitmapProvider::kColourButton : 0;
  context.targetKind = provider_->kind;
  context.operation = operationFor(keys.ctrl, keys.shift);
  // This is true when a colour is dropped back on the button it came from; dropDecision takes that
  // into account with the kinds and the operation read from the keys.
  context.sameWindow = draggedFrom == this;
  if (dropDecision(context).action != DropAction::Colour) return false;
  setColor(colour->red, colour->green, colour->blue);
  return true;
}

}  // namespace k5
