#include <cstdio>

#include "core/options.h"
#include "core/priority.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "formats/format_frame.h"
#include "image/catalogue.h"
#include "image/image_keeper.h"
#include "image/load.h"
#include "platform/os/threads.h"

namespace k5 {

void perform_save_async(std::unique_ptr<AsyncSaveData> record);

namespace {

std::string format(const char* fmt, auto... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

int setting(const char* key, int fallback = 0) {
  if (!_options || !_options->find(key)) return fallback;
  return _options->getInt(key);
}

// The writers that read them get the colour class the readers would have given the image, and the
// palette's bits.
void classify(AsyncSaveData& r) {
  r.colourClass = kColourUnclassified;
  r.paletteBits = 0;
  if (!r.raw8 || r.raw24 || r.raw48) return;
  r.paletteBits = 8;
  r.colourClass = kGreyPalette;
  const Bytes& p = *r.palette;
  bool used[256] = {};
  for (std::uint8_t v : *r.raw8) used[v] = true;
  for (int i = 0; i < 256; ++i)
    if (used[i] && (p[i] != p[256 + i] || p[i] != p[512 + i])) {
      r.colourClass = kColourPalette;
      return;
    }
}

void takePlanes(AsyncSaveData& r, const image_keeper& copy) {
  r.width = copy.width();
  r.height = copy.height();
  r.raw8 = copy.raw8();
  r.palette = copy.rgb();
  if (r.raw8 && !r.palette) r.palette = greyRamp();
  r.raw24 = copy.raw24();
  r.raw48 = copy.raw48();
  r.alpha8 = copy.alpha8();
  r.alpha16 = copy.alpha16();
}

}  // namespace

void saveImage(image_keeper& keeper, bool sync) {
  auto record = std::make_unique<AsyncSaveData>();
  record->name = keeper.fileName().empty() ? "unnamed.unk" : keeper.fileName();
  auto copy = std::make_shared<image_keeper>();
  copy->clone(keeper, true, true);
  copy->markDisposeWhenDone();
  record->keeper = copy;
  record->original = &keeper;
  record->originalEdits = keeper.edits();
  tasksDelta(+1);
  if (copy->width() <= 0 || copy->height() <= 0 || !copy->hasColourPlane()) {
    tasksDelta(-1);
    showUserMessage("Vorn Save Export", "File could not be saved.", 15009);
    keeper.saveEnded(false);
    return;
  }
  // The JPEG and PNG writers read the keeper's bottom-up rows as they stand, so the save needs no
  // turned copy of the picture; every other writer gets the rows top-down.
  record->rowsBottomUp = copy->fileFormatName() == "JPEG" || copy->fileFormatName() == "PNG";
  keeper.beginBusy();
  if (!sync && _forsoka) _forsoka->info(record->boardKey, format("Save: %s (0%% done)", record->name.c_str()));
  if (copy->fileFormatName() == "GIF" && (copy->raw24() || copy->raw48()) && _forsoka)
    _forsoka->info(record->boardKey, format("Save: %s (24->8 conversion)", record->name.c_str()));
  record->sync = sync;
  if (!sync && setting("multitasking") != 0) {
    AsyncSaveData* raw = record.release();
    if (pf::startThread("save", 131072, [raw] { perform_save_async(std::unique_ptr<AsyncSaveData>(raw)); })) return;
    record.reset(raw);
  }
  perform_save_async(std::move(record));
}

void perform_save_async(std::unique_ptr<AsyncSaveData> r) {
  setPriority("Export");
  image_keeper& image = *r->keeper;
  r->token = image.fileFormatName();
  const std::string& token = r->token;
  bool ok = true;
  if (token == "LJPEG") {
    // By the precision, below.
  } else if (token == "JPEG") {
    image.only24or48();
  } else if (token == "GIF") {
    setPriority("ColormapReduction");
    ok = image.only8();
    setPriority("Export");
  } else if (token == "TARGA") {
    setPriority("ColormapReduction");
    image.only24();
    setPriority("Export");
  } else if (token == "XPM") {
    // The pixmap writer writes palette indices only.
    setPriority("ColormapReduction");
    ok = image.only8();
    setPriority("Export");
  } else if ((token == "SUNRAS" || token == "IRIS" || token == "CE" || token == "XBM") && image.raw48()) {
    // These write 8 or 24 bits: 16-bit samples are brought down first.
    image.only24();
  }

  if (token == "JPEG") {
    if (_options && !_options->find("jpegQuality")) _options->set("jpegQuality", 80);
    r->quality = setting("jpegQuality", 80);
    r->smoothing = setting("jpegSmoothing");
    r->jpegInterlace = setting("jpegInterlace");
    r->optimizeJpegHuffman = setting("optimizeJpegHuffman");
    if (image.raw48() && setting("allow12bitJpeg") == 0) image.only24();
  } else if (token == "LJPEG") {
    r->optimizeLjpegHuffman = setting("optimizeLjpegHuffman");
    if (setting("ljpegPrecision") == 0 && _options) _options->set("ljpegPrecision", 8);
    r->ljpegPrecision = setting("ljpegPrecision", 8);
    if (r->ljpegPrecision == 0) r->ljpegPrecision = 8;
    // Above 8 bits of precision the writer takes the top bits of 16-bit samples: a 48-bit image
    // keeps its own, and only an image of 8-bit samples is widened.
    if (r->ljpegPrecision <= 8)
      image.only24();
    else if (!image.raw48())
      image.only48();
  } else if (token == "PNG") {
    r->pngInterlace = setting("pngInterlace");
  }
  takePlanes(*r, image);
  if (token == "LJPEG") {
    // The writer fills its samples from exactly one plane.
    if (r->ljpegPrecision <= 8)
      r->raw48.reset();
    else
      r->raw24.reset();
  }
  // Every other writer gets the rows top-down. The planes are the keeper's too: each is turned into
  // a buffer of the save's own.
  if (!r->rowsBottomUp) {
    turnPlane(r->raw8, r->width, r->height, 1);
    turnPlane(r->raw24, r->width, r->height, 3);
    turnPlane(r->raw48, r->width, r->height, 3);
    turnPlane(r->alpha8, r->width, r->height, 1);
    turnPlane(r->alpha16, r->width, r->height, 1);
  }
  classify(*r);

  const char* error = ok ? writeByToken(token, r->name, *r) : kOutOfMemory;
  if (error) {
    r->error = error;
    showUserMessage("Vorn Save Export", "File could not be saved.", 15009);
  }
  if (r->sync)
    _master_sendEvent(kEventSaveDone, std::move(r));
  else
    _master_postEvent(kEventSaveDone, std::move(r));
}

void saveDone(std::unique_ptr<AsyncSaveData> r) {
  bool failed = !r->error.empty();
  if (_catalogue && !failed) _catalogue->addBytesWrite(r->name, r->bytesWritten);
  if (!r->sync && _forsoka)
    _forsoka->message(r->boardKey, failed ? format("Save: %s (failed: %s)", r->name.c_str(), r->error.c_str())
                                          : format("Save: %s (100%% done)", r->name.c_str()));
  if (image_keeper* original = r->original) {
    // The file now holds the image as it was when the copy was taken: the keeper counts as saved only
    // when nothing changed it since, or the close-time question would skip the later edits.
    if (!failed && r->keeper && r->keeper->fileName() == original->fileName() && original->edits() == r->originalEdits)
      original->clearTouched();
    original->saveEnded(!failed);
    // The save held the keeper only while it ran; a keeper that was let go meanwhile goes now.
    if (original->endBusy()) delete original;
  }
  r.reset();
  tasksDelta(-1);
}

void registerSaveEventHandlers(TaskCommandHandler& handler) {
  handler.setEventHandler(kEventSaveDone, [](std::unique_ptr<EventRecord> record) {
    if (auto* save = dynamic_cast<AsyncSaveData*>(record.get())) {
      record.release();
      saveDone(std::unique_ptr<AsyncSaveData>(save));
    }
  });
  handler.setEventHandler(kEventSaveProgress, [](std::unique_ptr<EventRecord> record) {
    auto* p = dynamic_cast<ProgressRecord*>(record.get());
    if (!p) return;
    if (p->keeper) p->keeper->setPercent(p->percent);
    if (!p->sync && _forsoka) _forsoka->info(p->boardKey, format("Save: %s (%d%% done)", p->name.c_str(), p->percent));
  });
}

void image_keeper::doAction(const std::string& action) {
  if (action == "needsResizeAll") {
    for (auto* c : canvases_) c->setNeedsResize();
  } else if (action == "bringForwardShadows") {
    auto canvases = canvases_;
    for (auto* c : canvases) c->doAction("bringForwardWindow");
  } else if (action == "save") {
    saveImage(*this, false);
  } else if (action == "saveSync") {
    saveImage(*this, true);
  }
}

}  // namespace k5
