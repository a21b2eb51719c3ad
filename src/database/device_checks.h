#pragma once
// What the Configure Devices and Media window decides without a window: which names a new device or
// medium may take, the information text of a selected entry, which buttons a selection enables, and
// the delete questions.

#include <string>
#include <string_view>

#include "database/drive_manager.h"

namespace k5 {

// The names the program keeps for itself ("NULL:" is the removed-files folder, "QZ" its own signature
// and so on), in any letter case.
bool isReservedDriveName(std::string_view name);

// A device's target: an absolute mount point ("/media/cam", "/"; blanks allowed, no ".." part), or the
// name of another entry (an assign's target) under the rules of names.
bool isAcceptableDeviceTarget(std::string_view target);
// target may be null (the dialog checks the name alone).
bool isNewDeviceNameAcceptible(const ZazDriveManager& drives, const char* target, const char* name);
// device may be null (the medium is recorded without a device).
bool isNewMediaNameAcceptible(const ZazDriveManager& drives, const char* device, const char* name);

// The information text of a listed device or medium; empty for a name whose chain of targets ends at
// no device.
std::string deviceInfoText(const ZazDriveManager& drives, std::string_view device);
std::string mediaInfoText(const ZazDriveManager& drives, std::string_view medium);

struct DeviceWindowButtons {
  bool deleteDevice = false, deleteMedia = false, examineMediaChange = false;
};
DeviceWindowButtons deviceWindowButtons(bool deviceSelected, bool mediaSelected);

// The device whose medium "Examine Media Change" reads: the selected device itself, or the device
// the selected medium is believed to be in. Empty when there is none.
std::string deviceToExamine(const ZazDriveManager& drives, std::string_view device, std::string_view medium);
// The status-board line after the examination.
std::string mediaChangeReport(const ZazDriveManager& drives, std::string_view device);

std::string deleteDeviceTitle(std::string_view name);
std::string deleteMediaTitle(std::string_view name);
inline constexpr const char* kDeleteDeviceQuestion = "Are you sure?";
inline constexpr const char* kDeleteMediaQuestion =
    "Are you sure?  (All database information about which files are contained on this removable media will be "
    "retained)";

}  // namespace k5
