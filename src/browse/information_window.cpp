/*
 * Lays out a window of six labelled values beside a small image preview, and fills both from an
 * image handed to it. The constructor puts placeholders in the values; setImageKeeper replaces
 * them, gives the preview its own copy of the image and shows the frame. Row order ties the layout
 * table, the value list and the texts together. Closing is posted and checks a flag that the
 * destructor clears.
 */
#include "browse/information_window.h"

#include "browse/info_texts.h"
#include "shell/window_utils.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// y and height add up to the screen height less 30: 1080 gives y 745, and 745 + 305 = 1050.
pf::Rect ZazInformationWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 335, 540, 305}; }

ZazInformationWindow::ZazInformationWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  pf::Window* c = client_.get();
  group_ = std::make_unique<pf::GroupBox>(id, c, pf::Rect{14, 52, 510, 210}, "File");
  group_->setFont(kFont);
  // Rows stand in the order of values_, which value() and setImageKeeper index by position. Label
  // offsets do not follow that order: "Physical:" is the last row but has offset 2.
  const struct {
    int labelOffset;
    const char* label;
    int y, valueWidth;
    const char* placeholder;
  } rows[] = {
      {1, "Name:", 222, 250, "Name"},          {3, "Format:", 192, 250, "Format"},
      {4, "Creator Tag:", 161, 250, "Creator"}, {5, "Dimensions:", 130, 350, "Dimensions"},
      {6, "Path:", 99, 350, "Path"},            {2, "Physical:", 68, 350, "Physical"},
  };
  // Value ids run on from the labels' in row order: with id 5100, Name's value is 5107 and
  // Physical's 5112, just below the button's 5113.
  int valueOffset = 7;
  for (const auto& r : rows) {
    labels_.push_back(std::make_unique<pf::StaticText>(id + r.labelOffset, c, pf::Rect{19, r.y, 97, 22}, r.label));
    labels_.back()->setAlignment(pf::Align::Right);
    labels_.back()->setFont(kFont);
    values_.push_back(std::make_unique<pf::StaticText>(id + valueOffset++, c, pf::Rect{121, r.y, r.valueWidth, 22}, r.placeholder));
    values_.back()->setAlignment(pf::Align::Left);
    values_.back()->setTextColour({0, 0, 128});
    values_.back()->setFont(kFont);
  }
  dismiss_ = std::make_unique<pf::PushButton>(id + 13, c, pf::Rect{446, 14, 73, 26}, "Dismiss");
  dismiss_->setFont(kFont);
  outline_ = std::make_unique<pf::OutlineBox>(id + 14, c, pf::Rect{439, 167, 84, 84});
  // Centred in the outline with a margin of 7 on each side: 439 + 7 = 446, 167 + 7 = 174 and 84 -
  // 14 = 70.
  preview_ = std::make_unique<image_view_canvas>(id + 15, c, c, pf::Rect{446, 174, 70, 70});
  preview_->setIs7070(1);
  preview_->setIsReadOnly(1);
  init();
}

ZazInformationWindow::~ZazInformationWindow() {
  *alive_ = false;
  // The canvas lets its copy go, which ends the copy unless someone else holds it.
  preview_.reset();
}

void ZazInformationWindow::init() { placeWindow(this); }

void ZazInformationWindow::initializePart() {
  preview_->initializePart();
  dismiss_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") requestClose();
  });
  dismiss_->enableNotification();
}

// A null keeper leaves the preview and texts as they were, but the window is still shown.
void ZazInformationWindow::setImageKeeper(const image_keeper* keeper) {
  if (keeper) {
    auto* copy = new image_keeper;
    copy->clone(*keeper, true, true);
    InformationTexts t = informationTexts(*keeper);
    preview_->setImageKeeper(copy, 0);
    preview_->showImage(1);
    // Must keep the order of the constructor's rows and have an entry for each, since the loop
    // runs over values_.size().
    const std::string* texts[] = {&t.name, &t.format, &t.creator, &t.dimensions, &t.path, &t.physical};
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i]->setText(*texts[i]);
  }
  show();
}

// The group box shares the frame's id, so that id finds the group. The client canvas is not
// searched, and an unknown id gives null.
pf::Window* ZazInformationWindow::control(int id) {
  for (auto* list : {&labels_, &values_})
    for (auto& w : *list)
      if (w->id() == id) return w.get();
  for (pf::Window* w : {static_cast<pf::Window*>(group_.get()), static_cast<pf::Window*>(dismiss_.get()),
                        static_cast<pf::Window*>(outline_.get()), static_cast<pf::Window*>(preview_.get())})
    if (w->id() == id) return w;
  return nullptr;
}

void ZazInformationWindow::requestClose() {
  // Holding the flag weakly keeps a waiting close from prolonging its life; the window is touched
  // only if the flag still exists and is true.
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

}  // namespace k5
