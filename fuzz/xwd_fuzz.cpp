// Any bytes as an X window dump.
#include "formats/xwd.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return k5fuzz::decode(k5::DecodeXWD, data, size);
}
