/*
 * Runs a two-list window: a folder is scanned into the source list, chosen rows are added to or
 * subtracted from the target list, and OK passes the target list to the owner. Button clicks,
 * frame moves and the folder picker's replies arrive as names in doAction, which does the work or
 * calls a helper. The last folder and the picker are shared by all these windows. The constructor
 * builds and shows the window, initializePart connects it, and setAdderOwner names the receiver.
 */
#include "browse/selective_add.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "browse/selective_add_lists.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"
#include "database/directory.h"
#include "platform/ui/app.h"
#include "platform/ui/canvas.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
// init restores the window's place under this key and the "moved" action saves it under the same
// one; the two must agree.
const char* const kWindowName = "selectiveAddWindow";

constexpr auto kPickerKind = ZazDirectoryDialog::OwnerKind::SelectiveAdd;

// Returns the shared slot itself, not a copy of the pointer, so "pfClosed" can empty it by
// assignment.
ZazDirectoryDialog*& sharedPicker() { return ZazDirectoryDialog::shared(kPickerKind); }

// The busy pointer over the window while one of its list actions runs.
class Busy {
 public:
  explicit Busy(pf::Frame* frame) : frame_(frame) {
    if (frame_) busyWindow(frame_);
  }
  ~Busy() {
    if (frame_) unbusyWindow(frame_);
  }
  // A copy would end the busy state a second time for one start.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  pf::Frame* frame_;
};

}  // namespace

std::string adderTargetName(AdderOwner::Kind kind) {
  switch (kind) {
    case AdderOwner::Kind::VirtualIconView: return "Virtual Icon View";
    case AdderOwner::Kind::ImageChooser: return "Image Chooser";
    case AdderOwner::Kind::Slideshow: return "Slideshow";
  }
  return {};
}

// Members are destroyed in reverse order, so the client canvas, declared first, outlives the
// controls placed on it.
struct ZazIconViewVirtualAdd::Controls {
  std::unique_ptr<pf::Canvas> client;
  std::unique_ptr<pf::GroupBox> sourceBox, targetBox;
  std::unique_ptr<pf::StaticText> sourceLabel, targetLabel;
  std::unique_ptr<pf::EntryField> folder;
  std::unique_ptr<pf::PushButton> scan, selectAll, unselect, add, sub, clear, remove, ok, dismiss, picker;
  std::unique_ptr<pf::ListBox> source, target;
  std::vector<std::pair<pf::Window*, int>> connections;  // in the order they were attached
};

std::string& ZazIconViewVirtualAdd::lastFolder() {
  static std::string folder;
  return folder;
}

ZazDirectoryDialog* ZazIconViewVirtualAdd::openPicker() { return sharedPicker(); }

// The vertical position plus the height of 509 ends 30 short of the screen height: on a screen
// 1080 high, 541 + 509 = 1050.
pf::Rect ZazIconViewVirtualAdd::defaultFramingSpec() { return pf::Rect{30, pf::screenSize().height - 539, 566, 509}; }

ZazIconViewVirtualAdd::ZazIconViewVirtualAdd(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title), controls_(std::make_unique<Controls>()) {
  Controls& c = *controls_;
  c.client = std::make_unique<pf::Canvas>(kClientId, this);
  c.client->setBackground(kClientColour);
  setClient(c.client.get());
  setFont(kFont);
  pf::Window* w = c.client.get();
  using pf::PushButton;
  using pf::Rect;
  // The group boxes first: they lie under the controls they frame.
  c.sourceBox = std::make_unique<pf::GroupBox>(8900, w, Rect{13, 267, 528, 195}, "Source");
  c.targetBox = std::make_unique<pf::GroupBox>(8901, w, Rect{13, 54, 528, 161}, "Target");
  c.sourceLabel = std::make_unique<pf::StaticText>(8902, w, Rect{25, 370, 65, 26}, "Files:");
  c.targetLabel = std::make_unique<pf::StaticText>(8903, w, Rect{25, 156, 65, 26}, "Files:");
  c.folder = std::make_unique<pf::EntryField>(8904, w, Rect{97, 413, 200, 21});
  c.scan = std::make_unique<PushButton>(8905, w, Rect{305, 409, 75, 26}, "Scan");
  c.source = std::make_unique<pf::ListBox>(8906, w, Rect{97, 290, 318, 106}, pf::ListBox::Selection::Extended);
  c.selectAll = std::make_unique<PushButton>(8907, w, Rect{424, 370, 103, 26}, "Select All");
  c.unselect = std::make_unique<PushButton>(8908, w, Rect{424, 338, 103, 28}, "Unselect");
  c.add = std::make_unique<PushButton>(8910, w, Rect{217, 222, 120, 26}, "Add");
  c.sub = std::make_unique<PushButton>(8911, w, Rect{341, 222, 90, 26}, "Sub");
  c.target = std::make_unique<pf::ListBox>(8912, w, Rect{97, 76, 318, 106}, pf::ListBox::Selection::Extended);
  c.clear = std::make_unique<PushButton>(8913, w, Rect{424, 154, 100, 26}, "Clear");
  c.remove = std::make_unique<PushButton>(8914, w, Rect{424, 124, 100, 26}, "Remove");
  c.ok = std::make_unique<PushButton>(8915, w, Rect{13, 13, 47, 26}, "OK");
  c.dismiss = std::make_unique<PushButton>(8916, w, Rect{439, 13, 104, 26}, "Dismiss");
  c.picker = std::make_unique<PushButton>(8917, w, Rect{38, 409, 55, 26}, "P/F");
  // The picker's button is the one control the Tab key passes over.
  c.picker->setTabStop(false);
  c.folder->setLimit(kFolderLimit);
  // No control has the id 8909, so control() returns null there and the loop must test for it.
  for (int i = 8900; i <= 8917; ++i)
    if (pf::Window* control = this->control(i)) control->setFont(kFont);
  // Plain shortcuts into controls_, which keeps ownership. They are set before init(), which
  // already uses folder_.
  folder_ = c.folder.get();
  source_ = c.source.get();
  target_ = c.target.get();
  targetBox_ = c.targetBox.get();
  init();
}

// uninit() comes first, so the owner gets its closing report while the lists and fields still
// exist.
ZazIconViewVirtualAdd::~ZazIconViewVirtualAdd() {
  uninit();
  // The connections go before the controls they are attached to.
  for (auto [window, token] : controls_->connections) window->detach(token);
  controls_->connections.clear();
}

pf::Window* ZazIconViewVirtualAdd::control(int id) {
  Controls& c = *controls_;
  pf::Window* all[] = {c.sourceBox.get(), c.targetBox.get(), c.sourceLabel.get(), c.targetLabel.get(), c.folder.get(),
                       c.scan.get(),      c.source.get(),    c.selectAll.get(),   c.unselect.get(),    c.add.get(),
                       c.sub.get(),       c.target.get(),    c.clear.get(),       c.remove.get(),      c.ok.get(),
                       c.dismiss.get(),   c.picker.get()};
  for (pf::Window* w : all)
    if (w && w->id() == id) return w;
  return nullptr;
}

// The cast yields null both for an unknown id and for a control of another type, so either throws:
// 8905 returns the Scan button, while 8904, the entry field, throws.
pf::PushButton& ZazIconViewVirtualAdd::button(int id) {
  auto* b = dynamic_cast<pf::PushButton*>(control(id));
  if (!b) throw std::out_of_range("no push button " + std::to_string(id));
  return *b;
}

// Call it once per window: a second call would attach a second set of handlers, and one click
// would then act twice.
void ZazIconViewVirtualAdd::initializePart() { makeConnections(); }

void ZazIconViewVirtualAdd::makeConnections() {
  Controls& c = *controls_;
  // Keeps each token with its window, so that the destructor can detach every handler; these
  // capture this.
  auto onClick = [this](pf::Window& w, std::function<void()> fn) {
    int token = w.attach([fn = std::move(fn)](pf::Window&, const std::string& event) {
      if (event == "clicked") fn();
    });
    controls_->connections.emplace_back(&w, token);
  };
  // Captures only the pointer to the name, so the text must outlive the connection, as the
  // literals below do.
  auto act = [this](const char* name) { return [this, name] { doAction(name); }; };
  // Two handlers share this button, the list first and the close second. In the other order
  // uninit() could already have cleared the owner, and handOver() would pass on nothing.
  onClick(*c.ok, act("OK"));
  onClick(*c.ok, [this] { close(); });
  onClick(*c.dismiss, [this] { close(); });
  onClick(*c.selectAll, act("sourceSelectAll"));
  onClick(*c.unselect, act("sourceUnselectAll"));
  onClick(*c.clear, act("targetClear"));
  onClick(*c.remove, act("targetRemove"));
  onClick(*c.add, act("add"));
  onClick(*c.sub, act("sub"));
  onClick(*c.scan, act("sourcePath"));
  int moved = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  c.connections.emplace_back(this, moved);
  onClick(*c.picker, act("p/f"));
  enableNotification();
  for (pf::PushButton* b : {c.ok.get(), c.dismiss.get(), c.selectAll.get(), c.unselect.get(), c.clear.get(),
                            c.remove.get(), c.add.get(), c.sub.get(), c.scan.get(), c.picker.get()})
    b->enableNotification();
}

// Runs inside the constructor, before any handler is attached.
void ZazIconViewVirtualAdd::init() {
  correctEFs({folder_});
  moveSizeWindow(this, kWindowName);
  placeWindow(this);
  show();
  // Until setAdderOwner is called, closing the window reports to no one.
  owner_ = nullptr;
}

void ZazIconViewVirtualAdd::uninit() {
  // A picker opened from any adder closes with this one, telling no one.
  if (sharedPicker() && sharedPicker()->owner(kPickerKind)) ZazDirectoryDialog::dropShared(kPickerKind);
  if (AdderOwner* owner = owner_) {
    // Cleared before the call, so a call back into this window finds no owner and the closing is
    // reported once.
    owner_ = nullptr;
    owner->adderExiting(std::nullopt);
  }
}

// The kind only picks the label; the results go through the owner pointer whatever the kind.
void ZazIconViewVirtualAdd::setAdderOwner(AdderOwner* owner, AdderOwner::Kind kind) {
  owner_ = owner;
  kind_ = kind;
  targetBox_->setText(adderTargetName(kind));
}

std::vector<std::string> ZazIconViewVirtualAdd::targets() const { return target_->items(); }

void ZazIconViewVirtualAdd::scan() {
  // Names in listing order, handed to the list whole (not copied) in one step.
  ZazDirectory listing(folder_->text(), ZazDirectory::kFiles, false);
  // Only the source list is refilled. The target keeps what was added from earlier folders, which
  // is how one list gathers paths from several.
  source_->setItems(listing.takeNames());
}

void ZazIconViewVirtualAdd::handOver() {
  // owner_ itself stays set, so the close that follows OK still sends its own report, without a
  // list.
  AdderOwner* owner = owner_;
  if (!owner) return;
  std::vector<std::string> list;
  {
    // The inner block ends the busy pointer before the owner is called; at the end of the function
    // it would touch the window after that call.
    Busy busy(this);
    list = target_->items();
  }
  // The owner forgets this window on the call: nothing of the window is touched afterwards.
  owner->adderExiting(std::move(list));
}

void ZazIconViewVirtualAdd::openPickerHere() {
  std::string typed = folder_->text();
  // An empty field leaves the remembered folder alone, so the picker opens at the last one used.
  if (!typed.empty()) lastFolder() = typed;
  ZazDirectoryDialog::openShared(kPickerKind, this, lastFolder());
}

int ZazIconViewVirtualAdd::doAction(const std::string& name) {
  if (name == "sourcePath") {
    Busy busy(this);
    scan();
  } else if (name == "sourceSelectAll") {
    source_->selectAll();
  } else if (name == "sourceUnselectAll") {
    source_->deselectAll();
  } else if (name == "add") {
    Busy busy(this);
    // Nothing is compared with the target, so adding the same row twice lists its text twice.
    target_->addItems(addedTexts(source_->items(), source_->selectedRows()));
  } else if (name == "sub") {
    Busy busy(this);
    // The selection is read from the source list, not the target. With target a, b, a and one
    // selected a, row 0 goes and b, a remain; a second Sub takes the other a.
    target_->removeRows(subtractedRows(target_->items(), source_->items(), source_->selectedRows()));
  } else if (name == "targetClear") {
    // Only the selection is dropped; entries leave the target through "targetRemove" or "sub".
    target_->deselectAll();
  } else if (name == "targetRemove") {
    Busy busy(this);
    std::vector<int> selected = target_->selectedRows();
    // When every row is selected the list is emptied in one step. An empty list also matches, 0
    // against 0, and clearing it changes nothing.
    if (static_cast<int>(selected.size()) == target_->count())
      target_->clear();
    else
      target_->removeRows(selected);
  } else if (name == "OK") {
    // Hands over the list without closing; the button's second handler does that.
    handOver();
  } else if (name == "p/f") {
    openPickerHere();
  } else if (name == "pfOK") {
    // Remembered for the next picker as well as shown in the field. The source list stays as it is
    // until "sourcePath" scans the folder.
    lastFolder() = ZazDirectoryDialog::directory();
    folder_->setText(lastFolder());
  } else if (name == "pfClosed") {
    // Without this the slot would still point at the closed picker, and uninit() would use it.
    sharedPicker() = nullptr;
  } else if (name == "moved") {
    rememberWindowPosition(this, kWindowName);
  }
  return 0;
}

// The owner is set after construction because init() resets it. The returned pointer holds until
// the owner receives adderExiting without a list, which the window sends while being destroyed.
ZazIconViewVirtualAdd* openSelectiveAdd(AdderOwner& owner, AdderOwner::Kind kind) {
  auto* adder = new ZazIconViewVirtualAdd(ZazIconViewVirtualAdd::defaultId(), _master_owner,
                                          ZazIconViewVirtualAdd::defaultFramingSpec(),
                                          ZazIconViewVirtualAdd::defaultTitle());
  adder->setAutoDelete(true);
  adder->initializePart();
  adder->setAdderOwner(&owner, kind);
  return adder;
}

}  // namespace k5
