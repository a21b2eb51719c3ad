#include "options/welcome_window.h"

#include "core/master.h"
#include "core/options.h"
#include "core/ticker.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"

namespace k5 {

namespace {

const std::array<ZazWelcomeWindowK5::Button, 5> kButtons = {{
    {1, {598, 183}, 5111, "editorWindow"},
    {2, {598, 144}, 5112, "newWindow"},
    {3, {598, 105}, 5113, "iconViewDirectory"},
    // No main-window action is called "help": the button opens the help's contents.
    {4, {598, 66}, 5114, "helpContents"},
    {5, {598, 27}, 5110, "quit"},
}};

constexpr int kButtonSide = 38;
constexpr int kPictureId = 6005;

}  // namespace

const std::array<ZazWelcomeWindowK5::Button, 5>& ZazWelcomeWindowK5::buttons() { return kButtons; }

pf::Rect ZazWelcomeWindowK5::defaultFramingSpec() {
  return {22, pf::screenSize().height - 293, kSize.width, kSize.height};
}

ZazWelcomeWindowK5::ZazWelcomeWindowK5(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title,
                                       const pf::Rect& over)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  client_->setBackground(kBackground);
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    const Button& b = kButtons[i];
    buttons_[i] = std::make_unique<pf::GraphicButton>(id + b.offset, client_.get(),
                                                      pf::Rect{b.at.x, b.at.y, kButtonSide, kButtonSide},
                                                      pf::Bitmap::resource(b.bitmap));
  }
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  setAutoDelete(true);
  // The buttons' own commands end here; their connections do the work.
  commandHandler_ = std::make_unique<pf::CommandHandler>([id](int command) { return command > id && command <= id + 5; });
  addHandler(commandHandler_.get());
  // A button's action may run an event loop of its own (a file dialog): the window must outlive the
  // button's handler, so a close asked for meanwhile only hides it, and the handler closes it after.
  setCloseCallback([this] {
    if (!inButton_) return true;
    hide();
    return false;
  });
  init(over);
}

ZazWelcomeWindowK5::~ZazWelcomeWindowK5() {
  *alive_ = false;
  uninit();
  removeHandler(commandHandler_.get());
  for (auto& b : buttons_) b.reset();
  client_.reset();
}

void ZazWelcomeWindowK5::init(const pf::Rect& over) {
  move(centredIn(over, size()));
  countdown_ = WelcomeCountdown(_options ? _options->getLong("dismissWelcomeTime") : 0);
  // Without its picture the window opens with an empty area in its place.
  picture_ = std::make_unique<pf::BitmapControl>(id() + 20, client_.get(), pf::Rect{3, 27, 594, 194},
                                                 pf::Bitmap::resource(kPictureId));
  show();
  // The main window is shown after this one, once it is made, and would cover it: the welcome comes
  // to the front again as soon as the event loop runs.
  std::shared_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (*alive && isVisible()) raise();
  });
}

void ZazWelcomeWindowK5::uninit() {
  picture_.reset();
  if (handle_) {
    if (_welcome_window == handle_) _welcome_window = nullptr;
    if (_ticker) _ticker->unregisterMe(handle_);
    handle_->window_ = nullptr;
    handle_ = nullptr;
  }
}

void ZazWelcomeWindowK5::initializePart() {
  enableNotification();
  client_->enableNotification();
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    pf::GraphicButton& b = *buttons_[i];
    b.enableNotification();
    const Button* button = &kButtons[i];
    b.attach([this, button](pf::Window&, const std::string& event) {
      if (event == "clicked") clicked(*button);
    });
  }
  notify("ZazWelcomeWindowK5::readyId");
}

void ZazWelcomeWindowK5::clicked(const Button& b) {
  // The action may delete what holds this window (its handle); the window itself closes after.
  inButton_ = true;
  std::shared_ptr<bool> alive = alive_;
  if (std::string(b.action) != "quit") _welcome_window = nullptr;
  if (b.offset == 1) notify("openGraphicPushButtonButtonClickEvent");
  if (b.offset == 2) notify("newGraphicPushButtonButtonClickEvent");
  if (b.offset == 5) notify("quitGraphicPushButtonButtonClickEvent");
  if (_master) _master->doAction(b.action);
  if (!*alive) return;
  inButton_ = false;
  postClose();
}

void ZazWelcomeWindowK5::postClose() {
  std::shared_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (*alive) close();
  });
}

void ZazWelcomeWindowK5::onIntuitick() {
  if (countdown_.tick()) postClose();
}

WelcomeHandle::WelcomeHandle(ZazWelcomeWindowK5* window) : window_(window) {
  if (window_) window_->handle_ = this;
}

WelcomeHandle::~WelcomeHandle() {
  if (_ticker) _ticker->unregisterMe(this);
  if (_welcome_window == this) _welcome_window = nullptr;
  ZazWelcomeWindowK5* w = window_;
  if (!w) return;
  w->handle_ = nullptr;
  window_ = nullptr;
  if (w->inButton_)
    w->hide();  // its button's handler closes it once it has run
  else
    delete w;
}

void WelcomeHandle::onIntuitick() {
  if (window_) window_->onIntuitick();
}

std::unique_ptr<WelcomeLink> makeWelcomeWindow() {
  pf::Window* owner = iPart ? static_cast<pf::Window*>(iPart->clientCanvas()) : nullptr;
  pf::Rect over = iPart ? iPart->clientRectFor(iPart->rect()) : pf::Rect{0, 0, pf::screenSize().width, pf::screenSize().height};
  auto* w = new ZazWelcomeWindowK5(ZazWelcomeWindowK5::kDefaultId, owner, ZazWelcomeWindowK5::defaultFramingSpec(),
                                   ZazWelcomeWindowK5::defaultTitle(), over);
  auto handle = std::make_unique<WelcomeHandle>(w);
  w->enableNotification();
  w->initializePart();
  return handle;
}

}  // namespace k5
