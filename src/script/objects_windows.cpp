/*
 * Describes each of four window kinds to the objects file as an ObjectsClass record: names plus
 * callbacks that save, read, show, drop and close a window through a void pointer.
 * installObjectsWindows registers the four records and then points the event broker's closer and
 * the shell's services at the objects file functions. Reading is kept apart from showing: read
 * builds a window and reports whether loadAt succeeded, so a window can still be dropped unseen
 * when its records turn out bad.
 */
#include "script/objects_windows.h"

#include "shell/main_window_k5.h"
#include "core/shell_links.h"
#include "display/editor/editor_window.h"
#include "display/viewers/image_holder.h"
#include "opwindows/operations_window.h"
#include "script/event_broker.h"
#include "script/objects_file.h"
#include "script/windows/script_window.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// A window made for a record: shown only once its records were read whole.
void showRead(pf::Frame* w) {
  // Placing comes first, so the window already has its place when it appears.
  placeWindow(w);
  w->show();
}

// Editors are the one kind here that sets a collapses test, which answers false for an editor
// without an image keeper. Since static_cast from a void pointer checks nothing, each callback
// must be given a window of the very class its record was registered for.
void registerEditors() {
  ObjectsClass c;
  c.className = "editorWindow";
  c.kind = "EW__";
  c.scriptName = "EditorWindow";
  c.collapses = [](void* o) { return static_cast<editor_window*>(o)->imageKeeper() != nullptr; };
  c.save = [](void* o, std::FILE* file) { static_cast<editor_window*>(o)->saveAt(file); };
  c.read = [](std::FILE* file) {
    auto* w = new editor_window(editor_window::defaultId(), _master_owner, editor_window::defaultFramingSpec(),
                                editor_window::defaultTitle());
    w->enableNotification();
    w->initializePart();
    // The window is handed back even when loadAt gives 0, so whoever called read still holds an
    // object to drop.
    return ReadWindow{w, w->loadAt(file) != 0};
  };
  c.show = [](void* o) { showRead(static_cast<editor_window*>(o)); };
  c.drop = [](void* o) {
    auto* w = static_cast<editor_window*>(o);
    // What it read is no user's image: it goes without the modified-image dialog.
    w->ivc().setImageKeeper(nullptr, 0);
    delete w;
  };
  c.close = [](void* o) { static_cast<editor_window*>(o)->close(); };
  registerObjectsClass(std::move(c));
}

// Image holders set no collapses test, and their drop is a plain delete with no image detached
// first.
void registerImageHolders() {
  ObjectsClass c;
  c.className = "imageHolderWindow";
  c.kind = "IHW_";
  c.scriptName = "ImageHolderWindow";
  c.save = [](void* o, std::FILE* file) { static_cast<ZazImageHolderWindow*>(o)->saveAt(file); };
  c.read = [](std::FILE* file) {
    auto* w = new ZazImageHolderWindow(ZazImageHolderWindow::defaultId(), _master_owner,
                                       ZazImageHolderWindow::defaultFramingSpec(), ZazImageHolderWindow::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
    return ReadWindow{w, w->loadAt(file) != 0};
  };
  c.show = [](void* o) { showRead(static_cast<ZazImageHolderWindow*>(o)); };
  c.drop = [](void* o) { delete static_cast<ZazImageHolderWindow*>(o); };
  c.close = [](void* o) { static_cast<ZazImageHolderWindow*>(o)->close(); };
  registerObjectsClass(std::move(c));
}

// Besides the pointer-based close, this record sets closeNamed, which works from the name alone
// and needs no window pointer.
void registerOperationWindows() {
  ObjectsClass c;
  c.className = "operationsWindow";
  c.kind = "OPW_";
  c.scriptName = "OperationsWindow";
  c.save = [](void* o, std::FILE* file) { static_cast<ZazOperationsWindow*>(o)->saveAt(file); };
  c.read = [](std::FILE* file) {
    auto* w = new ZazOperationsWindow(ZazOperationsWindow::kDefaultId, _master_owner,
                                      ZazOperationsWindow::defaultFramingSpec(), ZazOperationsWindow::defaultTitle());
    w->enableNotification();
    w->initializePart();
    w->setAutoDelete(true);
    return ReadWindow{w, w->loadAt(file) != 0};
  };
  c.show = [](void* o) { showRead(static_cast<ZazOperationsWindow*>(o)); };
  c.drop = [](void* o) { delete static_cast<ZazOperationsWindow*>(o); };
  c.close = [](void* o) { static_cast<ZazOperationsWindow*>(o)->close(); };
  // The operation windows keep their script class names where the script thread may read them.
  c.closeNamed = [](const std::string& name) { return closeOperationsWindowNamed(name); };
  registerObjectsClass(std::move(c));
}

void registerScriptWindows() {
  ObjectsClass c;
  c.className = "scriptWindow";
  c.kind = "SCR_";
  c.scriptName = "ScriptWindow";
  c.save = [](void* o, std::FILE* file) { static_cast<ZazScriptWindow*>(o)->saveAt(file); };
  c.read = [](std::FILE* file) {
    auto* w = new ZazScriptWindow(ZazScriptWindow::defaultId(), _master_owner, ZazScriptWindow::defaultFramingSpec(),
                                  ZazScriptWindow::defaultTitle());
    w->setAutoDelete(true);
    w->initializePart();
    return ReadWindow{w, w->loadAt(file) != 0};
  };
  c.show = [](void* o) { showRead(static_cast<ZazScriptWindow*>(o)); };
  c.drop = [](void* o) { delete static_cast<ZazScriptWindow*>(o); };
  c.close = [](void* o) { static_cast<ZazScriptWindow*>(o)->close(); };
  registerObjectsClass(std::move(c));
}

}  // namespace

void installObjectsWindows() {
  registerEditors();
  registerImageHolders();
  registerOperationWindows();
  registerScriptWindows();
  // The script's `delete`.
  EventBroker::setCloser([](const std::string& name) { return closeItem(name); });
  ShellServices& s = shellServices();
  // Inside these lambdas the bare names resurrect and collapseAs mean the namespace functions, not
  // the fields being set, so nothing calls itself.
  s.resurrect = [](const std::string& file) { resurrect(file); };
  s.collapseAs = [](const std::string& file) { collapseAs(file, nullptr); };
  s.collapseEditor = [](const std::string& file, EditorLink& editor) {
    // An editor link that is not an editor_window casts to null, and then nothing is collapsed.
    if (auto* w = dynamic_cast<editor_window*>(&editor)) collapseAs(file, w);
  };
  s.killAll = [] { libraryDoAction("killAll"); };
}

}  // namespace k5
