/*
 * Keeps two optional pattern pictures and a shared image made from each, all behind one mutex.
 * Loading a picture drops its image, which then stays null until readyPatternImageKeepers runs.
 * Readers get their own copy of the shared pointer, so a later load or release gives up just the
 * reference held here.
 */
#include "shell/pattern_images.h"

#include <mutex>
#include <optional>

#include "core/options.h"
#include "platform/gfx/bitmap.h"

namespace k5 {

namespace {

std::mutex patternMutex;
std::optional<pf::Bitmap> lineBitmap, fillBitmap;
std::shared_ptr<const PatternImage> lineImage, fillImage;

std::shared_ptr<const PatternImage> imageOf(const std::optional<pf::Bitmap>& bitmap) {
  if (!bitmap || bitmap->isNull()) return nullptr;
  auto image = std::make_shared<PatternImage>();
  image->width = bitmap->width();
  image->height = bitmap->height();
  image->rgb = bitmap->rgbRowsBottomUp();
  return image;
}

void loadOne(const char* key, std::optional<pf::Bitmap>& bitmap, std::shared_ptr<const PatternImage>& image) {
  auto file = _options ? _options->get(key) : std::nullopt;
  if (!file) return;
  // The file is read before the lock is taken, so threads asking for an image do not wait for the
  // disk.
  pf::Bitmap loaded = pf::Bitmap::load(*file);
  std::lock_guard<std::mutex> lock(patternMutex);
  if (loaded.isNull())
    bitmap.reset();
  else
    bitmap = loaded;
  image.reset();
}

}  // namespace

void loadPatternBitmaps() {
  loadOne("borderPattern", lineBitmap, lineImage);
  loadOne("foregroundPattern", fillBitmap, fillImage);
}

void readyPatternImageKeepers() {
  std::lock_guard<std::mutex> lock(patternMutex);
  lineImage = imageOf(lineBitmap);
  fillImage = imageOf(fillBitmap);
}

std::shared_ptr<const PatternImage> linePatternImage() {
  std::lock_guard<std::mutex> lock(patternMutex);
  return lineImage;
}

std::shared_ptr<const PatternImage> fillPatternImage() {
  std::lock_guard<std::mutex> lock(patternMutex);
  return fillImage;
}

// Looks at the picture, not the image: between a load and readyPatternImageKeepers this can be
// true while linePatternImage still gives null.
bool hasLinePatternBitmap() {
  std::lock_guard<std::mutex> lock(patternMutex);
  return lineBitmap.has_value();
}

bool hasFillPatternBitmap() {
  std::lock_guard<std::mutex> lock(patternMutex);
  return fillBitmap.has_value();
}

void releasePatterns() {
  std::lock_guard<std::mutex> lock(patternMutex);
  lineBitmap.reset();
  fillBitmap.reset();
  lineImage.reset();
  fillImage.reset();
}

}  // namespace k5
