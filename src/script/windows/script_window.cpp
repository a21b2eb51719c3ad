/*
 * Edits a script's text, loads and saves it, and runs it on a thread of its own while a status
 * line tells how the run goes. Menu and button commands pass through onCommand to doAction, which
 * calls the method for the action. A run is tied to the window by running_, its shared run state,
 * and taskId_, the id taken from the executor. The script thread does not touch the widgets
 * itself: it posts its result as an event, and doneExecute shows it. The constructor calls init
 * and the destructor uninit; initializePart must follow construction to connect the handlers.
 */
#include "script/windows/script_window.h"

#include <cerrno>
#include <cstring>

#include "core/idle_completions.h"
#include "core/layout.h"
#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/task_command_handler.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/os/threads.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "script/broker.h"
#include "script/event_broker.h"
#include "script/program.h"
#include "script/script_record.h"
#include "script/windows/script_error_window.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
constexpr pf::Colour kPaleGrey{204, 204, 204};
const char kRemembered[] = "scriptWindow";
// A script is read whole into memory; the interpreter takes far less than this anyway.
constexpr std::size_t kMaxScriptBytes = 64u << 20;

// Shared by every script window. It is never null, since setThreadStarter puts pf::startThread in
// the place of a null starter.
ZazScriptWindow::ThreadStarter threadStarter = pf::startThread;

// An error of 0 means the failed call left no errno, and the caller's own wording is used. Callers
// set errno to 0 first, so that an old value is not reported.
std::string reason(int error, const char* otherwise) { return error ? std::strerror(error) : otherwise; }

// What the script thread holds of its run: the program, who serves it and whether it may go on.
struct RunParts {
  std::shared_ptr<ZazProgram> program;
  std::shared_ptr<ScriptRunState> state;
  // Declared after state because the broker is built on *state: members go in reverse order, so
  // the broker goes first.
  std::unique_ptr<EventBroker> broker;
};

}  // namespace

// Returned by reference, so that load and save write the chosen name straight into the shared
// string.
std::string& ZazScriptWindow::rememberedFileName() {
  static std::string name;
  return name;
}

void ZazScriptWindow::setThreadStarter(ThreadStarter starter) { threadStarter = starter ? starter : pf::startThread; }

// On a screen 1080 high y is 1080 - 417 = 663, and the rectangle ends at 663 + 387 = 1050.
pf::Rect ZazScriptWindow::defaultFramingSpec() { return {18, pf::screenSize().height - 417, 524, 387}; }

ZazScriptWindow::ZazScriptWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  // With the default window id 11400, Load gets 11408 and Run 11414; onCommand subtracts the id
  // again to find the offset.
  pf::Menu& menu = menuBar();
  menu.addSubmenu(pf::Menu::kBar, id + kFileMenu, "File");
  menu.addItem(id + kFileMenu, id + kLoad, "Load...");
  menu.addItem(id + kFileMenu, id + kSave, "Save");
  menu.addItem(id + kFileMenu, id + kSaveAs, "Save As...");
  menu.addSeparator(id + kFileMenu, id + kFileSeparator);
  menu.addItem(id + kFileMenu, id + kExit, "Exit");
  menu.addSubmenu(pf::Menu::kBar, id + kEditMenu, "Edit");
  menu.addItem(id + kEditMenu, id + kCut, "Cut");
  menu.addItem(id + kEditMenu, id + kCopy, "Copy");
  menu.addItem(id + kEditMenu, id + kPaste, "Paste");
  menu.addSubmenu(pf::Menu::kBar, id + kScriptMenu, "Script");
  menu.addItem(id + kScriptMenu, id + kRun, "Run");
  menu.addItem(id + kScriptMenu, id + kStop, "Stop");
  menu.addSeparator(id + kScriptMenu, id + kScriptSeparator);
  menu.addItem(id + kScriptMenu, id + kPause, "Pause");
  menu.addItem(id + kScriptMenu, id + kResume, "Resume");

  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  client_->setBackground(kPaleGrey);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  pf::Canvas* c = client_.get();
  edit_ = std::make_unique<pf::MultiLineEdit>(id + kEdit, c, pf::Rect{8, 41, 498, 282});
  execute_ = std::make_unique<pf::PushButton>(id + kExecute, c, pf::Rect{11, 8, 92, 26}, "Execute");
  status_ = std::make_unique<pf::StaticText>(id + kStatus, c, pf::Rect{109, 10, 393, 21}, "Ready");
  // Last, because init registers edit_ and status_ for layout and writes the first status text.
  init();
}

// The flag is cleared before anything is taken apart, so that a close still posted by requestClose
// finds it false or gone and does nothing.
ZazScriptWindow::~ZazScriptWindow() {
  *alive_ = false;
  uninit();
}

void ZazScriptWindow::init() {
  fileName_.clear();
  pf::Window* c = client_.get();
  rememberWidget(c, edit_.get(), "WWH", nullptr);
  rememberWidget(c, status_.get(), "SWW", nullptr);
  if (_library) _library->add(kRemembered, static_cast<ZazScriptWindow*>(this));
  placeWindow(this);
  moveSizeWindow(this, kRemembered);
  showStatus("Ready...", kBlack);
  // Set before the window joins the ticker, so that the first tick already finds a full count.
  countdown_ = kReadyTicks;
  if (_ticker) {
    _ticker->registerMe(this);
    registered_ = true;
  }
  errorWindow_ = nullptr;
  taskId_ = 0;
  running_.reset();
}

// Undoes init and makeConnections. Each step tests what it undoes, so a window whose
// initializePart never ran can be destroyed too.
void ZazScriptWindow::uninit() {
  // The run's thread ends at its next check; its end event then finds the id retired.
  if (running_) running_->stop();
  running_.reset();
  if (_exec && taskId_) _exec->doneID(taskId_);
  taskId_ = 0;
  if (registered_ && _ticker) _ticker->unregisterMe(this);
  registered_ = false;
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) client_->removeHandler(resizeHandler_.get());
  if (moveToken_) detach(moveToken_);
  forgetWidgets(client_.get());
  if (_library) _library->remove(static_cast<ZazScriptWindow*>(this));
  // The link back and errorWindow_ are cleared before the delete, so that the error window cannot
  // reach this window through that link while it ends.
  if (ZazScriptErrorWindow* error = errorWindow_) {
    error->setOwnerScriptWindow(nullptr);
    errorWindow_ = nullptr;
    delete error;
  }
}

// The second step of making a window, called once after the constructor, where a virtual call
// would not reach an override. The handlers are in place before "readyId" goes out.
void ZazScriptWindow::initializePart() {
  makeConnections();
  enableNotification();
  notify("readyId");
}

// The handlers capture this and are attached as plain pointers. The members own them, and uninit
// must detach them before they go.
void ZazScriptWindow::makeConnections() {
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int command) { return onCommand(command); });
  addHandler(commandHandler_.get());
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resizeHandler_.get());
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  edit_->enableNotification();
  execute_->enableNotification();
}

// Returns false for an id that is not the window's own. Run and the Execute button have different
// offsets, 14 and 1, but lead to the same action.
bool ZazScriptWindow::onCommand(int command) {
  static const std::pair<int, const char*> kActions[] = {
      {kExecute, "execute"}, {kRun, "execute"},  {kLoad, "open"},   {kSave, "save"},     {kSaveAs, "saveAs"},
      {kStop, "stop"},       {kPause, "pause"}, {kResume, "resume"},
  };
  const int offset = command - id();
  if (offset == kExit) {
    // Posted, not done on the spot: the handler that is calling belongs to the window and could be
    // destroyed while it still runs.
    requestClose();
    return true;
  }
  if (offset == kCut || offset == kCopy || offset == kPaste) {
    if (offset == kCut) edit_->cut();
    if (offset == kCopy) edit_->copy();
    if (offset == kPaste) edit_->paste();
    return true;
  }
  for (const auto& [o, action] : kActions)
    if (o == offset) {
      doAction(action);
      return true;
    }
  return false;
}

int ZazScriptWindow::doAction(const std::string& name) {
  if (name == "open") {
    load();
  } else if (name == "save") {
    // A script without a file name yet is asked for one, as with Save As.
    save(fileName_.empty());
  } else if (name == "saveAs") {
    save(true);
  } else if (name == "resize") {
    rememberWindowPosition(this, kRemembered);
    repositionWidgets(client_.get(), this);
  } else if (name == "moved") {
    rememberWindowPosition(this, kRemembered);
  } else if (name == "execute") {
    execute();
  } else if (name == "stop") {
    stop();
  } else if (name == "pause" || name == "resume") {
    if (!running_) return 0;
    if (name == "pause") {
      running_->pause();
      showStatus("Paused.", kBlack);
    } else {
      running_->resume();
      showStatus("Execution resumed...", kBlack);
    }
  } else if (name == "forgetScriptErrorWindow") {
    // Drops the pointer without deleting anything; the next showError then makes a new error
    // window.
    errorWindow_ = nullptr;
  }
  return 0;
}

void ZazScriptWindow::showStatus(const std::string& text, pf::Colour colour) {
  statusColour_ = colour;
  status_->setTextColour(colour);
  print(text);
}

std::string ZazScriptWindow::statusText() const { return status_->text(); }

// Keeps the colour that showStatus set last, and tells the observer after the control has the
// text.
void ZazScriptWindow::print(const std::string& text) {
  status_->setText(text);
  if (statusObserver_) statusObserver_(text);
}
void ZazScriptWindow::print(long number) { print(std::to_string(number)); }
void ZazScriptWindow::printAppend(const std::string& text) {
  // The line is capped at 255 bytes: 250 bytes with 10 appended make 260, and the last 5 are cut
  // off. Once it is full, further appends change nothing.
  std::string joined = statusText() + text;
  if (joined.size() > 255) joined.resize(255);
  print(joined);
}
void ZazScriptWindow::printAppend(long number) { printAppend(std::to_string(number)); }

// Runs ---------------------------------------------------------------------------------------------------

void ZazScriptWindow::execute() {
  // One run per window: running_ stays set until the run ends or is stopped.
  if (running_) return;
  showStatus("Executing program... (parsing)", kBlack);
  auto parts = std::make_shared<RunParts>();
  parts->program = std::make_shared<ZazProgram>(edit_->text());
  parts->program->owner = this;
  // 0 stands for no id, which is why doneID is called only after a test of taskId_.
  taskId_ = _exec ? _exec->getID() : 0;
  // The run asks here whether it may go on. The answer turns false when the executor is gone or
  // the id has been retired, as stop does.
  parts->state = std::make_shared<ScriptRunState>([](std::int32_t id) { return _exec && _exec->isValidID(id); });
  parts->broker = std::make_unique<EventBroker>(*parts->state);
  // The program gets plain pointers to the broker and the state. Both live in parts, which the
  // thread's function holds until runCode has returned.
  parts->program->setBroker(parts->broker.get());
  parts->program->setRunControl(parts->state.get());
  showStatus("Executing program...", kBlack);
  running_ = parts->state;
  // A weak reference, so the window can tell whether the program is alive without keeping it
  // alive.
  lastProgram_ = parts->program;

  // The thread works with copies: stop may clear taskId_ while it runs, and the window may be
  // gone. It puts the window pointer into the event without using it.
  const std::int32_t task = taskId_;
  ScriptWindowLink* window = this;
  const bool started = threadStarter("script", ZazProgram::kScriptThreadStack, [parts, task, window]() mutable {
    std::string result = parts->program->runCode(task);
    auto end = std::make_unique<ScriptEndedEvent>();
    end->taskId = task;
    end->window = window;
    end->result = std::move(result);
    // The program goes with the thread; the window keeps only its run state.
    parts.reset();
    _master_postEvent(kEventScriptEnded, std::move(end));
  });
  if (started) return;
  // No thread means no end event, so the run state and the id are given back here.
  running_.reset();
  if (_exec && taskId_) _exec->doneID(taskId_);
  taskId_ = 0;
  showStatus("Execution failed.", kRed);
  countdown_ = kEndTicks;
  pf::ask(this, "Script", "The script thread could not be started.", pf::Buttons::Ok, pf::Severity::Error);
}

// Does not wait for the thread. The window is idle at once and can start another run while the old
// thread still winds down under its retired id.
void ZazScriptWindow::stop() {
  if (!running_) return;
  running_->stop();
  running_.reset();
  if (_exec && taskId_) _exec->doneID(taskId_);
  taskId_ = 0;
  showStatus("Execution stopped; Ready...", kBlack);
}

void ZazScriptWindow::doneExecute(const std::string& result) {
  running_.reset();
  countdown_ = kEndTicks;
  // "done" is the one result that means success; any other text is taken as the error message and
  // shown.
  if (result == "done") {
    showStatus("Execution complete.", kGreen);
    return;
  }
  showStatus("Execution failed.", kRed);
  showError(result);
}

void ZazScriptWindow::showError(const std::string& text) {
  if (!errorWindow_) {
    auto* w = new ZazScriptErrorWindow(ZazScriptErrorWindow::defaultId(), _master_owner,
                                       ZazScriptErrorWindow::defaultFramingSpec(), ZazScriptErrorWindow::defaultTitle());
    // The error window deletes itself when closed, so errorWindow_ must be dropped through
    // "forgetScriptErrorWindow" or the next error would use a dead pointer.
    w->setAutoDelete(true);
    w->initializePart();
    w->setOwnerScriptWindow(this);
    errorWindow_ = w;
  }
  errorWindow_->setErrorText(text);
  errorWindow_->show();
}

void ZazScriptWindow::onIntuitick() {
  // With kEndTicks, nine ticks bring the count from 10 to 1, and the tenth clears the line. At 0
  // nothing is due and the text stays.
  if (countdown_ > 0 && --countdown_ == 0) {
    status_->setText("");
    statusColour_ = kBlack;
    status_->setTextColour(kBlack);
  }
  // Requests served while a task ran complete once none does; tasksDelta usually sees to it.
  drainIdleCompletions();
}

// Files --------------------------------------------------------------------------------------------------

std::string ZazScriptWindow::startingName() {
  std::string& remembered = rememberedFileName();
  if (remembered.empty() && _options)
    if (auto folder = _options->get("scriptsPath")) {
      remembered = fullName(*folder, "*.qzs");
      if (remembered.rfind("./", 0) == 0) remembered = fullName(pf::currentFolder(), remembered.substr(2));
    }
  // The window's own file goes before the name shared by the dialogs.
  return fileName_.empty() ? remembered : fileName_;
}

// The file is read whole and checked before the text, title or file name change, so a failed load
// leaves the script as it was.
void ZazScriptWindow::load() {
  const std::string start = startingName();
  std::optional<std::string> chosen = pf::askOpenFile(this, "Open script...", start);
  if (!chosen) return;
  rememberedFileName() = *chosen;
  errno = 0;
  std::optional<std::string> bytes;
  if (pf::isFolder(*chosen)) {
    errno = EISDIR;
  } else {
    // One byte more than the limit is asked for: a result of 67108865 bytes shows that the file is
    // over 64 MiB without reading the rest.
    bytes = pf::readRegularFileHead(*chosen, kMaxScriptBytes + 1);
    // A failure without an errno is counted as EINVAL, which the message words as not being a
    // regular file.
    if (!bytes && errno == 0) errno = EINVAL;
    if (bytes && bytes->size() > kMaxScriptBytes) {
      bytes.reset();
      errno = EFBIG;
    }
  }
  if (!bytes) {
    // Copied at once, since building the message can change errno.
    const int error = errno;
    pf::ask(this, "Open script...",
            "The script file " + *chosen + " could not be read: " +
                (error == EINVAL ? std::string("it is not a regular file") : reason(error, "unknown error")) + ".",
            pf::Buttons::Ok, pf::Severity::Error);
    return;
  }
  // form_ keeps the form the file was found in, and writeScript encodes changed text with it.
  std::string text = decodeScriptFile(*bytes, &form_);
  fileName_ = *chosen;
  setTitle(fileName_);
  edit_->setText(text);
  loadedBytes_ = std::move(*bytes);
  // Taken back from the control, not from text, because writeScript compares with what the control
  // returns.
  loadedText_ = edit_->text();
}

void ZazScriptWindow::save(bool choose) {
  std::string file = fileName_;
  if (choose) {
    std::optional<std::string> chosen = pf::askSaveFile(this, "Save script...", startingName());
    if (!chosen) return;
    rememberedFileName() = *chosen;
    file = *chosen;
  }
  if (!writeScript(file)) return;
  // The new name is taken on only after the write succeeded.
  if (file != fileName_) {
    fileName_ = file;
    setTitle(fileName_);
  }
}

bool ZazScriptWindow::writeScript(const std::string& file) {
  const std::string text = edit_->text();
  std::string bytes = text == loadedText_ ? loadedBytes_ : encodeScriptFile(text, form_);
  errno = 0;
  if (!pf::writeFileAtomic(file, bytes)) {
    const int error = errno;
    pf::ask(this, "Save script...", "The script file " + file + " could not be written: " + reason(error, "unknown error") + ".",
            pf::Buttons::Ok, pf::Severity::Error);
    return false;
  }
  // What was just written becomes the new base, so saving again without an edit writes the same
  // bytes.
  loadedBytes_ = std::move(bytes);
  loadedText_ = text;
  return true;
}

int ZazScriptWindow::saveAt(std::FILE* file) {
  if (!file || !_library) return 0;
  const pf::Rect client = clientRectFor(rect());
  ScriptRecord r;
  // Without a library the window has no identity to store, hence the test for _library above.
  r.self = _library->identityOf(static_cast<ZazScriptWindow*>(this));
  r.x = client.x, r.y = client.y, r.width = client.width, r.height = client.height;
  r.text = edit_->text();
  r.fileName = fileName_;
  return writeScriptRecord(file, r) == ChunkError::None ? 1 : 0;
}

int ZazScriptWindow::loadAt(std::FILE* file) {
  ScriptRecordRead r;
  if (readScriptRecord(file, r) != ScriptRecordResult::Read) return 0;
  // Without the four numbers the window keeps the rectangle it was made with; a stored one is kept
  // on the desktop.
  if (r.x) {
    // Only x is tested, so the record reader must give all four numbers or none.
    const pf::Rect client{*r.x, *r.y, *r.width, *r.height};
    setRect(fittedInto(frameRectFor(client), placementArea(this), {1, 1}));
  }
  // Held to the same limit as a script read from a file.
  if (r.text.size() > kMaxScriptBytes) r.text.resize(kMaxScriptBytes);
  edit_->setText(r.text);
  // Nothing was read from a script file: a save writes the text as it stands.
  loadedBytes_.clear();
  loadedText_.clear();
  fileName_ = r.fileName;
  if (!fileName_.empty()) setTitle(fileName_);
  return 1;
}

void ZazScriptWindow::requestClose() {
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

ZazScriptWindow* openScriptWindow() {
  auto* w = new ZazScriptWindow(ZazScriptWindow::defaultId(), _master_owner, ZazScriptWindow::defaultFramingSpec(),
                                ZazScriptWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  setActiveWindow(w);
  return w;
}

void installScriptWindow() {
  // The request is ignored, so each call opens another window.
  shellServices().windows["scriptWindow"] = [](const WindowRequest&) { openScriptWindow(); };
}

}  // namespace k5
