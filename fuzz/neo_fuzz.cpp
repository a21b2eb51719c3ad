// Any bytes as a NEOchrome picture.
#include "formats/atari.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return k5fuzz::decode(k5::DecodeNEO, data, size);
}
