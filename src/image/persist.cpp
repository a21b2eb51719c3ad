/*
 * Writes an image keeper as a record of tagged chunks, reads it back, and lets other readers of
 * the same file find and claim it. saveAt and loadAt list matching tags, and the library does the
 * actual chunk transfer. Loading checks each plane against the recorded size before the keeper
 * takes it. A keeper that loads whole is stamped with its file; lookups and claims work through
 * that stamp until releaseKeepersReadFrom clears it, so claims have to come before that call.
 */
#include <cstring>

#include "core/library.h"
#include "image/image_keeper.h"

namespace k5 {

namespace {

// A plane as the record writes it: its bytes where they lie, no more than the image's samples.
template <class T>
LibraryDiskData planeRow(const char* tag, const std::shared_ptr<std::vector<T>>& plane, std::size_t samples) {
  // An absent plane becomes an empty chunk, which the loader turns back into a null plane.
  if (!plane) return LibraryDiskData::bytesAt(tag, nullptr, 0);
  samples = std::min(samples, plane->size());
  // The chunk length is in bytes, not samples: a 4 by 3 image's raw48 plane has 36 samples and
  // takes 72 bytes.
  return LibraryDiskData::bytesAt(tag, plane->data(), static_cast<std::uint32_t>(samples * sizeof(T)));
}

// A plane chunk must hold exactly the samples the record's size says; anything else is not taken.
// The chunk's bytes become the plane as they are: an objects file's planes are copied no further.
Plane8 plane8From(std::vector<std::uint8_t>& bytes, std::size_t samples, bool& damaged) {
  if (bytes.empty()) return nullptr;
  // For a 4 by 3 image raw8 must be 12 bytes and raw24 36. The flag is only ever set here, so one
  // bad plane marks the whole record.
  if (bytes.size() != samples) {
    damaged = true;
    return nullptr;
  }
  return std::make_shared<Bytes>(std::move(bytes));
}

Plane16 plane16From(const std::vector<std::uint8_t>& bytes, std::size_t samples, bool& damaged) {
  if (bytes.empty()) return nullptr;
  if (bytes.size() != samples * 2) {
    damaged = true;
    return nullptr;
  }
  auto p = std::make_shared<Words>(samples);
  // The samples are copied as they lie, with no change of byte order, matching how planeRow hands
  // them out.
  std::memcpy(p->data(), bytes.data(), bytes.size());
  return p;
}

}  // namespace

int image_keeper::saveAt(std::FILE* file) {
  if (!_library) return 0;
  std::uint32_t serial = _library->identityOf(this);
  // Written once per objects file: the first write marks the keeper.
  if (serial && _library->itemBySig(serial) == this) return 1;
  _library->setItemSig(this, serial);

  // Both factors are widened before multiplying: 50,000 by 50,000 is 2.5 billion samples, too many
  // for int. A size that is not positive gives 0, and every pixel plane is then written empty.
  std::size_t n = width_ > 0 && height_ > 0 ? static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) : 0;
  // The chunk rows point at these locals, so they must stay alive until saveData returns.
  std::int32_t version = 1, self = static_cast<std::int32_t>(serial), w = width_, h = height_, d = depth_;
  std::int32_t qz = isQZ_, fileFormat = fileFormat_, size = static_cast<std::int32_t>(fileSize_), touched = touched_;
  // The palette is written only beside an 8-bit indexed plane; otherwise its chunk is empty.
  LibraryDiskData rgb = planeRow("RGBa", planes_.raw8 ? planes_.rgb : Plane8{}, kPaletteSize);
  std::string formatName = fileFormatName_, creator = fileCreator_, info = fileInfo_, fileName = fileName_,
              imageName = imageName_, shadowName = shadowName_;
  LibraryDiskData rows[] = {
      LibraryDiskData::mark("KINx", "IK__"),    LibraryDiskData::integer("VERl", &version),
      LibraryDiskData::integer("THSl", &self),  LibraryDiskData::integer("WIDl", &w),
      LibraryDiskData::integer("HEIl", &h),     LibraryDiskData::integer("DEPl", &d),
      planeRow("RW1a", planes_.raw8, n),        rgb,
      planeRow("RW3a", planes_.raw24, n * 3),   planeRow("RW6a", planes_.raw48, n * 3),
      planeRow("AL1a", planes_.alpha8, n),      planeRow("AL2a", planes_.alpha16, n),
      LibraryDiskData::integer("IQZl", &qz),    LibraryDiskData::integer("FORl", &fileFormat),
      LibraryDiskData::text("FORs", &formatName), LibraryDiskData::text("CREs", &creator),
      LibraryDiskData::integer("FSZl", &size),  LibraryDiskData::text("FIIs", &info),
      LibraryDiskData::text("FINs", &fileName), LibraryDiskData::text("IMNs", &imageName),
      LibraryDiskData::text("SHNs", &shadowName), LibraryDiskData::integer("ISTl", &touched),
      LibraryDiskData::mark("ENDx", "IK_E"),    LibraryDiskData::end()};
  return _library->saveData(file, rows) == ChunkError::None ? 1 : 0;
}

int image_keeper::loadAt(std::FILE* file) {
  if (!_library) return 0;
  // The record is read into locals first, so the keeper's own fields stay untouched until the
  // sizes have been checked.
  std::int32_t version = 0, signature = 0, w = 0, h = 0, d = 0, qz = 0, fileFormat = 0, size = 0, touched = 0;
  std::vector<std::uint8_t> raw8, rgb, raw24, raw48, alpha8, alpha16;
  std::string formatName, creator, info, fileName, imageName, shadowName;
  LibraryDiskData rows[] = {
      LibraryDiskData::integer("VERl", &version),  LibraryDiskData::integer("THSl", &signature),
      LibraryDiskData::integer("WIDl", &w),        LibraryDiskData::integer("HEIl", &h),
      LibraryDiskData::integer("DEPl", &d),        LibraryDiskData::bytes("RW1a", &raw8),
      LibraryDiskData::bytes("RGBa", &rgb),        LibraryDiskData::bytes("RW3a", &raw24),
      LibraryDiskData::bytes("RW6a", &raw48),      LibraryDiskData::bytes("AL1a", &alpha8),
      LibraryDiskData::bytes("AL2a", &alpha16),    LibraryDiskData::integer("IQZl", &qz),
      LibraryDiskData::integer("FORl", &fileFormat), LibraryDiskData::text("FORs", &formatName, 31),
      LibraryDiskData::text("CREs", &creator, 31), LibraryDiskData::integer("FSZl", &size),
      LibraryDiskData::text("FIIs", &info, 511),   LibraryDiskData::text("FINs", &fileName, 4095),
      LibraryDiskData::text("IMNs", &imageName, 4095), LibraryDiskData::text("SHNs", &shadowName, 127),
      LibraryDiskData::integer("ISTl", &touched),  LibraryDiskData::mark("ENDx", "IK_E"),
      LibraryDiskData::end()};
  ChunkError error = _library->loadData(file, rows);

  bool damaged = error != ChunkError::None;
  // A width or height of zero is a valid empty image. A negative one, or a size planeFits refuses,
  // is reset to 0 by 0, which makes any plane bytes in the record fail their check as well.
  bool badPlanes = w < 0 || h < 0 || (w > 0 && h > 0 && !planeFits(w, h, 1));
  if (badPlanes) damaged = true, w = h = 0;
  std::size_t n = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
  Planes p;
  p.raw8 = plane8From(raw8, n, damaged);
  p.raw24 = plane8From(raw24, n * 3, damaged);
  p.raw48 = plane16From(raw48, n * 3, damaged);
  p.alpha8 = plane8From(alpha8, n, damaged);
  p.alpha16 = plane16From(alpha16, n, damaged);
  // A palette of the wrong length is replaced by the grey ramp and does not count as damage.
  if (p.raw8) p.rgb = rgb.size() == kPaletteSize ? std::make_shared<Bytes>(std::move(rgb)) : greyRamp();
  // A record read whole whose planes do not fit its size is damaged all the same.
  if (damaged && error == ChunkError::None) _library->noteReadDamage(ChunkError::BadPlanes);
  if (qz) {
    // A saved placeholder is restored as a new one rather than from planes of the wrong size.
    beQZ(false);
  } else {
    planes_ = p;
    width_ = w;
    height_ = h;
    isQZ_ = false;
  }
  // These follow the placeholder branch too, so the record's values replace any that beQZ set.
  depth_ = d;
  fileFormat_ = fileFormat;
  fileFormatName_ = formatName;
  fileCreator_ = creator;
  fileSize_ = size;
  fileInfo_ = info;
  fileName_ = fileName;
  imageName_ = imageName;
  shadowName_ = shadowName;
  touched_ = touched != 0;
  _library->setItemSig(this, static_cast<std::uint32_t>(signature));
  // Even on 0 the keeper has been filled with whatever passed the checks; loadImageKeeperAt
  // discards it.
  return damaged ? 0 : 1;
}

// The return value says whether the next record was a keeper, not whether it loaded: a damaged one
// is deleted and still gives true.
bool loadImageKeeperAt(std::FILE* file) {
  if (!file || !_library || peekRecordKind(file) != "IK__") return false;
  auto* keeper = new image_keeper;
  if (!keeper->loadAt(file)) {
    delete keeper;
    return true;
  }
  keeper->readFrom_ = file;
  return true;
}

image_keeper* keeperReadFrom(std::FILE* file, const void* object) {
  if (!file || !object || !_library) return nullptr;
  // Only an object the registry holds as a keeper is looked at as one.
  for (void* k : _library->items("imageKeeper"))
    if (k == object) {
      auto* keeper = static_cast<image_keeper*>(k);
      return keeper->readFrom_ == file ? keeper : nullptr;
    }
  return nullptr;
}

// readClaims_ is 0 when unclaimed, the number of shared claims when positive, and -1 under an
// exclusive claim. Two shared claims make it 2, and an exclusive request is then refused; once it
// is -1, every further request is refused.
image_keeper* claimKeeperReadFrom(std::FILE* file, const void* object, bool exclusive) {
  image_keeper* k = keeperReadFrom(file, object);
  if (!k || k->readClaims_ < 0 || (exclusive && k->readClaims_ > 0)) return nullptr;
  k->readClaims_ = exclusive ? -1 : k->readClaims_ + 1;
  return k;
}

void releaseKeepersReadFrom(std::FILE* file) {
  if (!file || !_library) return;
  for (void* object : _library->items("imageKeeper")) {
    auto* keeper = static_cast<image_keeper*>(object);
    if (keeper->readFrom_ != file) continue;
    // A later file that the system happens to open at the same address must not find it.
    keeper->readFrom_ = nullptr;
    keeper->readClaims_ = 0;
    // Release comes last, so neither field is touched after the hold is gone.
    image_keeper::release(keeper);
  }
}

// Identity 0 means none. The registry may answer with an object of another kind, which the pointer
// overload rejects before any cast.
image_keeper* keeperReadFrom(std::FILE* file, std::uint32_t identity) {
  if (!identity || !_library) return nullptr;
  return keeperReadFrom(file, _library->itemBySig(identity));
}

}  // namespace k5
