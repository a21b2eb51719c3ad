/*
 * Shows the rows of the status board in a list that fills the window. A change arrives through one
 * of the row methods, passes to gathered_, and reaches the list control through listRows_.
 * afterChange sees to it that gathered changes are shown, once by a posted pass and then by a
 * timer. init and uninit form a pair that joins the window to the board and the main window and
 * takes it out again.
 */
#include "shell/control_window.h"

#include "shell/main_window_k5.h"
#include "shell/window_utils.h"
#include "platform/ui/app.h"

namespace k5 {

// Both controls get the same area; init hides the text control, so the list is the one seen.
ZazControlCanvas::ZazControlCanvas(int id, pf::Window* parent, const pf::Rect& rect) : pf::Canvas(id, parent, rect) {
  pf::Rect area{0, 0, 327, 170};
  mle_ = std::make_unique<pf::MultiLineEdit>(32778, this, area);
  list_ = std::make_unique<pf::ListBox>(32777, this, area);
  list_->setFont({"System VIO", 8});
  mle_->setFont({"System VIO", 8});
  mle_->setReadOnly(true);
}

ZazControlCanvas::~ZazControlCanvas() {
  list_.reset();
  mle_.reset();
}

pf::Rect ZazControlWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 385, 338, 181}; }

ZazControlWindow::ZazControlWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  canvas_ = std::make_unique<ZazControlCanvas>(32776, this, pf::Rect{30, 312, 327, 170});
  setClient(canvas_.get());
}

ZazControlWindow::~ZazControlWindow() {
  // uninit works on the canvas and must run before it goes. The test spares a window whose
  // initializePart was never called.
  if (initialized_) uninit();
  canvas_.reset();
}

void ZazControlWindow::initializePart() { init(); }

void ZazControlWindow::init() {
  initialized_ = true;
  if (iPart) iPart->setControlWindow(this);
  move({0, 120});
  placeWindow(this);
  show();
  if (_forsoka) _forsoka->setControlWindow(this);
  canvas_->mleControl()->hide();
  // Both fill the client as it came out after showing.
  pf::Size area = canvas_->size();
  canvas_->listControl()->setRect({0, 0, area.width, area.height});
  canvas_->mleControl()->setRect({0, 0, area.width, area.height});
  rememberWidget(canvas_.get(), canvas_->mleControl(), "WWH", nullptr);
  rememberWidget(canvas_.get(), canvas_->listControl(), "WWH", nullptr);
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  canvas_->addHandler(resize_.get());
  // Lays the widgets out once by hand for the size the canvas already has.
  doAction("resize");
}

// The board is told first, so that it no longer holds this window while the rest is undone.
void ZazControlWindow::uninit() {
  initialized_ = false;
  if (_forsoka) _forsoka->setControlWindow(nullptr);
  if (iPart) iPart->setControlWindow(nullptr);
  canvas_->removeHandler(resize_.get());
  forgetWidgets(canvas_.get());
}

void ZazControlWindow::doAction(const std::string& action) {
  if (action == "resize") repositionWidgets(canvas_.get(), this);
}

// The board's changes reach the list gathered: what one event changes shows right after it, and a
// busy board is shown every tenth of a second.
void ZazControlWindow::clearRows() {
  // Read before the change, because the change itself may open a gathering.
  const bool was = gathered_.gathering();
  gathered_.clearRows();
  afterChange(was);
}
void ZazControlWindow::addRow(const std::string& text) {
  const bool was = gathered_.gathering();
  gathered_.addRow(text);
  afterChange(was);
}
void ZazControlWindow::setRow(int row, const std::string& text) {
  const bool was = gathered_.gathering();
  gathered_.setRow(row, text);
  afterChange(was);
}
void ZazControlWindow::removeRow(int row) {
  const bool was = gathered_.gathering();
  gathered_.removeRow(row);
  afterChange(was);
}

void ZazControlWindow::removeRows(const std::vector<int>& rows) {
  const bool was = gathered_.gathering();
  gathered_.removeRows(rows);
  afterChange(was);
}

// Three changes in one event: the first finds no gathering and posts a pass, the second and third
// find one and return, and the pass flushes them together.
void ZazControlWindow::afterChange(bool wasGathering) {
  if (!gatherTimer_) gatherTimer_ = std::make_unique<pf::Timer>(100, [this] { gathered_.tick(); });
  // The change that opened a gathering showed at once; the rest of its event shows right after it.
  if (wasGathering || *flushPosted_) return;
  *flushPosted_ = true;
  // Held weakly: if the window has gone before the pass runs, lock gives null and this is not
  // used.
  std::weak_ptr<bool> alive = flushPosted_;
  pf::post([this, alive] {
    auto flag = alive.lock();
    if (!flag) return;
    *flag = false;
    gathered_.flush();
  });
}

void ZazControlWindow::ListRows::clearRows() { window.canvas_->listControl()->clear(); }
void ZazControlWindow::ListRows::addRow(const std::string& text) { window.canvas_->listControl()->addItem(text); }
void ZazControlWindow::ListRows::setRow(int row, const std::string& text) {
  window.canvas_->listControl()->setItemText(row, text);
}
void ZazControlWindow::ListRows::removeRow(int row) { window.canvas_->listControl()->removeItem(row); }
void ZazControlWindow::ListRows::removeRows(const std::vector<int>& rows) { window.canvas_->listControl()->removeRows(rows); }

}  // namespace k5
