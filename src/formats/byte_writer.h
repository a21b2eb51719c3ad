#pragma once
// The writing side of ByteReader: an encoder puts bytes, numbers and text into the save record's open
// file and asks once, at the end, whether every byte went out. The first short write (a full disk)
// sticks, so an encoder need not test every call. Bytes are gathered in a buffer of its own and
// handed to the file in large pieces.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace k5 {

class ByteWriter {
 public:
  explicit ByteWriter(std::FILE* file) : file_(file), ok_(file != nullptr) { buffer_.reserve(kChunk); }
  ~ByteWriter() { flush(); }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void bytes(const void* data, std::size_t n) {
    buffer_.append(static_cast<const char*>(data), n);
    if (buffer_.size() >= kChunk) flush();
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  void u8(unsigned v) {
    buffer_.push_back(static_cast<char>(v & 0xFF));
    if (buffer_.size() >= kChunk) flush();
  }
  void u16le(unsigned v) {
    u8(v);
    u8(v >> 8);
  }
  void u16be(unsigned v) {
    u8(v >> 8);
    u8(v);
  }
  void u32be(std::uint32_t v) {
    u16be(v >> 16);
    u16be(v & 0xFFFF);
  }
  void zeros(std::size_t n) {
    buffer_.append(n, '\0');
    if (buffer_.size() >= kChunk) flush();
  }
  __attribute__((format(printf, 2, 3))) void printf(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof line) {
      ok_ = false;  // no line of ours is this long: a formatting fault must not pass as success
      return;
    }
    bytes(line, static_cast<std::size_t>(n));
  }

  // Hands everything gathered to the file; false once any write came up short.
  bool flush() {
    if (ok_ && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool ok() { return flush(); }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::FILE* file_;
  bool ok_;
  std::string buffer_;
};

}  // namespace k5
