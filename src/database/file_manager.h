#pragma once
// What the database knows of files and folders: the file manager (object records, the name index and
// the descriptions) and the directory manager (the registered folders). The catalogue store puts its
// managers behind these interfaces; until then the program runs with a stand-in that knows no file,
// and tests use the in-memory catalogue of memory_catalogue.h.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/catalogue.h"

namespace k5 {

class ZazFileList;

// Receives the hits of a catalogue match in index order, then onFileMatchDone once.
class FileMatchReceiver {
 public:
  virtual ~FileMatchReceiver() = default;
  // name: the file name without its folder; dirId: its folder in the directory table.
  virtual void onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) = 0;
  virtual void onFileMatchDone() = 0;
  // A long match lets go of the catalogue lock now and then; this is called meanwhile, off the
  // lock, for work that would keep others waiting if done inside a hit (growing storage).
  virtual void betweenSlices() {}
};

// Collects the hits of a match into a file list: the full path (the folder from the directory
// table, joined with the name) and the object id. Hits in name order come from folders all over the
// table, so each folder's path is looked up once per match and kept by its id; a folder the table
// does not know gives the bare name.
class FileListMatchReceiver : public FileMatchReceiver {
 public:
  using FolderLookup = std::function<std::optional<std::string>(std::int32_t dirId)>;
  FileListMatchReceiver(ZazFileList& list, FolderLookup folderOf);
  void onFileMatch(std::string_view name, std::int32_t dirId, std::int32_t oid) override;
  void onFileMatchDone() override {}
  // Makes room for twice the most hits (and path bytes) a slice has brought so far.
  void betweenSlices() override;

 private:
  ZazFileList& list_;
  FolderLookup folderOf_;
  const std::string& folder(std::int32_t dirId);
  std::vector<std::string> byId_;  // ids up to kCachedIds
  std::vector<bool> known_;
  std::int32_t lastDir_ = -1;
  std::string lastPath_;
  std::string path_;
  int sliceHits_ = 0, mostHits_ = 0;
  std::size_t sliceBytes_ = 0, mostBytes_ = 0;
};

// While set, matches compare a long name by the 14 bytes the name index holds of it and read no
// record for it (hits still carry full names). The search windows' "F14" boxes set it on the
// presentation thread while matches run on workers; a match reads it once, as it starts.
extern std::atomic<int> f14;

// Object ids are record numbers of the record file; a store keeps far fewer than this.
inline constexpr std::int32_t kMaxObjectId = 0x3FFFFFFF;
inline bool validObjectId(std::int64_t oi) { return oi > 0 && oi <= kMaxObjectId; }

class ZazFileManager {
 public:
  virtual ~ZazFileManager() = default;
  // Adds a record (object id 0, or a name the index does not hold yet) or rewrites the record it
  // names. The object id; 0 on failure.
  virtual std::int32_t addFile(ZazDiskFile& record) = 0;
  // addFile for each record, in one pass over the store where the manager can (one write, one
  // re-sort of the name index); the new ids are written into the records. The number added.
  virtual int addFiles(std::vector<ZazDiskFile>& records) {
    int added = 0;
    for (ZazDiskFile& r : records)
      if (std::int32_t oi = addFile(r)) {
        r.setObjectId(oi);
        ++added;
      }
    return added;
  }
  // The record of an object id; nullopt for an id the store does not hold (0, negative, too big).
  virtual std::optional<ZazDiskFile> findFile(std::int32_t oi) = 0;
  // The object id of a file name (without folder); 0 when the store does not know it.
  virtual std::int32_t findFileOI(std::string_view fileName) = 0;
  virtual std::string fileDesc(std::int32_t oi) = 0;
  // Rewrites a record in place; false for an object id the store does not hold.
  virtual bool updateFileInfo(const ZazDiskFile& record, bool storeDescription) = 0;
  // Soft delete: the record moves to the removed-files folder.
  virtual void removeFile(std::string_view fileName) = 0;
  // Adds the full path and object id of every catalogued, not removed file whose name matches the
  // pattern, whose bit is set in bits (when given) and that has a description (when required).
  virtual void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                         bool descriptionRequired) = 0;
  // The same match handed to a receiver (a thumbnail view), in name order, then onFileMatchDone.
  // The match holds the database lock while it calls the receiver; a long one lets it go now and
  // then between hits (betweenSlices). A manager that knows no file reports none.
  virtual void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                         std::size_t bitBytes, bool descriptionRequired) {
    (void)pattern, (void)bits, (void)bitBytes, (void)descriptionRequired;
    receiver.onFileMatchDone();
  }
  // Full paths (folder joined with the name) and object ids of the live files recorded in a folder,
  // in name order. The folder is given as the directory table keeps it ("PHOTOS1:/cats/").
  virtual std::vector<std::pair<std::string, std::int32_t>> deriveContent(std::string_view folder) {
    (void)folder;
    return {};
  }
  // The same matches with f14's value given, for a job that carries its own: prefixOnly stands for
  // f14. The five-argument forms read f14 once, as they start. A manager that keeps no name prefix
  // apart has nothing to narrow and ignores it.
  virtual void matchFile(std::string_view pattern, ZazFileList& list, const std::uint8_t* bits, std::size_t bitBytes,
                         bool descriptionRequired, bool prefixOnly) {
    (void)prefixOnly;
    matchFile(pattern, list, bits, bitBytes, descriptionRequired);
  }
  virtual void matchFile(std::string_view pattern, FileMatchReceiver& receiver, const std::uint8_t* bits,
                         std::size_t bitBytes, bool descriptionRequired, bool prefixOnly) {
    (void)prefixOnly;
    matchFile(pattern, receiver, bits, bitBytes, descriptionRequired);
  }
  // The match into a view when one is given, else into a list; nothing with neither.
  void matchFile(std::string_view pattern, FileMatchReceiver* view, ZazFileList* list, const std::uint8_t* bits,
                 std::size_t bitBytes, bool descriptionRequired) {
    if (view)
      matchFile(pattern, *view, bits, bitBytes, descriptionRequired);
    else if (list)
      matchFile(pattern, *list, bits, bitBytes, descriptionRequired);
  }
  // The objects whose bit is set in bits, whose description is not empty and which accepts takes,
  // as bits of the same length (object k at bit k % 8 of byte k / 8; object 0 never), judged in id
  // order. A store that holds its lock for this lets it go about every millisecond and goes on with
  // the next id, so a description changed meanwhile is judged as it is when its turn comes.
  virtual std::vector<std::uint8_t> describedObjects(const std::uint8_t* bits, std::size_t bitBytes,
                                                     const std::function<bool(std::string_view)>& accepts);
  // Waits until a store that reads its records after the connect has read them all and mended what
  // disagreed with its index; what it found, as status-board lines. A manager without one: nothing.
  virtual std::vector<std::string> awaitFirstRead() { return {}; }
  // Entries of the name index: one per catalogued object.
  virtual std::int32_t indexEntries() const = 0;
  // Writes what the manager holds; the names of the files that could not be written.
  virtual std::vector<std::string> flushData() = 0;
  // The manager's line on the status board after a connect.
  virtual std::string statusLine() const = 0;
};

class ZazDirectoryManager {
 public:
  virtual ~ZazDirectoryManager() = default;
  // The id of a folder; a folder not registered yet is added (with the given id, else a new one).
  // 0 when it could not be registered.
  virtual std::int32_t addDirectory(const std::string& folder, std::int32_t id = 0) = 0;
  virtual std::int32_t findDirectory(const std::string& folder) = 0;  // 0: not registered
  virtual std::optional<std::string> findDirectory(std::int32_t id) = 0;
  virtual bool renameDirectory(const std::string& from, const std::string& to) = 0;
  virtual std::vector<std::string> flushData() = 0;
  virtual std::string statusLine() const = 0;
};

}  // namespace k5
