#include "colour/named_colours.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/format_frame.h"
#include "platform/os/files.h"

namespace k5 {

ZazColorManager* _colors = nullptr;

std::string colorsFilePath() { return dataFilePath(kColorsFile); }

std::string_view cutName(std::string_view name, std::size_t max) {
  if (name.size() <= max) return name;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  if ((byte(max) & 0xc0) != 0x80) return name.substr(0, max);
  // The cut falls after the start of a character: back to the byte that starts it (at most three
  // back). A character that would reach past the cut goes whole; bytes that are no UTF-8 are cut
  // where they fall.
  std::size_t start = max;
  while (start > 0 && max - start < 3 && (byte(start) & 0xc0) == 0x80) --start;
  unsigned char lead = byte(start);
  if ((lead & 0xc0) == 0xc0) {
    std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    if (start + length > max) return name.substr(0, start);
  }
  return name.substr(0, max);
}

ZazColorManager::ZazColorManager() {
  table_.reserve(kFirstCapacity);
  // Only a regular file: a pipe of that name would keep the program waiting for a writer.
  if (auto bytes = pf::readRegularFileHead(colorsFilePath(), std::numeric_limits<std::size_t>::max())) read(*bytes);
}

ZazColorManager::ZazColorManager(std::string_view fileBytes) {
  table_.reserve(kFirstCapacity);
  read(fileBytes);
}

void ZazColorManager::add(std::string_view name, int red, int green, int blue) {
  ZazColor c;
  std::string_view kept = cutName(name);
  std::memcpy(c.name, kept.data(), kept.size());
  auto narrow = [](int v) {
    return static_cast<std::int16_t>(std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
  };
  c.red = narrow(red);
  c.green = narrow(green);
  c.blue = narrow(blue);
  table_.push_back(c);
  if (table_.size() >= capacity_) capacity_ += kCapacityStep;
}

const ZazColor* ZazColorManager::find(int red, int green, int blue) const {
  static const ZazColor unnamed;
  for (const ZazColor& c : table_)
    if (c.red == red && c.green == green && c.blue == blue) return &c;
  return &unnamed;
}

const ZazColor* ZazColorManager::find(const char* name) const {
  if (!name || std::strcmp(name, "unnamed") == 0) return nullptr;
  for (const ZazColor& c : table_)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

void ZazColorManager::iterate() {
  for (std::size_t i = table_.size(); i-- > 0;) onIterate(&table_[i]);
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Each line is read as "%d %d %d" would read it (white space, line ends included, skipped before each
// number), then blanks and tabs, then the name up to a line feed, form feed, NUL or the end. A number
// that cannot be read keeps the value of the entry before (0 for the first entry) and the rest of the
// line, from the first byte that is no number, is the name. A number beyond 16 bits counts as the
// nearest 16-bit value.
void ZazColorManager::read(std::string_view in) {
  const std::size_t n = in.size();
  std::size_t pos = 0;
  int values[3] = {0, 0, 0};
  while (pos < n) {
    const std::size_t start = pos;
    bool ended = false;
    for (int i = 0; i < 3; ++i) {
      while (pos < n && isSpace(in[pos])) ++pos;
      if (pos == n) {
        ended = true;
        break;
      }
      std::size_t at = pos;
      bool negative = false;
      if (in[at] == '+' || in[at] == '-') negative = in[at++] == '-';
      if (at == n || !isDigit(in[at])) break;  // not a number: it starts the name
      long long v = 0;
      for (; at < n && isDigit(in[at]); ++at) v = std::min<long long>(v * 10 + (in[at] - '0'), 1LL << 32);
      values[i] = static_cast<int>(std::clamp<long long>(negative ? -v : v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
      pos = at;
    }
    if (ended) break;
    while (pos < n && (in[pos] == ' ' || in[pos] == '\t')) ++pos;
    std::size_t nameStart = pos;
    while (pos < n && in[pos] != '\n' && in[pos] != '\f' && in[pos] != '\0') ++pos;
    std::string_view name = in.substr(nameStart, pos - nameStart);
    // The line end of a file written on another system: a typed name must find its colour.
    if (pos < n && in[pos] == '\n' && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    // The terminator is used up with its entry, so every entry takes at least one byte.
    if (pos < n) ++pos;
    if (pos == start) ++pos;
    add(name, values[0], values[1], values[2]);
  }
}

}  // namespace k5
