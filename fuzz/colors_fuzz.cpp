// Any bytes as a named-colour file: every entry's name is a cut, terminated text without the bytes
// that end an entry, and the table never holds more entries than the file has bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "colour/named_colours.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::ZazColorManager table(std::string_view(reinterpret_cast<const char*>(data), size));
  if (table.count() > size) std::abort();
  for (std::size_t i = 0; i < table.count(); ++i) {
    const k5::ZazColor& c = table.at(i);
    std::size_t n = strnlen(c.name, sizeof c.name);
    if (n > k5::ZazColor::kNameBytes || std::memchr(c.name, '\n', n) || std::memchr(c.name, '\f', n)) std::abort();
    if (table.find(c.name) == nullptr && std::strcmp(c.name, "unnamed") != 0) std::abort();
    if (table.find(c.red, c.green, c.blue) == nullptr) std::abort();
  }
  return 0;
}
