// Any bytes as a PNG file: the reader must return a text or planes that hold what the record says.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::AsyncLoadData r;
  r.sync = true;
  r.buffer.assign(reinterpret_cast<const char*>(data), size);
  const char* error = k5::DecodePNG(r);
  std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  if (r.raw8 && (r.raw8->size() != n || !r.palette || r.palette->size() != k5::kPaletteSize)) std::abort();
  if (r.raw24 && r.raw24->size() != n * 3) std::abort();
  if (r.raw48 && r.raw48->size() != n * 3) std::abort();
  if (r.alpha8 && r.alpha8->size() != n) std::abort();
  if (r.alpha16 && r.alpha16->size() != n) std::abort();
  if (!error && !r.hasColourPlane()) std::abort();
  return 0;
}
