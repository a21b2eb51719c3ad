#include "formats/sunras.h"

#include <algorithm>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr const char* kInvalidId = "Invalid SUN Raster id";
constexpr const char* kUnsupportedDepth = "Unsupported image depth";
constexpr const char* kUnsupportedEncoding = "Unsupported image encoding";
constexpr const char* kUnsupportedColormap = "Unsupported Colormap format";
constexpr const char* kIoError = "I/O error";

constexpr std::uint32_t kMagic = 0x59a66a95;
enum { kOld = 0, kStandard = 1, kByteEncoded = 2, kRgb = 3 };
enum { kNoMap = 0, kEqualPlanes = 1, kRawMap = 2 };

// The byte encoding runs over all rows as one stream: a run may go on into the next row.
class ByteDecoder {
 public:
  explicit ByteDecoder(ByteReader& in) : in_(in) {}
  bool row(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (left_ == 0) {
        std::uint8_t b = in_.u8();
        if (b == 0x80) {
          std::uint8_t count = in_.u8();
          if (count == 0) {
            value_ = 0x80;
            left_ = 1;
          } else {
            left_ = count + 1u;
            value_ = in_.u8();
          }
        } else {
          value_ = b;
          left_ = 1;
        }
        if (!in_.ok()) return false;
      }
      out[i] = value_;
      --left_;
    }
    return true;
  }

 private:
  ByteReader& in_;
  unsigned left_ = 0;
  std::uint8_t value_ = 0;
};

}  // namespace

const char* DecodeSUNRas(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  std::uint32_t magic = in.u32be();
  std::int32_t width = in.s32be();
  std::int32_t height = in.s32be();
  std::uint32_t depth = in.u32be();
  in.u32be();  // length of the image data: not needed, and often 0 in old files
  std::uint32_t type = in.u32be();
  std::uint32_t mapType = in.u32be();
  std::uint32_t mapLength = in.u32be();
  if (magic != kMagic) return kInvalidId;
  if (!in.ok()) return kFileCorrupt;
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return kUnsupportedDepth;
  if (type > kRgb) return kUnsupportedEncoding;
  if (mapType > kRawMap) return kUnsupportedColormap;
  if (width <= 0 || height <= 0 || !dimensionsOk(width, height, 3)) return kInvalidDimensions;
  if (mapLength > in.left()) return kFileCorrupt;

  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::size_t rowBytes = (depth * w + 15) / 16 * 2;
  bool indexed = depth <= 8;
  bool fileMap = false;
  Plane8 palette;
  int colourClass = r.colourClass;
  if (indexed) {
    palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    Bytes& p = *palette;
    if (mapType == kEqualPlanes && mapLength > 0) {
      // An index reaches 256 entries at most; a longer map is read past.
      std::size_t perPlane = mapLength / 3, kept = std::min<std::size_t>(perPlane, 256);
      const std::uint8_t* map = in.here();
      colourClass = kGreyPalette;
      for (std::size_t i = 0; i < kept; ++i) {
        p[i] = map[i];
        p[256 + i] = map[perPlane + i];
        p[512 + i] = map[2 * perPlane + i];
        if (p[i] != p[256 + i] || p[i] != p[512 + i]) colourClass = kColourPalette;
      }
      fileMap = true;
    } else if (depth == 1) {
      p[1] = p[257] = p[513] = 255;
      colourClass = kBlackAndWhite;
    } else {
      // Also for a raw map, whose layout nobody defines: grey is more use than a black picture.
      palette = greyRamp();
      colourClass = kGreyPalette;
    }
  }
  in.skip(mapLength);  // a map on a 24- or 32-bit picture is not needed either

  // What is left must be able to hold the rows: all their bytes, or three for every full 256.
  std::size_t least = type == kByteEncoded ? rowBytes * h / 256 * 3 : rowBytes * h;
  if (in.left() < least) return kFileCorrupt;
  auto plane = newPlane8(w * h * (indexed ? 1 : 3));
  std::vector<std::uint8_t> row(rowBytes);
  if (!plane) return kOutOfMemory;
  ByteDecoder decoder(in);
  for (std::size_t y = 0; y < h; ++y) {
    setLoadPercent(r, 100 - static_cast<int>((h - y) * 100 / h));
    bool got = type == kByteEncoded ? decoder.row(row.data(), rowBytes) : in.bytes(row.data(), rowBytes);
    if (!got) return kFileCorrupt;
    std::uint8_t* out = plane->data() + y * w * (indexed ? 1 : 3);
    switch (depth) {
      case 1:
        // A set bit is the foreground: entry 1 of a file's own map, black (entry 0) without one.
        for (std::size_t x = 0; x < w; ++x) {
          bool set = (row[x / 8] >> (7 - x % 8)) & 1;
          out[x] = fileMap ? set : !set;
        }
        break;
      case 8:
        std::copy_n(row.data(), w, out);
        break;
      case 24:
        std::copy_n(row.data(), 3 * w, out);
        break;
      default:
        for (std::size_t x = 0; x < w; ++x) std::copy_n(row.data() + 4 * x + 1, 3, out + 3 * x);
        break;
    }
  }

  r.width = width;
  r.height = height;
  r.depth = static_cast<int>(depth);
  if (indexed) {
    r.raw8 = plane;
    r.palette = palette;
    r.colourClass = colourClass;
  } else {
    if (type != kRgb) {
      Bytes& p = *plane;
      for (std::size_t i = 0; i + 2 < p.size(); i += 3) std::swap(p[i], p[i + 2]);
    }
    r.raw24 = plane;
    r.colourClass = kColourPalette;
  }
  return nullptr;
}

const char* WriteSUNRas(AsyncSaveData& r) {
  if (r.width <= 0 || r.height <= 0) return kInvalidDimensions;
  std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height), n = w * h;
  bool rgb = r.raw24 && r.raw24->size() >= 3 * n;
  if (!rgb && !(r.raw8 && r.raw8->size() >= n)) return kUnsupportedDepth;
  unsigned depth = rgb ? 24 : 8;
  std::size_t rowBytes = w * (rgb ? 3 : 1);
  bool pad = rowBytes % 2 != 0;
  std::size_t length = (rowBytes + (pad ? 1 : 0)) * h;
  if (length > 0xFFFFFFFFu) return kInvalidDimensions;
  r.paletteBits = static_cast<int>(depth);

  ByteWriter out(r.file);
  out.u32be(kMagic);
  out.u32be(static_cast<std::uint32_t>(w));
  out.u32be(static_cast<std::uint32_t>(h));
  out.u32be(depth);
  out.u32be(static_cast<std::uint32_t>(length));
  out.u32be(kStandard);
  out.u32be(rgb ? kNoMap : kEqualPlanes);
  out.u32be(rgb ? 0 : 768);
  if (!rgb) {
    Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
    out.bytes(map->data(), kPaletteSize);
  }
  std::vector<std::uint8_t> row(rowBytes + (pad ? 1 : 0), 0);
  for (std::size_t y = 0; y < h; ++y) {
    if (rgb) {
      const std::uint8_t* in = r.raw24->data() + 3 * w * y;
      for (std::size_t x = 0; x < w; ++x) {
        row[3 * x] = in[3 * x + 2];
        row[3 * x + 1] = in[3 * x + 1];
        row[3 * x + 2] = in[3 * x];
      }
    } else {
      std::copy_n(r.raw8->data() + w * y, w, row.data());
    }
    out.bytes(row.data(), row.size());
    if (!out.ok()) return kIoError;
  }
  return out.ok() ? nullptr : kIoError;
}

const char* sunras_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "SUNRAS", FrameLock::None, DecodeSUNRas);
}

const char* sunras_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteSUNRas);
}

}  // namespace k5
