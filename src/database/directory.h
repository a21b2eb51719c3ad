#pragma once
// The one enumeration of a folder in the program: its files, its subfolders or both, as full paths.
//
// A folder may be named by a drive-table entry of the connected database ("PHOTOS1:/cats"): it is
// listed where that entry is mounted now, and the names keep the entry's form. When the entry is a
// removable medium that is not in its device, the user is asked to insert it (its signature file
// tells whether the right one came) or may have the folder's content derived from what the
// database recorded there. The questions go through pf::ask, so a listing on a worker waits for the
// user's answer; it holds no lock of the database's while it waits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"

namespace k5 {

class ZazFileList;

class ZazDirectory {
 public:
  static constexpr int kFiles = 0, kFolders = 1, kBoth = 2;
  static constexpr std::size_t kNameStep = 1024;
  // How long a listing waits for a medium to be mounted after the user said it is in, and how often
  // it looks.
  static constexpr int kMountWaitMs = 5000;
  static constexpr int kMountPollMs = 100;

  // Lists at once. kind 0: plain files; 1: folders (with "." and ".." first); any other: both.
  // intoList: the names go into list(), else into names().
  ZazDirectory(std::string_view folder, int kind = kFiles, bool intoList = true);
  ~ZazDirectory();
  ZazDirectory(const ZazDirectory&) = delete;
  ZazDirectory& operator=(const ZazDirectory&) = delete;

  // The list of list mode (null in array mode); it stays the listing's until taken over
  // (ZazFileList::become, or takeList).
  ZazFileList* list() { return list_.get(); }
  std::unique_ptr<ZazFileList> takeList();
  // The names of array mode; takeNames hands them over, leaving none.
  const std::vector<std::string>& names() const { return names_; }
  std::vector<std::string> takeNames() { return std::move(names_); }
  int nameCount() const { return static_cast<int>(names_.size()); }
  std::size_t nameCapacity() const { return names_.capacity(); }
  // Whether the folder itself was read (false: it could not be, or the listing was derived from the
  // database or ended at the user's No).
  bool listed() const { return listed_; }
  bool derived() const { return derived_; }
  // Why the folder could not be read (the system's error number), 0 when it was or was not tried.
  int readError() const { return readError_; }
  // The stamp of the folder read, as it was opened, before its entries were read; nullopt when it
  // was not read.
  const std::optional<pf::FolderStamp>& stamp() const { return stamp_; }

  void add(std::string_view path);

  // The full, lexically normal form of a folder path: a drive part "NAME:" is kept and the rest made
  // absolute under it ("PHOTOS1:cats/../dogs" is "PHOTOS1:/dogs"); another path is made absolute
  // under the working folder. ".." never climbs above a root. "" stands for ".". No trailing '/'
  // but for a root.
  static std::string normalFolder(std::string_view path);

 private:
  enum class Check { List, Derive, Nothing };
  Check checkMedium(const std::string& folder);
  void derive(const std::string& folder);
  void enumerate(const std::string& where, const std::string& shownPrefix, int kind);

  std::unique_ptr<ZazFileList> list_;
  std::vector<std::string> names_;
  bool intoList_ = true;
  bool listed_ = false;
  bool derived_ = false;
  int readError_ = 0;
  std::optional<pf::FolderStamp> stamp_;
};

}  // namespace k5
