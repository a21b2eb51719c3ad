#include "database/device_checks.h"

#include <cctype>

#include "core/int256.h"

namespace k5 {

namespace {

constexpr const char* kReserved[] = {"QZ",       "NET",   "DB",       "NULL",  "INTERNET", "TRANSIT",
                                     "NIL",      "TRANSFER", "IDENT", "K5",       "UNKNOWN",  "RECOVER"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool hasAny(std::string_view text, std::string_view bytes) { return text.find_first_of(bytes) != std::string_view::npos; }

// Blanks, folder separators and backquotes never stand in a name; a colon only as its last byte.
bool nameCharactersPass(std::string_view name) {
  if (hasAny(name, " /\\`")) return false;
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos || colon == name.size() - 1;
}

bool isMountPoint(std::string_view target) { return !target.empty() && target[0] == '/'; }

bool climbs(std::string_view path) {
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

const char* deviceKind(std::int32_t type) {
  switch (type) {
    case kFixedDrive: return "Physical drive ";
    case kRemovableDrive: return "Removable drive ";
    case kReadOnlyRemovable: return "Read-only removable drive ";
    case kAssign: return "Assigned drive ";
    default: return "";
  }
}

std::string counters(const DriveRecord& r) { return sprint256(r.bytesRead) + " read and " + sprint256(r.bytesWritten); }

}  // namespace

bool isReservedDriveName(std::string_view name) {
  // "NULL:" names the removed-files folder as surely as "NULL" does.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  for (const char* r : kReserved)
    if (equalsIgnoringCase(name, r)) return true;
  return false;
}

bool isAcceptableDeviceTarget(std::string_view target) {
  if (isMountPoint(target)) return !climbs(target);
  return target.size() >= 2 && target[0] != '_' && !hasAny(target, " `") && !isReservedDriveName(target);
}

bool isNewDeviceNameAcceptible(const ZazDriveManager& drives, const char* target, const char* name) {
  if (target && !isAcceptableDeviceTarget(target)) return false;
  std::string_view n = name ? name : "";
  if (n.size() < 2 || n[0] == '_') return false;
  if (!nameCharactersPass(n) || isReservedDriveName(n)) return false;
  return !drives.findDrive(n);
}

bool isNewMediaNameAcceptible(const ZazDriveManager& drives, const char* device, const char* name) {
  if (device && drives.findDriveIdx(device) < 0) return false;
  std::string_view n = name ? name : "";
  if (n.size() < 2 || (n.size() == 2 && n[1] == ':') || n[0] == '_') return false;
  if (!nameCharactersPass(n) || isReservedDriveName(n)) return false;
  return !drives.findDrive(n);
}

std::string deviceInfoText(const ZazDriveManager& drives, std::string_view device) {
  auto r = drives.findDrive(device);
  auto e = drives.findEndRecord(device);
  if (!r || !e) return {};
  std::string text = deviceKind(r->type);
  text += r->name + ": is defined at mount point " + e->target + ".  ";
  text += "There has been " + counters(*e) + " written to this drive";
  if (r->type == kAssign)
    text += " and there has been " + counters(*r) + " written using this assigned name.";
  else
    text += ".";
  return text;
}

std::string mediaInfoText(const ZazDriveManager& drives, std::string_view medium) {
  auto m = drives.findDrive(medium);
  if (!m) return {};
  std::string text = m->type == kMedium ? "Media " : "";
  if (auto d = drives.findEndRecord(medium)) {
    text += m->name + ": is believed (generally) to be in drive " + d->name + ":.  ";
    text += "There has been " + counters(*d) + " written to this drive";
    text += " and there has been " + counters(*m) + " written on this media.";
  } else {
    text += m->name + ": is believed not to be inserted in any drive.  ";
    text += "There has been " + counters(*m) + " written on to media.";
  }
  return text;
}

DeviceWindowButtons deviceWindowButtons(bool deviceSelected, bool mediaSelected) {
  return {deviceSelected, mediaSelected, deviceSelected || mediaSelected};
}

std::string deviceToExamine(const ZazDriveManager& drives, std::string_view device, std::string_view medium) {
  if (!device.empty()) {
    auto r = drives.findDrive(device);
    return r ? r->name : std::string();
  }
  if (medium.empty()) return {};
  auto d = drives.findEndRecord(medium);
  return d ? d->name : std::string();
}

std::string mediaChangeReport(const ZazDriveManager& drives, std::string_view device) {
  auto end = drives.findEndRecord(device);
  if (!end) return "Drive " + std::string(device) + ": leads to no device.";
  if (end->currentMedium.empty()) return "Drive " + std::string(device) + ": holds no known media.";
  return "Drive " + std::string(device) + ": holds media " + end->currentMedium + ".";
}

std::string deleteDeviceTitle(std::string_view name) { return "Delete device \"" + std::string(name) + "\"."; }
std::string deleteMediaTitle(std::string_view name) {
  return "Delete info on removable media \"" + std::string(name) + "\".";
}

}  // namespace k5
