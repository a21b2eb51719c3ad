// Any bytes as a FITS file.
#include "formats/fits.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return k5fuzz::decode(k5::DecodeFITS, data, size);
}
