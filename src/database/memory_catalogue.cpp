/*
 * Implements the folder and file managers over plain containers. A file record refers to its
 * folder by id, and its own object id is its position in the vector plus one, so records are never
 * erased: removal only moves a file to the removed folder. Adding either updates the record found
 * by id or name or appends a new one. Matching and folder listings both walk a name order that is
 * sorted afresh for each call, and matches go out through a receiver.
 */
#include "database/memory_catalogue.h"

#include <algorithm>

#include "core/paths.h"
#include "database/catalogue_files.h"
#include "database/directory_table.h"
#include "database/file_list.h"

namespace k5 {

std::int32_t MemoryDirectoryManager::addDirectory(const std::string& folder, std::int32_t id) {
  // A folder already known keeps its id, whatever id was asked for.
  if (std::int32_t known = findDirectory(folder)) return known;
  if (id <= 0 || folders_.count(id)) id = next_;
  // next_ stays above every id in use: after a folder is added with id 7 it is 8, and the next
  // folder without an id gets 8.
  next_ = std::max(next_, id + 1);
  folders_[id] = folder;
  return id;
}

std::int32_t MemoryDirectoryManager::findDirectory(const std::string& folder) {
  for (const auto& [id, f] : folders_)
    if (f == folder) return id;
  // 0 can mean "not found" because addDirectory gives out positive ids only.
  return 0;
}

std::optional<std::string> MemoryDirectoryManager::findDirectory(std::int32_t id) {
  auto it = folders_.find(id);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

bool MemoryDirectoryManager::renameDirectory(const std::string& from, const std::string& to) {
  std::int32_t id = findDirectory(from);
  // Refusing a name already in use keeps one id per folder name. Files store the id, so they
  // follow the rename without being touched.
  if (!id || findDirectory(to)) return false;
  folders_[id] = to;
  return true;
}

std::string MemoryDirectoryManager::statusLine() const {
  return "DB::Directory Manager initialized.  (" + std::to_string(folders_.size()) + " directories)";
}

std::int32_t MemoryFileManager::addFile(ZazDiskFile& record) {
  // The store's rules: a name it can keep, one file per name, and a cataloguing record (zeroed)
  // keeps the count of loads.
  if (!catalogue::acceptableName(record.fileName()) || record.objectId() < 0) return 0;
  // An object id in the record wins over its name, so a caller can rename a file by passing its id
  // with a new name. Without an id, a name already held updates that record rather than adding a
  // second one.
  std::int32_t oi = record.objectId() ? record.objectId() : findFileOI(record.fileName());
  if (oi != 0) {
    auto stored = findFile(oi);
    if (!stored) return 0;
    // With 5 loads stored, a record that brings 0 keeps 5, while one that brings 6 replaces it.
    if (record.accessCount() == 0) record.setAccessCount(stored->accessCount());
    record.setObjectId(oi);
    return updateFileInfo(record, true) ? oi : 0;
  }
  if (records_.size() >= static_cast<std::size_t>(kMaxObjectId)) return 0;
  // The id is set before the copy is stored, so the caller's record and the stored one both carry
  // it.
  record.setObjectId(static_cast<std::int32_t>(records_.size() + 1));
  records_.push_back(record);
  return record.objectId();
}

std::optional<ZazDiskFile> MemoryFileManager::findFile(std::int32_t oi) {
  // The upper bound is the size itself: with 3 records, ids 1 to 3 exist and id 3 is at index 2.
  if (!validObjectId(oi) || static_cast<std::size_t>(oi) > records_.size()) return std::nullopt;
  return records_[static_cast<std::size_t>(oi) - 1];
}

std::int32_t MemoryFileManager::findFileOI(std::string_view fileName) {
  // As the store answers: letter case folded, the live file first, then the lowest id.
  std::int32_t removed = directories_.findDirectory(kRemovedFolder), first = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!catalogue::equalFolded(records_[i].fileName(), fileName)) continue;
    auto oi = static_cast<std::int32_t>(i + 1);
    if (!removed || records_[i].directoryId() != removed) return oi;
    // Remembers the lowest removed match but keeps looking: if object 1 is removed and object 2 is
    // live under the same name, the answer is 2.
    if (!first) first = oi;
  }
  return first;
}

std::string MemoryFileManager::fileDesc(std::int32_t oi) {
  auto r = findFile(oi);
  return r ? r->description() : std::string();
}

bool MemoryFileManager::updateFileInfo(const ZazDiskFile& record, bool storeDescription) {
  if (!validObjectId(record.objectId()) || static_cast<std::size_t>(record.objectId()) > records_.size()) return false;
  ZazDiskFile& r = records_[static_cast<std::size_t>(record.objectId()) - 1];
  // The assignment below replaces the whole record, so the old description is saved first and put
  // back unless the caller wants the new one stored.
  std::string description = r.description();
  r = record;
  if (!storeDescription) r.setDescription(description);
  return true;
}

void MemoryFileManager::removeFile(std::string_view fileName) {
  // The record stays in its place, as erasing it would shift the object id of each later file. The
  // removed folder is made on first need, and an unknown name changes nothing.
  if (std::int32_t oi = findFileOI(fileName)) records_[static_cast<std::size_t>(oi) - 1].setDirectoryId(directories_.addDirectory(kRemovedFolder));
}

std::vector<std::int32_t> MemoryFileManager::nameOrder() const {
  // The store's name order: the first 14 name bytes, letter case folded, then the object id.
  std::vector<std::int32_t> ids(records_.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i + 1);
  std::vector<catalogue::IndexItem> keys(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) keys[i].setName(records_[i].fileName());
  // The ids start in rising order and the sort is stable, so equal names stay ordered by id
  // without comparing ids.
  std::stable_sort(ids.begin(), ids.end(), [&](std::int32_t a, std::int32_t b) {
    return catalogue::compareFolded(keys[static_cast<std::size_t>(a) - 1].name, keys[static_cast<std::size_t>(b) - 1].name) < 0;
  });
  return ids;
}

void MemoryFileManager::matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                                  std::size_t bitBytes, bool descriptionRequired) {
  matchFile(pattern, receiver, bits, bitBytes, descriptionRequired, f14.load() != 0);
}

void MemoryFileManager::matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                                  bool descriptionRequired) {
  FileListMatchReceiver receiver(list, [this](std::int32_t id) { return directories_.findDirectory(id); });
  matchFile(pattern, receiver, bits, bitBytes, descriptionRequired);
}

void MemoryFileManager::matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                                  std::size_t bitBytes, bool descriptionRequired, bool prefixOnly) {
  // This adds the removed folder if it is not there yet, so even a match can grow the folder
  // table.
  std::int32_t removed = directories_.addDirectory(kRemovedFolder);
  for (std::int32_t oi : nameOrder()) {
    const ZazDiskFile& r = records_[static_cast<std::size_t>(oi) - 1];
    if (removed && r.directoryId() == removed) continue;
    if (descriptionRequired && r.description().empty()) continue;
    // Object 10 is bit 2 of byte 1. An id beyond the end of the bitmap counts as not selected,
    // while a null bitmap selects everything.
    if (bits && (static_cast<std::size_t>(oi) / 8 >= bitBytes || !(bits[oi / 8] >> (oi % 8) & 1))) continue;
    std::string name = r.fileName();
    std::string_view compared = name;
    if (prefixOnly && compared.size() > catalogue::kPrefix) compared = compared.substr(0, catalogue::kPrefix);
    // With prefixOnly the pattern sees at most kPrefix bytes of the name, but the receiver still
    // gets the full name.
    if (pattern == "*" || match_tiny(compared, pattern)) receiver.onFileMatch(name, r.directoryId(), oi);
  }
  // Sent even when nothing matched, so a receiver can rely on it to finish.
  receiver.onFileMatchDone();
}

void MemoryFileManager::matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                                  bool descriptionRequired, bool prefixOnly) {
  FileListMatchReceiver receiver(list, [this](std::int32_t id) { return directories_.findDirectory(id); });
  matchFile(pattern, receiver, bits, bitBytes, descriptionRequired, prefixOnly);
}

std::vector<std::pair<std::string, std::int32_t>> MemoryFileManager::deriveContent(std::string_view folder) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  std::int32_t dir = directories_.findDirectory(std::string(folder));
  // An unknown folder gives an empty list. The removed folder is not skipped here, so its files
  // can be listed by its name.
  if (!dir) return out;
  for (std::int32_t oi : nameOrder()) {
    const ZazDiskFile& r = records_[static_cast<std::size_t>(oi) - 1];
    if (r.directoryId() == dir) out.push_back({fullName(folder, r.fileName()), oi});
  }
  return out;
}

std::string MemoryFileManager::statusLine() const {
  return "DB::File Manager initialized.  (" + std::to_string(records_.size()) + " files)";
}

std::int32_t MemoryFileManager::catalogue(const std::string& path, const std::string& formatName, std::int64_t size,
                                          const std::string& description) {
  ZazDiskFile r;
  // A name that cannot be stored is refused before the folder is added, so it leaves no empty
  // folder behind.
  if (!r.setFileName(fileName(path))) return 0;
  r.setDirectoryId(directories_.addDirectory(filePath(path)));
  r.setFormatName(formatName);
  r.setFileSize(size);
  r.setDescription(description);
  // The record has no object id yet, so addFile goes by name alone: cataloguing the same file name
  // under a second path moves the existing record to that folder and returns its old id.
  return addFile(r);
}

CatalogueParts memoryCatalogue() {
  CatalogueParts parts;
  auto dirs = std::make_unique<MemoryDirectoryManager>();
  // The file manager keeps a reference to the folder manager. Moving the unique_ptr afterwards
  // transfers ownership without moving the object, so the reference stays good.
  parts.files = std::make_unique<MemoryFileManager>(*dirs);
  parts.directories = std::move(dirs);
  return parts;
}

}  // namespace k5
