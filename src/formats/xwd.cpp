// X11 window dumps (file version 7) of the six visual classes: grey and colour-mapped visuals into
// an 8-bit indexed image, true and direct colour into a 24-bit image.

#include <bit>
#include <cstdint>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/xwd.h"
#include "raster/error_text.h"

namespace k5 {

namespace {

constexpr std::size_t kHeaderWords = 25;
constexpr std::size_t kHeaderBytes = kHeaderWords * 4;

enum Word {
  kHeaderSize, kFileVersion, kPixmapFormat, kPixmapDepth, kPixmapWidth, kPixmapHeight, kXOffset, kByteOrder,
  kBitmapUnit, kBitmapBitOrder, kBitmapPad, kBitsPerPixel, kBytesPerLine, kVisualClass, kRedMask, kGreenMask,
  kBlueMask, kBitsPerRgb, kColormapEntries, kNColors,
};

struct Header {
  std::uint32_t w[kHeaderWords] = {};
  bool swapped = false;
  std::uint32_t operator[](Word i) const { return w[i]; }
};

// One colour channel of a true-colour pixel, by its mask, widened or narrowed to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t top = 0;  // the channel's largest value
  explicit Channel(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), top(m >> shift) {}
  std::uint8_t operator()(std::uint32_t pixel) const {
    std::uint32_t v = (pixel & mask) >> shift;
    if (top == 255 || top == 0) return static_cast<std::uint8_t>(v);
    if (top > 255) return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) * 255 / top);
    return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
  }
};

// Reads the pixels of one row. Pixels of 8 bits and more are whole bytes in the file's byte order,
// also where they straddle the dump's units (24-bit pixels in 32-bit units); smaller pixels are
// packed into units read in that byte order, from the unit's top end when the bit order says so.
class RowReader {
 public:
  RowReader(const Header& h, const std::uint8_t* file, std::size_t fileSize)
      : file_(file), size_(fileSize), bits_(h[kBitsPerPixel]), unitBits_(h[kBitmapUnit]),
        msbBytes_(h[kByteOrder] == 1), msbBits_(h[kBitmapBitOrder] == 1),
        mask_(bits_ >= 32 ? 0xFFFFFFFFu : (1u << bits_) - 1) {}

  std::uint32_t pixel(std::size_t rowStart, std::size_t x) const {
    if (bits_ >= 8) return bytesAt(rowStart + x * (bits_ / 8), bits_ / 8);
    std::size_t bit = x * bits_;
    std::uint32_t unit = bytesAt(rowStart + bit / unitBits_ * (unitBits_ / 8), unitBits_ / 8);
    auto within = static_cast<unsigned>(bit % unitBits_);
    unsigned shift = msbBits_ ? unitBits_ - bits_ - within : within;
    return unit >> shift & mask_;
  }

 private:
  std::uint32_t bytesAt(std::size_t at, unsigned n) const {
    std::uint32_t v = 0;
    for (unsigned k = 0; k < n; ++k) {
      std::uint32_t b = at + k < size_ ? file_[at + k] : 0;
      v |= msbBytes_ ? b << (8 * (n - 1 - k)) : b << (8 * k);
    }
    return v;
  }

  const std::uint8_t* file_;
  std::size_t size_;
  unsigned bits_, unitBits_;
  bool msbBytes_, msbBits_;
  std::uint32_t mask_;
};

struct Colour {
  std::uint8_t red, green, blue;
};

}  // namespace

const char* DecodeXWD(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  // What matched the weak signature but is no window dump goes on to the other ways of reading.
  if (in.size() < kHeaderBytes) return kUnknownFormat;
  Header h;
  for (auto& word : h.w) word = in.u32le();
  if (h[kFileVersion] != 7) {
    h.swapped = true;
    for (auto& word : h.w) word = __builtin_bswap32(word);
  }
  if (h[kFileVersion] != 7 || h[kHeaderSize] < kHeaderBytes || h[kHeaderSize] > in.size() || h[kByteOrder] > 1 ||
      h[kBitmapBitOrder] > 1 || h[kPixmapFormat] > 2)
    return kUnknownFormat;

  if (h[kPixmapDepth] > 24) return "can't handle X11 pixmap_depth > 24";
  if (h[kBitsPerRgb] > 24) return "can't handle X11 bits_per_rgb > 24";
  if (h[kPixmapFormat] != 2 && h[kPixmapDepth] != 1)
    return errorText("can't handle X11 pixmap_format %u with depth != 1", h[kPixmapFormat]);
  std::uint32_t unit = h[kBitmapUnit];
  if (unit != 8 && unit != 16 && unit != 32) return errorText("X11 bitmap_unit (%u) is non-standard - can't handle", unit);
  std::uint32_t bits = h[kBitsPerPixel];
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kInvalidHeader;
  std::uint32_t width = h[kPixmapWidth], height = h[kPixmapHeight];
  if (!dimensionsOk(width, height, 3)) return kInvalidDimensions;
  std::uint64_t bytesPerLine = h[kBytesPerLine];
  if (bytesPerLine * 8 < std::uint64_t{width} * bits) return kInvalidHeader;

  // Colour entries are 12 bytes; some writers pad them to 16, which shows in the file's length.
  std::uint64_t ncolors = h[kNColors];
  std::uint64_t pixelBytes = bytesPerLine * height;
  std::uint64_t entryBytes = h[kHeaderSize] + ncolors * 16 + pixelBytes == in.size() ? 16 : 12;
  std::uint64_t mapStart = h[kHeaderSize];
  if (ncolors * entryBytes > in.size() - mapStart) return "couldn't read X11 XWD colormap";
  std::uint64_t pixelStart = mapStart + ncolors * entryBytes;
  if (pixelBytes > in.size() - pixelStart) return "unexpected EOF";

  // Only the first 256 entries can reach the palette.
  std::size_t kept = ncolors < 256 ? static_cast<std::size_t>(ncolors) : 256;
  Colour colours[256] = {};
  bool allGrey = true;
  for (std::size_t i = 0; i < kept; ++i) {
    ByteReader e(r.buffer, static_cast<std::size_t>(mapStart + i * entryBytes + (entryBytes - 12) + 4));
    std::uint16_t c[3];
    for (auto& v : c) v = h.swapped ? e.u16be() : e.u16le();
    colours[i] = {static_cast<std::uint8_t>(c[0] * 255 / 65535), static_cast<std::uint8_t>(c[1] * 255 / 65535),
                  static_cast<std::uint8_t>(c[2] * 255 / 65535)};
    allGrey = allGrey && c[0] == c[1] && c[1] == c[2];
  }
  for (std::size_t i = kept; i < ncolors && allGrey; ++i) {
    ByteReader e(r.buffer, static_cast<std::size_t>(mapStart + i * entryBytes + (entryBytes - 12) + 4));
    std::uint16_t c[3];
    for (auto& v : c) v = h.swapped ? e.u16be() : e.u16le();
    allGrey = c[0] == c[1] && c[1] == c[2];
  }

  const auto* file = reinterpret_cast<const std::uint8_t*>(r.buffer.data());
  RowReader pixels(h, file, r.buffer.size());
  auto w = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
  auto rowStart = [&](std::size_t y) { return static_cast<std::size_t>(pixelStart + y * bytesPerLine); };
  std::uint32_t visual = h[kVisualClass];

  if (visual <= 3) {
    Plane8 raw8 = newPlane8(w * rows);
    Plane8 palette = newPlane8(kPaletteSize);
    if (!raw8 || !palette) return "couldn't malloc 'pic'";
    auto set = [&](std::size_t i, Colour c) {
      (*palette)[i] = c.red;
      (*palette)[256 + i] = c.green;
      (*palette)[512 + i] = c.blue;
    };
    if (visual == 0 && bits == 1) {
      set(0, {255, 255, 255});
      set(1, {0, 0, 0});
    } else if (visual == 0) {
      // A static grey map has its fixed ramp; the dump's entries give the levels it holds.
      std::size_t levels = bits >= 8 ? 256 : std::size_t{1} << bits;
      for (std::size_t i = 0; i < levels; ++i) {
        auto ramp = static_cast<std::uint8_t>(i * 255 / (levels - 1));
        std::uint8_t grey = i < kept ? colours[i].red : ramp;
        set(i, {grey, grey, grey});
      }
    } else {
      for (std::size_t i = 0; i < kept; ++i)
        set(i, allGrey ? Colour{colours[i].red, colours[i].red, colours[i].red} : colours[i]);
    }
    for (std::size_t y = 0; y < rows; ++y)
      for (std::size_t x = 0; x < w; ++x) (*raw8)[y * w + x] = static_cast<std::uint8_t>(pixels.pixel(rowStart(y), x));
    r.raw8 = raw8;
    r.palette = palette;
    r.colourClass = allGrey || visual == 0 ? kGreyPalette : kColourPalette;
  } else if (visual <= 5) {
    if (bits != 16 && bits != 24 && bits != 32) return "True/Direct only supports 16, 24, and 32 bits";
    // A dump without masks gets the usual layouts of its pixel size.
    bool noMasks = !h[kRedMask] && !h[kGreenMask] && !h[kBlueMask];
    Channel red(noMasks ? (bits == 16 ? 0xF800 : 0xFF0000) : h[kRedMask]);
    Channel green(noMasks ? (bits == 16 ? 0x07E0 : 0xFF00) : h[kGreenMask]);
    Channel blue(noMasks ? (bits == 16 ? 0x001F : 0xFF) : h[kBlueMask]);
    Plane8 raw24 = newPlane8(w * rows * 3);
    if (!raw24) return "couldn't malloc 'pic24'";
    for (std::size_t y = 0; y < rows; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t v = pixels.pixel(rowStart(y), x);
        std::uint8_t* dst = raw24->data() + 3 * (y * w + x);
        dst[0] = red(v);
        dst[1] = green(v);
        dst[2] = blue(v);
      }
    r.raw24 = raw24;
  } else {
    return "unknown visual class";
  }
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  return nullptr;
}

const char* xwd_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "XWD", FrameLock::None, DecodeXWD);
}

}  // namespace k5
