// Any bytes as a GIF file: the reader must return a text or planes that hold what the record says.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::AsyncLoadData r;
  r.sync = true;
  r.buffer.assign(reinterpret_cast<const char*>(data), size);
  const char* error = k5::DecodeGIF(r);
  std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  if (r.raw8 && r.raw8->size() != n) std::abort();
  if (r.palette && r.palette->size() != k5::kPaletteSize) std::abort();
  if (!error && (!r.raw8 || !r.palette)) std::abort();
  return 0;
}
