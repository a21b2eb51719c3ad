#pragma once
// The argument block of an operation: at most 256 bytes of text fields, each ended by one NUL byte,
// read in a fixed order per operation. Windows, canvases, the editor and scripts build them.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace k5 {

class ArgumentBlock {
 public:
  static constexpr std::size_t kMaxBytes = 256;

  // No block at all (an operation given none).
  ArgumentBlock() = default;
  // The bytes of a block as a caller built it; anything past 256 bytes is not part of it.
  static ArgumentBlock fromBytes(std::string_view bytes);
  // Each field is written followed by its NUL, as the operation window writes them.
  static ArgumentBlock fromFields(std::initializer_list<std::string_view> fields);
  static ArgumentBlock fromFields(std::span<const std::string> fields);
  // The bytes fromFields makes of the fields, before the 256-byte cut.
  static std::size_t fieldBytes(std::span<const std::string> fields);

  bool isNull() const { return !bytes_; }
  std::string_view bytes() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }
  bool operator==(const ArgumentBlock&) const = default;

 private:
  std::optional<std::string> bytes_;
};

// Reads the fields of a block one after the other. A field is the text up to its NUL (or up to the
// end of the block); the next field begins after that NUL whether or not the field parsed. A field
// that is missing (past the end, or no block at all) or does not parse leaves the value as it was
// and the read returns false.
class FieldReader {
 public:
  static constexpr std::size_t kMaxWord = 15;

  explicit FieldReader(const ArgumentBlock& block);

  // A decimal integer after optional blanks and sign, up to the first character that is not a
  // digit ("7.9" gives 7); a value beyond 32 bits is cut to the nearest 32-bit value.
  bool readInt(int& value);
  // A decimal real; infinities and not-a-number are refused.
  bool readFloat(float& value);
  // A word: the characters after optional blanks up to the next blank, at most 15 of them.
  bool readWord(std::string& word);

  // The block's first byte, 0 for an empty or missing block.
  char firstByte() const;

 private:
  std::string_view nextField();

  std::string block_;  // a copy: a reader may outlive the block it was made from
  std::size_t position_ = 0;
};

}  // namespace k5
