#include "formats/pbm.h"

#include <algorithm>
#include <vector>

#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr long kLargestSample = 65535;

// Reads the file character by character. A character that is neither a digit nor a separator where
// a number is read marks the file as garbage; the end of the file reads as 0.
class PnmText {
 public:
  explicit PnmText(const std::string& bytes) : b_(bytes) {}

  bool garbage = false;
  bool atEnd() const { return at_ >= b_.size(); }
  int byte() { return atEnd() ? 0 : static_cast<unsigned char>(b_[at_++]); }
  unsigned sample(bool wide) {
    if (!wide) return static_cast<unsigned>(byte());
    unsigned high = static_cast<unsigned>(byte());
    return high << 8 | static_cast<unsigned>(byte());  // most significant byte first
  }

  long number() {
    for (;;) {
      if (atEnd()) return 0;
      char c = b_[at_++];
      if (c == '#') {
        while (!atEnd() && b_[at_] != '\n') ++at_;
      } else if (digit(c)) {
        long v = c - '0';
        while (!atEnd() && digit(b_[at_])) v = std::min(v * 10 + (b_[at_++] - '0'), 1L << 30);
        // The character that ends the number is consumed; a comment ending it goes whole, line
        // end included, so that raw samples start on the next line.
        if (!atEnd() && b_[at_] == '#') {
          while (!atEnd() && b_[at_] != '\n') ++at_;
        }
        ++at_;
        return v;
      } else if (!separator(c)) {
        garbage = true;
      }
    }
  }

  int bit() {
    for (;;) {
      if (atEnd()) return 0;
      char c = b_[at_++];
      if (c == '#') {
        while (!atEnd() && b_[at_] != '\n') ++at_;
      } else if (c == '0' || c == '1') {
        return c - '0';
      } else if (!separator(c)) {
        garbage = true;
      }
    }
  }

  std::size_t left() const { return atEnd() ? 0 : b_.size() - at_; }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\v' || c == '\f';
  }
  const std::string& b_;
  std::size_t at_ = 0;
};

}  // namespace

const char* DecodePBM(AsyncLoadData& r) {
  PnmText in(r.buffer);
  int p = in.byte(), form = in.byte() - '0';
  if (p != 'P' || form < 1 || form > 6) return kInvalidHeader;
  long width = in.number(), height = in.number();
  bool bitmap = form == 1 || form == 4;
  long maxval = bitmap ? 1 : in.number();
  if (maxval <= 0 || maxval > kLargestSample) in.garbage = true;
  if (in.garbage) return kInvalidHeader;
  bool pixmap = form == 3 || form == 6;
  bool wide = maxval > 255;
  // Greymaps and pixmaps of more than 8 bits keep every bit in the 48-bit plane.
  int planeBytes = wide ? 6 : pixmap ? 3 : 1;
  if (width <= 0 || height <= 0 || !dimensionsOk(width, height, planeBytes)) return kInvalidDimensions;
  // A file that ends early reads black from there on, but it must hold at least half of what its
  // header promises: raw forms half their bytes, plain forms a character for each of half their
  // samples. Otherwise a few header bytes would claim a plane of any size.
  {
    const long long samples = static_cast<long long>(width) * height * (pixmap ? 3 : 1);
    const long long rowBytes = (width + 7) / 8;
    const long long promised = form == 4 ? rowBytes * height : form >= 5 ? samples * (wide ? 2 : 1) : samples;
    if (2 * static_cast<long long>(in.left()) < promised) return kInvalidDimensions;
  }

  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (wide) {
    // Samples scaled to 0..65535 as netpbm's pamdepth scales them; above the maxval they are white.
    std::vector<std::uint16_t> scale(static_cast<std::size_t>(maxval) + 1);
    for (long v = 0; v <= maxval; ++v)
      scale[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>((v * 65535 + maxval / 2) / maxval);
    auto deep = newPlane16(w * h * 3);
    if (!deep) return kOutOfMemory;
    Words& out = *deep;
    const bool text = form == 2 || form == 3;
    auto next = [&]() -> std::uint16_t {
      unsigned v = text ? static_cast<unsigned>(std::min(in.number(), maxval)) : in.sample(true);
      return v > static_cast<unsigned>(maxval) ? std::uint16_t{65535} : scale[v];
    };
    if (pixmap) {
      for (auto& sample : out) sample = next();
    } else {
      for (std::size_t i = 0; i < out.size(); i += 3) out[i] = out[i + 1] = out[i + 2] = next();
    }
    r.raw48 = deep;
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
    return nullptr;
  }
  // Up to 8 bits: a greymap's samples index a ramp of maxval + 1 levels, a pixmap's are stretched to
  // 0..255 when there are fewer levels.
  const long levels = maxval;
  auto plane = newPlane8(w * h * (pixmap ? 3 : 1));
  if (!plane) return kOutOfMemory;
  Bytes& out = *plane;

  auto value = [&](bool text) -> unsigned {
    unsigned v = text ? static_cast<unsigned>(in.number()) : in.sample(false);
    return v & 0xFF;
  };

  if (bitmap) {
    auto palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    (*palette)[0] = (*palette)[256] = (*palette)[512] = 255;
    if (form == 1) {
      for (auto& pixel : out) pixel = static_cast<std::uint8_t>(in.bit());
    } else {
      for (std::size_t y = 0; y < h; ++y) {
        int bits = 0;
        for (std::size_t x = 0; x < w; ++x) {
          if (x % 8 == 0) bits = in.byte();
          out[y * w + x] = static_cast<std::uint8_t>(bits >> (7 - x % 8) & 1);
        }
      }
    }
    r.palette = palette;
    r.raw8 = plane;
  } else if (!pixmap) {
    auto palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    for (long i = 0; i <= levels; ++i) {
      auto grey = static_cast<std::uint8_t>(i * 255 / levels);
      (*palette)[static_cast<std::size_t>(i)] = (*palette)[256 + static_cast<std::size_t>(i)] =
          (*palette)[512 + static_cast<std::size_t>(i)] = grey;
    }
    for (auto& pixel : out) pixel = static_cast<std::uint8_t>(value(form == 2));
    r.palette = palette;
    r.raw8 = plane;
  } else {
    // Samples above the largest value are white, not whatever lies past the table.
    std::uint8_t stretch[256];
    for (long v = 0; v < 256; ++v)
      stretch[v] = static_cast<std::uint8_t>(levels >= 255 ? v : v > levels ? 255 : v * 255 / levels);
    for (auto& sample : out) sample = stretch[value(form == 3)];
    r.raw24 = plane;
  }
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  return nullptr;
}

namespace {

// Raw samples of more than 8 bits, most significant byte first, into the 48-bit plane's rows (grey
// ones to all three samples), scaled as DecodePBM scales them.
const char* streamWidePnm(const StreamFile& file, AsyncLoadData& r, std::int64_t dataStart, long width, long height,
                          long maxval, bool pixmap) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t channels = pixmap ? 3 : 1, rowBytes = w * channels * 2;
  if (file.size - dataStart < static_cast<std::int64_t>(rowBytes * h)) return kUseWholeFile;
  std::vector<std::uint16_t> scale(65536, 65535);
  for (long v = 0; v <= maxval; ++v)
    scale[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>((v * 65535 + maxval / 2) / maxval);
  auto plane = newPlane16(w * h * 3);
  if (!plane) return kOutOfMemory;
  std::vector<std::uint8_t> row(rowBytes);
  const bool bottomUp = r.bottomUpWanted;
  for (std::size_t y = 0; y < h; ++y) {
    if (!file.readAt(row.data(), rowBytes, dataStart + static_cast<std::int64_t>(y * rowBytes))) return kUseWholeFile;
    std::uint16_t* out = plane->data() + (bottomUp ? h - 1 - y : y) * w * 3;
    const std::uint8_t* in = row.data();
    if (pixmap) {
      for (std::size_t i = 0; i < w * 3; ++i, in += 2) out[i] = scale[static_cast<std::size_t>(in[0] << 8 | in[1])];
    } else {
      for (std::size_t x = 0; x < w; ++x, in += 2, out += 3)
        out[0] = out[1] = out[2] = scale[static_cast<std::size_t>(in[0] << 8 | in[1])];
    }
  }
  r.raw48 = plane;
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  r.rowsBottomUp = bottomUp;
  return nullptr;
}

// Complete raw greymaps and pixmaps go from the file straight into the plane's rows, in the keeper's
// order when the load asks for it. Every other file, and any header that is not plainly sound, is
// left to DecodePBM on the whole file.
const char* streamRawPnm(const StreamFile& file, AsyncLoadData& r) {
  constexpr std::int64_t kHeadBytes = 4096;
  std::string head(static_cast<std::size_t>(std::min(file.size, kHeadBytes)), '\0');
  if (head.size() < 8 || !file.readAt(head.data(), head.size(), 0)) return kUseWholeFile;
  PnmText in(head);
  int p = in.byte(), form = in.byte() - '0';
  if (p != 'P' || (form != 5 && form != 6)) return kUseWholeFile;
  long width = in.number(), height = in.number(), maxval = in.number();
  if (in.garbage || in.left() == 0 || maxval <= 0 || maxval > kLargestSample) return kUseWholeFile;
  const bool pixmap = form == 6, wide = maxval > 255;
  if (width <= 0 || height <= 0 || !dimensionsOk(width, height, wide ? 6 : pixmap ? 3 : 1)) return kUseWholeFile;
  const auto dataStart = static_cast<std::int64_t>(head.size() - in.left());
  if (wide) return streamWidePnm(file, r, dataStart, width, height, maxval, pixmap);
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t rowBytes = w * (pixmap ? 3 : 1);
  if (file.size - dataStart < static_cast<std::int64_t>(rowBytes * h)) return kUseWholeFile;

  auto plane = newPlane8(rowBytes * h);
  if (!plane) return kOutOfMemory;
  const bool bottomUp = r.bottomUpWanted;
  // Fewer levels than 256: a pixmap's samples are stretched to 0..255, samples above the largest
  // value are white.
  std::uint8_t stretch[256];
  for (long v = 0; v < 256; ++v)
    stretch[v] = static_cast<std::uint8_t>(maxval >= 255 ? v : v > maxval ? 255 : v * 255 / maxval);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = plane->data() + (bottomUp ? h - 1 - y : y) * rowBytes;
    if (!file.readAt(row, rowBytes, dataStart + static_cast<std::int64_t>(y * rowBytes))) return kUseWholeFile;
    if (pixmap && maxval < 255)
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = stretch[row[i]];
  }
  if (pixmap) {
    r.raw24 = plane;
  } else {
    auto palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    for (long i = 0; i <= maxval; ++i) {
      auto grey = static_cast<std::uint8_t>(i * 255 / maxval);
      (*palette)[static_cast<std::size_t>(i)] = (*palette)[256 + static_cast<std::size_t>(i)] =
          (*palette)[512 + static_cast<std::size_t>(i)] = grey;
    }
    r.raw8 = plane;
    r.palette = palette;
  }
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  r.rowsBottomUp = bottomUp;
  return nullptr;
}

}  // namespace

const char* pbm_import_main(const std::string& path, AsyncLoadData& record) {
  return runStreamingReader(path, record, "PBM", FrameLock::None, streamRawPnm, DecodePBM);
}

}  // namespace k5
