/*
 * Runs the modeless dialog that picks a save format, edits that format's options and starts the
 * save. Opening it clones the image, and the dialog holds the clone as a counted user until it
 * closes, next to an unowned pointer to the editor's image that is checked again before each use.
 * Picking a format swaps the option panel and resizes the frame around it. OK passes the format
 * name on, lets the panel write its options to the shared settings, saves either the editor's
 * image or the clone, and then closes. The panels talk to the dialog only through those settings
 * and doAction("OK").
 */
#include "image/windows/file_format_dialog.h"

#include <exception>

#include "core/library.h"
#include "core/main_actions.h"
#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "shell/window_utils.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

// Without a settings store this reads as 0, the same as a stored 0, so callers that must tell the
// two apart ask hasSetting() first.
int setting(const char* key) { return _options ? _options->getInt(key) : 0; }
bool hasSetting(const char* key) { return _options && _options->find(key); }
void store(const char* key, int value) {
  if (_options) _options->set(key, value);
}

// What a connection runs: a failing action leaves the dialog as it was at that point.
template <class Fn>
void guarded(Fn&& fn) {
  // Only exceptions derived from std::exception stop here. The resize and selection connections
  // run through this; onCommand() calls doAction() without it.
  try {
    fn();
  } catch (const std::exception&) {
  }
}

}  // namespace

// The JPEG panel.

ZazFileFormatJPEGCanvas::ZazFileFormatJPEGCanvas(int id, pf::Window* parent, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setFont(kFont);
  qualityLabel_ = std::make_unique<pf::StaticText>(12700, this, pf::Rect{8, 75, 131, 27}, "Quality:");
  smoothingLabel_ = std::make_unique<pf::StaticText>(12701, this, pf::Rect{8, 40, 131, 27}, "Smoothing:");
  quality_ = std::make_unique<pf::SpinButton>(12702, this, pf::Rect{148, 76, 100, 24});
  // The lowest quality the user can pick is 25. The range is set before init() puts the stored
  // value into the control.
  quality_->setRange(25, 100);
  smoothing_ = std::make_unique<pf::SpinButton>(12703, this, pf::Rect{148, 41, 100, 24});
  smoothing_->setRange(0, 100);
  progressive_ = std::make_unique<pf::CheckBox>(12704, this, pf::Rect{148, 5, 126, 27}, "Progressive");
  warning_ = std::make_unique<pf::StaticText>(12705, this, pf::Rect{2, 2, 30, 29}, "(!)");
  warning_->setFont({"System Proportional", 14});
  warning_->setTextColour({200, 0, 0});
  warning_->setAlignment(pf::Align::Centre);
  warning_->hide();
  // init() dereferences the option controls and the mark, so it has to come after all of them are
  // created.
  init();
}

ZazFileFormatJPEGCanvas::~ZazFileFormatJPEGCanvas() { uninit(); }

void ZazFileFormatJPEGCanvas::initializePart() {
  makeConnections();
  notify("ZazFileFormatJPEGCanvas::readyId");
}

void ZazFileFormatJPEGCanvas::makeConnections() {
  enableNotification();
  for (pf::Window* w : std::initializer_list<pf::Window*>{quality_.get(), smoothing_.get(), progressive_.get()})
    w->enableNotification();
}

// A missing quality is written to the settings as 80 at once, so it stays there even if the dialog
// is cancelled. Without a settings store nothing can be written and hasSetting() stays false,
// which is why 80 is given a second time for the control; setting() alone would yield 0, below the
// control's range.
void ZazFileFormatJPEGCanvas::init() {
  if (setting("jpegWarn") != 0) warning_->show();
  if (!hasSetting("jpegQuality")) store("jpegQuality", 80);
  quality_->setValue(hasSetting("jpegQuality") ? setting("jpegQuality") : 80);
  smoothing_->setValue(setting("jpegSmoothing"));
  progressive_->select(setting("jpegInterlace") != 0);
}

void ZazFileFormatJPEGCanvas::doAction(const std::string& action) {
  if (action != "OK") return;
  store("jpegQuality", quality_->value());
  store("jpegSmoothing", smoothing_->value());
  store("jpegInterlace", progressive_->isSelected() ? 1 : 0);
}

// The lossless JPEG panel.

ZazFileFormatLJPEGCanvas::ZazFileFormatLJPEGCanvas(int id, pf::Window* parent, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setFont(kFont);
  precisionLabel_ = std::make_unique<pf::StaticText>(12800, this, pf::Rect{8, 5, 131, 27}, "Precision:");
  precision_ = std::make_unique<pf::SpinButton>(12801, this, pf::Rect{148, 6, 100, 24});
  precision_->setRange(2, 8);
  // Set before init(), which replaces it only with a stored value other than 0: a stored 5 shows
  // 5, a stored 0 leaves 8.
  precision_->setValue(kDefaultPrecision);
  init();
}

ZazFileFormatLJPEGCanvas::~ZazFileFormatLJPEGCanvas() { uninit(); }

void ZazFileFormatLJPEGCanvas::initializePart() {
  makeConnections();
  notify("ZazFileFormatLJPEGCanvas::readyId");
}

void ZazFileFormatLJPEGCanvas::makeConnections() {
  enableNotification();
  precision_->enableNotification();
}

void ZazFileFormatLJPEGCanvas::init() {
  // A fresh settings store holds no precision, and the save then writes 8 bits. Shown as the
  // control's lowest value instead, OK would store 2 and the next save would throw away all but
  // the top two bits of every sample.
  int stored = setting("ljpegPrecision");
  if (stored != 0) precision_->setValue(stored);
}

void ZazFileFormatLJPEGCanvas::doAction(const std::string& action) {
  if (action == "OK") store("ljpegPrecision", precision_->value());
}

// The PNG panel.

ZazFileFormatPNGCanvas::ZazFileFormatPNGCanvas(int id, pf::Window* parent, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setFont(kFont);
  interlace_ = std::make_unique<pf::CheckBox>(12900, this, pf::Rect{149, 7, 102, 27}, "Interlace");
  init();
}

ZazFileFormatPNGCanvas::~ZazFileFormatPNGCanvas() { uninit(); }

void ZazFileFormatPNGCanvas::initializePart() {
  makeConnections();
  notify("ZazFileFormatPNGCanvas::readyId");
}

void ZazFileFormatPNGCanvas::makeConnections() {
  enableNotification();
  interlace_->enableNotification();
}

void ZazFileFormatPNGCanvas::init() { interlace_->select(setting("pngInterlace") != 0); }

void ZazFileFormatPNGCanvas::doAction(const std::string& action) {
  if (action == "OK") store("pngInterlace", interlace_->isSelected() ? 1 : 0);
}

// The dialog.

pf::Rect ZazFileFormat::defaultFramingSpec() { return {27, pf::screenSize().height - 179, 367, 130}; }

ZazFileFormat::ZazFileFormat(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title), alive_(std::make_shared<bool>(true)) {
  setFont(kFont);
  client_ = std::make_unique<pf::Canvas>(32776, this);
  setClient(client_.get());
  // The client's size in the frame, before its controls take their places in it.
  client_->resize(clientSizeFor(size()));
  label_ = std::make_unique<pf::StaticText>(12200, client_.get(), pf::Rect{6, 61, 116, 29}, "File format:");
  formatList_ = std::make_unique<pf::ComboBox>(12201, client_.get(), pf::Rect{129, -102, 219, 192});
  ok_ = std::make_unique<pf::PushButton>(kOk, client_.get(), pf::Rect{16, 16, 51, 26}, "OK");
  cancel_ = std::make_unique<pf::PushButton>(kCancel, client_.get(), pf::Rect{251, 16, 90, 26}, "Cancel");
  init();
}

// Takes things down in reverse dependency: handlers are detached before the objects they belong to
// are freed, and the panels and controls go before client_, which was given to them as their
// parent.
ZazFileFormat::~ZazFileFormat() {
  // From here on a close posted by dismiss() can no longer lock its weak pointer, so it does not
  // touch the dialog.
  alive_.reset();
  if (initialized_) uninit();
  if (resizeConnection_) removeHandler(resizeConnection_.get());
  if (selectionConnection_) formatList_->detach(selectionConnection_);
  resizeConnection_.reset();
  jpeg_.reset();
  ljpeg_.reset();
  png_.reset();
  cancel_.reset();
  ok_.reset();
  formatList_.reset();
  label_.reset();
  client_.reset();
}

void ZazFileFormat::initializePart() {
  makeConnections();
  notify("ZazFileFormat::readyId");
}

void ZazFileFormat::makeConnections() {
  enableNotification();
  for (pf::Window* w : std::initializer_list<pf::Window*>{client_.get(), label_.get(), formatList_.get(), ok_.get(),
                                                          cancel_.get()})
    w->enableNotification();
  // The checks on both connections let this run twice without attaching a second handler; a
  // selectionConnection_ of 0 means not attached yet.
  if (!resizeConnection_) {
    resizeConnection_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { guarded([this] { doAction("resize"); }); });
    addHandler(resizeConnection_.get());
  }
  if (!selectionConnection_)
    selectionConnection_ = formatList_->attach([this](pf::Window&, const std::string& event) {
      if (event == "selectionChanged") guarded([this] { doAction("selection"); });
    });
}

void ZazFileFormat::init() {
  initialized_ = true;
  // The items keep the order of saveNames(), because selection() uses the selected index to look
  // the name up there again.
  for (const std::string& name : saveNames()) formatList_->addItem(name);
  rememberControls();
  // OK stays disabled until selection() sees exactly one selected format.
  ok_->setEnabled(false);
  placeWindow(this);
  copy_ = nullptr;
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  addHandler(commandHandler_.get());
  jpeg_.reset();
  ljpeg_.reset();
  png_.reset();
}

// Undoes init() and setImageKeeper(). The destructor calls it while the controls still exist,
// since forgetWidgets() and removeHandler() work on live objects.
void ZazFileFormat::uninit() {
  initialized_ = false;
  if (copy_) {
    // A save started from here may still hold the copy; it then goes when that save is done.
    copy_->otherUsersMinusMinus();
    image_keeper::release(copy_);
    copy_ = nullptr;
  }
  forgetWidgets(this);
  if (commandHandler_) removeHandler(commandHandler_.get());
  commandHandler_.reset();
}

// Called again after each panel change, because selection() moves the label and the list and the
// old records would no longer fit.
void ZazFileFormat::rememberControls() {
  rememberWidget(this, label_.get(), "NWW", nullptr);
  rememberWidget(this, formatList_.get(), "NWW", nullptr);
  rememberWidget(this, cancel_.get(), "SE", nullptr);
}

// The dialog counts itself as a user of the copy here, and uninit() or a later call with another
// copy takes that back before releasing it. The source is not counted; its serial number and edit
// count are noted instead, for liveSource() and holdsTheCopiedPicture(). If the copy's format is
// not in the list, this selects nothing.
void ZazFileFormat::setImageKeeper(image_keeper* copy, image_keeper* source) {
  if (copy_ && copy_ != copy) {
    copy_->otherUsersMinusMinus();
    image_keeper::release(copy_);
  }
  copy_ = copy;
  source_ = source;
  sourceSerial_ = source && _library ? _library->serialOf(source) : 0;
  sourceEdits_ = source ? source->edits() : 0;
  if (copy_) {
    copy_->otherUsersPlusPlus();
    for (int i = 0; i < formatList_->count(); ++i)
      if (formatList_->itemText(i) == copy_->fileFormatName()) formatList_->select(i);
  }
  show();
}

// The address alone is not enough: a new image could be allocated where the destroyed one was. The
// library must still contain the pointer and give it the serial noted when the dialog received it.
image_keeper* ZazFileFormat::liveSource() const {
  if (!source_ || !sourceSerial_) return source_;
  return _library && _library->contains(source_) && _library->serialOf(source_) == sourceSerial_ ? source_ : nullptr;
}

void ZazFileFormat::doAction(const std::string& action) {
  if (action == "resize")
    repositionWidgets(this, nullptr);
  else if (action == "selection")
    selection();
  else if (action == "save")
    save();
  else if (action == "dismiss")
    dismiss();
}

bool ZazFileFormat::onCommand(int id) {
  if (id == kOk) {
    doAction("save");
    return true;
  }
  if (id == kCancel) {
    doAction("dismiss");
    return true;
  }
  return false;
}

void ZazFileFormat::selection() {
  if (formatList_->selectedCount() != 1) {
    ok_->setEnabled(false);
    return;
  }
  ok_->setEnabled(true);
  // Forgotten before anything moves and remembered again at the end, so that a resize caused by
  // setRect() finds no old positions to apply to controls already placed here.
  forgetWidgets(this);

  // d is the net change in height: minus the old panel, plus the new one. From JPEG (109) to PNG
  // (39) it is -70; from JPEG to a format without a panel it is -109, which shrinks the frame
  // back.
  int d = 0;
  if (jpeg_) {
    d -= jpeg_->size().height;
    jpeg_.reset();
  }
  if (ljpeg_) {
    d -= ljpeg_->size().height;
    ljpeg_.reset();
  }
  if (png_) {
    d -= png_->size().height;
    png_.reset();
  }

  const auto& names = saveNames();
  // A negative index becomes a huge unsigned value, fails the bounds check below and gives an
  // empty token, so no panel is made.
  std::size_t index = static_cast<std::size_t>(formatList_->selectedIndex());
  std::string token = index < names.size() ? names[index] : std::string();
  pf::Canvas* panel = nullptr;
  if (token == "JPEG") {
    jpeg_ = std::make_unique<ZazFileFormatJPEGCanvas>(ZazFileFormatJPEGCanvas::defaultId(), client_.get(),
                                                      ZazFileFormatJPEGCanvas::defaultFramingSpec());
    jpeg_->initializePart();
    panel = jpeg_.get();
  } else if (token == "LJPEG") {
    ljpeg_ = std::make_unique<ZazFileFormatLJPEGCanvas>(ZazFileFormatLJPEGCanvas::defaultId(), client_.get(),
                                                        ZazFileFormatLJPEGCanvas::defaultFramingSpec());
    ljpeg_->initializePart();
    panel = ljpeg_.get();
  } else if (token == "PNG") {
    png_ = std::make_unique<ZazFileFormatPNGCanvas>(ZazFileFormatPNGCanvas::defaultId(), client_.get(),
                                                    ZazFileFormatPNGCanvas::defaultFramingSpec());
    png_->initializePart();
    panel = png_.get();
  }
  if (panel) {
    pf::Size size = panel->size();
    d += size.height;
    // Centred across the client: 350 wide in a client of 360 puts it at x = 5. Its y is fixed at
    // 52, just above the buttons, whose top is at 42.
    panel->move({(client_->size().width - size.width) / 2, 52});
  }

  // y grows upwards, so adding d lifts the label and the list clear of the panel. With JPEG the
  // label goes from 61 to 170 while the panel ends at 161, the same gap of 9 as for any other
  // panel height.
  for (pf::Window* w : std::initializer_list<pf::Window*>{label_.get(), formatList_.get()}) {
    pf::Point p = w->position();
    w->move({p.x, p.y + d});
  }
  pf::Rect r = rect();
  // Lowering y by d while adding d to the height keeps the top edge in place: the frame grows and
  // shrinks at the bottom.
  setRect({r.x, r.y - d, r.width, r.height + d});
  rememberControls();
}

// The format name and the options are stored before the save starts, so that the save finds the
// new choices. At most one panel exists, so at most one set of options is written.
void ZazFileFormat::save() {
  if (formatList_->selectedCount() != 1) return;
  std::string format = formatList_->selectedText();
  if (copy_) copy_->setFileFormatName(format);
  if (image_keeper* source = liveSource()) source->setFileFormatName(format);
  if (jpeg_) jpeg_->doAction("OK");
  if (ljpeg_) ljpeg_->doAction("OK");
  if (png_) png_->doAction("OK");
  // The editor's image, while it is still the picture the copy holds, is saved itself: a save that
  // ends well then counts it as saved, as File > Save does, and closing it asks nothing more.
  image_keeper* source = liveSource();
  // If the source is gone, edited or renamed since the dialog opened, the copy is saved instead,
  // with the picture as it was then.
  if (source && copy_ && holdsTheCopiedPicture(*source))
    source->doAction("save");
  else if (copy_)
    copy_->doAction("save");
  doAction("dismiss");
}

// Needs a copy_ that is not null; save() checks that before calling.
bool ZazFileFormat::holdsTheCopiedPicture(const image_keeper& source) const {
  // Planes are shared until one side changes them, so the same planes are the same pixels.
  const Planes &a = source.planes(), &b = copy_->planes();
  // The edit count catches changes made since the dialog opened, and the name check keeps a
  // renamed source from being saved in the copy's place. The palette counts only when there is an
  // 8-bit plane, so leftover palette differences in a true-colour image do not matter.
  return source.edits() == sourceEdits_ && source.fileName() == copy_->fileName() && source.width() == copy_->width() &&
         source.height() == copy_->height() && a.raw8 == b.raw8 && (!a.raw8 || a.rgb == b.rgb) && a.raw24 == b.raw24 &&
         a.raw48 == b.raw48 && a.alpha8 == b.alpha8 && a.alpha16 == b.alpha16;
}

void ZazFileFormat::dismiss() {
  // Closing is posted: the button whose command got us here is still in the middle of its click.
  std::weak_ptr<bool> alive = alive_;
  // The posted call may run after the dialog is gone, so it holds only a weak pointer to alive_.
  // If nothing can be posted, the dialog closes right here.
  if (!pf::post([this, alive] {
        if (alive.lock()) close();
      }))
    close();
}

ZazFileFormat* openSaveFormatDialog(image_keeper* source) {
  if (!source) return nullptr;
  auto* dialog = new ZazFileFormat(ZazFileFormat::defaultId(), _master_owner, ZazFileFormat::defaultFramingSpec(),
                                   ZazFileFormat::defaultTitle());
  dialog->enableNotification();
  // Connections are made before setImageKeeper() preselects the format, so that a selection event
  // from it can reach selection() and bring up the matching panel.
  dialog->initializePart();
  dialog->setAutoDelete(true);
  // The dialog takes this copy over and lets it go through image_keeper::release(), so it is not
  // deleted here.
  auto* copy = new image_keeper;
  copy->clone(*source, true, true);
  dialog->setImageKeeper(copy, source);
  return dialog;
}

void installSaveFormatDialog() {
  // The returned pointer is dropped because the dialog deletes itself; a link without a keeper
  // opens nothing.
  shellServices().saveFormatDialog = [](ImageLink& image) { openSaveFormatDialog(keeperOf(&image)); };
}

}  // namespace k5
