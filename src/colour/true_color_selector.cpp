/*
 * Puts the colour selector window together and ties its controls to a ColourSelectorModel. Input
 * runs from the controls and the field's mouse handler into the model; the view methods further
 * down carry values back to the sliders, entries, sample, checks and buttons. The field is painted
 * from the model's picture, with the marker's pixels laid over it. Opening has a fixed order:
 * construct, register as the open selector, initializePart, then hand over the image. uninit
 * undoes the ties once, whether the window closes or is destroyed first.
 */
#include "colour/true_color_selector.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "colour/named_colours.h"
#include "core/options.h"
#include "platform/ui/app.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

using Component = ColourSelectorModel::Component;
using Check = ColourSelectorModel::Check;

// The one open selector, or null. openColourSelector refuses a second while this is set, and
// uninit clears it.
true_color_selector* theSelector = nullptr;

constexpr pf::Colour kPaleGrey{212, 208, 200};
constexpr pf::Colour kSliderGrounds[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr pf::Colour kSliderMarks[3] = {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}};
// Red on the top row, then green, then blue, right of the field and above the port.
constexpr int kRowY[3] = {272, 236, 200};
constexpr const char* kCheckTexts[3] = {"Copy", "Swap", "Spread"};
constexpr pf::Rect kCheckRects[3] = {{490, 86, 74, 27}, {490, 58, 79, 27}, {490, 30, 89, 27}};

}  // namespace

// On a screen 1080 high, y is 583 and y plus height is 922: the remaining 158 pixels are the same
// for every screen height.
pf::Rect true_color_selector::defaultFramingSpec() { return {24, pf::screenSize().height - 497, 656, 339}; }

true_color_selector::true_color_selector(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  client_->setBackground(kPaleGrey);
  fieldFrame_ = std::make_unique<pf::OutlineBox>(id + 21, client_.get(), pf::Rect{7, 40, 262, 262});
  // The field's picture starts white; it is all drawn by the paint hook (a background set here would
  // count as drawn already and keep the hook from its first paint).
  field_ = std::make_unique<pf::Canvas>(id, client_.get(), pf::Rect{10, 43, kFieldSide, kFieldSide});
  port_ = std::make_unique<ZazColorPort>(id + 1, client_.get(), client_.get(), pf::Rect{279, 5, 203, 192});
  for (int c = 0; c < 3; ++c) {
    // Entries and sliders take alternate ids: 15, 17, 19 and 16, 18, 20 above the window's own.
    entries_[c] = std::make_unique<pf::EntryField>(id + 15 + 2 * c, client_.get(), pf::Rect{279, kRowY[c] + 4, 47, 25}, "255");
    sliders_[c] = std::make_unique<pf::Slider>(id + 16 + 2 * c, client_.get(), pf::Rect{332, kRowY[c], 312, 33}, 256);
    sliders_[c]->setArmTick(255);
    sliders_[c]->setColours(kSliderGrounds[c], kSliderMarks[c]);
  }
  // The sample lies 3 pixels inside on each side (3 + 141 + 3 = 147), which leaves this grey
  // showing as its border.
  sampleFrame_ = std::make_unique<pf::Canvas>(id + 22, client_.get(), pf::Rect{490, 120, 147, 77});
  sampleFrame_->setBackground({128, 128, 128});
  sample_ = std::make_unique<pf::Canvas>(id + 23, sampleFrame_.get(), pf::Rect{3, 3, 141, 71});
  for (int c = 0; c < 3; ++c)
    checks_[c] = std::make_unique<pf::CheckBox>(id + 24 + c, client_.get(), kCheckRects[c], kCheckTexts[c]);
  done_ = std::make_unique<pf::PushButton>(id + 27, client_.get(), pf::Rect{10, 8, 81, 26}, "Done");
  accept_ = std::make_unique<pf::PushButton>(id + 29, client_.get(), pf::Rect{97, 8, 83, 26}, "Accept");
  apply_ = std::make_unique<pf::PushButton>(id + 28, client_.get(), pf::Rect{186, 8, 74, 26}, "Apply");
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  ColourSelectorModel::View& view = *this;
  // Made after the controls: it needs the port's model, and the view methods use the controls
  // without testing for null.
  model_ = std::make_unique<ColourSelectorModel>(view, port_->model(), this);
  init();
}

true_color_selector::~true_color_selector() {
  // The order matters: uninit still needs the model and the field, the controls' handlers call the
  // model and are silenced next, and only then does the model go, ahead of the controls it writes
  // to.
  uninit();
  for (pf::Window* w : connectedControls()) w->enableNotification(false);
  model_.reset();
}

// Shared by makeConnections and the destructor, so that the controls switched on are the ones
// switched off.
std::vector<pf::Window*> true_color_selector::connectedControls() const {
  std::vector<pf::Window*> out;
  for (int c = 0; c < 3; ++c) out.insert(out.end(), {entries_[c].get(), sliders_[c].get(), checks_[c].get()});
  out.insert(out.end(), {done_.get(), apply_.get(), accept_.get()});
  return out;
}

void true_color_selector::init() {
  field_->setPaintHook([this](const pf::Rect& area) { paintField(area); });
  mouseHandler_ = std::make_unique<pf::MouseHandler>([this](const pf::MouseEvent& e) {
    int x = e.at.x, y = e.at.y;
    if (e.kind == pf::MouseEvent::Kind::Move) model_->mouseAt(x, y);
    // Button 3 is the middle one here and button 2 the menu one.
    if (e.kind == pf::MouseEvent::Kind::Press) {
      if (e.button == 1) model_->selectAt(x, y);
      else if (e.button == 3) model_->middleAt(x, y);
      else if (e.button == 2) model_->menuAt(x, y);
    }
    return false;
  });
  field_->addHandler(mouseHandler_.get());
  model_->init();
  placeWindow(this);
  // Hidden before the window shows; they appear when the model calls showChecks.
  for (int c = 0; c < 3; ++c) checks_[c]->hide();
  show();
}

void true_color_selector::uninit() {
  // Both the close callback and the destructor come here; the second call must not take the model
  // down again.
  if (closed_) return;
  closed_ = true;
  // Only the registered selector may clear the entry; another window's registration stays.
  if (theSelector == this) setMasterColorWindow(nullptr);
  model_->uninit();
  // The field was given a bare pointer to the handler, so it has to let go before the handler is
  // freed.
  if (mouseHandler_) field_->removeHandler(mouseHandler_.get());
  mouseHandler_.reset();
  // The hook reads the model's picture and must be gone before the destructor frees the model.
  field_->setPaintHook({});
}

void true_color_selector::initializePart() {
  port_->initializePart();
  makeConnections();
  model_->makeConnections();
  enableNotification();
  // Sent last, because the handler that answers it with port_->modifiable() is attached in
  // makeConnections.
  notify(ColourSelectorModel::kReadyId);
}

void true_color_selector::makeConnections() {
  for (int c = 0; c < 3; ++c) {
    auto which = static_cast<Component>(c);
    entries_[c]->attach([this, which](pf::Window& w, const std::string& event) {
      if (event == "changed") model_->setComponent(which, leadingNumber(w.text()));
    });
    sliders_[c]->attach([this, which](pf::Window&, const std::string& event) {
      if (event == "changed") model_->setComponent(which, sliders_[which]->armTick());
      // Moving the arm only takes the cross away; the component is set on "changed".
      if (event == "armMoved") model_->removeCross();
    });
    checks_[c]->attach([this, c](pf::Window&, const std::string& event) {
      if (event == "selectionChanged") model_->checkSelected(static_cast<Check>(c), checks_[c]->isSelected());
    });
  }
  done_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") close();
  });
  accept_->attach([this](pf::Window&, const std::string& event) {
    if (event != "clicked") return;
    // Accept has to precede close, since the close callback runs uninit on the model.
    model_->accept();
    close();
  });
  apply_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") model_->accept();
  });
  attach([this](pf::Window&, const std::string& event) {
    if (event == ColourSelectorModel::kReadyId) port_->modifiable();
  });
  setCloseCallback([this] {
    uninit();
    return true;
  });
  for (pf::Window* w : connectedControls()) w->enableNotification();
}

void true_color_selector::setImageKeeper(ImageLink* image) {
  if (!closed_) model_->setImageKeeper(keeperOf(image));
}

// Keeps iPart, when there is one, in step with theSelector; null tells both that no selector is
// open.
void true_color_selector::setMasterColorWindow(true_color_selector* selector) {
  theSelector = selector;
  if (iPart) iPart->setColorWindow(selector);
}

true_color_selector* true_color_selector::openSelector() { return theSelector; }

// The field's paint copies its picture and draws the marker's step over it.
void true_color_selector::paintField(const pf::Rect& area) {
  pf::Canvas::Rows rows = field_->surfaceRows();
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  // The copy is limited to the asked area, the field and the surface actually there; an area
  // wholly outside leaves both loops with nothing to do.
  const int x1 = std::min({area.right(), kFieldSide, rows.width}), y1 = std::min({area.top(), kFieldSide, rows.height});
  const std::uint8_t* picture = model_->picture();
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* in = picture + kFieldRowBytes * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x0);
    auto* out = reinterpret_cast<std::uint32_t*>(rows.bottom + rows.step * y) + x0;
    static_assert(std::endian::native == std::endian::little);
    // Blue, green, red and the next pixel's blue read as one little-endian word are the surface's
    // pixel once the fourth byte is set; the last pixel of the picture has no next one.
    int x = x0;
    const bool lastRow = y == kFieldSide - 1;
    // Only on the last row, and only when the area reaches the right edge, does this loop stop one
    // pixel early; the byte-wise loop below then writes that pixel and otherwise does nothing.
    for (; x < x1 - (lastRow && x1 == kFieldSide ? 1 : 0); ++x, in += 3) {
      std::uint32_t word;
      // Pixels three bytes apart are not aligned for a word, hence the copy. Blue 10, green 20,
      // red 30 become 0xff1e140a, whatever the fourth byte held.
      std::memcpy(&word, in, 4);
      out[x - x0] = 0xff000000u | (word & 0x00ffffffu);
    }
    for (; x < x1; ++x, in += 3) out[x - x0] = 0xff000000u | std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
  }
  field_->refresh(area);
  // Runs after the copy, so the grey replaces picture pixels on the surface only and the model's
  // picture stays unmarked.
  model_->forEachMarkPixel([&](int x, int y, int grey) {
    if (x < area.x || x >= area.right() || y < area.y || y >= area.top() || x >= rows.width || y >= rows.height) return;
    unsigned char* p = rows.bottom + rows.step * y + 4 * x;
    p[0] = p[1] = p[2] = static_cast<unsigned char>(grey);
    p[3] = 255;
  });
}

// The model's view -------------------------------------------------------------------------------------

void true_color_selector::showComponent(Component which, int value) {
  // Both controls of a component are set together, whichever of them the value came from.
  sliders_[which]->setArmTick(value);
  entries_[which]->setText(std::to_string(value));
}

void true_color_selector::showSample(FieldColour c) { sample_->setBackground({c.red, c.green, c.blue}); }

void true_color_selector::showChecks(bool visible) {
  for (auto& box : checks_) box->show(visible);
}

void true_color_selector::showCheck(Check which, bool selected) { checks_[which]->select(selected); }

void true_color_selector::showAcceptApply(bool visible, bool enabled) {
  for (pf::PushButton* b : {accept_.get(), apply_.get()}) {
    b->show(visible);
    b->setEnabled(enabled);
  }
}

void true_color_selector::repaintField(const MarkArea& a) {
  // A default MarkArea ends at −1 and counts as empty. Corners are inclusive, so a cross at 50
  // spans 45 to 55 and needs a width of 11.
  if (a.x1 < a.x0 || a.y1 < a.y0) return;
  field_->invalidate({a.x0, a.y0, a.x1 - a.x0 + 1, a.y1 - a.y0 + 1});
}

// Opening -----------------------------------------------------------------------------------------------

true_color_selector* openColourSelector(const WindowRequest& request) {
  // A second request gets null and leaves the open selector as it is.
  if (true_color_selector::openSelector()) return nullptr;
  auto* w = new true_color_selector(request.id ? request.id : true_color_selector::defaultId(), _master_owner,
                                    true_color_selector::defaultFramingSpec(), true_color_selector::defaultTitle());
  true_color_selector::setMasterColorWindow(w);
  w->initializePart();
  // No caller has to free the window: the service below drops the returned pointer.
  w->setAutoDelete(true);
  CanvasLink* canvas = request.editor ? request.editor->canvas() : nullptr;
  // Without an editor, canvas or image the selector still opens, just with no image set.
  if (ImageLink* image = canvas ? canvas->imageKeeper() : nullptr) {
    w->setImageKeeper(image);
    image_keeper* k = keeperOf(image);
    // The pen number matters only for a keeper with raw8 data; without options it is 0.
    if (k && k->raw8()) w->setPenNumber(_options ? _options->getInt("pen") : 0);
  }
  return w;
}

void installColourSelector() {
  ShellServices& services = shellServices();
  services.windows["colorSelector"] = [](const WindowRequest& request) { openColourSelector(request); };
  services.makeColorManager = [] {
    auto* table = new ZazColorManager;
    _colors = table;
    return std::shared_ptr<void>(table, [](void* p) {
      auto* t = static_cast<ZazColorManager*>(p);
      // Cleared only if it still points at this table, so releasing an older table does not drop a
      // newer one.
      if (_colors == t) _colors = nullptr;
      delete t;
    });
  };
}

}  // namespace k5
