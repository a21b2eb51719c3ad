// Any bytes as a dropped colour ("r g b" from another program) and as a stored button colour (12
// hexadecimal digits from the settings file): what is taken is a colour whose own text reads back the
// same, and nothing else is taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "colour/colour_wheel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto c = k5::colourOfDragText(text)) {
    const std::string again = k5::colourDragText(*c);
    if (k5::colourOfDragText(again) != c) std::abort();
    if (text.size() > 11) std::abort();  // "255 255 255" is the longest
  }
  if (auto c = k5::colourOfValueText(text)) {
    if (text.size() != 12) std::abort();
    const std::string stored = k5::colourValueText(c->red, c->green, c->blue);
    if (stored.size() != 12 || k5::colourOfValueText(stored) != c) std::abort();
  }
  return 0;
}
