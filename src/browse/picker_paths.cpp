#include "browse/picker_paths.h"

#include <algorithm>
#include <strings.h>

#include "core/paths.h"
#include "database/database.h"
#include "database/file_list.h"
#include "database/file_manager.h"
#include "platform/os/files.h"
#include "platform/os/mounts.h"

namespace k5 {

namespace {

// "NAME:" of a path with a drive part, else "".
std::string_view driveHead(std::string_view path) {
  if (!hasDrivePart(path)) return {};
  return path.substr(0, path.find(':') + 1);
}

}  // namespace

std::string driveFolder(std::string_view drive) {
  std::string out(drive);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string joinFolder(std::string_view folder, std::string_view name) {
  std::string out = folder.empty() ? pf::currentFolder() : std::string(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parentFolder(std::string_view folder) {
  // An absolute path in normal form, as each step of a walk gives, loses its last part at once.
  if (!folder.empty() && folder.front() == '/') {
    std::string_view f = folder;
    if (f.size() > 1 && f.back() == '/') f.remove_suffix(1);
    bool normal = true;
    for (std::size_t start = 1; normal && start < f.size();) {
      std::size_t end = std::min(f.find('/', start), f.size());
      std::string_view part = f.substr(start, end - start);
      normal = !part.empty() && part != "." && part != "..";
      start = end + 1;
    }
    if (normal) return std::string(f.substr(0, f.rfind('/') + 1));
  }
  std::string whole = folder.empty() ? pf::currentFolder() : std::string(folder);
  std::string_view head = driveHead(whole);
  if (head.empty() && (whole.empty() || whole.front() != '/')) whole = joinFolder(pf::currentFolder(), whole);
  std::string_view rest = std::string_view(whole).substr(head.size());
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (!parts.empty()) parts.pop_back();
  std::string out(head);
  out += '/';
  for (std::string_view part : parts) {
    out += part;
    out += '/';
  }
  return out;
}

std::vector<std::string> pickerDrives(const DriveKinds& kinds) {
  std::vector<std::string> out = pf::userMountPoints();
  ZazDatabase* db = connectedDatabase();
  if (!db) return out;
  ZazDriveManager& table = db->drives();
  for (int i = 0, n = table.count(); i < n; ++i) {
    auto record = table.findDrive(i);
    if (!record) continue;
    bool listed = (record->type == kFixedDrive && kinds.physical) ||
                  ((record->type == kRemovableDrive || record->type == kReadOnlyRemovable) && kinds.devices) ||
                  (record->type == kMedium && kinds.media);
    if (listed) out.push_back(record->name + ":");
  }
  return out;
}

std::vector<std::string> pickerFolders(const std::string& folder, std::optional<pf::FolderStamp>* stamp) {
  std::vector<std::string> names;
  {
    // The listing's own names, not a file list: a file list starts with room for thousands of
    // paths, which costs more than listing a folder of a few.
    ZazDirectory listing(folder, ZazDirectory::kFolders, false);
    if (stamp) *stamp = listing.stamp();
    names.reserve(listing.names().size() + 2);
    for (const std::string& full : listing.names()) {
      std::string_view path = full;
      std::string_view name = path.substr(path.rfind('/') + 1);
      if (name == "." || name == "..") continue;  // put first below, whether the listing has them or not
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int folded = strcasecmp(a.c_str(), b.c_str());
    return folded != 0 ? folded < 0 : a < b;
  });
  names.insert(names.begin(), {".", ".."});
  return names;
}

void PickerPaths::showEntry(const std::string& text) {
  // Laying out the entry's text is the dearest part of a step: a text it shows already is not set.
  if (entryKnown_ && text == entry_) return;
  entry_ = text;
  entryKnown_ = true;
  ++updateDepth_;
  if (entrySink) entrySink(text);
  --updateDepth_;
}

void PickerPaths::setPath(const std::string& path) {
  current_ = path;
  chosen_ = path;
  showEntry(path);
  refresh();
}

void PickerPaths::refresh() {
  drives_ = pickerDrives(kinds_);
  folders_ = folderList(current_);
  if (listsChanged) listsChanged();
}

std::vector<std::string> PickerPaths::folderList(const std::string& folder) {
  constexpr std::size_t kKept = 32;
  // The system stamps a folder to its clock tick: a change within the tick of the one before leaves
  // the stamp as it was, so a listing is kept only once its folder's stamp is this much older.
  constexpr std::int64_t kSettledNs = 1000000000;
  // A folder on a named drive may ask for its medium, and an empty or relative one follows the
  // working folder: those are listed every time.
  const bool keepable = !folder.empty() && folder.front() == '/';
  for (std::size_t i = recent_.size(); keepable && i-- > 0;) {
    if (recent_[i].folder != folder) continue;
    std::optional<pf::FolderStamp> now = pf::folderStamp(folder);
    if (!now || recent_[i].stamp != *now) {
      recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    std::rotate(recent_.begin() + static_cast<std::ptrdiff_t>(i), recent_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                recent_.end());
    return recent_.back().names;
  }
  // A folder not kept is stamped by its listing, as it is opened: one look-up of its path, not two.
  const std::int64_t listedAt = pf::FolderStamp::now();
  std::optional<pf::FolderStamp> stamp;
  std::vector<std::string> names = pickerFolders(folder, &stamp);
  ++listings_;
  if (keepable && stamp && listedAt - stamp->modifiedNs > kSettledNs) {
    if (recent_.size() >= kKept) recent_.erase(recent_.begin());
    recent_.push_back({folder, *stamp, names});
  }
  return names;
}

void PickerPaths::edited(const std::string& text) {
  if (updateDepth_ > 0) return;
  entry_ = text;
  chosen_ = text;
  refresh();
}

void PickerPaths::deviceSelect(int row) {
  if (row < 0 || row >= static_cast<int>(drives_.size())) return;
  chosen_ = driveFolder(drives_[static_cast<std::size_t>(row)]);
  showEntry(chosen_);
}

void PickerPaths::deviceEnter(int row) {
  if (row >= 0 && row < static_cast<int>(drives_.size())) {
    current_ = drives_[static_cast<std::size_t>(row)];
    chosen_ = driveFolder(current_);
    showEntry(chosen_);
  }
  refresh();
}

bool PickerPaths::pathOf(int row, std::string* path) const {
  if (row < 0 || row >= static_cast<int>(folders_.size())) return false;
  const std::string& name = folders_[static_cast<std::size_t>(row)];
  if (name == ".") return false;
  *path = name == ".." ? parentFolder(current_) : joinFolder(current_, name) + "/";
  return true;
}

void PickerPaths::directorySelect(int row) {
  std::string path;
  if (!pathOf(row, &path)) return;
  chosen_ = path;
  showEntry(path);
}

void PickerPaths::directoryEnter(int row) {
  std::string path;
  bool some = row >= 0 && row < static_cast<int>(folders_.size());
  if (some && !pathOf(row, &path)) return;  // "."
  if (some) {
    chosen_ = path;
    current_ = path;
    showEntry(path);
  }
  refresh();
}

}  // namespace k5
