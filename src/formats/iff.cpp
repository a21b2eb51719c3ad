// Amiga interleaved bitmaps (IFF FORM ILBM): palette pictures of up to 8 planes, extra half-brite,
// HAM6, HAM8 and 24-plane true colour, uncompressed or ByteRun1-compressed.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "formats/iff.h"

namespace k5 {

namespace {

const char* const kNotIlbm = "IFF file not a IFF/ILBM";
const char* const kNoBmhd = "no bmhd";
const char* const kNoBody = "bababad";

constexpr std::uint32_t kExtraHalfBrite = 0x80;
constexpr std::uint32_t kHoldAndModify = 0x800;
// ByteRun1 at its best turns two bytes into 128.
constexpr std::size_t kMostExpansion = 64;

struct BitmapHeader {
  int width = 0, height = 0, planes = 0, masking = 0, compression = 0;
};

enum class Kind { Ordinary, ExtraHalfBrite, Ham6, Ham8, TrueColour };

Kind kindOf(const BitmapHeader& h, bool haveCamg, std::uint32_t mode) {
  if (h.planes == 24) return Kind::TrueColour;
  if (h.planes == 8 && haveCamg && (mode & kHoldAndModify)) return Kind::Ham8;
  if ((h.planes == 6 || h.planes == 7) && haveCamg) {
    if (mode & kExtraHalfBrite) return Kind::ExtraHalfBrite;
    if (mode & kHoldAndModify) return Kind::Ham6;
  }
  return Kind::Ordinary;
}

// Expands ByteRun1 data until the input or the output is used up; the rest of the output stays 0.
void unpackByteRun1(std::string_view in, Bytes& out) {
  std::size_t i = 0, o = 0;
  while (i < in.size() && o < out.size()) {
    auto n = static_cast<std::uint8_t>(in[i++]);
    if (n < 128) {
      std::size_t run = std::min<std::size_t>({std::size_t{n} + 1, in.size() - i, out.size() - o});
      std::memcpy(out.data() + o, in.data() + i, run);
      i += run;
      o += run;
    } else if (n > 128) {
      if (i >= in.size()) break;
      std::size_t run = std::min<std::size_t>(257 - n, out.size() - o);
      std::memset(out.data() + o, static_cast<unsigned char>(in[i++]), run);
      o += run;
    }
  }
}

// The Amiga's chip set has 4-bit colour components.
std::uint8_t fourBit(std::uint8_t c) { return static_cast<std::uint8_t>((c >> 4) * 17); }

const char* decodeBody(AsyncLoadData& r, const BitmapHeader& h, std::string_view body, Kind kind, Bytes& palette,
                       int cmapEntries) {
  if (h.width <= 0 || h.height <= 0 || !dimensionsOk(h.width, h.height, 3)) return kInvalidDimensions;
  if (h.planes < 1 || h.planes > 32 || h.compression > 1) return kInvalidHeader;
  auto w = static_cast<std::size_t>(h.width), height = static_cast<std::size_t>(h.height);
  std::size_t planeRow = (w + 15) / 16 * 2;
  // A mask plane (masking 1) follows the bit planes of every row; it is skipped.
  std::size_t rowPlanes = static_cast<std::size_t>(h.planes) + (h.masking == 1 ? 1 : 0);
  std::size_t rowBytes = planeRow * rowPlanes;
  std::size_t need = rowBytes * height;
  // Data that could not fill even half the picture is damage, not a short tail.
  std::size_t most = h.compression == 1 ? body.size() * kMostExpansion : body.size();
  if (most * 2 < need) return kFileCorrupt;

  Bytes unpacked;
  std::string_view data = body;
  if (h.compression == 1 || body.size() < need) {
    try {
      unpacked.assign(need, 0);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (h.compression == 1)
      unpackByteRun1(body, unpacked);
    else
      std::memcpy(unpacked.data(), body.data(), body.size());
    data = std::string_view(reinterpret_cast<const char*>(unpacked.data()), unpacked.size());
  }

  // Palette entries the picture's hardware mode can show.
  auto reduce = [&](int entries) {
    for (int i = 0; i < entries; ++i)
      for (int c = 0; c < 3; ++c) palette[static_cast<std::size_t>(256 * c + i)] = fourBit(palette[static_cast<std::size_t>(256 * c + i)]);
  };
  if (kind == Kind::ExtraHalfBrite) {
    reduce(32);
    // The upper 32 colours are the lower ones at half brightness unless the map gives them.
    for (int i = cmapEntries < 32 ? 32 : cmapEntries; i < 64; ++i)
      for (int c = 0; c < 3; ++c) {
        std::uint8_t full = palette[static_cast<std::size_t>(256 * c + i - 32)];
        palette[static_cast<std::size_t>(256 * c + i)] = static_cast<std::uint8_t>(((full / 17) >> 1) * 17);
      }
  } else if (kind == Kind::Ham6) {
    reduce(16);
  }

  bool deep = kind == Kind::Ham6 || kind == Kind::Ham8 || kind == Kind::TrueColour;
  Plane8 out = deep ? newPlane8(w * height * 3) : newPlane8(w * height);
  if (!out) return kOutOfMemory;
  std::vector<std::uint32_t> values(w);
  auto entry = [&](std::size_t i, int c) { return palette[static_cast<std::size_t>(256 * c) + i]; };
  for (std::size_t y = 0; y < height; ++y) {
    setLoadPercent(r, 100 - static_cast<int>((height - y) * 100 / height));
    const auto* row = reinterpret_cast<const std::uint8_t*>(data.data()) + y * rowBytes;
    std::fill(values.begin(), values.end(), 0u);
    for (int p = 0; p < h.planes; ++p) {
      const std::uint8_t* bits = row + static_cast<std::size_t>(p) * planeRow;
      for (std::size_t x = 0; x < w; ++x)
        if (bits[x / 8] & (0x80 >> (x % 8))) values[x] |= 1u << p;
    }
    if (!deep) {
      std::uint8_t* dst = out->data() + y * w;
      for (std::size_t x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>(values[x]);
      continue;
    }
    std::uint8_t* dst = out->data() + y * w * 3;
    std::uint8_t red = entry(0, 0), green = entry(0, 1), blue = entry(0, 2);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v = values[x];
      if (kind == Kind::Ham6) {
        auto level = static_cast<std::uint8_t>((v & 0x0F) * 17);
        switch (v & 0x30) {
          case 0x00: red = entry(v & 0x0F, 0), green = entry(v & 0x0F, 1), blue = entry(v & 0x0F, 2); break;
          case 0x10: blue = level; break;
          case 0x20: red = level; break;
          default: green = level; break;
        }
      } else if (kind == Kind::Ham8) {
        auto high = static_cast<std::uint8_t>((v & 0x3F) << 2);
        switch (v & 0xC0) {
          case 0x00: red = entry(v & 0x3F, 0), green = entry(v & 0x3F, 1), blue = entry(v & 0x3F, 2); break;
          case 0x40: blue = static_cast<std::uint8_t>((blue & 3) | high); break;
          case 0x80: red = static_cast<std::uint8_t>((red & 3) | high); break;
          default: green = static_cast<std::uint8_t>((green & 3) | high); break;
        }
      } else {
        red = static_cast<std::uint8_t>(v), green = static_cast<std::uint8_t>(v >> 8), blue = static_cast<std::uint8_t>(v >> 16);
      }
      dst[3 * x] = red;
      dst[3 * x + 1] = green;
      dst[3 * x + 2] = blue;
    }
  }
  r.width = h.width;
  r.height = h.height;
  if (deep)
    r.raw24 = out;
  else
    r.raw8 = out;
  r.colourClass = kColourPalette;
  return nullptr;
}

}  // namespace

const char* DecodeIFF(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  std::string_view file(r.buffer);
  if (file.size() < 12 || file.substr(0, 4) != "FORM") return kNotIlbm;
  // Other forms (PBM's chunky pixels, sound, text) share the FORM wrapper but not the planes.
  if (file.substr(8, 4) != "ILBM") return kNotIlbm;
  in.seek(12);

  BitmapHeader h;
  bool haveBmhd = false, haveCamg = false;
  std::uint32_t mode = 0;
  int cmapEntries = 0;
  Plane8 palette = newPlane8(kPaletteSize);
  if (!palette) return kOutOfMemory;
  while (in.left() >= 8) {
    std::string_view id = file.substr(in.pos(), 4);
    in.skip(4);
    std::uint32_t length = in.u32be();
    // A chunk that claims more than the file holds ends with the file.
    std::size_t have = std::min<std::size_t>(length, in.left());
    std::string_view data = file.substr(in.pos(), have);
    if (id == "BMHD") {
      if (data.size() < 11) return kInvalidHeader;
      ByteReader b(data);
      h.width = b.u16be();
      h.height = b.u16be();
      b.skip(4);
      h.planes = b.u8();
      h.masking = b.u8();
      h.compression = b.u8();
      haveBmhd = true;
    } else if (id == "CMAP") {
      cmapEntries = static_cast<int>(std::min<std::size_t>(data.size() / 3, 256));
      std::fill(palette->begin(), palette->end(), 0);
      for (int i = 0; i < cmapEntries; ++i)
        for (int c = 0; c < 3; ++c)
          (*palette)[static_cast<std::size_t>(256 * c + i)] = static_cast<std::uint8_t>(data[static_cast<std::size_t>(3 * i + c)]);
    } else if (id == "CAMG") {
      if (data.size() >= 4) {
        ByteReader b(data);
        mode = b.u32be();
        haveCamg = true;
      }
    } else if (id == "BODY") {
      if (!haveBmhd) return kNoBmhd;
      const char* error = decodeBody(r, h, data, kindOf(h, haveCamg, mode), *palette, cmapEntries);
      if (!error) r.palette = palette;
      return error;
    }
    if (!in.skip(have) || (length & 1 && !in.skip(1))) break;
  }
  return kNoBody;
}

const char* iff_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "IFF", FrameLock::None, DecodeIFF);
}

}  // namespace k5
