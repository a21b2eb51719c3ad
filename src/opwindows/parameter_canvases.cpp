/*
 * Builds the parameter canvases from tables of child rows and runs their operations through an
 * image user. The base constructor creates the children, then each derived constructor calls init,
 * which picks the operation and its labels; makeParameterCanvas finishes with initializePart. On
 * "perform" the canvas binds its keepers to slots, passes the operation name and arguments, and
 * pushes the picture of one source slot. The classes differ mainly in their table, their be
 * actions, their arguments and the slot they push. Lookups depend on children_ and table_ having
 * the same order and length.
 */
#include "opwindows/parameter_canvases.h"

#include <algorithm>

#include "core/status.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "opwindows/canvas_arguments.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

using P = CanvasChild::Part;

const pf::FontSpec kCanvasFont{"WarpSans Bold", 9};
const pf::FontSpec kPreviewLabelFont{"System VIO", 10};
constexpr pf::Colour kPanelBackground{233, 233, 233};
constexpr pf::Colour kLineColour{177, 177, 177};

// Slot 0 is the destination and slots 1 to 3 are the sources A to C. Labels 6 to 8 are addressed
// by offset in beAction, which already replaces "Source A" with "Red" during construction, so
// these offsets must stay with their labels.
const CanvasChild kMerge[] = {
    {1, P::group, {11, 8, 389, 136}, "Source Channels & Destination"},
    {2, P::preview, {313, 23, 70, 70}, "dest", 0},
    {3, P::preview, {199, 23, 70, 70}, "blue", 3},
    {4, P::preview, {112, 23, 70, 70}, "green", 2},
    {5, P::preview, {25, 23, 70, 70}, "red", 1},
    {6, P::previewLabel, {25, 98, 70, 14}, "Source A"},
    {7, P::previewLabel, {112, 98, 70, 14}, "Source B"},
    {8, P::previewLabel, {199, 98, 70, 14}, "Source C"},
    {9, P::previewLabel, {313, 98, 70, 14}, "Dest"},
    {10, P::arrow, {281, 46, 23, 27}, ">>"},
};

// Here slot 0 is the source, and it is the slot pushed; slots 1 to 3 receive the channels. The
// labels that change with the mode are 7 to 9, not 6 to 8 as in the merge table.
const CanvasChild kSeparate[] = {
    {1, P::group, {11, 8, 389, 136}, "Source & Destination Channels"},
    {2, P::preview, {25, 25, 70, 70}, "source", 0},
    {3, P::arrow, {106, 48, 25, 25}, ">>"},
    {4, P::preview, {139, 24, 70, 70}, "red", 1},
    {5, P::preview, {226, 23, 70, 70}, "green", 2},
    {6, P::preview, {313, 23, 70, 70}, "blue", 3},
    {7, P::previewLabel, {139, 98, 70, 14}, "Dest A"},
    {8, P::previewLabel, {226, 98, 70, 14}, "Dest B"},
    {9, P::previewLabel, {313, 98, 70, 14}, "Dest C"},
    {10, P::previewLabel, {25, 98, 70, 14}, "Source"},
};

const CanvasChild kMerger[] = {
    {1, P::group, {11, 14, 318, 238}, "Source, Control & Destination"},
    {2, P::preview, {237, 83, 70, 70}, "dest", 0},
    {3, P::preview, {24, 134, 70, 70}, "white", 1},
    {4, P::previewLabel, {26, 209, 70, 14}, "Source W"},
    {5, P::previewLabel, {237, 158, 70, 14}, "Dest"},
    {6, P::arrow, {207, 105, 23, 27}, ">>"},
    {7, P::preview, {24, 33, 70, 70}, "black", 2},
    {8, P::previewLabel, {26, 108, 70, 14}, "Source B"},
    {9, P::preview, {129, 83, 70, 70}, "control", 3},
    {10, P::previewLabel, {129, 158, 70, 14}, "Control"},
    {11, P::arrow, {101, 126, 23, 27}, ">>"},
    {12, P::arrow, {101, 82, 23, 27}, ">>"},
};

// For an entry the value after the text is a length limit, so x and y take at most 5 characters.
// The "Source & Destination" group must stay ahead of "Origin", because init corrects only the
// first group it meets.
const CanvasChild kCropper[] = {
    {1, P::group, {11, 10, 385, 133}, "Source & Destination"},
    {2, P::preview, {140, 25, 70, 70}, "dest", 0},
    {3, P::preview, {24, 25, 70, 70}, "source", 1},
    {4, P::previewLabel, {24, 100, 70, 14}, "Source"},
    {5, P::previewLabel, {140, 100, 70, 14}, "Dest"},
    {6, P::arrow, {108, 48, 23, 27}, ">>"},
    {7, P::group, {227, 51, 160, 63}, "Origin"},
    {8, P::entry, {245, 64, 60, 25}, nullptr, 5, "x"},
    {9, P::entry, {312, 64, 60, 25}, nullptr, 5, "y"},
};

// The angle entry has limit 0 and so no length limit. The panel in row 9 is created but hidden by
// init.
const CanvasChild kRotate[] = {
    {1, P::group, {11, 9, 366, 133}, "Source & Destination"},
    {2, P::preview, {140, 24, 70, 70}, "dest", 0},
    {3, P::preview, {24, 24, 70, 70}, "source", 1},
    {4, P::previewLabel, {26, 99, 70, 12}, "Source"},
    {5, P::previewLabel, {140, 99, 70, 12}, "Dest"},
    {6, P::arrow, {108, 47, 23, 27}, ">>"},
    {7, P::entry, {286, 28, 75, 25}, nullptr, 0, "angle"},
    {8, P::rightLabel, {214, 26, 66, 27}, "Angle:"},
    {9, P::panel, {291, 61, 60, 60}},
};

// Only the control preview belongs to this canvas. Offsets 10 and 11 are cast to check boxes by
// anchorBox and pushPullBox, so those rows must keep both offset and part.
const CanvasChild kOffsetDisplace[] = {
    {1, P::preview, {9, 90, 70, 70}, "control", 1},
    {2, P::line, {91, 123, 385, 1}},
    {3, P::group, {90, 70, 388, 114}, "Direction & Amount"},
    {4, P::previewLabel, {9, 165, 70, 14}, "Control"},
    {5, P::label, {95, 137, 69, 22}, "White:"},
    {6, P::entry, {171, 137, 50, 22}, "0", 5, "whiteAngle"},
    {7, P::entry, {382, 137, 76, 22}, nullptr, 0, "whiteAmount"},
    {8, P::entry, {171, 91, 50, 22}, "0", 5, "blackAngle"},
    {9, P::entry, {382, 91, 76, 22}, nullptr, 0, "blackAmount"},
    {10, P::check, {90, 43, 73, 22}, "Anchor"},
    {11, P::check, {90, 15, 93, 22}, "Push/Pull"},
    {12, P::label, {226, 91, 29, 22}, "deg"},
    {13, P::label, {96, 91, 68, 22}, "Black:"},
    {14, P::label, {283, 91, 91, 22}, "Amount:"},
    {15, P::label, {283, 137, 91, 22}, "Amount:"},
    {16, P::label, {226, 137, 29, 22}, "deg"},
};

// The order of the list items is part of the operation's arguments: the index of the chosen item
// is sent as the type. The list's rectangle starts below the canvas, at -27, and with its height
// of 120 ends at 93, level with the top of the "Type:" label at 67 + 27 = 94 to within a pixel.
const CanvasChild kRadialDisplace[] = {
    {1, P::preview, {13, 73, 70, 70}, "control", 1},
    {2, P::previewLabel, {13, 148, 70, 14}, "Control"},
    {3, P::group, {94, 50, 420, 117}, "Direction & Amount"},
    {4, P::label, {103, 113, 88, 26}, "Degree:"},
    {5, P::entry, {195, 112, 50, 27}, "0", 5, "degree"},
    {6, P::entry, {422, 112, 59, 28}, nullptr, 0, "amount"},
    {7, P::list, {198, -27, 173, 120}, "Outward\nInward\nClockwise\nCounter-Clockwise"},
    {8, P::check, {94, 13, 108, 27}, "Push/Pull"},
    {9, P::label, {324, 113, 91, 26}, "Amount:"},
    {10, P::label, {253, 114, 35, 25}, "deg"},
    {11, P::label, {103, 67, 88, 27}, "Type:"},
    {12, P::label, {488, 114, 18, 25}, "%"},
};

// Splits at line feeds: "Outward\nInward" gives two items. An empty line in the middle is kept, a
// line feed at the end adds no empty item, and null gives an empty list.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::string line;
  for (const char* p = text; p && *p; ++p) {
    if (*p == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

// The family ---------------------------------------------------------------------------------------------

ZazParameterCanvas::ZazParameterCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect,
                                       std::span<const CanvasChild> table, std::string statusName)
    : pf::Canvas(id, parent, rect), table_(table), statusName_(std::move(statusName)) {
  setOwner(owner);
  setFont(kCanvasFont);
  setBackground(kBackground);
  // The children must exist before init runs, since init walks them. Init itself is left to the
  // derived constructors: it reaches beAction, which is pure virtual at this level.
  build(owner);
}

ZazParameterCanvas::~ZazParameterCanvas() {
  // The image user goes first, while the previews whose keepers were bound to it still exist.
  uninit();
  // Children in creation order, before the base canvas.
  for (auto& c : children_) c.reset();
}

// Adds exactly one child per row, so children_[i] belongs to table_[i]. The lookups below rely on
// this for their index and for their static casts, which are valid only because the part fixes the
// class created here.
void ZazParameterCanvas::build(pf::Window*) {
  for (const CanvasChild& c : table_) {
    // With the row id 101, the child at offset 10 gets control id 111. Offsets must therefore be
    // unique within a table.
    const int cid = id() + c.offset;
    std::unique_ptr<pf::Window> w;
    switch (c.part) {
      case P::group: w = std::make_unique<pf::GroupBox>(cid, this, c.rect, c.text ? c.text : ""); break;
      case P::preview: {
        auto preview = std::make_unique<image_view_canvas>(cid, this, this, c.rect);
        preview->setIs7070(1);
        w = std::move(preview);
        break;
      }
      case P::previewLabel:
      case P::arrow:
      case P::label:
      case P::rightLabel: {
        auto label = std::make_unique<pf::StaticText>(cid, this, c.rect, c.text ? c.text : "");
        // Preview labels and arrows fall through to centred text; only the two plain label parts
        // choose a side.
        label->setAlignment(c.part == P::label ? pf::Align::Left : c.part == P::rightLabel ? pf::Align::Right
                                                                                            : pf::Align::Centre);
        w = std::move(label);
        break;
      }
      case P::entry: {
        auto field = std::make_unique<pf::EntryField>(cid, this, c.rect, c.text ? c.text : "");
        // Skips both 0, meaning no limit, and -1, the default of a row that gives no value.
        if (c.slot > 0) field->setLimit(c.slot);
        w = std::move(field);
        break;
      }
      case P::panel: {
        auto panel = std::make_unique<pf::Canvas>(cid, this, c.rect);
        panel->setBackground(kPanelBackground);
        w = std::move(panel);
        break;
      }
      case P::line: {
        auto line = std::make_unique<pf::Canvas>(cid, this, c.rect);
        line->setBackground(kLineColour);
        w = std::move(line);
        break;
      }
      case P::check: w = std::make_unique<pf::CheckBox>(cid, this, c.rect, c.text ? c.text : ""); break;
      case P::list: {
        auto list = std::make_unique<pf::ComboBox>(cid, this, c.rect);
        for (const std::string& item : lines(c.text)) list->addItem(item);
        // Shows "Inward", as the list always did.
        list->select(1);
        w = std::move(list);
        break;
      }
    }
    // Reached for every part, so a new Part needs a case above that creates a window; w is used
    // here without a test.
    w->setFont(c.part == P::previewLabel ? kPreviewLabelFont : kCanvasFont);
    children_.push_back(std::move(w));
  }
}

// Takes the offset written in the table, not the position in it, which is one less in these
// tables.
pf::Window* ZazParameterCanvas::child(int offset) const {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].offset == offset) return children_[i].get();
  return nullptr;
}

// The part must be tested as well as the slot, because entries store their length limit in the
// same member: a limit of 3 would otherwise pass for slot 3.
image_view_canvas* ZazParameterCanvas::slotPreview(int slot) const {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::preview && table_[i].slot == slot) return static_cast<image_view_canvas*>(children_[i].get());
  return nullptr;
}

// Slots without a preview are left out, so a position in the result is not a slot number. A
// displacement returns one element, the preview of slot 1.
std::vector<image_view_canvas*> ZazParameterCanvas::previewsInSlotOrder() const {
  std::vector<image_view_canvas*> out;
  for (int slot = 0; slot < image_user::kSlotCount; ++slot)
    if (image_view_canvas* p = slotPreview(slot)) out.push_back(p);
  return out;
}

// Compares with the row's text, case included: "source" finds a preview, while the label "Source"
// is passed over because of its part.
image_view_canvas* ZazParameterCanvas::previewNamed(std::string_view name) const {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::preview && table_[i].text && name == table_[i].text)
      return static_cast<image_view_canvas*>(children_[i].get());
  return nullptr;
}

pf::EntryField* ZazParameterCanvas::fieldNamed(std::string_view name) const {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::entry && table_[i].name && name == table_[i].name)
      return static_cast<pf::EntryField*>(children_[i].get());
  return nullptr;
}

// An offset that the table does not hold is ignored.
void ZazParameterCanvas::setLabel(int offset, const std::string& text) {
  if (pf::Window* w = child(offset)) w->setText(text);
}

// The count is kept even when no image user exists yet, since perform creates the user later and
// hands it the stored value.
void ZazParameterCanvas::setThreads(int threads) {
  threads_ = threads;
  if (imageUser_) imageUser_->setThreads(threads);
}

void ZazParameterCanvas::initializePreviews() {
  for (image_view_canvas* p : previewsInSlotOrder()) p->initializePart();
}

// Separate from the constructor because it is virtual and may call overrides; it needs the
// finished object. "readyId" is sent last, after the previews are initialised and notifications
// are enabled.
void ZazParameterCanvas::initializePart() {
  initializePreviews();
  makeConnections();
  notify("readyId");
}

int ZazParameterCanvas::makeConnections() {
  enableNotification();
  for (auto& c : children_) c->enableNotification();
  return 1;
}

// Expects a be name. With "perform" the image user created by doAction would be lost when the
// pointer is cleared below.
void ZazParameterCanvas::init(const std::string& be) {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::entry) correctEFs({children_[i].get()});
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::group) {
      // Only the first group in table order is corrected, the one that frames the previews or the
      // direction fields; the cropper's "Origin" group is left alone.
      correctGroupBoxAnd(children_[i].get());
      break;
    }
  doAction(be);
  imageUser_ = nullptr;
  for (image_view_canvas* p : previewsInSlotOrder()) p->showImage(1);
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].part == P::panel) children_[i]->hide();
}

void ZazParameterCanvas::uninit() {
  // A running task (none is ever started for these users) would delete it when it ends.
  image_user::closeByOwner(imageUser_);
  // Cleared so that a later perform creates a new user instead of using the closed one, and a
  // second uninit does not close it twice.
  imageUser_ = nullptr;
}

// "perform" is taken here, for all classes alike, and does not reach beAction. The result of
// beAction is dropped, which is how an unknown name comes to do nothing.
void ZazParameterCanvas::doAction(const std::string& name) {
  if (name == "perform")
    perform();
  else
    beAction(name);
}

// Goes through the slots in ascending order and skips those without a preview. The merge canvas
// gives 0 dest, 1 red, 2 green, 3 blue; the cropper gives only 0 and 1.
std::vector<std::pair<int, image_keeper*>> ZazParameterCanvas::bindings() {
  std::vector<std::pair<int, image_keeper*>> out;
  for (int slot = 0; slot < image_user::kSlotCount; ++slot)
    if (image_view_canvas* p = slotPreview(slot)) out.emplace_back(slot, p->imageKeeper());
  return out;
}

// Creates the image user on the first call and keeps it for later ones, so that only the bindings,
// the operation and its arguments are renewed each time. The outcome is stored in lastOutcome_
// whether or not the picture could be pushed.
void ZazParameterCanvas::perform() {
  if (!imageUser_) {
    imageUser_ = new image_user;
    // Computed inside the call that pushes a change, never on a worker.
    imageUser_->setMultitasking(0);
    imageUser_->setThreads(threads_);
  }
  // Bound anew on every perform, because a script call may have given a preview another keeper
  // since the last one.
  for (auto [slot, keeper] : bindings()) imageUser_->bindSlot(slot, keeper);
  // The operation name takes effect here, not when a be action sets it. Calling arguments() may
  // also rewrite entry fields, as the displacements do.
  imageUser_->setOperation(operationName_, arguments());
  // The keeper's whole picture, as its giveMeRaster would hand it over, but with the engine's
  // answer: a perform that changes nothing says why on the status board, once.
  image_keeper* push = imageUser_->slot(pushSlot());
  // A missing keeper and one without pixels both count as no image. The size test also keeps the
  // corners valid: they are inclusive, so a picture of 640 by 480 is pushed as 0, 0 to 639, 479,
  // and a width of 0 would give -1.
  if (!push)
    lastOutcome_ = SpecialOutcome::noImage;
  else if (push->width() <= 0 || push->height() <= 0)
    lastOutcome_ = SpecialOutcome::noImage;
  else
    lastOutcome_ = imageUser_->performSpecial(push, 0, 0, push->width() - 1, push->height() - 1);
  // Success is silent. Otherwise the line starts with the status name, as in "Cropper: " followed
  // by the outcome's text.
  if (lastOutcome_ != SpecialOutcome::done && _forsoka)
    _forsoka->message(statusName_ + ": " + specialOutcomeText(lastOutcome_));
}

// The five canvases of the operation table ----------------------------------------------------------------

std::span<const CanvasChild> ZazMergeCanvas::children() { return kMerge; }
ZazMergeCanvas::ZazMergeCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazParameterCanvas(id, parent, owner, rect, kMerge, "Combine Color Channels") {
  // Called here rather than in the base, so that the virtual call lands in this class's beAction.
  // The canvas thus starts in RGB mode with its operation name set.
  init("beRGB");
}
ZazMergeCanvas::~ZazMergeCanvas() = default;

// Changes only the labels and the stored operation name. The destination is not computed again
// until the next "perform". An unknown name returns false and leaves the current mode as it was.
bool ZazMergeCanvas::beAction(const std::string& name) {
  if (name == "beRGB") {
    setLabel(6, "Red"), setLabel(7, "Green"), setLabel(8, "Blue");
    setOperationName("CombineRGB");
  } else if (name == "beCYM") {
    // The labels follow the slots: 6, 7 and 8 stand under the previews of slots 1, 2 and 3, so
    // yellow is slot 2 and magenta slot 3, in the order of the letters CYM.
    setLabel(6, "Cyan"), setLabel(7, "Yellow"), setLabel(8, "Magenta");
    setOperationName("CombineCYM");
  } else {
    return false;
  }
  return true;
}

std::span<const CanvasChild> ZazSeparateCanvas::children() { return kSeparate; }
ZazSeparateCanvas::ZazSeparateCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazParameterCanvas(id, parent, owner, rect, kSeparate, "Split Color Channels") {
  init("beRGB");
}
ZazSeparateCanvas::~ZazSeparateCanvas() = default;

bool ZazSeparateCanvas::beAction(const std::string& name) {
  if (name == "beRGB") {
    // In this table the labels start at offset 7; offset 6 is the preview of slot 3, and setLabel
    // would accept it without complaint.
    setLabel(7, "Red"), setLabel(8, "Green"), setLabel(9, "Blue");
    setOperationName("SplitRGB");
  } else if (name == "beCYM") {
    setLabel(7, "Cyan"), setLabel(8, "Yellow"), setLabel(9, "Magenta");
    setOperationName("SplitCYM");
  } else {
    return false;
  }
  return true;
}

std::span<const CanvasChild> ZazMergerCanvas::children() { return kMerger; }
ZazMergerCanvas::ZazMergerCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazParameterCanvas(id, parent, owner, rect, kMerger, "Merger") {
  init("beMerger");
}
ZazMergerCanvas::~ZazMergerCanvas() = default;

bool ZazMergerCanvas::beAction(const std::string& name) {
  if (name != "beMerger") return false;
  // The merger keeps the default push slot 1, so the white source hands over its picture, and
  // perform reports no image when that preview has none. Black and control are only bound.
  setOperationName("Merger");
  return true;
}

std::span<const CanvasChild> ZazCropperCanvas::children() { return kCropper; }
ZazCropperCanvas::ZazCropperCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazParameterCanvas(id, parent, owner, rect, kCropper, "Cropper") {
  init("beCropper");
}
ZazCropperCanvas::~ZazCropperCanvas() = default;

bool ZazCropperCanvas::beAction(const std::string& name) {
  if (name != "beCropper") return false;
  setOperationName("Cropper");
  return true;
}

// Sends x first and then y. Unlike the displacements' fields, these are neither held to a range
// nor written back, so the entries keep showing what was typed.
ArgumentBlock ZazCropperCanvas::arguments() {
  // The origin's texts go as typed: the engine reads each as a number, 0 when it holds none.
  return ArgumentBlock::fromFields({originXField().text(), originYField().text()});
}

std::span<const CanvasChild> ZazRotateCanvas::children() { return kRotate; }
ZazRotateCanvas::ZazRotateCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazParameterCanvas(id, parent, owner, rect, kRotate, "Rotate Effect") {
  init("beRotate");
}
ZazRotateCanvas::~ZazRotateCanvas() = default;

bool ZazRotateCanvas::beAction(const std::string& name) {
  if (name != "beRotate") return false;
  setOperationName("Rotate");
  return true;
}

// Only the text sent is converted; the entry itself is not changed.
ArgumentBlock ZazRotateCanvas::arguments() { return ArgumentBlock::fromFields({rotationAngleField(angleField().text())}); }

// The displacements ----------------------------------------------------------------------------------------

image_view_canvas* ZazDisplaceCanvas::previewNamed(std::string_view name) const {
  // Answered from the window before the table is asked, since the table knows only "control".
  // Until an owner window is set, "source" and "dest" fall through and give null.
  if (ownerWindow_ && name == "source") return &ownerWindow_->sourcePreview();
  if (ownerWindow_ && name == "dest") return &ownerWindow_->destinationPreview();
  return ZazParameterCanvas::previewNamed(name);
}

// Replaces the base version because slots 0 and 2 have no preview in this canvas. The control is
// bound first, then source and destination. Without an owner window the last two are still listed,
// with null keepers, so that no earlier binding is left in those slots.
std::vector<std::pair<int, image_keeper*>> ZazDisplaceCanvas::bindings() {
  std::vector<std::pair<int, image_keeper*>> out;
  out.emplace_back(1, controlPreview()->imageKeeper());
  out.emplace_back(0, ownerWindow_ ? ownerWindow_->sourcePreview().imageKeeper() : nullptr);
  out.emplace_back(2, ownerWindow_ ? ownerWindow_->destinationPreview().imageKeeper() : nullptr);
  return out;
}

namespace {

// Reads a number field, holds it to its range and shows what was sent.
int heldField(pf::EntryField& field, int lowest, int highest) {
  const int value = clampedEntryNumber(field.text(), lowest, highest);
  // Written back even if the number was in range, so an empty or odd entry is replaced by the
  // number that goes to the engine.
  field.setText(std::to_string(value));
  return value;
}

}  // namespace

std::span<const CanvasChild> ZazOffsetDisplaceCanvas::children() { return kOffsetDisplace; }
ZazOffsetDisplaceCanvas::ZazOffsetDisplaceCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazDisplaceCanvas(id, parent, owner, rect, kOffsetDisplace, "Offset Displace") {
  // The owner window is not set yet at this point; makeParameterCanvas sets it after construction.
  // The be action must therefore not depend on it.
  init("beOffsetDisplace");
}
ZazOffsetDisplaceCanvas::~ZazOffsetDisplaceCanvas() = default;

// Looked up by offset and dereferenced without a test, so row 10 must remain a check box in the
// table.
pf::CheckBox& ZazOffsetDisplaceCanvas::anchorBox() const { return *static_cast<pf::CheckBox*>(child(10)); }
pf::CheckBox& ZazOffsetDisplaceCanvas::pushPullBox() const { return *static_cast<pf::CheckBox*>(child(11)); }

bool ZazOffsetDisplaceCanvas::beAction(const std::string& name) {
  if (name != "beOffsetDisplace") return false;
  // Has 14 characters, which fits the 15 that setOperationName keeps; a longer name would be cut
  // without notice.
  setOperationName("OffsetDisplace");
  return true;
}

// The order is fixed: white angle, white amount, black angle, black amount, anchor, push/pull.
// White 45 and 100, black 0 and 50, with only the anchor ticked, goes out as "45", "100", "0",
// "50", "1", "0". Calling this also rewrites the four entries.
ArgumentBlock ZazOffsetDisplaceCanvas::arguments() {
  // Angles are held to 0 to 360 and amounts to 0 to 1000, so an angle of 400 is both shown and
  // sent as 360.
  const int whiteAngle = heldField(whiteAngleField(), 0, 360);
  const int whiteAmount = heldField(whiteAmountField(), 0, 1000);
  const int blackAngle = heldField(blackAngleField(), 0, 360);
  const int blackAmount = heldField(blackAmountField(), 0, 1000);
  return ArgumentBlock::fromFields({std::to_string(whiteAngle), std::to_string(whiteAmount), std::to_string(blackAngle),
                                    std::to_string(blackAmount), anchorBox().isSelected() ? "1" : "0",
                                    pushPullBox().isSelected() ? "1" : "0"});
}

std::span<const CanvasChild> ZazRadialDisplaceCanvas::children() { return kRadialDisplace; }
ZazRadialDisplaceCanvas::ZazRadialDisplaceCanvas(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : ZazDisplaceCanvas(id, parent, owner, rect, kRadialDisplace, "Radial Displace") {
  init("beRadialDisplace");
}
ZazRadialDisplaceCanvas::~ZazRadialDisplaceCanvas() = default;

// Depends on offset 7 being the list and offset 8, below, the check box; the static casts do not
// test it.
pf::ComboBox& ZazRadialDisplaceCanvas::typeList() const { return *static_cast<pf::ComboBox*>(child(7)); }
pf::CheckBox& ZazRadialDisplaceCanvas::pushPullBox() const { return *static_cast<pf::CheckBox*>(child(8)); }

bool ZazRadialDisplaceCanvas::beAction(const std::string& name) {
  if (name != "beRadialDisplace") return false;
  setOperationName("RadialDisplace");
  return true;
}

ArgumentBlock ZazRadialDisplaceCanvas::arguments() {
  const int degree = heldField(degreeField(), 0, 360);
  // The amount is a percentage here, as the "%" label beside it shows, so it ends at 100 rather
  // than at the 1000 of the offset displacement.
  const int amount = heldField(amountField(), 0, 100);
  // The list position is the type: 0 outward, 1 inward, 2 clockwise, 3 counter-clockwise. An
  // untouched canvas sends 1, because build selects "Inward". A negative index, with nothing
  // selected, is raised to 0.
  const int type = std::max(typeList().selectedIndex(), 0);
  return ArgumentBlock::fromFields({std::to_string(degree), std::to_string(amount), std::to_string(type),
                                    pushPullBox().isSelected() ? "1" : "0"});
}

// Made by the operation window ------------------------------------------------------------------------------

std::unique_ptr<ZazParameterCanvas> makeParameterCanvas(const std::string& kind, pf::Window& parent,
                                                         ZazOperationsWindow& owner) {
  std::unique_ptr<ZazParameterCanvas> c;
  const int id = ZazParameterCanvas::kRowId;
  // Kinds are compared exactly and exclude each other, so at most one of these tests creates a
  // canvas.
  if (kind == "_MER") c = std::make_unique<ZazMergeCanvas>(id, &parent, &parent);
  if (kind == "_SEP") c = std::make_unique<ZazSeparateCanvas>(id, &parent, &parent);
  if (kind == "_MGR") c = std::make_unique<ZazMergerCanvas>(id, &parent, &parent);
  if (kind == "_CRO") c = std::make_unique<ZazCropperCanvas>(id, &parent, &parent);
  if (kind == "_ROT") c = std::make_unique<ZazRotateCanvas>(id, &parent, &parent);
  if (kind == "_DIO" || kind == "_DIR") {
    // Held by the displacement type first, because setOwnerWindow is not a member of the common
    // base.
    std::unique_ptr<ZazDisplaceCanvas> d;
    if (kind == "_DIO")
      d = std::make_unique<ZazOffsetDisplaceCanvas>(id, &parent, &parent);
    else
      d = std::make_unique<ZazRadialDisplaceCanvas>(id, &parent, &parent);
    // Must come before the canvas is used: without the window a displacement has no source or
    // destination to bind. The pointer is not owned, so the window has to outlive its use by the
    // canvas.
    d->setOwnerWindow(&owner);
    c = std::move(d);
  }
  // An unknown kind leaves before initializePart would be called on null.
  if (!c) return nullptr;
  c->initializePart();
  return c;
}

void installParameterCanvases() {
  // Has to run before an operation window asks for a canvas through the maker. The declared return
  // type turns the result into a pointer to the interface, so the window does not need to know the
  // canvas classes; a null result passes through unchanged.
  parameterCanvasMaker() = [](const std::string& kind, pf::Window& parent, ZazOperationsWindow& owner)
      -> std::unique_ptr<OperationParameterCanvas> { return makeParameterCanvas(kind, parent, owner); };
}

}  // namespace k5
