#pragma once
// The catalogue store behind the database's file and directory manager interfaces: the directory
// table (dirs.dat, oi.dat) and the file store (files.dat, files.idx, files.ivr, descs.dat, descs.fre)
// of one database folder.

#include <memory>
#include <optional>
#include <string>

#include "database/database.h"
#include "database/directory_table.h"
#include "database/file_manager.h"
#include "database/file_store.h"

namespace k5 {

class CatalogueDirectoryManager : public ZazDirectoryManager {
 public:
  std::int32_t addDirectory(const std::string& folder, std::int32_t id = 0) override { return table_.addDirectory(folder, id); }
  std::int32_t findDirectory(const std::string& folder) override { return table_.findDirectory(folder); }
  std::optional<std::string> findDirectory(std::int32_t id) override { return table_.findDirectory(id); }
  bool renameDirectory(const std::string& from, const std::string& to) override { return table_.renameDirectory(from, to); }
  std::vector<std::string> flushData() override;
  std::string statusLine() const override { return table_.statusLine(); }
  DirectoryTable& table() { return table_; }

 private:
  DirectoryTable table_;
  std::string folder_;
  friend std::optional<CatalogueParts> openCatalogueStore(const std::string&, std::string*, StoreConnect);
};

class CatalogueFileManager : public ZazFileManager {
 public:
  explicit CatalogueFileManager(std::unique_ptr<FileStore> store) : store_(std::move(store)) {}
  std::int32_t addFile(ZazDiskFile& record) override { return store_->addFile(record); }
  int addFiles(std::vector<ZazDiskFile>& records) override { return store_->addFiles(records); }
  std::optional<ZazDiskFile> findFile(std::int32_t oi) override { return store_->findFile(oi); }
  std::int32_t findFileOI(std::string_view fileName) override { return store_->findFileOI(fileName); }
  std::string fileDesc(std::int32_t oi) override { return store_->fileDesc(oi); }
  bool updateFileInfo(const ZazDiskFile& record, bool storeDescription) override {
    return store_->updateFileInfo(record, storeDescription);
  }
  void removeFile(std::string_view fileName) override { store_->removeFile(fileName); }
  using ZazFileManager::matchFile;
  void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired) override;
  void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired) override;
  void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired, bool prefixOnly) override;
  void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits, std::size_t bitBytes,
                 bool descriptionRequired, bool prefixOnly) override;
  std::vector<std::pair<std::string, std::int32_t>> deriveContent(std::string_view folder) override {
    return store_->deriveContent(folder);
  }
  std::vector<std::uint8_t> describedObjects(const std::uint8_t* bits, std::size_t bitBytes,
                                             const std::function<bool(std::string_view)>& accepts) override {
    return store_->describedObjects(bits, bitBytes, accepts);
  }
  std::vector<std::string> awaitFirstRead() override { return store_->awaitFirstRead(); }
  std::int32_t indexEntries() const override { return store_->indexEntries(); }
  std::vector<std::string> flushData() override { return store_->flushData(); }
  std::string statusLine() const override { return store_->statusLine(); }
  FileStore& store() { return *store_; }

 private:
  std::unique_ptr<FileStore> store_;
};

// Opens the store of a database folder; nullopt and the reason in *error when it cannot be used.
// What was mended is in the parts' notes.
std::optional<CatalogueParts> openCatalogueStore(const std::string& folder, std::string* error, StoreConnect how = {});

}  // namespace k5
