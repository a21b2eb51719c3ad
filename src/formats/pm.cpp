// PM pictures ("VIEW"): one band of one byte per sample in one, three or four planes, or of one
// 32-bit integer per pixel, read into an 8-bit grey image or a 24-bit image.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/pm.h"

namespace k5 {

namespace {

constexpr std::uint32_t kMagic = 0x56494557;  // "VIEW"
constexpr std::int32_t kBytes = 0x8001;       // one byte per sample
constexpr std::int32_t kIntegers = 0x8004;    // one 32-bit integer per sample
const char* const kNotDisplayable = "PM picture not in a displayable format.";

// Copies size × count bytes from the file at the cursor and moves the cursor on; what the file does
// not hold reads as zero bytes. Returns the number of whole items the file held.
std::size_t ssread(void* dst, std::size_t size, std::size_t count, AsyncLoadData& r) {
  std::size_t want = size * count;
  std::size_t left = r.cursor < r.buffer.size() ? r.buffer.size() - r.cursor : 0;
  std::size_t have = want < left ? want : left;
  std::memcpy(dst, r.buffer.data() + r.cursor, have);
  std::memset(static_cast<char*>(dst) + have, 0, want - have);
  r.cursor += have;
  return size ? have / size : 0;
}

}  // namespace

const char* DecodePM(AsyncLoadData& r) {
  std::uint8_t bytes[28];
  r.cursor = 0;
  if (ssread(bytes, 4, 7, r) < 7) return kInvalidHeader;
  ByteReader head(bytes, sizeof bytes);
  std::uint32_t header[7];
  for (auto& word : header) word = head.u32be();
  bool otherOrder = header[0] == __builtin_bswap32(kMagic);
  if (otherOrder)
    for (auto& word : header) word = __builtin_bswap32(word);
  if (header[0] != kMagic) return kInvalidHeader;
  auto planes = static_cast<std::int32_t>(header[1]), rows = static_cast<std::int32_t>(header[2]),
       columns = static_cast<std::int32_t>(header[3]), bands = static_cast<std::int32_t>(header[4]),
       format = static_cast<std::int32_t>(header[5]);

  // An integer picture has exactly one plane: none would leave nothing to read the pixels from.
  bool shown = bands == 1 && ((format == kIntegers && planes == 1) ||
                              (format == kBytes && (planes == 1 || planes == 3 || planes == 4)));
  if (!shown) {
    std::fputs("PM picture not in a displayable format.\n", stderr);
    std::fputs("(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n", stderr);
    return kNotDisplayable;
  }
  if (!dimensionsOk(columns, rows, 4)) return kInvalidDimensions;
  auto pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  std::size_t sampleBytes = format == kIntegers ? 4 : 1;
  std::size_t dataBytes = pixels * static_cast<std::size_t>(planes) * sampleBytes;
  // Data that ends early reads as zeros, but a file that lacks more than half of it is damaged.
  std::size_t left = r.buffer.size() - r.cursor;
  if (left * 2 < dataBytes) return kFileCorrupt;

  Bytes data;
  try {
    data.resize(dataBytes);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  ssread(data.data(), sampleBytes, dataBytes / sampleBytes, r);

  if (planes == 1 && format == kBytes) {
    r.raw8 = std::make_shared<Bytes>(std::move(data));
    r.palette = greyRamp();
  } else {
    Plane8 rgb = newPlane8(pixels * 3);
    if (!rgb) return kOutOfMemory;
    for (std::size_t i = 0; i < pixels; ++i) {
      if (format == kIntegers) {
        // The integers are in the file's byte order; red is the most significant byte.
        const std::uint8_t* s = data.data() + 4 * i;
        std::uint32_t v = otherOrder ? static_cast<std::uint32_t>(s[3]) << 24 | s[2] << 16 | s[1] << 8 | s[0]
                                     : static_cast<std::uint32_t>(s[0]) << 24 | s[1] << 16 | s[2] << 8 | s[3];
        (*rgb)[3 * i] = static_cast<std::uint8_t>(v >> 24);
        (*rgb)[3 * i + 1] = static_cast<std::uint8_t>(v >> 16);
        (*rgb)[3 * i + 2] = static_cast<std::uint8_t>(v >> 8);
      } else {
        for (std::size_t c = 0; c < 3; ++c) (*rgb)[3 * i + c] = data[c * pixels + i];
      }
    }
    r.raw24 = rgb;
  }
  r.width = columns;
  r.height = rows;
  return nullptr;
}

// A picture that cannot be decoded is reported as the error it is, not as an empty success.
const char* pm_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "PM", FrameLock::None, DecodePM);
}

}  // namespace k5
