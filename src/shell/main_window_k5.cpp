/*
 * Builds the main window, owns the program's shared parts and carries out its commands. A menu id
 * goes from the command handler through the executor to menuCommand, which turns it into a name
 * for doAction or openDialog; doAction sorts names by group, and actions call one another through
 * it. Windows and features come from shellServices, and one that is absent leaves a note instead.
 * The constructor runs init, initializePart leads to onReady, which sets the _master globals and
 * starts the ticker, and uninit takes all of it down in a fixed order.
 */
#include "shell/main_window_k5.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/command_map.h"
#include "shell/control_window.h"
#include "core/event_handlers.h"
#include "shell/helper.h"
#include "core/layout.h"
#include "core/library.h"
#include "core/main_actions.h"
#include "core/options.h"
#include "core/paths.h"
#include "shell/pattern_images.h"
#include "core/priority.h"
#include "core/task_command_handler.h"
#include "shell/window_utils.h"
#include "platform/os/files.h"
#include "platform/ui/app.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"
#include "platform/ui/menu.h"
#include "platform/ui/toolbar.h"

namespace k5 {

// Set by the constructor before init and cleared as the last step of uninit.
main_window_k5* iPart = nullptr;
// This and _master_owner are null until onReady, which points both at the client canvas.
pf::Window* _master_window = nullptr;
pf::Window* _master_owner = nullptr;
WelcomeLink* _welcome_window = nullptr;

namespace {

std::string lower(std::string text) {
  // The characters are passed as unsigned char because tolower is undefined for negative values,
  // which plain char can give for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Writes to the status board; while there is no board the text is dropped.
void note(const std::string& text) {
  if (_forsoka) _forsoka->message(text);
}

// The program's locks are objects that exist before main runs; there is nothing left that can fail.
bool QZInit() { return true; }

// One field of the info bar. Where value is true it shows data, left-aligned and coloured;
// otherwise it is a label, right-aligned.
struct InfoText {
  int id;
  pf::Rect rect;
  const char* text;
  bool value;
};
// setImageText, setInfoText and setTasksText find their fields by the ids 1539, 1541 and 1533. The
// x of the right-hand pairs is only a start: onResize moves them.
const InfoText kInfoTexts[] = {
    {1511, {159, 45, 71, 23}, "Image:", false},        {1537, {159, 21, 71, 23}, "Info:", false},
    {1539, {236, 45, 322, 23}, "No image loaded.", true}, {1541, {236, 21, 322, 23}, "", true},
    {1543, {236, -1, 322, 23}, "", true},             {1529, {552, 35, 98, 26}, "Memory:", false},
    {1535, {552, 9, 98, 23}, "Tasks:", false},        {1531, {655, 35, 102, 26}, "0.0 K", true},
    {1533, {655, 8, 102, 26}, "0 tasks", true},
};
constexpr pf::Colour kValueColour{0, 0, 128};

}  // namespace

pf::Rect main_window_k5::defaultFramingSpec() { return {34, pf::screenSize().height - 412, 781, 380}; }

main_window_k5::main_window_k5() : main_window_k5(Startup{}) {}

main_window_k5::main_window_k5(Startup startup)
    : pf::Frame(kId, nullptr, defaultFramingSpec(), defaultTitle()), startup_(std::move(startup)) {
  client_ = std::make_unique<pf::Canvas>(32776, this);
  setFont({"WarpSans Bold", 9});
  setClient(client_.get());
  setAutoDelete(true);
  // Work that holds Quit (a modified image, a question about one) would be lost with the program:
  // the close button is refused while any is held, as the Quit item is.
  setCloseCallback([this] {
    if (quitHolds_ == 0) return true;
    note("Close the open image windows before quitting.");
    return false;
  });
  iPart = this;
  // The destructor does not run for an object whose constructor throws, so uninit has to be called
  // from here.
  try {
    init();
  } catch (...) {
    // A half-made window leaves nothing behind: the singletons made so far go again.
    uninit();
    throw;
  }
}

main_window_k5::~main_window_k5() { uninit(); }

// Reports a step to the callback given at startup, if there is one.
void main_window_k5::trace(const std::string& step) {
  if (startup_.trace) startup_.trace(step);
}

void main_window_k5::init() {
  // Set before anything is made, so that uninit does its work even if a later step throws.
  initialized_ = true;
  setIcon(pf::Bitmap::resource(5227));
  for (const MenuEntry& e : mainMenu()) {
    switch (e.kind) {
      case MenuKind::Submenu:
      case MenuKind::Cascade: menu().addSubmenu(e.parent, e.id, e.text); break;
      case MenuKind::Item: menu().addItem(e.parent, e.id, e.text); break;
      case MenuKind::Separator: menu().addSeparator(e.parent, e.id); break;
    }
  }
  checkDrawingTool("arrow");
  menu().checkItem(kMaskEditingItem, _maskOn.load());
  trace("create menu bar");

  options_ = std::make_unique<ZazOptions>();
  _options = options_.get();
  options_->load(startup_.settingsFile);
  trace("create settings");
  // Set after the load and without a test, so these seven override what the settings file says.
  // The settings below are filled in only where they are missing.
  for (int i = 1; i <= 7; ++i) options_->set("correctOCBug" + std::to_string(i), 1L);
  if (!options_->find("multitasking")) options_->set("multitasking", 1L);
  if (!options_->find("toolBarMode")) options_->set("toolBarMode", "above");
  doAction("doToolBar");
  if (!options_->find("infoBarMode")) options_->set("infoBarMode", "below");
  doAction("doInfoBar");
  // A second pass over the table, once every menu entry exists.
  for (const MenuEntry& e : mainMenu())
    if (e.kind == MenuKind::Cascade) menu().setConditionalCascade(e.id);

  if (!QZInit()) throw std::runtime_error("The program's locks could not be created.");
  library_ = std::make_unique<library>();
  _library = library_.get();
  // Hands in the present count negated: with 2 tasks counted the change is -2, which leaves none.
  tasksDelta(-runningTasks());
  trace("create library");

  // A maker that was not installed leaves its member null, which is why the users of these members
  // test them first.
  ShellServices& services = shellServices();
  if (services.makeWelcomeWindow) {
    welcome_ = services.makeWelcomeWindow();
    _welcome_window = welcome_.get();
  }
  forsoka_ = std::make_unique<forsoka>();
  trace("create status board");
  note("QZ 'h' started.");
  helper_ = std::make_unique<helper>();
  trace("create helper");
  note("QZ 'd' started.");
  if (services.makeDeleter) deleter_ = services.makeDeleter();
  note("QZ 't' started.");
  if (services.makeTransferer) transferer_ = services.makeTransferer();

  editor_ = nullptr;
  // There is no editor yet, so this disables the menu items that need one.
  doAction("miEditorWindowSet");

  exec_ = std::make_unique<TaskCommandHandler>();
  _exec = exec_.get();
  installShellEventHandlers(*exec_);
  for (const auto& install : services.eventHandlers) install(*exec_);
  // Messages for the user from any thread (a save worker's failure) come up as message boxes.
  _userMessageSink = [](const std::string& title, const std::string& text, int) {
    // _master_owner is read when a message comes up, not when the sink is set, because onReady
    // fills it in later.
    pf::ask(_master_owner, title, text, pf::Buttons::Ok, pf::Severity::Error);
  };
  exec_->setMenuHandler([this](int id) { return menuCommand(id); });
  // Goes through the global and tests it, so a command that comes without an executor is simply
  // not handled.
  commandHandler_ = std::make_unique<pf::CommandHandler>([](int id) { return _exec && _exec->command(id); });
  addHandler(commandHandler_.get());
  trace("create task handler");
  note("QZ Exec initialized.");

  colourWindow_ = nullptr;
  if (services.makeColorManager) colours_ = services.makeColorManager();
  note("QZ::Color Manager initialized.");
  clearImageTexts();
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size s) { onResize({0, 0, s.width, s.height}); });
  addHandler(resizeHandler_.get());
  note("QZ::Clipboard Manager initialized.");
  controlWindow_ = nullptr;

  if (auto interpolation = options_->get("interpolation")) {
    // Any stored value other than "nearestNeighbor" counts as 2; a missing one is stored as
    // "bicubic", which gives 2 as well.
    _interpolation = *interpolation == "nearestNeighbor" ? 1 : 2;
  } else {
    options_->set("interpolation", "bicubic");
    _interpolation = 2;
  }

  _db = nullptr;
  if (auto folder = options_->get("startupDB")) {
    if (services.openDatabase) {
      connectDatabase(*folder);
    } else {
      note(notBuiltText("The image database") + " \"" + *folder + "\" stays unconnected.");
    }
  }
  // Runs whether or not a database was connected, since the menu has to show either state.
  doAction("miDatabaseSet");
  menu().disableItem(1609);
  menu().disableItem(1841);
  setPriority("MainInterface");
  if (tinyView_) tinyView_->showImage(1);
  if (tinyAlphaView_) tinyAlphaView_->showImage(1);
  if (!options_->find("canvasOrigin")) options_->set("canvasOrigin", "lower-left");

  helpWindow_ = std::make_unique<pf::HelpWindow>(1000, this, "Vorn K5 Help");
  // Without pages the window is dropped and helpWindow_ stays null; the Help actions then do
  // nothing.
  if (!helpWindow_->hasPages()) {
    helpWindow_.reset();
    pf::ask(this, "Vorn Help", "Help could not be initialized.");
  }
  trace("create help window");
  note("QZ::Help Manager initialized.");
}

// Listens before it notifies: the notification that starts onReady must find the listener
// attached.
void main_window_k5::initializePart() {
  enableNotification();
  attach([this](pf::Window&, const std::string& event) {
    if (event == "main_window_k5::readyId") onReady();
  });
  notify("main_window_k5::readyId");
}

// The _master globals come first because the control window made below takes _master_owner as its
// owner. The ticker comes after that window, and until it exists miQuitSet leaves the Quit item
// alone.
void main_window_k5::onReady() {
  _master = this;
  _master_window = client_.get();
  _master_owner = client_.get();
  _master_postEvent(kEventFirstTick, std::make_unique<EventRecord>());
  trace("ready");
  doAction("controlWindow");
  note("QZ::IntuiTicker initialized.");
  ticker_ = std::make_unique<ZazTicker>(startup_.tickerDrive);
  trace("create ticker");
  // The welcome window gets ticks only if it exists and "dismissWelcome" is set to something other
  // than 0.
  if (_options && _options->getInt("dismissWelcome") && welcome_) ticker_->registerMe(welcome_.get());
  if (_forsoka) _forsoka->doAction("tickInit");
}

void main_window_k5::uninit() {
  // Makes a second call do nothing, so each part is taken down once.
  if (!initialized_) return;
  initialized_ = false;
  lastDb = 1;
  if (_db) {
    // The hooks run before the flush, so that data they still hand to the database is written with
    // the rest.
    for (auto& hook : shellServices().beforeDatabaseClose) hook();
    reportFlushFailures(_db->flushData());
  }
  if (options_) {
    // Saved early but deleted near the end: parts taken down in between can still read _options.
    options_->save();
    trace("save settings");
  }
  // The ticker goes first among the parts, so that no tick reaches one that is already gone.
  if (ticker_) {
    ticker_.reset();
    trace("delete ticker");
  }
  if (helper_) {
    helper_.reset();
    trace("delete helper");
  }
  if (forsoka_) {
    forsoka_.reset();
    trace("delete status board");
  }
  if (controlWindow_) {
    // iPart must still be set here, since the control window's uninit reports its end through it.
    delete controlWindow_;  // its own end detaches it from this window
    controlWindow_ = nullptr;
    trace("delete control window");
  }
  if (flyOverHelp_) flyOverHelp_->detach();
  flyOverHelp_.reset();
  flyText_.reset();
  _master = nullptr;
  _master_window = nullptr;
  _master_owner = nullptr;
  deleter_.reset();
  transferer_.reset();
  // A connected database is closed as well as flushed: its object goes with the program.
  delete _db;
  _db = nullptr;
  if (helpWindow_) {
    helpWindow_.reset();
    trace("delete help window");
  }
  // Each handler is detached before it is freed, because the window holds it as a plain pointer.
  if (resizeHandler_) removeHandler(resizeHandler_.get());
  resizeHandler_.reset();
  if (commandHandler_) removeHandler(commandHandler_.get());
  commandHandler_.reset();
  releasePatterns();
  if (exec_) {
    exec_.reset();
    trace("delete task handler");
  }
  _exec = nullptr;
  _userMessageSink = nullptr;
  // Events still queued have no executor left to handle them.
  discardPendingEvents();
  colours_.reset();
  welcome_.reset();
  _welcome_window = nullptr;
  // doInfoBar sets _infoBar to this window; it is cleared only if it still points here.
  if (_infoBar == this) _infoBar = nullptr;
  if (options_) {
    options_.reset();
    trace("delete settings");
  }
  _options = nullptr;
  if (library_) {
    library_.reset();
    trace("delete library");
  }
  _library = nullptr;
  if (iPart == this) iPart = nullptr;
}

pf::Menu& main_window_k5::menu() { return menuBar(); }

// Returns false for an id without a command, which leaves it unhandled. Operations open a dialog
// by name; everything else is an action.
bool main_window_k5::menuCommand(int id) {
  auto command = commandFor(id);
  if (!command) return false;
  trace((command->operation ? "operation " : "command ") + command->name);
  if (command->operation)
    openDialog(command->name);
  else
    doAction(command->name);
  return true;
}

// May be called again once the welcome window is gone; it then changes nothing.
void main_window_k5::removeWelcome() {
  welcome_.reset();
  _welcome_window = nullptr;
}

void main_window_k5::openDialog(const std::string& name) {
  removeWelcome();
  if (auto& open = shellServices().openOperationsWindow)
    open(name);
  else
    note(notBuiltText("The operation window for \"" + name + "\""));
}

// The one entry for actions by name. It is called from within as well: disconnecting the database,
// for example, ends by calling it with "miDatabaseSet".
void main_window_k5::doAction(const std::string& action) {
  switch (actionGroup(action)) {
    case ActionGroup::ControlWindow: return controlWindowAction();
    case ActionGroup::Window: return openWindow(action);
    case ActionGroup::Objects: return objectsAction(action);
    case ActionGroup::Image:
      imageAction(action);
      // A turn, a crop or a put can leave every undo step behind: Undo then has nothing to put back.
      return updateUndo();
    case ActionGroup::MenuState: return menuStateAction(action);
    case ActionGroup::Bars: return action == "doToolBar" ? doToolBar() : doInfoBar();
    case ActionGroup::Database:
      if (action == "databaseDisconnect") {
        disconnectDatabase();
        return doAction("miDatabaseSet");
      }
      // Any other action of this group writes the data out, and does nothing without a database.
      if (_db) reportFlushFailures(_db->flushData());
      return;
    case ActionGroup::Help:
      if (!helpWindow_) return;
      if (action == "helpContents")
        helpWindow_->showContents();
      else
        helpWindow_->showUsing();
      return;
    case ActionGroup::Program:
      // close asks the close callback first, so Quit is refused while quitHolds_ is above 0.
      if (action == "quit") return close();
      if (action == "close") {
        if (editor_) editor_->doAction("close");
        return;
      }
      // Gives free heap memory back to the system. Actions of this group other than quit and close
      // end here.
      malloc_trim(0);  // "heapMin"
      return;
    case ActionGroup::Drawing:
      drawAction_ = drawingToolOf(action);
      selectorMode_ = action == "selector";
      checkDrawingTool(action);
      return;
    case ActionGroup::Mask:
      // The flag is turned over first, and the menu mark then follows it.
      _maskOn = !_maskOn.load();
      menu().checkItem(kMaskEditingItem, _maskOn.load());
      return;
    case ActionGroup::None: return;  // any other name does nothing
  }
}

// Makes the tool menu act like a set of radio buttons: the entry whose action has this name is
// checked and the other tools are unchecked.
void main_window_k5::checkDrawingTool(const std::string& name) {
  for (const MenuEntry& e : mainMenu())
    if (e.parent == kToolMenu && e.action) menu().checkItem(e.id, name == e.action);
}

void main_window_k5::controlWindowAction() {
  // The pointer is not set in this method: initializePart below hands the new window to iPart, and
  // so a second call finds it and only brings it forward.
  if (controlWindow_) return setActiveWindow(controlWindow_);
  auto* window = new ZazControlWindow(ZazControlWindow::defaultId(), _master_owner, ZazControlWindow::defaultFramingSpec(),
                                      ZazControlWindow::defaultTitle());
  window->enableNotification();
  window->initializePart();
  window->setAutoDelete(true);
  trace("create control window");
}

void main_window_k5::openWindow(const std::string& action) {
  const WindowAction* w = findWindowAction(action);
  // An unknown name or a condition that does not hold ends silently. A known window that was not
  // installed gets a note.
  if (!w || !conditionHolds(w->condition, {_db != nullptr, editor_ != nullptr, currentImage() != nullptr})) return;
  if (w->removesWelcome) removeWelcome();
  auto& windows = shellServices().windows;
  if (auto it = windows.find(action); it != windows.end() && it->second)
    it->second({w->id, editor_});
  else
    note(notBuiltText(w->what));
}

// Resurrect Objects and Collapse As share lastResurrectName_, so each dialog starts from the name
// the other used last. Image collapse passes a name of its own.
std::optional<std::string> main_window_k5::chooseObjectsFile(const std::string& title, bool save) {
  return chooseObjectsFile(title, save, lastResurrectName_);
}

std::optional<std::string> main_window_k5::chooseObjectsFile(const std::string& title, bool save,
                                                             std::string& remembered) {
  if (remembered.empty() && _options)
    if (auto folder = _options->get("objectsPath")) {
      remembered = fullName(*folder, "*.qzo");
      // Makes a path beginning with "./" absolute: the two characters are dropped and the rest is
      // joined to the current folder.
      if (remembered.rfind("./", 0) == 0) remembered = fullName(pf::currentFolder(), remembered.substr(2));
    }
  auto chosen = save ? pf::askSaveFile(_master_owner, title, remembered) : pf::askOpenFile(_master_owner, title, remembered);
  if (chosen) remembered = *chosen;
  return chosen;
}

void main_window_k5::objectsAction(const std::string& action) {
  ShellServices& services = shellServices();
  auto resurrect = [&](const std::string& file) {
    if (services.resurrect)
      services.resurrect(file);
    else
      note(notBuiltText("Resurrecting objects files"));
  };
  auto collapse = [&](const std::string& file) {
    if (services.collapseAs)
      services.collapseAs(file);
    else
      note(notBuiltText("Collapsing objects files"));
  };
  // The temporary files by slot number; the last two branches index this list with the slot found
  // in the action's name.
  auto temporary = temporaryObjectsFiles();
  if (action == "objectsClearAll") {
    // Deletes the files of all slots, without asking.
    for (const char* file : temporary) pf::removeFile(file);
    return;
  }
  if (action == "objectsResurrect") {
    removeWelcome();
    if (auto file = chooseObjectsFile("Resurrect objects...", false)) resurrect(*file);
  } else if (action == "objectsCollapse") {
    removeWelcome();
    if (lastResurrectName_.empty())
      doAction("objectsCollapseAs");
    else
      collapse(lastResurrectName_);
  } else if (action == "objectsCollapseAs") {
    removeWelcome();
    if (auto file = chooseObjectsFile("Collapse Objects...", true)) collapse(*file);
  } else if (action == "imageCollapse" || action == "imageCollapseAs") {
    if (!editor_) return;
    removeWelcome();
    std::optional<std::string> file;
    if (action == "imageCollapse" && !lastImageCollapseName_.empty())
      file = lastImageCollapseName_;
    else
      file = chooseObjectsFile("Collapse Image...", true, lastImageCollapseName_);
    if (!file) return;
    if (services.collapseEditor)
      services.collapseEditor(*file, *editor_);
    else
      note(notBuiltText("Collapsing objects files"));
  } else if (action == "objectsKillAll") {
    removeWelcome();
    if (services.killAll)
      services.killAll();
    else
      note(notBuiltText("Closing all windows of objects files"));
  } else if (int slot = temporaryObjectsSlot(action, "objectsResurrect"); slot >= 0) {
    removeWelcome();
    resurrect(temporary[slot]);
  } else if (int slot = temporaryObjectsSlot(action, "objectsCollapse"); slot >= 0) {
    removeWelcome();
    collapse(temporary[slot]);
  }
}

// Null without an editor, a canvas or an image. A result that is not null therefore proves that
// editor_ and its canvas exist.
ImageLink* main_window_k5::currentImage() const {
  CanvasLink* canvas = editor_ ? editor_->canvas() : nullptr;
  return canvas ? canvas->imageKeeper() : nullptr;
}

// Works in two halves: editing, rotation and selection need only an editor, while the kinds after
// them need an image too.
void main_window_k5::imageAction(const std::string& action) {
  ImageActionKind kind = imageActionKind(action);
  if (kind == ImageActionKind::None) return;

  if (kind == ImageActionKind::Editing || kind == ImageActionKind::Rotation || kind == ImageActionKind::Selection) {
    if (!editor_) return;
    if (action == "cropSelection") {
      editor_->doDrawAction(17);
    } else if (action == "killSelection") {
      editor_->doAction("killRubberBand");
      if (CanvasLink* canvas = editor_->canvas()) canvas->showImage(1);
    } else if (kind == ImageActionKind::Editing) {
      editor_->doAction(action);
    } else if (CanvasLink* canvas = editor_->canvas()) {
      canvas->doAction(action);
    }
    return;
  }
  ImageLink* image = currentImage();
  if (!image) return;
  // Needs no test of its own, because currentImage found the image through this editor's canvas.
  CanvasLink* canvas = editor_->canvas();
  if (kind == ImageActionKind::Save) {
    if (action == "save") save();
    if (action == "saveAs") saveAs();
    if (action == "saveAs2") saveAs2();
  } else if (kind == ImageActionKind::Canvas) {
    canvas->doAction(action);
  } else if (kind == ImageActionKind::EditorView) {
    editor_->doAction(action);
  } else {
    ImageActions* logic = shellServices().imageActions;
    // Without the logic, or when it does not take the action, only a note is written; the view and
    // the menus are refreshed after an action that ran.
    if (!logic || !logic->run(action, *editor_)) {
      note(notBuiltText("The image action \"" + action + "\""));
      return;
    }
    if (showsImageAfter(action)) canvas->showImage(1);
    if (setsMenusAfter(action)) doAction("miEditorWindowSet");
  }
}

// Reached from imageAction, after the test for an image. saveActionFor decides by file name and
// format whether to write directly or to go on with another action, such as one that asks for a
// name.
void main_window_k5::save() {
  ImageLink* image = currentImage();
  std::string next = saveActionFor(image->fileName(), image->fileFormatName());
  if (next == "save")
    image->save();
  else
    doAction(next);
}

void main_window_k5::saveAs() {
  ImageLink* image = currentImage();
  auto file = pf::askSaveFile(_master_owner, "Save image...", image->fileName());
  if (!file) return;
  // The image goes by its new name from here on: in its windows' titles and in the info bar.
  image->setFileName(*file);
  image->setImageName(*file);
  // The name is part of the image text, so a new one makes this refresh the menus and the info
  // bar.
  doAction("miEditorWindowSetFast");
  doAction("saveAs2");
}

void main_window_k5::saveAs2() {
  ImageLink* image = currentImage();
  // Worked out for each save from the image at hand, before the dialog opens.
  if (_options)
    _options->set("jpegWarn", static_cast<long>(jpegWarnFor(image->planes().raw48 != nullptr, _options->getInt("allow12bitJpeg"))));
  if (auto& dialog = shellServices().saveFormatDialog)
    dialog(*image);
  else
    note(notBuiltText("The save-format dialog"));
}

std::string main_window_k5::imageText(ImageLink& image) const {
  ImagePlanes p = image.planes();
  std::string name = image.fileName();
  // The depths of the planes present are added up: a 640 by 480 image with only raw24 ends in
  // "640x480x24", and one with raw8 as well in "640x480x32".
  int depth = (p.raw8 ? 8 : 0) + (p.raw24 ? 24 : 0) + (p.raw48 ? 48 : 0);
  return (name.empty() ? std::string("untitled") : name) + " " + std::to_string(p.width) + "x" +
         std::to_string(p.height) + "x" + std::to_string(depth);
}

void main_window_k5::menuStateAction(const std::string& action) {
  if (action == "miEditorWindowSet") {
    miEditorWindowSet();
  } else if (action == "miEditorWindowSetFast") {
    miEditorWindowSetFast();
  } else if (action == "miDatabaseSet") {
    miDatabaseSet();
  } else if (action == "updateUndo") {
    updateUndo();
  } else if (action == "holdQuit") {
    // Holds are counted: after two holds and one release the count is 1 and Quit stays disabled
    // until the second release.
    ++quitHolds_;
    miQuitSet();
  } else if (action == "releaseQuit") {
    // A release without its hold must not keep Quit disabled for good.
    if (quitHolds_ > 0) --quitHolds_;
    miQuitSet();
  } else if (action == "miQuitSet") {
    miQuitSet();
  } else if (action == "firstTick") {
    firstTick();
  } else if (action == "secondTick" || action == "updateSample") {
  } else if (action == "updateTinys") {
    if (tinyView_) tinyView_->showImage(1);
    if (tinyAlphaView_) tinyAlphaView_->showImage(1);
  } else if (action == "readyPatternImageKeepers") {
    readyPatternImageKeepers();
  } else if (action == "showPersonalBar") {
    removeWelcome();
    doAction("operationTools");
  }
}

// Sets the menus by whether there is an editor, not by whether it has an image. The editing items
// are disabled in both cases.
void main_window_k5::miEditorWindowSet() {
  ImageLink* image = currentImage();
  if (editor_ && colourWindow_) {
    colourWindow_->setImageKeeper(image);
    colourWindow_->drawColorCanvas(0, 0, 255, 255);
  }
  bool editor = editor_ != nullptr;
  for (int id : imageMenuItems()) menu().enableItem(id, editor);
  for (int id : editorMenuItems()) menu().enableItem(id, editor);
  for (int id : editingMenuItems()) menu().disableItem(id);
  for (int id : selectionMenuItems()) menu().enableItem(id, editor);
  if (editor)
    updateUndo();
  else
    menu().disableItem(1623);
  // Without an image the texts stay as they are; removeCurrentEditorWindow blanks them when the
  // editor goes.
  if (image && infoBar_) {
    setImageText(imageText(*image));
    setInfoText("");
  }
}

void main_window_k5::miEditorWindowSetFast() {
  ImageLink* image = currentImage();
  if (!image) return;
  std::string text = imageText(*image);
  // The full update runs only when name, size or depth differ from the last text seen here, which
  // keeps frequent calls cheap.
  if (text != lastImageText_) miEditorWindowSet();
  lastImageText_ = text;
}

// Item 2261 is enabled only while no database is connected, the items of the list only while one
// is.
void main_window_k5::miDatabaseSet() {
  bool connected = _db != nullptr;
  menu().enableItem(2261, !connected);
  for (int id : databaseMenuItems()) menu().enableItem(id, connected);
}

void main_window_k5::updateUndo() { menu().enableItem(1623, editor_ && editor_->undoAvailable()); }

void main_window_k5::miQuitSet() {
  // Does nothing before onReady has made the ticker, nor once uninit has begun to take things
  // down.
  if (!_master || !_ticker) return;
  // Quit needs both: no holds and no current editor.
  menu().enableItem(1601, quitHolds_ == 0 && !editor_);
}

void main_window_k5::firstTick() {
  _mergeMode = _options ? _options->getInt("mergeMode") : 0;
  for (const auto& hook : shellServices().firstTickHooks) hook();
  loadPatternBitmaps();
  // Lays the info bar out for the size the frame has by now.
  pf::Size s = size();
  onResize({0, 0, s.width, s.height});
}

void main_window_k5::setOpArg(const char* block) {
  // The block must hold at least opArg_.size() bytes. A null block leaves the old arguments in
  // place.
  if (block) std::memcpy(opArg_.data(), block, opArg_.size());
}

void main_window_k5::doToolBar() {
  // The old bar's fly-over objects go with it.
  if (flyOverHelp_) flyOverHelp_->detach();
  // Freed in the reverse order of making: the help is built on the fly text, and the fly text on
  // the bar.
  flyOverHelp_.reset();
  flyText_.reset();
  toolBar_.reset();
  // Case does not matter. Any mode but above, left and right, including an empty one, leaves the
  // window without a tool bar.
  std::string mode = lower(_options ? _options->get("toolBarMode", "") : "");
  pf::Frame::Side side;
  if (mode == "above")
    side = Side::Above;
  else if (mode == "left")
    side = Side::Left;
  else if (mode == "right")
    side = Side::Right;
  else
    return;
  toolBar_ = std::make_unique<pf::ToolBar>(1500, *this);
  addToolBar(*toolBar_, side);
  // A mode was found, so _options cannot be null from here on.
  if (!_options->find("flyOverHelp")) _options->set("flyOverHelp", "toolBars");
  if (_options->get("flyOverHelp", "") == "toolBars") {
    flyText_ = std::make_unique<pf::FlyText>(1500, *toolBar_);
    flyOverHelp_ = std::make_unique<pf::FlyOverHelp>(*flyText_, 1500, 333);
  }
  for (const ToolBarButton& b : mainToolBar()) toolBar_->addButton(b.id, pf::Bitmap::resource(b.bitmap), b.flyText);
  if (flyOverHelp_) {
    flyOverHelp_->attach(*toolBar_);
    // The texts are given by button id, after the loop above has added the buttons.
    for (const ToolBarButton& b : mainToolBar()) flyOverHelp_->setHelpText(b.id, b.flyText, "");
  }
  toolBar_->setText("K5 Main Controls");
}

void main_window_k5::doInfoBar() {
  // Withdrawn before the fields go, and set again only when the new bar is complete.
  if (_infoBar == this) _infoBar = nullptr;
  tinyView_.reset();
  tinyAlphaView_.reset();
  // The views and texts are children of the canvas and the canvas is a child of the bar, so they
  // are released from the inside out.
  infoTexts_.clear();
  infoBarCanvas_.reset();
  infoBar_.reset();
  if (lower(_options ? _options->get("infoBarMode", "") : "") != "below") return;
  infoBar_ = std::make_unique<pf::ToolBar>(1507, *this);
  addToolBar(*infoBar_, Side::Below);
  infoBarCanvas_ = std::make_unique<pf::Canvas>(1509, infoBar_.get(), pf::Rect{0, 0, 764, 70});
  // The canvas spans the bar at any window width (onResize sets how far): a fixed 764 pixels would
  // push the memory and task fields out of a narrow window and leave them short of a wide one's edge.
  infoBarCanvas_->setMinimumSize({0, 70});
  infoBarCanvas_->setTakesFreeWidth(true);
  infoBar_->addWindow(*infoBarCanvas_);
  if (auto& make = shellServices().makeInfoBarView) {
    tinyView_ = make(1513, infoBarCanvas_.get(), pf::Rect{6, 0, 70, 70});
    tinyAlphaView_ = make(1545, infoBarCanvas_.get(), pf::Rect{81, 0, 70, 70});
  }
  for (const InfoText& t : kInfoTexts) {
    auto text = std::make_unique<pf::StaticText>(t.id, infoBarCanvas_.get(), t.rect, t.text);
    text->setAlignment(t.value ? pf::Align::Left : pf::Align::Right);
    if (t.value) text->setTextColour(kValueColour);
    infoTexts_[t.id] = std::move(text);
  }
  infoTexts_[1533]->setFont({"System Proportional", 12});
  _infoBar = this;
}

// Null for an unknown id, and for all ids when there is no info bar; the text setters then do
// nothing.
pf::StaticText* main_window_k5::infoBarText(int id) const {
  auto it = infoTexts_.find(id);
  return it == infoTexts_.end() ? nullptr : it->second.get();
}

void main_window_k5::setImageText(const std::string& text) {
  if (auto* t = infoBarText(1539)) t->setText(text);
}
void main_window_k5::setInfoText(const std::string& text) {
  if (auto* t = infoBarText(1541)) t->setText(text);
}
void main_window_k5::setTasksText(const std::string& text) {
  if (auto* t = infoBarText(1533)) t->setText(text);
}

void main_window_k5::onResize(const pf::Rect& rect) {
  if (!infoBar_) return;
  InfoBarLayout l = infoBarLayout(rect.width, borderWidth());
  // The bar itself spans the frame; its canvas takes the bar's width less 8 pixels.
  infoBarCanvas_->setMaximumSize({std::max(l.canvasWidth, 0), 70});
  // The ids in these three loops must be in kInfoTexts, since the results are used without a null
  // test.
  for (int id : {1529, 1535}) {
    pf::Rect r = infoBarText(id)->rect();
    infoBarText(id)->move({l.labelX, r.y});
  }
  for (int id : {1531, 1533}) {
    pf::Rect r = infoBarText(id)->rect();
    infoBarText(id)->move({l.valueX, r.y});
  }
  for (int id : {1539, 1541, 1543}) {
    pf::Rect r = infoBarText(id)->rect();
    // The field ends 10 pixels before the labels: with labelX 552 and x 236 it is 306 wide. With
    // labelX 240 the sum is -6, and it becomes 0.
    infoBarText(id)->setRect({r.x, r.y, std::max(l.labelX - r.x - 10, 0), r.height});
  }
}

// Needs both views. Each gets the image before it is drawn, and a null keeper empties them.
void main_window_k5::showTinyViews(ImageLink* keeper, bool alphaView) {
  if (!tinyView_ || !tinyAlphaView_) return;
  tinyView_->setImageKeeper(keeper);
  tinyAlphaView_->setImageKeeper(keeper);
  if (alphaView) tinyAlphaView_->doAction("showAlpha");
  tinyView_->showImage(1);
  tinyAlphaView_->showImage(1);
}

// A null window is allowed: the tiny views then lose their image and the editor's menu items are
// disabled.
void main_window_k5::setCurrentEditorWindow(EditorLink* w) {
  editor_ = w;
  showTinyViews(currentImage(), w != nullptr);
  doAction("miEditorWindowSet");
}

void main_window_k5::removeCurrentEditorWindow(EditorLink* w) {
  // An editor that closes after another became the current one must not clear that one, so only a
  // match is forgotten. The menus are refreshed either way.
  if (w && w == editor_) {
    editor_ = nullptr;
    if (infoBar_) {
      showTinyViews(nullptr, false);
      setImageText("");
      setInfoText("");
    }
    if (colourWindow_) colourWindow_->setImageKeeper(nullptr);
  }
  doAction("miEditorWindowSet");
}

}  // namespace k5
