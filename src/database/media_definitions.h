#pragma once
// What the define drive, define removable media and media query dialogs do to the drive table,
// apart from their windows.

#include <optional>
#include <string>
#include <string_view>

#include "database/drive_manager.h"

namespace k5 {

// The type box of the define drive dialog: "Fixed Drive", "Logical Assign", "Read Only Drive",
// "Removable Drive"; no selection is a fixed drive.
std::int32_t driveTypeOfChoice(int index);

// Longest target a drive entry keeps (the record's field less its terminator).
inline constexpr std::size_t kMaxDriveTarget = 255;

// A target for a new entry of a type: a drive (types 1 to 3) stands for a mount point, an absolute
// path without a ".." step (blanks are fine: desktops mount media under their labels); an assign
// names another entry and is checked like a name by the devices window.
bool isAbsoluteDriveTarget(std::string_view target);

// Defines a medium on a device, the steps of the define removable media dialog after the user's
// answer: with sign set, the signature goes onto the medium in the drive the device leads to (only
// while a file system is mounted there) and the device's medium is read back quietly; the medium is
// added to the table whatever became of the signature. True when the signature was written.
bool defineMedium(ZazDriveManager& drives, const std::string& device, const std::string& name, bool sign);

// The media query: the signature of the medium now in a device's drive. nullopt when the device
// leads to no drive or the drive holds no signature (the manual dialog then asks); otherwise the
// token, which has become the drive's current medium.
struct MediaCheck {
  std::string token;
  bool definedMedium = false;  // the token names a medium of the table
};
std::optional<MediaCheck> checkMediaChange(ZazDriveManager& drives, const std::string& device);

// The manual media query for a device: whether a typed name may be taken (it leads to the same drive
// as the device), and taking it: a medium's name becomes the current medium of that drive; a drive
// or an assign changes nothing.
bool manualMediumAcceptable(const ZazDriveManager& drives, const std::string& device, const std::string& typed);
void takeManualMedium(ZazDriveManager& drives, const std::string& device, const std::string& typed);

// The notices of the media query.
std::string mediaChangeNotice(const MediaCheck& check);
std::string mediaChangeTitle(const MediaCheck& check);

}  // namespace k5
