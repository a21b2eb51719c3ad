#include "image/argument_block.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace k5 {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

ArgumentBlock ArgumentBlock::fromBytes(std::string_view bytes) {
  ArgumentBlock block;
  block.bytes_ = std::string(bytes.substr(0, kMaxBytes));
  return block;
}

ArgumentBlock ArgumentBlock::fromFields(std::initializer_list<std::string_view> fields) {
  std::string bytes;
  for (std::string_view field : fields) {
    bytes.append(field);
    bytes.push_back('\0');
  }
  return fromBytes(bytes);
}

ArgumentBlock ArgumentBlock::fromFields(std::span<const std::string> fields) {
  std::string bytes;
  for (const std::string& field : fields) {
    bytes.append(field);
    bytes.push_back('\0');
  }
  return fromBytes(bytes);
}

std::size_t ArgumentBlock::fieldBytes(std::span<const std::string> fields) {
  std::size_t n = 0;
  for (const std::string& field : fields) n += field.size() + 1;
  return n;
}

FieldReader::FieldReader(const ArgumentBlock& block) : block_(block.bytes()) {}

std::string_view FieldReader::nextField() {
  if (position_ >= block_.size()) {
    position_ = block_.size() + 1;
    return {};
  }
  std::string_view rest = std::string_view(block_).substr(position_);
  std::size_t end = rest.find('\0');
  std::string_view field = rest.substr(0, end);
  position_ += field.size() + 1;
  return field;
}

bool FieldReader::readInt(int& value) {
  std::string_view text = skipBlanks(nextField());
  if (text.empty()) return false;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::size_t digits = 0;
  std::int64_t n = 0;
  constexpr std::int64_t cap = std::int64_t{std::numeric_limits<int>::max()} + 1;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (n < cap) n = n * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  if (n > cap) n = cap;
  n = negative ? -n : n;
  if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
  value = static_cast<int>(n);
  return true;
}

bool FieldReader::readFloat(float& value) {
  std::string_view text = skipBlanks(nextField());
  if (text.empty()) return false;
  if (text[0] == '+') text.remove_prefix(1);
  double parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  // Infinities, not-a-number and numbers beyond any range reach no routine: a later conversion to
  // an integer would be undefined.
  if (error != std::errc() || end == text.data() || !std::isfinite(parsed)) return false;
  constexpr double largest = std::numeric_limits<float>::max();
  value = static_cast<float>(parsed > largest ? largest : parsed < -largest ? -largest : parsed);
  return true;
}

bool FieldReader::readWord(std::string& word) {
  std::string_view text = skipBlanks(nextField());
  if (text.empty()) return false;
  std::size_t n = 0;
  while (n < text.size() && !isBlank(text[n])) ++n;
  word = std::string(text.substr(0, n < kMaxWord ? n : kMaxWord));
  return true;
}

char FieldReader::firstByte() const { return block_.empty() ? '\0' : block_[0]; }

}  // namespace k5
