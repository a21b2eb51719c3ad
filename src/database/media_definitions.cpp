/*
 * Carries out the dialogs' actions on the drive table that is passed in, and keeps no state of its
 * own. A device name is first followed to its end record, whose target is the mount point where
 * signatures are read or written and whose name is the drive that receives a current medium. The
 * media query reads a token there and the title and notice functions word its outcome; without a
 * token, the manual functions take a typed name instead.
 */
#include "database/media_definitions.h"

#include "database/media_signature.h"
#include "platform/os/mounts.h"

namespace k5 {

std::int32_t driveTypeOfChoice(int index) {
  switch (index) {
    case 1: return kAssign;
    case 2: return kReadOnlyRemovable;
    case 3: return kRemovableDrive;
    default: return kFixedDrive;
  }
}

bool isAbsoluteDriveTarget(std::string_view target) {
  // A target of 255 bytes passes and one of 256 is refused.
  if (target.empty() || target[0] != '/' || target.size() > kMaxDriveTarget) return false;
  if (target.find('\0') != std::string_view::npos) return false;
  std::size_t at = 0;
  // Each piece between slashes is compared whole, so "/a/../b" fails at its third piece while
  // "/a/..b" passes. A trailing slash gives one last empty piece, after which at is past the size.
  while (at <= target.size()) {
    std::size_t end = target.find('/', at);
    if (end == std::string_view::npos) end = target.size();
    if (target.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

bool defineMedium(ZazDriveManager& drives, const std::string& device, const std::string& name, bool sign) {
  bool signedIt = false;
  if (sign) {
    if (auto end = drives.findEndRecord(device); end && signatureRootUsable(end->target, pf::mounts())) {
      signedIt = writeMediaSignature(end->target, name);
      if (signedIt) drives.mediaChange(device, true);
    }
  }
  // Outside the signing branch, so an unmounted drive or a failed write still leaves the medium
  // defined.
  drives.addDrive(name, device, kMedium, 0);
  return signedIt;
}

std::optional<MediaCheck> checkMediaChange(ZazDriveManager& drives, const std::string& device) {
  auto end = drives.findEndRecord(device);
  if (!end) return std::nullopt;
  auto token = readMountedSignature(end->target, pf::mounts());
  if (!token) return std::nullopt;
  // Stored under the end record's name, since the device may be only an assign that leads to the
  // drive. This happens before the token is looked up, so an undefined name becomes current too.
  drives.setCurrentMedium(end->name, *token);
  MediaCheck check;
  check.token = *token;
  auto named = drives.findDrive(*token);
  check.definedMedium = named && named->type == kMedium;
  return check;
}

bool manualMediumAcceptable(const ZazDriveManager& drives, const std::string& device, const std::string& typed) {
  auto end = drives.findEndRecord(typed);
  if (!end) return false;
  // A medium of another device would be marked present in a drive that does not read it.
  auto own = drives.findEndRecord(device);
  return own && own->name == end->name;
}

void takeManualMedium(ZazDriveManager& drives, const std::string& device, const std::string& typed) {
  if (!manualMediumAcceptable(drives, device, typed)) return;
  auto medium = drives.findDrive(typed);
  // The check above also passes a drive or assign that leads to the same drive, so the type is
  // tested separately.
  if (!medium || medium->type != kMedium) return;
  drives.setCurrentMedium(drives.findEndRecord(device)->name, medium->name);
}

std::string mediaChangeTitle(const MediaCheck& check) {
  return check.definedMedium ? "Media change detected." : "Unknown media change detected.";
}

std::string mediaChangeNotice(const MediaCheck& check) {
  if (check.definedMedium) return "Media changed to " + check.token + " based on QZ signature on media.";
  return "QZ signature on media, \"" + check.token +
         "\", is not a defined media name; please add it or remove foreign media from drive.";
}

}  // namespace k5
