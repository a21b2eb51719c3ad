// Any bytes as the tool palette's layout file "operations": the names for its list, the records of
// each name and the values of its buttons stay within the palette's limits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opwindows/operation_tools_file.h"

using namespace k5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto names = paletteOperationNames(text);
  for (const std::string& name : names) {
    if (name.size() > kPaletteNameLimit) std::abort();
    auto records = paletteRecords(text, name);
    if (!records) continue;
    int controls = 0;
    for (const PaletteRecord& r : *records) {
      controls += paletteControlsOf(r);
      if (r.value.size() > kPaletteTextLimit || r.label.size() > kPaletteTextLimit) std::abort();
      const ImageButtonValue image = imageButtonValue(r.value);
      if (image.ids.size() > kPaletteImageIds || (!image.ids.empty() && image.index >= static_cast<int>(image.ids.size())))
        std::abort();
      const CycleButtonValue cycle = cycleButtonValue(r.value);
      if (cycle.texts.size() > 9 || (!cycle.texts.empty() && cycle.index >= static_cast<int>(cycle.texts.size())))
        std::abort();
    }
    if (controls > kPaletteControls) std::abort();
  }
  return 0;
}
