#pragma once
// Any bytes through one format decoder, the way the reader frame hands a file over. The decoder must
// give an error text, or a picture whose planes hold exactly what its size says.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/records.h"

inline int fuzzDecoder(const char* (*decoder)(k5::AsyncLoadData&), const std::uint8_t* data, std::size_t size) {
  k5::AsyncLoadData r;
  r.sync = true;  // no progress events: nobody would take them
  r.buffer.assign(reinterpret_cast<const char*>(data), size);
  if (decoder(r)) return 0;
  if (r.width <= 0 || r.height <= 0) std::abort();
  std::size_t pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  if (!r.raw8 && !r.raw24) std::abort();
  if (r.raw8 && (r.raw8->size() != pixels || !r.palette || r.palette->size() != k5::kPaletteSize)) std::abort();
  if (r.raw24 && r.raw24->size() != pixels * 3) std::abort();
  return 0;
}
