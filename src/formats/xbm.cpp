#include "formats/xbm.h"

#include <cctype>
#include <string_view>

#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"

namespace k5 {

namespace {

constexpr int kLargest = 10000;

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// "#define NAME NUMBER" at the start of a line, whatever its length and whatever the name.
bool defineLine(std::string_view line, long& number) {
  constexpr std::string_view kDefine = "#define";
  if (line.substr(0, kDefine.size()) != kDefine) return false;
  std::size_t i = kDefine.size();
  while (i < line.size() && blank(line[i])) ++i;
  std::size_t name = i;
  while (i < line.size() && !blank(line[i])) ++i;
  if (i == name) return false;
  while (i < line.size() && blank(line[i])) ++i;
  bool negative = i < line.size() && (line[i] == '-' || line[i] == '+') ? line[i++] == '-' : false;
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  long v = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
    v = std::min(v * 10 + (line[i] - '0'), 1L << 30);
  number = negative ? -v : v;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* DecodeXBM(AsyncLoadData& r) {
  std::string_view text(r.buffer);
  std::size_t at = 0;
  long size[2];
  for (int found = 0; found < 2;) {
    if (at >= text.size()) return kInvalidHeader;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (defineLine(text.substr(at, end - at), size[found])) ++found;
    at = end + 1;
  }
  long width = size[0], height = size[1];
  if (width < 1 || width > kLargest || height < 1 || height > kLargest || !dimensionsOk(width, height, 1))
    return kInvalidDimensions;

  // `at` stands just past a "0x" while there is one more value to read.
  at = std::min(at, text.size());
  auto nextValue = [&](std::size_t from) {
    std::size_t hex = text.find("0x", from);
    return hex == std::string_view::npos ? std::string_view::npos : hex + 2;
  };
  at = nextValue(at);

  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Every value takes at least its "0x": a file too short for them all is refused before the
  // picture is made.
  std::size_t values = (w + 7) / 8 * h;
  if (at == std::string_view::npos || (text.size() - at + 2) / 2 < values) return kFileCorrupt;
  auto plane = newPlane8(w * h);
  auto palette = newPlane8(kPaletteSize);
  if (!plane || !palette) return kOutOfMemory;
  (*palette)[0] = (*palette)[256] = (*palette)[512] = 255;

  for (std::size_t y = 0; y < h; ++y) {
    setLoadPercent(r, 100 - static_cast<int>((h - y) * 100 / h));
    unsigned value = 0;
    for (std::size_t x = 0; x < w; ++x) {
      if (x % 8 == 0) {
        if (at == std::string_view::npos) return kFileCorrupt;  // the file ends before its last value
        int first = at < text.size() ? hexDigit(text[at]) : -1;
        int second = at + 1 < text.size() ? hexDigit(text[at + 1]) : -1;
        value = first < 0 ? 0 : second < 0 ? static_cast<unsigned>(first) : static_cast<unsigned>(first * 16 + second);
        at = nextValue(at);
      }
      (*plane)[y * w + x] = value & 1;
      value >>= 1;
    }
  }
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  r.raw8 = plane;
  r.palette = palette;
  return nullptr;
}

const char* WriteXBM(AsyncSaveData& r) {
  if (r.width <= 0 || r.height <= 0) return kInvalidDimensions;
  std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height), n = w * h;
  bool indexed = r.raw8 && r.raw8->size() >= n;
  bool rgb = !indexed && r.raw24 && r.raw24->size() >= 3 * n;
  if (!indexed && !rgb) return "Unsupported image depth";

  // The darker of entries 0 and 1 becomes the set (black) bit. A picture without indices is cut at
  // half brightness instead.
  bool invert = false;
  if (indexed) {
    Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
    const Bytes& p = *map;
    invert = greyOf(p[0], p[256], p[512]) < greyOf(p[1], p[257], p[513]);
  }
  auto set = [&](std::size_t i) {
    if (indexed) return (*r.raw8)[i] != 0;
    const std::uint8_t* px = r.raw24->data() + 3 * i;
    return greyOf(px[0], px[1], px[2]) < 128;
  };

  ByteWriter out(r.file);
  out.printf("#define XXX_width %d\n", r.width);
  out.printf("#define XXX_height %d\n", r.height);
  out.text("static char XXX_bits[] = {\n ");
  std::size_t total = (w + 7) / 8 * h, written = 0;
  int line = 1;
  auto emit = [&](unsigned byte) {
    out.printf("0x%02x", (invert ? ~byte : byte) & 0xFF);
    line += 4;
    if (++written == total) return;
    out.u8(',');
    line += 1;
    if (line > 72) {
      out.text("\n ");
      line = 1;
    }
  };
  for (std::size_t y = 0; y < h; ++y) {
    setSavePercent(r, 100 - static_cast<int>((h - y) * 100 / h));
    unsigned byte = 0, bits = 0;
    for (std::size_t x = 0; x < w; ++x) {
      byte = byte >> 1 | (set(y * w + x) ? 0x80 : 0);
      if (++bits == 8) {
        emit(byte);
        byte = bits = 0;
      }
    }
    if (bits > 0) emit(byte >> (8 - bits));
  }
  out.text("};\n");
  return out.ok() ? nullptr : kWriteFailed;
}

const char* xbm_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "XBM", FrameLock::None, DecodeXBM);
}

const char* xbm_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteXBM);
}

}  // namespace k5
