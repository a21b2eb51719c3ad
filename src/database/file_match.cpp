#include <algorithm>
#include <bit>

#include "core/paths.h"
#include "database/file_list.h"
#include "database/file_manager.h"

namespace k5 {

std::atomic<int> f14{0};

FileListMatchReceiver::FileListMatchReceiver(ZazFileList& list, FolderLookup folderOf)
    : list_(list), folderOf_(std::move(folderOf)) {}

const std::string& FileListMatchReceiver::folder(std::int32_t dirId) {
  // Folder ids are handed out one after the other, so a vector holds them; an odd large id is only
  // remembered while its run lasts.
  constexpr std::int32_t kCachedIds = 1 << 20;
  if (dirId < 0 || dirId >= kCachedIds) {
    if (dirId != lastDir_) {
      lastDir_ = dirId;
      lastPath_ = folderOf_ ? folderOf_(dirId).value_or(std::string()) : std::string();
    }
    return lastPath_;
  }
  auto at = static_cast<std::size_t>(dirId);
  if (at >= known_.size()) {
    known_.resize(at + 1, false);
    byId_.resize(at + 1);
  }
  if (!known_[at]) {
    known_[at] = true;
    byId_[at] = folderOf_ ? folderOf_(dirId).value_or(std::string()) : std::string();
  }
  return byId_[at];
}

void FileListMatchReceiver::onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) {
  const std::string& base = folder(dirId);
  ++sliceHits_;
  sliceBytes_ += base.size() + name.size() + 2;
  if (base.empty() || base.back() != '/') {
    list_.add(fullName(base, name), oid);
    return;
  }
  // The usual case: a folder of the table ends in '/', and the path is built in one reused buffer.
  path_.assign(base);
  path_.append(name);
  list_.add(path_, oid);
}

void FileListMatchReceiver::betweenSlices() {
  mostHits_ = std::max(mostHits_, sliceHits_);
  mostBytes_ = std::max(mostBytes_, sliceBytes_);
  sliceHits_ = 0;
  sliceBytes_ = 0;
  list_.reserve(2 * mostHits_, 2 * mostBytes_);
}

std::vector<std::uint8_t> ZazFileManager::describedObjects(const std::uint8_t* bits, std::size_t bitBytes,
                                                           const std::function<bool(std::string_view)>& accepts) {
  std::vector<std::uint8_t> out(bitBytes);
  for (std::size_t byte = 0; byte < bitBytes; ++byte)
    for (unsigned left = bits[byte]; left; left &= left - 1) {
      const int bit = std::countr_zero(left);
      const auto oi = static_cast<std::int32_t>(byte * 8 + static_cast<std::size_t>(bit));
      if (oi == 0) continue;
      const std::string description = fileDesc(oi);
      if (!description.empty() && accepts(description)) out[byte] |= static_cast<std::uint8_t>(1u << bit);
    }
  return out;
}

}  // namespace k5
