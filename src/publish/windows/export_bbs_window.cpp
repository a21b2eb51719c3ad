/*
 * Runs the window that writes dropped images into a BBS file list. The constructor builds the
 * controls, loads the stored settings and shows the window; initializePart then connects the
 * events, so it has to follow construction. Button presses reach onCommand, which turns them into
 * doAction names, and doAction calls itself for combined steps: OK runs save, and both save and
 * report run saveFields first. bbsReport and bbsSave do the real work on the content of view_.
 * Closing is posted to the message loop, with alive_ telling the posted call whether the window
 * still exists.
 */
#include "publish/windows/export_bbs_window.h"

#include "browse/icon_view.h"
#include "core/options.h"
#include "database/database.h"
#include "database/file_list.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/ui/app.h"
#include "publish/bbs_list.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const pf::FontSpec kHintFont{"WarpSans", 9};
const char kRemembered[] = "exportBBSFileWindow";
const char kHintText[] =
    "To find out how many new entries will be saved or appended to the BBS File, press the Report button to the "
    "left after drag-and-dropping images to this window and setting the appropriate options.";

// Gives null while no database is connected. doAction hands that null on to bbsReport or bbsSave
// and relies on the result's ok().
ZazFileManager* connectedFiles() {
  ZazDatabase* db = connectedDatabase();
  return db ? &db->files() : nullptr;
}

}  // namespace

// y counts upward from the bottom of the screen. 531 is the height of 501 plus 30, so the top edge
// lies 30 below the screen's top: on a screen 1080 high, y is 549 and the top edge 1050.
pf::Rect ZazExportBBSFileWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 531, 622, 501}; }

ZazExportBBSFileWindow::ZazExportBBSFileWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  // The controls are placed for the client's real size: the upper ones from its top edge.
  layOutClient();
  pf::Canvas* c = client_.get();
  const pf::Size s = c->size();
  // Taken now, while frame and client agree: during a resize the one may run ahead of the other.
  minimumClient_ = clientSizeFor(kMinimumSize);
  const int w = s.width, h = s.height;
  const int right = w - 262;  // the left edge of the right-hand column
  // Worked from the top down with gaps of 8. For h = 460 the BBS File box starts at 334 and, being
  // 118 high, ends at 452; the Options box starts at 192 and, being 134 high, ends at 326.
  const int bbsBottom = h - 126, optionsBottom = bbsBottom - 142;

  imagesBox_ = std::make_unique<pf::GroupBox>(id + kImagesBox, c, pf::Rect{10, 178, right - 20, h - 186}, "Images");
  view_ = std::make_unique<ZazIconView>(id, c, this, pf::Rect{18, 186, right - 36, h - 218});
  view_->setRect({18, 186, right - 36, h - 218});

  bbsFileBox_ = std::make_unique<pf::GroupBox>(id + kBbsFileBox, c, pf::Rect{right, bbsBottom, 252, 118}, "BBS File");
  nameLabel_ = std::make_unique<pf::StaticText>(id + kNameLabel, c, pf::Rect{right + 10, bbsBottom + 70, 46, 22}, "Name:");
  path_ = std::make_unique<pf::EntryField>(id + kPath, c, pf::Rect{right + 58, bbsBottom + 70, 184, 22});
  path_->setLimit(128);
  replace_ = std::make_unique<pf::RadioButton>(id + kReplace, c, pf::Rect{right + 10, bbsBottom + 40, 232, 24}, "Create/Replace");
  append_ = std::make_unique<pf::RadioButton>(id + kAppend, c, pf::Rect{right + 10, bbsBottom + 12, 232, 24}, "Append");

  optionsBox_ = std::make_unique<pf::GroupBox>(id + kOptionsBox, c, pf::Rect{right, optionsBottom, 252, 134}, "Options");
  // Rows count from the top while y grows upward, hence 3 - row: row 0 lies 90 above the box's
  // lower edge and row 3 lies 12 above it. A row 4 would fall outside the box.
  auto box = [&](int offset, int row, const char* text) {
    return std::make_unique<pf::CheckBox>(id + offset, c, pf::Rect{right + 10, optionsBottom + 12 + 26 * (3 - row), 232, 24}, text);
  };
  quoteNames_ = box(kQuoteNames, 0, "Quote filenames");
  only83_ = box(kOnly83, 1, "Skip non-8.3 names");
  skipSpaces_ = box(kSkipSpaces, 2, "Skip names with spaces");
  saveNoDesc_ = box(kSaveNoDesc, 3, "Save \"no description\" files");

  examineBox_ = std::make_unique<pf::GroupBox>(id + kExamineBox, c, pf::Rect{10, 48, right - 20, 122}, "Examine Files");
  report_ = std::make_unique<pf::PushButton>(id + kReport, c, pf::Rect{20, 124, 90, 26}, "Report");
  auto label = [&](int offset, int row, const char* text) {
    return std::make_unique<pf::StaticText>(id + offset, c, pf::Rect{20, 96 - 22 * row, 180, 20}, text);
  };
  totalLabel_ = label(kTotalLabel, 0, "Total files:");
  describedLabel_ = label(kDescribedLabel, 1, "Files with description:");
  toSaveLabel_ = label(kToSaveLabel, 2, "Total names to save:");
  auto value = [&](int offset, int row) {
    return std::make_unique<pf::StaticText>(id + offset, c, pf::Rect{205, 96 - 22 * row, right - 225, 20}, "---");
  };
  totalValue_ = value(kTotalValue, 0);
  describedValue_ = value(kDescribedValue, 1);
  toSaveValue_ = value(kToSaveValue, 2);

  hint_ = std::make_unique<pf::StaticText>(id + kHint, c, pf::Rect{right, 48, 252, 122}, kHintText);
  hint_->setWordWrap(true);
  create_ = std::make_unique<pf::PushButton>(id + kCreate, c, pf::Rect{10, 10, 170, 28}, "Create BBS File data");
  cancel_ = std::make_unique<pf::PushButton>(id + kCancel, c, pf::Rect{w - 100, 10, 90, 28}, "Cancel");

  // The thumbnail view has offset 0 and is not reached here. An offset without a case in control()
  // gives null and is passed over. The hint is within the range, so its own font has to be set
  // after the loop.
  for (int offset = kImagesBox; offset <= kHint; ++offset)
    if (pf::Window* control = this->control(offset)) control->setFont(kFont);
  hint_->setFont(kHintFont);
  init();
}

ZazExportBBSFileWindow::~ZazExportBBSFileWindow() {
  *alive_ = false;
  uninit();
}

pf::Window* ZazExportBBSFileWindow::control(int offset) const {
  switch (offset) {
    case 0: return view_.get();
    case kImagesBox: return imagesBox_.get();
    case kBbsFileBox: return bbsFileBox_.get();
    case kNameLabel: return nameLabel_.get();
    case kReplace: return replace_.get();
    case kAppend: return append_.get();
    case kOptionsBox: return optionsBox_.get();
    case kPath: return path_.get();
    case kQuoteNames: return quoteNames_.get();
    case kOnly83: return only83_.get();
    case kSkipSpaces: return skipSpaces_.get();
    case kSaveNoDesc: return saveNoDesc_.get();
    case kExamineBox: return examineBox_.get();
    case kReport: return report_.get();
    case kTotalLabel: return totalLabel_.get();
    case kDescribedLabel: return describedLabel_.get();
    case kToSaveLabel: return toSaveLabel_.get();
    case kTotalValue: return totalValue_.get();
    case kDescribedValue: return describedValue_.get();
    case kToSaveValue: return toSaveValue_.get();
    case kCreate: return create_.get();
    case kCancel: return cancel_.get();
    case kHint: return hint_.get();
    default: return nullptr;
  }
}

void ZazExportBBSFileWindow::init() {
  correctEFs({path_.get()});
  placeWindow(this);
  view_->doAction("beLone");
  if (_options) {
    if (auto path = _options->get(kExportBbsFileKey)) path_->setText(*path);
    if (_options->getInt(kBbsFileReplaceKey)) replace_->select();
    // A missing key counts as Append, so a user with no stored choice starts there; a stored 0
    // does not select it.
    if (!_options->find(kBbsFileAppendKey) || _options->getInt(kBbsFileAppendKey)) append_->select();
    BbsExportOptions options = bbsExportOptions(*_options);
    quoteNames_->select(options.quoteNames);
    only83_->select(options.only83);
    skipSpaces_->select(options.skipSpaces);
    saveNoDesc_->select(options.saveNoDescription);
  } else {
    append_->select();
    skipSpaces_->select();
  }
  pf::Window* c = client_.get();
  // The controls are registered while they still stand where the constructor put them, before
  // moveSizeWindow can change the frame. uninit drops the registration again through
  // forgetWidgets.
  rememberWidgets(c, {imagesBox_.get(), view_.get()}, "WWH", nullptr);
  rememberWidgets(c,
                  {examineBox_.get(), report_.get(), totalLabel_.get(), describedLabel_.get(), toSaveLabel_.get(),
                   totalValue_.get(), describedValue_.get(), toSaveValue_.get(), create_.get(), hint_.get()},
                  "SW", nullptr);
  rememberWidgets(c,
                  {bbsFileBox_.get(), nameLabel_.get(), path_.get(), replace_.get(), append_.get(), optionsBox_.get(),
                   quoteNames_.get(), only83_.get(), skipSpaces_.get(), saveNoDesc_.get()},
                  "NE", nullptr);
  rememberWidgets(c, {cancel_.get()}, "SE", nullptr);
  moveSizeWindow(this, kRemembered);
  // The resize handler is attached only later, in makeConnections, so the layout for the restored
  // size has to be asked for here. Within the constructor this call reaches this class's doAction,
  // not an override.
  doAction("resize");
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  addHandler(commandHandler_.get());
  show();
}

// Runs from the destructor while the controls still exist. The handlers are declared after client_
// and so are destroyed before it; they are taken off first because the windows were given bare
// pointers to them. If initializePart never ran, resizeHandler_ is null and moveToken_ is 0, and
// both are skipped.
void ZazExportBBSFileWindow::uninit() {
  forgetWidgets(client_.get());
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) client_->removeHandler(resizeHandler_.get());
  if (moveToken_) detach(moveToken_);
}

void ZazExportBBSFileWindow::initializePart() {
  view_->initializePart();
  makeConnections();
  enableNotification();
}

void ZazExportBBSFileWindow::makeConnections() {
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resizeHandler_.get());
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  for (pf::Window* w : {static_cast<pf::Window*>(report_.get()), static_cast<pf::Window*>(create_.get()),
                        static_cast<pf::Window*>(cancel_.get())})
    w->enableNotification();
}

bool ZazExportBBSFileWindow::onCommand(int id) {
  // Subtracting the window id makes the cases independent of it: in a window with id 15200,
  // command 15264 gives 64, which is kReport.
  switch (id - this->id()) {
    case kReport: doAction("report"); return true;
    case kCreate: doAction("OK"); return true;
    case kCancel: doAction("cancel"); return true;
    default: return false;
  }
}

void ZazExportBBSFileWindow::tell(const std::string& text, bool error) {
  // The boxes belong to this window; kHelpId is their help page once message boxes carry one.
  pf::ask(this, title(), text, pf::Buttons::Ok, error ? pf::Severity::Error : pf::Severity::Information);
}

int ZazExportBBSFileWindow::doAction(const std::string& name) {
  if (name == "resize" || name == "moved") {
    assureMinWindowSize(this, kMinimumSize);
    // Below the minimum the controls would be squeezed past their own size and lose it; the window
    // comes back to the minimum at once, and that size is laid out.
    const pf::Size now = client_->size();
    if (name == "resize" && now.width >= minimumClient_.width && now.height >= minimumClient_.height)
      repositionWidgets(client_.get(), this);
    rememberWindowPosition(this, kRemembered);
    view_->onResize();
  } else if (name == "saveFields") {
    if (!_options) return 0;
    std::string path = path_->text();
    // An empty field deletes the key instead of storing an empty text, so init finds nothing to
    // put into the next window's field.
    if (path.empty())
      _options->del(kExportBbsFileKey);
    else
      _options->set(kExportBbsFileKey, path);
    _options->setInt(kBbsFileReplaceKey, replace_->isSelected() ? 1 : 0);
    _options->setInt(kBbsFileAppendKey, append_->isSelected() ? 1 : 0);
    _options->setInt(kBbsFileQuoteNamesKey, quoteNames_->isSelected() ? 1 : 0);
    _options->setInt(kBbsFileOnly83Key, only83_->isSelected() ? 1 : 0);
    _options->setInt(kBbsFileSkipSpacesKey, skipSpaces_->isSelected() ? 1 : 0);
    _options->setInt(kBbsFileSaveNoDescKey, saveNoDesc_->isSelected() ? 1 : 0);
  } else if (name == "report" || name == "save") {
    doAction("saveFields");
    // The choices are read from the controls, not back from the options, so they also count when
    // _options is null and saveFields stored nothing.
    BbsExportOptions options;
    options.append = append_->isSelected();
    options.quoteNames = quoteNames_->isSelected();
    options.only83 = only83_->isSelected();
    options.skipSpaces = skipSpaces_->isSelected();
    options.saveNoDescription = saveNoDesc_->isSelected();
    // Nothing returns between here and unbusyWindow, and the busy state ends before tell opens a
    // box that the user has to answer.
    busyWindow(this);
    BbsExportResult result = name == "report" ? bbsReport(connectedFiles(), view_->content(), options)
                                              : bbsSave(connectedFiles(), view_->content(), options, path_->text());
    unbusyWindow(this);
    // After a failed report the earlier counts stay on show. After a failed save the 0 keeps OK
    // from closing the window.
    if (!result.ok()) {
      tell(result.message, true);
      return 0;
    }
    if (name == "save") {
      tell(result.message, false);
      return 1;
    }
    totalValue_->setText(std::to_string(result.counts.total));
    describedValue_->setText(std::to_string(result.counts.described));
    toSaveValue_->setText(std::to_string(result.counts.toSave));
  } else if (name == "OK") {
    // The dropped images stay when the list could not be written: the user may name another.
    if (doAction("save")) requestClose();
  } else if (name == "cancel") {
    doAction("saveFields");
    requestClose();
  }
  return 0;
}

void ZazExportBBSFileWindow::requestClose() {
  // The close waits for the message loop, so the window is not destroyed underneath the handler
  // that asked for it. If two requests are posted and the first destroys the window, the second
  // finds the flag gone, or false while the destructor is still running, and does nothing.
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

ZazExportBBSFileWindow* openExportBBSFileWindow(int id) {
  auto* w = new ZazExportBBSFileWindow(id, _master_owner, ZazExportBBSFileWindow::defaultFramingSpec(),
                                       ZazExportBBSFileWindow::defaultTitle());
  // From here the window deletes itself on closing: the caller must not delete the returned
  // pointer, nor use it after the close.
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

}  // namespace k5
