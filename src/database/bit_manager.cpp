#include "database/bit_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/paths.h"
#include "database/drive_manager.h"
#include "database/record_bytes.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

std::size_t bytesFor(std::int64_t bits) { return static_cast<std::size_t>((bits + 7) / 8); }

std::string bitFileFor(long number) {
  char file[32];
  std::snprintf(file, sizeof file, "atr%05ld.qza", number);
  return file;
}

}  // namespace

bool isBitFileName(std::string_view name, long* number) {
  if (name.size() < 8 || name.substr(0, 3) != "atr" || name.substr(name.size() - 4) != ".qza") return false;
  std::string_view digits = name.substr(3, name.size() - 7);
  if (digits.empty() || digits.size() > 9) return false;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (number) *number = n;
  return true;
}

namespace {

// The highest number of a bit file in the folder, -1 when there is none. A bit file that attrs.dat
// does not name (attrs.dat lost, or a flush killed between the bit files and attrs.dat) still holds
// its number: a new attribute must not take it and write over the bits.
long highestBitFileNumber(const std::string& folder) {
  long highest = -1;
  pf::scanFolder(folder, pf::FolderDetail::Types, [&](const pf::FolderEntry& e) {
    long n = 0;
    if (!e.folder && isBitFileName(e.name, &n)) highest = std::max(highest, n);
  });
  return highest;
}

}  // namespace

std::unique_ptr<ZazBitManager> ZazBitManager::load(const std::string& folder, std::string* error,
                                                   std::vector<std::string>* notes) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<ZazBitManager> {
    if (error) *error = "attrs.dat: " + why;
    return nullptr;
  };
  auto m = std::make_unique<ZazBitManager>();
  std::string path = fullName(folder, "attrs.dat");
  bool tooLong = false;
  auto bytes = readRegularFile(path, static_cast<std::size_t>(kMemoryLimit), &tooLong);
  if (!bytes) {
    if (tooLong) return fail("the file is too large.");
    if (pf::fileExists(path) || pf::isFolder(path)) return fail("the file cannot be read.");
    m->capacity_ = kBitStep;
    m->takeNumbersAbove(highestBitFileNumber(folder), notes);
    return m;
  }
  const std::string& b = *bytes;
  if (b.size() % kEntrySize != 0) return fail("its size is not a multiple of 512 bytes.");
  if (b.empty()) {
    m->capacity_ = kBitStep;
    m->takeNumbersAbove(highestBitFileNumber(folder), notes);
    return m;
  }
  std::int32_t bitCount = get32(b, 4);
  std::int32_t next = get32(b, 8);
  if (bitCount < 0) return fail("the bit count is negative.");
  std::size_t count = b.size() / kEntrySize - 1;
  if (static_cast<std::int64_t>(count) * static_cast<std::int64_t>(bytesFor(bitCount) + 1) > kMemoryLimit)
    return fail("its bit sets would need more memory than a database may use.");
  m->bitCount_ = bitCount;
  std::set<std::string> files;
  long highest = -1;
  for (std::size_t i = 0; i < count; ++i) {
    Attribute a;
    std::memcpy(a.record, b.data() + kEntrySize * (i + 1), kRecordSize);
    a.record[kRecordSize - 2] = 0;  // the name ends at 254 characters
    a.record[kRecordSize - 1] = a.record[kRecordSize - 1] ? 1 : 0;
    const char* file = b.data() + kEntrySize * (i + 1) + kRecordSize;
    a.file.assign(file, strnlen(file, kRecordSize - 1));
    long number = 0;
    if (!isBitFileName(a.file, &number)) return fail("attribute " + std::to_string(i + 1) + " names the bit file \"" + a.file + "\".");
    if (!files.insert(a.file).second) return fail("two attributes share the bit file " + a.file + ".");
    highest = std::max(highest, number);
    m->attributes_.push_back(std::move(a));
  }
  // A next number at or below one in use would give a file out twice.
  m->nextNumber_ = next > highest ? next : static_cast<std::int32_t>(std::min<long>(highest + 1, 0x7FFFFFFF));
  m->takeNumbersAbove(highestBitFileNumber(folder), nullptr);
  m->capacity_ = std::int64_t{bitCount} + kBitStep;
  for (Attribute& a : m->attributes_) {
    a.bits.assign(bytesFor(m->capacity_) + 1, 0);
    std::size_t want = bytesFor(bitCount);
    auto got = readRegularFileInto(fullName(folder, a.file), a.bits.data(), want);
    std::size_t n = got.value_or(0);
    if (!got && want > 0 && notes) notes->push_back("The bit file " + a.file + " is missing; its attribute reads as its default.");
    if (got && n < want && notes) notes->push_back("The bit file " + a.file + " is short; the rest reads as the default.");
    // What the file does not hold, and every bit from the bit count on, holds the default.
    m->fillDefault(a, std::min<std::int64_t>(static_cast<std::int64_t>(n) * 8, bitCount));
  }
  return m;
}

void ZazBitManager::takeNumbersAbove(long highest, std::vector<std::string>* notes) {
  if (highest < nextNumber_) return;
  nextNumber_ = static_cast<std::int32_t>(std::min<long>(highest + 1, 0x7FFFFFFF));
  if (notes && attributes_.empty())
    notes->push_back("attrs.dat is missing beside bit files up to " + bitFileFor(highest) +
                     "; new attributes take the numbers after them.");
}

void ZazBitManager::fillDefault(Attribute& a, std::int64_t from) {
  const bool on = a.record[kRecordSize - 1] != 0;
  std::int64_t total = static_cast<std::int64_t>(a.bits.size()) * 8;
  std::int64_t i = from;
  for (; i < total && i % 8 != 0; ++i) {
    auto mask = static_cast<std::uint8_t>(1u << (i % 8));
    std::uint8_t& byte = a.bits[static_cast<std::size_t>(i / 8)];
    byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
  }
  if (i < total) std::memset(a.bits.data() + i / 8, on ? 0xFF : 0, a.bits.size() - static_cast<std::size_t>(i / 8));
}

std::string ZazBitManager::name(int i) const {
  const auto* r = reinterpret_cast<const char*>(attributes_[static_cast<std::size_t>(i)].record);
  return std::string(r, strnlen(r, kRecordSize - 1));
}

int ZazBitManager::findAttribute(std::string_view n) const {
  for (std::size_t i = 0; i < attributes_.size(); ++i)
    if (name(static_cast<int>(i)) == n) return static_cast<int>(i);
  return -1;
}

const char* ZazBitManager::findAttributeBuffer(std::string_view n) const {
  int i = findAttribute(n);
  return i < 0 ? nullptr : reinterpret_cast<const char*>(attributes_[static_cast<std::size_t>(i)].record);
}

int ZazBitManager::userStart() const {
  int i = 0;
  while (i < count() && attributes_[static_cast<std::size_t>(i)].record[0] == '_') ++i;
  return i;
}

int ZazBitManager::addAttribute(std::string_view n, int defaultValue) {
  if (n.empty() || findAttribute(n) >= 0) return -1;
  if (nextNumber_ > 99999999) return -1;  // the names run out before the numbers do
  Attribute a;
  std::memcpy(a.record, n.data(), std::min(n.size(), kRecordSize - 2));
  a.record[kRecordSize - 1] = defaultValue ? 1 : 0;
  a.file = bitFileFor(nextNumber_++);
  a.bits.assign(bytesFor(capacity_) + 1, defaultValue ? 0xFF : 0);
  attributes_.push_back(std::move(a));
  if (n[0] == '_')
    for (std::size_t i = attributes_.size() - 1; i > 0; --i) std::swap(attributes_[i], attributes_[i - 1]);
  return 0;
}

int ZazBitManager::modifyAttribute(std::string_view n, int defaultValue) {
  int i = findAttribute(n);
  if (i < 0) return -1;
  Attribute& a = attributes_[static_cast<std::size_t>(i)];
  a.record[kRecordSize - 1] = defaultValue ? 1 : 0;
  fillDefault(a, bitCount_);
  return 0;
}

void ZazBitManager::renameAttribute(std::string_view from, std::string_view to) {
  int i = findAttribute(from);
  if (i < 0 || to.empty()) return;
  std::uint8_t* r = attributes_[static_cast<std::size_t>(i)].record;
  std::memset(r, 0, kRecordSize - 1);
  std::memcpy(r, to.data(), std::min(to.size(), kRecordSize - 2));
}

int ZazBitManager::removeAttribute(std::string_view n) {
  int i = findAttribute(n);
  if (i < 0) return -1;
  removedFiles_.push_back(attributes_[static_cast<std::size_t>(i)].file);
  attributes_.erase(attributes_.begin() + i);
  return 0;
}

bool ZazBitManager::grow(std::int64_t bits) {
  if (bits < capacity_) return true;
  std::int64_t grown = std::max(bits + kBitStep, capacity_ + capacity_ / 2);
  if (static_cast<std::int64_t>(bytesFor(grown)) * std::max(count(), 1) > kMemoryLimit) {
    grown = bits + 1;
    if (static_cast<std::int64_t>(bytesFor(grown)) * std::max(count(), 1) > kMemoryLimit) return false;
  }
  for (Attribute& a : attributes_) {
    std::size_t old = a.bits.size();
    a.bits.resize(bytesFor(grown) + 1);
    std::memset(a.bits.data() + old, a.record[kRecordSize - 1] ? 0xFF : 0, a.bits.size() - old);
  }
  capacity_ = grown;
  return true;
}

// Bits from the bit count on hold the default already; only the storage grows.
bool ZazBitManager::setNumBits(std::int64_t n) {
  if (n < 0 || n > 0x7FFFFFFF) return false;
  if (!grow(n)) return false;
  if (bitCount_ < n) bitCount_ = static_cast<std::int32_t>(n);
  return true;
}

void ZazBitManager::setBit(std::string_view n, std::int64_t oi, int value) { setBitAt(findAttribute(n), oi, value); }

void ZazBitManager::setBitAt(int i, std::int64_t oi, int value) {
  if (i < 0 || i >= count() || oi < 0 || oi >= 0x7FFFFFFF) return;
  if (oi >= bitCount_ && !setNumBits(oi + 1)) return;
  std::uint8_t& byte = attributes_[static_cast<std::size_t>(i)].bits[static_cast<std::size_t>(oi / 8)];
  auto mask = static_cast<std::uint8_t>(1u << (oi % 8));
  byte = static_cast<std::uint8_t>(value ? byte | mask : byte & ~mask);
}

int ZazBitManager::getBit(std::string_view n, std::int64_t oi) const { return getBitAt(findAttribute(n), oi); }

int ZazBitManager::getBitAt(int i, std::int64_t oi) const {
  if (i < 0 || i >= count() || oi < 0) return 0;
  const Attribute& a = attributes_[static_cast<std::size_t>(i)];
  if (oi >= bitCount_) return a.record[kRecordSize - 1];
  return a.bits[static_cast<std::size_t>(oi / 8)] >> (oi % 8) & 1;
}

int ZazBitManager::setAllBits(std::string_view n, int value) {
  int i = findAttribute(n);
  if (i < 0) return -1;
  Attribute& a = attributes_[static_cast<std::size_t>(i)];
  std::memset(a.bits.data(), value ? 0xFF : 0, bytesFor(bitCount_));
  fillDefault(a, bitCount_);
  return 0;
}

const std::uint8_t* ZazBitManager::getBits(std::string_view n, std::int32_t* bits) const {
  int i = findAttribute(n);
  if (i < 0) return nullptr;
  if (bits) *bits = bitCount_;
  return attributes_[static_cast<std::size_t>(i)].bits.data();
}

std::vector<std::uint8_t> ZazBitManager::getBitsCloned(std::string_view n, std::int32_t* bits) const {
  int i = findAttribute(n);
  if (i < 0) return {};
  if (bits) *bits = bitCount_;
  const auto& set = attributes_[static_cast<std::size_t>(i)].bits;
  return std::vector<std::uint8_t>(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(bytesFor(bitCount_)));
}

void ZazBitManager::setBits(std::string_view n, const std::uint8_t* bits, std::int32_t count) {
  int i = findAttribute(n);
  if (i < 0 || !bits) return;
  if (count != -1 && !setNumBits(count)) return;
  std::int64_t use = count == -1 ? bitCount_ : count;
  Attribute& a = attributes_[static_cast<std::size_t>(i)];
  std::memcpy(a.bits.data(), bits, std::min(bytesFor(use), a.bits.size()));
  fillDefault(a, bitCount_);
}

std::int64_t ZazBitManager::numSetBits(std::string_view n) const {
  int i = findAttribute(n);
  if (i < 0) return 0;
  const auto& set = attributes_[static_cast<std::size_t>(i)].bits;
  std::int64_t total = 0;
  for (std::int64_t b = 0; b < bitCount_ / 8; ++b) total += __builtin_popcount(set[static_cast<std::size_t>(b)]);
  for (std::int64_t b = bitCount_ / 8 * 8; b < bitCount_; ++b) total += set[static_cast<std::size_t>(b / 8)] >> (b % 8) & 1;
  return total;
}

std::vector<std::string> ZazBitManager::getAttributeList() const {
  std::vector<std::string> out;
  for (int i = userStart(); i < count(); ++i) out.push_back(name(i));
  return out;
}

std::vector<std::string> ZazBitManager::getSysAttributeList() const {
  std::vector<std::string> out;
  for (int i = 0; i < userStart(); ++i) out.push_back(name(i));
  return out;
}

int ZazBitManager::moveAttributeForward(std::string_view n) {
  int i = findAttribute(n);
  if (i < 0) return -1;
  if (i + 1 < count()) std::swap(attributes_[static_cast<std::size_t>(i)], attributes_[static_cast<std::size_t>(i) + 1]);
  return 0;
}

int ZazBitManager::moveAttributeBackward(std::string_view n) {
  int i = findAttribute(n);
  if (i < 0) return -1;
  if (i > 0) std::swap(attributes_[static_cast<std::size_t>(i)], attributes_[static_cast<std::size_t>(i) - 1]);
  return 0;
}

std::string ZazBitManager::attrsBytes() const {
  std::string out(kEntrySize * (attributes_.size() + 1), '\0');
  std::memcpy(out.data(), "QZA1", 4);
  put32(out, 4, bitCount_);
  put32(out, 8, nextNumber_);
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    std::memcpy(out.data() + kEntrySize * (i + 1), attributes_[i].record, kRecordSize);
    std::memcpy(out.data() + kEntrySize * (i + 1) + kRecordSize, attributes_[i].file.data(),
                std::min(attributes_[i].file.size(), kRecordSize - 1));
  }
  return out;
}

// The bit files first and attrs.dat after them, so that attrs.dat never names a file that is not
// there; a removed attribute's file goes only once attrs.dat no longer names it.
std::vector<std::string> ZazBitManager::flushData(const std::string& folder, std::int32_t indexEntries) {
  std::vector<std::string> failed;
  if (indexEntries > 0) setNumBits(indexEntries);
  bool missing = false;
  for (const Attribute& a : attributes_) {
    std::string path = fullName(folder, a.file);
    pf::AtomicFile out(path);
    if (!out.open() || !out.write(a.bits.data(), bytesFor(bitCount_)) || !out.commit()) {
      failed.push_back(a.file);
      missing = missing || !pf::fileExists(path);
    }
  }
  // attrs.dat must not name a bit file that is not there.
  if (missing) {
    failed.push_back("attrs.dat");
    return failed;
  }
  pf::AtomicFile attrs(fullName(folder, "attrs.dat"));
  std::string bytes = attrsBytes();
  if (!attrs.open() || !attrs.write(bytes) || !attrs.commit()) {
    failed.push_back("attrs.dat");
    return failed;
  }
  for (auto it = removedFiles_.begin(); it != removedFiles_.end();) {
    std::string path = fullName(folder, *it);
    if (pf::removeFile(path) || !pf::fileExists(path))
      it = removedFiles_.erase(it);
    else
      ++it;
  }
  return failed;
}

std::string ZazBitManager::statusLine() const {
  return "DB::Bit Manager initialized.  (" + std::to_string(count()) + " attrs, " + std::to_string(bitCount_) + " bits)";
}

}  // namespace k5
