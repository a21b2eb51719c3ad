#pragma once
// The undo steps of one editor window: copies of a rectangle of every plane of the image (or of the
// selection mask), taken just before the rectangle changes, newest first. A step that covers the
// whole image holds references to the planes instead of copies: a later paint makes its own copy of
// the plane it changes (planes.h), so the step still holds the pixels as they were, and undo hands
// the planes back without copying.
//
// A step remembers which keeper it was taken from, at which size and after how many geometry changes;
// a step whose keeper has since been replaced, cropped, turned or reloaded is dropped unwritten, so a
// restore never writes outside a plane.
//
// Memory: besides the count of steps (undoLevelsMax), the steps of all editors together keep within a
// byte budget, a quarter of physical memory; beyond it the oldest steps go, all but the newest. When
// a large allocation anywhere on the presentation thread fails, the oldest step of all goes too, one
// at a time until the allocation fits (planes.h), with a line on the status board. Steps always go
// oldest first, so a list never has a hole that would undo into a wrong picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster/planes.h"

namespace k5 {

class image_keeper;
class ZazOptions;

struct ZazUndoItem {
  ZazUndoItem* next = nullptr;
  Plane8 raw8, palette, raw24, alpha8;
  Plane16 raw48, alpha16;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int32_t mask = 0;  // 0 the image, 1 the selection mask, kLayerStep a floating layer
  std::uint64_t serial = 0;  // the order of storing over all lists, oldest lowest
  std::size_t bytes = 0;     // what the copies (or the shared planes) hold
  // The plane references are the keeper's own planes, not rectangle copies.
  bool whole = false;
  // What the step was taken from.
  std::uint64_t keeperSerial = 0;
  int width = 0, height = 0, geometry = 0, replacements = 0;
};

// The step of a floating layer (or of the mask float): the keeper is the one whose serial it holds.
constexpr std::int32_t kLayerStep = 2;

// Steps kept: the setting undoLevelsMax, 16 when it is missing (the undo panel's default; 0 keeps
// none, a negative value keeps every step).
long undoLevelsFrom(const ZazOptions* options);

class UndoList {
 public:
  UndoList();
  ~UndoList();
  UndoList(const UndoList&) = delete;
  UndoList& operator=(const UndoList&) = delete;

  enum class Stored { Stored, Nothing, Skipped };
  // Stores the rectangle of the image keeper (mask 0) or of the mask keeper (mask nonzero; the image
  // keeper when there is no mask, the step keeping its mask flag), limited to the keeper, then trims
  // the list to `levels` steps and all lists to the byte budget. A step that cannot be stored even
  // once every older step has gone is skipped (Skipped); the list is then empty.
  Stored store(image_keeper* image, image_keeper* maskKeeper, int x1, int y1, int x2, int y2, int mask, long levels);
  // The same for a floating layer of the canvas, the rectangle in the layer's own pixels.
  Stored storeLayer(image_keeper* layer, int x1, int y1, int x2, int y2, long levels);

  // Puts the newest step that still fits its keeper back and discards it; stale steps in front of it
  // are dropped unwritten. Holds editorDrawSemaphore while it writes. Returns the keeper written, or
  // null when there was nothing to undo. The caller pushes the image and sends "updateUndo". A layer
  // step goes back into the one of `layers` it was taken from; when none of them is, it is dropped.
  // Throws bad_alloc when the memory for putting it back cannot be had: the image and the step are
  // then as they were.
  image_keeper* restore(image_keeper* image, image_keeper* maskKeeper, const std::vector<image_keeper*>& layers = {});

  // Whether restore would put anything back: some step still fits the keeper it was taken from.
  bool anyFits(const image_keeper* image, const image_keeper* maskKeeper, const std::vector<image_keeper*>& layers = {}) const;

  void removeUndoItem(ZazUndoItem* item);
  void clear();
  // The serial of the step the last store made, 0 when it made none.
  std::uint64_t lastStored() const { return lastStored_; }
  // Removes the newest step when it is the one with this serial (a paint that was refused after its
  // step was stored); false when it is not there.
  bool removeNewest(std::uint64_t serial);
  ZazUndoItem* oldest() const;
  std::size_t bytes() const { return bytes_; }
  // Called when a step of this list goes for another's sake (memory given back, another list's
  // budget), so whoever shows whether there is something to undo can follow.
  void setOnDropped(std::function<void()> onDropped) { onDropped_ = std::move(onDropped); }
  void dropForOthers(ZazUndoItem* item);

  ZazUndoItem* head() const { return head_; }
  int count() const;
  bool empty() const { return head_ == nullptr; }

 private:
  Stored storeFrom(image_keeper* k, int x1, int y1, int x2, int y2, int mask, long levels);
  void link(ZazUndoItem* item);
  void unlink(ZazUndoItem* item);
  ZazUndoItem* head_ = nullptr;
  std::size_t bytes_ = 0;
  std::uint64_t lastStored_ = 0;
  std::function<void()> onDropped_;
};

// The budget of all undo steps together, in bytes: a quarter of physical memory. Tests set their own;
// 0 brings the usual one back.
std::int64_t undoByteBudget();
void setUndoByteBudget(std::int64_t bytes);
// What the steps of all lists hold together.
std::int64_t undoBytesHeld();
// Drops the oldest step of all lists, for memory that is needed elsewhere; false when there is none or
// when called off the presentation thread.
bool dropOldestUndoStep();

// Whether the step still describes the keeper as it is now.
bool undoStepFits(const ZazUndoItem& step, const image_keeper* keeper);

// The status-board line when a step could not be stored, and when steps went to make room.
std::string undoOutOfMemoryText();
std::string undoStepsDroppedText(int steps);
// The line when an undo could not be done.
std::string undoRefusedText();

}  // namespace k5
