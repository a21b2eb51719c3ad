#pragma once
// Attributes: named yes/no properties of catalogued images, each with a default value and one bit per
// object id. They live in attrs.dat (a 512-byte header, then 512 bytes per attribute: its 256-byte
// name record and the 256-byte name of its bit file) and one bit file per attribute, "atr%05d.qza",
// of (bit count + 7) / 8 bytes, bit oi % 8 of byte oi / 8 (least significant first).
//
// Names beginning with '_' are system attributes: they stand before the user attributes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

class ZazBitManager {
 public:
  static constexpr std::size_t kRecordSize = 256;
  static constexpr std::size_t kEntrySize = 512;
  // The bit sets of one database held in memory at most; attrs.dat asking for more is refused.
  static constexpr std::int64_t kMemoryLimit = std::int64_t{1} << 30;
  static constexpr std::int32_t kBitStep = 256;

  ZazBitManager() = default;
  // Reads attrs.dat and the bit files of the folder. nullopt and the reason in *error when attrs.dat
  // is damaged (nothing is kept then). Missing bit files read as the default; *notes says which.
  static std::unique_ptr<ZazBitManager> load(const std::string& folder, std::string* error,
                                             std::vector<std::string>* notes = nullptr);

  int addAttribute(std::string_view name, int defaultValue);
  int modifyAttribute(std::string_view name, int defaultValue);
  void renameAttribute(std::string_view from, std::string_view to);
  // Drops the attribute; its bit file goes only after the next flush has written attrs.dat without it.
  int removeAttribute(std::string_view name);
  int findAttribute(std::string_view name) const;
  const char* findAttributeBuffer(std::string_view name) const;
  void setBit(std::string_view name, std::int64_t oi, int value);
  void setBit(std::string_view name, std::int64_t oi) { setBit(name, oi, 1); }
  void clrBit(std::string_view name, std::int64_t oi) { setBit(name, oi, 0); }
  int getBit(std::string_view name, std::int64_t oi) const;
  // The same for the attribute at an index (as findAttribute gives it), for callers that go over
  // many attributes at once; an index out of range sets nothing and reads 0.
  void setBitAt(int index, std::int64_t oi, int value);
  int getBitAt(int index, std::int64_t oi) const;
  int setAllBits(std::string_view name, int value);
  const std::uint8_t* getBits(std::string_view name, std::int32_t* bitCount) const;
  std::vector<std::uint8_t> getBitsCloned(std::string_view name, std::int32_t* bitCount) const;
  bool hasAttribute(std::string_view name) const { return findAttribute(name) >= 0; }
  void setBits(std::string_view name, const std::uint8_t* bits, std::int32_t n);
  // Makes every set describe at least n objects; false when that would pass the memory limit.
  bool setNumBits(std::int64_t n);
  std::int64_t numSetBits(std::string_view name) const;
  // Writes the bit files, then attrs.dat, then deletes the bit files of removed attributes. With
  // indexEntries > 0 the sets are first made to hold that many objects. The names of the files that
  // could not be written.
  std::vector<std::string> flushData(const std::string& folder, std::int32_t indexEntries);
  // The user attributes (after the leading system ones) and the system attributes.
  std::vector<std::string> getAttributeList() const;
  std::vector<std::string> getSysAttributeList() const;
  int moveAttributeForward(std::string_view name);
  int moveAttributeBackward(std::string_view name);

  int count() const { return static_cast<int>(attributes_.size()); }
  std::int32_t bitCount() const { return bitCount_; }
  std::int64_t capacity() const { return capacity_; }
  std::int32_t nextNumber() const { return nextNumber_; }
  std::string name(int i) const;
  int defaultValue(int i) const { return attributes_[static_cast<std::size_t>(i)].record[kRecordSize - 1]; }
  const std::string& bitFileName(int i) const { return attributes_[static_cast<std::size_t>(i)].file; }
  std::string statusLine() const;

  // The bytes of attrs.dat as a flush writes them.
  std::string attrsBytes() const;

 private:
  struct Attribute {
    std::uint8_t record[kRecordSize] = {};
    std::string file;
    std::vector<std::uint8_t> bits;
  };
  int userStart() const;
  bool grow(std::int64_t bits);
  void fillDefault(Attribute& a, std::int64_t from);
  // Bit-file numbers are never given twice: the next one is above every bit file in the folder.
  void takeNumbersAbove(long highest, std::vector<std::string>* notes);

  std::vector<Attribute> attributes_;
  std::vector<std::string> removedFiles_;
  std::int32_t bitCount_ = 0;
  std::int64_t capacity_ = 0;
  std::int32_t nextNumber_ = 0;
};

// "atr" followed by digits and ".qza"; the number through *number.
bool isBitFileName(std::string_view name, long* number = nullptr);

}  // namespace k5
