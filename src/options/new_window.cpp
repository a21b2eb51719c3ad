/*
 * Puts up the window that asks for a new image's size, depth, opacity and background colour, and
 * on OK turns the answers into an image in an editor. The constructor builds the controls and init
 * fills them from the settings store; the observers are attached only when initializePart runs, so
 * openNewWindow calls it right after construction. Commands arrive at onCommand, which sends OK
 * through onOk and closes the window by postClose. The settings store may be absent, and each
 * access to it is guarded. The alive_ flag is shared with posted closes, so one that runs after
 * the window has gone does nothing.
 */
#include "options/new_window.h"

#include "core/master.h"
#include "core/options.h"
#include "core/status.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// Two radio groups on one canvas: choosing a depth must not clear the chosen opacity.
constexpr int kDepthGroup = 1, kAlphaGroup = 2;
constexpr const char* kWidthKey = "newWindowWidth";
constexpr const char* kHeightKey = "newWindowHeight";
constexpr const char* kDepthKey = "newWindowImageDepth";
constexpr const char* kAlphaKey = "newWindowAlphaDepth";
constexpr const char* kPaletteKey = "newWindowPalette";

// Gives 0 when there is no settings store; init takes a size of 0 as not set.
long setting(const char* key) { return _options ? _options->getLong(key) : 0; }

}  // namespace

// The y axis runs upwards, so y is the lower edge. On a screen 1080 high the window starts at 622
// and its top is at 899, which is 181 below the screen's top.
pf::Rect ZazNewWindow::defaultFramingSpec() { return {44, pf::screenSize().height - 458, 532, 277}; }

// All controls are children of the client canvas and take their ids from the window's id plus a
// Part offset, the sums onCommand compares with. init comes last because it writes to nearly every
// control made here.
ZazNewWindow::ZazNewWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  pf::Canvas* c = client_.get();
  rasterBox_ = std::make_unique<pf::GroupBox>(id + kRasterBox, c, pf::Rect{7, 92, 508, 110}, "Raster");
  sizeLabel_ = std::make_unique<pf::StaticText>(id + kSizeLabel, c, pf::Rect{6, 211, 48, 27}, "Size:");
  width_ = std::make_unique<pf::EntryField>(id + kWidthField, c, pf::Rect{62, 214, 65, 22});
  height_ = std::make_unique<pf::EntryField>(id + kHeightField, c, pf::Rect{128, 214, 65, 22});
  // This limits the characters typed, not the value: 99999999 still fits and is brought down to
  // 4096 by newImageSide.
  width_->setLimit(8);
  height_->setLimit(8);
  depth8_ = std::make_unique<pf::RadioButton>(id + kDepth8, c, pf::Rect{81, 155, 58, 22}, "8 Bit", kDepthGroup);
  // The height covers the drop-down part as well. The box runs from 102 to 177, so its top is
  // level with the top of the "8 Bit" button at 155 + 22.
  palette_ = std::make_unique<pf::ComboBox>(id + kPaletteList, c, pf::Rect{235, 102, 122, 75});
  depth24_ = std::make_unique<pf::RadioButton>(id + kDepth24, c, pf::Rect{81, 131, 58, 22}, "24 Bit", kDepthGroup);
  depth48_ = std::make_unique<pf::RadioButton>(id + kDepth48, c, pf::Rect{81, 106, 58, 22}, "48 Bit", kDepthGroup);
  alpha16_ = std::make_unique<pf::RadioButton>(id + kAlpha16, c, pf::Rect{435, 106, 76, 22}, "16 Bit", kAlphaGroup);
  alpha8_ = std::make_unique<pf::RadioButton>(id + kAlpha8, c, pf::Rect{435, 131, 76, 22}, "8 Bit", kAlphaGroup);
  alphaNone_ = std::make_unique<pf::RadioButton>(id + kAlphaNone, c, pf::Rect{435, 155, 76, 22}, "None", kAlphaGroup);
  grey_ = std::make_unique<ZazColorButton>(id + kGreyButton, c, c, pf::Rect{156, 50, 26, 11});
  white_ = std::make_unique<ZazColorButton>(id + kWhiteButton, c, c, pf::Rect{156, 62, 26, 11});
  black_ = std::make_unique<ZazColorButton>(id + kBlackButton, c, c, pf::Rect{156, 74, 26, 11});
  background_ = std::make_unique<ZazColorButton>(id + kBackgroundButton, c, c, pf::Rect{127, 55, 26, 26});
  ok_ = std::make_unique<pf::PushButton>(id + kOk, c, pf::Rect{11, 10, 58, 26}, "OK");
  cancel_ = std::make_unique<pf::PushButton>(id + kCancel, c, pf::Rect{422, 10, 90, 26}, "Cancel");
  alphaLabel_ = std::make_unique<pf::StaticText>(id + kAlphaLabel, c, pf::Rect{367, 155, 60, 22}, "Alpha:");
  backgroundLabel_ = std::make_unique<pf::StaticText>(id + kBackgroundLabel, c, pf::Rect{4, 55, 119, 27}, "Background:");
  depthLabel_ = std::make_unique<pf::StaticText>(id + kDepthLabel, c, pf::Rect{10, 150, 64, 27}, "Depth:");
  paletteLabel_ = std::make_unique<pf::StaticText>(id + kPaletteLabel, c, pf::Rect{140, 154, 86, 23}, "- Palette");
  grey_->setName("newWindowGrayColor");
  white_->setName("newWindowWhiteColor");
  black_->setName("newWindowBlackColor");
  background_->setName("newWindowBackgroundColor");
  // These choices stand when init finds no settings store, or a stored text that it doesn't know.
  depth24_->select();
  alphaNone_->select();
  palette_->setEnabled(false);
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  // The window deletes itself once closed, so no caller may delete it or keep using its pointer
  // after that.
  setAutoDelete(true);
  init();
}

// The flag is cleared first, so a close still waiting in the queue finds the window gone.
ZazNewWindow::~ZazNewWindow() {
  *alive_ = false;
  uninit();
  // The observers on these controls capture this window, so they are silenced before its parts
  // start to disappear.
  for (pf::Window* w : std::initializer_list<pf::Window*>{width_.get(), height_.get(), depth8_.get(), depth24_.get(),
                                                          depth48_.get(), grey_.get(), white_.get(), black_.get()})
    w->enableNotification(false);
  // The presets go before background_, which their observers write to. Left to the order of the
  // members, background_ would be destroyed first.
  grey_.reset();
  white_.reset();
  black_.reset();
  background_.reset();
}

void ZazNewWindow::init() {
  correctEFs({width_.get(), height_.get()});
  // The sizes this window stores are at least 8, so a 0 read here is never a size it has kept, and
  // the 640 × 400 start is used instead.
  const long w = setting(kWidthKey), h = setting(kHeightKey);
  width_->setText(std::to_string(w != 0 ? w : 640));
  height_->setText(std::to_string(h != 0 ? h : 400));
  // A missing depth is written to the store before it is read, so the default takes the same path
  // as a stored choice.
  if (_options && !_options->find(kDepthKey)) _options->set(kDepthKey, "24");
  const std::string depth = _options ? _options->get(kDepthKey, "") : "";
  if (depth == "8") depth8_->select();
  if (depth == "24") depth24_->select();
  if (depth == "48") depth48_->select();
  // With a store the default opacity is 8 bits; the "None" chosen in the constructor shows only
  // without one or with an unknown text.
  if (_options && !_options->find(kAlphaKey)) _options->set(kAlphaKey, "8");
  const std::string alpha = _options ? _options->get(kAlphaKey, "") : "";
  if (alpha == "None") alphaNone_->select();
  if (alpha == "8") alpha8_->select();
  if (alpha == "16") alpha16_->select();
  // The order must follow the values of NewImagePalette, because the selected index is stored and
  // compared with them.
  palette_->addItem("Grayscale");
  palette_->addItem("RGB332");
  // The window opens on the palette chosen last, and the list is open to a choice whenever the depth
  // chosen is 8 bits.
  const bool grey = _options && _options->find(kPaletteKey) && setting(kPaletteKey) == 0;
  palette_->select(grey ? static_cast<int>(NewImagePalette::Grey) : static_cast<int>(NewImagePalette::Rgb332));
  palette_->setEnabled(depth8_->isSelected());
  // The presets get their colours before they are made read-only. background_ stays open to
  // change, as a click on a preset writes to it.
  black_->setColor(0, 0, 0).makeReadOnly();
  white_->setColor(255, 255, 255).makeReadOnly();
  grey_->setColor(200, 200, 200).makeReadOnly();
  placeWindow(this);
  show();
  // The handler is added after the controls are filled, and uninit has to take it off again before
  // the window goes.
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  addHandler(commandHandler_.get());
}

// The handler is removed before it is destroyed, so the window is not left with a pointer to it. A
// second call finds it null and does nothing.
void ZazNewWindow::uninit() {
  if (commandHandler_) removeHandler(commandHandler_.get());
  commandHandler_.reset();
}

// readyId is notified last, so whoever waits for it meets a window whose colour buttons and
// observers are already set up.
void ZazNewWindow::initializePart() {
  grey_->initializePart();
  white_->initializePart();
  black_->initializePart();
  background_->initializePart();
  makeConnections();
  notify(readyId);
}

void ZazNewWindow::makeConnections() {
  enableNotification();
  // The size is checked when the field loses the focus, not while it is typed: the "1" that begins
  // "1024" would at once be turned into 8.
  width_->attach([this](pf::Window&, const std::string& event) {
    if (event == "lostFocus") checkSize(*width_, kWidthKey);
  });
  height_->attach([this](pf::Window&, const std::string& event) {
    if (event == "lostFocus") checkSize(*height_, kHeightKey);
  });
  // The test of isSelected lets through just the button that has become the choice, not one that
  // was deselected by it.
  for (pf::RadioButton* b : {depth8_.get(), depth24_.get(), depth48_.get()})
    b->attach([this, b](pf::Window&, const std::string& event) {
      if (event == "selectionChanged" && b->isSelected()) depthChosen();
    });
  // Each observer keeps its own preset pointer, so one body serves the three buttons: a click
  // copies that preset's colour to the background.
  for (ZazColorButton* preset : {black_.get(), white_.get(), grey_.get()})
    preset->attach([this, preset](pf::Window&, const std::string& event) {
      if (event == ZazColorButton::ButtonClickEvent) background_->setColor(preset->Color());
    });
  for (pf::Window* w : std::initializer_list<pf::Window*>{width_.get(), height_.get(), depth8_.get(), depth24_.get(), depth48_.get()})
    w->enableNotification();
}

// "640x480" becomes 640, "5000" becomes 4096 and "abc" becomes 8. The size is stored here at once,
// so it stays in the settings even if the window is then cancelled; depth, opacity and palette are
// stored by onOk alone.
void ZazNewWindow::checkSize(pf::EntryField& field, const char* key) {
  const int side = newImageSide(field.text());
  if (_options) _options->setInt(key, side);
  field.setText(std::to_string(side));
}

// Only the list's enabled state follows the depth. onOk reads and stores its index for the other
// depths too.
void ZazNewWindow::depthChosen() { palette_->setEnabled(depth8_->isSelected()); }

// Returns true for a command it has dealt with. With the default id 5300, OK arrives as 5320 and
// Cancel as 5321. A depth button may report here as well as through its observer, which is
// harmless as depthChosen gives the same result when repeated.
bool ZazNewWindow::onCommand(int command) {
  const int base = id();
  if (command == base + kDepth8 || command == base + kDepth24 || command == base + kDepth48) {
    depthChosen();
    return true;
  }
  if (command == base + kOk) {
    // Any result but 0 leaves the window open with its choices, so that the user can try a smaller
    // size.
    if (onOk() == 0) postClose();
    return true;
  }
  if (command == base + kCancel) {
    postClose();
    return true;
  }
  return false;
}

// The choices are stored before the image is built, so they are kept even when building fails. The
// image is built before the keeper and the editor are made, so the failing path has nothing to
// undo.
int ZazNewWindow::onOk() {
  NewImageRequest request;
  if (_options) {
    if (alphaNone_->isSelected()) _options->set(kAlphaKey, "None");
    if (alpha8_->isSelected()) _options->set(kAlphaKey, "8");
    if (alpha16_->isSelected()) _options->set(kAlphaKey, "16");
    if (depth8_->isSelected()) _options->set(kDepthKey, "8");
    if (depth24_->isSelected()) _options->set(kDepthKey, "24");
    if (depth48_->isSelected()) _options->set(kDepthKey, "48");
    // A negative index means that no entry is selected; the palette stored earlier then stays.
    if (palette_->selectedIndex() >= 0) _options->setInt(kPaletteKey, palette_->selectedIndex());
  }
  // The sizes the image gets are what is kept, not the texts as typed.
  request.width = newImageSide(width_->text());
  // The texts are read afresh because OK must not depend on the fields having lost the focus
  // first.
  request.height = newImageSide(height_->text());
  if (_options) {
    _options->setInt(kWidthKey, request.width);
    _options->setInt(kHeightKey, request.height);
  }
  // 24 bits is what remains when neither of the other depths is selected, and likewise no opacity
  // depth in the line below.
  request.depth = depth8_->isSelected() ? NewImageDepth::Bits8 : depth48_->isSelected() ? NewImageDepth::Bits48 : NewImageDepth::Bits24;
  request.alpha = alpha16_->isSelected() ? NewImageAlpha::Bits16 : alpha8_->isSelected() ? NewImageAlpha::Bits8 : NewImageAlpha::None;
  // An index of -1 is not Grey, so having no selection gives RGB332.
  request.palette = palette_->selectedIndex() == static_cast<int>(NewImagePalette::Grey) ? NewImagePalette::Grey : NewImagePalette::Rgb332;
  const pf::Colour* colour = background_->Color();
  request.red = colour->red;
  request.green = colour->green;
  request.blue = colour->blue;
  NewImage image = buildNewImage(request);
  if (!image.made()) {
    tellNotEnoughMemory(image.error);
    return -1;
  }
  auto* keeper = new image_keeper;
  // The corners are inclusive: an image of 640 × 400 goes from 0, 0 to 639, 399, followed by its
  // full size.
  keeper->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, image.width - 1, image.height - 1, image.width, image.height,
                    image.planes, true);
  // Nothing is drawn on it yet: closing it right away loses nothing.
  keeper->clearTouched();
  // The editor is given its image before it is shown, so it never appears empty.
  editor_window* editor = editor_window::create();
  editor->ivc().setImageKeeper(keeper, 0);
  editor->show();
  return 0;
}

void ZazNewWindow::postClose() {
  // Closing is posted: the button whose command got us here is still in the middle of its click.
  std::shared_ptr<bool> alive = alive_;
  // The posted call holds its own copy of the shared flag, which outlives the window, and looks at
  // it before touching this. Two closes posted by quick clicks are therefore harmless: the second
  // finds false. If posting fails, the window is closed at once.
  if (!pf::post([this, alive] {
        if (*alive) close();
      }))
    close();
}

// An id of 0 stands for the default 5300. readyId has already been notified when the caller gets
// the pointer, which is good only until the window closes.
ZazNewWindow* openNewWindow(int id) {
  auto* w = new ZazNewWindow(id ? id : ZazNewWindow::defaultId(), _master_owner, ZazNewWindow::defaultFramingSpec(),
                             ZazNewWindow::defaultTitle());
  w->enableNotification();
  w->initializePart();
  return w;
}

}  // namespace k5
