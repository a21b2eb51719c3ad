/*
 * Keeps the shell's shared state, opens and closes the database, and registers the handlers that
 * pass posted events on to windows. A handler gets ownership of its record, casts it to the type
 * it expects and drops it if the cast fails. Handlers for scans and scripts also check that the
 * run behind the record is still valid before they touch its window. Script handlers answer
 * through a promise, and a successful call or creation is answered only once the application is
 * idle.
 */
#include "core/event_handlers.h"

#include "core/idle_completions.h"
#include "core/library.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "core/ticker.h"

namespace k5 {

DatabaseLink* _db = nullptr;
int _interpolation = 2;
int _mergeMode = 0;
std::atomic<bool> _maskOn{false};
int lastDb = 0;

ShellServices& shellServices() {
  static ShellServices services;
  return services;
}

std::string notBuiltText(const std::string& what) { return what + " is not built yet."; }

void reportFlushFailures(const std::vector<std::string>& failed) {
  if (failed.empty()) return;
  std::string text = "These database files could not be written:";
  for (const std::string& f : failed) text += "\n" + f;
  showUserMessage("Database not saved", text);
}

// Without an openDatabase service the current database stays open. Once that service exists, the
// old database is closed first, so a failed open leaves none connected and _db null.
bool connectDatabase(const std::string& folder) {
  ShellServices& services = shellServices();
  if (!services.openDatabase) return false;
  // The old one goes first: it may be the same folder, whose files one database holds at a time.
  if (_db) disconnectDatabase();
  // The global pointer takes over ownership here; disconnectDatabase deletes it.
  _db = services.openDatabase(folder).release();
  if (!_db) return false;
  if (_db->fileCount() != 0) _db->setNumBits(_db->fileCount());
  return true;
}

// The order matters: the hooks run while _db is still set, the pointer is cleared before the
// flush, and the object is deleted only after its failures have been reported.
void disconnectDatabase() {
  DatabaseLink* db = _db;
  if (!db) return;
  // The windows showing its records save what they hold and close while it is still there.
  for (auto& hook : shellServices().beforeDatabaseClose) hook();
  db->withdraw();
  _db = nullptr;
  reportFlushFailures(db->flushData());
  delete db;
}

namespace {

void note(const std::string& text) {
  if (_forsoka) _forsoka->message(text);
}

template <class Record>
Record* as(std::unique_ptr<EventRecord>& record) {
  return dynamic_cast<Record*>(record.get());
}

// A record can outlive the run that posted it, so its task id is checked when it is handled.
bool live(const EventRecord& record) { return _exec && _exec->isValidID(record.taskId); }

}  // namespace

void installShellEventHandlers(TaskCommandHandler& exec) {
  exec.setEventHandler(kEventScanResult, [](std::unique_ptr<EventRecord> r) {
    auto* e = as<ScanResultEvent>(r);
    if (!e || !e->view || !live(*e)) return;
    e->view->setContent(std::move(e->list));
    e->view->refreshContents(0);
  });
  exec.setEventHandler(kEventScanDone, [](std::unique_ptr<EventRecord> r) {
    // Counted down before any check, so that a retired scan or a record of the wrong type still
    // ends its task and idle completions are not held up.
    tasksDelta(-1);
    auto* e = as<ScanDoneEvent>(r);
    if (!e || !e->view || !live(*e)) return;
    e->view->setInfoText("Disk Scan done.");
    e->view->refreshContents(0);
    e->view->setInfoText("");
  });

  exec.setEventHandler(kEventRulesMore, [](std::unique_ptr<EventRecord> r) {
    if (auto* e = as<RulesEvent>(r); e && e->window) e->window->doAction("showRules+1");
  });
  exec.setEventHandler(kEventRulesFewer, [](std::unique_ptr<EventRecord> r) {
    if (auto* e = as<RulesEvent>(r); e && e->window) e->window->doAction("showRules-1");
  });

  exec.setEventHandler(kEventShowImageAgain, [](std::unique_ptr<EventRecord> r) {
    if (auto* e = as<CanvasEvent>(r))
      if (std::shared_ptr<CanvasLink> canvas = e->canvas.lock()) canvas->showImage(1);
  });

  exec.setEventHandler(kEventScriptCall, [](std::unique_ptr<EventRecord> r) {
    auto* e = as<ScriptCallEvent>(r);
    if (!e) return;
    // A retired run or an empty method is answered at once, since the script thread is waiting.
    if (!live(*e) || !e->method) {
      e->answer->set_value(std::nullopt);
      return;
    }
    std::optional<std::int32_t> value;
    try {
      value = e->method();
    } catch (...) {
      // Hands the exception to the waiting thread instead of letting it leave the handler.
      e->answer->set_exception(std::current_exception());
      return;
    }
    // The call is complete once the loads and operations it started have ended. A run retired
    // meanwhile gets nothing; its waiter may have left, and the shared answer outlives it.
    completeWhenIdle([answer = e->answer, value, task = e->taskId] {
      answer->set_value(_exec && _exec->isValidID(task) ? value : std::nullopt);
    });
  });
  exec.setEventHandler(kEventScriptEnded, [](std::unique_ptr<EventRecord> r) {
    auto* e = as<ScriptEndedEvent>(r);
    if (e && e->window && live(*e)) e->window->doneExecute(e->result);
  });
  // Builds both creation handlers: one passes the name to doAction, the other first translates the
  // script class into an operation for openDialog.
  auto scriptNew = [](bool operation) {
    return [operation](std::unique_ptr<EventRecord> r) {
      auto* e = as<ScriptNewEvent>(r);
      if (!e) return;
      if (!live(*e) || !_master) {
        e->done->set_value(false);
        return;
      }
      if (operation) {
        auto& forClass = shellServices().operationForScriptClass;
        _master->openDialog(forClass ? forClass(e->name) : std::string());
      } else {
        _master->doAction(e->name);
      }
      // The name can be given only after the window is made, because the new object is looked up
      // by its class.
      if (e->objectName && _library)
        if (void* made = _library->itemByClass(e->className)) _library->setItemName(made, *e->objectName);
      completeWhenIdle([done = e->done, task = e->taskId] { done->set_value(_exec && _exec->isValidID(task)); });
    };
  };
  exec.setEventHandler(kEventScriptNewWindow, scriptNew(false));
  exec.setEventHandler(kEventScriptNewOperation, scriptNew(true));

  exec.setEventHandler(kEventImageModified, [](std::unique_ptr<EventRecord> r) {
    auto* e = as<ImageModifiedEvent>(r);
    // Without the main window or the ticker (start-up, shut-down) there is no one to ask: the record
    // and its clone are released.
    if (!e || !e->clone || !_master || !_ticker) return;
    // Read before the clone is moved into the dialog. An image without a file name gets one line
    // of text and is offered only Save As.
    std::string name = e->clone->fileName();
    bool named = !name.empty();
    std::string line1 = named ? "Image was modified:" : "";
    std::string line2 = named ? name : "Image was modified.";
    std::string action = named ? "allowSaveSaveAs" : "allowSaveAs";
    if (auto& dialog = shellServices().imageModifiedDialog)
      dialog(std::move(e->clone), line1, line2, action);
    else
      note(notBuiltText("The image-modified dialog") + " " + (named ? line1 + " " + line2 : line2));
  });
}

}  // namespace k5
