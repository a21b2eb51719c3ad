#include "formats/xpm.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/byte_writer.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

constexpr const char* kInvalidImageData = "Invalid image data";
constexpr const char* kNoColours = "No colours in Xpm?";
constexpr const char* kInvalidColormap = "Invalid colormap data";
constexpr const char* kInvalidReference = "Invalid colormap data (referenced)";

constexpr std::size_t kValuesLength = 80;
constexpr int kIndexedColours = 256;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Names compare as the X server compares them: without regard to case or blanks.
std::string nameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isspace(u)) key += static_cast<char>(std::tolower(u));
  }
  return key;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted strings of the C text, one after the other. Comments outside strings are passed over; a
// NUL ends the text.
class XpmStrings {
 public:
  explicit XpmStrings(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}
  // False at the end of the text, and for a string or comment that does not close.
  bool next(std::string_view& out) {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (c == '"') {
        std::size_t end = text_.find('"', at_ + 1);
        if (end == std::string_view::npos) break;
        out = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return true;
      } else {
        ++at_;
      }
    }
    at_ = text_.size();
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool isKey(std::string_view w) { return w == "c" || w == "m" || w == "g" || w == "g4" || w == "s"; }

struct XpmColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool known = false;        // resolved from the file's own words
  bool transparent = false;  // "None"
};

// Codes of one character are looked up in a table; longer ones in a hash map.
class CodeTable {
 public:
  explicit CodeTable(std::size_t width) : width_(width) {
    if (width_ == 1) single_.assign(256, -1);
  }
  void add(std::string_view code, int index) {
    if (width_ == 1)
      single_[static_cast<unsigned char>(code[0])] = index;
    else
      longer_[code] = index;  // the colour defined last for a code wins
  }
  int find(std::string_view code) const {
    if (width_ == 1) return single_[static_cast<unsigned char>(code[0])];
    auto it = longer_.find(code);
    return it == longer_.end() ? -1 : it->second;
  }

 private:
  std::size_t width_;
  std::vector<int> single_;
  std::unordered_map<std::string_view, int> longer_;
};

// The colour-name file, read again only when it has changed since the last pixmap needed it.
std::shared_ptr<const XColourNames> colourNames() {
  static std::mutex mutex;
  static std::shared_ptr<const XColourNames> names;
  static std::string lastPath;
  static struct stat last {};
  std::lock_guard<std::mutex> lock(mutex);
  std::string path = dataFilePath("rgb.txt");
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) now = {};
  if (path != lastPath || now.st_mtim.tv_sec != last.st_mtim.tv_sec || now.st_mtim.tv_nsec != last.st_mtim.tv_nsec ||
      now.st_size != last.st_size || now.st_ino != last.st_ino) {
    names = std::make_shared<const XColourNames>(XColourNames::fromFile(path));
    lastPath = path;
    last = now;
  }
  return names;
}

}  // namespace

XColourNames::XColourNames(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::size_t i = 0;
    int rgb[3];
    bool ok = true;
    for (int& v : rgb) {
      while (i < line.size() && blank(line[i])) ++i;
      std::size_t start = i;
      v = 0;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - start < 4)
        v = v * 10 + (line[i++] - '0');
      ok = ok && i > start && v <= 255;
    }
    std::string key = nameKey(line.substr(std::min(i, line.size())));
    if (!ok || key.empty()) continue;
    // The first line for a name counts, as a search from the top of the file would find it.
    colours_.emplace(std::move(key), static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
  }
}

XColourNames XColourNames::fromFile(const std::string& path) {
  auto text = pf::readFile(path);
  return text ? XColourNames(*text) : XColourNames();
}

bool XColourNames::find(std::string_view name, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const {
  auto it = colours_.find(nameKey(name));
  if (it == colours_.end()) return false;
  red = static_cast<std::uint8_t>(it->second >> 16);
  green = static_cast<std::uint8_t>(it->second >> 8);
  blue = static_cast<std::uint8_t>(it->second);
  return true;
}

bool XParseColor(std::string_view colour, const XColourNames& names, std::uint8_t& red, std::uint8_t& green,
                 std::uint8_t& blue) {
  if (colour.empty() || colour[0] != '#') return names.find(colour, red, green, blue);
  std::string_view digits = colour.substr(1);
  std::size_t n = digits.size() / 3;
  if (n == 0 || n > 4 || digits.size() != 3 * n) return false;
  std::uint8_t* out[3] = {&red, &green, &blue};
  unsigned largest = (1u << (4 * n)) - 1;
  std::uint8_t values[3];
  for (std::size_t c = 0; c < 3; ++c) {
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      int d = hexValue(digits[c * n + k]);
      if (d < 0) return false;
      v = v << 4 | static_cast<unsigned>(d);
    }
    values[c] = static_cast<std::uint8_t>((v * 255 + largest / 2) / largest);
  }
  for (std::size_t c = 0; c < 3; ++c) *out[c] = values[c];
  return true;
}

const char* DecodeXPM(AsyncLoadData& r) {
  XpmStrings strings(r.buffer);
  std::string_view values;
  if (!strings.next(values) || values.size() > kValuesLength) return kInvalidImageData;
  long numbers[4];
  {
    std::string copy(values);
    const char* p = copy.c_str();
    for (long& v : numbers) {
      char* end = nullptr;
      v = std::strtol(p, &end, 10);
      if (end == p) return kInvalidImageData;
      p = end;
    }
  }
  long width = numbers[0], height = numbers[1], n = numbers[2], c = numbers[3];
  if (n <= 0 || c <= 0) return kNoColours;
  if (width <= 0 || height <= 0) return kInvalidDimensions;
  // Every colour line and every pixel code stands in the file: a header that promises more than the
  // file holds is refused before anything is allocated for it.
  auto size = static_cast<long long>(r.buffer.size());
  if (n > size || c > size || width > size || height > size || n * c > size || width * c > size ||
      width * c * height > size)
    return kInvalidImageData;
  bool indexed = n <= kIndexedColours;
  if (!dimensionsOk(width, height, indexed ? 1 : 3)) return kInvalidDimensions;

  std::size_t codeWidth = static_cast<std::size_t>(c);
  std::vector<XpmColour> colours(static_cast<std::size_t>(n));
  CodeTable codes(codeWidth);
  std::shared_ptr<const XColourNames> names;  // looked up when the first name needs it
  bool anyTransparent = false;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::string_view line;
    if (!strings.next(line) || line.size() < codeWidth) return kInvalidColormap;
    XpmColour& colour = colours[i];
    auto w = words(line.substr(codeWidth));
    std::size_t k = 0;
    while (k < w.size()) {
      std::string_view key = w[k++];
      // A colour is the words up to the next key, so that names with blanks stay whole.
      std::size_t first = k;
      while (k < w.size() && !isKey(w[k])) ++k;
      if (first == k) break;
      if (key[0] == 's') continue;  // a symbolic name, no colour
      std::string name(w[first]);
      for (std::size_t j = first + 1; j < k; ++j) (name += ' ') += w[j];
      colour = XpmColour{};
      if (!name.empty() && name[0] != '#' && !names) names = colourNames();
      static const XColourNames kNoNames;
      if (XParseColor(name, names ? *names : kNoNames, colour.red, colour.green, colour.blue)) {
        colour.known = true;
      } else if (equalsNoCase(name, "None")) {
        // Where the picture shows through. The colour under it is the one this program always used.
        colour.red = 178;
        colour.green = 192;
        colour.blue = 220;
        colour.transparent = true;
      } else {
        colour.red = colour.green = colour.blue = 128;
      }
      if (key[0] == 'c') break;  // the colour of colour displays wins over the others
    }
    anyTransparent |= colour.transparent;
    codes.add(line.substr(0, codeWidth), static_cast<int>(i));
  }

  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  auto plane = newPlane8(w * h * (indexed ? 1 : 3));
  auto alpha = anyTransparent ? newPlane8(w * h) : nullptr;
  if (!plane || (anyTransparent && !alpha)) return kOutOfMemory;
  for (std::size_t y = 0; y < h; ++y) {
    std::string_view row;
    if (!strings.next(row)) return kInvalidColormap;
    if (row.size() < w * codeWidth) return kInvalidImageData;
    for (std::size_t x = 0; x < w; ++x) {
      int index = codes.find(row.substr(x * codeWidth, codeWidth));
      if (index < 0) return kInvalidReference;
      const XpmColour& colour = colours[static_cast<std::size_t>(index)];
      std::size_t at = y * w + x;
      if (indexed) {
        (*plane)[at] = static_cast<std::uint8_t>(index);
      } else {
        (*plane)[3 * at] = colour.red;
        (*plane)[3 * at + 1] = colour.green;
        (*plane)[3 * at + 2] = colour.blue;
      }
      if (alpha) (*alpha)[at] = colour.transparent ? 0 : 255;
    }
  }

  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  r.alpha8 = alpha;
  if (indexed) {
    auto palette = newPlane8(kPaletteSize);
    if (!palette) return kOutOfMemory;
    // Black and white only, grey levels, or colour: judged by the colours the file names.
    int colourClass = kBlackAndWhite;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const XpmColour& colour = colours[i];
      (*palette)[i] = colour.red;
      (*palette)[256 + i] = colour.green;
      (*palette)[512 + i] = colour.blue;
      if (!colour.known) continue;
      if (colour.red != colour.green || colour.green != colour.blue)
        colourClass = kColourPalette;
      else if (colour.red != 0 && colour.red != 255 && colourClass == kBlackAndWhite)
        colourClass = kGreyPalette;
    }
    r.raw8 = plane;
    r.palette = palette;
    r.colourClass = colourClass;
  } else {
    r.raw24 = plane;
    r.colourClass = kColourUnclassified;
  }
  return nullptr;
}

const char* WriteXPM(AsyncSaveData& r) {
  if (r.width <= 0 || r.height <= 0) return kInvalidDimensions;
  std::size_t w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height), n = w * h;
  if (!r.raw8 || r.raw8->size() < n) return "Unsupported image depth";
  Plane8 map = r.palette && r.palette->size() >= kPaletteSize ? r.palette : greyRamp();
  const Bytes& palette = *map;
  const Bytes& pixels = *r.raw8;

  // The colours declared must cover every index the pixels use, whatever the palette bits say.
  unsigned highest = 0;
  for (std::size_t i = 0; i < n; ++i) highest = std::max<unsigned>(highest, pixels[i]);
  int bits = r.paletteBits;
  if (bits < 1 || bits > 8 || (1u << bits) <= highest) bits = 8;
  int k = 1 << bits;
  bool two = k > 64;
  static const char kAlphabet[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

  ByteWriter out(r.file);
  out.text("/* XPM */\n");
  out.printf("static char *%s[] = {\n", "XXX");
  out.text("/* width height num_colors chars_per_pixel */\n");
  out.printf("\"   %3d   %3d   %6d            %1d\",\n", r.width, r.height, k, two ? 2 : 1);
  out.text("/* colors */\n");
  for (int i = 0; i < k; ++i) {
    unsigned red = palette[static_cast<std::size_t>(i)], green = palette[256 + static_cast<std::size_t>(i)],
             blue = palette[512 + static_cast<std::size_t>(i)];
    if (two)
      out.printf("\"%c%c c #%02x%02x%02x\",\n", kAlphabet[i / 64], kAlphabet[i % 64], red, green, blue);
    else
      out.printf("\"%c c #%02x%02x%02x\",\n", kAlphabet[i], red, green, blue);
  }
  out.text("/* pixels */\n");
  std::string row;
  for (std::size_t y = 0; y < h; ++y) {
    setSavePercent(r, 100 - static_cast<int>((h - y) * 100 / h));
    row.assign(1, '"');
    for (std::size_t x = 0; x < w; ++x) {
      unsigned index = pixels[y * w + x];
      if (two) row += kAlphabet[index / 64];
      row += kAlphabet[index % 64];
    }
    row += y + 1 < h ? "\",\n" : "\"\n};\n";
    out.text(row);
  }
  return out.ok() ? nullptr : kWriteFailed;
}

const char* xpm_import_main(const std::string& path, AsyncLoadData& record) {
  return runReader(path, record, "XPM", FrameLock::None, DecodeXPM);
}

const char* xpm_export_main(const std::string& path, AsyncSaveData& record) {
  return runWriter(path, record, FrameLock::Saver, WriteXPM);
}

}  // namespace k5
