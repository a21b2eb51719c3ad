// Any bytes as an IFF/ILBM picture.
#include "formats/iff.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return k5fuzz::decode(k5::DecodeIFF, data, size);
}
