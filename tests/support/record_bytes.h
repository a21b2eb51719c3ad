#pragma once
// Record bytes written out by hand for the stored-record tests: little-endian words, tagged chunks,
// a temporary file holding given bytes and the bytes a file holds; the operation window's two
// blocks; and a registry of the test's own while one lives.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/library.h"

namespace k5test {

struct Registry {
  k5::library lib;
  Registry() { k5::_library = &lib; }
  ~Registry() { k5::_library = nullptr; }
};

inline std::string le(std::uint32_t v) {
  std::string s(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
// A chunk of one word, and a chunk of its length and bytes.
inline std::string chunkL(const char* tag, std::uint32_t v) { return std::string(tag, 4) + le(v); }
inline std::string chunkS(const char* tag, const std::string& bytes) {
  return std::string(tag, 4) + le(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

// Everything in the file, which is left rewound.
inline std::string bytesOf(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::rewind(f);
  return out;
}
inline std::FILE* fileWith(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

inline std::string windowBlock(const std::string& kind, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                               std::uint32_t h) {
  return chunkS("OPWx", "OPW_") + chunkL("VERl", 1) + chunkS("KINs", kind) + chunkL("WIXl", x) + chunkL("WIYl", y) +
         chunkL("WIWl", w) + chunkL("WIHl", h) + chunkS("ENDx", "OPWE");
}
inline std::string controlBlock(const std::string& chunks) {
  return chunkS("OP2x", "OP2_") + chunks + chunkS("ENDx", "OP2E");
}

}  // namespace k5test
