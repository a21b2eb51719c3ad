#include "formats/gif.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr int kMaxCodes = 4096;

// Reads a colour table of `entries` into palette entries 0 and up. Returns whether one of them is not
// a grey (red, green and blue not all equal).
bool readColourTable(ByteReader& in, Bytes& palette, int entries) {
  bool colour = false;
  for (int i = 0; i < entries; ++i) {
    std::uint8_t r = in.u8(), g = in.u8(), b = in.u8();
    palette[static_cast<std::size_t>(i)] = r;
    palette[256 + static_cast<std::size_t>(i)] = g;
    palette[512 + static_cast<std::size_t>(i)] = b;
    colour |= r != g || r != b;
  }
  return colour;
}

// Skips data sub-blocks up to and including their terminator. False when the file ends first.
bool skipSubBlocks(ByteReader& in) {
  for (;;) {
    std::uint8_t n = in.u8();
    if (!in.ok()) return false;
    if (n == 0) return true;
    if (!in.skip(n)) return false;
  }
}

// Joins the image's data sub-blocks into one buffer, with a few zero bytes behind the data so the code
// reader may always fetch three bytes. A file cut short keeps what it has.
struct JoinedData {
  std::vector<std::uint8_t> bytes;  // the data and four zero bytes
  std::size_t size = 0;             // of the data alone
};

JoinedData joinSubBlocks(ByteReader& in) {
  JoinedData joined;
  ByteReader scan(in.data(), in.size(), in.pos());
  for (;;) {
    std::uint8_t n = scan.u8();
    if (!scan.ok() || n == 0) break;
    std::size_t take = n <= scan.left() ? n : scan.left();
    joined.size += take;
    if (!scan.skip(take)) break;
  }
  joined.bytes.assign(joined.size + 4, 0);
  std::size_t at = 0;
  for (;;) {
    std::uint8_t n = in.u8();
    if (!in.ok() || n == 0) break;
    std::size_t take = n <= in.left() ? n : in.left();
    std::memcpy(joined.bytes.data() + at, in.here(), take);
    at += take;
    if (!in.skip(take) || take < n) break;
  }
  return joined;
}

struct LzwTables {
  std::array<std::uint16_t, kMaxCodes> prefix;
  std::array<std::uint16_t, kMaxCodes> length;  // of the string a code stands for
  std::array<std::uint8_t, kMaxCodes> suffix;
  std::array<std::uint8_t, kMaxCodes> first;  // the first character of that string
};

// Decodes the LZW codes of `data` into `out` (count pixels, in the order the file stores them).
// Returns null when all pixels arrived, "EOF" when the codes ended first, "Garbled data" for a code
// that no table holds.
const char* decodeLzw(const JoinedData& data, int minCodeSize, std::uint8_t* out, std::size_t count) {
  thread_local LzwTables t;
  const int clear = 1 << minCodeSize, end = clear + 1, firstFree = clear + 2;
  for (int i = 0; i < clear; ++i) {
    t.prefix[static_cast<std::size_t>(i)] = 0;
    t.length[static_cast<std::size_t>(i)] = 1;
    t.suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    t.first[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size) * 8;
  const std::uint8_t* p = data.bytes.data();

  int width = minCodeSize + 1;
  int mask = (1 << width) - 1;
  int freeCode = firstFree;
  int old = -1;  // no previous code: the next one is a literal
  std::uint64_t bitPos = 0;
  std::size_t pos = 0;

  while (pos < count) {
    if (bitPos + static_cast<std::uint64_t>(width) > bits) return kGifEof;
    std::size_t byte = static_cast<std::size_t>(bitPos >> 3);
    std::uint32_t word = p[byte] | p[byte + 1] << 8 | static_cast<std::uint32_t>(p[byte + 2]) << 16;
    int code = static_cast<int>(word >> (bitPos & 7)) & mask;
    bitPos += static_cast<std::uint64_t>(width);

    if (code == clear) {
      width = minCodeSize + 1;
      mask = (1 << width) - 1;
      freeCode = firstFree;
      old = -1;
      continue;
    }
    if (code == end) return kGifEof;
    if (old < 0) {
      if (code >= clear) return kGifGarbled;
      out[pos++] = static_cast<std::uint8_t>(code);
      old = code;
      continue;
    }
    if (code > freeCode || (code == freeCode && freeCode >= kMaxCodes)) return kGifGarbled;

    // A full table stays as it is until the encoder sends a clear code: valid files may go on with
    // 12-bit codes of the full table for as long as they like.
    bool adding = freeCode < kMaxCodes;
    if (adding) {
      auto f = static_cast<std::size_t>(freeCode);
      auto o = static_cast<std::size_t>(old);
      t.prefix[f] = static_cast<std::uint16_t>(old);
      t.length[f] = static_cast<std::uint16_t>(t.length[o] + 1);
      t.first[f] = t.first[o];
      // The code that is being defined (old string + its own first character) ends in the first
      // character of the old string; any other code lends its first character.
      t.suffix[f] = code == freeCode ? t.first[o] : t.first[static_cast<std::size_t>(code)];
    }

    auto c = static_cast<std::size_t>(code);
    std::size_t len = t.length[c];
    if (pos + len <= count) {
      std::uint8_t* dst = out + pos + len - 1;
      while (c >= static_cast<std::size_t>(clear)) {
        *dst-- = t.suffix[c];
        c = t.prefix[c];
      }
      *dst = static_cast<std::uint8_t>(c);
      pos += len;
    } else {
      // The last string runs past the picture: only its beginning is kept.
      std::size_t keep = count - pos;
      for (std::size_t k = len; k-- > 0;) {
        std::uint8_t ch = c >= static_cast<std::size_t>(clear) ? t.suffix[c] : static_cast<std::uint8_t>(c);
        if (k < keep) out[pos + k] = ch;
        if (c >= static_cast<std::size_t>(clear)) c = t.prefix[c];
      }
      pos = count;
    }

    if (adding) {
      ++freeCode;
      if (freeCode == (1 << width) && width < 12) {
        ++width;
        mask = (1 << width) - 1;
      }
    }
    old = code;
  }
  return nullptr;
}

// The rows of an interlaced image in the order the file stores them: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<int> interlacedRowOrder(int height) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

const char* decodeImage(AsyncLoadData& r, ByteReader& in) {
  in.skip(4);  // left and top: the image is not placed on the screen
  int w = in.u16le(), h = in.u16le();
  std::uint8_t flags = in.u8();
  if (!in.ok()) return kGifInvalidHeader;
  if (flags & 0x80) {
    int entries = 1 << ((flags & 7) + 1);
    if (!in.has(static_cast<std::size_t>(entries) * 3)) return kGifInvalidHeader;
    // The image's colours are those of its own table: they decide whether it is grey.
    bool colour = readColourTable(in, mutable8(r.palette), entries);
    r.colourClass = colour ? kColourPalette : kGreyPalette;
    if (r.depth == 0) r.depth = (flags & 7) + 1;
  }
  int minCodeSize = in.u8();
  if (!in.ok()) return kGifInvalidHeader;
  if (minCodeSize < 1 || minCodeSize > 11) return kGifGarbled;
  if (w == 0 || h == 0) return kInvalidDimensions;
  JoinedData data = joinSubBlocks(in);

  // Every code takes at least two bits and stands for at most 4096 pixels: a picture larger than its
  // data could describe is refused before its plane is made.
  auto pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  if (!dimensionsOk(w, h, 1) || pixels > (static_cast<std::uint64_t>(data.size) * 4 + 1) * kMaxCodes)
    return kInvalidDimensions;
  auto plane = newPlane8(static_cast<std::size_t>(pixels));
  if (!plane) return kOutOfMemory;
  r.width = w;
  r.height = h;

  const char* result;
  if (!(flags & 0x40)) {
    result = decodeLzw(data, minCodeSize, plane->data(), plane->size());
  } else {
    auto stored = newPlane8(static_cast<std::size_t>(pixels));
    if (!stored) return kOutOfMemory;
    result = decodeLzw(data, minCodeSize, stored->data(), stored->size());
    std::vector<int> order = interlacedRowOrder(h);
    auto rowBytes = static_cast<std::size_t>(w);
    for (std::size_t i = 0; i < order.size(); ++i)
      std::memcpy(plane->data() + static_cast<std::size_t>(order[i]) * rowBytes, stored->data() + i * rowBytes, rowBytes);
  }
  r.raw8 = plane;
  return result;
}

}  // namespace

const char* DecodeGIF(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  char id[6];
  if (!in.bytes(id, 6)) return kGifInvalidId;
  bool v87 = std::memcmp(id, "GIF87a", 6) == 0;
  if (!v87 && std::memcmp(id, "GIF89a", 6) != 0) return kGifInvalidId;

  in.skip(4);  // the screen's size is not used
  std::uint8_t flags = in.u8();
  in.u8();  // background
  std::uint8_t aspect = in.u8();
  if (!in.ok()) return kGifInvalidHeader;
  int bits = (flags & 7) + 1;
  if (aspect != 0 && v87) return kGifInvalidHeader;

  r.palette = newPlane8(kPaletteSize);
  if (!r.palette) return kOutOfMemory;
  r.colourClass = kGreyPalette;
  r.depth = 0;
  if (flags & 0x80) {
    r.depth = bits;
    if (!in.has(static_cast<std::size_t>(3) << bits)) return kGifInvalidHeader;
    if (readColourTable(in, *r.palette, 1 << bits)) r.colourClass = kColourPalette;
  }

  bool decoded = false;
  int block = -1;
  std::size_t blockAt = 0;
  for (;;) {
    blockAt = in.pos();
    if (!in.has(1)) {
      block = -1;
      break;
    }
    block = in.u8();
    if (block == 0x21) {
      in.u8();  // label: every extension is skipped
      if (!skipSubBlocks(in)) break;
    } else if (block == 0x2C) {
      if (!decoded) {
        decoded = true;
        if (const char* error = decodeImage(r, in)) return error;
      } else {
        in.skip(8);
        std::uint8_t f = in.u8();
        if (f & 0x80) in.skip(static_cast<std::size_t>(3) << ((f & 7) + 1));
        in.u8();
        if (!in.ok() || !skipSubBlocks(in)) break;
      }
    } else {
      break;
    }
  }
  if (r.depth == 0) r.depth = bits;
  if (decoded) return nullptr;
  if (block >= 0 && block != 0x3B && block != 0x21 && block != 0x2C) {
    thread_local char text[64];
    std::snprintf(text, sizeof text, "Unknown block type 0x%02x at 0x%x", static_cast<unsigned>(block),
                  static_cast<unsigned>(blockAt));
    return text;
  }
  return kGifMissingImage;
}

namespace {

// The LZW encoder: strings found through an open-addressed hash of 5003 entries, codes packed least
// significant bit first into data sub-blocks of 254 bytes.
class LzwEncoder {
 public:
  explicit LzwEncoder(std::vector<std::uint8_t>& out) : out_(out) { clearHash(); }

  void encode(const std::uint8_t* pixels, std::size_t count, const std::function<void(std::size_t)>& progress,
              std::size_t progressEvery) {
    output(kClear);
    if (count == 0) {
      output(kEnd);
      flush();
      return;
    }
    int ent = pixels[0];
    std::size_t nextReport = progressEvery;
    for (std::size_t i = 1; i < count; ++i) {
      if (i == nextReport) {
        progress(i);
        nextReport += progressEvery;
      }
      int c = pixels[i];
      std::int32_t fcode = (c << 12) + ent;
      int h = (c << 4) ^ ent;
      if (htab_[static_cast<std::size_t>(h)] == fcode) {
        ent = codetab_[static_cast<std::size_t>(h)];
        continue;
      }
      if (htab_[static_cast<std::size_t>(h)] >= 0) {
        int disp = h == 0 ? 1 : kHashSize - h;
        bool found = false;
        do {
          h -= disp;
          if (h < 0) h += kHashSize;
          if (htab_[static_cast<std::size_t>(h)] == fcode) {
            ent = codetab_[static_cast<std::size_t>(h)];
            found = true;
            break;
          }
        } while (htab_[static_cast<std::size_t>(h)] >= 0);
        if (found) continue;
      }
      output(ent);
      ent = c;
      if (free_ < kMaxCodes) {
        codetab_[static_cast<std::size_t>(h)] = static_cast<std::uint16_t>(free_++);
        htab_[static_cast<std::size_t>(h)] = fcode;
      } else {
        clearHash();
        free_ = kFirstFree;
        clearPending_ = true;
        output(kClear);
      }
    }
    output(ent);
    output(kEnd);
    flush();
  }

 private:
  static constexpr int kHashSize = 5003;
  static constexpr int kClear = 256, kEnd = 257, kFirstFree = 258;

  void clearHash() { htab_.fill(-1); }

  void output(int code) {
    acc_ |= static_cast<std::uint32_t>(code) << accBits_;
    accBits_ += bits_;
    while (accBits_ >= 8) {
      put(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      accBits_ -= 8;
    }
    // The width grows once the next code to be given out no longer fits; a clear code sends it back.
    if (clearPending_) {
      bits_ = 9;
      maxCode_ = 511;
      clearPending_ = false;
    } else if (free_ > maxCode_) {
      ++bits_;
      maxCode_ = bits_ == 12 ? kMaxCodes : (1 << bits_) - 1;
    }
  }

  void put(std::uint8_t byte) {
    packet_[packetLength_++] = byte;
    if (packetLength_ == 254) writePacket();
  }
  void writePacket() {
    if (packetLength_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(packetLength_));
    out_.insert(out_.end(), packet_.begin(), packet_.begin() + packetLength_);
    packetLength_ = 0;
  }
  void flush() {
    if (accBits_ > 0) put(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    accBits_ = 0;
    writePacket();
  }

  std::vector<std::uint8_t>& out_;
  std::array<std::int32_t, kHashSize> htab_;
  std::array<std::uint16_t, kHashSize> codetab_{};
  std::array<std::uint8_t, 254> packet_{};
  int packetLength_ = 0;
  std::uint32_t acc_ = 0;
  int accBits_ = 0;
  int bits_ = 9;
  int maxCode_ = 511;
  int free_ = kFirstFree;
  bool clearPending_ = false;
};

void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

}  // namespace

const char* WriteGIF(AsyncSaveData& r) {
  const int w = r.width, h = r.height;
  auto pixels = static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0);
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || !r.raw8 || r.raw8->size() < pixels) return kInvalidDimensions;
  if (!r.file) return kGifIoError;
  Plane8 palette = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  std::fprintf(stderr, "WrGIF: pic=%lx, w,h=%dx%d, numcols=%d, Bits%d,Cmap=%d\n",
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(r.raw8->data())), w, h, 256, 8, 1);

  std::vector<std::uint8_t> out;
  out.reserve(800 + pixels / 2);
  out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
  put16(out, w);
  put16(out, h);
  out.insert(out.end(), {0xF7, 0, 0});  // a global table of 256 entries, 8 bits of colour resolution
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) out.push_back((*palette)[static_cast<std::size_t>(256 * c + i)]);
  out.push_back(0x2C);
  put16(out, 0);
  put16(out, 0);
  put16(out, w);
  put16(out, h);
  out.push_back(0);  // not interlaced, no table of its own
  out.push_back(8);  // minimum code size

  LzwEncoder encoder(out);
  auto rows = static_cast<std::size_t>(w);
  encoder.encode(r.raw8->data(), pixels, [&](std::size_t done) { saveProgress(r, static_cast<long long>(done / rows), h); },
                 rows);
  out.push_back(0);
  out.push_back(0x3B);
  if (std::fwrite(out.data(), 1, out.size(), r.file) != out.size() || std::fflush(r.file) != 0 || std::ferror(r.file))
    return kGifIoError;
  saveProgress(r, h, h);
  return nullptr;
}

const char* gif_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "GIF", FrameLock::None, [](AsyncLoadData& r) {
    // The GIF reader reports no progress while it decodes, so the bar starts again from 0.
    if (r.percent != 0) setLoadPercent(r, 0);
    return DecodeGIF(r);
  });
}

const char* gif_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Both, WriteGIF);
}

}  // namespace k5
