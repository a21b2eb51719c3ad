#pragma once
// JPEG files through the JPEG library, in two builds used side by side: the system's with 8-bit
// samples and our own with 12-bit samples (its names prefixed, see scripts/build-jpeg12). The entries
// jpeg_import_main, jpeg12_import_main, jpeg_export_main and jpeg12_export_main are in formats.h.

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/format_frame.h"
#include "raster/records.h"

namespace k5 {

// The 8-bit library's own messages for a file it leaves to the 12-bit and the lossless reader.
inline constexpr const char* kJpegPrecision12 = "Unsupported JPEG data precision 12";
inline constexpr const char* kJpegLossless = "Unsupported JPEG process: SOF type 0xc3";

inline constexpr const char* kJpegCouldNotAccess = "Could not access file";
inline constexpr const char* kJpegLoadFailed = "Jpeg load failed";
inline constexpr const char* kJpeg12LoadFailed = "JPEG load failed.";
inline constexpr const char* kJpegCantOpen = "Can't open file";
inline constexpr const char* kJpegSaveFailed = "Jpeg save failed";

// The decoders: no locking, no progress. A stream decoder reads from the current position of an open
// file (fuzzers and tests hand it memory through fmemopen).
const char* DecodeJpeg(const std::string& path, AsyncLoadData& record);
const char* DecodeJpeg12(const std::string& path, AsyncLoadData& record);
const char* decodeJpegStream(std::FILE* file, AsyncLoadData& record);
const char* decodeJpeg12Stream(std::FILE* file, AsyncLoadData& record);

// Opens the file for a stream decoder (the first text when it cannot) and notes its length.
const char* decodeJpegFile(const std::string& path, AsyncLoadData& record,
                           const char* (*stream)(std::FILE*, AsyncLoadData&));

// Runs one decode or encode on a session object of its own, made on the heap (it holds the library's
// structures and the jump buffer); running out of memory is an error like any other.
template <class Session, class Work>
const char* withSession(Work work) {
  try {
    auto session = std::make_unique<Session>();
    return work(*session);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// The encoders write the record's image to record.file: no locking, no progress.
const char* EncodeJpeg(AsyncSaveData& record);
const char* EncodeJpeg12(AsyncSaveData& record);

// The entries' shared frame: the record emptied, 0 % and 100 % reported around the decoder, the token
// "JPEG" whatever the result; the writer goes through the writer frame (a temporary file renamed over
// the target only on success). With locked, both program-wide locks are held (loader first): the
// 12-bit writer takes them. Both builds of the library keep all their state in each session's own
// objects, so reads run side by side (a screen of thumbnails decodes on every core), and so do the
// 8-bit writes.
const char* jpegReaderEntry(const std::string& path, AsyncLoadData& record,
                            const char* (*decoder)(const std::string&, AsyncLoadData&), bool locked = true);
const char* jpegWriterEntry(const std::string& path, AsyncSaveData& record, const char* (*encoder)(AsyncSaveData&),
                            bool locked = true);

// Whether a header's picture may be allocated: within memory, within what `fileBytes` of coded data
// can describe (pictures up to kJpegFreePixels always pass; -1: the size of the data is not known),
// and within the settable pixel cap. Fuzzers set the cap to keep memory small (0, the default: no cap).
inline constexpr long long kJpegFreePixels = 1 << 16;
void setJpegPixelLimit(long long pixels);
bool jpegSizeOk(long long width, long long height, long long fileBytes);
// Bytes from the stream's position to its end (-1 when it cannot seek).
long long streamBytesLeft(std::FILE* file);

template <class Sample>
bool isGreyRgb(const std::vector<Sample>& rgb, std::size_t pixels) {
  const Sample* p = rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 3)
    if (p[0] != p[1] || p[1] != p[2]) return false;
  return true;
}

void adviseHugePages(void* data, std::size_t bytes);

// A zeroed plane for a whole picture, null when memory is short. A large one asks for huge pages:
// faulting in a 24-megapixel picture page by page costs about half as much as decoding it.
template <class Sample>
std::shared_ptr<std::vector<Sample>> newPicturePlane(std::size_t samples) {
  try {
    auto plane = std::make_shared<std::vector<Sample>>();
    plane->reserve(samples);
    adviseHugePages(plane->data(), samples * sizeof(Sample));
    plane->resize(samples);
    return plane;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The colour of a four-component (CMYK or YCCK) sample as red, green, blue of `maxval` steps. Adobe's
// files (those with its marker) store the inks inverted: 0 is full ink.
inline void cmykToRgb(unsigned c, unsigned m, unsigned y, unsigned k, unsigned maxval, bool inverted, unsigned rgb[3]) {
  if (!inverted) {
    c = maxval - c;
    m = maxval - m;
    y = maxval - y;
    k = maxval - k;
  }
  unsigned half = maxval / 2;
  rgb[0] = (c * k + half) / maxval;
  rgb[1] = (m * k + half) / maxval;
  rgb[2] = (y * k + half) / maxval;
}

}  // namespace k5
