#include "formats/iris.h"

#include <algorithm>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr const char* kInvalidId = "Invalid IRIS id";
constexpr const char* kInvalidBody = "Invalid IRIS body";
constexpr int kMagic = 474;
constexpr std::size_t kHeaderSize = 512;

// Expands one run-length row of the file into `out`, `step` bytes apart. Packets that would reach
// past the row's width or past the row's bytes are cut off there.
void expandRow(const std::uint8_t* row, std::size_t length, std::uint8_t* out, std::size_t width, std::size_t step) {
  std::size_t at = 0, x = 0;
  while (at < length && x < width) {
    std::uint8_t head = row[at++];
    std::size_t count = head & 0x7F;
    if (count == 0) break;
    if (head & 0x80) {
      for (; count > 0 && at < length && x < width; --count) out[step * x++] = row[at++];
    } else {
      if (at >= length) break;
      std::uint8_t v = row[at++];
      for (; count > 0 && x < width; --count) out[step * x++] = v;
    }
  }
}

void emitLiteral(const std::uint8_t* samples, std::size_t count, std::vector<std::uint8_t>& out) {
  while (count > 0) {
    std::size_t piece = std::min<std::size_t>(count, 126);
    out.push_back(static_cast<std::uint8_t>(0x80 | piece));
    out.insert(out.end(), samples, samples + piece);
    samples += piece;
    count -= piece;
  }
}

void emitRepeat(std::uint8_t sample, std::size_t count, std::vector<std::uint8_t>& out) {
  while (count > 0) {
    std::size_t piece = std::min<std::size_t>(count, 126);
    out.push_back(static_cast<std::uint8_t>(piece));
    out.push_back(sample);
    count -= piece;
  }
}

}  // namespace

void irisCompressRow(const std::uint8_t* x, std::size_t n, std::vector<std::uint8_t>& out) {
  std::size_t s = 0;
  while (s < n) {
    // The first three equal samples in a row end the literal run; without them the last two
    // samples still go out as repeat runs of their own, which is what the reading tools expect of us.
    std::size_t i = s + 2;
    while (i < n && !(x[i - 2] == x[i - 1] && x[i - 1] == x[i])) ++i;
    if (i > n) i = n;
    std::size_t runStart = i >= s + 2 ? i - 2 : s;
    emitLiteral(x + s, runStart - s, out);
    std::size_t j = runStart;
    while (j < n && x[j] == x[runStart]) ++j;
    emitRepeat(x[runStart], j - runStart, out);
    s = j;
  }
  out.push_back(0);
}

const char* DecodeIRIS(AsyncLoadData& r) {
  ByteReader in(r.buffer);
  int magic = in.u16be();
  int type = in.u16be();
  in.u16be();  // dimension
  int width = in.u16be();
  int height = in.u16be();
  int channels = in.u16be();
  if (!in.ok() || magic != kMagic) return kInvalidId;
  if ((type & 0xFF) != 1 || channels == 0) return kInvalidBody;
  if (width == 0 || height == 0 || !dimensionsOk(width, height, 3)) return kInvalidDimensions;

  bool colour = channels >= 3;
  int used = colour ? 3 : 1;  // the alpha channel and any beyond it are not read
  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::size_t step = static_cast<std::size_t>(used);
  const auto* file = reinterpret_cast<const std::uint8_t*>(r.buffer.data());
  std::size_t size = r.buffer.size();
  bool runLength = type >= 256 && type <= 511;
  std::size_t rows = h * static_cast<std::size_t>(channels);
  if (size < kHeaderSize) return kInvalidBody;
  if (runLength ? (size - kHeaderSize) / 8 < rows : (size - kHeaderSize) / w / h < step) return kInvalidBody;
  // Rows of run-length data may share their bytes, so the picture is held to the cap on pixels per
  // byte of data.
  if (runLength && !runLengthFits(width, static_cast<long long>(height) * used, size - kHeaderSize)) return kInvalidDimensions;
  auto plane = newPlane8(w * h * step);
  if (!plane) return kOutOfMemory;

  // Rows are stored bottom row first; the record wants the top row first.
  auto target = [&](std::size_t y, std::size_t z) { return plane->data() + (h - 1 - y) * w * step + z; };
  if (runLength) {
    ByteReader starts(r.buffer, kHeaderSize), lengths(r.buffer, kHeaderSize + 4 * rows);
    std::vector<std::uint32_t> start(rows), length(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      start[i] = starts.u32be();
      length[i] = lengths.u32be();
    }
    for (std::size_t z = 0; z < step; ++z)
      for (std::size_t y = 0; y < h; ++y) {
        std::size_t i = y + z * h;
        // A row may not be longer than its worst-case packets, nor lie outside the file.
        if (length[i] > 2 * w + 10 || start[i] > size || length[i] > size - start[i]) return kInvalidBody;
        expandRow(file + start[i], length[i], target(y, z), w, step);
      }
  } else {
    for (std::size_t z = 0; z < step; ++z)
      for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* from = file + kHeaderSize + (z * h + y) * w;
        std::uint8_t* to = target(y, z);
        for (std::size_t x = 0; x < w; ++x) to[step * x] = from[x];
      }
  }

  r.width = width;
  r.height = height;
  if (colour) {
    r.raw24 = plane;
    r.colourClass = kColourPalette;
  } else {
    r.raw8 = plane;
    r.palette = greyRamp();
    r.depth = 8;
    r.colourClass = kGreyPalette;
  }
  return nullptr;
}

const char* WriteIRIS(AsyncSaveData& r) {
  if (r.width <= 0 || r.height <= 0 || r.width > 65535 || r.height > 65535) return kInvalidDimensions;
  std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height), n = w * h;
  bool rgb = r.raw24 && r.raw24->size() >= 3 * n;
  if (!rgb && !(r.raw8 && r.raw8->size() >= n)) return "Unsupported image depth";
  Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  const Bytes& palette = *map;

  // A grey picture is written as one channel, everything else as three: a 24-bit image always has
  // colour, and an indexed one unless its colour class (or, unclassified, its palette) says grey.
  bool colour = rgb || r.colourClass == kColourPalette;
  if (!rgb && r.colourClass == kColourUnclassified) {
    bool used[256] = {};
    for (std::size_t i = 0; i < n; ++i) used[(*r.raw8)[i]] = true;
    for (int i = 0; i < 256 && !colour; ++i)
      colour = used[i] && (palette[i] != palette[256 + i] || palette[i] != palette[512 + i]);
  }
  std::size_t channels = colour ? 3 : 1;

  std::size_t tableBytes = 2 * 4 * h * channels;
  std::vector<std::uint32_t> starts(h * channels), lengths(h * channels);
  std::vector<std::uint8_t> data, samples(w);
  std::size_t base = kHeaderSize + tableBytes;
  for (std::size_t y = 0; y < h; ++y) {
    setSavePercent(r, 100 - static_cast<int>((h - y) * 100 / h));
    std::size_t top = h - 1 - y;  // the file's rows run from the bottom
    for (std::size_t z = 0; z < channels; ++z) {
      for (std::size_t x = 0; x < w; ++x) {
        std::size_t i = top * w + x;
        int red, green, blue;
        if (rgb) {
          red = (*r.raw24)[3 * i];
          green = (*r.raw24)[3 * i + 1];
          blue = (*r.raw24)[3 * i + 2];
        } else {
          unsigned index = (*r.raw8)[i];
          red = palette[index];
          green = palette[256 + index];
          blue = palette[512 + index];
        }
        int sample = channels == 1 ? (79 * red + 156 * green + 21 * blue) >> 8 : z == 0 ? red : z == 1 ? green : blue;
        samples[x] = static_cast<std::uint8_t>(sample);
      }
      std::size_t before = data.size();
      irisCompressRow(samples.data(), w, data);
      if (base + data.size() > 0xFFFFFFFFu) return kInvalidDimensions;  // offsets are 32 bits wide
      starts[y + z * h] = static_cast<std::uint32_t>(base + before);
      lengths[y + z * h] = static_cast<std::uint32_t>(data.size() - before);
    }
  }

  ByteWriter out(r.file);
  out.u16be(kMagic);
  out.u16be(0x0101);  // run-length encoded, one byte per channel
  out.u16be(channels == 3 ? 3 : 2);
  out.u16be(static_cast<unsigned>(w));
  out.u16be(static_cast<unsigned>(h));
  out.u16be(static_cast<unsigned>(channels));
  out.u32be(0);
  out.u32be(255);
  out.u32be(0);
  static const char kName[8] = "no name";
  out.bytes(kName, sizeof kName);
  out.zeros(kHeaderSize - 32);
  for (auto v : starts) out.u32be(v);
  for (auto v : lengths) out.u32be(v);
  out.bytes(data.data(), data.size());
  return out.ok() ? nullptr : kWriteFailed;
}

const char* iris_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "IRIS", FrameLock::None, DecodeIRIS);
}

const char* iris_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteIRIS);
}

}  // namespace k5
