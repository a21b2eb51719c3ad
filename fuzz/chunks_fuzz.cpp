// Any bytes as a tagged-chunk record.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 0;
  k5::library lib;
  int object;
  lib.add("imageKeeper", &object);
  lib.setItemSig(&object, 7);
  std::int32_t version = 0;
  void* ref = nullptr;
  char block[16];
  std::vector<std::uint8_t> raw;
  std::string name;
  k5::LibraryDiskData rows[] = {k5::LibraryDiskData::integer("VERl", &version),
                                k5::LibraryDiskData::reference("KEPk", &ref),
                                k5::LibraryDiskData::block("BLKp", block, sizeof block),
                                k5::LibraryDiskData::bytes("RAWa", &raw),
                                k5::LibraryDiskData::text("NAMs", &name, 63),
                                k5::LibraryDiskData::end()};
  while (lib.loadData(f, rows) == k5::ChunkError::None) {
  }
  std::fclose(f);
  return 0;
}
