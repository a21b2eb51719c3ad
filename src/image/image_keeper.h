#pragma once
// The one in-memory image of the system: pixel planes, palette, size, names and file attributes, and
// the objects that show or use the image. It belongs to the presentation thread; loads and saves work
// on records and copies and hand their results back through events.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/observers.h"
#include "raster/planes.h"

namespace k5 {

class image_keeper {
 public:
  image_keeper();
  virtual ~image_keeper();
  image_keeper(const image_keeper&) = delete;
  image_keeper& operator=(const image_keeper&) = delete;

  // Loading and saving (load.cpp, save.cpp).
  virtual int load(const std::string& name, bool asIcon, bool sync);
  // A whole-image load in the background on the thumbnail loaders' pool, for windows that load
  // images ahead of showing them and only look at them (no default opacity plane is added): they
  // never start more decodes than there are cores.
  int loadOnPool(const std::string& name);

  // Observers. Registration pushes no pixels; observers ask with giveMeRaster.
  int registerMe(CanvasObserver* canvas);
  int registerMe(UserObserver* user);
  int registerMe(IconViewObserver* view);
  int registerMe(ProgressObserver* bar);
  int unregisterMe(CanvasObserver* canvas);
  int unregisterMe(UserObserver* user);
  int unregisterMe(IconViewObserver* view);
  int unregisterMe(ProgressObserver* bar);
  const std::vector<CanvasObserver*>& canvases() const { return canvases_; }
  const std::vector<UserObserver*>& users() const { return users_; }
  const std::vector<IconViewObserver*>& iconViews() const { return iconViews_; }
  ProgressObserver* progressBar() const { return progressBar_; }

  // Pulling: the rectangle is normalised (all zeros is the whole image; cut to the image).
  void giveMeRaster(UserObserver* user, int x1, int y1, int x2, int y2);
  void giveMeRaster(IconViewObserver* view, int x1, int y1, int x2, int y2);
  void giveMeRaster(CanvasObserver* canvas, int x1, int y1, int x2, int y2, int flag);
  // Pushing to everybody: the whole image, or one rectangle (the sender included).
  void putRaster();
  void putRaster(UserObserver* sender, int x1, int y1, int x2, int y2);
  // Raster intakes: new planes enter the keeper and the rectangle is pushed to every observer but the
  // sender. With adopt the incoming buffers are taken over, otherwise their rows y1..y2 are copied.
  void putRaster(UserObserver* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in, bool adopt);
  void putRaster(CanvasObserver* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in, bool adopt);

  // Holders.
  void otherUsersPlusPlus() { ++otherUsers_; }
  void otherUsersMinusMinus() { otherUsers_ = otherUsers_ > 0 ? otherUsers_ - 1 : 0; }
  int numberOfUsers() const;
  // A holder that lets the keeper go: destroys it when nobody holds it any more, or, while a load or
  // save holds it, marks it so that the handler of that event destroys it. Returns true when it was
  // destroyed.
  static bool release(image_keeper* keeper);

  // Planes and size.
  const Plane8& raw8() const { return planes_.raw8; }
  const Plane8& raw24() const { return planes_.raw24; }
  const Plane16& raw48() const { return planes_.raw48; }
  const Plane8& alpha8() const { return planes_.alpha8; }
  const Plane16& alpha16() const { return planes_.alpha16; }
  const Plane8& rgb() const { return planes_.rgb; }
  const Planes& planes() const { return planes_; }
  // For drawing in place: the plane made this keeper's alone first.
  Bytes* mutableRaw8() { return planes_.raw8 ? &mutable8(planes_.raw8) : nullptr; }
  Bytes* mutableRaw24() { return planes_.raw24 ? &mutable8(planes_.raw24) : nullptr; }
  Words* mutableRaw48() { return planes_.raw48 ? &mutable16(planes_.raw48) : nullptr; }
  Bytes* mutableAlpha8() { return planes_.alpha8 ? &mutable8(planes_.alpha8) : nullptr; }
  Words* mutableAlpha16() { return planes_.alpha16 ? &mutable16(planes_.alpha16) : nullptr; }
  Bytes* mutableRgb() { return planes_.rgb ? &mutable8(planes_.rgb) : nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  int geometryChanges() const { return geometryChanges_; }
  // A number no other keeper of this run has had, so a keeper that reuses a destroyed one's address is
  // still told apart (undo steps remember which keeper they were taken from).
  std::uint64_t instanceSerial() const { return instanceSerial_; }
  // Raised whenever the picture is replaced or turned as a whole (a load, a put, a quarter turn):
  // rectangles taken of it before no longer mean the same pixels.
  int replacements() const { return replacements_; }
  void noteReplaced() { ++replacements_; }
  int percent() const { return percent_; }
  bool hasColourPlane() const { return planes_.hasColour(); }

  void setRaw8(Plane8 p);  // null also drops the palette
  void setRaw24(Plane8 p) { planes_.raw24 = std::move(p); }
  void setRaw48(Plane16 p) { planes_.raw48 = std::move(p); }
  void setAlpha8(Plane8 p) { planes_.alpha8 = std::move(p); }
  void setAlpha16(Plane16 p) { planes_.alpha16 = std::move(p); }
  void setRgb(Plane8 p) { planes_.rgb = std::move(p); }
  void setWidth(int n);
  void setHeight(int n);
  void setDepth(int n) { depth_ = n; }
  bool alloc8();
  bool alloc24();
  bool calloc24();
  bool sizeTo(int w, int h);
  void createAlpha(const std::string& kind);

  // Names and file attributes.
  const std::string& imageName() const { return imageName_; }
  const std::string& shadowName() const { return shadowName_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& fileInfo() const { return fileInfo_; }
  const std::string& fileFormatName() const { return fileFormatName_; }
  const std::string& fileCreator() const { return fileCreator_; }
  std::int64_t fileSize() const { return fileSize_; }
  int fileFormat() const { return fileFormat_; }
  void setImageName(const std::string& name);
  void setFileName(const std::string& name) { fileName_ = name; }
  void setFileInfo(const std::string& info) { fileInfo_ = info; }
  void setFileFormatName(const std::string& token) { fileFormatName_ = token; }
  void setFileSize(std::int64_t size) { fileSize_ = size; }
  void setPercent(int p);

  // Every edit touches the keeper; the count of edits tells a save that ends whether the image it
  // copied is still the image shown (a load counts as a change too).
  void touch() {
    touched_ = true;
    ++edits_;
  }
  bool isTouched() const { return touched_; }
  void clearTouched() { touched_ = false; }
  std::uint64_t edits() const { return edits_; }
  // A load or save holds the keeper while it runs; several may hold it at once.
  bool isBusy() const { return busy_ > 0; }
  void beginBusy() { ++busy_; }
  // Ends one hold. True when the keeper was let go meanwhile and nothing holds it any more: the caller
  // destroys it.
  bool endBusy() {
    if (busy_ > 0) --busy_;
    return busy_ == 0 && disposeWhenDone_ && numberOfUsers() == 0;
  }
  void setBusy(bool busy) { busy_ = busy ? 1 : 0; }
  // Told on the presentation thread whenever a save of the keeper has ended, whether it wrote the
  // file (a window that asked for the save waits for it); one listener at a time, empty for none.
  void setSaveListener(std::function<void(bool written)> listener) { saveListener_ = std::move(listener); }
  void saveEnded(bool written) {
    if (!saveListener_) return;
    std::function<void(bool)> listener = saveListener_;  // it may put another in its place
    listener(written);
  }
  // Whether the last load found no picture in its file (the keeper then shows the cross).
  bool loadFailed() const { return loadFailed_; }
  void setLoadFailed(bool failed) { loadFailed_ = failed; }
  int disposeWhenDone() const { return disposeWhenDone_; }
  void markDisposeWhenDone() { ++disposeWhenDone_; }

  // Makes this (new, planeless) keeper a copy of other; without pixels, the copy is other's opacity
  // shown as a grey image.
  // False when a plane the copy needs could not be allocated; the keeper then holds no image.
  bool clone(const image_keeper& other, bool withPixels, bool withAlpha);
  // Every canvas but the given one lets the keeper go.
  void closeImage(CanvasObserver* keep);
  void beDeleted();

  // The placeholder: a field of grey noise shown until the image arrives.
  void beQZ(bool push);
  bool isQZ() const { return isQZ_; }
  void enableIsQZ(bool f) { isQZ_ = f; }

  // Depth conversions; each pushes the whole image when it changed something.
  void only24();
  void only48();
  void only24or48();
  void only8gs();
  bool assure8();  // false when the reduction ran out of memory
  bool only8();
  void onlyAlpha8();
  void onlyAlpha16();

  // "needsResizeAll", "bringForwardShadows", "save", "saveSync".
  void doAction(const std::string& action);

  // The keeper's record in an objects file.
  int saveAt(std::FILE* file);
  int loadAt(std::FILE* file);  // 1 on success, 0 when the record is damaged

 private:
  friend struct KeeperLoadAccess;
  friend bool loadImageKeeperAt(std::FILE* file);
  friend image_keeper* keeperReadFrom(std::FILE* file, const void* object);
  friend image_keeper* claimKeeperReadFrom(std::FILE* file, const void* object, bool exclusive);
  friend void releaseKeepersReadFrom(std::FILE* file);
  void clonePlanes(const Planes& other, std::size_t pixels, bool withPixels, bool withAlpha);
  void intake(bool fromUser, void* sender, int x1, int y1, int x2, int y2, int w, int h, const Planes& in, bool adopt);
  Raster raster(int x1, int y1, int x2, int y2) const;
  void normalise(int& x1, int& y1, int& x2, int& y2) const;
  void freePlanes() { planes_.clear(); }
  int startLoad(const std::string& name, bool asIcon, bool sync, bool pooled, bool opacity);

  Planes planes_;
  int width_ = 0, height_ = 0, depth_ = 0;
  int geometryChanges_ = 0;
  std::uint64_t instanceSerial_;
  std::FILE* readFrom_ = nullptr;  // the objects file this keeper's record came from
  int readClaims_ = 0;             // bindings made from that file; -1 once an overlay owns it
  int replacements_ = 0;
  int percent_ = 0;
  bool isQZ_ = false;
  std::vector<UserObserver*> users_;
  std::vector<CanvasObserver*> canvases_;
  std::vector<IconViewObserver*> iconViews_;
  ProgressObserver* progressBar_ = nullptr;
  int otherUsers_ = 0;
  std::string imageName_, shadowName_, fileName_, fileInfo_, fileFormatName_, fileCreator_;
  std::int64_t fileSize_ = 0;
  int fileFormat_ = 0;
  bool touched_ = false;
  std::uint64_t edits_ = 0;
  int busy_ = 0;
  int disposeWhenDone_ = 0;
  bool loadFailed_ = false;
  std::function<void(bool)> saveListener_;
};

// Objects files: when the record at the file's position is a keeper record ("IK__"), reads it into a
// new keeper, known under the identity it was written with, and returns true; otherwise leaves the
// position alone. A damaged record is read past and its keeper destroyed, so nothing binds to it.
bool loadImageKeeperAt(std::FILE* file);
// The keeper a stored reference names, when it is one that loadImageKeeperAt read from this file;
// null for anything else (another object that happens to carry the number, a keeper of another file).
image_keeper* keeperReadFrom(std::FILE* file, std::uint32_t identity);
image_keeper* keeperReadFrom(std::FILE* file, const void* object);
// Takes such a keeper for a binding. An overlay owns its keeper alone (exclusive): a keeper already
// taken in any way is refused, and one taken exclusively is refused to everybody after, so a damaged
// or hostile file can never make two owners destroy one keeper.
image_keeper* claimKeeperReadFrom(std::FILE* file, const void* object, bool exclusive);
// The end of reading a file: its keepers are no longer found through it, and those that nothing
// took (a damaged window's, or records no window named) are destroyed.
void releaseKeepersReadFrom(std::FILE* file);

// A keeper other subsystems keep for the last image they handled; cleared when it is destroyed.
extern image_keeper* _last_image_keeper;
// The deletion queue of the database subsystem, which beDeleted hands the file name to.
extern void (*_queueFileForDeletion)(const std::string&);

}  // namespace k5
