#include "display/canvas/canvas_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/image_keeper.h"

namespace k5 {

static_assert(std::endian::native == std::endian::little, "records are written as the machine holds them");

namespace {

constexpr std::size_t kLayerBytes = kRecordLayers * 4;
constexpr std::size_t kItemBytes = kRecordLayers * sizeof(FloatItem);

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

FloatItem floatItemFromBytes(const std::uint8_t* bytes) {
  FloatItem item;
  std::memcpy(&item, bytes, sizeof item);
  if (!std::isfinite(item.weight)) item.weight = 1.0f;
  return item;
}

void recordZoom(bool hasNumerator, std::int32_t numerator, bool hasDenominator, std::int32_t denominator,
                bool hasWholeFactor, std::int32_t factor, std::int32_t& outNumerator, std::int32_t& outDenominator) {
  std::int64_t n = 100, d = 100;
  if (hasNumerator) {
    n = numerator;
    d = hasDenominator && denominator > 0 ? denominator : 100;
  } else if (hasWholeFactor) {
    n = std::int64_t{factor} * 100;
  }
  // As a percentage of 1 .. 2500 over 100, the only zooms the canvas shows.
  std::int64_t percent = d == 100 ? n : n * 100 / d;
  outNumerator = static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, 1, 2500));
  outDenominator = 100;
}

std::string canvasRecordErrorText(ChunkError error) {
  return std::string("Image canvas record not read: ") + chunkErrorText(error);
}

ChunkError writeCanvasRecord(std::FILE* file, const CanvasRecord& r) {
  if (!_library) return ChunkError::WriteFailed;
  std::int32_t version = 1, self = r.self, count = r.layerCount, editor = r.editor, reserved = 0,
               shown = r.imageShown, z1 = r.zoomNumerator, z2 = r.zoomDenominator;
  void* image = const_cast<void*>(r.image);
  void* mask = const_cast<void*>(r.mask);
  void* first = const_cast<void*>(r.firstFloat);
  void* maskFloat = const_cast<void*>(r.maskFloat);
  void* ants = const_cast<void*>(r.ants);
  std::vector<std::uint8_t> layers(kLayerBytes), items(kItemBytes);
  std::memcpy(layers.data(), r.layers.data(), kLayerBytes);
  std::memcpy(items.data(), r.items.data(), kItemBytes);
  LibraryDiskData rows[] = {LibraryDiskData::mark("KINx", "IVC_"),     LibraryDiskData::integer("VERl", &version),
                            LibraryDiskData::integer("THSl", &self),   LibraryDiskData::reference("IK_k", &image),
                            LibraryDiskData::reference("IKMk", &mask), LibraryDiskData::reference("IKFk", &first),
                            LibraryDiskData::reference("IKDk", &maskFloat), LibraryDiskData::reference("IKAk", &ants),
                            LibraryDiskData::bytes("IKLa", &layers),   LibraryDiskData::bytes("IFLa", &items),
                            LibraryDiskData::integer("NL_l", &count),  LibraryDiskData::integer("EW_l", &editor),
                            LibraryDiskData::integer("OW_l", &reserved), LibraryDiskData::integer("SWIl", &shown),
                            LibraryDiskData::integer("ZO1l", &z1),     LibraryDiskData::integer("ZO2l", &z2),
                            LibraryDiskData::mark("ENDx", "IVCE"),     LibraryDiskData::end()};
  return _library->saveData(file, rows);
}

RecordRead readCanvasRecord(std::FILE* file, CanvasRecordRead& out, ChunkError* errorOut) {
  out = CanvasRecordRead{};
  if (errorOut) *errorOut = ChunkError::None;
  if (!file || !_library || peekRecordKind(file) != "IVC_") return RecordRead::Refused;
  std::int32_t version = 0, self = 0, wholeZoom = 0, shown = 1, z1 = 0, z2 = 0, count = 0, editor = 0, reserved = 0;
  void *image = nullptr, *mask = nullptr, *first = nullptr, *maskFloat = nullptr, *ants = nullptr;
  std::vector<std::uint8_t> layers, items;
  LibraryDiskData rows[] = {LibraryDiskData::integer("VERl", &version),    LibraryDiskData::integer("THSl", &self),
                            LibraryDiskData::reference("IK_k", &image),     LibraryDiskData::reference("IKMk", &mask),
                            LibraryDiskData::reference("IKFk", &first),     LibraryDiskData::reference("IKDk", &maskFloat),
                            LibraryDiskData::reference("IKAk", &ants),      LibraryDiskData::integer("ZOOl", &wholeZoom),
                            LibraryDiskData::integer("SWIl", &shown),       LibraryDiskData::integer("ZO1l", &z1),
                            LibraryDiskData::integer("ZO2l", &z2),          LibraryDiskData::bytes("IKLa", &layers),
                            LibraryDiskData::bytes("IFLa", &items),         LibraryDiskData::integer("NL_l", &count),
                            LibraryDiskData::integer("EW_l", &editor),      LibraryDiskData::integer("OW_l", &reserved),
                            LibraryDiskData::end()};
  enum { kZOO = 7, kSWI = 8, kZO1 = 9, kZO2 = 10, kNL = 13 };
  ChunkError error = _library->loadData(file, rows);
  if (error != ChunkError::None) {
    if (errorOut) *errorOut = error;
    return RecordRead::Damaged;
  }

  // Every keeper binds once: an overlay owns its keeper, and a keeper that shows twice in one canvas
  // would be let go twice.
  std::vector<image_keeper*> taken;
  auto claim = [&](const void* object, bool exclusive) -> image_keeper* {
    auto* k = static_cast<image_keeper*>(const_cast<void*>(object));
    if (!k || std::find(taken.begin(), taken.end(), k) != taken.end()) return nullptr;
    k = claimKeeperReadFrom(file, object, exclusive);
    if (k) taken.push_back(k);
    return k;
  };
  // A reference that names no keeper read before it from this file: the record is not to be trusted.
  for (int row = 2; row <= 6; ++row)
    if (rows[row].identity && !keeperReadFrom(file, rows[row].identity))
      _library->noteReadDamage(ChunkError::UnknownReference);
  out.image = claim(image, false);
  out.mask = claim(mask, true);
  out.ants = claim(ants, true);
  out.maskFloat = claim(maskFloat, true);

  out.layerChunksUsable = layers.size() == kLayerBytes && items.size() == kItemBytes && rows[kNL].found && count >= 0 &&
                          count < kRecordLayers;
  if (out.layerChunksUsable) {
    for (int i = count - 1; i >= 0; --i) {
      std::uint32_t id = le32(layers.data() + 4 * static_cast<std::size_t>(i));
      image_keeper* k = keeperReadFrom(file, id);
      if (id && !k) _library->noteReadDamage(ChunkError::UnknownReference);
      if (!k || !(k = claim(k, false))) continue;
      out.layers.push_back({k, floatItemFromBytes(items.data() + sizeof(FloatItem) * static_cast<std::size_t>(i))});
    }
  }
  if (out.layers.empty()) {
    // Records that name layer 0 alone: it comes back unplaced.
    if (image_keeper* k = claim(first, false)) out.layers.push_back({k, FloatItem{}});
  }
  if (rows[kSWI].found) out.imageShown = shown ? 1 : 0;
  recordZoom(rows[kZO1].found, z1, rows[kZO2].found, z2, rows[kZOO].found, wholeZoom, out.zoomNumerator,
             out.zoomDenominator);
  return RecordRead::Read;
}

}  // namespace k5
