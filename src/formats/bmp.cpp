// Device-independent bitmaps with the Windows 40-byte (and later) and the OS/2 12-byte and 64-byte
// information headers: 1-, 4-, 8-, 16-, 24- and 32-bit pixels, uncompressed (16 and 32 bits also with
// colour masks), RLE8, RLE4 and the 24-bit RLE of the 64-byte header. The writer writes uncompressed
// 4-, 8- or 24-bit files with a 40- or 64-byte header.

#include "formats/bmp.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/options.h"
#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

// 3 is Huffman coding for the OS/2 1-bit pictures and colour masks for the Windows 16- and 32-bit
// ones; 6 adds an alpha mask to those.
enum Compression : std::uint32_t {
  kUncompressed = 0,
  kRle8 = 1,
  kRle4 = 2,
  kHuffman = 3,
  kBitFields = 3,
  kRle24 = 4,
  kAlphaBitFields = 6
};

struct Info {
  std::uint32_t dataOffset = 0;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0, height = 0;  // height as stored: negative when the rows run top-down
  unsigned planes = 0, bits = 0;
  std::uint32_t compression = kUncompressed;
  std::uint32_t coloursUsed = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha, from the header of 52 bytes or more
};

// One channel of a 16- or 32-bit pixel: its mask, and the 8-bit level of each value under it.
class MaskedChannel {
 public:
  explicit MaskedChannel(std::uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    std::uint32_t top = mask >> shift_;
    // Wider fields keep their top 16 bits, so the table stays small.
    if (top > 0xffff) {
      narrow_ = 32 - std::countl_zero(top) - 16;
      top >>= narrow_;
    }
    levels_.resize(top + 1);
    for (std::uint32_t v = 0; v <= top; ++v) levels_[v] = static_cast<std::uint8_t>((v * 255u + top / 2) / top);
  }
  bool present() const { return mask_ != 0; }
  std::uint8_t operator()(std::uint32_t pixel) const {
    return mask_ ? levels_[((pixel & mask_) >> shift_) >> narrow_] : 0;
  }

 private:
  std::uint32_t mask_;
  int shift_ = 0, narrow_ = 0;
  std::vector<std::uint8_t> levels_;
};

// The header numbers in the text help when somebody sends a file that does not load. Each worker
// thread has its own buffer, so a text is never rewritten by another load while it is being read.
const char* headerMessage(const Info& h) {
  thread_local char text[128];
  std::snprintf(text, sizeof text, "invalid header info si dp pl co %d %d %d %d w h %d %d ",
                static_cast<int>(h.headerSize), static_cast<int>(h.bits), static_cast<int>(h.planes),
                static_cast<int>(h.compression), static_cast<int>(h.width), static_cast<int>(h.height));
  return text;
}

// Where the file's rows land: the plane is top-down, the file bottom-up unless its height is negative.
struct Target {
  std::uint8_t* plane;
  std::size_t width;
  std::size_t height;
  std::size_t channels;
  bool topDown;
  std::uint8_t* alpha = nullptr;  // 16- and 32-bit pixels with an alpha mask
  std::size_t planeRow(std::size_t fileRow) const { return topDown ? fileRow : height - 1 - fileRow; }
  std::uint8_t* row(std::size_t fileRow) const { return plane + planeRow(fileRow) * width * channels; }
  std::uint8_t* alphaRow(std::size_t fileRow) const { return alpha + planeRow(fileRow) * width; }
};

// The channels of 16- and 32-bit pixels.
struct PixelMasks {
  MaskedChannel red, green, blue, alpha;
};

// A row of 16- or 32-bit pixels (little-endian words) through their masks.
void maskedRow(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a, std::size_t w, unsigned bits, const PixelMasks& m) {
  for (std::size_t x = 0; x < w; ++x, d += 3) {
    std::uint32_t v;
    if (bits == 16) {
      v = static_cast<std::uint32_t>(s[0] | s[1] << 8);
      s += 2;
    } else {
      v = s[0] | s[1] << 8 | s[2] << 16 | static_cast<std::uint32_t>(s[3]) << 24;
      s += 4;
    }
    d[0] = m.red(v);
    d[1] = m.green(v);
    d[2] = m.blue(v);
    if (a) a[x] = m.alpha(v);
  }
}

// Returns false when the file ends before the last row's pixels; the rows read so far stay.
bool readUncompressed(ByteReader& in, AsyncLoadData& r, const Target& t, unsigned bits, const PixelMasks* masks) {
  const std::size_t w = t.width;
  const std::size_t pixelBytes = (bits * w + 7) / 8;
  const std::size_t rowBytes = (bits * w + 31) / 32 * 4;
  for (std::size_t y = 0; y < t.height; ++y) {
    if (!in.has(pixelBytes)) return false;
    const std::uint8_t* s = in.here();
    std::uint8_t* d = t.row(y);
    switch (bits) {
      case 16:
      case 32:
        maskedRow(s, d, t.alpha ? t.alphaRow(y) : nullptr, w, bits, *masks);
        break;
      case 24:
        for (std::size_t x = 0; x < w; ++x, s += 3, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
        break;
      case 8:
        std::memcpy(d, s, w);
        break;
      case 4:
        for (std::size_t x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0f) : (s[x >> 1] >> 4);
        break;
      default:
        for (std::size_t x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    // Some writers leave the padding of the last row out.
    in.skip(std::min(rowBytes, in.left()));
    loadProgress(r, static_cast<long long>(y + 1), static_cast<long long>(t.height));
  }
  return true;
}

// Run-length data: codes until the end-of-picture code or until the rows run out. Pixels that fall
// outside the plane are not written. Returns false when the data ends before the picture does.
bool readRunLength(ByteReader& in, AsyncLoadData& r, const Target& t, Compression kind) {
  const std::size_t w = t.width, h = t.height;
  std::size_t row = 0, x = 0;
  auto rowChanged = [&] { loadProgress(r, static_cast<long long>(std::min(row + 1, h)), static_cast<long long>(h)); };
  rowChanged();
  while (row < h) {
    if (!in.has(2)) return row + 1 == h && x >= w;
    const std::uint8_t n = in.u8(), c = in.u8();
    if (n > 0) {
      std::size_t count = x < w ? std::min<std::size_t>(n, w - x) : 0;
      std::uint8_t* d = t.row(row);
      if (kind == kRle24) {
        if (!in.has(2)) return false;
        const std::uint8_t g = in.u8(), red = in.u8();
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t* p = d + 3 * (x + i);
          p[0] = red;
          p[1] = g;
          p[2] = c;
        }
      } else if (kind == kRle8) {
        std::memset(d + x, c, count);
      } else {
        for (std::size_t i = 0; i < count; ++i) d[x + i] = (i & 1) ? (c & 0x0f) : (c >> 4);
      }
      x += n;
      continue;
    }
    if (c == 0) {  // end of row
      x = 0;
      ++row;
      rowChanged();
    } else if (c == 1) {  // end of picture
      return true;
    } else if (c == 2) {  // delta
      if (!in.has(2)) return false;
      x += in.u8();
      row += in.u8();
      rowChanged();
    } else {  // an absolute run of c pixels, padded to a 16-bit boundary
      const std::size_t bytes = kind == kRle8 ? c : kind == kRle4 ? (c + 1u) / 2 : 3u * c;
      if (!in.has(bytes)) return false;
      const std::uint8_t* s = in.here();
      std::size_t count = x < w ? std::min<std::size_t>(c, w - x) : 0;
      std::uint8_t* d = t.row(row);
      if (kind == kRle24) {
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t* p = d + 3 * (x + i);
          p[0] = s[3 * i + 2];
          p[1] = s[3 * i + 1];
          p[2] = s[3 * i];
        }
      } else if (kind == kRle8) {
        std::memcpy(d + x, s, count);
      } else {
        for (std::size_t i = 0; i < count; ++i) d[x + i] = (i & 1) ? (s[i >> 1] & 0x0f) : (s[i >> 1] >> 4);
      }
      in.skip(bytes + ((bytes & 1) && in.left() > bytes ? 1 : 0));
      x += c;
    }
  }
  return true;
}

enum class RowCoding { Uncompressed, Rle8, Rle4, Rle24, Unsupported };

RowCoding rowCoding(unsigned bits, std::uint32_t compression) {
  switch (bits) {
    case 1:
      return RowCoding::Uncompressed;  // 0 or 4; the other values were refused with the header
    case 4:
      return compression == kUncompressed ? RowCoding::Uncompressed
             : compression == kRle4      ? RowCoding::Rle4
                                         : RowCoding::Unsupported;
    case 8:
      return compression == kUncompressed ? RowCoding::Uncompressed
             : compression == kRle8      ? RowCoding::Rle8
                                         : RowCoding::Unsupported;
    case 16:
    case 32:
      return compression == kUncompressed || compression == kBitFields || compression == kAlphaBitFields
                 ? RowCoding::Uncompressed
                 : RowCoding::Unsupported;
    default:
      return compression == kRle24 ? RowCoding::Rle24 : RowCoding::Uncompressed;
  }
}

}  // namespace

const char* DecodeBMP(AsyncLoadData& r) {
  const std::size_t base = std::min(r.cursor, r.buffer.size());
  ByteReader in(r.buffer, base);
  Info h;
  in.skip(10);
  h.dataOffset = in.u32le();
  h.headerSize = in.u32le();
  if (!in.ok()) return kInvalidHeader;
  if (h.headerSize == 12) {
    h.width = in.u16le();
    h.height = in.u16le();
    h.planes = in.u16le();
    h.bits = in.u16le();
  } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 || h.headerSize == 64 ||
             h.headerSize == 108 || h.headerSize == 124) {
    // The later Windows headers (52, 56, 108 and 124 bytes) begin as the 40-byte one does; what
    // they add (colour masks, colour spaces) is passed over, as for the 64-byte OS/2 header.
    h.width = in.s32le();
    h.height = in.s32le();
    h.planes = in.u16le();
    h.bits = in.u16le();
    h.compression = in.u32le();
    in.skip(12);  // image size, resolutions
    h.coloursUsed = in.u32le();
    in.skip(4);  // colours important
    // The Windows headers from 52 bytes on hold the colour masks, from 56 on the alpha mask too.
    if (h.headerSize >= 52)
      for (int i = 0; i < (h.headerSize >= 56 ? 4 : 3); ++i) h.masks[i] = in.u32le();
  }
  if (!in.ok()) return kInvalidHeader;
  const bool direct = h.bits == 16 || h.bits == 32;
  const bool masked = direct && (h.compression == kBitFields || h.compression == kAlphaBitFields);
  if ((h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && !direct) || h.planes != 1 ||
      (h.compression > kRle24 && !(direct && h.compression == kAlphaBitFields)))
    return headerMessage(h);
  if ((h.bits == 1 && h.compression >= kRle8 && h.compression <= kHuffman) || (h.bits == 4 && h.compression == kRle8))
    return kInvalidHeader;
  // Colour masks are a Windows header's; the OS/2 64-byte header's 3 is Huffman coding.
  if (masked && (h.headerSize == 12 || h.headerSize == 64)) return kInvalidHeader;
  const RowCoding coding = rowCoding(h.bits, h.compression);
  if (coding == RowCoding::Unsupported) {
    // A picture of black pixels would look like a successful load of a broken file.
    std::fprintf(stderr, "unknown BMP compression type 0x%0x\n", static_cast<unsigned>(h.compression));
    return kInvalidHeader;
  }
  if (!in.seek(base + kFileHeaderSize + h.headerSize)) return kInvalidHeader;
  if (masked && h.headerSize == 40)  // the masks follow the 40-byte header
    for (int i = 0; i < (h.compression == kAlphaBitFields ? 4 : 3); ++i) h.masks[i] = in.u32le();
  if (!in.ok()) return kInvalidHeader;
  if (!masked) {
    // Without masks the pixels are 5-5-5 (the spare bit unused) or 8-8-8 with a spare byte that
    // ImageMagick and others fill with opacity; a spare byte left all zero is read as opaque below.
    const bool wide = h.bits == 32;
    h.masks[0] = wide ? 0x00ff0000u : 0x7c00u;
    h.masks[1] = wide ? 0x0000ff00u : 0x03e0u;
    h.masks[2] = wide ? 0x000000ffu : 0x001fu;
    h.masks[3] = wide ? 0xff000000u : 0;
  } else if (h.compression == kBitFields && h.headerSize < 56) {
    h.masks[3] = 0;
  }
  if (h.bits == 16)
    for (auto& mask : h.masks) mask &= 0xffffu;

  const bool topDown = h.height < 0;
  const std::int64_t rows = topDown ? -h.height : h.height;
  const int channels = h.bits >= 16 ? 3 : 1;
  if (h.width <= 0 || rows <= 0 || !dimensionsOk(h.width, rows, channels)) return kInvalidDimensions;

  // The palette holds the colours used when the header names fewer than the pixels can address, and
  // never reaches into the pixels that the data offset points at. An offset of 0 or one inside the
  // headers (some writers leave it out) means the pixels follow the palette directly.
  const std::size_t paletteStart = in.pos();
  const std::size_t entrySize = h.headerSize == 12 ? 3 : 4;
  std::size_t entries = h.bits < 16 ? std::size_t{1} << h.bits : 0;
  if (h.coloursUsed > 0 && h.coloursUsed < entries) entries = h.coloursUsed;
  std::optional<std::size_t> dataStart;
  if (h.dataOffset != 0) {
    if (h.dataOffset >= r.buffer.size() - base) return kFileCorrupt;
    if (base + h.dataOffset >= paletteStart) {
      dataStart = base + h.dataOffset;
      entries = std::min(entries, (*dataStart - paletteStart) / entrySize);
    }
  }
  if (!in.has(entries * entrySize)) return kFileCorrupt;
  // Run-length codes can skip any number of pixels, so their picture is held to the cap on pixels
  // per byte of data.
  if (coding != RowCoding::Uncompressed) {
    const std::size_t start = dataStart.value_or(in.pos() + entries * entrySize);
    if (!runLengthFits(h.width, rows, r.buffer.size() - std::min(start, r.buffer.size()))) return kInvalidDimensions;
  }

  if (h.bits < 16) {
    Plane8 palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    Bytes& p = *palette;
    r.colourClass = kGreyPalette;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t b = in.u8(), g = in.u8(), red = in.u8();
      if (entrySize == 4) in.skip(1);
      p[i] = red;
      p[256 + i] = g;
      p[512 + i] = b;
      if (red != g || red != b) r.colourClass = kColourPalette;
    }
    r.palette = std::move(palette);
  }
  in.seek(dataStart.value_or(in.pos()));
  if (in.left() == 0) return kFileCorrupt;
  if (coding == RowCoding::Uncompressed) {
    // Rows stored as they stand must all be in the file (the last one perhaps without its padding):
    // a header that promises more than the file holds is not worth a plane of its size.
    const std::uint64_t rowBytes = (h.bits * static_cast<std::uint64_t>(h.width) + 31) / 32 * 4;
    const std::uint64_t lastRow = (h.bits * static_cast<std::uint64_t>(h.width) + 7) / 8;
    if (in.left() < rowBytes * static_cast<std::uint64_t>(rows - 1) + lastRow) return kFileCorrupt;
  }

  r.depth = static_cast<int>(h.bits);
  const std::size_t width = static_cast<std::size_t>(h.width), height = static_cast<std::size_t>(rows);
  Plane8 plane = newPlane8(width * height * static_cast<std::size_t>(channels));
  if (!plane) return kOutOfMemory;
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  (channels == 3 ? r.raw24 : r.raw8) = plane;

  const PixelMasks masks{MaskedChannel(h.masks[0]), MaskedChannel(h.masks[1]), MaskedChannel(h.masks[2]),
                         MaskedChannel(h.masks[3])};
  Plane8 alpha;
  if (direct && masks.alpha.present()) {
    alpha = newPlane8(width * height, 255);
    if (!alpha) return kOutOfMemory;
  }
  const Target target{plane->data(), width, height, static_cast<std::size_t>(channels), topDown,
                      alpha ? alpha->data() : nullptr};
  bool complete = false;
  switch (coding) {
    case RowCoding::Uncompressed:
      complete = readUncompressed(in, r, target, h.bits, &masks);
      break;
    case RowCoding::Rle8:
      complete = readRunLength(in, r, target, kRle8);
      break;
    case RowCoding::Rle4:
      complete = readRunLength(in, r, target, kRle4);
      break;
    case RowCoding::Rle24:
      complete = readRunLength(in, r, target, kRle24);
      break;
    case RowCoding::Unsupported:
      break;
  }
  r.cursor = in.pos();
  // Opacity that is the same everywhere says nothing: all opaque needs no plane, and all clear is
  // what writers that leave the spare bits zero produce (the picture is meant to be seen).
  if (alpha) {
    const Bytes& a = *alpha;
    const bool uniform = std::all_of(a.begin(), a.end(), [&](std::uint8_t v) { return v == a.front(); });
    if (!(uniform && (a.front() == 255 || a.front() == 0))) r.alpha8 = std::move(alpha);
  }
  return complete ? nullptr : kFileCorrupt;
}

namespace {

class HeaderBytes {
 public:
  void u16(unsigned v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(v & 0xffffu);
    u16(v >> 16);
  }
  void text(const char* t) { bytes_.insert(bytes_.end(), t, t + std::strlen(t)); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

bool wantsOs2Header() {
  if (!_options) return false;
  auto format = _options->get("bmpFormat");
  return format && *format != "Windows";
}

bool put(std::FILE* f, const void* data, std::size_t n) { return std::fwrite(data, 1, n, f) == n; }

}  // namespace

const char* WriteBMP(AsyncSaveData& r) {
  if (!r.file) return kCanNotCreateFile;
  if (r.width <= 0 || r.height <= 0) return kInvalidDimensions;
  const std::size_t w = static_cast<std::size_t>(r.width), hgt = static_cast<std::size_t>(r.height);
  const std::size_t pixels = w * hgt;

  enum class Source { Rgb24, Rgb48, Indexed } source;
  if (r.raw24 && r.raw24->size() >= 3 * pixels)
    source = Source::Rgb24;
  else if (r.raw48 && r.raw48->size() >= 3 * pixels)
    source = Source::Rgb48;  // written from the high bytes: BMP has no deeper samples
  else if (r.raw8 && r.raw8->size() >= pixels)
    source = Source::Indexed;
  else
    return kInvalidDimensions;

  // Indexed: equal palette entries share one index, numbered in order of first appearance.
  unsigned bits = 24;
  std::uint8_t newIndex[256] = {};
  std::uint8_t kept[256][3] = {};
  unsigned colours = 0;
  if (source == Source::Indexed) {
    Plane8 palette = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
    const Bytes& p = *palette;
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint8_t red = p[i], g = p[256 + i], b = p[512 + i];
      unsigned j = 0;
      while (j < colours && !(kept[j][0] == red && kept[j][1] == g && kept[j][2] == b)) ++j;
      if (j == colours) {
        kept[j][0] = red, kept[j][1] = g, kept[j][2] = b;
        ++colours;
      }
      newIndex[i] = static_cast<std::uint8_t>(j);
    }
    bits = colours <= 16 ? 4 : 8;
    r.paletteBits = 8;
  }
  const std::size_t entries = bits < 24 ? std::size_t{1} << bits : 0;
  const std::size_t rowBytes = (bits * w + 31) / 32 * 4;
  const std::uint32_t headerSize = wantsOs2Header() ? 64 : 40;
  const std::size_t dataOffset = kFileHeaderSize + headerSize + 4 * entries;
  const std::uint64_t imageSize = static_cast<std::uint64_t>(rowBytes) * hgt;
  // The file's size fields are 32-bit: a picture whose file would not fit them cannot be written.
  if (dataOffset + imageSize > 0xffffffffu) return kInvalidDimensions;

  HeaderBytes head;
  head.text("BM");
  head.u32(static_cast<std::uint32_t>(dataOffset + imageSize));
  head.u16(0);
  head.u16(0);
  head.u32(static_cast<std::uint32_t>(dataOffset));
  head.u32(headerSize);
  head.u32(static_cast<std::uint32_t>(w));
  head.u32(static_cast<std::uint32_t>(hgt));
  head.u16(1);
  head.u16(bits);
  head.u32(kUncompressed);
  head.u32(static_cast<std::uint32_t>(imageSize));
  head.u32(2925);  // 74 pixels per inch
  head.u32(2925);
  head.u32(colours);
  head.u32(colours);
  if (headerSize == 64) {
    for (int i = 0; i < 4; ++i) head.u16(0);  // units, reserved, recording, rendering
    for (int i = 0; i < 3; ++i) head.u32(0);  // two size fields, colour encoding
    head.u32(static_cast<std::uint32_t>('V') << 24 | 'o' << 16 | 'r' << 8 | 'n');
  }
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint8_t red = 0, g = 0, b = 0;
    if (i < colours) {
      red = kept[i][0], g = kept[i][1], b = kept[i][2];
      if (r.colourClass == kGreyPalette) red = g = b = static_cast<std::uint8_t>(greyOf(red, g, b));
    }
    head.u16(b | g << 8);
    head.u16(red);
  }
  if (!put(r.file, head.bytes().data(), head.bytes().size())) return kWriteFailed;

  // Rows go out a stack at a time: one write per row costs a system call per row of a big picture.
  const std::size_t rowsPerWrite = std::max<std::size_t>(1, (std::size_t{1} << 20) / rowBytes);
  std::vector<std::uint8_t> stack(rowsPerWrite * rowBytes, 0);
  for (std::size_t done = 0; done < hgt; ++done) {
    const std::size_t y = hgt - 1 - done;  // the plane's last row is the file's first
    const std::size_t slot = done % rowsPerWrite;
    std::uint8_t* d = stack.data() + slot * rowBytes;
    switch (source) {
      case Source::Rgb24: {
        const std::uint8_t* s = r.raw24->data() + 3 * w * y;
        for (std::size_t x = 0; x < w; ++x, s += 3, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
        break;
      }
      case Source::Rgb48: {
        const std::uint16_t* s = r.raw48->data() + 3 * w * y;
        for (std::size_t x = 0; x < w; ++x, s += 3, d += 3) {
          d[0] = static_cast<std::uint8_t>(s[2] >> 8);
          d[1] = static_cast<std::uint8_t>(s[1] >> 8);
          d[2] = static_cast<std::uint8_t>(s[0] >> 8);
        }
        break;
      }
      case Source::Indexed: {
        const std::uint8_t* s = r.raw8->data() + w * y;
        if (bits == 8) {
          for (std::size_t x = 0; x < w; ++x) d[x] = newIndex[s[x]];
        } else {
          for (std::size_t x = 0; x + 1 < w; x += 2)
            d[x >> 1] = static_cast<std::uint8_t>(newIndex[s[x]] << 4 | newIndex[s[x + 1]]);
          if (w & 1) d[w >> 1] = static_cast<std::uint8_t>(newIndex[s[w - 1]] << 4);
        }
        break;
      }
    }
    if ((slot + 1 == rowsPerWrite || done + 1 == hgt) && !put(r.file, stack.data(), (slot + 1) * rowBytes))
      return kWriteFailed;
    saveProgress(r, static_cast<long long>(done + 1), static_cast<long long>(hgt));
  }
  return nullptr;
}

namespace {

// Complete uncompressed 24-bit files, the common kind and the large one, go from the file straight
// into the plane: their bottom-up rows are the keeper's order already. Anything else, and any header
// that is not plainly sound, is left to DecodeBMP on the whole file.
const char* streamBmp24(const StreamFile& file, AsyncLoadData& r) {
  std::uint8_t head[kFileHeaderSize + 40];
  if (file.size < static_cast<std::int64_t>(sizeof head) || !file.readAt(head, sizeof head, 0)) return kUseWholeFile;
  ByteReader in(head, sizeof head);
  in.skip(10);
  const std::uint32_t dataOffset = in.u32le(), headerSize = in.u32le();
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 && headerSize != 108 &&
      headerSize != 124)
    return kUseWholeFile;
  const std::int64_t width = in.s32le(), height = in.s32le();
  const unsigned planes = in.u16le(), bits = in.u16le();
  const std::uint32_t compression = in.u32le();
  if (!in.ok() || bits != 24 || planes != 1 || compression > kHuffman) return kUseWholeFile;
  const bool topDown = height < 0;
  const std::int64_t rows = topDown ? -height : height;
  if (width <= 0 || rows <= 0 || !dimensionsOk(width, rows, 3)) return kUseWholeFile;
  // The pixels follow the headers, or start where the offset says when it points past them.
  const std::int64_t headersEnd = static_cast<std::int64_t>(kFileHeaderSize) + headerSize;
  const std::int64_t dataStart = dataOffset != 0 && dataOffset >= headersEnd ? dataOffset : headersEnd;
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(rows);
  const std::size_t pixelBytes = 3 * w, rowBytes = (24 * w + 31) / 32 * 4;
  if (dataStart >= file.size ||
      file.size - dataStart < static_cast<std::int64_t>(rowBytes * (h - 1) + pixelBytes))
    return kUseWholeFile;

  Plane8 plane = newPlane8(pixelBytes * h);
  if (!plane) return kOutOfMemory;
  // File row y is the picture's row y from the bottom (from the top when the height is negative).
  const bool bottomUp = r.bottomUpWanted;
  auto planeRow = [&](std::size_t y) {
    bool top = topDown != bottomUp;  // the file's order and the plane's are the same
    return plane->data() + (top ? y : h - 1 - y) * pixelBytes;
  };
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* d = planeRow(y);
    if (!file.readAt(d, pixelBytes, dataStart + static_cast<std::int64_t>(y * rowBytes))) return kUseWholeFile;
    for (std::size_t x = 0; x < pixelBytes; x += 3) std::swap(d[x], d[x + 2]);
    loadProgress(r, static_cast<long long>(y + 1), static_cast<long long>(h));
  }
  r.depth = 24;
  r.width = static_cast<int>(w);
  r.height = static_cast<int>(h);
  r.raw24 = plane;
  r.rowsBottomUp = bottomUp;
  return nullptr;
}

}  // namespace

const char* bmp_import_main(const std::string& path, AsyncLoadData& record) {
  return runStreamingReader(path, record, "BMP", FrameLock::None, streamBmp24, DecodeBMP);
}

const char* bmp_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteBMP);
}

}  // namespace k5
