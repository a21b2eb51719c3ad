/*
 * Shows the transferer's queue as list lines and carries out or drops the selected ones. Perform
 * starts a walk on a worker thread, and its outcomes come back through drain(), which a timer
 * calls each frame and a posted call once more at the end. drain() takes finished entries out of
 * the queue and the list, moves the bar and spaces out the saves. rowIds_ ties each list row to
 * its queue entry, so the two must change together. While walk_ is set a walk is in progress, and
 * no second one or Skip can start.
 */
#include "database/windows/transfer_window.h"

#include <algorithm>
#include <unordered_set>

#include "core/status.h"
#include "shell/window_utils.h"
#include "database/deleter.h"
#include "database/windows/delete_window.h"
#include "platform/os/threads.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFrameFont{"WarpSans Bold", 9};
const pf::FontSpec kListFont{"System VIO", 6};
constexpr int kFrameMs = 16;
// The least time between two saves while a walk runs; its end saves without waiting.
constexpr int kSaveMs = 500;

}  // namespace

pf::Rect ZazTransferWindow::defaultFramingSpec() { return pf::Rect{30, pf::screenSize().height - 238, 509, 208}; }

ZazTransferWindow::ZazTransferWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFrameFont);
  pf::Window* c = client_.get();
  list_ = std::make_unique<pf::ListBox>(11100, c, pf::Rect{8, 41, 485, 127}, pf::ListBox::Selection::Extended);
  list_->setFont(kListFont);
  perform_ = std::make_unique<pf::PushButton>(11101, c, pf::Rect{8, 7, 102, 26}, "Perform");
  options_ = std::make_unique<pf::PushButton>(11102, c, pf::Rect{337, 7, 87, 26}, "Options");
  options_->setEnabled(false);
  skip_ = std::make_unique<pf::PushButton>(11103, c, pf::Rect{430, 7, 62, 26}, "Skip");
  bar_ = std::make_unique<ZazProgressBar>(11104, c, pf::Rect{118, 7, 211, 26});
  // A new bar is drawn full and takes 0 as no change: it is shown empty by way of 1.
  bar_->setPercent(1);
  bar_->setPercent(0);
  for (pf::Window* w : {static_cast<pf::Window*>(perform_.get()), static_cast<pf::Window*>(options_.get()),
                        static_cast<pf::Window*>(skip_.get())})
    w->setFont(kFrameFont);
  auto press = [this](const char* action) {
    return [this, action](pf::Window&, const std::string& event) {
      if (event == "clicked") doAction(action);
    };
  };
  perform_->attach(press("runStop"));
  options_->attach(press("options"));
  skip_->attach(press("skip"));
  for (pf::PushButton* b : {perform_.get(), options_.get(), skip_.get()}) b->enableNotification();
  // Comes last because init() hands this window to the transferer, and addListItem() needs list_
  // to exist.
  init();
}

ZazTransferWindow::~ZazTransferWindow() { uninit(); }

void ZazTransferWindow::init() {
  int y = 0;
  // The delete window's height becomes this frame's y, so the two stack instead of overlapping
  // when that one stands at 0.
  if (_deleter && _deleter->deleteWindow())
    if (auto* w = dynamic_cast<pf::Window*>(_deleter->deleteWindow())) y = w->size().height;
  // Far right: placing pulls the frame back inside the screen, so it sits at the right edge.
  move(pf::Point{1999, y});
  placeWindow(this);
  if (_transferer) _transferer->setTransferWindow(this);
}

// Runs in the destructor's body, while the list and bar that drain() updates still exist. Clearing
// the cell behind alive_ first makes an end-of-walk call still waiting in the loop do nothing.
void ZazTransferWindow::uninit() {
  *alive_ = nullptr;
  if (walk_) {
    // Closing or quitting stops the walk; what it finished so far leaves the queues.
    walk_->stop();
    drain();
    walk_.reset();
  }
  timer_.reset();
  // The last drain() may have removed entries without saving them, if the walk was not finished
  // and the interval had not passed.
  if (unsaved_ && _transferer) _transferer->saveSoon();
  transfererWindowGone(this);
}

void ZazTransferWindow::addListItem(const std::string& text, std::uint64_t id) {
  list_->addItem(text);
  rowIds_.push_back(id);
}

int ZazTransferWindow::doAction(const std::string& name) {
  if (name == "runStop") {
    // After a stop walk_ stays set until drain() sees the end, so another press in between only
    // repeats the stop.
    if (walk_)
      walk_->stop();
    else
      startWalk(TransferWalk::Action::Perform);
  } else if (name == "perform") {
    if (!walk_) startWalk(TransferWalk::Action::Perform);
  } else if (name == "skip") {
    if (!walk_) startWalk(TransferWalk::Action::Skip);
  }
  return 0;
}

void ZazTransferWindow::startWalk(TransferWalk::Action action) {
  if (!_transferer) return;
  std::vector<int> rows = list_->selectedRows();
  if (rows.empty()) return;
  std::vector<std::uint64_t> ids;
  ids.reserve(rows.size());
  // Rows are turned into entry ids here because row numbers shift as lines leave the list, while
  // ids stay valid.
  for (int row : rows) ids.push_back(rowIds_[static_cast<std::size_t>(row)]);
  toldNotPerformed_ = false;
  if (action == TransferWalk::Action::Skip) {
    // Skip touches no file: done at once, and saved as one change.
    _transferer->remove(ids);
    removeRows(ids);
    return;
  }
  // The lines' entries are made on the worker from a copy of the queues: making thousands of them
  // here would stall the window as Perform is pressed.
  auto queues = _transferer->queues();
  // The sizes are read on the worker (thousands of files would stall the window); until they are
  // known the bar stands at 0.
  auto total = std::make_shared<std::atomic<std::int64_t>>(-1);
  total_ = total;
  totalBytes_ = 0;
  doneBytes_ = 0;
  bar_->setPercent(0);
  walk_ = std::make_unique<WalkRunner<WalkOutcome>>();
  perform_->setText("Stop");
  skip_->setEnabled(false);
  lastSave_ = std::chrono::steady_clock::now();
  timer_ = std::make_unique<pf::Timer>(kFrameMs, [this] { drain(); });
  // The worker's function holds only copies and shared pointers, nothing of the window, so it
  // touches no controls.
  walk_->start("k5 batched walk", [queues, ids = std::move(ids), action, total](const std::atomic<bool>& stop,
                                                                                 const WalkRunner<WalkOutcome>::Sink& sink) {
    TransferWalk walk(action, queues->entries(ids));
    total->store(walk.totalBytes());
    walk.run(stop, sink);
  }, [alive = alive_] {
    pf::post([alive] {
      if (*alive) (*alive)->drain();
    });
  });
}

void ZazTransferWindow::drain() {
  // The timer and the end-of-walk call both come here, so one may arrive after the other has
  // already finished the walk.
  if (!walk_) return;
  std::deque<WalkOutcome> outcomes;
  bool finished = walk_->take(outcomes);
  std::vector<std::uint64_t> done;
  for (const WalkOutcome& o : outcomes) {
    if (o.done) done.push_back(o.id);
    doneBytes_ += o.bytes;
    // Recognised by the wording of the walk's message, so changing that text would bring back one
    // message per line instead of one per walk.
    bool notPerformed = !o.done && o.message.find("is not performed") != std::string::npos;
    if (notPerformed) {
      if (!toldNotPerformed_ && _forsoka) _forsoka->message("Accept, Delete and Reject lines are not performed; Skip removes them.");
      toldNotPerformed_ = true;
    } else if (!o.message.empty() && _forsoka) {
      _forsoka->message(o.message);
    }
  }
  if (!done.empty()) {
    if (_transferer) _transferer->remove(done, false);
    removeRows(done);
    unsaved_ = true;
  }
  if (total_ && total_->load() >= 0) totalBytes_ = total_->load();
  // With 300 of 1200 bytes done the bar shows 25. The cap holds it at 100 if more bytes are
  // reported than were measured, and a total of 0 skips the division.
  if (totalBytes_ > 0)
    bar_->setPercent(static_cast<int>(std::min<std::int64_t>(100, doneBytes_ * 100 / totalBytes_)));
  else if (finished)
    bar_->setPercent(100);
  auto now = std::chrono::steady_clock::now();
  // The timer keeps calling even without new outcomes, so a batch removed 100 ms after the last
  // save is written at about 500 ms, together with those that followed it.
  if (unsaved_ && _transferer && (finished || now - lastSave_ >= std::chrono::milliseconds(kSaveMs))) {
    _transferer->saveSoon();
    unsaved_ = false;
    lastSave_ = now;
  }
  // Last, since it destroys walk_; the final outcomes have been handled by now.
  if (finished) finishWalk();
}

void ZazTransferWindow::finishWalk() {
  walk_.reset();
  timer_.reset();
  perform_->setText("Perform");
  skip_->setEnabled(true);
}

// With rowIds_ 5, 8, 9 and id 8 gone, row 1 is removed and 5, 9 remain. The row numbers all refer
// to the list before removal, so they must go in a single call.
void ZazTransferWindow::removeRows(const std::vector<std::uint64_t>& ids) {
  std::unordered_set<std::uint64_t> gone(ids.begin(), ids.end());
  std::vector<int> rows;
  std::vector<std::uint64_t> keptIds;
  for (std::size_t row = 0; row < rowIds_.size(); ++row) {
    if (gone.count(rowIds_[row]))
      rows.push_back(static_cast<int>(row));
    else
      keptIds.push_back(rowIds_[row]);
  }
  // One step however many go; the lines that stay keep their selection.
  list_->removeRows(rows);
  rowIds_ = std::move(keptIds);
}

}  // namespace k5

namespace k5 {

// Sets the functions that create each queue's window; they return null where there is no window
// system. Auto-delete leaves the new window to free itself, so the returned pointer does not own
// it.
void installBatchWindows() {
  transferer::windowMaker() = [](transferer&) -> TransferWindowLink* {
    if (!pf::hasWindowSystem()) return nullptr;
    auto* w = new ZazTransferWindow(ZazTransferWindow::defaultId(), nullptr, ZazTransferWindow::defaultFramingSpec(),
                                    ZazTransferWindow::defaultTitle());
    w->setAutoDelete(true);
    w->show();
    return w;
  };
  deleter::windowMaker() = [](deleter&) -> DeleteWindowLink* {
    if (!pf::hasWindowSystem()) return nullptr;
    auto* w = new ZazDeleteWindow(ZazDeleteWindow::defaultId(), nullptr, ZazDeleteWindow::defaultFramingSpec(),
                                  ZazDeleteWindow::defaultTitle());
    w->setAutoDelete(true);
    w->show();
    return w;
  };
}

}  // namespace k5
