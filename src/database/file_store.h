#pragma once
// The catalogue's image file records (files.dat), the name index (files.idx), the description heap
// (descs.dat, descs.fre) and the index version (files.ivr); the layouts are in catalogue_files.h.
//
// Crash safety: a record reaches files.dat by one positioned write as soon as it changes; before the
// first such write after a connect or a flush, files.ivr becomes the dirty mark (0). A flush syncs
// files.dat, writes the changed and new index items in place, appends the new texts and freed pairs,
// zeroes freed texts, syncs, and only then puts 3 back in files.ivr. A connect that finds the dirty
// mark (or no well-formed index) makes every item from the records, which always hold the truth.
//
// The read after a connect: a connect that takes the saved index checks every item's folder
// against the directory table; an item whose folder the table does not hold goes to the removed
// files. Then a worker reads files.dat from end to end in 64 KiB pieces (a second thread, and any
// thread that waits for it, reads and digests pieces for it without the lock; the worker alone
// takes them in), checking each record against its item (valid word, id, name, folder) and
// learning the full long names, so lookups and matches read no record of their own once it is
// through. Every record read, by the worker or by a lookup before the worker got there, is checked
// where it is first read, in one place. A record that disagrees with its item sends the index
// through the rebuild's steps for it when the worker is through, and that is reported. A check
// never writes: a catalogue without damage is left byte for byte as it was.
//
// The identity of a catalogued file is its name without folder, letter case folded. A removed file
// keeps its record in the folder "NULL:/"; object ids are never reused.
//
// Every operation takes the catalogue lock and hands out copies.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/catalogue_files.h"
#include "database/catalogue_lock.h"
#include "database/directory_table.h"
#include "database/file_manager.h"
#include "database/name_index.h"
#include "image/catalogue.h"
#include "platform/os/random_access_file.h"

namespace k5 {

class RebuildProgress;

struct StoreConnect {
  RebuildProgress* progress = nullptr;  // null: the maker's window, if one is installed
  bool askUpgrade = true;               // the "Software upgrade" box for an old index version
  // Whether a worker reads every record after the connect (off, for tests that count reads: records
  // are read when first needed and checked then, and what disagrees is left for a connect that
  // reads them all).
  bool readAfterConnect = true;
  // Where what the read after the connect found and mended is told, from the worker (the status
  // board); awaitFirstRead gives it as well.
  std::function<void(const std::string&)> report;
};

class FileStore {
 public:
  using Connect = StoreConnect;
  using Item = catalogue::IndexItem;
  // The read after a connect goes through files.dat 64 KiB at a time: a buffer the processor's
  // cache holds, which the system fills several times quicker than a larger one.
  static constexpr std::int32_t kPieceRecords = 128;

  // Connects the files of a database folder. nullptr and the reason in *error when the folder's
  // files cannot be used; what was mended goes to *notes.
  static std::unique_ptr<FileStore> open(const std::string& folder, DirectoryTable& dirs, std::string* error,
                                         std::vector<std::string>* notes, Connect how = {});
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // The catalogue lock, for a caller that walks the store over several calls.
  void lock() { catalogueMutex().lock(); }
  void unlock() { catalogueMutex().unlock(); }

  // Adds a record, or rewrites the record of its object id, or of the name when the store knows the
  // name already (live first, then the lowest id). The object id; 0 when refused (a name the store
  // cannot keep, an id it does not hold) or not written.
  std::int32_t addFile(ZazDiskFile& record);
  // addFile for each; new ids are written into the records. The number added or rewritten.
  int addFiles(std::vector<ZazDiskFile>& records);
  // Rewrites the record of its object id; the item takes its folder (and description when asked).
  bool updateFileInfo(const ZazDiskFile& record, bool storeDescription);
  std::optional<ZazDiskFile> findFile(std::int32_t oi);
  // The object id of a name: the live one first, then the lowest id. 0 when unknown.
  std::int32_t findFileOI(std::string_view name);
  std::optional<Item> findFileOIrec(std::string_view name);
  void removeFile(std::string_view name);
  // Full paths and ids of the live files recorded in a folder, in name order.
  std::vector<std::pair<std::string, std::int32_t>> deriveContent(std::string_view folder);
  // Registers every listed full path as being in the folder of that id.
  void realizePath(const std::vector<std::string>& paths, std::int32_t directoryId);
  std::int32_t addDescData(std::string_view text, std::int32_t oi);
  void remDescData(std::int32_t oi);
  std::string fileDesc(std::int32_t oi);
  // The file manager's description filter: the texts are judged where the heap holds them, under
  // the lock, which is let go about every millisecond (not when the caller holds it too).
  std::vector<std::uint8_t> describedObjects(const std::uint8_t* bits, std::size_t bitBytes,
                                             const std::function<bool(std::string_view)>& accepts);
  // Every live file (not object 0, not removed) whose full name matches the pattern ("*" matches
  // all), whose bit is set (when bits are given) and that has a description (when asked), in name
  // order: f(full name, directory id, object id).
  void matchFiles(std::string_view pattern, const std::uint8_t* bits, std::size_t bitBytes, bool descriptionRequired,
                  const std::function<void(const std::string&, std::int32_t, std::int32_t)>& f);
  // The file manager's match: every live item whose name matches the pattern (letter case counts;
  // "*" takes every name), whose bit is set (when bits are given) and that has a description (when
  // asked), in name order, to receiver.onFileMatch with its full name. prefixOnly matches a long
  // name by the 14 bytes the index holds of it. A literal start of the pattern is found by a binary
  // search of the name order. onFileMatchDone is the caller's.
  // The walk holds the catalogue lock about a millisecond at a time, hands it to a thread waiting
  // for it, and goes on right after the last name it passed (by that name and id, found afresh when
  // the order changed meanwhile). So files added, removed or renamed meanwhile are seen as they are
  // when the walk reaches their place: a new or renamed name ahead of it is reported, one behind it
  // is not, a file removed before its turn is not, and no object is reported twice. A caller that
  // holds the lock itself keeps the walk in one piece.
  void matchInto(std::string_view pattern, const std::uint8_t* bits, std::size_t bitBytes, bool descriptionRequired,
                 bool prefixOnly, FileMatchReceiver& receiver);
  // Writes the index, the heap and the free list; the names of files that could not be written (the
  // dirty mark then stays).
  std::vector<std::string> flushData();

  std::int32_t indexEntries() const;
  std::int32_t recordCount() const;
  bool clean() const;
  std::string statusLine() const;
  bool rebuilt() const { return rebuilt_; }
  // What a whole rewrite of the index, heap and free list would write.
  std::string indexBytes() const;
  std::string heapBytes() const;
  std::string freeListBytes() const;
  std::size_t memoryBytes() const;
  // Records read from files.dat one by one since the connect (a measure for the benchmark and the
  // tests); the worker's sequential read counts apart.
  std::int64_t recordsRead() const { return recordsRead_.load(std::memory_order_relaxed); }
  std::int64_t recordsReadAfterConnect() const { return recordsScanned_.load(std::memory_order_relaxed); }
  // Waits until the worker has read every record after the connect (at once when none runs) and
  // mended what disagreed; what it found, as notes (the same went to the report).
  std::vector<std::string> awaitFirstRead();
  bool readingAfterConnect() const { return reading_.load(std::memory_order_acquire); }
  // The full name of an item (its record read once for a long name); "" for an unknown id.
  std::string fullName(std::int32_t oi);
  DirectoryTable& directories() { return dirs_; }

 private:
  FileStore(std::string folder, DirectoryTable& dirs);
  bool start(std::string* error, std::vector<std::string>* notes, Connect how);
  bool readRecord(std::int32_t oi, ZazDiskFile& out);
  // The one check of a record read for the first time since the connect: a record that agrees with
  // its item teaches the index its full name and its folder id; one that disagrees waits for the
  // repair. Records this store wrote count as read.
  void noteFirstRead(std::int32_t oi, const unsigned char* record);
  // What the check looks at, taken from a record's bytes without the lock. Every field is set by
  // factsOf (none has a default: a piece's 128 are made without zeroing).
  struct RecordFacts {
    bool trusted;  // says it is its record, written whole, with a name the store takes
    std::int32_t directoryId;
    unsigned char key[catalogue::kPrefix];  // the name's first 14 bytes as an item holds them
    std::string_view name;
    std::uint64_t hash;  // of a long name
  };
  static RecordFacts factsOf(std::int32_t oi, const unsigned char* record);
  // The check under the lock: true when the record agrees and its long name is to be learnt.
  bool checkFirstRead(std::int32_t oi, const RecordFacts& facts);
  bool agreesWithItem(std::int32_t oi, const RecordFacts& facts);
  void markRead(std::int32_t oi);
  bool lostFolder(std::int32_t dir);

  // A piece of files.dat read for the worker; pieces are kept for the next reads, since zeroing
  // 64 KiB that a read overwrites at once would cost as much as the read.
  struct Piece {
    std::int32_t first = 0, count = 0;
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[static_cast<std::size_t>(kPieceRecords) * ZazDiskFile::kSize]};
    std::array<RecordFacts, kPieceRecords> facts;
  };
  void startReadingAfterConnect(std::int32_t from, std::int32_t end);
  void readAfterConnect();
  std::unique_ptr<Piece> readPiece();
  void putBack(std::unique_ptr<Piece> piece);
  void takeIn(const Piece& piece);
  void helpRead(std::chrono::steady_clock::time_point until);
  void repairDisagreements(std::vector<std::string>& notes);
  // Before a lookup of a long name whose run is not known yet while the worker reads: helps the
  // worker a moment when many of its records are missing, then reads the missing ones with the
  // lock let go.
  void awaitNamesOf(std::string_view name);
  // help: read pieces for the worker meanwhile (for a caller that has nothing else to do).
  void waitForFirstRead(std::chrono::steady_clock::time_point until, bool help = false);
  void readScattered(std::vector<std::int32_t>& ids, std::vector<unsigned char>& bytes, std::vector<char>& got);
  struct RebuildCounts {
    int badRecords = 0, lostFolders = 0, twins = 0;
    // Items for the removed files' folder, whose id is taken only once every record's folder is
    // seen, so that it is none of theirs.
    std::vector<std::int32_t> toRemoved;
  };
  void moveToRemoved(RebuildCounts& counts);
  Item itemOfRecord(std::int32_t k, const unsigned char* record, RebuildCounts& counts);
  int keepOneLive(std::vector<std::int32_t>& run, const std::function<std::int32_t(std::int32_t)>& accessOf);
  void noteRebuildCounts(const RebuildCounts& counts, std::vector<std::string>* notes);
  bool writeRecord(std::int32_t oi, ZazDiskFile& record);
  // Puts the dirty mark in files.ivr before the first change after a connect or a flush; its sync
  // runs on a helper unless durable asks to have it on disk before returning.
  bool markDirty(bool durable = false);
  void settleMark();
  bool writeVersion(std::int32_t version, bool sync = true);
  void touch(std::int32_t oi);
  std::int32_t lookup(std::string_view name);
  bool learnRun(std::string_view name);
  const char* knownFullName(std::int32_t oi);
  std::int32_t append(ZazDiskFile& record);
  bool update(const ZazDiskFile& record, bool storeDescription);
  std::int32_t heapText(std::string_view text);
  bool validHeapOffset(std::int32_t offset) const;
  std::int32_t nullId();
  void rebuild(std::int32_t keep, const std::string& oldHeap, RebuildProgress* progress, std::vector<std::string>* notes);
  bool writeWhole(std::vector<std::string>& failed);
  void markFlushed();
  void compactHeap();

  std::string folder_;
  DirectoryTable& dirs_;
  pf::RandomAccessFile records_;
  std::int32_t recordCount_ = 0;
  NameIndex index_;
  std::string heap_;
  std::vector<std::pair<std::int32_t, std::int32_t>> freeList_;
  std::int64_t freedBytes_ = 0;
  std::int32_t nullId_ = 0;

  // What the files on disk hold already, for the next flush.
  std::int32_t ivrOnDisk_ = -1;  // what files.ivr holds (-1: nothing readable)
  bool markOnDisk_ = true;       // the dirty mark, when written, is known to be on the disk
  std::thread markSync_;         // syncs a dirty mark just written
  std::atomic<bool> markSynced_{false};
  bool clean_ = false;          // files.ivr holds 3 and files.idx matches the records
  bool wholeRewrite_ = false;   // the next flush rewrites the three files whole
  std::int32_t itemsOnDisk_ = 0;
  std::size_t heapOnDisk_ = 0;
  std::size_t freeOnDisk_ = 0;
  std::vector<std::int32_t> changed_;
  std::vector<bool> changedMark_;
  std::vector<std::pair<std::int32_t, std::int32_t>> zeroOnDisk_;
  bool rebuilt_ = false;
  std::atomic<std::int64_t> recordsRead_{0};

  // The read after the connect: by object id, whether the record was read (and how it agreed).
  enum : std::uint8_t { kUnread = 0, kAgrees = 1, kDisagrees = 2 };
  std::vector<std::uint8_t> firstRead_;
  std::int32_t disagreements_ = 0;
  bool checking_ = true;  // off while a rebuild makes the items
  std::thread reader_;
  std::atomic<bool> readerStop_{false};
  std::atomic<bool> reading_{false};
  std::atomic<std::int32_t> nextPiece_{0};  // the first record of the next piece to take
  std::int32_t readEnd_ = 0;
  std::atomic<bool> readFailed_{false};
  std::mutex readerMutex_;
  std::condition_variable readerDone_;
  // Pieces read by waiting threads for the worker to take in, and how many such reads are on their
  // way (readerMutex_).
  std::deque<std::unique_ptr<Piece>> handedOver_;
  std::vector<std::unique_ptr<Piece>> spare_;
  int helpersReading_ = 0;
  std::condition_variable pieceReady_, pieceTaken_;
  std::atomic<std::int64_t> recordsScanned_{0};
  std::vector<std::string> laterNotes_;
  std::function<void(const std::string&)> report_;
};

}  // namespace k5
