#pragma once
// A tiny bounds-checked reader over a file's bytes. Every read says whether the bytes were there;
// a reader past the end stays past the end and yields zeros, so a decoder can read a header field by
// field and check ok() once.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace k5 {

class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size, std::size_t pos = 0)
      : p_(static_cast<const std::uint8_t*>(data)), size_(size), pos_(pos > size ? size : pos), ok_(pos <= size) {}
  explicit ByteReader(std::string_view bytes, std::size_t pos = 0) : ByteReader(bytes.data(), bytes.size(), pos) {}

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t left() const { return size_ - pos_; }
  bool has(std::size_t n) const { return n <= left(); }
  const std::uint8_t* data() const { return p_; }
  const std::uint8_t* here() const { return p_ + pos_; }

  bool seek(std::size_t pos) {
    if (pos > size_) {
      ok_ = false;
      pos_ = size_;
      return false;
    }
    pos_ = pos;
    return true;
  }
  bool skip(std::size_t n) { return n <= left() ? seek(pos_ + n) : fail(); }

  std::uint8_t u8() { return has(1) ? p_[pos_++] : (fail(), 0); }
  std::uint16_t u16le() { return has(2) ? (pos_ += 2, static_cast<std::uint16_t>(p_[pos_ - 2] | p_[pos_ - 1] << 8)) : (fail(), 0); }
  std::uint16_t u16be() { return has(2) ? (pos_ += 2, static_cast<std::uint16_t>(p_[pos_ - 2] << 8 | p_[pos_ - 1])) : (fail(), 0); }
  std::uint32_t u32le() {
    if (!has(4)) return fail(), 0;
    pos_ += 4;
    return p_[pos_ - 4] | p_[pos_ - 3] << 8 | p_[pos_ - 2] << 16 | static_cast<std::uint32_t>(p_[pos_ - 1]) << 24;
  }
  std::uint32_t u32be() {
    if (!has(4)) return fail(), 0;
    pos_ += 4;
    return static_cast<std::uint32_t>(p_[pos_ - 4]) << 24 | p_[pos_ - 3] << 16 | p_[pos_ - 2] << 8 | p_[pos_ - 1];
  }
  std::int32_t s32le() { return static_cast<std::int32_t>(u32le()); }
  std::int32_t s32be() { return static_cast<std::int32_t>(u32be()); }
  std::int16_t s16le() { return static_cast<std::int16_t>(u16le()); }
  std::int16_t s16be() { return static_cast<std::int16_t>(u16be()); }
  // Copies n bytes; false (and zeros) when the file has fewer.
  bool bytes(void* out, std::size_t n) {
    if (!has(n)) {
      std::memset(out, 0, n);
      return fail();
    }
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  bool fail() {
    ok_ = false;
    pos_ = size_;
    return false;
  }
  const std::uint8_t* p_;
  std::size_t size_;
  std::size_t pos_;
  bool ok_;
};

}  // namespace k5
