// Any bytes as a lossless JPEG file.
#include <cstdint>
#include <cstdio>

#include "formats/ljpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::LjpegPicture picture;
  if (!k5::ReadLJPEG(data, size, picture)) {
    // A picture that decodes has every plane it claims.
    std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (picture.raw8 && picture.raw8->size() != pixels) __builtin_trap();
    if (picture.raw24 && picture.raw24->size() != 3 * pixels) __builtin_trap();
    if (picture.raw48 && picture.raw48->size() != 3 * pixels) __builtin_trap();
    if (!picture.raw8 && !picture.raw24 && !picture.raw48) __builtin_trap();
  }
  return 0;
}
