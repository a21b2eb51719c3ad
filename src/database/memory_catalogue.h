/*
 * Declares a folder manager and a file manager that answer the catalogue interfaces from
 * containers in memory. The file manager works through a folder manager it does not own, turning
 * folder names into ids and back, so both have to be used as a pair. Nothing is written anywhere,
 * and the contents end with the objects.
 */
#pragma once
// A catalogue that keeps no file: records and folders held in memory, for tests and for tools.

#include <map>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/file_manager.h"

namespace k5 {

// Keeps one positive id per folder name; lookups by name scan the map, lookups by id use its key.
class MemoryDirectoryManager : public ZazDirectoryManager {
 public:
  std::int32_t addDirectory(const std::string& folder, std::int32_t id = 0) override;
  std::int32_t findDirectory(const std::string& folder) override;
  std::optional<std::string> findDirectory(std::int32_t id) override;
  bool renameDirectory(const std::string& from, const std::string& to) override;
  // There is nothing to write out, so the list returned is empty.
  std::vector<std::string> flushData() override { return {}; }
  std::string statusLine() const override;

 private:
  std::map<std::int32_t, std::string> folders_;
  // The next free id, above every key of folders_.
  std::int32_t next_ = 1;
};

class MemoryFileManager : public ZazFileManager {
 public:
  explicit MemoryFileManager(ZazDirectoryManager& directories) : directories_(directories) {}
  std::int32_t addFile(ZazDiskFile& record) override;
  std::optional<ZazDiskFile> findFile(std::int32_t oi) override;
  std::int32_t findFileOI(std::string_view fileName) override;
  std::string fileDesc(std::int32_t oi) override;
  bool updateFileInfo(const ZazDiskFile& record, bool storeDescription) override;
  void removeFile(std::string_view fileName) override;
  using ZazFileManager::matchFile;
  // The overloads without prefixOnly read that choice from a global setting at each call; the list
  // overloads wrap the list in a receiver and share the same matching loop.
  void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired) override;
  void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired) override;
  void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired, bool prefixOnly) override;
  void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired, bool prefixOnly) override;
  std::vector<std::pair<std::string, std::int32_t>> deriveContent(std::string_view folder) override;
  // Counts removed files too, since their records stay.
  std::int32_t indexEntries() const override { return static_cast<std::int32_t>(records_.size()); }
  std::vector<std::string> flushData() override { return {}; }
  std::string statusLine() const override;

  // Catalogues a file by its full path; its object id.
  std::int32_t catalogue(const std::string& path, const std::string& formatName = "JPEG", std::int64_t size = 0,
                         const std::string& description = "");

 private:
  // Sorts all records at each call; the result is a snapshot of ids, not a live view.
  std::vector<std::int32_t> nameOrder() const;
  // Not owned; it must outlive this manager.
  ZazDirectoryManager& directories_;
  // Only appended to or overwritten in place, which keeps the ids true.
  std::vector<ZazDiskFile> records_;  // record i has object id i + 1
};

// A memory catalogue for a connect (the parts of a CatalogueMaker).
CatalogueParts memoryCatalogue();

}  // namespace k5
