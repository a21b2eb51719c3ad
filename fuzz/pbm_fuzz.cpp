// Any bytes as a portable bitmap, greymap or pixmap.
#include <cctype>

#include "formats/pbm.h"
#include "reader_fuzz.h"

namespace {

// The reader takes a file that ends early and reads the rest as black, so a few header bytes may ask
// for a picture of gigabytes, which only exercises the allocator. Those are passed over.
bool claimsHugePicture(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 2;
  unsigned long long product = 1;
  for (int k = 0; k < 2; ++k) {
    while (at < size && !std::isdigit(data[at])) {
      if (data[at] == '#')
        while (at < size && data[at] != '\n') ++at;
      ++at;
    }
    unsigned long long v = 0;
    while (at < size && std::isdigit(data[at]) && v < 1000000) v = v * 10 + (data[at++] - '0');
    product *= v;
  }
  return product > (16u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (claimsHugePicture(data, size)) return 0;
  return k5fuzz::decode(k5::DecodePBM, data, size);
}
