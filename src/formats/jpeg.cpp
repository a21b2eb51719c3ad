// JPEG with 8-bit samples, through the system's libjpeg-turbo.

#include "formats/jpeg.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/priority.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "platform/os/memory.h"

namespace k5 {

namespace {

#include "formats/jpeg_errors.inc"
#include "formats/jpeg_comment.inc"

std::atomic<long long> pixelLimit{0};

// What one decode needs to outlive a jump back from the library.
struct DecodeSession {
  jpeg_decompress_struct cinfo{};
  ErrorContext errors{};
  Plane8 plane;
  std::vector<JSAMPLE> row;
  DecodeSession() = default;
  DecodeSession(const DecodeSession&) = delete;
  DecodeSession& operator=(const DecodeSession&) = delete;
  // Safe before the object was created and after it was destroyed: the library checks its pool.
  ~DecodeSession() { jpeg_destroy_decompress(&cinfo); }
};

const char* libraryStop(const char* message) {
  if (std::strcmp(message, kJpegPrecision12) == 0) return kJpegPrecision12;
  if (std::strcmp(message, kJpegLossless) == 0) return kJpegLossless;
  return kJpegLoadFailed;
}

const char* decodeInto(DecodeSession& s, std::FILE* file, AsyncLoadData& r) {
  jpeg_decompress_struct& cinfo = s.cinfo;
  cinfo.err = setUpErrors(s.errors);
  if (setjmp(s.errors.jump)) return libraryStop(s.errors.message);
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = libraryMemoryLimit();
  const long long fileBytes = streamBytesLeft(file);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (!jpegSizeOk(cinfo.image_width, cinfo.image_height, fileBytes)) return kInvalidDimensions;
  // Four-component files come as inks; they are turned into RGB below rather than kept as a plane
  // four times the picture's width.
  bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (inks) cinfo.out_color_space = JCS_CMYK;
  // A thumbnail needs far fewer pixels: the library's scaled decoding skips most of the inverse
  // transform's work.
  if (r.reduceToSide > 0) {
    JDIMENSION side = std::max(cinfo.image_width, cinfo.image_height);
    for (unsigned denominator : {8u, 4u, 2u})
      if (side / denominator >= static_cast<JDIMENSION>(r.reduceToSide)) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = denominator;
        break;
      }
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height) {
    r.fullWidth = static_cast<int>(cinfo.image_width);
    r.fullHeight = static_cast<int>(cinfo.image_height);
  }

  const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  const int n = cinfo.output_components;
  const bool rgb = n == 3, grey = n == 1, cmyk = n == 4 && inks;
  const int channels = rgb || cmyk ? 3 : 1;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
  s.plane = newPicturePlane<std::uint8_t>(stride * static_cast<std::size_t>(h));
  if (!s.plane) return kOutOfMemory;
  r.width = w;
  r.height = h;
  if (channels == 3) {
    r.raw24 = s.plane;
    r.depth = 24;
  } else {
    r.raw8 = s.plane;
    r.palette = greyRamp();
    r.depth = 8;
  }
  std::uint8_t* out = s.plane->data();
  // File row y goes to plane row y, or to row h - 1 - y when the load worker wants the keeper's
  // order: then no row needs turning afterwards.
  const bool bottomUp = r.bottomUpWanted;
  r.rowsBottomUp = bottomUp;
  auto planeRow = [&](std::size_t y) {
    return out + (bottomUp ? static_cast<std::size_t>(h) - 1 - y : y) * stride;
  };

  if (rgb || grey) {
    // The library writes straight into the plane's rows.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
      JDIMENSION at = cinfo.output_scanline;
      int count = static_cast<int>(std::min<JDIMENSION>(16, cinfo.output_height - at));
      for (int i = 0; i < count; ++i) rows[i] = planeRow(static_cast<std::size_t>(at) + static_cast<std::size_t>(i));
      if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)) == 0) return kJpegLoadFailed;
    }
  } else {
    s.row.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(n));
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
      std::uint8_t* dst = planeRow(cinfo.output_scanline);
      JSAMPROW row = s.row.data();
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return kJpegLoadFailed;
      if (cmyk) {
        for (int x = 0; x < w; ++x, row += 4, dst += 3) {
          unsigned c[3];
          cmykToRgb(row[0], row[1], row[2], row[3], 255, inverted, c);
          dst[0] = static_cast<std::uint8_t>(c[0]);
          dst[1] = static_cast<std::uint8_t>(c[1]);
          dst[2] = static_cast<std::uint8_t>(c[2]);
        }
      } else {
        // Components of no known colour space: the first one is shown as grey.
        for (int x = 0; x < w; ++x) dst[x] = row[static_cast<std::size_t>(x) * static_cast<std::size_t>(n)];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  return nullptr;
}

struct EncodeSession {
  jpeg_compress_struct cinfo{};
  ErrorContext errors{};
  std::vector<JSAMPLE> row;
  EncodeSession() = default;
  EncodeSession(const EncodeSession&) = delete;
  EncodeSession& operator=(const EncodeSession&) = delete;
  ~EncodeSession() { jpeg_destroy_compress(&cinfo); }
};


const char* encodeInto(EncodeSession& s, AsyncSaveData& r, bool grey) {
  jpeg_compress_struct& cinfo = s.cinfo;
  cinfo.err = setUpErrors(s.errors);
  if (setjmp(s.errors.jump)) return kJpegSaveFailed;
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, r.file);
  cinfo.image_width = static_cast<JDIMENSION>(r.width);
  cinfo.image_height = static_cast<JDIMENSION>(r.height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, r.quality, TRUE);
  cinfo.smoothing_factor = std::clamp(r.smoothing, 0, 100);
  cinfo.optimize_coding = r.optimizeJpegHuffman != 0;
  if (r.jpegInterlace) jpeg_simple_progression(&cinfo);
  startCompressWithComment(cinfo, r.comment);

  const std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  std::uint8_t* plane = r.raw24->data();
  auto planeRow = [&](std::size_t fileRow) { return plane + (r.rowsBottomUp ? h - 1 - fileRow : fileRow) * w * 3; };
  if (!grey) {
    // Colour rows go to the library in place; it only reads them.
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
      std::size_t at = cinfo.next_scanline;
      int count = static_cast<int>(std::min<std::size_t>(16, h - at));
      for (int i = 0; i < count; ++i) rows[i] = planeRow(at + static_cast<std::size_t>(i));
      jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
  } else {
    s.row.resize(w);
    while (cinfo.next_scanline < cinfo.image_height) {
      const std::uint8_t* src = planeRow(cinfo.next_scanline);
      for (std::size_t x = 0; x < w; ++x) s.row[x] = src[3 * x];
      JSAMPROW row = s.row.data();
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
  }
  jpeg_finish_compress(&cinfo);
  return nullptr;
}

}  // namespace

void adviseHugePages(void* data, std::size_t bytes) { pf::adviseHugePages(data, bytes); }

void setJpegPixelLimit(long long pixels) { pixelLimit = pixels; }

bool jpegSizeOk(long long width, long long height, long long fileBytes) {
  long long pixels = width * height;
  long long limit = pixelLimit;
  if (limit > 0 && pixels > limit) return false;
  // Every 8 × 8 block of the fullest component takes at least one bit of coded data (the first scan
  // of a progressive file codes each block's average alone; a sequential file spends at least two
  // bits), so a file of n bytes describes at most 512 n pixels. A larger header is a lie that would
  // make us allocate for pixels the file cannot hold.
  if (fileBytes >= 0 && pixels > kJpegFreePixels && pixels / 512 > fileBytes) return false;
  return dimensionsOk(width, height, 3);
}

long long streamBytesLeft(std::FILE* file) {
  long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0) return -1;
  return end >= at ? end - at : -1;
}

const char* decodeJpegFile(const std::string& path, AsyncLoadData& r,
                           const char* (*stream)(std::FILE*, AsyncLoadData&)) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return kJpegCouldNotAccess;
  struct stat st {};
  if (fstat(fileno(file), &st) == 0) r.length = st.st_size;
  const char* error = stream(file, r);
  std::fclose(file);
  return error;
}

const char* decodeJpegStream(std::FILE* file, AsyncLoadData& r) {
  return withSession<DecodeSession>([&](DecodeSession& s) { return decodeInto(s, file, r); });
}

const char* DecodeJpeg(const std::string& path, AsyncLoadData& r) {
  return decodeJpegFile(path, r, decodeJpegStream);
}

const char* EncodeJpeg(AsyncSaveData& r) {
  std::size_t pixels = r.width > 0 && r.height > 0 ? static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) : 0;
  if (!r.file || !r.raw24 || pixels == 0 || r.raw24->size() < pixels * 3) return kJpegSaveFailed;
  bool grey = isGreyRgb(*r.raw24, pixels);
  return withSession<EncodeSession>([&](EncodeSession& s) { return encodeInto(s, r, grey); });
}

const char* jpegReaderEntry(const std::string& path, AsyncLoadData& r,
                            const char* (*decoder)(const std::string&, AsyncLoadData&), bool locked) {
  const char* error;
  {
    std::unique_lock<pf::RecursiveMutex> loader(badLoaderSemaphore, std::defer_lock);
    std::unique_lock<pf::RecursiveMutex> saver(badSaverSemaphore, std::defer_lock);
    if (locked) {
      loader.lock();
      saver.lock();
    }
    r.width = r.height = 0;
    r.clearPlanes();
    setLoadPercent(r, 0);
    error = decoder(path, r);
  }
  r.token = "JPEG";
  setLoadPercent(r, 100);
  return error;
}

const char* jpegWriterEntry(const std::string& path, AsyncSaveData& r, const char* (*encoder)(AsyncSaveData&),
                            bool locked) {
  // The frame writes beside the target and renames over it only when everything was written, so a
  // failed save leaves the old file as it was.
  const char* error = runWriter(path, r, locked ? FrameLock::Both : FrameLock::None, [encoder](AsyncSaveData& s) { return encoder(s); });
  return error && std::strcmp(error, kCanNotCreateFile) == 0 ? kJpegCantOpen : error;
}

const char* jpeg_import_main(const std::string& path, AsyncLoadData& r) {
  return jpegReaderEntry(path, r, DecodeJpeg, false);
}

const char* jpeg_export_main(const std::string& path, AsyncSaveData& r) {
  return jpegWriterEntry(path, r, EncodeJpeg, false);
}

}  // namespace k5
