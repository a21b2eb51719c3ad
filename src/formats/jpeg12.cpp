// JPEG with 12-bit samples, through our 12-bit build of libjpeg-turbo. Its names carry a prefix (the
// generated k5_jpeg12_names.h maps them), so it links beside the system's 8-bit library; this file
// must not see the 8-bit jpeglib.h.

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

// clang-format off
#include <jpeg12/k5_jpeg12_names.h>
#include <jpeg12/jpeglib.h>
// clang-format on

#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/jpeg.h"

static_assert(BITS_IN_JSAMPLE == 12, "the 12-bit JPEG reader needs the 12-bit library's headers");

namespace k5 {

namespace {

#include "formats/jpeg_errors.inc"
#include "formats/jpeg_comment.inc"

constexpr unsigned kMax12 = 4095;

struct DecodeSession {
  jpeg_decompress_struct cinfo{};
  ErrorContext errors{};
  Plane16 plane;
  std::vector<JSAMPLE> row;
  DecodeSession() = default;
  DecodeSession(const DecodeSession&) = delete;
  DecodeSession& operator=(const DecodeSession&) = delete;
  ~DecodeSession() { jpeg_destroy_decompress(&cinfo); }
};

// Library samples are 0..4095; a corrupt file must not push a shift past 16 bits.
inline std::uint16_t widen(JSAMPLE s) { return static_cast<std::uint16_t>((static_cast<unsigned>(s) & kMax12) << 4); }

// A whole row at once; the row and the plane never overlap, which lets the compiler use vectors.
void widenRow(const JSAMPLE* __restrict in, std::uint16_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = widen(in[i]);
}

const char* decodeInto(DecodeSession& s, std::FILE* file, AsyncLoadData& r) {
  jpeg_decompress_struct& cinfo = s.cinfo;
  cinfo.err = setUpErrors(s.errors);
  if (setjmp(s.errors.jump)) return kJpeg12LoadFailed;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = libraryMemoryLimit();
  const long long fileBytes = streamBytesLeft(file);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (!jpegSizeOk(cinfo.image_width, cinfo.image_height, fileBytes) ||
      !dimensionsOk(cinfo.image_width, cinfo.image_height, 6))
    return kInvalidDimensions;
  bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (inks) cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);

  const std::size_t w = cinfo.output_width, h = cinfo.output_height;
  const int n = cinfo.output_components;
  const bool rgb = n == 3, cmyk = n == 4 && inks;
  s.plane = newPicturePlane<std::uint16_t>(w * h * 3);
  if (!s.plane) return kOutOfMemory;
  r.width = static_cast<int>(w);
  r.height = static_cast<int>(h);
  r.raw48 = s.plane;
  r.depth = 48;
  s.row.resize(w * static_cast<std::size_t>(n));
  const bool inverted = cinfo.saw_Adobe_marker;
  // Straight into the keeper's row order when the load worker asks for it.
  const bool bottomUp = r.bottomUpWanted;
  r.rowsBottomUp = bottomUp;
  while (cinfo.output_scanline < cinfo.output_height) {
    std::size_t y = cinfo.output_scanline;
    std::uint16_t* dst = s.plane->data() + (bottomUp ? h - 1 - y : y) * w * 3;
    JSAMPROW row = s.row.data();
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return kJpeg12LoadFailed;
    if (rgb) {
      widenRow(row, dst, w * 3);
    } else if (cmyk) {
      for (std::size_t x = 0; x < w; ++x, row += 4, dst += 3) {
        unsigned c[3];
        cmykToRgb(static_cast<unsigned>(row[0]) & kMax12, static_cast<unsigned>(row[1]) & kMax12,
                  static_cast<unsigned>(row[2]) & kMax12, static_cast<unsigned>(row[3]) & kMax12, kMax12, inverted, c);
        for (int k = 0; k < 3; ++k) dst[k] = static_cast<std::uint16_t>(c[k] << 4);
      }
    } else {
      // Grey, or components of no known colour space: the first one as grey.
      for (std::size_t x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = widen(row[x * static_cast<std::size_t>(n)]);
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

inline JSAMPLE narrow(std::uint16_t v) { return static_cast<JSAMPLE>((v >> 4) & kMax12); }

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
  // The defaults optimise the Huffman tables for 12-bit data, which has no standard tables to use.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, r.quality, TRUE);
  cinfo.smoothing_factor = std::clamp(r.smoothing, 0, 100);
  if (r.jpegInterlace) jpeg_simple_progression(&cinfo);
  startCompressWithComment(cinfo, r.comment);

  // One row at a time rather than the whole picture converted up front: the same file, a fraction
  // of the memory.
  const std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  const std::uint16_t* plane = r.raw48->data();
  s.row.resize(w * (grey ? 1 : 3));
  while (cinfo.next_scanline < cinfo.image_height) {
    std::size_t at = cinfo.next_scanline;
    const std::uint16_t* src = plane + (r.rowsBottomUp ? h - 1 - at : at) * w * 3;
    if (grey)
      for (std::size_t x = 0; x < w; ++x) s.row[x] = narrow(src[3 * x]);
    else
      for (std::size_t i = 0; i < w * 3; ++i) s.row[i] = narrow(src[i]);
    JSAMPROW row = s.row.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return nullptr;
}


}  // namespace

const char* decodeJpeg12Stream(std::FILE* file, AsyncLoadData& r) {
  return withSession<DecodeSession>([&](DecodeSession& s) { return decodeInto(s, file, r); });
}

const char* DecodeJpeg12(const std::string& path, AsyncLoadData& r) {
  return decodeJpegFile(path, r, decodeJpeg12Stream);
}

const char* EncodeJpeg12(AsyncSaveData& r) {
  std::size_t pixels = r.width > 0 && r.height > 0 ? static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) : 0;
  if (!r.file || !r.raw48 || pixels == 0 || r.raw48->size() < pixels * 3) return kJpegSaveFailed;
  bool grey = isGreyRgb(*r.raw48, pixels);
  return withSession<EncodeSession>([&](EncodeSession& s) { return encodeInto(s, r, grey); });
}

const char* jpeg12_import_main(const std::string& path, AsyncLoadData& r) {
  return jpegReaderEntry(path, r, DecodeJpeg12, false);
}

const char* jpeg12_export_main(const std::string& path, AsyncSaveData& r) {
  return jpegWriterEntry(path, r, EncodeJpeg12);
}

}  // namespace k5
