// Any bytes as a JPEG file with 8-bit samples, and as a thumbnail whose comment names its image and
// what it was made from:
// no crash, no leak, planes that hold what the record says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/paths.h"
#include "formats/jpeg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  k5::setJpegPixelLimit(4 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  k5::qziOwnerOf(bytes);
  k5::qziStampOf(bytes);
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!file) return 0;
  k5::AsyncLoadData record;
  record.sync = true;
  const char* error = k5::decodeJpegStream(file, record);
  std::fclose(file);
  std::size_t n = static_cast<std::size_t>(record.width) * static_cast<std::size_t>(record.height);
  if (!error) {
    if (record.raw24 && record.raw24->size() != n * 3) std::abort();
    if (record.raw8 && record.raw8->size() != n) std::abort();
    if (!record.raw24 && !record.raw8) std::abort();
  }
  return 0;
}
