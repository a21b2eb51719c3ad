// Any text against any pattern: split at the first NUL byte.
#include <cstdint>
#include <string_view>

#include "core/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  auto split = all.find('\0');
  std::string_view text = all.substr(0, split);
  std::string_view pattern = split == std::string_view::npos ? std::string_view{} : all.substr(split + 1);
  bool m = k5::match_tiny(text, pattern);
  // A pattern always matches itself when it holds no wildcard.
  if (pattern.find_first_of("*?#") == std::string_view::npos && !k5::match_tiny(pattern, pattern)) __builtin_trap();
  // The pattern looked at once gives the same answer by whichever road it takes.
  if (k5::TinyPattern(pattern).matches(text) != m) __builtin_trap();
  return 0;
}
