#pragma once
// What the directory picker does, apart from its window: the drive list (mount points, then the
// named devices and media of the connected database's drive table), the folder list of the current
// folder, and the paths that selecting and opening entries give. The window shows what this holds
// and hands it the user's selections, openings and typing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"

namespace k5 {

// The folder an entry of the drive list stands for, as the entry field shows it: a mount point T
// gives "T/" ("/" stays "/"), a named entry "NAME:" gives "NAME:/".
std::string driveFolder(std::string_view drive);
// The folder and a name in it, with one '/' between them (after "NAME:" too). An empty folder
// stands for the working folder.
std::string joinFolder(std::string_view folder, std::string_view name);
// The folder above, with its trailing '/': "/a/b/" gives "/a/"; a root ("/", "NAME:/") stays, and
// "." and ".." inside the path are taken into account. An empty folder stands for the working folder.
std::string parentFolder(std::string_view folder);

struct DriveKinds {
  bool physical = false, devices = false, media = false;
};
// The drive list: the mount points a user picks from, then, with a database connected, the names of
// its drive-table entries (with ':') of the kinds ticked; assigns are never listed.
std::vector<std::string> pickerDrives(const DriveKinds& kinds);
// The folder list: ".", ".." and the subfolders of the folder, by name. A folder that cannot be
// listed gives "." and ".." alone. With stamp, the stamp of the folder as it was listed (nullopt when
// it was not read).
std::vector<std::string> pickerFolders(const std::string& folder, std::optional<pf::FolderStamp>* stamp = nullptr);

// One picker's state. Every change of the entry text goes out through entrySink; the window's entry
// field then notifies its edit, which comes back as edited() and is ignored while the picker makes
// the change itself. listsChanged runs after each rebuild of the two lists.
class PickerPaths {
 public:
  static constexpr std::size_t kEntryLimit = 4095;

  std::function<void(const std::string&)> entrySink;
  std::function<void()> listsChanged;

  void setKinds(const DriveKinds& kinds) { kinds_ = kinds; }
  // The folder to show: the current folder and the entry text, then one rebuild.
  void setPath(const std::string& path);
  void refresh();
  // The user changed the entry text: it becomes the chosen path, and the lists are rebuilt as they
  // are (the picker does not move to the typed folder).
  void edited(const std::string& text);
  // By row of the drive or folder list (-1: none selected). Rows, not texts: a name that is not
  // valid UTF-8 is shown with replacement characters, while the paths keep its bytes.
  void deviceSelect(int row);
  void deviceEnter(int row);
  void directorySelect(int row);
  void directoryEnter(int row);

  const std::string& current() const { return current_; }
  const std::string& chosen() const { return chosen_; }
  const std::vector<std::string>& drives() const { return drives_; }
  const std::vector<std::string>& folders() const { return folders_; }
  int listings() const { return listings_; }  // folder listings made so far (not those taken again)
  bool updating() const { return updateDepth_ > 0; }  // the picker is changing the entry itself

 private:
  void showEntry(const std::string& text);
  // The path a folder entry stands for; false for "." (nothing changes).
  bool pathOf(int row, std::string* path) const;
  // The folder list of a folder: a listing kept from lately when the folder has not changed since.
  std::vector<std::string> folderList(const std::string& folder);

  DriveKinds kinds_;
  std::string current_, chosen_;
  std::string entry_;  // what the entry shows, as far as the picker knows
  bool entryKnown_ = false;
  std::vector<std::string> drives_, folders_;
  int updateDepth_ = 0;
  int listings_ = 0;
  // Folders listed lately, newest last: a walk comes back to each folder above by "..", and a
  // keystroke lists the current folder again.
  struct Listing {
    std::string folder;
    pf::FolderStamp stamp;
    std::vector<std::string> names;
  };
  std::vector<Listing> recent_;
};

}  // namespace k5
