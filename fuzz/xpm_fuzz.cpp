// Any bytes as a X pixmap file.
#include "formats/xpm.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return k5fuzz::decode(k5::DecodeXPM, data, size);
}
