/*
 * Runs the options window, from the six panels it creates to their saving and its own closing.
 * Button commands arrive in onCommand and become the named actions of doAction, which steps
 * through the panels or stores them. Empty panel pointers mark the state between storing and
 * closing, and the shared alive_ flag lets a close already posted notice that the window is gone.
 */
#include "options/options_window.h"

#include "platform/os/loop.h"
#include "platform/ui/app.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

ZazOptionsWindow* _optionsWindow = nullptr;

pf::Rect ZazOptionsWindow::defaultFramingSpec() { return {14, pf::screenSize().height - 531, 527, 407}; }

ZazOptionsWindow::ZazOptionsWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  client_->setBackground(ZazOptionsPanel::kBackground);
  setClient(client_.get());
  // onCommand tells the buttons apart by these ids: the window's own id saves, id + 1 steps on.
  save_ = std::make_unique<pf::PushButton>(id, client_.get(), pf::Rect{6, 8, 115, 26}, "Save Changes");
  next_ = std::make_unique<pf::PushButton>(id + 1, client_.get(), pf::Rect{407, 8, 103, 22}, "Next >>");
  setFont({"WarpSans Bold", 9});
  init();
}

// The flag is cleared first, so a posted close does nothing from here on. The panels and buttons
// go before client_, the canvas they were created on.
ZazOptionsWindow::~ZazOptionsWindow() {
  *alive_ = false;
  uninit();
  save_.reset();
  next_.reset();
  client_.reset();
}

void ZazOptionsWindow::init() {
  current_ = nullptr;
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  addHandler(commandHandler_.get());

  // Every panel reads the store now, also those the user never looks at.
  const pf::Rect at{0, 40, ZazOptionsPanel::kSize.width, ZazOptionsPanel::kSize.height};
  pf::Canvas* c = client_.get();
  int wid = id();
  panels_[0] = std::make_unique<ZazOptionsCanvasGeneral>(wid, c, c, at);
  panels_[1] = std::make_unique<ZazOptionsCanvasGeneral2>(wid, c, c, at);
  panels_[2] = std::make_unique<ZazOptionsCanvasHelp>(wid, c, c, at);
  panels_[3] = std::make_unique<ZazOptionsCanvasImportExport>(wid, c, c, at);
  panels_[4] = std::make_unique<ZazOptionsCanvasDatabase>(wid, c, c, at);
  panels_[5] = std::make_unique<ZazOptionsCanvasUndo>(wid, c, c, at);
  for (auto& p : panels_) p->initializePart();

  // With current_ still null this shows panel 0 by the same path as a click.
  doAction("nextPanel");
  placeWindow(this);
  // The position is read after placeWindow and kept; only the size changes, to the frame that
  // encloses kClientSize.
  pf::Rect r = rect();
  pf::Size size = frameSizeFor(kClientSize);
  setRect({r.x, r.y, size.width, size.height});
  next_->move({386, 8});
  show();
  _optionsWindow = this;
}

void ZazOptionsWindow::uninit() {
  if (_optionsWindow == this) _optionsWindow = nullptr;
  current_ = nullptr;
  for (auto& p : panels_) p.reset();
  if (commandHandler_) removeHandler(commandHandler_.get());
  commandHandler_.reset();
}

void ZazOptionsWindow::initializePart() {
  enableNotification();
  client_->enableNotification();
  save_->enableNotification();
  next_->enableNotification();
  notify("ZazOptionsWindow::readyId");
}

bool ZazOptionsWindow::onCommand(int command) {
  if (command == id()) doAction("OK");
  if (command == id() + 1) doAction("nextPanel");
  return true;
}

ZazOptionsPanel* ZazOptionsWindow::panel(int index) const {
  return index >= 0 && index < kPanelCount ? panels_[static_cast<std::size_t>(index)].get() : nullptr;
}

int ZazOptionsWindow::doAction(const std::string& name) {
  if (name == "nextPanel") {
    int at = -1;
    for (int i = 0; i < kPanelCount; ++i)
      if (current_ && panels_[static_cast<std::size_t>(i)].get() == current_) at = i;
    // Starting from -1 the next index is 0, and from the last panel, 5, it wraps to 0 again.
    ZazOptionsPanel* next = panel((at + 1) % kPanelCount);
    if (!next) return 0;  // stored already: the window is about to close
    if (current_) current_->hide();
    current_ = next;
    current_->show();
  } else if (name == "OK") {
    if (!panels_[0]) return 0;  // a second click queued before the close
    // Cleared before the panels are deleted, so it never points to a deleted one.
    current_ = nullptr;
    for (auto& p : panels_) {
      p->doAction("getValues");
      p.reset();
    }
    // The close is posted because this runs inside the save button's command, and closing deletes
    // the window with that button. The copied pointer keeps the flag readable after the window has
    // gone.
    std::shared_ptr<bool> alive = alive_;
    pf::post([this, alive] {
      if (*alive) close();
    });
  }
  return 0;
}

// The window deletes itself on closing, and its destructor resets _optionsWindow, which allows the
// next one to open.
void openOptionsWindow(int id) {
  if (_optionsWindow) return;
  auto* w = new ZazOptionsWindow(id, _master_owner, ZazOptionsWindow::defaultFramingSpec(),
                                 ZazOptionsWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
}

}  // namespace k5
