// Any bytes as a JPEG file with 12-bit samples: no crash, no leak, a 48-bit plane of the record's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formats/jpeg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  k5::setJpegPixelLimit(4 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!file) return 0;
  k5::AsyncLoadData record;
  record.sync = true;
  const char* error = k5::decodeJpeg12Stream(file, record);
  std::fclose(file);
  std::size_t n = static_cast<std::size_t>(record.width) * static_cast<std::size_t>(record.height);
  if (!error && (!record.raw48 || record.raw48->size() != n * 3)) std::abort();
  return 0;
}
