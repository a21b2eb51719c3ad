#include "database/windows/database_object.h"

#include "shell/main_window_k5.h"
#include "core/paths.h"
#include "core/status.h"
#include "shell/window_utils.h"
#include "database/database.h"
#include "database/file_list.h"
#include "database/object_view.h"
#include "database/windows/window_wiring.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "platform/ui/app.h"

namespace k5 {

ZazDatabaseObject* _LatchedObjectViewer = nullptr;

namespace {

const pf::FontSpec kFont{"WarpSans Bold", 9};

}  // namespace

// The preview tells the viewer when the picture arrives: by then the icon load has catalogued the
// image, and the record's image fields are worth reading again.
class ZazDatabaseObject::Preview : public image_view_canvas {
 public:
  Preview(ZazDatabaseObject& viewer, int id, pf::Window* parent, const pf::Rect& rect)
      : image_view_canvas(id, parent, parent, rect), viewer_(viewer) {}
  void putRaster(image_keeper* keeper, const Raster& raster, int flag) override {
    image_view_canvas::putRaster(keeper, raster, flag);
    if (keeper && keeper == viewer_.previewKeeper()) viewer_.onPreviewLoaded();
  }

 private:
  ZazDatabaseObject& viewer_;
};

ZazDatabaseObject::ZazDatabaseObject(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect)
    : pf::Canvas(id, parent, rect) {
  setOwner(owner);
  // Set before the children are made, they take it on as they are made: set after, it would be
  // handed down to each of them again.
  setFont(kFont);
  auto text = [&](int k, pf::Rect r, const char* t) { return std::make_unique<pf::StaticText>(id + k, this, r, t); };
  infoBox_ = std::make_unique<pf::GroupBox>(id + kInformationBox, this, pf::Rect{161, 248, 561, 170}, "Information");
  labels_[0] = text(kNameLabel, {163, 369, 81, 22}, "Name:");
  labels_[1] = text(kPathLabel, {163, 342, 81, 22}, "Path:");
  labels_[2] = text(kDescLabel, {163, 315, 81, 22}, "Desc:");
  labels_[3] = text(kDimsLabel, {163, 288, 81, 22}, "Dims:");
  labels_[4] = text(kFormatLabel, {163, 259, 81, 22}, "Format:");
  labels_[5] = text(kSizeLabel, {487, 259, 42, 22}, "Size:");
  folder_ = text(kFolder, {251, 342, 450, 22}, kPlaceholder);
  name_ = text(kName, {251, 369, 350, 22}, kPlaceholder);
  size_ = text(kSize, {541, 259, 140, 22}, kPlaceholder);
  format_ = text(kFormat, {251, 259, 222, 22}, kPlaceholder);
  dims_ = text(kDims, {251, 288, 450, 22}, kPlaceholder);
  advanced_ = std::make_unique<pf::PushButton>(id + kAdvanced, this, pf::Rect{637, 223, 85, 22}, "Advanced");
  attributesBox_ = std::make_unique<pf::GroupBox>(id + kAttributesBox, this, pf::Rect{11, 51, 711, 180}, "Attributes");
  viewport_ = std::make_unique<pf::Viewport>(id + kViewport, this, pf::Rect{18, 58, 696, 152}, id + kAttributeCanvas);
  outline_ = std::make_unique<pf::OutlineBox>(id + kOutline, this, pf::Rect{17, 57, 698, 154});
  previewHolder_ = std::make_unique<pf::Canvas>(id + kPreviewHolder, this, pf::Rect{6, 258, 150, 150});
  preview_ = std::make_unique<Preview>(*this, id + kPreview, previewHolder_.get(), pf::Rect{5, 5, 140, 140});
  objectIdText_ = text(kObjectId, {612, 376, 95, 22}, kPlaceholder);
  done_ = std::make_unique<pf::PushButton>(id + kDone, this, pf::Rect{12, 12, 58, 26}, "Done");
  description_ = std::make_unique<pf::EntryField>(id + kDescription, this, pf::Rect{251, 315, 450, 22}, kPlaceholder);

  advanced_->setFont({"System VIO", 5});
  objectIdText_->setFont({"System Proportional", 10});
  advanced_->setEnabled(false);
  labels_[5]->hide();
  preview_->setIs7070(1);
  preview_->setIsReadOnly(1);
  preview_->disablePopupMenu();
  viewport_->canvas().setFont(kFont);
  description_->setLimit(125);
  description_->setReadOnly(true);
  init();
}

ZazDatabaseObject::~ZazDatabaseObject() {
  uninit();
  clearBoxes();
}

void ZazDatabaseObject::clearBoxes() {
  pf::Canvas& area = viewport_->canvas();
  bool hidden = !boxes_.empty() && area.isVisible();
  if (hidden) area.hide();
  // Newest first: each goes from the end of its canvas's children.
  while (!boxes_.empty()) boxes_.pop_back();
  if (hidden) area.show();
  boxNames_.clear();
}

pf::Window* ZazDatabaseObject::child(int k) const {
  switch (k) {
    case kInformationBox: return infoBox_.get();
    case kNameLabel: case kPathLabel: case kDescLabel: case kDimsLabel: case kFormatLabel: case kSizeLabel:
      return labels_[k - kNameLabel].get();
    case kFolder: return folder_.get();
    case kName: return name_.get();
    case kSize: return size_.get();
    case kFormat: return format_.get();
    case kDims: return dims_.get();
    case kAdvanced: return advanced_.get();
    case kAttributesBox: return attributesBox_.get();
    case kViewport: return viewport_.get();
    case kAttributeCanvas: return &viewport_->canvas();
    case kOutline: return outline_.get();
    case kPreviewHolder: return previewHolder_.get();
    case kPreview: return preview_.get();
    case kObjectId: return objectIdText_.get();
    case kDone: return done_.get();
    case kDescription: return description_.get();
    default: return nullptr;
  }
}

std::string ZazDatabaseObject::fieldText(int k) const {
  pf::Window* w = child(k);
  return w ? w->text() : std::string();
}

image_view_canvas& ZazDatabaseObject::preview() const { return *preview_; }

void ZazDatabaseObject::init() {
  correctEFs({description_.get()});
  _LatchedObjectViewer = this;
  preview_->set7070Size(140, 140);
  if (auto* frame = dynamic_cast<pf::Frame*>(parent()))
    frame->setCloseCallback([this] {
      doAction("saveBits");
      return true;
    });
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  addHandler(resize_.get());
}

void ZazDatabaseObject::uninit() {
  if (resize_) removeHandler(resize_.get());
  resize_.reset();
  if (auto* frame = dynamic_cast<pf::Frame*>(parent())) frame->setCloseCallback({});
  if (_LatchedObjectViewer == this) _LatchedObjectViewer = nullptr;
  preview_->setImageKeeper(nullptr);
  releaseKeeper();
  record_.reset();
  list_.reset();
  forgetWidgets(this);
}

void ZazDatabaseObject::initializePart() {
  preview_->initializePart();
  enableNotification();
  onClick(*done_, [this] { doAction("OK"); });
}

ZazDatabase* ZazDatabaseObject::database() const { return connectedDatabase(); }

void ZazDatabaseObject::releaseKeeper() {
  if (!keeper_) return;
  image_keeper* k = keeper_;
  keeper_ = nullptr;
  k->otherUsersMinusMinus();
  image_keeper::release(k);
}

void ZazDatabaseObject::represent(std::unique_ptr<ZazDiskFile> record, const std::string& path, image_keeper* keeper,
                                  long oi) {
  doAction("saveBits");
  list_.reset();
  ZazDatabase* db = database();
  if (!db) return;
  if (oi == -1) oi = db->files().findFileOI(fileName(path));
  if (oi <= 0) oi = catalogueFile(db->files(), db->directories(), path);
  refused_ = oi <= 0;
  if (refused_) {
    oi = 0;
    record.reset();
    if (_forsoka) _forsoka->message("The database could not catalogue " + path);
  } else if (!record) {
    if (auto found = db->files().findFile(static_cast<std::int32_t>(oi))) record = std::make_unique<ZazDiskFile>(*found);
  }
  record_ = std::move(record);
  releaseKeeper();
  auto* fresh = new image_keeper();
  if (keeper) {
    fresh->clone(*keeper, true, true);
  } else {
    fresh->load(path, true, false);
  }
  fresh->otherUsersPlusPlus();
  keeper_ = fresh;
  oi_ = static_cast<std::int32_t>(oi);
  shownIn_ = db;
  doAction("refresh");
}

void ZazDatabaseObject::represent(std::unique_ptr<ZazFileList> list) {
  doAction("saveBits");
  oi_ = 0;
  refused_ = false;
  ZazDatabase* db = database();
  if (!db) return;
  if (list.get() != list_.get()) list_ = std::move(list);
  record_.reset();
  releaseKeeper();
  auto* placeholder = new image_keeper();
  placeholder->beQZ(false);
  placeholder->otherUsersPlusPlus();
  keeper_ = placeholder;
  shownIn_ = db;
  doAction("refresh");
}

void ZazDatabaseObject::onPreviewLoaded() {
  ZazDatabase* db = database();
  if (!db || db != shownIn_ || oi_ <= 0 || !record_) return;
  auto stored = db->files().findFile(oi_);
  if (!stored) return;
  // Only the image's own fields: the description may hold an edit not saved yet.
  record_->setWidth(stored->width());
  record_->setHeight(stored->height());
  record_->setFileSize(stored->fileSize());
  record_->setFormatName(stored->formatName());
  ObjectTexts t = objectTexts(record_.get(), std::nullopt);
  dims_->setText(t.dimensions);
  format_->setText(t.format);
  size_->setText(t.size);
  labels_[5]->show(t.sizeShown);
}

int ZazDatabaseObject::doAction(const std::string& a) {
  ZazDatabase* db = database();
  if (a == "saveBits") {
    // What was shown from another database (before a disconnect) is not written into this one.
    if (!db || db != shownIn_) return 0;
    std::vector<BoxState> states;
    states.reserve(boxes_.size());
    for (std::size_t p = 0; p < boxes_.size(); ++p) {
      pf::CheckBox& b = *boxes_[p];
      int state = b.isSelected() ? 1 : 0;
      if (threeState_ && b.mark() == pf::CheckBox::Mark::Indeterminate) state = kIndeterminate;
      // The name's own bytes: a box shows a name that is not UTF-8 with replacement characters.
      states.push_back({boxNames_[p], state});
    }
    if (oi_ > 0 && !threeState_) {
      std::string text = description_->text();
      saveObjectBits(db->bits(), db->files(), oi_, states, text);
      // The copy shown keeps the saved text, so that a refresh does not bring the old one back.
      if (record_) record_->setDescription(text);
    } else if (list_ && list_->count() > 0 && threeState_) {
      saveListBits(db->bits(), db->files(), db->directories(), *list_, states,
                   [](const std::string& s) { setItems(nullptr, s.c_str()); });
    }
  } else if (a == "refresh") {
    if (!db) return 0;
    // With nothing shown yet the preview holds its own placeholder: handed no keeper, it would
    // throw that away and draw a new one alike.
    if (keeper_) preview_->setImageKeeper(keeper_, 0);
    setTexts();
    advanced_->setEnabled(false);
    layBoxes();
  } else if (a == "resize") {
    assureMinChildWindowSize(this, {538, 386});
    doAction("saveBits");
    repositionWidgets(this, dynamic_cast<pf::Frame*>(parent()));
    // The size a window hears of as it is first shown needs no new picture: the cell was drawn
    // whole when its keeper was set, and it keeps what it drew.
    if (isVisible()) preview_->showImage(1);
    doAction("refresh");
  } else if (a == "rememberWidgets") {
    rememberWidgets(this, {labels_[0].get(), labels_[1].get(), labels_[2].get(), labels_[3].get(), labels_[4].get()}, "NW",
                    nullptr);
    rememberWidgets(this, {infoBox_.get(), name_.get(), folder_.get(), description_.get(), dims_.get(), format_.get()},
                    "NWW", nullptr);
    rememberWidgets(this, {objectIdText_.get(), size_.get(), labels_[5].get(), advanced_.get()}, "NE", nullptr);
    rememberWidgets(this, {attributesBox_.get(), outline_.get(), viewport_.get()}, "WWH", nullptr);
    rememberWidgets(this, {previewHolder_.get()}, "NW", nullptr);
  } else if (a == "OK") {
    if (auto* frame = dynamic_cast<pf::Frame*>(parent())) frame->close();
  }
  return 0;
}

void ZazDatabaseObject::setTexts() {
  ZazDatabase* db = database();
  const ZazDiskFile* record = oi_ > 0 ? record_.get() : nullptr;
  std::optional<std::string> folder;
  if (record && db) folder = db->directories().findDirectory(record->directoryId());
  ObjectTexts t = objectTexts(record, folder, !refused_);
  name_->setText(t.name);
  folder_->setText(t.folder);
  dims_->setText(t.dimensions);
  size_->setText(t.size);
  labels_[5]->show(t.sizeShown);
  objectIdText_->setText(t.id);
  format_->setText(t.format);
  description_->setReadOnly(false);
  description_->setText(t.description);
  description_->setReadOnly(!t.descriptionEditable);
}

void ZazDatabaseObject::layBoxes() {
  ZazDatabase* db = database();
  bool single = oi_ > 0;
  std::vector<std::string> names;
  // A file the database would not take has no attributes to show.
  if (db && (single || list_)) names = db->bits().getAttributeList();
  int n = static_cast<int>(names.size());
  if (n != boxCount() || (!boxes_.empty() && threeState_ == single)) clearBoxes();
  bool rebuild = boxes_.empty() && n > 0;
  threeState_ = !single;
  boxNames_ = names;
  AttributeBoxLayout layout = attributeBoxLayout(viewport_->viewSize(), n);
  viewport_->setCanvasSize(layout.canvas);
  pf::Canvas& area = viewport_->canvas();
  // Boxes made or removed on a shown canvas are each shown and laid out on their own: the canvas
  // is shown again once they are all there.
  bool hidden = rebuild && area.isVisible();
  if (hidden) area.hide();
  if (rebuild) boxes_.reserve(static_cast<std::size_t>(n));
  // The user attributes follow the system ones in the bit sets, in the list's order.
  int first = single ? static_cast<int>(db->bits().getSysAttributeList().size()) : 0;
  for (int p = 0; p < n; ++p) {
    const std::string& name = names[static_cast<std::size_t>(p)];
    pf::Rect r = layout.box(p);
    if (rebuild) {
      // The boxes take the attribute canvas's font.
      boxes_.push_back(std::make_unique<pf::CheckBox>(kFirstBoxId + p, &area, r, name, threeState_));
    } else {
      pf::CheckBox& b = *boxes_[static_cast<std::size_t>(p)];
      if (b.rect() != r) b.setRect(r);
      if (boxNames_[static_cast<std::size_t>(p)] != name) b.setText(name);
    }
    pf::CheckBox& b = *boxes_[static_cast<std::size_t>(p)];
    if (single)
      b.select(db->bits().getBitAt(first + p, oi_) != 0);
    else
      b.setMark(pf::CheckBox::Mark::Indeterminate);
  }
  if (hidden) area.show();
}

pf::Rect ZazDatabaseObjectWindow::defaultFramingSpec() { return {30, pf::screenSize().height - 492, 745, 462}; }

ZazDatabaseObjectWindow::ZazDatabaseObjectWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title)
    : pf::Frame(id, owner, rect, title) {
  setFont(kFont);
  canvas_ = std::make_unique<ZazDatabaseObject>(ZazDatabaseObject::kId, this, this, pf::Rect{0, 0, 800, 600});
  setClient(canvas_.get());
  // The canvas is made large and shrinks to the frame's client; its children keep their distance
  // from its bottom edge, and are remembered for re-layout at the size they will be shown at.
  sizeClientNow(*this, *canvas_);
  init();
}

ZazDatabaseObjectWindow::~ZazDatabaseObjectWindow() {
  if (resize_) removeHandler(resize_.get());
  canvas_.reset();
}

void ZazDatabaseObjectWindow::init() {
  canvas_->doAction("rememberWidgets");
  placeWindow(this);
  moveSizeWindow(this, "databaseObjectWindow");
  show();
  resize_ = std::make_unique<pf::ResizeHandler>([this](pf::Size) { doAction("resize"); });
  addHandler(resize_.get());
}

void ZazDatabaseObjectWindow::initializePart() {
  canvas_->initializePart();
  enableNotification();
}

int ZazDatabaseObjectWindow::doAction(const std::string& name) {
  if (name == "resize") rememberWindowPosition(this, "databaseObjectWindow");
  return 0;
}

ZazDatabaseObject& openObjectViewer() {
  if (_LatchedObjectViewer) {
    setActiveWindow(_LatchedObjectViewer->parent());
    return *_LatchedObjectViewer;
  }
  auto* w = new ZazDatabaseObjectWindow(ZazDatabaseObjectWindow::defaultId(), _master_owner,
                                        ZazDatabaseObjectWindow::defaultFramingSpec(),
                                        ZazDatabaseObjectWindow::defaultTitle());
  w->setAutoDelete(true);
  w->initializePart();
  return w->canvas();
}

void ZazDatabaseObject::leaveDatabase() {
  shownIn_ = nullptr;
  if (_LatchedObjectViewer == this) _LatchedObjectViewer = nullptr;
}

void closeObjectViewer() {
  ZazDatabaseObject* viewer = _LatchedObjectViewer;
  if (!viewer) return;
  // The close saves what the viewer shows (its close callback), then it may only go later.
  if (auto* frame = dynamic_cast<pf::Frame*>(viewer->parent())) frame->close();
  if (_LatchedObjectViewer == viewer) viewer->leaveDatabase();
}

}  // namespace k5
