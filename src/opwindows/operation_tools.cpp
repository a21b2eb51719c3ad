/*
 * Lays out and runs a palette whose controls come from a text layout read at start-up. The palette
 * reads the layout once and fills a drop-down list with its operation names. A choice in the list
 * parses the kept text again and replaces the built controls, which are held in slots in building
 * order. The frame around it only reacts to the palette's widen event and changes its own width.
 * Two buttons that step through a list register a command handler with their owner and take it
 * back when they are destroyed.
 */
#include "opwindows/operation_tools.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/gfx/gc.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kPaletteFont{"WarpSans Bold", 9};
const pf::FontSpec kMoreFont{"System VIO", 10};
constexpr pf::Colour kFaceBackground{204, 204, 204};
constexpr pf::Colour kFaceInk{0, 0, 0};
// Every radio button built from a layout joins this one group.
constexpr int kRadioGroup = 1;
// A control of the file is kept within this size, whatever its digits say.
constexpr int kLargestControl = 2000;

// Layout fields are not checked for digits, so a size can come in negative or in the thousands:
// three blanks read as -1776 and become 0 here, "zzz" reads as 8214 and becomes 2000.
int sizeFrom(int n) { return std::clamp(n, 0, kLargestControl); }

// Measuring needs a graphics context, so a one-pixel bitmap lends one; nothing is drawn on it.
int textWidth(const std::string& text, const pf::FontSpec& font) {
  pf::Bitmap scratch(1, 1);
  pf::GC gc(scratch);
  gc.setFont(font);
  return gc.textWidth(text);
}

// The whole file, or empty when it cannot be read.
std::string fileText(const char* name) {
  // Binary mode keeps carriage returns in the text; the line reader of the layout strips them.
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// ZazCycleButton ------------------------------------------------------------------------------------------

ZazCycleButton::ZazCycleButton(int id, pf::Window* parent, pf::Window* owner, const std::vector<std::string>& texts,
                               const pf::Rect& rect, int index)
    : pf::GraphicButton(id, parent, rect), texts_(texts), width_(rect.width), owner_(owner) {
  setOwner(owner);
  setFont(kPaletteFont);
  // The starting index is forced into the list, so the lookup below cannot run past its end; an
  // empty list keeps 0.
  index_ = texts_.empty() ? 0 : std::clamp(index, 0, static_cast<int>(texts_.size()) - 1);
  handler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  if (owner_) owner_->addHandler(handler_.get());
  setCycleText(texts_.empty() ? std::string() : texts_[static_cast<std::size_t>(index_)]);
}

ZazCycleButton::~ZazCycleButton() {
  // The owner was given only a plain pointer to the handler, so it must be told before handler_ is
  // freed. The owner therefore has to outlive the button.
  if (owner_) owner_->removeHandler(handler_.get());
}

// Only the picture and shown_ change here; index_ stays, so a text set from outside does not alter
// which one the next press brings.
void ZazCycleButton::setCycleText(const std::string& text) {
  shown_ = text;
  // The face is 6 pixels narrower than the button, but never below one pixel, since a layout may
  // give a width of 0.
  const int w = std::max(width_ - 6, 1);
  // A fresh bitmap for each text leaves nothing of the previous one behind.
  face_ = pf::Bitmap(w, 24, kFaceBackground);
  {
    pf::GC gc(face_);
    gc.setColour(kFaceInk);
    // A circular arrow: three quarters of a ring and its head, then the bar beside it.
    gc.arc({5, 5}, {19, 19}, 90.0, 270.0);
    gc.polygon({{12, 20}, {16, 17}, {12, 14}});
    gc.fillRect({25, 3, 2, 18});
    gc.setFont(kPaletteFont);
    gc.drawText({33, 7}, text);
  }
  setBitmap(face_);
  // The height becomes 30 whatever the rectangle passed to the constructor said; the width stays
  // as given.
  resize({width_, 30});
}

// The handler sits on the owner and so also meets commands of other controls; those are answered
// with false and left alone.
bool ZazCycleButton::onCommand(int command) {
  if (command != id()) return false;
  if (!texts_.empty()) {
    // Steps round the list: with three texts, index 2 is followed by 0.
    index_ = (index_ + 1) % static_cast<int>(texts_.size());
    setCycleText(texts_[static_cast<std::size_t>(index_)]);
  }
  return true;
}

// ZazImageButton ------------------------------------------------------------------------------------------

ZazImageButton::ZazImageButton(int id, pf::Window* parent, pf::Window* owner, const std::vector<int>& ids,
                               const std::string& library, const pf::Rect& rect, int index)
    : pf::GraphicButton(id, parent, rect), ids_(ids), library_(library.substr(0, 31)), owner_(owner) {
  setOwner(owner);
  index_ = ids_.empty() ? 0 : std::clamp(index, 0, static_cast<int>(ids_.size()) - 1);
  handler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  if (owner_) owner_->addHandler(handler_.get());
  showCurrent();
}

ZazImageButton::~ZazImageButton() {
  if (owner_) owner_->removeHandler(handler_.get());
}

void ZazImageButton::showCurrent() {
  // Our pictures are one set, whichever resource library the file names.
  setBitmap(ids_.empty() ? pf::Bitmap() : pf::Bitmap::resource(shownId()));
}

bool ZazImageButton::onCommand(int command) {
  if (command != id()) return false;
  // Leaving here keeps the modulo below from dividing by zero.
  if (ids_.empty()) return true;
  index_ = (index_ + 1) % static_cast<int>(ids_.size());
  showCurrent();
  return false;  // the press goes on
}

// ZazOperationTools ---------------------------------------------------------------------------------------

ZazOperationTools::ZazOperationTools(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setOwner(owner);
  setFont(kPaletteFont);
  area_ = std::make_unique<pf::Canvas>(id + kAreaOffset, this, pf::Rect{7, 6, 573, 115});
  combo_ = std::make_unique<pf::ComboBox>(id + kComboOffset, this, pf::Rect{107, 19, 284, 135}, pf::ComboBox::Entry::Typed);
  label_ = std::make_unique<pf::StaticText>(id + kLabelOffset, this, pf::Rect{14, 130, 88, 25}, "Operation:");
  frame_ = std::make_unique<pf::GroupBox>(id + kFrameOffset, this, pf::Rect{5, 4, 577, 119});
  // The group box is made after the area and encloses it with a margin of 2 pixels, so the area is
  // brought back to the front.
  area_->raise();
  preview1_ = std::make_unique<image_view_canvas>(id + kPreviewOffset, this, this, pf::Rect{588, 77, 70, 70});
  preview2_ = std::make_unique<image_view_canvas>(id + kSecondPreviewOffset, this, this, pf::Rect{588, 5, 70, 70});
  more_ = std::make_unique<pf::PushButton>(id + kMoreOffset, this, pf::Rect{538, 125, 46, 15}, ">>>");
  more_->setFont(kMoreFont);
  // Comes last because it uses the list, the previews and the button made above.
  init();
}

ZazOperationTools::~ZazOperationTools() {
  uninit();
  // The built controls are children of area_, and the stepping buttons among them remove their
  // handlers from this palette, so they must go before the area and while the palette still
  // exists.
  clearSlots();
  more_.reset();
  preview2_.reset();
  preview1_.reset();
  frame_.reset();
  label_.reset();
  combo_.reset();
  area_.reset();
}

void ZazOperationTools::init() {
  // Without the picture the previews keep their placeholders.
  if (std::filesystem::exists(kPreviewPicture))
    for (image_view_canvas* p : {preview1_.get(), preview2_.get()}) {
      auto* k = new image_keeper;
      p->setImageKeeper(k, 0);
      k->load(kPreviewPicture, false, false);
    }
  clearSlots();
  combo_->setText("<NONE>");
  chosen_.clear();
  const std::string text = fileText(kLayoutFile);
  for (const std::string& name : paletteOperationNames(text)) combo_->addItem(name);
  // Filling the list must not choose an entry: the palette starts with none.
  combo_->setText("<NONE>");
  // Kept for selectOperation, which parses it at each choice; the file is not read again, so later
  // edits to it go unseen.
  layout_ = text;
  comboToken_ = combo_->attach([this](pf::Window&, const std::string& event) {
    if (event == "selectionChanged" && combo_->selectedIndex() >= 0) selectOperation(combo_->selectedText());
  });
  more_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") notify(kShowLessMoreEvent);
  });
}

void ZazOperationTools::uninit() { layout_.clear(); }

void ZazOperationTools::initializePart() {
  preview1_->initializePart();
  preview2_->initializePart();
  for (pf::Window* w : std::initializer_list<pf::Window*>{area_.get(), combo_.get(), label_.get(), frame_.get(), more_.get()})
    w->enableNotification();
  enableNotification();
  // Readiness puts the previews into thumbnail-cell mode.
  preview1_->setIs7070(1);
  preview2_->setIs7070(1);
  notify("readyId");
}

pf::Window* ZazOperationTools::built(int n) const {
  return n >= 0 && n < builtCount() ? slots_[static_cast<std::size_t>(n)].control.get() : nullptr;
}

// Outside the range the answer is -1, because 0 already means a group box.
int ZazOperationTools::builtKind(int n) const {
  return n >= 0 && n < builtCount() ? slots_[static_cast<std::size_t>(n)].kind : -1;
}

// Removes the newest first, so a control goes before the caption that was built ahead of it.
void ZazOperationTools::clearSlots() {
  while (!slots_.empty()) slots_.pop_back();
}

void ZazOperationTools::selectOperation(const std::string& name) {
  auto records = paletteRecords(layout_, name);
  // The name is looked up before anything is cleared, so an unknown one leaves the present
  // controls and chosen_ as they were.
  if (!records) return;
  chosen_ = name.substr(0, kPaletteNameLimit);
  clearSlots();
  for (const PaletteRecord& r : *records) build(r);
}

// Takes the record's own id and fills a slot of its own. The returned pointer stays good after the
// move, as only the ownership passes to slots_, and lasts until the slots are cleared.
pf::StaticText* ZazOperationTools::caption(const PaletteRecord& r, int y) {
  const std::string text = r.label.empty() ? std::string() : r.label + ":";
  auto label = std::make_unique<pf::StaticText>(r.id, area_.get(), pf::Rect{r.x, y, textWidth(text, kPaletteFont), 20}, text);
  pf::StaticText* made = label.get();
  slots_.push_back({std::move(label), 2, r.id});
  return made;
}

void ZazOperationTools::build(const PaletteRecord& r) {
  const int w = sizeFrom(r.width), h = sizeFrom(r.height);
  // The record counts from the top of the area, while window positions count from the bottom: in
  // an area 115 high, a top of 10 and a height of 20 give 115 - 10 - 20 = 85.
  const int y = area_->size().height - r.top - h;
  pf::Canvas* area = area_.get();
  std::unique_ptr<pf::Window> control;
  int kind = 0, id = r.id;
  if (r.kind == "RB") {
    auto button = std::make_unique<pf::RadioButton>(id, area, pf::Rect{r.x, y, w, h}, r.label, kRadioGroup);
    // Only the exact text "0" leaves the button off; an empty value selects it.
    button->select(r.value != "0");
    control = std::move(button), kind = 1;
  } else if (r.kind == "CB") {
    auto box = std::make_unique<pf::CheckBox>(id, area, pf::Rect{r.x, y, w, h}, r.label);
    box->select(r.value != "0");
    control = std::move(box), kind = 4;
  } else if (r.kind == "GB") {
    control = std::make_unique<pf::GroupBox>(id, area, pf::Rect{r.x, y, w, h}, r.label);
  } else {
    // A caption, then the control 5 pixels to its right with the next id.
    const pf::StaticText* label = caption(r, y);
    const int x = r.x + label->size().width + 5;
    // The caption has taken r.id, so a layout must leave the following number free for the
    // control.
    id = r.id + 1;
    if (r.kind == "EF") {
      control = std::make_unique<pf::EntryField>(id, area, pf::Rect{x, y, w, h}, r.value), kind = 3;
    } else if (r.kind == "IB") {
      const ImageButtonValue v = imageButtonValue(r.value);
      // The record's width and height are not used: the button is 38 by 38 and starts 10 pixels
      // lower than the caption. The palette is the owner, so presses pass through its handlers.
      control = std::make_unique<ZazImageButton>(id, area, this, v.ids, "qzres1", pf::Rect{x, y - 10, 38, 38}, v.index);
      kind = 5;
    } else {
      // What is left here is "YB", since paletteRecords drops kinds it does not know.
      const CycleButtonValue v = cycleButtonValue(r.value);
      control = std::make_unique<ZazCycleButton>(id, area, this, v.texts, pf::Rect{x, y - 6, w, h}, v.index);
      kind = 9;
    }
  }
  // Added after any caption, so a captioned control directly follows its caption in the slots.
  slots_.push_back({std::move(control), kind, id});
}

// ZazOperationToolsWindow ---------------------------------------------------------------------------------

pf::Rect ZazOperationToolsWindow::defaultFramingSpec() { return {28, pf::screenSize().height - 288, 596, 196}; }

ZazOperationToolsWindow::ZazOperationToolsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  palette_ = std::make_unique<ZazOperationTools>(kClientId, this, this, pf::Rect{0, 0, rect.width, rect.height});
  paletteToken_ = palette_->attach([this](pf::Window&, const std::string& event) {
    if (event == ZazOperationTools::kShowLessMoreEvent) showLessMore();
  });
  setClient(palette_.get());
  setAutoDelete(true);
  init();
}

ZazOperationToolsWindow::~ZazOperationToolsWindow() {
  // Detaching needs the palette alive, so it precedes the reset; the observer captured this
  // window.
  palette_->detach(paletteToken_);
  palette_.reset();
}

void ZazOperationToolsWindow::init() {
  // The size given at construction counts as the narrow state, so the first press widens.
  widened_ = false;
  positionOnParent();
  show();
}

void ZazOperationToolsWindow::initializePart() {
  // The client is made ready first, so its "readyId" is sent before the window's own.
  palette_->initializePart();
  enableNotification();
  notify("readyId");
}

void ZazOperationToolsWindow::showLessMore() {
  const pf::Size now = size();
  // Works from the current width, so a size changed in the meantime is kept: 596 becomes 676, and
  // the next call brings back 596.
  resize({now.width + (widened_ ? -kWidening : kWidening), now.height});
  widened_ = !widened_;
}

void ZazOperationToolsWindow::positionOnParent() {
  // Within a parent window the palette sits at its lower-left corner; on the desktop it keeps its place.
  if (!isTopLevel()) move({4, 4});
}

}  // namespace k5
