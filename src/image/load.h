#pragma once
// Loading an image file into a keeper on a worker thread, and the presentation thread's side of it.

#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/system_bitmap.h"
#include "raster/records.h"

namespace k5 {

class TaskCommandHandler;
class image_keeper;

// The load worker: detects the format, runs its reader and the fall-backs, turns the rows bottom-up,
// adds an opacity plane and hands the record to the presentation thread (5000, or 5002 for a
// thumbnail).
void perform_load_async(std::unique_ptr<AsyncLoadData> record);
// The load worker's decode alone, on the calling thread and without an event (k5print decodes
// ahead on workers of its own this way): the reader found by signature and its fall-backs, rows
// turned bottom-up, no opacity plane added. Null when the record holds the picture, else the
// reader's message.
const char* decodeImageFile(AsyncLoadData& record);
// The thumbnail file the catalogue keeps for an image: "" without a database, or when the file is
// missing or empty.
std::string cataloguedThumbnailFile(const std::string& image);

// Fills the keeper of a finished load and pushes the image to its observers (events 5000, 5002 and
// 5666), or gives it the cross placeholder when nothing could be decoded.
void loadDone(int eventId, std::unique_ptr<AsyncLoadData> record);

// The thumbnail step of a thumbnail-mode load (5002 sends 5008 before the keeper is filled); set by
// the thumbnail code.
extern void (*_catalogueLoadedImage)(AsyncLoadData& record);

// The system's own image loader, the fall-back for files that no reader of ours knows (the setting
// enableSystemSecondaryLoad). It needs Qt's image code, so the windowed program puts it in
// (pf::readSystemBitmap of k5_platform_bitmap); headless tools go without it and start faster.
extern std::optional<pf::SystemBitmap> (*_systemBitmapReader)(const std::string& path, long long maxPixels);

// Whether the load worker gives an image that has no opacity of its own the default opacity plane
// (the setting imageAlphaOnDemand). The program always does; k5img, which writes out only what the
// file holds, does not, so its figures are those of the picture's own planes.
extern bool _loadAddsOpacity;

// Thumbnail loads (asIcon, threaded) run on one pool of workers, one per core, instead of a thread
// each: loads of the newest draw pass first, and within a pass in the order they were asked for. A
// grid raises the pass before it draws a screen.
void setIconLoadPass(long long pass);
// A keeper let go while its thumbnail load still waits in the pool: the load is answered at once
// without decoding, so the keeper's end comes soon. False when the load already started (or none).
bool cancelIconLoad(image_keeper* keeper);

// Puts in the handlers of the load and save events.
void registerImageEventHandlers(TaskCommandHandler& handler);
void registerSaveEventHandlers(TaskCommandHandler& handler);

// The cross placeholder of a failed load: n × n, an 8-bit plane with a palette and its opacity.
void makeCrossPlaceholder(int n, Planes& out);

}  // namespace k5
