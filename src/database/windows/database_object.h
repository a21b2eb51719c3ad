#pragma once
// The object viewer: the canvas that shows what the database records about one image file, or stands
// for a whole list of files, with one check box per user attribute, and writes edits back; and the
// frame around it. One at a time (_LatchedObjectViewer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/catalogue.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/viewport.h"

namespace k5 {

class ZazDatabase;
class ZazFileList;
class image_keeper;
class image_view_canvas;

class ZazDatabaseObject : public pf::Canvas {
 public:
  static constexpr int kId = 32776;
  // Child ids are the canvas id plus these.
  enum Child {
    kInformationBox = 1, kNameLabel, kPathLabel, kDescLabel, kDimsLabel, kFormatLabel, kSizeLabel, kFolder, kName,
    kSize, kFormat, kDims, kAdvanced, kAttributesBox, kViewport, kAttributeCanvas, kOutline, kPreviewHolder, kPreview,
    kObjectId, kDone, kDescription
  };
  static constexpr int kFirstBoxId = 100;
  static pf::Rect defaultFramingSpec() { return {28, 53, 734, 428}; }

  ZazDatabaseObject(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ~ZazDatabaseObject() override;
  void initializePart();

  // One file: record (taken over) or null, its full path, a keeper whose picture to copy or null (the
  // file is loaded), its object id or -1.
  void represent(std::unique_ptr<ZazDiskFile> record, const std::string& path, image_keeper* keeper, long oi);
  // A list of files, taken over.
  void represent(std::unique_ptr<ZazFileList> list);
  // "saveBits", "refresh", "resize", "rememberWidgets", "OK".
  int doAction(const std::string& name);

  std::int32_t objectId() const { return oi_; }
  const ZazFileList* list() const { return list_.get(); }
  int boxCount() const { return static_cast<int>(boxes_.size()); }
  pf::CheckBox* box(int p) const { return p >= 0 && p < boxCount() ? boxes_[static_cast<std::size_t>(p)].get() : nullptr; }
  bool boxesThreeState() const { return threeState_; }
  pf::Window* child(int offset) const;
  std::string fieldText(int offset) const;
  pf::EntryField& description() const { return *description_; }
  pf::Viewport& viewport() const { return *viewport_; }
  image_view_canvas& preview() const;
  image_keeper* previewKeeper() const { return keeper_; }
  // The keeper's icon load has catalogued the image: the record's image fields are read again.
  void onPreviewLoaded();
  // The database is going: nothing shown is written anywhere any more, and the viewer is no longer
  // the one requests find (it is closing).
  void leaveDatabase();

 private:
  class Preview;
  void init();
  void uninit();
  void releaseKeeper();
  void setTexts();
  void layBoxes();
  void clearBoxes();
  ZazDatabase* database() const;

  std::unique_ptr<pf::GroupBox> infoBox_, attributesBox_;
  std::unique_ptr<pf::StaticText> labels_[6];
  std::unique_ptr<pf::StaticText> folder_, name_, size_, format_, dims_, objectIdText_;
  std::unique_ptr<pf::PushButton> advanced_, done_;
  std::unique_ptr<pf::Viewport> viewport_;
  std::unique_ptr<pf::OutlineBox> outline_;
  std::unique_ptr<pf::Canvas> previewHolder_;
  std::unique_ptr<Preview> preview_;
  std::unique_ptr<pf::EntryField> description_;
  std::unique_ptr<pf::ResizeHandler> resize_;
  std::vector<std::unique_ptr<pf::CheckBox>> boxes_;
  std::vector<std::string> boxNames_;  // the attribute of each box, as the bit sets hold it
  bool threeState_ = false;

  image_keeper* keeper_ = nullptr;
  std::unique_ptr<ZazDiskFile> record_;
  std::int32_t oi_ = 0;
  std::unique_ptr<ZazFileList> list_;
  bool refused_ = false;       // the file manager would not take the file shown
  ZazDatabase* shownIn_ = nullptr;  // edits go only to the database they were made in
};

extern ZazDatabaseObject* _LatchedObjectViewer;

class ZazDatabaseObjectWindow : public pf::Frame {
 public:
  static constexpr int kId = 8500;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Database Object"; }

  ZazDatabaseObjectWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDatabaseObjectWindow() override;
  void initializePart();
  int doAction(const std::string& name);
  ZazDatabaseObject& canvas() const { return *canvas_; }

 private:
  void init();
  std::unique_ptr<ZazDatabaseObject> canvas_;
  std::unique_ptr<pf::ResizeHandler> resize_;
};

// The open viewer's canvas, or a new viewer's (opened, or brought to the front).
ZazDatabaseObject& openObjectViewer();
// Closes the viewer, which saves what it shows.
void closeObjectViewer();

}  // namespace k5
