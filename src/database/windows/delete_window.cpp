/*
 * Lists the paths queued for deletion and removes the chosen ones while the window stays usable. A
 * button press goes through doAction() to startDelete(), which copies the chosen rows and hands
 * them to a worker; a timer then calls drain(), which takes the outcomes, soft-deletes the records
 * and drops the rows. Row numbers tie the list box to the queue in _deleter, so both have to
 * change together and in the same order. A non-null walk_ marks a running walk and blocks a second
 * one as well as Skip. uninit() stops and drains a walk before the controls go.
 */
#include "database/windows/delete_window.h"

#include "core/status.h"
#include "shell/window_utils.h"
#include "database/transferer.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/os/threads.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFrameFont{"WarpSans Bold", 9};
const pf::FontSpec kListFont{"System VIO", 6};
// 1000 / 16 gives about 62 drains a second while a walk runs.
constexpr int kFrameMs = 16;

}  // namespace

pf::Rect ZazDeleteWindow::defaultFramingSpec() { return pf::Rect{30, pf::screenSize().height - 295, 510, 265}; }

ZazDeleteWindow::ZazDeleteWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFrameFont);
  pf::Window* c = client_.get();
  preview_ = std::make_unique<image_view_canvas>(11000, c, this, pf::Rect{9, 152, 70, 70});
  preview_->setIs7070(1);
  preview_->setIsReadOnly(1);
  preview_->initializePart();
  pathLine_ = std::make_unique<pf::StaticText>(11001, c, pf::Rect{88, 189, 408, 23});
  messageLine_ = std::make_unique<pf::StaticText>(11002, c, pf::Rect{88, 162, 408, 23});
  list_ = std::make_unique<pf::ListBox>(11003, c, pf::Rect{8, 40, 487, 102}, pf::ListBox::Selection::Extended);
  list_->setFont(kListFont);
  delete_ = std::make_unique<pf::PushButton>(11004, c, pf::Rect{8, 6, 65, 26}, "Delete");
  deleteAll_ = std::make_unique<pf::PushButton>(11005, c, pf::Rect{93, 6, 107, 26}, "Delete All");
  options_ = std::make_unique<pf::PushButton>(11006, c, pf::Rect{349, 6, 81, 26}, "Options");
  options_->setEnabled(false);
  skip_ = std::make_unique<pf::PushButton>(11007, c, pf::Rect{436, 6, 59, 26}, "Skip");
  for (pf::Window* w : {static_cast<pf::Window*>(pathLine_.get()), static_cast<pf::Window*>(messageLine_.get()),
                        static_cast<pf::Window*>(delete_.get()), static_cast<pf::Window*>(deleteAll_.get()),
                        static_cast<pf::Window*>(options_.get()), static_cast<pf::Window*>(skip_.get())})
    w->setFont(kFrameFont);
  // The handler keeps the bare pointer, which works because the names passed are string literals
  // and live as long as the program.
  auto press = [this](const char* action) {
    return [this, action](pf::Window&, const std::string& event) {
      if (event == "clicked") doAction(action);
    };
  };
  delete_->attach(press("delete"));
  deleteAll_->attach(press("deleteAll"));
  options_->attach(press("options"));
  skip_->attach(press("skip"));
  list_->attach([this](pf::Window&, const std::string& event) {
    if (event == "selectionChanged") doAction("selection");
  });
  for (pf::Window* w : {static_cast<pf::Window*>(delete_.get()), static_cast<pf::Window*>(deleteAll_.get()),
                        static_cast<pf::Window*>(options_.get()), static_cast<pf::Window*>(skip_.get()),
                        static_cast<pf::Window*>(list_.get())})
    w->enableNotification();
  init();
}

ZazDeleteWindow::~ZazDeleteWindow() { uninit(); }

void ZazDeleteWindow::init() {
  // The controls lie on the client, in its coordinates: the client's size is what they follow, and
  // they are remembered for its real size (or the first resize would move them by the difference).
  layOutClient();
  pf::Window* c = client_.get();
  rememberWidget(c, preview_.get(), "NW.ivc", "preview", [this](const std::string& action) { preview_->doAction(action); });
  // The two lines beside the preview show its path and the walk's progress: they go up with it, or
  // the growing list would cover them.
  rememberWidgets(c, {pathLine_.get(), messageLine_.get()}, "NW", "lines");
  rememberWidget(c, list_.get(), "WWH", "list");
  rememberWidget(c, skip_.get(), "SE", "skip");
  // The transferer hands out a link type, so the cast looks for its window side. With no transfer
  // window, or a link that is no window, y stays 0.
  int y = 0;
  if (_transferer && _transferer->transferWindow())
    if (auto* w = dynamic_cast<pf::Window*>(_transferer->transferWindow())) y = w->size().height;
  move(pf::Point{1999, y});
  preview_->doAction("showImage");
  placeWindow(this);
  // From here on _deleter can reach addListItem(), so list_ has to exist by now.
  if (_deleter) _deleter->setDeleteWindow(this);
  // Added once the widgets are remembered, so that a resize finds the positions it works from.
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { onResize(); });
  client_->addHandler(resizeHandler_.get());
}

// The order matters: stop the worker, drain once more so that deletions already reported still
// reach the records and the queue, then drop the runner. drain() may have reset walk_ itself, and
// a second reset of a null pointer does nothing.
void ZazDeleteWindow::uninit() {
  if (walk_) {
    walk_->stop();
    drain();
    walk_.reset();
  }
  timer_.reset();
  // client_ was given a raw pointer, so the handler is taken off before it is freed.
  if (resizeHandler_) client_->removeHandler(resizeHandler_.get());
  resizeHandler_.reset();
  forgetWidgets(client_.get());
  deleterWindowGone(this);
}

pf::Window* ZazDeleteWindow::control(int id) {
  for (pf::Window* w : std::initializer_list<pf::Window*>{preview_.get(), pathLine_.get(), messageLine_.get(), list_.get(),
                                                          delete_.get(), deleteAll_.get(), options_.get(), skip_.get()})
    if (w->id() == id) return w;
  return nullptr;
}

void ZazDeleteWindow::addListItem(const std::string& path) { list_->addItem(path); }

void ZazDeleteWindow::onResize() { doAction("resize"); }

int ZazDeleteWindow::doAction(const std::string& name) {
  if (name == "resize") {
    repositionWidgets(client_.get(), this);
  } else if (name == "selection") {
    selection();
  } else if (name == "delete" || name == "deleteAll") {
    // The buttons are disabled during a walk, but doAction() is public and can be called without
    // them, so the walk is tested here too.
    if (!walk_) startDelete(name == "deleteAll");
  } else if (name == "skip") {
    if (!walk_) skip();
  }
  return 0;
}

// Makes the preview and path line follow the list. It is also called after rows were removed, when
// the row shown may be gone. A negative row means that nothing is selected.
void ZazDeleteWindow::selection() {
  int row = list_->selectedIndex();
  auto* keeper = new image_keeper;
  if (row >= 0) {
    std::string path = list_->itemText(row);
    pathLine_->setText(path);
    keeper->load(path, false, false);
  } else {
    pathLine_->setText("");
    keeper->beQZ(false);
  }
  // The new keeper is handed to preview_ and is not freed here.
  preview_->setImageKeeper(keeper, 0);
}

void ZazDeleteWindow::setButtonsEnabled(bool on) {
  delete_->setEnabled(on);
  deleteAll_->setEnabled(on);
  skip_->setEnabled(on);
}

void ZazDeleteWindow::skip() {
  // Goes from the last row to the first so that a removal does not shift rows still to be visited.
  // With rows 1 and 3 selected, 3 goes first and 1 still names its line; in the other direction,
  // old row 3 would have become 2.
  for (int row = list_->count() - 1; row >= 0; --row) {
    if (!list_->isSelected(row)) continue;
    // Read before the row goes, since removeAt() wants the row together with its path.
    std::string path = list_->itemText(row);
    list_->removeItem(row);
    if (_deleter) _deleter->removeAt(row, path);
  }
  selection();
}

void ZazDeleteWindow::startDelete(bool all) {
  // Rows and paths are copied here because the worker must not touch the list box.
  std::vector<std::pair<int, std::string>> rows;
  for (int row = 0; row < list_->count(); ++row)
    if (all || list_->isSelected(row)) rows.emplace_back(row, list_->itemText(row));
  // With nothing chosen no runner is made, and the buttons stay enabled.
  if (rows.empty()) return;
  walkTotal_ = static_cast<int>(rows.size());
  walkSeen_ = 0;
  lastFailure_.clear();
  walk_ = std::make_unique<WalkRunner<DeleteOutcome>>();
  setButtonsEnabled(false);
  messageLine_->setText("Deleting 0 of " + std::to_string(walkTotal_));
  timer_ = std::make_unique<pf::Timer>(kFrameMs, [this] { drain(); });
  // The rows move into the closure, so the worker owns them; it captures nothing of the window and
  // is tied to it only by the stop flag and the sink.
  walk_->start("k5 delete walk", [rows = std::move(rows)](const std::atomic<bool>& stop,
                                                          const WalkRunner<DeleteOutcome>::Sink& sink) {
    runDeleteWalk(rows, stop, sink);
  });
}

void ZazDeleteWindow::drain() {
  if (!walk_) return;
  std::deque<DeleteOutcome> outcomes;
  // The end of the walk is noted here but acted on after the loop, so that the last batch is
  // handled like the others.
  bool finished = walk_->take(outcomes);
  // Outcomes come last row first; rows below the walk's are untouched meanwhile (new paths are
  // appended, and Skip waits for the walk), so each row index still names its line.
  for (const DeleteOutcome& o : outcomes) {
    ++walkSeen_;
    if (_forsoka && !o.message.empty()) _forsoka->message(o.message);
    // A file that could not be removed keeps its row, its record and its place in the queue.
    if (!o.removed) {
      lastFailure_ = o.message;
      continue;
    }
    softDeleteRecord(o.path);
    // With rows 0 to 2 all deleted the outcomes arrive as 2, 1, 0, and a removal leaves the lower
    // numbers right. The path is compared as well, so a row that shows something else stays.
    if (o.row < list_->count() && list_->itemText(o.row) == o.path) list_->removeItem(o.row);
    if (_deleter) _deleter->removeAt(o.row, o.path);
  }
  // After a failure its message replaces the count for the rest of the walk, until a later failure
  // replaces it in turn.
  if (!outcomes.empty())
    messageLine_->setText(lastFailure_.empty() ? "Deleting " + std::to_string(walkSeen_) + " of " + std::to_string(walkTotal_)
                                               : lastFailure_);
  if (!finished) return;
  walk_.reset();
  timer_.reset();
  setButtonsEnabled(true);
  // Empty when nothing failed, which clears the count; otherwise the last failure stays readable.
  messageLine_->setText(lastFailure_);
  selection();
}

}  // namespace k5
