#include "publish/windows/web_index_writer_window.h"

#include <mutex>

#include "browse/icon_view.h"
#include "core/options.h"
#include "database/database.h"
#include "database/file_list.h"
#include "platform/os/loop.h"
#include "platform/os/prompts.h"
#include "platform/os/threads.h"
#include "platform/ui/app.h"
#include "publish/web_catalogue.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};
const char kRemembered[] = "webIndexWriterWindow";

}  // namespace

// What a run hands the presentation thread: the newest status, passed on once per wake-up however
// many icons the workers started meanwhile.
struct ZazWebIndexWriterWindow::Run {
  std::mutex mutex;
  std::string status;
  bool statusPosted = false;
};

pf::Rect ZazWebIndexWriterWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 531, 691, 501}; }

ZazWebIndexWriterWindow::ZazWebIndexWriterWindow(int id, pf::Window* owner, const pf::Rect& rect,
                                                 const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  client_ = std::make_unique<pf::Canvas>(kClientId, this);
  setClient(client_.get());
  setFont(kFont);
  layOutClient();
  pf::Canvas* c = client_.get();
  const pf::Size s = c->size();
  minimumClient_ = clientSizeFor(kMinimumSize);
  const int w = s.width, h = s.height;
  const int right = w - 340;  // the left edge of the right-hand column
  auto label = [&](int offset, int x, int y, int width, const char* text) {
    return std::make_unique<pf::StaticText>(id + offset, c, pf::Rect{x, y, width, 22}, text);
  };
  auto entry = [&](int offset, int x, int y, int width, int limit) {
    auto e = std::make_unique<pf::EntryField>(id + offset, c, pf::Rect{x, y, width, 22});
    e->setLimit(limit);
    return e;
  };
  // The four rows at the top of the right-hand column.
  const int fieldX = right + 125, fieldW = 205;
  auto rowY = [&](int row) { return h - 32 - 28 * row; };
  savePathLabel_ = label(kSavePathLabel, right, rowY(0), 122, "Local Save Path:");
  savePath_ = entry(kSavePath, fieldX, rowY(0), fieldW, 128);
  imagesDirLabel_ = label(kImagesDirLabel, right, rowY(1), 122, "Images Sub-path:");
  imagesDir_ = entry(kImagesDir, fieldX, rowY(1), fieldW, 128);
  iconsDirLabel_ = label(kIconsDirLabel, right, rowY(2), 122, "Icons Sub-path:");
  iconsDir_ = entry(kIconsDir, fieldX, rowY(2), fieldW, 128);
  iconSizeLabel_ = label(kIconSizeLabel, right, rowY(3), 122, "Icon Size:");
  iconWidth_ = entry(kIconWidth, fieldX, rowY(3), 60, 5);
  iconHeight_ = entry(kIconHeight, fieldX + 70, rowY(3), 60, 5);

  const int boxX = right + 10, boxField = right + 110, boxFieldW = 210;
  const int mainBottom = h - 190, subBottom = mainBottom - 124, pageBottom = subBottom - 66;
  mainBox_ = std::make_unique<pf::GroupBox>(id + kMainBox, c, pf::Rect{right, mainBottom, 330, 60}, "Main Index Page");
  indexSourceLabel_ = label(kIndexSourceLabel, boxX, mainBottom + 12, 98, "Source HTML:");
  indexSource_ = entry(kIndexSource, boxField, mainBottom + 12, boxFieldW, 128);
  subBox_ = std::make_unique<pf::GroupBox>(id + kSubBox, c, pf::Rect{right, subBottom, 330, 118}, "Sub-Index Pages");
  subSourceLabel_ = label(kSubSourceLabel, boxX, subBottom + 70, 98, "Source HTML:");
  subSource_ = entry(kSubSource, boxField, subBottom + 70, boxFieldW, 128);
  columnsLabel_ = label(kColumnsLabel, boxX, subBottom + 41, 98, "Columns:");
  columns_ = entry(kColumns, boxField, subBottom + 41, 50, 3);
  rowsLabel_ = label(kRowsLabel, boxField + 64, subBottom + 41, 50, "Rows:");
  rows_ = entry(kRows, boxField + 118, subBottom + 41, 50, 3);
  itemSourceLabel_ = label(kItemSourceLabel, boxX, subBottom + 12, 98, "Item HTML:");
  itemSource_ = entry(kItemSource, boxField, subBottom + 12, boxFieldW, 128);
  pageBox_ = std::make_unique<pf::GroupBox>(id + kPageBox, c, pf::Rect{right, pageBottom, 330, 60}, "Image Pages");
  pageSourceLabel_ = label(kPageSourceLabel, boxX, pageBottom + 12, 98, "Source HTML:");
  pageSource_ = entry(kPageSource, boxField, pageBottom + 12, boxFieldW, 128);

  imagesBox_ = std::make_unique<pf::GroupBox>(id + kImagesBox, c, pf::Rect{10, 48, right - 20, h - 56}, "Images");
  view_ = std::make_unique<ZazIconView>(id + kView, c, this, pf::Rect{18, 56, right - 36, h - 80});
  view_->setRect({18, 56, right - 36, h - 80});

  create_ = std::make_unique<pf::PushButton>(id + kCreate, c, pf::Rect{10, 10, 150, 28}, "Create Web Pages");
  status_ = std::make_unique<pf::StaticText>(id + kStatus, c, pf::Rect{170, 14, w - 280, 20}, "");
  dismiss_ = std::make_unique<pf::PushButton>(id + kDismiss, c, pf::Rect{w - 100, 10, 90, 28}, "Dismiss");

  for (int offset = kMainBox; offset <= kStatus; ++offset)
    if (pf::Window* control = this->control(offset); control && offset != kView) control->setFont(kFont);
  init();
}

ZazWebIndexWriterWindow::~ZazWebIndexWriterWindow() {
  *alive_ = false;
  uninit();
}

pf::Window* ZazWebIndexWriterWindow::control(int offset) const {
  switch (offset) {
    case kMainBox: return mainBox_.get();
    case kSubBox: return subBox_.get();
    case kPageBox: return pageBox_.get();
    case kSavePathLabel: return savePathLabel_.get();
    case kSavePath: return savePath_.get();
    case kIconsDir: return iconsDir_.get();
    case kIconsDirLabel: return iconsDirLabel_.get();
    case kImagesDir: return imagesDir_.get();
    case kImagesDirLabel: return imagesDirLabel_.get();
    case kIconSizeLabel: return iconSizeLabel_.get();
    case kIconWidth: return iconWidth_.get();
    case kIconHeight: return iconHeight_.get();
    case kIndexSourceLabel: return indexSourceLabel_.get();
    case kIndexSource: return indexSource_.get();
    case kSubSourceLabel: return subSourceLabel_.get();
    case kSubSource: return subSource_.get();
    case kColumnsLabel: return columnsLabel_.get();
    case kColumns: return columns_.get();
    case kRowsLabel: return rowsLabel_.get();
    case kRows: return rows_.get();
    case kItemSourceLabel: return itemSourceLabel_.get();
    case kItemSource: return itemSource_.get();
    case kPageSourceLabel: return pageSourceLabel_.get();
    case kPageSource: return pageSource_.get();
    case kCreate: return create_.get();
    case kDismiss: return dismiss_.get();
    case kView: return view_.get();
    case kImagesBox: return imagesBox_.get();
    case kStatus: return status_.get();
    default: return nullptr;
  }
}

pf::EntryField* ZazWebIndexWriterWindow::field(const std::string& key) const {
  const std::pair<const char*, pf::EntryField*> fields[] = {
      {kWebIconsDirKey, iconsDir_.get()},       {kWebImagesDirKey, imagesDir_.get()},
      {kWebSavePathKey, savePath_.get()},       {kWebIconWidthKey, iconWidth_.get()},
      {kWebIconHeightKey, iconHeight_.get()},   {kWebSubRowsKey, rows_.get()},
      {kWebSubColumnsKey, columns_.get()},      {kWebIndexSourceKey, indexSource_.get()},
      {kWebSubSourceKey, subSource_.get()},     {kWebItemSourceKey, itemSource_.get()},
      {kWebPageSourceKey, pageSource_.get()}};
  for (const auto& [k, f] : fields)
    if (key == k) return f;
  return nullptr;
}

void ZazWebIndexWriterWindow::init() {
  correctEFs({savePath_.get(), iconsDir_.get(), imagesDir_.get(), iconWidth_.get(), iconHeight_.get(),
              indexSource_.get(), subSource_.get(), columns_.get(), rows_.get(), itemSource_.get(),
              pageSource_.get()});
  view_->doAction("beLone");
  if (_options) {
    WebCatalogueSettings keys;
    for (const auto& [key, unused] : keys.fields())
      if (auto text = _options->get(key)) field(key)->setText(*text);
  }
  placeWindow(this);
  pf::Window* c = client_.get();
  rememberWidgets(c, {imagesBox_.get(), view_.get()}, "WWH", nullptr);
  rememberWidgets(c,
                  {savePath_.get(), iconsDir_.get(), imagesDir_.get(), iconWidth_.get(), iconHeight_.get(),
                   indexSource_.get(), subSource_.get(), columns_.get(), rows_.get(), itemSource_.get(),
                   pageSource_.get(), savePathLabel_.get(), iconsDirLabel_.get(), imagesDirLabel_.get(),
                   iconSizeLabel_.get(), indexSourceLabel_.get(), subSourceLabel_.get(), columnsLabel_.get(),
                   rowsLabel_.get(), itemSourceLabel_.get(), pageSourceLabel_.get(), mainBox_.get(), subBox_.get(),
                   pageBox_.get()},
                  "SE", nullptr);
  rememberWidgets(c, {create_.get()}, "SW", nullptr);
  rememberWidgets(c, {dismiss_.get()}, "SE", nullptr);
  moveSizeWindow(this, kRemembered);
  doAction("resize");
  commandHandler_ = std::make_unique<pf::CommandHandler>([this](int id) { return onCommand(id); });
  addHandler(commandHandler_.get());
  show();
}

void ZazWebIndexWriterWindow::uninit() {
  forgetWidgets(client_.get());
  if (commandHandler_) removeHandler(commandHandler_.get());
  if (resizeHandler_) client_->removeHandler(resizeHandler_.get());
  if (moveToken_) detach(moveToken_);
}

void ZazWebIndexWriterWindow::initializePart() {
  view_->initializePart();
  makeConnections();
  enableNotification();
}

void ZazWebIndexWriterWindow::makeConnections() {
  resizeHandler_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  client_->addHandler(resizeHandler_.get());
  moveToken_ = attach([this](pf::Window&, const std::string& event) {
    if (event == "moved") doAction("moved");
  });
  for (int offset = kMainBox; offset <= kStatus; ++offset)
    if (pf::Window* control = this->control(offset)) control->enableNotification();
}

bool ZazWebIndexWriterWindow::onCommand(int id) {
  switch (id - this->id()) {
    case kCreate: doAction("create"); return true;
    case kDismiss: doAction("dismiss"); return true;
    default: return false;
  }
}

void ZazWebIndexWriterWindow::doAction(const std::string& name) {
  if (name == "resize" || name == "moved") {
    assureMinWindowSize(this, kMinimumSize);
    const pf::Size now = client_->size();
    if (name == "resize" && now.width >= minimumClient_.width && now.height >= minimumClient_.height)
      repositionWidgets(client_.get(), this);
    rememberWindowPosition(this, kRemembered);
    view_->onResize();
  } else if (name == "saveFields") {
    if (!_options) return;
    WebCatalogueSettings keys;
    for (const auto& [key, unused] : keys.fields()) {
      std::string text = field(key)->text();
      if (text.empty())
        _options->del(key);
      else
        _options->set(key, text);
    }
  } else if (name == "dismiss") {
    doAction("saveFields");
    requestClose();
  } else if (name == "create") {
    // The status line is cleared once the run has ended, which is later than this returns.
    clearStatusAfterRun_ = true;
    doAction("create2");
    if (!running_) status_->setText("");
  } else if (name == "create2") {
    if (running_) return;
    doAction("saveFields");
    WebCatalogueSettings settings;
    for (const auto& [key, value] : settings.fields()) *value = field(key)->text();
    auto images = std::make_shared<ZazFileList>(&view_->content());
    const bool connected = connectedDatabase() != nullptr;
    auto run = std::make_shared<Run>();
    run_ = run;
    std::weak_ptr<bool> alive = alive_;
    WebCatalogueReport report;
    report.status = [this, run, alive](const std::string& text) {
      std::lock_guard<std::mutex> lock(run->mutex);
      run->status = text;
      if (run->statusPosted) return;
      run->statusPosted = true;
      pf::post([this, run, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        std::string text;
        {
          std::lock_guard<std::mutex> lock(run->mutex);
          run->statusPosted = false;
          text = run->status;
        }
        status_->setText(text);
      });
    };
    report.error = [this, alive](const std::string& text) {
      pf::post([this, alive, text] {
        auto a = alive.lock();
        if (a && *a) pf::ask(this, title(), text, pf::Buttons::Ok, pf::Severity::Error);
      });
    };
    running_ = true;
    create_->setEnabled(false);
    dismiss_->setEnabled(false);
    auto job = [this, images, settings, connected, report, alive] {
      createWebCatalogue(*images, settings, connected, report);
      pf::post([this, alive] {
        if (auto a = alive.lock(); a && *a) runEnded();
      });
    };
    if (!pf::startThread("webcatalogue", 1 << 20, job)) {
      // Without a thread of its own the run blocks the window, as it always did.
      createWebCatalogue(*images, settings, connected, report);
      runEnded();
    }
  }
}

void ZazWebIndexWriterWindow::runEnded() {
  running_ = false;
  create_->setEnabled(true);
  dismiss_->setEnabled(true);
  if (clearStatusAfterRun_) status_->setText("");
  clearStatusAfterRun_ = false;
  run_.reset();
}

void ZazWebIndexWriterWindow::requestClose() {
  std::weak_ptr<bool> alive = alive_;
  pf::post([this, alive] {
    if (auto a = alive.lock(); a && *a) close();
  });
}

ZazWebIndexWriterWindow* openWebIndexWriterWindow(int id) {
  auto* w = new ZazWebIndexWriterWindow(id, _master_owner, ZazWebIndexWriterWindow::defaultFramingSpec(),
                                        ZazWebIndexWriterWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w;
}

}  // namespace k5
