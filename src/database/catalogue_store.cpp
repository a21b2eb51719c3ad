#include "database/catalogue_store.h"

#include "core/paths.h"
#include "core/status.h"
#include "database/file_list.h"
#include "platform/os/loop.h"

namespace k5 {

namespace {

// What the read after a connect mends is told on the status board, which belongs to the
// presentation thread: the worker's line is handed over (without an event loop it is only in the
// store's notes).
void boardLine(const std::string& text) {
  pf::post([text] {
    if (_forsoka) _forsoka->message(text);
  });
}

}  // namespace

std::vector<std::string> CatalogueDirectoryManager::flushData() {
  if (table_.flushData()) return {};
  return {fullName(folder_, "dirs.dat")};
}

void CatalogueFileManager::matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                                     std::size_t bitBytes, bool descriptionRequired, bool prefixOnly) {
  store_->matchInto(pattern, bits, bitBytes, descriptionRequired, prefixOnly, receiver);
  receiver.onFileMatchDone();
}

void CatalogueFileManager::matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                                     bool descriptionRequired, bool prefixOnly) {
  auto& dirs = store_->directories();
  FileListMatchReceiver receiver(list, [&dirs](std::int32_t id) { return dirs.findDirectory(id); });
  matchFile(pattern, receiver, bits, bitBytes, descriptionRequired, prefixOnly);
}

void CatalogueFileManager::matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                                     std::size_t bitBytes, bool descriptionRequired) {
  matchFile(pattern, receiver, bits, bitBytes, descriptionRequired, f14.load() != 0);
}

void CatalogueFileManager::matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                                     bool descriptionRequired) {
  matchFile(pattern, list, bits, bitBytes, descriptionRequired, f14.load() != 0);
}

std::optional<CatalogueParts> openCatalogueStore(const std::string& folder, std::string* error, StoreConnect how) {
  CatalogueParts parts;
  auto dirs = std::make_unique<CatalogueDirectoryManager>();
  dirs->folder_ = folder;
  if (!dirs->table_.load(folder, &parts.notes)) {
    if (error) *error = fullName(folder, "dirs.dat") + ": the file cannot be read.";
    return std::nullopt;
  }
  std::string why;
  if (!how.report) how.report = boardLine;
  auto store = FileStore::open(folder, dirs->table_, &why, &parts.notes, how);
  if (!store) {
    if (error) *error = fullName(folder, why);
    return std::nullopt;
  }
  parts.files = std::make_unique<CatalogueFileManager>(std::move(store));
  parts.directories = std::move(dirs);
  return parts;
}

}  // namespace k5
