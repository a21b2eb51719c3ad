// asearch.txt as the user or another tool may write it: columns come out with valid UTF-8 names, and
// a NUL ends the text.
#include <cstdint>
#include <string>

#include "browse/search_columns.h"
#include "core/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  k5::SearchColumnTable t = k5::parseSearchColumns(bytes);
  if (t.text.find('\0') != std::string::npos || t.text.size() > bytes.size()) __builtin_trap();
  for (const k5::SearchColumn& c : t.columns) {
    if (k5::validUtf8(c.name) != c.name) __builtin_trap();
    if (c.name.find_first_of("|\n\r") != std::string::npos) __builtin_trap();
  }
  return 0;
}
