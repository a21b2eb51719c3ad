/*
 * Connects, creates or edits a database through one dialog and turns the answers of the selector
 * logic into visible controls. be() picks the mode and fills the controls; after that an edit of
 * the path or icon folder runs onName(), which asks selectorOnName() afresh and shows either fixed
 * texts or entry fields. The action button hands the field texts to selectorOnOK(), and a true
 * answer closes the dialog. Two members guard this traffic: filling_ keeps the dialog's own writes
 * from coming back as edits, and alive_ protects the posted close. installDatabaseSelector() ties
 * the modes to the shell's window names.
 */
#include "database/windows/database_selector.h"

#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "shell/window_utils.h"
#include "database/selector_state.h"
#include "platform/os/loop.h"
#include "platform/ui/app.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// On a screen 1080 high y is 742, and 742 + 303 = 1045 leaves 35 units up to the screen's height.
pf::Rect ZazDatabaseSelector::defaultFramingSpec() { return pf::Rect{29, pf::screenSize().height - 338, 756, 303}; }

ZazDatabaseSelector::ZazDatabaseSelector(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  pf::Window* c = client_.get();
  group_ = std::make_unique<pf::GroupBox>(4600, c, pf::Rect{9, 52, 731, 172}, "Database Information");
  pathLabel_ = std::make_unique<pf::StaticText>(4601, c, pf::Rect{9, 236, 162, 28}, "Path and Name:");
  connectionsLabel_ = std::make_unique<pf::StaticText>(4602, c, pf::Rect{13, 99, 129, 28}, "Connections:");
  filesLabel_ = std::make_unique<pf::StaticText>(4603, c, pf::Rect{13, 65, 129, 28}, "Files:");
  iconsLabel_ = std::make_unique<pf::StaticText>(4604, c, pf::Rect{13, 133, 129, 28}, "Icons:");
  name_ = std::make_unique<pf::StaticText>(4605, c, pf::Rect{180, 237, 418, 27}, "Name");
  count_ = std::make_unique<pf::StaticText>(4606, c, pf::Rect{151, 65, 580, 28});
  connections_ = std::make_unique<pf::StaticText>(4607, c, pf::Rect{151, 99, 580, 28});
  icons_ = std::make_unique<pf::StaticText>(4608, c, pf::Rect{151, 133, 570, 28}, "Icons");
  descriptionLabel_ = std::make_unique<pf::StaticText>(4609, c, pf::Rect{13, 167, 129, 28}, "Description:");
  description_ = std::make_unique<pf::StaticText>(4610, c, pf::Rect{151, 167, 570, 28}, "Description");
  // The entry fields lie over the static texts: path_ and name_ both start at 180, 237, and the
  // other two pairs overlap in the same way. Whoever shows one of a pair has to hide the other.
  path_ = std::make_unique<pf::EntryField>(4611, c, pf::Rect{180, 237, 378, 27});
  descriptionField_ = std::make_unique<pf::EntryField>(4612, c, pf::Rect{151, 168, 570, 27});
  iconField_ = std::make_unique<pf::EntryField>(4613, c, pf::Rect{151, 134, 570, 27});
  ok_ = std::make_unique<pf::PushButton>(4614, c, pf::Rect{9, 12, 230, 26}, kSelectText);
  autoConnect_ = std::make_unique<pf::CheckBox>(4615, c, pf::Rect{253, 12, 370, 27}, "Auto connect on startup");
  cancel_ = std::make_unique<pf::PushButton>(4616, c, pf::Rect{649, 10, 89, 26}, "Cancel");
  for (pf::Window* w : {static_cast<pf::Window*>(group_.get()), static_cast<pf::Window*>(pathLabel_.get()),
                        static_cast<pf::Window*>(connectionsLabel_.get()), static_cast<pf::Window*>(filesLabel_.get()),
                        static_cast<pf::Window*>(iconsLabel_.get()), static_cast<pf::Window*>(name_.get()),
                        static_cast<pf::Window*>(count_.get()), static_cast<pf::Window*>(connections_.get()),
                        static_cast<pf::Window*>(icons_.get()), static_cast<pf::Window*>(descriptionLabel_.get()),
                        static_cast<pf::Window*>(description_.get()), static_cast<pf::Window*>(path_.get()),
                        static_cast<pf::Window*>(descriptionField_.get()), static_cast<pf::Window*>(iconField_.get()),
                        static_cast<pf::Window*>(ok_.get()), static_cast<pf::Window*>(autoConnect_.get()),
                        static_cast<pf::Window*>(cancel_.get())})
    w->setFont(kFont);
  autoConnect_->select(true);

  // One handler serves both fields that selectorOnName() takes as input. The description has no
  // handler, because its text changes nothing in the answer and is read at OK.
  auto edited = [this](pf::Window&, const std::string& event) {
    if (event == "changed" && !filling_) onName();
  };
  path_->attach(edited);
  iconField_->attach(edited);
  ok_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") onOK();
  });
  cancel_->attach([this](pf::Window&, const std::string& event) {
    if (event == "clicked") requestClose();
  });
  for (pf::Window* w : {static_cast<pf::Window*>(path_.get()), static_cast<pf::Window*>(iconField_.get()),
                        static_cast<pf::Window*>(ok_.get()), static_cast<pf::Window*>(cancel_.get())})
    w->enableNotification();
  init();
}

// A close may still wait in the queue. It finds the token false, or already released, and leaves
// the dead dialog alone.
ZazDatabaseSelector::~ZazDatabaseSelector() { *alive_ = false; }

void ZazDatabaseSelector::init() { correctEFs({path_.get(), descriptionField_.get(), iconField_.get()}); }

pf::Window* ZazDatabaseSelector::control(int id) {
  pf::Window* all[] = {group_.get(),       pathLabel_.get(),  connectionsLabel_.get(), filesLabel_.get(),
                       iconsLabel_.get(),  name_.get(),       count_.get(),            connections_.get(),
                       icons_.get(),       descriptionLabel_.get(), description_.get(), path_.get(),
                       descriptionField_.get(), iconField_.get(), ok_.get(),            autoConnect_.get(),
                       cancel_.get()};
  for (pf::Window* w : all)
    if (w && w->id() == id) return w;
  return nullptr;
}

// The mode goes into the shared selector state before either branch calls the selector logic.
void ZazDatabaseSelector::be(int mode) {
  SelectorState& state = selectorState();
  state.mode = mode;
  if (mode == 1) {
    // Has to be set before onName(), which passes it on to selectorOnName().
    pathShowing_ = true;
    name_->hide();
    path_->show();
    onName();
  } else {
    pathShowing_ = false;
    // The texts further down are read from state after this call, so the call has to stay ahead of
    // them.
    selectorShowConnected(state);
    path_->hide();
    description_->hide();
    icons_->hide();
    name_->show();
    descriptionField_->show();
    iconField_->show();
    // Without the flag, setting path_ or iconField_ would start onName() in the middle of the
    // filling, with some fields still old.
    filling_ = true;
    name_->setText(state.path);
    // path_ is hidden in this mode but is filled all the same, because onOK() takes the path from
    // it in both modes.
    path_->setText(state.path);
    descriptionField_->setText(state.description);
    iconField_->setText(state.iconPath);
    filling_ = false;
    count_->setText(state.countText);
    connections_->setText(state.connectionsText);
    ok_->setEnabled(true);
    ok_->setText(kUpdateText);
  }
  placeWindow(this);
  show();
}

void ZazDatabaseSelector::onName() {
  // The inputs are read and the whole answer is held in v before a control is written, so the
  // writes below cannot alter what the answer was based on.
  SelectorView v = selectorOnName(path_->text(), iconField_->text(), pathShowing_);
  // An edit ticks the box again, so an unticked box counts only when it was unticked after the
  // last edit.
  autoConnect_->select(true);
  ok_->setEnabled(v.buttonEnabled);
  ok_->setText(v.buttonText);
  filling_ = true;
  if (v.showExisting) {
    // The hidden fields get the values as well as the visible texts, since onOK() reads the fields
    // whichever of the two is showing.
    descriptionField_->setText(v.description);
    iconField_->setText(v.iconPath);
    descriptionField_->hide();
    iconField_->hide();
    description_->setText(v.description);
    icons_->setText(v.iconPath);
    description_->show();
    icons_->show();
    connections_->setText(v.connectionsText);
  } else if (v.showEntries) {
    // Only the static texts are emptied here; the entry fields keep what they hold. When v sets
    // neither flag, both groups stay as they were.
    description_->setText("");
    icons_->setText("");
    description_->hide();
    icons_->hide();
    descriptionField_->show();
    iconField_->show();
    // Without a word the disabled button would leave the user guessing.
    connections_->setText(v.reason.empty() ? v.connectionsText : v.reason);
  }
  filling_ = false;
  count_->setText(v.countText);
}

void ZazDatabaseSelector::onOK() {
  // The braces fill SelectorRequest by position: path, description, icon folder, auto connect. A
  // change in the order of its members has to be made here too.
  SelectorRequest request{path_->text(), descriptionField_->text(), iconField_->text(), autoConnect_->isSelected()};
  // A false answer leaves the dialog open with the fields untouched, so the user can correct them
  // and try again.
  if (selectorOnOK(request, _options)) requestClose();
}

// Closing deletes the dialog, as its opener sets auto delete, and with it the button whose handler
// is still running; hence the detour through the queue.
void ZazDatabaseSelector::requestClose() {
  // The close comes once the button's handler has returned, if the dialog is still there then.
  std::weak_ptr<bool> alive = alive_;
  // Two quick clicks post two closes. If the first one deletes the dialog, the second fails to
  // lock the token and does nothing.
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

void installDatabaseSelector() {
  // Builds a request handler for one mode; the mode is captured by value because the handler
  // outlives this call.
  auto open = [](int mode) {
    return [mode](const WindowRequest& request) {
      auto* w = new ZazDatabaseSelector(request.id, _master_owner, ZazDatabaseSelector::defaultFramingSpec(),
                                        ZazDatabaseSelector::defaultTitle());
      // Nobody keeps the pointer, so the window has to free itself on closing. be() comes after
      // this because it also shows the window.
      w->setAutoDelete(true);
      w->be(mode);
    };
  };
  shellServices().windows["databaseConnect"] = open(1);
  shellServices().windows["databaseInformation"] = open(0);
}

}  // namespace k5
