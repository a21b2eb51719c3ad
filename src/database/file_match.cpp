#include "core/paths.h"
#include "database/file_list.h"
#include "database/file_manager.h"

namespace k5 {

int f14 = 0;

FileListMatchReceiver::FileListMatchReceiver(ZazFileList& list, FolderLookup folderOf)
    : list_(list), folderOf_(std::move(folderOf)) {}

void FileListMatchReceiver::onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) {
  if (dirId != lastDir_) {
    lastDir_ = dirId;
    lastPath_ = folderOf_ ? folderOf_(dirId).value_or(std::string()) : std::string();
  }
  path_ = fullName(lastPath_, name);
  list_.add(path_, oid);
}

}  // namespace k5
