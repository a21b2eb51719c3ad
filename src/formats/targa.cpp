#include "formats/targa.h"

#include <algorithm>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr const char* kUnsupportedDepth = "Unsupported image depth";
constexpr const char* kUnsupportedType = "Unsupported Targa image type";

enum TargaType { kColourMapped = 1, kTrueColour = 2, kGrey = 3, kRunLength = 8 };

std::uint8_t widen5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

// Reads the colour map into the palette: entry k of the map is palette entry first + k. Entries
// that an 8-bit index cannot reach are read past.
bool readColourMap(ByteReader& in, int first, int length, int bits, Bytes& palette, int& colourClass) {
  int entryBytes = (bits + 7) / 8;
  if (!in.has(static_cast<std::size_t>(length) * static_cast<std::size_t>(entryBytes))) return false;
  colourClass = kGreyPalette;
  for (int k = 0; k < length; ++k) {
    std::uint8_t red, green, blue;
    if (entryBytes == 2) {
      unsigned v = in.u16le();
      blue = widen5(v & 31);
      green = widen5(v >> 5 & 31);
      red = widen5(v >> 10 & 31);
    } else {
      blue = in.u8();
      green = in.u8();
      red = in.u8();
      if (entryBytes == 4) in.u8();
    }
    int at = first + k;
    if (at > 255) continue;
    palette[at] = red;
    palette[256 + at] = green;
    palette[512 + at] = blue;
    if (red != green || green != blue) colourClass = kColourPalette;
  }
  return in.ok();
}

// The stored pixels of run-length data, in the order the file holds them. Runs may go on from one
// row into the next.
bool readRuns(ByteReader& in, std::size_t pixelBytes, Bytes& out) {
  std::size_t at = 0;
  while (at < out.size()) {
    std::uint8_t head = in.u8();
    if (!in.ok()) return false;
    std::size_t count = static_cast<std::size_t>(head & 0x7F) + 1;
    count = std::min(count, (out.size() - at) / pixelBytes);
    if (head & 0x80) {
      std::uint8_t pixel[4];
      if (!in.bytes(pixel, pixelBytes)) return false;
      for (std::size_t i = 0; i < count; ++i, at += pixelBytes) std::copy_n(pixel, pixelBytes, out.data() + at);
    } else {
      if (!in.bytes(out.data() + at, count * pixelBytes)) return false;
      at += count * pixelBytes;
    }
  }
  return true;
}

// One stored row in the output's form: red, green, blue (and opacity where the pixels carry it), or
// the indices; right to left when the descriptor's bit 4 says the first stored pixel is the
// rightmost.
void convertRow(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* alpha, std::size_t w, std::size_t pixelBytes,
                bool rightToLeft) {
  const std::ptrdiff_t step = rightToLeft ? -1 : 1;
  std::size_t x = rightToLeft ? w - 1 : 0;
  switch (pixelBytes) {
    case 1:
      if (!rightToLeft) {
        std::copy_n(s, w, d);
      } else {
        std::reverse_copy(s, s + w, d);
      }
      break;
    case 2:  // A RRRRRGG GGGBBBBB, little-endian; the top bit is opacity where there is an alpha plane
      for (std::size_t i = 0; i < w; ++i, s += 2, x += static_cast<std::size_t>(step)) {
        unsigned v = static_cast<unsigned>(s[0] | s[1] << 8);
        std::uint8_t* p = d + 3 * x;
        p[0] = widen5(v >> 10 & 31);
        p[1] = widen5(v >> 5 & 31);
        p[2] = widen5(v & 31);
        if (alpha) alpha[x] = (v & 0x8000) ? 255 : 0;
      }
      break;
    default:  // blue, green, red (, opacity)
      for (std::size_t i = 0; i < w; ++i, s += pixelBytes, x += static_cast<std::size_t>(step)) {
        std::uint8_t* p = d + 3 * x;
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
        if (alpha) alpha[x] = pixelBytes == 4 ? s[3] : 255;
      }
      break;
  }
}

}  // namespace

int targaStoredRow(int row, int height, int descriptor) {
  int ways = 1;
  switch ((descriptor & 0xC0) >> 6) {
    case 1: ways = 2; break;
    case 2: ways = 4; break;
    default: break;
  }
  // The stored rows f with f % ways == k form the k-th block of output rows. Counting each block's
  // rows instead of taking height / ways keeps the mapping a permutation for every height.
  int f = row;
  if (ways > 1) {
    int start = 0;
    for (int k = 0; k < ways; ++k) {
      int rows = (height - k + ways - 1) / ways;
      if (row < start + rows) {
        f = ways * (row - start) + k;
        break;
      }
      start += rows;
    }
  }
  return (descriptor & 0x20) ? f : height - 1 - f;
}

const char* DecodeTarga(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  int idLength = in.u8();
  int mapType = in.u8();
  int type = in.u8();
  int mapFirst = in.u16le();
  int mapLength = in.u16le();
  int mapBits = in.u8();
  in.skip(4);  // origin
  int width = in.u16le();
  int height = in.u16le();
  int depth = in.u8();
  int descriptor = in.u8();
  if (!in.ok()) return kInvalidHeader;

  int kind = type & ~kRunLength;
  if (kind != kColourMapped && kind != kTrueColour && kind != kGrey) return kUnsupportedType;
  // True colour: 15 or 16 bits (5-5-5 and an attribute bit), 24, or 32 (8 attribute bits).
  if (kind == kTrueColour ? depth != 15 && depth != 16 && depth != 24 && depth != 32 : depth != 8)
    return kUnsupportedDepth;
  if (kind == kColourMapped && mapType != 1) return kInvalidHeader;
  if (width == 0 || height == 0 || !dimensionsOk(width, height, 3)) return kInvalidDimensions;

  // The pixels follow the identification field and the colour map, whatever the image type.
  if (!in.skip(static_cast<std::size_t>(idLength))) return kFileCorrupt;
  Plane8 palette;
  int colourClass = r.colourClass;
  if (kind == kColourMapped) {
    palette = newPlane8(kPaletteSize);  // entries the map does not define stay black
    if (!palette) return kOutOfMemory;
    colourClass = kGreyPalette;
  }
  if (mapType == 1 && mapLength > 0) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kInvalidHeader;
    if (kind == kColourMapped) {
      if (!readColourMap(in, mapFirst, mapLength, mapBits, *palette, colourClass)) return kFileCorrupt;
    } else if (!in.skip(static_cast<std::size_t>(mapLength) * static_cast<std::size_t>((mapBits + 7) / 8))) {
      return kFileCorrupt;
    }
  }

  std::size_t pixelBytes = static_cast<std::size_t>((depth + 7) / 8);
  std::size_t w = static_cast<std::size_t>(width);
  std::size_t rowBytes = w * pixelBytes;
  // What is left must be able to hold the pixels: all of them, or one packet per 128 of them.
  std::size_t pixels = w * static_cast<std::size_t>(height);
  const bool runLength = (type & kRunLength) != 0;
  std::size_t least = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  if (in.left() < least) return kFileCorrupt;
  // The descriptor's low four bits count the attribute (opacity) bits of each pixel: a 16-bit
  // pixel's top bit is opacity only when they say so. The fourth byte of a 32-bit pixel is opacity
  // even when they count none, as netpbm writes it and as netpbm and ImageMagick read it.
  const int attributeBits = descriptor & 0x0F;
  const bool withAlpha = kind == kTrueColour && (depth == 32 || (depth == 16 && attributeBits > 0));
  // Plain pixels are read where they lie; run-length ones are expanded first.
  Plane8 expanded;
  const std::uint8_t* stored = in.here();
  if (runLength) {
    expanded = newPlane8(rowBytes * static_cast<std::size_t>(height));
    if (!expanded) return kOutOfMemory;
    if (!readRuns(in, pixelBytes, *expanded)) return kFileCorrupt;
    stored = expanded->data();
  }
  const std::size_t channels = kind == kTrueColour ? 3 : 1;
  auto plane = newPlane8(pixels * channels);
  Plane8 alpha = withAlpha ? newPlane8(pixels) : nullptr;
  if (!plane || (withAlpha && !alpha)) return kOutOfMemory;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  for (int row = 0; row < height; ++row) {
    auto from = static_cast<std::size_t>(targaStoredRow(row, height, descriptor));
    const std::size_t y = static_cast<std::size_t>(row);
    convertRow(stored + rowBytes * from, plane->data() + w * channels * y, alpha ? alpha->data() + w * y : nullptr, w,
               pixelBytes, rightToLeft);
  }
  expanded.reset();

  r.width = width;
  r.height = height;
  if (kind == kTrueColour) {
    r.raw24 = plane;
    // Opacity that is the same everywhere says nothing (writers that fill the attribute bits
    // with zeros mean the picture to be seen).
    if (alpha) {
      const Bytes& a = *alpha;
      const bool uniform = std::all_of(a.begin(), a.end(), [&](std::uint8_t v) { return v == a.front(); });
      if (!(uniform && (a.front() == 255 || a.front() == 0))) r.alpha8 = std::move(alpha);
    }
  } else {
    r.raw8 = plane;
    if (kind == kGrey) {
      palette = greyRamp();
      colourClass = kGreyPalette;
    }
    r.palette = palette;
    r.colourClass = colourClass;
  }
  return nullptr;
}

const char* WriteTARGA(AsyncSaveData& r) {
  if (r.width <= 0 || r.height <= 0 || r.width > 65535 || r.height > 65535) return kInvalidDimensions;
  std::size_t w = static_cast<std::size_t>(r.width), n = w * static_cast<std::size_t>(r.height);
  bool rgb = r.raw24 && r.raw24->size() >= 3 * n;
  if (!rgb && !(r.raw8 && r.raw8->size() >= n)) return kUnsupportedDepth;
  ByteWriter out(r.file);
  out.zeros(2);
  out.u8(kTrueColour);
  out.zeros(9);
  out.u16le(static_cast<unsigned>(r.width));
  out.u16le(static_cast<unsigned>(r.height));
  out.u8(24);
  out.u8(0x20);  // the top row comes first

  Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  const Bytes& palette = *map;
  std::vector<std::uint8_t> row(w * 3);
  for (int y = 0; y < r.height; ++y) {
    setSavePercent(r, 100 - (r.height - y) * 100 / r.height);
    for (std::size_t x = 0; x < w; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (rgb) {
        const Bytes& p = *r.raw24;
        row[3 * x] = p[3 * i + 2];
        row[3 * x + 1] = p[3 * i + 1];
        row[3 * x + 2] = p[3 * i];
      } else {
        unsigned index = (*r.raw8)[i];
        row[3 * x] = palette[512 + index];
        row[3 * x + 1] = palette[256 + index];
        row[3 * x + 2] = palette[index];
      }
    }
    out.bytes(row.data(), row.size());
  }
  return out.ok() ? nullptr : kWriteFailed;
}

const char* targa_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "TARGA", FrameLock::None, DecodeTarga);
}

const char* targa_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteTARGA);
}

}  // namespace k5
