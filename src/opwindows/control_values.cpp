/*
 * Turns an operation row's range and the states of its controls into start values, checked entry
 * texts, slider scales and finally the NUL-separated argument block. Entry texts are read by
 * leadingInteger or leadingReal, clamped to bounds resolved against the image size, and printed
 * again; sliders use the bounds unresolved. For the block, packedFields finds the operation in the
 * packing table and makes one string per listed control, and writeFields copies them in order.
 * Reals go through to_chars and from_chars, so the locale cannot change the decimal point.
 */
#include "opwindows/control_values.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace k5 {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Cut toward zero, saturating at the int range (not-a-number gives 0).
int wholePart(double v) {
  // Not-a-number has to go first: both comparisons below are false for it, and casting it to int
  // is undefined, as is casting a value outside the int range.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Cuts instead of rounding to one decimal, but a value with more than six decimals is first
// rounded to six: 2.99999999 becomes "3.000000" and then "3.0", while 3.47 becomes "3.4".
std::string oneDecimalOf(double value) {
  // Six decimals as the runtime library prints them, except where the double holds fewer than
  // six: there its six would be noise below the number typed ("777777777777.7" holds
  // ...7.699951), and cutting it would shave a tenth off at every reading.
  char buffer[400];
  // Without a precision to_chars writes the shortest digits that read back as the same double, so
  // a typed 777777777777.7 keeps its .7.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string six(buffer, error == std::errc() ? end : buffer);
  const auto point = six.find('.');
  if (six.empty() || (point != std::string::npos && six.size() - point - 1 > 6)) six = sixDecimals(value);
  auto dot = six.find('.');
  // The cut keeps the point and one digit; a whole number has no point and gets ".0".
  std::string cut = dot == std::string::npos ? six + ".0" : six.substr(0, dot + 2);
  // Cutting can leave a minus before nothing but zeros.
  if (cut.size() > 1 && cut[0] == '-' && cut.find_first_not_of("0.", 1) == std::string::npos) cut.erase(0, 1);
  return cut;
}

// A range's bounds are read from text and can lie anywhere in a long, so their difference can
// be beyond one.
__int128 spanOf(long lo, long hi) { return static_cast<__int128>(hi) - lo; }

}  // namespace

long leadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (negative) {
      // Negative numbers are built downwards, so LONG_MIN is reached without passing through a
      // positive value that long cannot hold. The limit is tested before multiplying, and once at
      // the end of the range the value stays there however many digits follow.
      value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
    } else {
      value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
  }
  return value;
}

double leadingReal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts a minus but no plus.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A second sign is no number.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) return 0;
  double value = 0;
  const char* from = text.data() + i;
  const char* to = text.data() + text.size();
  auto [end, error] = std::from_chars(from, to, value, std::chars_format::general);
  // from_chars leaves the value untouched when it is out of range, so the exponent's sign decides:
  // "1e-999" gives 0, "1e999" gives infinity, which a later clamp brings to the upper bound.
  if (error == std::errc::result_out_of_range) {
    // Too large, or too close to zero, for a double.
    std::string_view digits(from, static_cast<std::size_t>(end - from));
    auto e = digits.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || std::isnan(value)) {
    value = 0;
  }
  return negative ? -value : value;
}

std::string sixDecimals(double value) {
  // Room enough for the largest double: 309 digits, a sign, the point and six decimals.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (error != std::errc()) return "0.000000";
  return std::string(buffer, end);
}

std::string entryStartText(const OperationRow& row, const std::string* stored, int width, int height) {
  // A stored text wins as it stands, even an empty one; it is not clamped here.
  if (stored) return *stored;
  if (!row.range) return {};
  if (kindIs(row, "ENTF")) {
    auto bounds = realBounds(row.range);
    if (!bounds) return {};
    RealBounds b = resolvedBounds(*bounds, width, height);
    const double span = b.hi - b.lo;
    // span / 0.2 is half the span counted in tenths, and its last digit is the decimal: a span of
    // 5 gives 2 and 25, so "2.5". The 0.01 makes up for quotients just below a whole number, as
    // 0.6 / 0.2, which would otherwise lose a tenth.
    return std::to_string(wholePart(span * 0.5)) + "." + std::to_string(wholePart(span / 0.2 + 0.01) % 10);
  }
  auto bounds = intBounds(row.range);
  if (!bounds) return {};
  IntBounds b = resolvedBounds(*bounds, width, height);
  // Even the widest span fits a long again once halved.
  return std::to_string(static_cast<long>(spanOf(b.lo, b.hi) / 2));
}

std::string validatedEntryText(const OperationRow& row, std::string_view text, int width, int height) {
  if (!row.range) return std::string(text);
  if (kindIs(row, "ENTF")) {
    auto bounds = realBounds(row.range);
    if (!bounds) return std::string(text);
    RealBounds b = resolvedBounds(*bounds, width, height);
    return oneDecimalOf(std::clamp(leadingReal(text), b.lo, b.hi));
  }
  auto bounds = intBounds(row.range);
  // A range that cannot be read as bounds leaves the text as typed, just like no range.
  if (!bounds) return std::string(text);
  IntBounds b = resolvedBounds(*bounds, width, height);
  return std::to_string(std::clamp(leadingInteger(text), b.lo, b.hi));
}

std::vector<std::string> listItems(const char* range) {
  std::vector<std::string> items;
  if (!range) return items;
  std::string_view text(range);
  std::size_t from = 0;
  // "a||b" gives "a", "" and "b"; "a|b|" gives only "a" and "b".
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', from)) {
    items.emplace_back(text.substr(from, bar - from));
    from = bar + 1;
  }
  if (from < text.size()) items.emplace_back(text.substr(from));
  return items;
}

int sliderTickCount(const OperationRow& row) {
  auto bounds = intBounds(row.range);
  if (!bounds) return 1;
  const __int128 span = spanOf(bounds->lo, bounds->hi);
  // Reversed bounds count as one tick; a span of INT_MAX or more is capped before the + 1 could
  // leave the int range. A range of 0 to 100 gives 101 ticks.
  return span < 0 ? 1 : span >= INT_MAX ? INT_MAX : static_cast<int>(span + 1);
}

int sliderStartTick(long stored, int ticks) {
  if (stored == 0) return 0;
  // Raising ticks to at least 1 keeps the upper limit from falling below 0, as clamp needs ordered
  // limits. With 101 ticks, 150 starts at 100 and -5 at 0.
  return static_cast<int>(std::clamp<long>(stored, 0, std::max(ticks, 1) - 1));
}

std::vector<std::pair<int, int>> sliderMarks(const OperationRow& row) {
  std::vector<std::pair<int, int>> marks;
  auto bounds = intBounds(row.range);
  if (bounds && bounds->lo == 0 && bounds->hi == 100) {
    for (int tick = 0; tick <= 100; tick += 2) marks.emplace_back(tick, 1);
    // These must come after the loop, which already gave 0 and 100 length 1.
    marks.emplace_back(0, 3);
    marks.emplace_back(100, 3);
  }
  const std::string_view setting = row.settingKey ? row.settingKey : "";
  if (setting == "gammaAdjustmentAmount") {
    marks.emplace_back(10, 1);
    marks.emplace_back(21, 1);
    marks.emplace_back(17, 3);
  }
  if (setting == "hueAndSaturationHue" || setting == "hueAndSaturationSaturation" ||
      setting == "hueAndSaturationLightness")
    marks.emplace_back(50, 3);
  return marks;
}

const PackingTable& operationPackingTable() {
  using M = FieldMaking;
  // Built once, at the first call; the order within an entry is the order of the fields in the
  // block.
  static const PackingTable table = {
      {"brightness", {{101, M::Number}}},
      {"contrast", {{101, M::Number}}},
      {"enhance", {{101, M::Number}}},
      {"gammaAdjustment", {{101, M::Tenth}}},
      {"hueAndSaturation", {{101, M::FiftiethLessOne}, {102, M::FiftiethLessOne}, {103, M::FiftiethLessOne}}},
      {"threshold", {{101, M::TimesTwoPointFiveSix}, {102, M::Number}}},
      // The button named "horizontal", the one that shows "Vertical".
      {"mirror", {{102, M::Number}}},
      // "Partial" only: the "Base" entry is kept in the settings but never sent.
      {"negate", {{102, M::Number}}},
      {"histogramEqualization", {{101, M::Text}, {102, M::Text}}},
  };
  return table;
}

std::vector<std::string> packedFields(std::string_view key, const ControlStates& states, const PackingTable& table) {
  std::vector<std::string> fields;
  auto op = std::find_if(table.begin(), table.end(), [&](const OperationPacking& p) { return p.key && key == p.key; });
  if (op == table.end()) return fields;
  for (const PackedField& f : op->fields) {
    auto it = states.find(f.controlId);
    // A control without a state still yields a field, so the fields after it keep their places.
    const ControlState state = it == states.end() ? ControlState{} : it->second;
    // A slider's arm position counts from 0 upwards.
    const double position = static_cast<double>(static_cast<unsigned long>(state.number));
    switch (f.making) {
      case FieldMaking::Number: fields.push_back(std::to_string(state.number)); break;
      case FieldMaking::Tenth: fields.push_back(sixDecimals(position / 10)); break;
      // Position 0 gives "-1.000000", 50 gives "0.000000" and 100 gives "1.000000".
      case FieldMaking::FiftiethLessOne: fields.push_back(sixDecimals(position / 50 - 1)); break;
      // Position 50 gives "128" and 100 gives "256".
      case FieldMaking::TimesTwoPointFiveSix: fields.push_back(std::to_string(wholePart(position * 2.56))); break;
      case FieldMaking::Text: fields.push_back(state.text); break;
    }
  }
  return fields;
}

std::size_t writeFields(WindowArgumentBlock& block, const std::vector<std::string>& fields) {
  std::size_t at = 0, written = 0;
  for (const std::string& f : fields) {
    // Stopping, rather than skipping to a shorter field, keeps each written field at its expected
    // place. A 255-character field just fits an empty block with its NUL.
    if (at + f.size() + 1 > block.size()) break;
    std::memcpy(block.data() + at, f.data(), f.size());
    at += f.size();
    block[at++] = '\0';
    ++written;
  }
  return written;
}

}  // namespace k5
