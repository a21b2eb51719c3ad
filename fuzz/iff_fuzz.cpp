// Any bytes as an IFF/ILBM picture.
#include "formats/formats.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzDecoder(k5::DecodeIFF, data, size);
}
