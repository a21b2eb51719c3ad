#pragma once
// Thumbnails: an image loaded for a thumbnail cell (5002), accepted in the chooser (5008) or in
// the slideshow (5018) is reduced to thumbnail size in its load record, its signature sums are taken
// from the full-size image, the connected database records the file, and a worker writes the
// thumbnail as a JPEG ".qzi" file into the database's icon folder.

#include <cstdint>
#include <memory>

#include "raster/records.h"

namespace k5 {

class TaskCommandHandler;

// The browser cell size, used as the thumbnail size when no database is connected. The browsers
// set it from their settings; 140 × 140 until then.
extern int _w7070i, _h7070i;

struct ThumbnailSize {
  int width = 0, height = 0;
};
// The size of a w × h image reduced into tw × th, keeping its proportions; never 0.
ThumbnailSize thumbnailSize(int w, int h, int tw, int th);

// The size thumbnails are made to fit: the settings iconWidth × iconHeight with a database connected
// (0 or missing gives 140), else the browser cell size.
ThumbnailSize thumbnailBox();

// The signature sums of an image: its red, green and blue samples on a 64 × 64 grid (column
// j·width/64, row i·height/64), each masked with 0xFC; every plane present adds its samples (8-bit
// through the palette, 16-bit samples by their upper 8 bits). A record decoded at a smaller scale is
// sampled where the full-size grid points fall in it.
void calculateSig(const AsyncLoadData& record, long* red, long* green, long* blue);

// The thumbnail step: reduces the record's colour planes to thumbnail size and, with a database
// connected, records the file and starts writing its thumbnail. Returns why the file was not
// recorded (one of the texts below), or null when it was.
const char* catalogueImage(AsyncLoadData& record);
extern const char* const kNotCataloguedNoPicture;
extern const char* const kNotCataloguedNoDatabase;
extern const char* const kNotCataloguedName;
extern const char* const kNotCataloguedGone;
// The pixel work of that step, done on the load worker so that the presentation thread only takes
// its result (record.prepared): the signature sums of the decoded planes, then the planes replaced by
// the thumbnail's (fullWidth and fullHeight keep the file's size, depth the reader's).
void prepareThumbnail(AsyncLoadData& record);

// Writes one thumbnail (JPEG, quality 50) and reports event 5012 with the record.
void perform_icon_save_async(std::unique_ptr<AsyncSaveData> record);

// Puts the thumbnail step into thumbnail-mode loads, and one handler of accepted images into 5008 and
// 5018.
void installThumbnails(TaskCommandHandler& handler);

}  // namespace k5
