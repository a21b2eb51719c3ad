/*
 * Builds the dialog of one operation from its table rows, keeps its controls and the stored
 * settings in step, and applies the operation to the image of the current editor window. A window
 * is constructed, gets initializePart and then one be, which walks the rows and lets buildRow make
 * the controls. controls_ and controlRows_ run in parallel, and storing, validation and Apply all
 * go through the pairs that rowControls makes of them. Events arrive through three handlers: edits
 * and lost focus write to _options, and button commands go to onCommand. Apply binds the previews
 * to the editor's image, packs the control states into an argument block and hands both to an
 * image_user; kinds with a parameter canvas leave the work to that canvas.
 */
#include "opwindows/operations_window.h"
#include "opwindows/operation_scripting.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "display/canvas/image_view_canvas.h"
#include "image/argument_block.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "opwindows/parameter_canvases.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gc.h"
#include "platform/ui/app.h"
#include "platform/ui/slider.h"
#include "shell/main_window_k5.h"
#include "shell/progress_bar.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kWindowFont{"WarpSans Bold", 9};
// The window's radio buttons are one group.
constexpr int kRadioGroup = 1;

// No value, as opposed to an empty text, means that there are no options or the row has no setting
// key.
std::optional<std::string> settingText(const OperationRow& row) {
  if (!_options || !row.settingKey) return std::nullopt;
  return _options->get(row.settingKey);
}

// Without options or a key the number is 0, which leaves a button unselected and a list on its
// first item.
long settingNumber(const OperationRow& row) { return _options && row.settingKey ? _options->getInt(row.settingKey) : 0; }

int widestText(const std::vector<std::string>& items) {
  // Measuring text needs a graphics context with the font set; a bitmap of one pixel is enough to
  // get one before the control exists.
  pf::Bitmap scratch(1, 1);
  pf::GC gc(scratch);
  gc.setFont(kWindowFont);
  int widest = 0;
  for (const std::string& item : items) widest = std::max(widest, gc.textWidth(item));
  return widest;
}

}  // namespace

// The three handlers of the window's events -------------------------------------------------------------

class ZazOperationsWindowCommandHandler : public pf::Handler {
 public:
  // Adds itself to the window here and takes itself off in the destructor, so it has to be
  // destroyed while the window still works. uninit resets it first.
  explicit ZazOperationsWindowCommandHandler(ZazOperationsWindow& window) : window_(window) {
    window_.addHandler(this);
  }
  ~ZazOperationsWindowCommandHandler() override { window_.removeHandler(this); }
  bool command(pf::Window&, int id) override { return window_.onCommand(id); }

 private:
  ZazOperationsWindow& window_;
};

// Hears the controls of the client canvas as they are built; every change of a control's content or
// selection is an edit.
class ZazOperationsWindowEditHandler {
 public:
  explicit ZazOperationsWindowEditHandler(ZazOperationsWindow& window) : window_(window) {}
  // The watched controls are raw pointers that are used here, so this handler must be destroyed
  // before the controls are; uninit keeps that order.
  ~ZazOperationsWindowEditHandler() {
    for (auto& [control, token] : watched_) control->detach(token);
  }
  void watch(pf::Window& control) {
    // The event does not pass on which control changed, because onEdit goes through them all.
    int token = control.attach([this](pf::Window&, const std::string& event) {
      if (event == "changed" || event == "selectionChanged" || event == "valueChanged") window_.onEdit();
    });
    watched_.emplace_back(&control, token);
  }

 private:
  ZazOperationsWindow& window_;
  std::vector<std::pair<pf::Window*, int>> watched_;
};

// Watches entry fields, which buildRow registers one by one. As in the edit handler, the detaching
// in the destructor needs the controls alive.
class ZazOperationsWindowFocusHandler {
 public:
  explicit ZazOperationsWindowFocusHandler(ZazOperationsWindow& window) : window_(window) {}
  ~ZazOperationsWindowFocusHandler() {
    for (auto& [control, token] : watched_) control->detach(token);
  }
  void watch(pf::Window& control) {
    // The sender is handed on, since onLostFocus has to find the row of the field that was left.
    int token = control.attach([this](pf::Window& from, const std::string& event) {
      if (event == "gotFocus") window_.onGotFocus();
      if (event == "lostFocus") window_.onLostFocus(from);
    });
    watched_.emplace_back(&control, token);
  }

 private:
  ZazOperationsWindow& window_;
  std::vector<std::pair<pf::Window*, int>> watched_;
};

// Parameter canvases -------------------------------------------------------------------------------------

ParameterCanvasMaker& parameterCanvasMaker() {
  // One maker for the whole program, assigned through the returned reference. While it is empty,
  // buildRow makes no canvas but still reserves the room.
  static ParameterCanvasMaker maker;
  return maker;
}

// The layout takes the size from here and not from the canvas, so it is the same whether or not a
// canvas could be made. Other kinds take no room.
pf::Size parameterCanvasSize(const OperationRow& row) {
  if (kindIs(row, "_DIO")) return {488, 195};
  if (kindIs(row, "_DIR")) return {527, 177};
  if (kindIs(row, "_MER") || kindIs(row, "_SEP")) return {410, 151};
  if (kindIs(row, "_CRO")) return {408, 150};
  if (kindIs(row, "_ROT")) return {387, 149};
  if (kindIs(row, "_MGR")) return {343, 259};
  return {0, 0};
}

// The window ---------------------------------------------------------------------------------------------

pf::Rect ZazOperationsWindow::defaultFramingSpec() { return {27, pf::screenSize().height - 614, 515, 194}; }

ZazOperationsWindow::ZazOperationsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  // Made before the rest, because every button and preview below is its child.
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  pf::Canvas* c = client_.get();
  done_ = std::make_unique<pf::PushButton>(id + kDone, c, pf::Rect{11, 8, 92, 26}, "Done");
  test_ = std::make_unique<pf::PushButton>(id + kTest, c, pf::Rect{195, 8, 81, 26}, "Test");
  test_->hide();
  apply_ = std::make_unique<pf::PushButton>(id + kApply, c, pf::Rect{340, 8, 81, 26}, "Apply");
  destination_ = std::make_unique<image_view_canvas>(id + kDestination, c, c, pf::Rect{428, 8, 70, 70});
  progress_ = std::make_unique<ZazProgressBar>(id + kProgress, c, pf::Rect{371, 41, 50, 4});
  source_ = std::make_unique<image_view_canvas>(id + kSource, c, c, pf::Rect{428, 86, 70, 70});
  // The operation's icon (id + 6) lay outside the window, where nobody saw it: it is not made.
  destination_->setIs7070(1);
  source_->setIs7070(1);
  setFont(kWindowFont);
  setClient(c);
  setAutoDelete(true);
  init();
}

// uninit comes first: it detaches the handlers, and retireUser still looks at destination_, which
// is destroyed further down.
ZazOperationsWindow::~ZazOperationsWindow() {
  uninit();
  // The fixed controls before the client canvas that holds them.
  done_.reset();
  test_.reset();
  apply_.reset();
  destination_.reset();
  progress_.reset();
  source_.reset();
  client_.reset();
}

void ZazOperationsWindow::init() {
  if (_library) _library->add("operationsWindow", this);
  // Differs from the table's keys, so the first setKind from be is seen as a change and notifies.
  kind_ = "unspecified";
  controls_.clear();
  controlRows_.clear();
  labels_.clear();
  editHandler_ = std::make_unique<ZazOperationsWindowEditHandler>(*this);
  focusHandler_ = std::make_unique<ZazOperationsWindowFocusHandler>(*this);
  commandHandler_ = std::make_unique<ZazOperationsWindowCommandHandler>(*this);
  user_ = nullptr;
  canvas_.reset();
  source_->showImage(1);
  destination_->showImage(1);
}

// Takes down what init and be set up. The order matters: the edit and focus handlers detach from
// the controls and so go before them, and the image user is retired while the destination preview
// still exists.
void ZazOperationsWindow::uninit() {
  commandHandler_.reset();
  detail::forgetOperationsWindowClass(this);
  if (_library) _library->remove(this);
  editHandler_.reset();
  focusHandler_.reset();
  while (!labels_.empty()) labels_.pop_back();
  canvas_.reset();
  // Both lists shrink together, so a control never stands without its row.
  while (!controls_.empty()) {
    controls_.pop_back();
    controlRows_.pop_back();
  }
  retireUser();
}

// Switches on notification for the fixed parts. The controls of the rows do not exist yet;
// buildRow does the same for each of them.
void ZazOperationsWindow::initializePart() {
  destination_->initializePart();
  source_->initializePart();
  for (pf::Window* w : std::initializer_list<pf::Window*>{client_.get(), done_.get(), test_.get(), apply_.get(),
                                                          progress_.get()})
    w->enableNotification();
  enableNotification();
  notify("readyId");
}

void ZazOperationsWindow::setKind(const std::string& key) {
  if (key == kind_) return;
  kind_ = key;
  // The class name depends on table_ as well as on the kind, which is why be sets the table before
  // it calls setKind.
  detail::noteOperationsWindowClass(this, scriptClassName(kind_, table_));
  notify("ZazOperationsWindow::kind");
}

void ZazOperationsWindow::setWinTitle(const std::string& text) {
  // The full title is kept, since the messages of Apply begin with it.
  title_ = "Vorn K5 " + text;
  setTitle(title_);
}

pf::Window* ZazOperationsWindow::control(int n) const {
  return n >= 0 && n < controlCount() ? controls_[static_cast<std::size_t>(n)].get() : nullptr;
}

pf::StaticText* ZazOperationsWindow::label(int n) const {
  return n >= 0 && n < labelCount() ? labels_[static_cast<std::size_t>(n)].get() : nullptr;
}

// Searches the controls made from rows; what a parameter canvas holds is not among them. An id
// without a control gives null.
pf::Window* ZazOperationsWindow::controlById(int controlId) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controlRows_[i]->controlId == controlId) return controls_[i].get();
  return nullptr;
}

// The pairs own nothing: the row pointers lead into the table and the windows belong to controls_.
std::vector<std::pair<const OperationRow*, pf::Window*>> ZazOperationsWindow::rowControls() const {
  std::vector<std::pair<const OperationRow*, pf::Window*>> rows;
  for (std::size_t i = 0; i < controls_.size(); ++i) rows.emplace_back(controlRows_[i], controls_[i].get());
  return rows;
}

// Entry ranges may hold codes for the image's size, so a size is needed even before an image is
// there; without a keeper it is 70 by 70.
pf::Size ZazOperationsWindow::sourceSize() const {
  image_keeper* k = source_->imageKeeper();
  return k ? pf::Size{k->width(), k->height()} : pf::Size{70, 70};
}

// be ------------------------------------------------------------------------------------------------------

void ZazOperationsWindow::be(const std::string& key) { be(key, operationWindowTable(), operationPackingTable()); }

// Turns the empty window into the dialog of one operation. The table and the packing table are
// referred to and not copied, so both must outlive the window.
void ZazOperationsWindow::be(const std::string& key, OperationRows table, const PackingTable& packing) {
  // The flag is set before the key is looked up, so even a key without rows uses up the one call.
  if (beCalled_) return;
  beCalled_ = true;
  table_ = table;
  packing_ = &packing;
  const std::vector<std::size_t> walk = operationWalk(key, table_);
  // A key without rows still gives a visible window with the key in its title. built_ stays false,
  // and Apply then says that there is no such operation.
  if (walk.empty()) {
    title_ = "Vorn K5 " + key;
    setTitle(title_);
    placeWindow(this);
    show();
    return;
  }
  built_ = true;
  setKind(key);
  // The walk runs backwards, so its last element is the operation's first row, with the title.
  const OperationRow& first = table_[walk.back()];
  setWinTitle(first.text ? first.text : "");

  // y is the top of the next row and grows downwards. For "brightness" it is 60 at the start, 120
  // after the space and 160 after the slider; the 40 added at the end makes 200.
  int y = 60;
  int width = size().width;
  bool previewsHidden = false;
  for (std::size_t i : walk) buildRow(table_[i], y, width, previewsHidden);

  // How far the right edge moved. From a width of 515, "_DIO" needs 488 + 95 = 583, so the parts
  // on the right move by 68. "_ROT" gives 420 and so -95; with the previews hidden the buttons
  // take back 75 of that and move by only -20, Apply from 340 to 320.
  int m = width - size().width;
  if (m != 0) {
    for (image_view_canvas* preview : {destination_.get(), source_.get()}) {
      preview->move({preview->position().x + m, preview->position().y});
      preview->doAction("realizeLocation");
    }
    if (previewsHidden) m += 75;
    for (pf::Window* w : std::initializer_list<pf::Window*>{progress_.get(), apply_.get(), test_.get()})
      w->move({w->position().x + m, w->position().y});
  }
  y += 40;
  // The height can grow but not shrink. Placing and showing come afterwards, when the size is
  // final.
  resize({width, std::max(y, size().height)});
  placeWindow(this);
  show();
}

// Adds the control alone; buildRow adds the row to controlRows_ shortly after. Until then the
// lists differ in length, so nothing may go through the pairs in between.
pf::Window* ZazOperationsWindow::addControl(std::unique_ptr<pf::Window> control) {
  pf::Window* w = control.get();
  controls_.push_back(std::move(control));
  return w;
}

// Makes what one row asks for at height y and moves y on for the next row. A control gets its
// start value from the settings before it is watched. width and previewsHidden are changed by
// canvas rows, and be uses them after the walk.
void ZazOperationsWindow::buildRow(const OperationRow& row, int& y, int& width, bool& previewsHidden) {
  pf::Canvas* c = client_.get();
  if (row.label) {
    // The label is made before y moves on, so it stands on the line of its control.
    labels_.push_back(std::make_unique<pf::StaticText>(row.controlId + 200, c, pf::Rect{10, y, 136, 32}, row.label));
    labels_.back()->enableNotification();
  }
  if (auto space = spaceOf(row)) {
    y += *space;
    return;
  }
  const int id = row.controlId;
  const std::string text = row.text ? row.text : "";
  pf::Window* made = nullptr;
  if (kindIs(row, "CHEC")) {
    auto box = std::make_unique<pf::CheckBox>(id, c, pf::Rect{160, y, 254, 32}, text);
    box->select(settingNumber(row) != 0);
    made = addControl(std::move(box));
    y += 40;
  } else if (kindIs(row, "RADI")) {
    auto button = std::make_unique<pf::RadioButton>(id, c, pf::Rect{160, y, 254, 32}, text, kRadioGroup);
    button->select(settingNumber(row) != 0);
    made = addControl(std::move(button));
    y += 40;
  } else if (isEntryRow(row)) {
    // An "ENT2" field stands at the right and leaves y alone. The walk is backwards, so it is made
    // before the "ENTR" row above it in the table, which then takes the left place on the same
    // line and moves y on.
    const bool second = kindIs(row, "ENT2");
    auto field = std::make_unique<pf::EntryField>(id, c, pf::Rect{second ? 265 : 160, y, 100, 26});
    correctEFs({field.get()});
    const std::optional<std::string> stored = settingText(row);
    const pf::Size image = sourceSize();
    // The size goes along because a range may name the image's width or height as its upper bound.
    field->setText(entryStartText(row, stored ? &*stored : nullptr, image.width, image.height));
    made = addControl(std::move(field));
    focusHandler_->watch(*made);
    if (!second) y += 40;
  } else if (kindIs(row, "SLID")) {
    const int ticks = sliderTickCount(row);
    auto slider = std::make_unique<pf::Slider>(id, c, pf::Rect{160, y, 254, 32}, ticks);
    for (auto [tick, length] : sliderMarks(row)) slider->setTickLength(tick, length);
    slider->setArmTick(sliderStartTick(settingNumber(row), ticks));
    made = addControl(std::move(slider));
    y += 40;
  } else if (kindIs(row, "COMB")) {
    // As wide as its widest item and 50 pixels more; the rectangle holds the drop-down part below
    // the line.
    const std::vector<std::string> items = listItems(row.range);
    auto box = std::make_unique<pf::ComboBox>(id, c, pf::Rect{160, y - 90, widestText(items) + 50, 120});
    for (const std::string& item : items) box->addItem(item);
    const long chosen = settingNumber(row);
    // A stored index outside the list falls back to the first item; an empty list gets no
    // selection.
    if (!items.empty()) box->select(chosen > 0 && chosen < static_cast<long>(items.size()) ? static_cast<int>(chosen) : 0);
    made = addControl(std::move(box));
    y += 40;
  } else if (kindIs(row, "SPIN")) {
    const std::vector<std::string> items = listItems(row.range);
    auto spin = std::make_unique<pf::SpinButton>(id, c, pf::Rect{160, y, widestText(items) + 50, 32});
    spin->setTexts(items);
    if (auto stored = settingText(row)) spin->setText(*stored);
    made = addControl(std::move(spin));
    y += 40;
  } else if (isCanvasRow(row)) {
    // A canvas row adds nothing to controls_, so onEdit and controlStates do not see it.
    const pf::Size size = parameterCanvasSize(row);
    if (auto& maker = parameterCanvasMaker()) {
      canvas_ = maker(row.kind, *c, *this);
      if (canvas_) {
        canvas_->window().move({0, y + 15});
        canvas_->window().enableNotification();
      }
    }
    y += size.height;
    if (kindIs(row, "_DIO") || kindIs(row, "_DIR")) {
      // The previews stay visible beside these canvases, and the 95 pixels are their column.
      width = std::max(width, size.width + 95);
    } else {
      // The previews are hidden here, so their 95 pixels are given up as far as the canvas allows:
      // 515 becomes 420, which is wider than any of these canvases.
      width = std::max(width - 95, size.width);
      destination_->hide();
      source_->hide();
      previewsHidden = true;
    }
  }
  // Rows that made no control, such as "WIND" and the canvases, end here and get no entry in
  // controlRows_.
  if (!made) return;
  controlRows_.push_back(&row);
  // Watched only now, so that putting in the control's own start value is not taken for an edit of
  // it.
  editHandler_->watch(*made);
  made->enableNotification();
}

// Values, validation and buttons ------------------------------------------------------------------------

void ZazOperationsWindow::storeValue(const OperationRow& row, pf::Window& control) {
  if (!_options || !row.settingKey) return;
  const char* key = row.settingKey;
  if (auto* box = dynamic_cast<pf::CheckBox*>(&control))
    _options->setInt(key, box->isSelected() ? 1 : 0);
  else if (auto* button = dynamic_cast<pf::RadioButton*>(&control))
    _options->setInt(key, button->isSelected() ? 1 : 0);
  else if (auto* slider = dynamic_cast<pf::Slider*>(&control))
    _options->setInt(key, slider->armTick());
  else if (auto* combo = dynamic_cast<pf::ComboBox*>(&control))
    _options->setInt(key, combo->selectedIndex());
  else if (auto* spin = dynamic_cast<pf::SpinButton*>(&control))
    _options->set(key, spin->text());
  else if (auto* field = dynamic_cast<pf::EntryField*>(&control))
    _options->set(key, field->text());
}

// Unlike onEdit, this stores the entry fields too, with the text they hold at the moment.
void ZazOperationsWindow::saveSettings() {
  for (auto [row, control] : rowControls()) storeValue(*row, *control);
}

// Stores every control but the entry fields and not just the changed one: selecting one radio
// button also changes the others of its group.
bool ZazOperationsWindow::onEdit() {
  if (controls_.empty()) return false;
  // Entry fields are stored when they lose the focus, validated.
  for (auto [row, control] : rowControls())
    if (!isEntryRow(*row)) storeValue(*row, *control);
  return true;
}

bool ZazOperationsWindow::onGotFocus() { return false; }

bool ZazOperationsWindow::onLostFocus(pf::Window& control) {
  if (controls_.empty()) return false;
  for (auto [row, w] : rowControls()) {
    if (w != &control || !isEntryRow(*row)) continue;
    auto* field = dynamic_cast<pf::EntryField*>(w);
    if (!field) continue;
    // A range is what the text is checked against; a field without one is stored as it was typed.
    if (row->range) {
      const pf::Size image = sourceSize();
      // If setText raises "changed", onEdit passes over entry fields, so the corrected text is
      // stored once, below.
      field->setText(validatedEntryText(*row, field->text(), image.width, image.height));
    }
    if (_options && row->settingKey) _options->set(row->settingKey, field->text());
  }
  return true;
}

bool ZazOperationsWindow::onCommand(int commandId) {
  // Button ids are the window's own id plus an offset, so the id is subtracted from the low 16
  // bits of the command. Any other command gives false.
  switch ((commandId & 0xffff) - id()) {
    case kDone:
      // The values are stored before close, after which the window, set to delete itself, should
      // not be touched.
      saveSettings();
      close();
      return true;
    case kTest:
      onTest();
      return true;
    case kApply:
      onApply();
      return true;
    default:
      return false;
  }
}

// Apply ---------------------------------------------------------------------------------------------------

ControlStates ZazOperationsWindow::controlStates() const {
  // Keyed by control id, the form in which packedFields takes the values. Each control fills
  // either the number or the text, by the same choice as in storeValue.
  ControlStates states;
  for (auto [row, control] : rowControls()) {
    ControlState& s = states[row->controlId];
    if (auto* box = dynamic_cast<pf::CheckBox*>(control))
      s.number = box->isSelected() ? 1 : 0;
    else if (auto* button = dynamic_cast<pf::RadioButton*>(control))
      s.number = button->isSelected() ? 1 : 0;
    else if (auto* slider = dynamic_cast<pf::Slider*>(control))
      s.number = slider->armTick();
    else if (auto* combo = dynamic_cast<pf::ComboBox*>(control))
      s.number = combo->selectedIndex();
    else if (auto* spin = dynamic_cast<pf::SpinButton*>(control))
      s.text = spin->text();
    else if (auto* field = dynamic_cast<pf::EntryField*>(control))
      s.text = field->text();
  }
  return states;
}

void ZazOperationsWindow::say(const std::string& text) const {
  if (_forsoka) _forsoka->message(text);
}

// Lets go of the image user of the last Apply. The pointer is cleared at the end, so a second call
// does nothing.
void ZazOperationsWindow::retireUser() {
  if (!user_) return;
  // The preview must not keep a user that may be gone before it next shows a picture.
  if (destination_ && destination_->imageUser() == user_) destination_->setImageUser(nullptr);
  image_user::closeByOwner(user_);
  user_ = nullptr;
}

// Gives the previews the current editor's image, or leaves them as they are if there is none.
void ZazOperationsWindow::bindPreviews() {
  image_keeper* from = source_->imageKeeper();
  image_keeper* to = destination_->imageKeeper();
  // A keeper for which isQZ holds counts as no image. Both previews have to be in that state, so
  // once bound they keep their images on a later Apply, even if another editor is current by then.
  if (!from || !to || !from->isQZ() || !to->isQZ()) return;
  EditorLink* editor = _master ? _master->currentEditorWindow() : nullptr;
  image_view_canvas* canvas = editor ? image_view_canvas::fromLink(editor->canvas()) : nullptr;
  image_keeper* target = canvas ? canvas->boundKeeper() : nullptr;
  if (!target || target->isQZ()) return;
  // If the canvas has a mask float, that is the target and not the whole image; its alpha is
  // brought up to date before the copy is taken.
  if (canvas->maskFloatImageKeeper()) {
    canvas->doAction("updateMaskFloatAlpha");
    target = canvas->maskFloatImageKeeper();
  }
  // The copy shares the target's planes until one of them changes.
  auto* copy = new image_keeper;
  // After a failure nothing else refers to the copy, so it is deleted here, and the previews keep
  // what they had.
  if (!copy->clone(*target, true, true)) {
    delete copy;
    say(title_ + ": not enough memory for a copy of the image; nothing was applied.");
    return;
  }
  // The source gets the copy and the destination the editor's own keeper, so the operation has the
  // image as it was at binding to read from.
  source_->setImageKeeper(copy, 0);
  destination_->setImageKeeper(target, 0);
  source_->showImage(1);
  destination_->showImage(1);
}

// Binds, packs and performs, in that order: the test for real images has to see what bindPreviews
// has just set. The result is 0 whatever happened; failures are told through say.
int ZazOperationsWindow::onApply() {
  // The parameter canvases do the work of the kinds that have one on their own images; their hidden
  // previews bind nothing and run nothing.
  if (built_ && !hasCanvasRow(kind_, table_)) {
    bindPreviews();
    writeFields(block_, packedFields(kind_, controlStates(), *packing_));
    image_keeper* from = source_->imageKeeper();
    image_keeper* to = destination_->imageKeeper();
    const bool real = from && to && !from->isQZ() && !to->isQZ();
    if (real) {
      // user_ has room for one user, so the previous one is retired before the new one takes its
      // place.
      retireUser();
      user_ = new image_user;
      user_->setThreads(threads_);
      // The engine name stands in the setting column of the "WIND" row and may differ from the
      // key: "negate" and "inverse" both run "Negate".
      const OperationRow& first = table_[findOperationRow(kind_, table_)];
      const std::string_view bytes(block_.data(), block_.size());
      user_->perform(first.settingKey ? first.settingKey : "", source_.get(), destination_.get(),
                     ArgumentBlock::fromBytes(bytes));
    } else if ((!from || from->isQZ()) && (!to || to->isQZ())) {
      say(title_ + ": no editor window shows an image to apply it to; nothing was applied.");
    } else {
      say(title_ + ": only one of the previews shows an image; nothing was applied.");
    }
  }
  // This and the block above exclude each other through built_, so an unknown operation gives just
  // this message.
  if (!built_) say(title_ + ": no operation of that name; nothing was applied.");
  if (canvas_) canvas_->doAction("perform");
  return 0;
}

// Opening -------------------------------------------------------------------------------------------------

ZazOperationsWindow* openOperationsWindow(const std::string& key, int id) {
  auto* w = new ZazOperationsWindow(id, _master_owner, ZazOperationsWindow::defaultFramingSpec(),
                                    ZazOperationsWindow::defaultTitle());
  w->enableNotification();
  w->initializePart();
  w->setAutoDelete(true);
  w->be(key);
  setActiveWindow(w);
  return w;
}

// Registers the opener with the shell, which can then open a dialog by key alone; the id is left
// to its default. The opener returns 0 whether or not the key has rows.
void installOperationsWindow() {
  installParameterCanvases();
  shellServices().openOperationsWindow = [](const std::string& key) {
    openOperationsWindow(key);
    return 0;
  };
  installOperationsWindowScripting();
}

}  // namespace k5
