/*
 * Builds a search form over the connected database and ties it to jobs_, which runs the searches.
 * A button press arrives as a command id, becomes an action name and goes to jobs_, whose
 * callbacks collect the form's input, bring counters and buttons up to date, and open a result
 * list in a browser. Input is copied out of the controls beforehand, so the match itself touches
 * no window. The constructor ends with init; initializePart is a separate call that adds the item
 * box's notifications.
 */
#include "browse/comprehensive_search_window.h"

#include <shared_mutex>

#include "browse/browse_links.h"
#include "core/paths.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "database/database.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// The y position follows the screen's height: at 1080 it is 557, and 557 + 493 = 1050 leaves 30,
// the same as the x offset.
pf::Rect ZazComprehensiveSearch::defaultFramingSpec() { return {30, pf::screenSize().height - 523, 740, 493}; }

// The first two job callbacks use controls that the constructor body has yet to build, so no job
// may start before it is done.
ZazComprehensiveSearch::ZazComprehensiveSearch(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title),
      jobs_({[this] { return prepareSearch(); }, [this] { showSides(); },
             [](std::unique_ptr<ZazFileList> copy) { openAdvancedBrowser(std::move(copy)); }}) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  pf::Window* c = client_.get();
  attributesGroup_ = std::make_unique<pf::GroupBox>(id, c, pf::Rect{11, 83, 711, 181}, "Attributes");
  patternGroup_ = std::make_unique<pf::GroupBox>(id + 1, c, pf::Rect{11, 377, 711, 67}, "Path/Name Pattern");
  descriptionGroup_ = std::make_unique<pf::GroupBox>(id + 2, c, pf::Rect{11, 270, 711, 102}, "Description and Advanced Items");
  outline_ = std::make_unique<pf::OutlineBox>(id + 5, c, pf::Rect{16, 89, 698, 154});
  viewport_ = std::make_unique<pf::Viewport>(id + 3, c, pf::Rect{17, 90, 696, 152}, id + 4);
  expression_ = std::make_unique<pf::EntryField>(id + 6, c, pf::Rect{22, 396, 638, 22});
  expression_->setLimit(256);
  f14_ = std::make_unique<pf::CheckBox>(id + 7, c, pf::Rect{667, 396, 51, 22}, "F14");
  description_ = std::make_unique<pf::EntryField>(id + 8, c, pf::Rect{22, 323, 690, 22});
  description_->setLimit(120);
  items_ = std::make_unique<pf::ComboBox>(id + 9, c, pf::Rect{22, 157, 154, 154});
  value1_ = std::make_unique<pf::EntryField>(id + 10, c, pf::Rect{212, 289, 214, 22});
  value1_->setLimit(250);
  value2_ = std::make_unique<pf::EntryField>(id + 13, c, pf::Rect{468, 289, 214, 22});
  value2_->setLimit(250);
  const struct {
    int offset;
    const char* text;
    pf::Rect rect;
  } texts[] = {
      {37, "=", {177, 289, 32, 22}},    {36, "...", {438, 289, 17, 22}}, {16, "Files:", {44, 20, 68, 22}},
      {17, "---", {119, 20, 60, 22}},   {29, "Files:", {485, 20, 67, 22}}, {28, "---", {560, 20, 60, 22}},
  };
  // The counters are plain pointers to controls that texts_ owns. They stay valid while the vector
  // grows, since growth moves the unique_ptr and not the control.
  for (const auto& t : texts) {
    texts_.push_back(std::make_unique<pf::StaticText>(id + t.offset, c, t.rect, t.text));
    if (t.offset == 17) leftCounter_ = texts_.back().get();
    if (t.offset == 28) rightCounter_ = texts_.back().get();
  }
  // The table's order must be kept: showSides pairs buttons_[i] with kSearchButtonSpecs[i], and
  // init uses a SearchButton value as the index.
  for (const SearchButtonSpec& b : kSearchButtonSpecs)
    buttons_.push_back(std::make_unique<pf::PushButton>(b.id, c, b.rect, b.text));
  for (pf::Window* w : {static_cast<pf::Window*>(attributesGroup_.get()), static_cast<pf::Window*>(patternGroup_.get()),
                        static_cast<pf::Window*>(descriptionGroup_.get()), static_cast<pf::Window*>(expression_.get()),
                        static_cast<pf::Window*>(f14_.get()), static_cast<pf::Window*>(description_.get()),
                        static_cast<pf::Window*>(items_.get()), static_cast<pf::Window*>(value1_.get()),
                        static_cast<pf::Window*>(value2_.get())})
    w->setFont(kFont);
  for (auto& t : texts_) t->setFont(kFont);
  for (auto& b : buttons_) b->setFont(kFont);
  init();
}

ZazComprehensiveSearch::~ZazComprehensiveSearch() { uninit(); }

void ZazComprehensiveSearch::init() {
  iAdvanced_.reset();
  f14_->select(true);
  _LatchedComprehensiveSearch = this;
  correctEFs({expression_.get(), description_.get(), value1_.get(), value2_.get()});
  commands_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  client_->addHandler(commands_.get());
  buttons_[static_cast<std::size_t>(SearchButton::Dif)]->setText("Dif");
  showSides();
  placeWindow(this);
  refresh();
  show();
  // The item box lists the column names; the columns do not take part in a search.
  if (ZazDatabase* db = connectedDatabase()) iAdvanced_ = loadSearchColumns(fullName(db->folder(), "asearch.txt"));
  // Without a database, or when no columns could be loaded, the item box gets no entries.
  if (iAdvanced_)
    for (const SearchColumn& col : iAdvanced_->columns) items_->addItem(col.name);
}

void ZazComprehensiveSearch::uninit() {
  // A later window may have taken the latch over, so only its current holder clears it. This must
  // run no later than this class's own destructor: once destruction reaches the base, the
  // dynamic_cast in latched() no longer matches.
  if (latched() == this) _LatchedComprehensiveSearch = nullptr;
  if (commands_) client_->removeHandler(commands_.get());
  // The boxes are children of the viewport's canvas, so they go while the viewport still exists.
  boxes_.clear();
}

void ZazComprehensiveSearch::initializePart() {
  items_->attach([this](pf::Window&, const std::string& event) {
    if (event == "selectionChanged") doAction("itemChanged");
  });
  items_->enableNotification();
}

bool ZazComprehensiveSearch::onCommand(int id) {
  const char* action = searchActionOf(id);
  if (!action) return false;
  doAction(action);
  return true;
}

ZazComprehensiveSearch* ZazComprehensiveSearch::latched() {
  return dynamic_cast<ZazComprehensiveSearch*>(_LatchedComprehensiveSearch);
}

void ZazComprehensiveSearch::doAction(const std::string& name) {
  if (name == "refresh") refresh();
  else jobs_.doAction(name);
}

void ZazComprehensiveSearch::cancelJobs() {
  jobs_.cancel();
  showSides();
}

// Collects the form's input and returns the match as a function that owns its copies of it. The
// function is empty when there is no database or no object set could be made from the boxes.
ComprehensiveSearchJobs::Search ZazComprehensiveSearch::prepareSearch() {
  ZazDatabase* db = connectedDatabase();
  if (!db) return {};
  std::vector<AttributeBox> boxes;
  for (const auto& box : boxes_) {
    pf::CheckBox::Mark m = box->mark();
    boxes.push_back({box->text(), m == pf::CheckBox::Mark::Indeterminate ? BoxState::Indeterminate
                                  : m == pf::CheckBox::Mark::Checked     ? BoxState::Checked
                                                                         : BoxState::Cleared});
  }
  f14 = f14_->isSelected() ? 1 : 0;
  // The bit sets are copied here, where the attribute editor changes them; the match runs on the
  // worker and takes the catalogue's lock itself.
  std::string status;
  std::optional<std::vector<std::uint8_t>> allowed = allowedObjects(*db, boxes, &status);
  // Only a missing set stops the search; one that is present but empty still goes on to the match.
  if (!allowed) {
    if (_forsoka) _forsoka->message(status);
    return {};
  }
  return [expression = expression_->text(), description = description_->text(), allowed = std::move(*allowed)] {
    // The gate is taken before the database is looked up again and held until the match returns,
    // so no exclusive holder can get in between. The second lookup is needed because the database
    // may have been disconnected since the input was collected; the result is then null.
    std::shared_lock<std::shared_mutex> gate(databaseGate());
    ZazDatabase* now = connectedDatabase();
    return now ? searchList(*now, expression, description, allowed) : nullptr;
  };
}

void ZazComprehensiveSearch::showSides() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setEnabled(jobs_.enabled(kSearchButtonSpecs[i].button));
  leftCounter_->setText(jobs_.leftCounter());
  rightCounter_->setText(jobs_.rightCounter());
  if (jobs_.busy())
    busyWindow(this);
  else
    unbusyWindow(this);
}

// Keeps one check box for each attribute name. Every mark goes back to Indeterminate, so a refresh
// drops what the user had chosen.
void ZazComprehensiveSearch::refresh() {
  // Without a database the boxes stay as they are: the attribute editor may ask after a disconnect.
  ZazDatabase* db = connectedDatabase();
  if (!db) return;
  std::vector<std::string> names = db->bits().getAttributeList();
  // The view inside the viewport's frame, so that a canvas that fits needs no scroll bars.
  pf::Size view = viewport_->fullViewSize();
  BoxLayout layout = attributeBoxLayout(static_cast<int>(names.size()), view.width, view.height);
  // Boxes are reused only when the count is unchanged. With 10 boxes and 12 names all 10 are
  // destroyed; each pass of the loop then finds i equal to boxes_.size() and appends one, with ids
  // from 100 to 111.
  if (names.size() != boxes_.size()) boxes_.clear();
  viewport_->setCanvasSize(layout.canvas);
  pf::Canvas& canvas = viewport_->canvas();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i < boxes_.size()) {
      boxes_[i]->setRect(layout.boxes[i]);
    } else {
      boxes_.push_back(std::make_unique<pf::CheckBox>(100 + static_cast<int>(i), &canvas, layout.boxes[i], names[i], true));
      boxes_.back()->setFont(kFont);
      boxes_.back()->show();
    }
    boxes_[i]->setMark(pf::CheckBox::Mark::Indeterminate);
    boxes_[i]->setText(names[i]);
  }
  viewport_->scrollToTop();
}

// Takes the control's full id, not its offset from the window's. The attribute check boxes and the
// client canvas are not searched.
pf::Window* ZazComprehensiveSearch::control(int id) {
  for (pf::Window* w : {static_cast<pf::Window*>(attributesGroup_.get()), static_cast<pf::Window*>(patternGroup_.get()),
                        static_cast<pf::Window*>(descriptionGroup_.get()), static_cast<pf::Window*>(viewport_.get()),
                        static_cast<pf::Window*>(outline_.get()), static_cast<pf::Window*>(expression_.get()),
                        static_cast<pf::Window*>(f14_.get()), static_cast<pf::Window*>(description_.get()),
                        static_cast<pf::Window*>(items_.get()), static_cast<pf::Window*>(value1_.get()),
                        static_cast<pf::Window*>(value2_.get())})
    if (w->id() == id) return w;
  for (auto& t : texts_)
    if (t->id() == id) return t.get();
  for (auto& b : buttons_)
    if (b->id() == id) return b.get();
  return nullptr;
}

}  // namespace k5
