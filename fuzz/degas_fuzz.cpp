// Any bytes as a DEGAS picture.
#include "formats/formats.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzDecoder(k5::DecodeDEGAS, data, size);
}
