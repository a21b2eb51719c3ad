/*
 * Parses the palette's layout text into operation names, control records and the start values of
 * the stepping buttons. One forward line reader serves both the list of names and the search for
 * one operation, whose records are then read on from the line after its header. Input that is cut
 * short ends the reading and keeps what was complete up to there. Numbers are converted without a
 * digit check, so callers must limit them.
 */
#include "opwindows/operation_tools_file.h"

#include <algorithm>

namespace k5 {

namespace {

// The text's lines without their line ends, the first (ignored) line left out.
class Lines {
 public:
  // Consumes the ignored first line, so each reader starts at the second.
  explicit Lines(std::string_view text) : text_(text) { next(); }
  // The line handed out is a view into the text, valid only as long as that text is.
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // May land one past the end after a last line without a line end; the test at the top allows
    // for that.
    at_ = end + 1;
    return true;
  }

 private:
  void next() {
    std::string_view ignored;
    next(ignored);
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// substr shortens itself at the end of the line, so a line shorter than the prefix just compares
// unequal.
bool startsWith(std::string_view line, std::string_view what) { return line.substr(0, what.size()) == what; }

// The text up to the first "|", or none when the text holds none.
std::optional<std::string_view> upToBar(std::string_view text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return text.substr(0, std::min(bar, kPaletteTextLimit));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool knownKind(std::string_view kind) {
  for (const char* k : {"RB", "CB", "EF", "IB", "YB", "GB"})
    if (kind == k) return true;
  return false;
}

std::string withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::vector<std::string> paletteOperationNames(std::string_view text) {
  std::vector<std::string> names;
  Lines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() < 2) continue;
    // Only an "EF" in the first column ends the file; the entry field kind of the same letters
    // stands in an indented line.
    if (startsWith(line, "EF")) break;
    if (line[0] == ' ' || !startsWith(line, "RC") || line.size() < 3) continue;
    if (auto name = upToBar(line.substr(3))) names.emplace_back(name->substr(0, kPaletteNameLimit));
  }
  return names;
}

int paletteField(std::string_view three) {
  if (three.size() < 3) return 0;
  // Any character counts by its distance from '0', so a blank is worth -16: " 12" gives -1600 + 10
  // + 2 = -1588.
  return 100 * (three[0] - 48) + 10 * (three[1] - 48) + (three[2] - 48);
}

int paletteControlsOf(const PaletteRecord& r) { return r.kind == "EF" || r.kind == "IB" || r.kind == "YB" ? 2 : 1; }

std::optional<std::vector<PaletteRecord>> paletteRecords(std::string_view text, std::string_view name) {
  Lines lines(text);
  std::string_view line;
  bool found = false;
  while (!found && lines.next(line)) {
    if (startsWith(line, "EF")) return std::nullopt;
    // The length test makes the "|" lookup valid, and requiring that bar keeps "Blur" from
    // matching a header for "Blur more".
    found = startsWith(line, "RC") && line.size() > 3 + name.size() && line.substr(3, name.size()) == name &&
            line[3 + name.size()] == '|';
  }
  if (!found) return std::nullopt;

  std::vector<PaletteRecord> records;
  int controls = 0;
  while (lines.next(line)) {
    if (startsWith(line, "EF")) break;
    // Three characters of indentation, then the kind, a separator and the five fields.
    const std::string_view body = line.substr(std::min<std::size_t>(3, line.size()));
    if (body.size() < 2 || startsWith(body, "EL")) break;
    // Kind and separator take 3 characters and the five fields 4 each, so the colon must stand at
    // 3 + 20 = 23.
    if (body.size() < 24 || body[23] != ':') break;
    PaletteRecord r;
    r.kind = std::string(body.substr(0, 2));
    int* fields[] = {&r.x, &r.top, &r.width, &r.height, &r.id};
    // Field f starts at 3 + 4f: x at 3, the id at 19.
    for (int f = 0; f < 5; ++f) *fields[f] = paletteField(body.substr(3 + 4 * static_cast<std::size_t>(f), 3));
    const std::string_view rest = body.substr(24);
    // The first colon ends the value, so a value cannot contain one, though a label can.
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    const auto label = upToBar(rest.substr(colon + 1));
    if (!label) break;
    r.value = std::string(rest.substr(0, std::min(colon, kPaletteTextLimit)));
    if (r.value == "w/2" || r.value == "h/2") r.value.clear();
    r.label = withoutTrailingBlanks(*label);
    // An unknown kind is skipped without using up any of the control limit.
    if (!knownKind(r.kind)) continue;
    // A record is taken whole or not at all: with 15 controls counted, an "EF" needing 2 ends the
    // list, even if a single control follows.
    if (controls + paletteControlsOf(r) > kPaletteControls) break;
    controls += paletteControlsOf(r);
    records.push_back(std::move(r));
  }
  return records;
}

// "2,1001,1002,1" gives the ids 1001 and 1002, read at positions 2 and 7, and index 1 from
// position 12. A short or non-numeric id ends the reading with the ids so far and index 0.
ImageButtonValue imageButtonValue(std::string_view value) {
  ImageButtonValue out;
  if (value.empty() || !isDigit(value[0])) return out;
  const int count = value[0] - '0';
  std::size_t at = 2;
  for (int i = 0; i < count && out.ids.size() < kPaletteImageIds; ++i, at += 5) {
    if (at + 4 > value.size()) return out;
    const std::string_view id = value.substr(at, 4);
    if (!std::all_of(id.begin(), id.end(), isDigit)) return out;
    out.ids.push_back(1000 * (id[0] - '0') + 100 * (id[1] - '0') + 10 * (id[2] - '0') + (id[3] - '0'));
  }
  if (at < value.size() && isDigit(value[at])) out.index = value[at] - '0';
  // An index beyond the list falls back to the first entry.
  if (out.ids.empty() || out.index >= static_cast<int>(out.ids.size())) out.index = 0;
  return out;
}

// "3,Low,Mid,High,2" gives three texts and index 2. The last text needs its comma too; without it,
// that text is dropped and the index stays 0.
CycleButtonValue cycleButtonValue(std::string_view value) {
  CycleButtonValue out;
  if (value.empty() || !isDigit(value[0])) return out;
  const int count = value[0] - '0';
  std::size_t at = 2;
  for (int i = 0; i < count; ++i) {
    if (at > value.size()) return out;
    const std::size_t comma = value.find(',', at);
    if (comma == std::string_view::npos) return out;
    out.texts.emplace_back(value.substr(at, comma - at));
    at = comma + 1;
  }
  if (at < value.size() && isDigit(value[at])) out.index = value[at] - '0';
  if (out.texts.empty() || out.index >= static_cast<int>(out.texts.size())) out.index = 0;
  return out;
}

}  // namespace k5
