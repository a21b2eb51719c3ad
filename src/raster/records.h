#pragma once
// The request and result records of one load and one save, filled by the format readers and writers,
// and the static error texts they return.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/master.h"
#include "core/paths.h"
#include "raster/planes.h"

namespace k5 {

class image_keeper;

// Static error texts shared by the readers and writers.
inline constexpr const char* kCanNotAccessFile = "Can not access file";
inline constexpr const char* kInvalidHeader = "Invalid Header Info";
inline constexpr const char* kFileCorrupt = "File Corrupt";
inline constexpr const char* kInvalidDimensions = "Invalid image dimensions";
inline constexpr const char* kUnknownFormat = "Unknown file format";
inline constexpr const char* kOutOfMemory = "Not enough memory";
inline constexpr const char* kCanNotCreateFile = "Can not create file";
inline constexpr const char* kWriteFailed = "Write error";

// Colour classes a reader reports.
enum ColourClass : int {
  kColourUnclassified = 0,  // 24-bit images and readers that do not classify
  kColourPalette = 1,
  kGreyPalette = 2,
  kBlackAndWhite = 3,
};

// A thumbnail's planes and signature sums, made from a load record by its worker (thumbnails.h).
struct PreparedThumbnail {
  Plane8 colour, alpha8;
  Plane16 alpha16;
  int width = 0, height = 0;
  long red = 0, green = 0, blue = 0;
  // Bits per pixel of the colour plane the reader decoded (8, 24 or 48), which the record's planes
  // no longer show once they are the thumbnail's.
  int decodedBits = 0;
};

struct AsyncLoadData : EventRecord {
  std::string name;          // the file read (the thumbnail when one was read instead)
  std::string askedForName;  // the image the caller asked for
  image_keeper* keeper = nullptr;
  Plane8 raw8, raw24, alpha8, palette;
  Plane16 raw48, alpha16;
  int percent = 0;
  int width = 0, height = 0;
  int depth = 0;  // bits per pixel as the reader reports it
  std::string buffer;      // the whole file while a reader runs
  std::size_t cursor = 0;  // the decoder's reading position in buffer
  std::int64_t length = 0;
  int colourClass = kColourUnclassified;
  bool asIcon = false;
  bool sync = false;
  std::string token;        // at most 7 characters
  std::string description;  // from format detection, at most 63 characters
  bool thumbnailSubstituted = false;
  // A thumbnail-mode load: a reader that can decode at a smaller scale (JPEG) may do so while the
  // longer side keeps at least this many pixels (0: full size), and then keeps the file's own size
  // in fullWidth and fullHeight.
  int reduceToSide = 0;
  int fullWidth = 0, fullHeight = 0;
  // The load worker asks for the keeper's row order (bottom-up); a reader that can write its rows
  // there straight away says so in rowsBottomUp, and the worker then need not turn them.
  bool bottomUpWanted = false;
  bool rowsBottomUp = false;
  // Whether an image without opacity of its own gets the default opacity plane (the program's
  // rule); images that are only looked at and catalogued go without.
  bool addOpacity = true;
  std::unique_ptr<PreparedThumbnail> prepared;  // a thumbnail-mode load's, made by its worker
  bool outOfMemory = false;  // the decode ran out of memory
  // The picture file as it was when its read began (not set when a thumbnail was read instead): a
  // thumbnail made from this load carries it.
  std::optional<PictureStamp> readStamp;

  bool hasColourPlane() const { return raw8 || raw24 || raw48; }
  void clearPlanes() {
    raw8.reset();
    raw24.reset();
    raw48.reset();
    alpha8.reset();
    alpha16.reset();
    palette.reset();
    rowsBottomUp = false;
    prepared.reset();
  }
};

struct AsyncSaveData : EventRecord {
  std::string name;
  std::FILE* file = nullptr;  // opened by the writer frame
  std::shared_ptr<image_keeper> keeper;  // the copy that is written
  image_keeper* original = nullptr;      // the keeper that asked for the save
  std::uint64_t originalEdits = 0;       // its edit count when the copy was taken
  Plane8 raw8, raw24, alpha8, palette;
  Plane16 raw48, alpha16;
  int percent = 0;
  int width = 0, height = 0;
  int paletteBits = 0;
  std::int64_t bytesWritten = 0;
  int colourClass = kColourUnclassified;
  bool sync = false;
  // False for a file that can be made again (a thumbnail): it still replaces the old one whole, by a
  // rename, but the writer does not wait for the disk.
  bool durable = true;
  // The JPEG writers get the keeper's bottom-up rows; every other writer gets them top-down.
  bool rowsBottomUp = false;
  std::string token;
  std::string error;  // the writer's error text, for the done handler
  std::string comment;  // written as a comment by formats that have one (a thumbnail names its image)

  // Writer options, from the settings.
  int pngInterlace = 0;
  int jpegInterlace = 0;
  int quality = 80;
  int smoothing = 0;
  int optimizeJpegHuffman = 0;
  int optimizeLjpegHuffman = 0;
  int ljpegPrecision = 8;
};

// A progress report of a load (5003) or a save (5013). It carries the boardKey of its record, so all
// reports of one job share one status-board line.
struct ProgressRecord : EventRecord {
  std::string name;
  image_keeper* keeper = nullptr;
  int percent = 0;
  bool sync = false;
};

}  // namespace k5
