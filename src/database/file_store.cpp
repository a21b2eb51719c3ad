#include "database/file_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "core/paths.h"
#include "core/status.h"
#include "database/catalogue_lock.h"
#include "database/rebuild_progress.h"
#include "platform/os/files.h"

namespace k5 {
using catalogue::kItemSize;
using catalogue::textf;

RebuildProgressMaker& rebuildProgressMaker() {
  static RebuildProgressMaker maker;
  return maker;
}

namespace {

constexpr std::int64_t kRecord = static_cast<std::int64_t>(ZazDiskFile::kSize);
constexpr std::int32_t kMaxRecords = 0x3FFFFFFF;
// A match holds the catalogue lock for about this long at a time, looking at the clock every so
// many ids, so a lookup from the presentation thread waits at most about that long.
constexpr std::chrono::microseconds kSlice{1000};

// Lets go of the lock held once, runs meanwhile, and takes the lock again once the threads waiting
// for it have had it, or after a slice at most.
void handOver(CatalogueMutex& mutex, const std::function<void()>& meanwhile = {}) {
  mutex.unlock();
  const auto start = std::chrono::steady_clock::now();
  if (meanwhile) meanwhile();
  while (mutex.contended() && std::chrono::steady_clock::now() - start < kSlice) std::this_thread::yield();
  mutex.lock();
}

constexpr int kSliceCheck = 64;

constexpr std::int32_t kReadAfterRecords = FileStore::kPieceRecords;
// A lookup reads a run's records itself when at most this many are unknown; for a longer run it
// first helps the worker this long, whose one pass over files.dat is far quicker than many lookups
// each reading a run of records scattered over it.
constexpr std::size_t kReadItself = 8;
constexpr std::chrono::milliseconds kNameWait{2};
// Records of a run read by one lookup are asked of the system together once they come from the
// disk, when at least this many are left.
constexpr std::size_t kAskTogether = 4;

// A record where it lies in a buffer, read without copying it.
struct RecordView {
  const unsigned char* b;
  std::int32_t objectId() const { return catalogue::getI32(b); }
  std::int32_t directoryId() const { return catalogue::getI32(b + 4); }
  std::int32_t accessCount() const { return catalogue::getI32(b + 476); }
  int validWord() const { return static_cast<std::int16_t>(b[510] | b[511] << 8); }
  // Like ZazDiskFile's fields: a field without its terminator ends at the field's end.
  std::string_view name() const {
    const char* p = reinterpret_cast<const char*>(b + 8);
    return {p, strnlen(p, ZazDiskFile::kMaxName)};
  }
  std::string_view description() const {
    const char* p = reinterpret_cast<const char*>(b + 176);
    return {p, strnlen(p, ZazDiskFile::kMaxDescription)};
  }
  // Whether the record says it is record k, written whole by this store, with a name it takes (the
  // name holds no NUL, having ended at the first).
  bool trusted(std::int32_t k) const {
    const std::string_view n = name();
    return objectId() == k && validWord() == 1 && !n.empty() && n.find('/') == std::string_view::npos;
  }
};

std::string pathIn(const std::string& folder, const char* name) { return k5::fullName(folder, name); }

// A size with the room makeRoom leaves above it: memory a connect takes once, not twice with a copy.
std::size_t withRoom(std::size_t n) { return n + n / 8 + 1025; }

// A whole file read into a string, with room to grow when asked (nullopt when it cannot be read;
// "" when missing). It is read 64 KiB at a time: from a cold disk, such reads come about twice as
// fast as one read of many megabytes.
std::optional<std::string> readWhole(const std::string& path, bool room) {
  if (!pf::fileExists(path)) return std::string();
  pf::RandomAccessFile f;
  if (!f.open(path, pf::RandomAccessFile::Mode::Read)) return std::nullopt;
  auto size = f.size();
  if (!size) return std::nullopt;
  const auto n = static_cast<std::size_t>(*size);
  std::string out;
  out.reserve(room ? withRoom(n) : n);
  out.resize(n);
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < n; at += kPiece)
    if (!f.readFully(static_cast<std::int64_t>(at), out.data() + at, std::min(kPiece, n - at))) return std::nullopt;
  return out;
}

std::optional<std::int32_t> readVersion(const std::string& path) {
  if (!pf::fileExists(path)) return std::nullopt;
  auto bytes = pf::readFileHead(path, 8);
  if (!bytes || bytes->size() != 4) return std::nullopt;
  return catalogue::getI32(reinterpret_cast<const unsigned char*>(bytes->data()));
}

}  // namespace

FileStore::FileStore(std::string folder, DirectoryTable& dirs) : folder_(std::move(folder)), dirs_(dirs) {}

FileStore::~FileStore() {
  readerStop_ = true;
  if (reader_.joinable()) reader_.join();
  settleMark();
}

std::unique_ptr<FileStore> FileStore::open(const std::string& folder, DirectoryTable& dirs, std::string* error,
                                           std::vector<std::string>* notes, Connect how) {
  std::unique_ptr<FileStore> store(new FileStore(folder, dirs));
  if (!store->start(error, notes, how)) return nullptr;
  return store;
}

bool FileStore::validHeapOffset(std::int32_t offset) const {
  return offset >= static_cast<std::int32_t>(catalogue::kHeapStart.size()) && static_cast<std::size_t>(offset) < heap_.size() &&
         heap_[static_cast<std::size_t>(offset) - 1] == '\0';
}

bool FileStore::start(std::string* error, std::vector<std::string>* notes, Connect how) {
  CatalogueGuard lock(catalogueMutex());
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto note = [&](const std::string& what) {
    if (notes) notes->push_back(what);
  };
  const std::string dat = pathIn(folder_, "files.dat"), idx = pathIn(folder_, "files.idx");
  report_ = how.report;
  auto version = readVersion(pathIn(folder_, "files.ivr"));
  ivrOnDisk_ = version.value_or(-1);
  nullId_ = dirs_.findDirectory(kRemovedFolder);

  if (!pf::fileExists(dat)) {
    // Records are the truth: an index without them names files that are gone.
    if (pf::fileSize(idx).value_or(0) > 0)
      return fail("files.dat is missing while files.idx lists records: the catalogue cannot be connected.");
    if (!records_.open(dat, pf::RandomAccessFile::Mode::Create)) return fail("files.dat could not be created.");
    ZazDiskFile zero;
    if (!records_.writeAt(0, zero.bytes, ZazDiskFile::kSize) || !records_.sync()) return fail("files.dat could not be written.");
    pf::syncFolder(folder_);
    recordCount_ = 1;
    index_.clear();
    index_.items().push_back(Item{});
    index_.buildOrder();
    index_.markAllKnown();
    firstRead_.assign(1, kAgrees);
    heap_.assign(catalogue::kHeapStart);
    std::vector<std::string> failed;
    if (!writeWhole(failed)) return fail("The catalogue files could not be written: " + failed.front());
    return true;
  }

  if (!records_.open(dat, pf::RandomAccessFile::Mode::Update)) return fail("files.dat could not be opened for writing.");
  auto size = records_.size();
  if (!size) return fail("files.dat could not be read.");
  if (*size % kRecord) {
    // A record cut by an interrupted append was never acknowledged.
    note(textf("files.dat: a cut record of %d bytes at its end was dropped", static_cast<int>(*size % kRecord)));
    if (!records_.truncate(*size - *size % kRecord)) return fail("files.dat could not be mended.");
  }
  if (*size / kRecord > kMaxRecords) return fail("files.dat holds more records than the catalogue can index.");
  recordCount_ = static_cast<std::int32_t>(*size / kRecord);
  if (recordCount_ == 0) {
    ZazDiskFile zero;
    if (!records_.writeAt(0, zero.bytes, ZazDiskFile::kSize)) return fail("files.dat could not be written.");
    recordCount_ = 1;
  }

  // The saved index is used only when it is whole and says so; anything else is made from the records.
  // The two large files are read side by side: from a disk, two streams come about twice as fast.
  std::optional<std::string> idxBytes;
  std::thread idxReader([&] { idxBytes = pf::fileExists(idx) ? readWhole(idx, false) : std::nullopt; });
  heap_ = readWhole(pathIn(folder_, "descs.dat"), true).value_or(std::string());
  auto freeBytes = pf::readFile(pathIn(folder_, "descs.fre"));
  idxReader.join();
  bool heapOk = heap_.size() >= catalogue::kHeapStart.size() &&
                std::string_view(heap_).substr(0, catalogue::kHeapStart.size()) == catalogue::kHeapStart && heap_.back() == '\0';
  std::int32_t loaded = -1;  // items of a well-formed saved index
  index_.clear();
  // Items whose folders the table does not hold (dirs.dat lost or damaged): out of sight below.
  std::vector<std::int32_t> lost;
  if (version == catalogue::kIndexVersion && idxBytes && heapOk && idxBytes->size() % kItemSize == 0 &&
      idxBytes->size() / kItemSize <= static_cast<std::size_t>(recordCount_)) {
    auto n = static_cast<std::int32_t>(idxBytes->size() / kItemSize);
    auto& items = index_.items();
    items.reserve(withRoom(static_cast<std::size_t>(recordCount_) + 1));
    items.resize(static_cast<std::size_t>(n));
    const auto* b = reinterpret_cast<const unsigned char*>(idxBytes->data());
    // The table's ids as bits (and the few large ones sorted), so that a million items are checked
    // in a few milliseconds, by threads that must not take the lock.
    std::vector<bool> known;
    std::vector<std::int32_t> large;
    for (std::int32_t id : dirs_.ids()) {
      if (id >= (1 << 26)) {
        large.push_back(id);
      } else if (id > 0) {
        if (known.size() <= static_cast<std::size_t>(id)) known.resize(static_cast<std::size_t>(id) + 1, false);
        known[static_cast<std::size_t>(id)] = true;
      }
    }
    std::sort(large.begin(), large.end());
    auto registered = [&](std::int32_t dir) {
      if (dir <= 0) return false;
      if (static_cast<std::size_t>(dir) < known.size()) return static_cast<bool>(known[static_cast<std::size_t>(dir)]);
      return std::binary_search(large.begin(), large.end(), dir);
    };
    // A connect waits for this: a large index is decoded and checked in parts side by side.
    struct Part {
      bool ok = true;
      std::int32_t highestFolder = 0;
      std::vector<std::int32_t> lost;
    };
    const std::int32_t parts = n < 65536 ? 1 : 4;
    std::vector<Part> part(static_cast<std::size_t>(parts));
    auto decode = [&](std::int32_t p) {
      Part& r = part[static_cast<std::size_t>(p)];
      const std::int32_t from = static_cast<std::int32_t>(std::int64_t{n} * p / parts), to = static_cast<std::int32_t>(std::int64_t{n} * (p + 1) / parts);
      for (std::int32_t k = from; k < to && r.ok; ++k) {
        // The description's first byte is asked for some items ahead: the texts lie all over the heap.
        if (k + 16 < to) {
          const std::int32_t ahead = catalogue::getI32(b + static_cast<std::size_t>(k + 16) * kItemSize + 22);
          if (ahead > 0 && static_cast<std::size_t>(ahead) < heap_.size()) __builtin_prefetch(heap_.data() + ahead - 1);
        }
        Item it = Item::decode(b + static_cast<std::size_t>(k) * kItemSize);
        r.ok = it.objectId == k && (it.description == 0 || validHeapOffset(it.description));
        if (k > 0 && it.directoryId != nullId_ && !registered(it.directoryId)) r.lost.push_back(k);
        if (it.directoryId > r.highestFolder && it.directoryId < kMaxDirectoryId) r.highestFolder = it.directoryId;
        items[static_cast<std::size_t>(k)] = it;
      }
    };
    {
      std::vector<std::thread> threads;
      for (std::int32_t p = 1; p < parts; ++p) threads.emplace_back(decode, p);
      decode(0);
      for (auto& t : threads) t.join();
    }
    bool ok = true;
    std::int32_t highestFolder = 0;
    for (const Part& r : part) {
      ok = ok && r.ok;
      highestFolder = std::max(highestFolder, r.highestFolder);
      lost.insert(lost.end(), r.lost.begin(), r.lost.end());
    }
    // New folders get ids above every id an item names, whether the table holds it or not.
    if (ok) dirs_.noteIdInUse(highestFolder);
    if (ok) loaded = n;
    else {
      index_.clear();
      lost.clear();
      note("files.idx does not match files.dat: the index is made anew from the records");
    }
  } else if (version == catalogue::kIndexVersion && idxBytes) {
    note("files.idx or descs.dat is damaged: the index is made anew from the records");
  }
  idxBytes.reset();

  if (loaded == recordCount_) {
    if (freeBytes && freeBytes->size() % 8 == 0) {
      const auto* b = reinterpret_cast<const unsigned char*>(freeBytes->data());
      for (std::size_t i = 0; i < freeBytes->size(); i += 8) {
        std::int32_t off = catalogue::getI32(b + i), len = catalogue::getI32(b + i + 4);
        if (off < 9 || len < 0 || static_cast<std::int64_t>(off) + len >= static_cast<std::int64_t>(heap_.size())) {
          wholeRewrite_ = true;
          continue;
        }
        freeList_.push_back({off, len});
        freedBytes_ += len + 1;
      }
    } else if (freeBytes) {
      wholeRewrite_ = true;
    }
    if (wholeRewrite_) note("descs.fre: pairs outside descs.dat were dropped");
    index_.buildOrder();
    index_.reserveHeadroom();
    catalogue::makeRoom(heap_, heap_.size() / 8 + 1);
    clean_ = ivrOnDisk_ == catalogue::kIndexVersion && !wholeRewrite_;
    itemsOnDisk_ = recordCount_;
    heapOnDisk_ = heap_.size();
    freeOnDisk_ = freeList_.size();
    // As the rebuild does: files whose folders are unknown are kept among the removed files, their
    // records unwritten (they still name their folders, should the table come back).
    if (!lost.empty()) {
      if (std::int32_t removed = nullId()) {
        for (std::int32_t k : lost) {
          index_.items()[static_cast<std::size_t>(k)].directoryId = removed;
          touch(k);
        }
        note(textf("files.dat: %d records name folders that are not registered: they are kept among the removed files",
                   static_cast<int>(lost.size())));
      }
    }
    firstRead_.assign(static_cast<std::size_t>(recordCount_), kUnread);
    firstRead_[0] = kAgrees;
    if (how.readAfterConnect) startReadingAfterConnect(1, recordCount_);
    return true;
  }

  std::string oldHeap;
  if (loaded > 0) {
    oldHeap = std::move(heap_);
  } else {
    index_.clear();
    loaded = 0;
    // A version other than ours and other than the dirty mark is an index of an older program.
    if (version && *version != catalogue::kIndexVersion && *version != catalogue::kDirtyMark && pf::fileExists(idx) &&
        how.askUpgrade)
      showUserMessage("Vorn K5", "Software upgrade requires re-creation of image index, this may take a few minutes.");
  }
  RebuildProgress* progress = how.progress;
  if (!progress && rebuildProgressMaker()) progress = rebuildProgressMaker()();
  rebuild(loaded, oldHeap, progress, notes);
  // The kept items were not made from their records: they are checked by the read after the connect.
  if (loaded > 1 && how.readAfterConnect) startReadingAfterConnect(1, loaded);
  return true;
}

// --- records ---------------------------------------------------------------------------------------

bool FileStore::readRecord(std::int32_t oi, ZazDiskFile& out) {
  if (oi < 0 || oi >= recordCount_) return false;
  recordsRead_.fetch_add(1, std::memory_order_relaxed);
  if (!records_.readFully(static_cast<std::int64_t>(oi) * kRecord, out.bytes, ZazDiskFile::kSize)) return false;
  noteFirstRead(oi, out.bytes);
  return true;
}

// --- the read after the connect ------------------------------------------------------------------

bool FileStore::lostFolder(std::int32_t dir) { return dir != nullId_ && (dir <= 0 || !dirs_.hasId(dir)); }

// What the first read of a record looks at, taken from its bytes before the lock is taken.
FileStore::RecordFacts FileStore::factsOf(std::int32_t oi, const unsigned char* record) {
  const RecordView r{record};
  RecordFacts f;
  f.trusted = r.trusted(oi);
  f.directoryId = r.directoryId();
  f.name = r.name();
  std::memset(f.key, 0, catalogue::kPrefix);
  std::memcpy(f.key, f.name.data(), std::min(f.name.size(), catalogue::kPrefix));
  f.hash = f.name.size() > catalogue::kShortName ? NameIndex::hash(f.name) : 0;
  return f;
}

// What the rebuild would make of the record, the index already holds: the same name, the same
// folder (or the removed files when the record's folder is not registered), and for a record the
// rebuild does not trust, a nameless item among the removed files.
bool FileStore::agreesWithItem(std::int32_t oi, const RecordFacts& f) {
  const Item& it = index_.items()[static_cast<std::size_t>(oi)];
  if (!f.trusted) return it.name[0] == 0 && it.directoryId == nullId_;
  if (std::memcmp(f.key, it.name, catalogue::kPrefix) != 0) return false;
  if (it.directoryId == f.directoryId) return true;
  return nullId_ && it.directoryId == nullId_ && lostFolder(f.directoryId);
}

bool FileStore::checkFirstRead(std::int32_t oi, const RecordFacts& f) {
  const auto i = static_cast<std::size_t>(oi);
  if (!checking_ || oi <= 0 || i >= firstRead_.size() || firstRead_[i] != kUnread || oi >= index_.count()) return false;
  // Whatever the item says, the folder a whole record names is never given to a new folder.
  if (f.trusted) dirs_.noteIdInUse(f.directoryId);
  if (!agreesWithItem(oi, f)) {
    firstRead_[i] = kDisagrees;
    ++disagreements_;
    return false;
  }
  firstRead_[i] = kAgrees;
  return index_.items()[i].isLong();
}

void FileStore::noteFirstRead(std::int32_t oi, const unsigned char* record) {
  const RecordFacts f = factsOf(oi, record);
  if (checkFirstRead(oi, f)) index_.learnLong(oi, f.name, f.hash);
}

// A record this store writes is what its item says from then on.
void FileStore::markRead(std::int32_t oi) {
  auto i = static_cast<std::size_t>(oi);
  if (firstRead_.size() <= i) {
    catalogue::makeRoom(firstRead_, i + 1 - firstRead_.size());
    firstRead_.resize(i + 1, kAgrees);
  }
  firstRead_[i] = kAgrees;
}

void FileStore::startReadingAfterConnect(std::int32_t from, std::int32_t end) {
  nextPiece_ = from;
  readEnd_ = end;
  reading_.store(true, std::memory_order_release);
  reader_ = std::thread([this] { readAfterConnect(); });
}

// Reads the next piece of files.dat nobody took and takes what its records say from their bytes,
// all without the catalogue lock; null when none is left (or the read failed).
std::unique_ptr<FileStore::Piece> FileStore::readPiece() {
  if (readerStop_.load(std::memory_order_relaxed) || readFailed_.load(std::memory_order_relaxed)) return nullptr;
  const std::int32_t k = nextPiece_.fetch_add(kReadAfterRecords, std::memory_order_relaxed);
  if (k >= readEnd_) return nullptr;
  std::unique_ptr<Piece> piece;
  {
    std::lock_guard<std::mutex> l(readerMutex_);
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!piece) piece.reset(new Piece);
  piece->first = k;
  piece->count = std::min(kReadAfterRecords, readEnd_ - k);
  const std::int64_t want = static_cast<std::int64_t>(piece->count) * kRecord;
  if (records_.readAt(static_cast<std::int64_t>(k) * kRecord, piece->bytes.get(), static_cast<std::size_t>(want)) != want) {
    readFailed_ = true;
    return nullptr;
  }
  for (std::int32_t i = 0; i < piece->count; ++i)
    piece->facts[static_cast<std::size_t>(i)] = factsOf(k + i, piece->bytes.get() + static_cast<std::size_t>(i) * ZazDiskFile::kSize);
  return piece;
}

void FileStore::putBack(std::unique_ptr<Piece> piece) {
  std::lock_guard<std::mutex> l(readerMutex_);
  spare_.push_back(std::move(piece));
}

// The worker's part of a piece, under the lock. Records written since it was read count as read
// already, so a piece read before such a write is not held against the item the write changed.
// The long names' places in the name table (all over memory) are fetched into the cache a few
// ahead, so that the misses overlap.
void FileStore::takeIn(const Piece& piece) {
  CatalogueGuard lock(catalogueMutex());
  std::array<std::int32_t, kReadAfterRecords> learn;
  std::size_t n = 0;
  for (std::int32_t i = 0; i < piece.count; ++i)
    if (checkFirstRead(piece.first + i, piece.facts[static_cast<std::size_t>(i)])) learn[n++] = i;
  constexpr std::size_t kAhead = 12;
  for (std::size_t j = 0; j < std::min(n, kAhead); ++j) index_.fetchPlace(piece.facts[static_cast<std::size_t>(learn[j])].hash);
  for (std::size_t j = 0; j < n; ++j) {
    if (j + kAhead < n) index_.fetchPlace(piece.facts[static_cast<std::size_t>(learn[j + kAhead])].hash);
    const RecordFacts& f = piece.facts[static_cast<std::size_t>(learn[j])];
    index_.learnLong(piece.first + learn[j], f.name, f.hash);
  }
  recordsScanned_.fetch_add(piece.count, std::memory_order_relaxed);
}

// The worker: files.dat in pieces. A thread that waits for it reads pieces too and hands them over
// (reading and hashing go side by side; taking them in is the worker's alone, so the readers never
// queue for the lock); once every piece is in, what disagreed is mended and the names are known.
void FileStore::readAfterConnect() {
  {
    // Room for the full names to come, made once (growing the table on the way would rehash it),
    // and made without the lock: megabytes for a million names.
    std::size_t longNames = 0, known = 0, bytes = 0;
    {
      CatalogueGuard lock(catalogueMutex());
      const auto& items = index_.items();
      for (std::int32_t k = nextPiece_; k < readEnd_ && k < index_.count(); ++k) longNames += items[static_cast<std::size_t>(k)].isLong();
      known = index_.longNamesKnown();
      bytes = index_.longNameBytes();
    }
    NameIndex::LongRoom room = NameIndex::makeLongRoom(known + longNames + 1024, bytes + longNames * (catalogue::kPrefix + 12));
    CatalogueGuard lock(catalogueMutex());
    index_.takeLongRoom(std::move(room));
  }
  // A second thread reads pieces for it from the start: reading and hashing go beside taking in,
  // and a disk serves two streams of requests about twice as fast as one. Not for a few pieces.
  std::thread second;
  if (readEnd_ - nextPiece_ > 8 * kReadAfterRecords) second = std::thread([this] { helpRead(std::chrono::steady_clock::time_point::max()); });
  for (;;) {
    std::unique_ptr<Piece> piece;
    {
      std::unique_lock<std::mutex> l(readerMutex_);
      for (;;) {
        if (!handedOver_.empty()) {
          piece = std::move(handedOver_.front());
          handedOver_.pop_front();
          pieceTaken_.notify_all();
          break;
        }
        // Nothing handed over: read a piece itself, unless none is left and only helpers' reads
        // are still on their way.
        if (nextPiece_.load(std::memory_order_relaxed) < readEnd_ && !readerStop_ && !readFailed_) break;
        if (helpersReading_ == 0) break;
        pieceReady_.wait(l);
      }
    }
    if (!piece) piece = readPiece();
    if (!piece) {
      std::lock_guard<std::mutex> l(readerMutex_);
      if (handedOver_.empty() && helpersReading_ == 0 &&
          (nextPiece_.load(std::memory_order_relaxed) >= readEnd_ || readerStop_ || readFailed_))
        break;
      continue;
    }
    takeIn(*piece);
    putBack(std::move(piece));
  }
  if (second.joinable()) second.join();
  {
    std::lock_guard<std::mutex> l(readerMutex_);
    spare_.clear();
  }
  std::vector<std::string> notes;
  {
    CatalogueGuard lock(catalogueMutex());
    if (!readFailed_ && !readerStop_) {
      if (disagreements_) repairDisagreements(notes);
      // Every long name is known now, but for records the read could not take in.
      bool all = true;
      for (std::size_t i = 1; i < firstRead_.size() && all; ++i) all = firstRead_[i] == kAgrees;
      if (all) index_.markAllKnown();
    }
    for (const std::string& n : notes) laterNotes_.push_back(n);
  }
  if (report_)
    for (const std::string& n : notes) report_(n);
  {
    std::lock_guard<std::mutex> l(readerMutex_);
    reading_ = false;
  }
  readerDone_.notify_all();
  pieceTaken_.notify_all();
}

// A waiting thread's help: pieces read and handed to the worker while its time lasts, a few ahead
// of the worker at most.
void FileStore::helpRead(std::chrono::steady_clock::time_point until) {
  constexpr std::size_t kMostHandedOver = 8;
  const bool forever = until == std::chrono::steady_clock::time_point::max();
  std::unique_lock<std::mutex> l(readerMutex_);
  while (reading_ && std::chrono::steady_clock::now() < until) {
    if (handedOver_.size() >= kMostHandedOver) {
      auto roomOrEnd = [&] { return !reading_ || handedOver_.size() < kMostHandedOver; };
      if (forever)
        pieceTaken_.wait(l, roomOrEnd);
      else
        pieceTaken_.wait_until(l, until, roomOrEnd);
      continue;
    }
    ++helpersReading_;
    l.unlock();
    std::unique_ptr<Piece> piece = readPiece();
    l.lock();
    --helpersReading_;
    const bool read = piece != nullptr;
    if (read) handedOver_.push_back(std::move(piece));
    pieceReady_.notify_one();
    if (!read) return;
  }
}

void FileStore::waitForFirstRead(std::chrono::steady_clock::time_point until, bool help) {
  if (!reading_.load(std::memory_order_acquire) || catalogueMutex().heldHere()) return;
  // A thread that would only wait meanwhile reads pieces for the worker, a piece at a time (tens of
  // microseconds) while its time lasts.
  if (help) helpRead(until);
  std::unique_lock<std::mutex> l(readerMutex_);
  auto done = [&] { return !reading_.load(std::memory_order_acquire); };
  if (until == std::chrono::steady_clock::time_point::max())
    readerDone_.wait(l, done);
  else
    readerDone_.wait_until(l, until, done);
}

std::vector<std::string> FileStore::awaitFirstRead() {
  waitForFirstRead(std::chrono::steady_clock::time_point::max(), true);
  CatalogueGuard lock(catalogueMutex());
  return laterNotes_;
}

// Before a lookup of a long name takes the lock: while the worker reads, the run's records it has
// not reached yet are read here, with the lock let go (so the worker is not held up), after
// helping the worker for a moment when there are many of them.
void FileStore::awaitNamesOf(std::string_view name) {
  if (name.size() <= catalogue::kShortName || !reading_.load(std::memory_order_acquire) || catalogueMutex().heldHere()) return;
  std::vector<std::int32_t> unknown;
  auto gather = [&] {
    unknown.clear();
    CatalogueGuard lock(catalogueMutex());
    if (index_.runKnown(name)) return;
    index_.forRun(name, [&](std::int32_t id) {
      if (index_.items()[static_cast<std::size_t>(id)].isLong() && !index_.longName(id)) unknown.push_back(id);
      return true;
    });
  };
  gather();
  if (unknown.size() > kReadItself && reading_.load(std::memory_order_acquire)) {
    waitForFirstRead(std::chrono::steady_clock::now() + kNameWait, true);
    gather();
  }
  if (unknown.empty()) return;
  std::vector<unsigned char> bytes;
  std::vector<char> got;
  readScattered(unknown, bytes, got);
  // A record written since it was read here counts as read already: its bytes are not looked at.
  CatalogueGuard lock(catalogueMutex());
  for (std::size_t i = 0; i < unknown.size(); ++i)
    if (got[i] && unknown[i] < recordCount_) noteFirstRead(unknown[i], bytes.data() + i * ZazDiskFile::kSize);
}

// The records of these ids, read in the order of the file, 512 bytes each into bytes; got[i] says
// whether record i came whole. While they come from memory they are read one by one; once one has
// to come from the disk, the rest are asked for together first, so that the disk serves them side
// by side instead of one after another.
void FileStore::readScattered(std::vector<std::int32_t>& ids, std::vector<unsigned char>& bytes, std::vector<char>& got) {
  using std::chrono::steady_clock;
  constexpr auto kFromDisk = std::chrono::microseconds(50);
  std::sort(ids.begin(), ids.end());
  bytes.resize(ids.size() * ZazDiskFile::kSize);
  got.assign(ids.size(), 0);
  bool asked = false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto start = steady_clock::now();
    got[i] = records_.readFully(static_cast<std::int64_t>(ids[i]) * kRecord, bytes.data() + i * ZazDiskFile::kSize, ZazDiskFile::kSize);
    if (!asked && i + kAskTogether < ids.size() && steady_clock::now() - start > kFromDisk) {
      asked = true;
      for (std::size_t j = i + 1; j < ids.size(); ++j) records_.willNeed(static_cast<std::int64_t>(ids[j]) * kRecord, ZazDiskFile::kSize);
    }
  }
  recordsRead_.fetch_add(static_cast<std::int64_t>(ids.size()), std::memory_order_relaxed);
}

// The rebuild's work for the items that disagree with their records, once the read after the
// connect is through: each is made anew from its record, then one live file is left per short name
// among the names made, and the same report is given.
void FileStore::repairDisagreements(std::vector<std::string>& notes) {
  std::vector<std::int32_t> ids;
  for (std::size_t k = 1; k < firstRead_.size() && k < static_cast<std::size_t>(index_.count()); ++k)
    if (firstRead_[k] == kDisagrees) ids.push_back(static_cast<std::int32_t>(k));
  disagreements_ = 0;
  if (ids.empty()) return;
  notes.push_back(textf("files.idx does not match files.dat in %d entries: they are made anew from the records", static_cast<int>(ids.size())));
  RebuildCounts counts;
  // Many at once: the name order is sorted afresh rather than changed item by item.
  const bool many = ids.size() > index_.orderSize() / 16;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(kReadAfterRecords) * ZazDiskFile::kSize);
  static const unsigned char kZeroRecord[ZazDiskFile::kSize] = {};
  std::int64_t chunkFirst = -1, chunkCount = 0;
  std::vector<std::int32_t> named;
  for (std::int32_t id : ids) {
    if (chunkFirst < 0 || id >= chunkFirst + chunkCount) {
      chunkFirst = id;
      const std::int64_t want = std::min<std::int64_t>(kReadAfterRecords, recordCount_ - id) * kRecord;
      std::int64_t got = records_.readAt(static_cast<std::int64_t>(id) * kRecord, buffer.data(), static_cast<std::size_t>(want));
      chunkCount = got < 0 ? 0 : got / kRecord;
      recordsRead_.fetch_add(chunkCount, std::memory_order_relaxed);
    }
    const unsigned char* record =
        id < chunkFirst + chunkCount ? buffer.data() + static_cast<std::size_t>(id - chunkFirst) * ZazDiskFile::kSize : kZeroRecord;
    if (many)
      index_.forgetLong(id);
    else
      index_.erase(id);
    remDescData(id);
    Item it = itemOfRecord(id, record, counts);
    index_.items()[static_cast<std::size_t>(id)] = it;
    if (!many) index_.insert(id);
    if (it.isLong()) index_.learnLong(id, RecordView{record}.name());
    if (!it.isLong() && it.name[0]) named.push_back(id);
    touch(id);
    firstRead_[static_cast<std::size_t>(id)] = kAgrees;
  }
  moveToRemoved(counts);
  if (many) index_.buildOrder();
  auto accessOf = [&](std::int32_t id) {
    ZazDiskFile r;
    return readRecord(id, r) ? r.accessCount() : 0;
  };
  std::vector<std::int32_t> run;
  for (std::int32_t id : named) {
    const Item& it = index_.items()[static_cast<std::size_t>(id)];
    if (it.directoryId == nullId_) continue;  // moved by an earlier run's filter
    run.clear();
    std::string name = it.prefix();
    index_.forRun(name, [&](std::int32_t other) {
      const Item& o = index_.items()[static_cast<std::size_t>(other)];
      if (!o.isLong() && o.name[0] && (!nullId_ || o.directoryId != nullId_)) run.push_back(other);
      return true;
    });
    counts.twins += keepOneLive(run, accessOf);
  }
  noteRebuildCounts(counts, &notes);
}

// files.ivr is one number in one disk sector, written in place and synced: it is either the old
// number or the new one, and the one write costs a single wait for the disk.
bool FileStore::writeVersion(std::int32_t version, bool sync) {
  settleMark();
  std::string path = pathIn(folder_, "files.ivr");
  bool existed = pf::fileExists(path);
  pf::RandomAccessFile f;
  std::string bytes = catalogue::i32Bytes(version);
  if (!f.open(path, pf::RandomAccessFile::Mode::Create) || !f.writeAt(0, bytes.data(), 4)) return false;
  if (f.size().value_or(0) > 4 && !f.truncate(4)) return false;
  if (sync && !f.sync()) return false;
  if (!existed) pf::syncFolder(folder_);
  ivrOnDisk_ = version;
  return true;
}

bool FileStore::markDirty(bool durable) {
  if (ivrOnDisk_ == catalogue::kIndexVersion) {
    // The mark is in files.ivr before any record changes, so a killed program leaves it; the wait
    // for the disk (tens of milliseconds while pictures are catalogued on the presentation thread)
    // is a helper's, and every sync of ours that must follow it waits for that helper first.
    if (!writeVersion(catalogue::kDirtyMark, false)) return false;
    clean_ = false;
    markOnDisk_ = false;
    if (!pf::diskSyncs()) {
      markSynced_ = true;  // no wait for a disk, so no helper to wait for it
    } else {
      markSync_ = std::thread([this, path = pathIn(folder_, "files.ivr")] {
        pf::RandomAccessFile f;
        markSynced_ = f.open(path, pf::RandomAccessFile::Mode::Update) && f.sync();
      });
    }
  }
  if (!durable || markOnDisk_) return true;
  settleMark();
  if (ivrOnDisk_ != catalogue::kDirtyMark) return true;
  if (!markSynced_) {
    pf::RandomAccessFile f;
    markSynced_ = f.open(pathIn(folder_, "files.ivr"), pf::RandomAccessFile::Mode::Update) && f.sync();
  }
  markOnDisk_ = markSynced_;
  return markOnDisk_;
}

void FileStore::settleMark() {
  if (markSync_.joinable()) markSync_.join();
}

namespace {

// Syncs files side by side: the disk takes the waits together.
bool syncTogether(const std::vector<pf::RandomAccessFile*>& files) {
  std::vector<char> ok(files.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (pf::diskSyncs())
      threads.emplace_back([&, i] { ok[i] = files[i]->sync(); });
    else
      ok[i] = files[i]->sync();
  }
  if (!files.empty()) ok[0] = files[0]->sync();
  for (auto& t : threads) t.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

}  // namespace

bool FileStore::writeRecord(std::int32_t oi, ZazDiskFile& record) {
  record.setObjectId(oi);
  record.setValidWord(1);
  if (!markDirty()) return false;
  clean_ = false;
  // Whether or not the write gets through, what the file holds there is not to be checked against
  // the item any more: the caller changes the item to this record.
  markRead(oi);
  return records_.writeAt(static_cast<std::int64_t>(oi) * kRecord, record.bytes, ZazDiskFile::kSize);
}

void FileStore::touch(std::int32_t oi) {
  auto i = static_cast<std::size_t>(oi);
  if (changedMark_.size() <= i) changedMark_.resize(std::max(i + 1, changedMark_.size() * 2), false);
  if (!changedMark_[i]) {
    changedMark_[i] = true;
    changed_.push_back(oi);
  }
  clean_ = false;
}

std::int32_t FileStore::nullId() {
  if (!nullId_) nullId_ = dirs_.removedFolderId();
  return nullId_;
}

// --- lookups ---------------------------------------------------------------------------------------

bool FileStore::learnRun(std::string_view name) {
  std::vector<std::int32_t> unknown;
  index_.forRun(name, [&](std::int32_t id) {
    if (index_.items()[static_cast<std::size_t>(id)].isLong() && !index_.longName(id)) unknown.push_back(id);
    return true;
  });
  std::vector<unsigned char> bytes;
  std::vector<char> got;
  readScattered(unknown, bytes, got);
  bool all = true;
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    // The first read of a record checks it and learns its name; a record that disagrees with its
    // item (a name that does not begin as the item's) teaches nothing.
    if (got[i] && unknown[i] < recordCount_) noteFirstRead(unknown[i], bytes.data() + i * ZazDiskFile::kSize);
    if (!index_.longName(unknown[i])) all = false;
  }
  return all;
}

std::int32_t FileStore::lookup(std::string_view name) {
  if (!catalogue::acceptableName(name)) return 0;
  const auto& items = index_.items();
  std::int32_t first = 0, live = 0;
  auto consider = [&](std::int32_t id) {
    if (!first || id < first) first = id;
    if (items[static_cast<std::size_t>(id)].directoryId != nullId_ || !nullId_)
      if (!live || id < live) live = id;
  };
  if (name.size() <= catalogue::kShortName) {
    index_.forRun(name, [&](std::int32_t id) {
      consider(id);
      return live == 0;  // ids ascend within a run: the first live one is the lowest
    });
  } else {
    if (!index_.runKnown(name) && learnRun(name)) index_.markRunKnown(name);
    index_.forLong(name, consider);
  }
  return live ? live : first;
}

std::int32_t FileStore::findFileOI(std::string_view name) {
  awaitNamesOf(name);
  CatalogueGuard lock(catalogueMutex());
  return lookup(name);
}

std::optional<FileStore::Item> FileStore::findFileOIrec(std::string_view name) {
  awaitNamesOf(name);
  CatalogueGuard lock(catalogueMutex());
  std::int32_t oi = lookup(name);
  if (!oi) return std::nullopt;
  return index_.items()[static_cast<std::size_t>(oi)];
}

std::optional<ZazDiskFile> FileStore::findFile(std::int32_t oi) {
  CatalogueGuard lock(catalogueMutex());
  ZazDiskFile r;
  // A record that does not say it is record oi, written whole by this store, is not trusted.
  if (oi <= 0 || !readRecord(oi, r) || r.objectId() != oi || r.validWord() != 1) return std::nullopt;
  return r;
}

std::string FileStore::fullName(std::int32_t oi) {
  CatalogueGuard lock(catalogueMutex());
  if (oi < 0 || oi >= index_.count()) return {};
  const Item& it = index_.items()[static_cast<std::size_t>(oi)];
  if (!it.isLong()) return it.prefix();
  if (const char* n = index_.longName(oi)) return n;
  ZazDiskFile r;
  // A record read for the first time is checked, and teaches its name when it agrees with its item.
  if (readRecord(oi, r))
    if (const char* n = index_.longName(oi)) return n;
  return index_.items()[static_cast<std::size_t>(oi)].prefix();
}

// --- changes ---------------------------------------------------------------------------------------

std::int32_t FileStore::heapText(std::string_view text) {
  if (text.empty() || heap_.size() + text.size() + 1 > static_cast<std::size_t>(INT32_MAX)) return 0;
  auto at = static_cast<std::int32_t>(heap_.size());
  catalogue::makeRoom(heap_, text.size() + 1);
  heap_.append(text.substr(0, text.find('\0')));
  heap_.push_back('\0');
  return at;
}

std::string FileStore::fileDesc(std::int32_t oi) {
  CatalogueGuard lock(catalogueMutex());
  if (oi <= 0 || oi >= index_.count()) return {};
  std::int32_t off = index_.items()[static_cast<std::size_t>(oi)].description;
  if (!validHeapOffset(off)) return {};
  return std::string(heap_.c_str() + off);
}

std::vector<std::uint8_t> FileStore::describedObjects(const std::uint8_t* bits, std::size_t bitBytes,
                                                      const std::function<bool(std::string_view)>& accepts) {
  std::vector<std::uint8_t> out(bitBytes);
  CatalogueMutex& mutex = catalogueMutex();
  CatalogueGuard lock(mutex);
  // The ids go in batches. Among a million objects a sparse set makes every item and every text a
  // cache miss of its own, so while a text is judged the item some ids ahead is asked for, and the
  // text of an item half as far ahead, whose offset is read by then.
  constexpr std::size_t kBatch = 1024, kAhead = 32, kTextCheck = 16384;
  std::array<std::uint32_t, kBatch> ids;
  std::array<std::int32_t, kBatch> offsets;
  const std::uint64_t idLimit = std::uint64_t{bitBytes} * 8;
  std::uint64_t next = 1;  // the next id to look at; object 0 is never reported
  // A caller that holds the lock too keeps the filter in one piece: letting go would not free it.
  const bool slices = mutex.depth() == 1;
  auto sliceStart = std::chrono::steady_clock::now();
  for (;;) {
    // Items and heap are looked at afresh for every batch: both may change while the lock is let go.
    const std::uint64_t end = std::min(idLimit, static_cast<std::uint64_t>(index_.count()));
    std::size_t n = 0;
    while (n < kBatch && next < end) {
      const std::size_t from = next / 64 * 8;
      std::uint64_t word = 0;
      std::memcpy(&word, bits + from, std::min<std::size_t>(8, bitBytes - from));
      word &= ~std::uint64_t{0} << (next % 64);
      next = (from + 8) * 8;
      for (; word && n < kBatch; word &= word - 1) {
        const std::uint64_t id = from * 8 + static_cast<unsigned>(std::countr_zero(word));
        if (id >= end) {
          word = 0;
          break;
        }
        ids[n++] = static_cast<std::uint32_t>(id);
      }
      if (word) next = ids[n - 1] + std::uint64_t{1};
    }
    if (n == 0) break;
    const Item* items = index_.items().data();
    const char* heap = heap_.c_str();
    const std::size_t heapSize = heap_.size();
    // A dense run is read in order, which the processor foresees by itself.
    const bool sparse = ids[n - 1] - ids[0] >= 4 * n;
    auto ask = [&](std::size_t j) {
      offsets[j] = items[ids[j]].description;
      if (sparse && offsets[j] > 0 && static_cast<std::size_t>(offsets[j]) < heapSize)
        __builtin_prefetch(heap + offsets[j] - 1);
    };
    if (sparse)
      for (std::size_t j = 0; j < std::min(2 * kAhead, n); ++j) __builtin_prefetch(items + ids[j]);
    for (std::size_t j = 0; j < std::min(kAhead, n); ++j) ask(j);
    std::size_t text = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // Within a batch the clock is read every 64 ids or 16 KiB of text (a general pattern costs
      // time by the text's length); the rest of the batch is gathered again after the break.
      if (slices && (j % kSliceCheck == 0 || text >= kTextCheck) && j != 0) {
        text = 0;
        if (std::chrono::steady_clock::now() - sliceStart >= kSlice) {
          next = ids[j];
          break;
        }
      }
      if (sparse && j + 2 * kAhead < n) __builtin_prefetch(items + ids[j + 2 * kAhead]);
      if (j + kAhead < n) ask(j + kAhead);
      if (offsets[j] == 0 || !validHeapOffset(offsets[j])) continue;
      const std::string_view description(heap + offsets[j]);
      if (!description.empty() && accepts(description)) out[ids[j] / 8] |= static_cast<std::uint8_t>(1u << (ids[j] % 8));
      text += description.size();
    }
    if (!slices || std::chrono::steady_clock::now() - sliceStart < kSlice) continue;
    handOver(mutex);
    sliceStart = std::chrono::steady_clock::now();
  }
  return out;
}

void FileStore::remDescData(std::int32_t oi) {
  CatalogueGuard lock(catalogueMutex());
  if (oi <= 0 || oi >= index_.count()) return;
  Item& it = index_.items()[static_cast<std::size_t>(oi)];
  std::int32_t off = it.description;
  if (off == 0) return;
  it.description = 0;
  touch(oi);
  if (!validHeapOffset(off)) return;
  auto len = static_cast<std::int32_t>(std::strlen(heap_.c_str() + off));
  std::memset(heap_.data() + off, 0, static_cast<std::size_t>(len));
  freeList_.push_back({off, len});
  freedBytes_ += len + 1;
  if (static_cast<std::size_t>(off) < heapOnDisk_) zeroOnDisk_.push_back({off, len});
}

std::int32_t FileStore::addDescData(std::string_view text, std::int32_t oi) {
  CatalogueGuard lock(catalogueMutex());
  text = text.substr(0, text.find('\0'));
  if (oi > 0 && oi < index_.count()) {
    std::int32_t off = index_.items()[static_cast<std::size_t>(oi)].description;
    if (!text.empty() && validHeapOffset(off) && text == std::string_view(heap_.c_str() + off)) return off;
    // An emptied description frees its text as a changed one does.
    remDescData(oi);
  }
  return heapText(text);
}

std::int32_t FileStore::append(ZazDiskFile& record) {
  std::string name = record.fileName();
  if (!catalogue::acceptableName(name) || recordCount_ >= kMaxRecords) return 0;
  std::int32_t oi = recordCount_;
  if (!writeRecord(oi, record)) return 0;
  ++recordCount_;
  Item it;
  it.objectId = oi;
  it.directoryId = record.directoryId();
  it.setName(name);
  it.description = heapText(record.description());
  catalogue::makeRoom(index_.items(), 1);
  index_.items().push_back(it);
  index_.insert(oi);
  if (it.isLong()) index_.learnLong(oi, name);
  touch(oi);
  return oi;
}

bool FileStore::update(const ZazDiskFile& given, bool storeDescription) {
  std::int32_t oi = given.objectId();
  if (oi <= 0 || oi >= recordCount_) {
    if (_forsoka) _forsoka->message("ERROR update file");
    return false;
  }
  std::string name = given.fileName();
  if (!catalogue::acceptableName(name)) return false;
  Item& it = index_.items()[static_cast<std::size_t>(oi)];
  Item renamedTo;
  renamedTo.setName(name);
  bool renamed = std::memcmp(renamedTo.name, it.name, catalogue::kPrefix) != 0 ||
                 (it.isLong() && fullName(oi) != name);
  if (renamed) {
    // One live record per name: a rename onto another live file's name is refused.
    std::int32_t other = lookup(name);
    const Item& o = index_.items()[static_cast<std::size_t>(other)];
    if (other && other != oi && (o.directoryId != nullId_ || !nullId_) && given.directoryId() != nullId_) {
      if (_forsoka) _forsoka->message("ERROR update file");
      return false;
    }
  }
  ZazDiskFile record = given;
  if (!writeRecord(oi, record)) return false;
  if (renamed) {
    index_.erase(oi);
    it.setName(name);
    index_.insert(oi);
    if (it.isLong()) index_.learnLong(oi, name);
  }
  it.directoryId = record.directoryId();
  if (storeDescription) it.description = addDescData(record.description(), oi);
  touch(oi);
  return true;
}

bool FileStore::updateFileInfo(const ZazDiskFile& record, bool storeDescription) {
  CatalogueGuard lock(catalogueMutex());
  return update(record, storeDescription);
}

std::int32_t FileStore::addFile(ZazDiskFile& record) {
  CatalogueGuard lock(catalogueMutex());
  if (!catalogue::acceptableName(record.fileName()) || record.objectId() < 0) return 0;
  std::int32_t oi = record.objectId();
  // A known name is that file again (perhaps from another folder): its record is rewritten.
  if (oi == 0) oi = lookup(record.fileName());
  if (oi == 0) return append(record);
  ZazDiskFile stored;
  if (oi >= recordCount_ || !readRecord(oi, stored)) {
    if (_forsoka) _forsoka->message("ERROR update file");
    return 0;
  }
  // A cataloguing record starts zeroed: the count of the file's loads is the stored one.
  if (record.accessCount() == 0) record.setAccessCount(stored.accessCount());
  record.setObjectId(oi);
  return update(record, false) ? oi : 0;
}

int FileStore::addFiles(std::vector<ZazDiskFile>& records) {
  CatalogueGuard lock(catalogueMutex());
  // Known files are rewritten one by one; the new ones go to the end of files.dat in one write.
  struct Fresh {
    ZazDiskFile* record;
    std::string key;  // the name, letter case folded
  };
  std::vector<Fresh> fresh;
  std::unordered_map<std::string, std::size_t> freshByName;
  auto folded = [](std::string name) {
    for (char& c : name) c = static_cast<char>(catalogue::fold(static_cast<unsigned char>(c)));
    return name;
  };
  int done = 0;
  for (ZazDiskFile& r : records) {
    std::string name = r.fileName();
    if (!catalogue::acceptableName(name) || r.objectId() < 0) continue;
    if (r.objectId() == 0 && !lookup(name)) {
      std::string key = folded(name);
      auto twin = freshByName.find(key);
      // A name twice in one batch is one file: the later record is the one kept.
      if (twin != freshByName.end()) {
        fresh[twin->second].record = &r;
      } else {
        freshByName.emplace(key, fresh.size());
        fresh.push_back({&r, std::move(key)});
      }
      continue;
    }
    if (std::int32_t oi = addFile(r)) {
      r.setObjectId(oi);
      ++done;
    }
  }
  if (fresh.empty()) return done;
  if (static_cast<std::int64_t>(recordCount_) + static_cast<std::int64_t>(fresh.size()) > kMaxRecords || !markDirty()) return done;
  std::vector<unsigned char> bytes(fresh.size() * ZazDiskFile::kSize);
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    ZazDiskFile& r = *fresh[i].record;
    r.setObjectId(recordCount_ + static_cast<std::int32_t>(i));
    r.setValidWord(1);
    std::memcpy(bytes.data() + i * ZazDiskFile::kSize, r.bytes, ZazDiskFile::kSize);
  }
  clean_ = false;
  if (!records_.writeAt(static_cast<std::int64_t>(recordCount_) * kRecord, bytes.data(), bytes.size())) {
    for (const Fresh& f : fresh) f.record->setObjectId(0);
    return done;
  }
  catalogue::makeRoom(index_.items(), fresh.size());
  for (const Fresh& f : fresh) {
    ZazDiskFile& r = *f.record;
    std::int32_t oi = recordCount_++;
    markRead(oi);
    Item it;
    it.objectId = oi;
    it.directoryId = r.directoryId();
    std::string name = r.fileName();
    it.setName(name);
    it.description = heapText(r.description());
    index_.items().push_back(it);
    index_.insert(oi);
    if (it.isLong()) index_.learnLong(oi, name);
    touch(oi);
    ++done;
  }
  // The records of a name given twice share the one id.
  for (ZazDiskFile& r : records)
    if (r.objectId() == 0 && catalogue::acceptableName(r.fileName())) {
      auto twin = freshByName.find(folded(r.fileName()));
      if (twin != freshByName.end()) r.setObjectId(fresh[twin->second].record->objectId());
    }
  return done;
}

void FileStore::removeFile(std::string_view name) {
  CatalogueGuard lock(catalogueMutex());
  std::int32_t oi = lookup(name);
  ZazDiskFile r;
  if (!oi || !readRecord(oi, r) || r.objectId() != oi) return;
  std::int32_t removed = nullId();
  if (!removed) return;
  r.setDirectoryId(removed);
  update(r, true);
}

std::vector<std::pair<std::string, std::int32_t>> FileStore::deriveContent(std::string_view folder) {
  CatalogueGuard lock(catalogueMutex());
  std::vector<std::pair<std::string, std::int32_t>> out;
  std::int32_t dir = dirs_.findDirectory(folder);
  if (!dir) return out;
  std::vector<std::int32_t> ids;
  index_.forEach([&](std::int32_t id) {
    if (index_.items()[static_cast<std::size_t>(id)].directoryId == dir) ids.push_back(id);
    return true;
  });
  for (std::int32_t id : ids) out.push_back({k5::fullName(folder, fullName(id)), id});
  return out;
}

void FileStore::realizePath(const std::vector<std::string>& paths, std::int32_t directoryId) {
  if (directoryId == 0) return;
  CatalogueGuard lock(catalogueMutex());
  std::vector<ZazDiskFile> fresh;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string name = fileName(paths[i]);
    if (!catalogue::acceptableName(name)) continue;
    std::int32_t oi = lookup(name);
    if (oi) {
      if (i % 10 == 0) setItems(nullptr, textf("Check/update %s", paths[i].c_str()).c_str());
      ZazDiskFile r;
      if (index_.items()[static_cast<std::size_t>(oi)].directoryId != directoryId && readRecord(oi, r) && r.objectId() == oi) {
        r.setDirectoryId(directoryId);
        update(r, false);
      }
    } else {
      if (i % 10 == 0) setItems(nullptr, textf("Add %s", paths[i].c_str()).c_str());
      ZazDiskFile r;
      r.setDirectoryId(directoryId);
      r.setFileName(name);
      fresh.push_back(r);
    }
  }
  setItems(nullptr, "Optimizing database");
  addFiles(fresh);
  setItems(nullptr, "");
}

void FileStore::matchFiles(std::string_view pattern, const std::uint8_t* bits, std::size_t bitBytes, bool descriptionRequired,
                           const std::function<void(const std::string&, std::int32_t, std::int32_t)>& f) {
  struct Adapter : FileMatchReceiver {
    const std::function<void(const std::string&, std::int32_t, std::int32_t)>& f;
    explicit Adapter(const std::function<void(const std::string&, std::int32_t, std::int32_t)>& fn) : f(fn) {}
    void onFileMatch(std::string_view name, std::int32_t dir, std::int32_t oi) override { f(std::string(name), dir, oi); }
    void onFileMatchDone() override {}
  } adapter(f);
  matchInto(pattern, bits, bitBytes, descriptionRequired, false, adapter);
}

// The full name of a long-named item, its record read when the index does not know it yet; null
// when the record cannot be read.
const char* FileStore::knownFullName(std::int32_t oi) {
  if (const char* n = index_.longName(oi)) return n;
  fullName(oi);
  return index_.longName(oi);
}

namespace {

// Whether a name that begins with these 14 bytes (and is longer) can match the pattern at all: the
// pattern's characters before its first wildcard must be the name's own.
bool longNameMayMatch(const unsigned char* prefix, std::string_view pattern) {
  for (std::size_t i = 0; i < catalogue::kPrefix; ++i) {
    if (i == pattern.size()) return false;
    char c = pattern[i];
    if (c == '*' || c == '#') return true;
    if (c != '?' && static_cast<unsigned char>(c) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void FileStore::matchInto(std::string_view pattern, const std::uint8_t* bits, std::size_t bitBytes, bool descriptionRequired,
                          bool prefixOnly, FileMatchReceiver& receiver) {
  const bool all = pattern == "*";
  // "*.jpg", "*beach*" and their kin are answered by comparing or searching for their one literal
  // run, without general matching.
  const TinyPattern tiny(pattern);
  auto matches = [&](std::string_view name) { return tiny.matches(name); };
  // A literal start of the pattern narrows the walk to the run of names that begin so.
  const std::size_t literal = all ? 0 : std::min(pattern.find_first_of("*?#"), pattern.size());
  Item lead;
  lead.setName(pattern.substr(0, literal));
  const std::size_t leadBytes = std::min(literal, catalogue::kPrefix);

  CatalogueMutex& mutex = catalogueMutex();
  CatalogueGuard lock(mutex);
  std::int32_t removed = nullId();
  // The ids passed in earlier slices (the current one's are in slice), so that a name moved behind
  // the resume point while the lock was let go is not looked at twice. Only a match that is cut
  // into slices needs them.
  std::vector<std::uint64_t> passed;
  std::vector<std::int32_t> slice;
  bool orderChanged = false;
  bool leftRun = false;
  std::int32_t last = 0;
  int countdown = 0;
  std::chrono::steady_clock::time_point sliceStart;
  // While the worker reads every record after the connect, a long name the walk needs is waited
  // for rather than read: the one pass over files.dat is far quicker than reading the records of
  // a million names one by one. Not when the caller holds the lock: the worker needs it.
  bool awaitNames = mutex.depth() == 1 && reading_.load(std::memory_order_acquire);
  std::int32_t pending = -1;  // the id whose name the walk stopped to wait for

  // One id: reported when it passes the filters and the pattern. False when it needs a full name
  // that is to be waited for (nothing reported).
  auto look = [&](std::int32_t id) {
    const Item& it = index_.items()[static_cast<std::size_t>(id)];
    if (removed && it.directoryId == removed) return true;
    if (descriptionRequired && it.description == 0) return true;
    if (bits) {
      auto byte = static_cast<std::size_t>(id) / 8;
      if (byte >= bitBytes || !(bits[byte] >> (id % 8) & 1)) return true;
    }
    const char* shown = reinterpret_cast<const char*>(it.name);
    if (!it.isLong()) {
      std::string_view name(shown, strnlen(shown, catalogue::kPrefix));
      if (all || matches(name)) receiver.onFileMatch(name, it.directoryId, id);
      return true;
    }
    if (prefixOnly) {
      if (!all && !matches(std::string_view(shown, catalogue::kPrefix))) return true;
    } else if (!all && !longNameMayMatch(it.name, pattern)) {
      return true;
    }
    const char* full = index_.longName(id);
    if (!full && awaitNames) return false;
    const std::int32_t dir = it.directoryId;
    char prefix[catalogue::kPrefix];
    std::memcpy(prefix, shown, catalogue::kPrefix);
    if (!full) full = knownFullName(id);  // may read the record, which can move the items
    std::string_view name = full ? std::string_view(full) : std::string_view(prefix, catalogue::kPrefix);
    if (all || prefixOnly || matches(name)) receiver.onFileMatch(name, dir, id);
    return true;
  };
  // An exact long name is looked up by its full name once its run's full names are all known.
  if (literal == pattern.size() && pattern.size() > catalogue::kShortName && !prefixOnly) {
    if (!index_.runKnown(pattern) && learnRun(pattern)) index_.markRunKnown(pattern);
    if (index_.runKnown(pattern)) {
      std::vector<std::int32_t> ids;
      index_.forLong(pattern, [&](std::int32_t id) { ids.push_back(id); });
      // The run shares its 14 folded name bytes, so its name order is that of the ids.
      std::sort(ids.begin(), ids.end());
      for (std::int32_t id : ids)
        if (std::string_view(index_.longName(id)) == pattern) look(id);
      return;
    }
  }

  // The walk's step: false at the end of the pattern's run and when the slice is used up.
  auto step = [&](std::int32_t id) {
    if (leadBytes) {
      const unsigned char* n = index_.items()[static_cast<std::size_t>(id)].name;
      for (std::size_t i = 0; i < leadBytes; ++i)
        if (catalogue::fold(n[i]) != catalogue::fold(lead.name[i])) {
          leftRun = true;
          return false;
        }
    }
    auto word = static_cast<std::size_t>(id) / 64;
    if ((!orderChanged || word >= passed.size() || !(passed[word] >> (id % 64) & 1)) && !look(id)) {
      pending = id;
      return false;
    }
    last = id;
    slice.push_back(id);
    if (--countdown > 0) return true;
    countdown = kSliceCheck;
    return std::chrono::steady_clock::now() - sliceStart < kSlice;
  };

  NameIndex::Cursor at = leadBytes ? index_.seek(lead.name, INT32_MIN) : NameIndex::Cursor{};
  for (;;) {
    sliceStart = std::chrono::steady_clock::now();
    countdown = kSliceCheck;
    slice.clear();
    if (index_.walk(at, step) || leftRun) break;
    for (std::int32_t id : slice) {
      auto word = static_cast<std::size_t>(id) / 64;
      if (word >= passed.size()) passed.resize(std::max(word + 1, (index_.items().size() + 63) / 64), 0);
      passed[word] |= std::uint64_t{1} << (id % 64);
    }
    if (pending >= 0) {
      // Wait for the names with the lock let go, then go on at the id that stopped the walk.
      unsigned char pendingName[catalogue::kPrefix];
      std::memcpy(pendingName, index_.items()[static_cast<std::size_t>(pending)].name, catalogue::kPrefix);
      mutex.unlock();
      waitForFirstRead(std::chrono::steady_clock::time_point::max(), true);
      mutex.lock();
      awaitNames = false;
      orderChanged = true;
      at = index_.seek(pendingName, pending);
      removed = nullId();
      pending = -1;
      continue;
    }
    // The slice is over: let a waiting thread in, then go on right after the last id passed. When
    // the order changed meanwhile, the place is found again by that id's name and id, which the
    // order sorts by; nothing held from before the break (an item, a name) is used again.
    if (mutex.depth() != 1) continue;  // the caller holds the lock too: letting go would not free it
    unsigned char lastName[catalogue::kPrefix];
    std::memcpy(lastName, index_.items()[static_cast<std::size_t>(last)].name, catalogue::kPrefix);
    const std::uint64_t version = index_.version();
    handOver(mutex, [&] { receiver.betweenSlices(); });
    if (index_.version() != version) {
      orderChanged = true;
      at = index_.seek(lastName, std::int64_t{last} + 1);
      removed = nullId();
    }
  }
}

// --- the index rebuild -----------------------------------------------------------------------------

// The item the rebuild makes of record k: its folder, its name's first 14 bytes, its description
// and the low bits of its access count. A record that does not say it is record k is not trusted:
// it is kept, unwritten, out of sight; one whose folder is not registered is kept among the removed
// files (moveToRemoved puts them there).
FileStore::Item FileStore::itemOfRecord(std::int32_t k, const unsigned char* record, RebuildCounts& counts) {
  Item it;
  it.objectId = k;
  if (k == 0) return it;
  const RecordView r{record};
  if (!r.trusted(k)) {
    ++counts.badRecords;
    counts.toRemoved.push_back(k);
    return it;
  }
  it.directoryId = r.directoryId();
  dirs_.noteIdInUse(it.directoryId);
  if (lostFolder(it.directoryId)) {
    ++counts.lostFolders;
    counts.toRemoved.push_back(k);
  }
  it.setName(r.name());
  it.access = static_cast<std::uint16_t>(r.accessCount());
  it.description = heapText(r.description());
  return it;
}

void FileStore::moveToRemoved(RebuildCounts& counts) {
  if (counts.toRemoved.empty()) return;
  const std::int32_t removed = nullId();
  for (std::int32_t k : counts.toRemoved) index_.items()[static_cast<std::size_t>(k)].directoryId = removed;
  counts.toRemoved.clear();
}

// One live file of a run of live short names that fold alike: the most used one (the lowest id of
// those) stays, the others go to the removed files, record and item. The number moved.
int FileStore::keepOneLive(std::vector<std::int32_t>& run, const std::function<std::int32_t(std::int32_t)>& accessOf) {
  if (run.size() < 2) return 0;
  std::int32_t best = run[0], bestAccess = accessOf(run[0]);
  for (std::size_t i = 1; i < run.size(); ++i) {
    std::int32_t a = accessOf(run[i]);
    if (a > bestAccess) best = run[i], bestAccess = a;
  }
  std::int32_t removed = nullId();
  int moved = 0;
  for (std::int32_t id : run) {
    if (id == best || !removed) continue;
    ZazDiskFile r;
    if (!readRecord(id, r) || r.objectId() != id) continue;
    r.setDirectoryId(removed);
    if (!writeRecord(id, r)) continue;
    index_.items()[static_cast<std::size_t>(id)].directoryId = removed;
    touch(id);
    ++moved;
  }
  return moved;
}

void FileStore::noteRebuildCounts(const RebuildCounts& counts, std::vector<std::string>* notes) {
  auto note = [&](const std::string& what) {
    if (notes) notes->push_back(what);
  };
  if (counts.badRecords)
    note(textf("files.dat: %d records with a wrong id or valid word are kept among the removed files", counts.badRecords));
  if (counts.lostFolders)
    note(textf("files.dat: %d records name folders that are not registered: they are kept among the removed files", counts.lostFolders));
  if (counts.twins) note(textf("%d files repeating another file's name were moved to the removed files", counts.twins));
}

void FileStore::rebuild(std::int32_t keep, const std::string& oldHeap, RebuildProgress* progress, std::vector<std::string>* notes) {
  auto show = [&](const std::string& text, int line) {
    if (progress) progress->display(text, line);
  };
  checking_ = false;
  const std::int32_t n = recordCount_;
  show("Examine old index structure", 1);
  std::vector<Item> kept = std::move(index_.items());
  index_.clear();
  show("Create new index structure", 2);
  auto& items = index_.items();
  items.reserve(withRoom(static_cast<std::size_t>(n)));
  show("Recover data from old index", 3);
  heap_.assign(catalogue::kHeapStart);
  freeList_.clear();
  freedBytes_ = 0;
  RebuildCounts counts;
  for (std::int32_t k = 0; k < keep; ++k) {
    Item it = kept[static_cast<std::size_t>(k)];
    // The heap is made afresh: the kept texts are copied, freed slots are left behind.
    std::int32_t off = it.description;
    it.description = off > 0 && static_cast<std::size_t>(off) < oldHeap.size() ? heapText(oldHeap.c_str() + off) : 0;
    if (k > 0) {
      dirs_.noteIdInUse(it.directoryId);
      if (lostFolder(it.directoryId)) {
        ++counts.lostFolders;
        counts.toRemoved.push_back(k);
      }
    }
    items.push_back(it);
  }
  kept = {};
  show("Order index data based on object ID", 4);
  show("Recover information on missing objects...", 5);
  for (std::int32_t i = 0; i < keep; ++i)
    if (i % 100 == 0) show(textf("Block %d/%d", i + 1, n), 7);

  std::vector<std::int32_t> access(static_cast<std::size_t>(n), 0);
  std::vector<unsigned char> buffer(std::min<std::size_t>(kReadAfterRecords, static_cast<std::size_t>(n)) * ZazDiskFile::kSize);
  static const unsigned char kZeroRecord[ZazDiskFile::kSize] = {};
  std::int64_t chunkFirst = -1, chunkCount = 0;
  for (std::int32_t k = keep; k < n; ++k) {
    if (k % 100 == 0 || k == n - 1) {
      show(textf("Block %d/%d", k + 1, n), 7);
      show(textf("Repair %d/%d.", k + 1, n), 8);
    }
    if (chunkFirst < 0 || k >= chunkFirst + chunkCount) {
      chunkFirst = k;
      const std::int64_t want = std::min<std::int64_t>(kReadAfterRecords, n - k) * kRecord;
      std::int64_t got = records_.readAt(static_cast<std::int64_t>(k) * kRecord, buffer.data(), static_cast<std::size_t>(want));
      chunkCount = got < 0 ? 0 : got / kRecord;
      recordsRead_.fetch_add(chunkCount, std::memory_order_relaxed);
    }
    const unsigned char* record =
        k < chunkFirst + chunkCount ? buffer.data() + static_cast<std::size_t>(k - chunkFirst) * ZazDiskFile::kSize : kZeroRecord;
    Item it = itemOfRecord(k, record, counts);
    if (it.name[0]) access[static_cast<std::size_t>(k)] = RecordView{record}.accessCount();
    items.push_back(it);
    if (it.isLong()) index_.learnLong(k, RecordView{record}.name());
  }
  moveToRemoved(counts);
  show("Sort new index", 5);
  show("Filter short names.", 6);
  show("", 7);
  show("", 8);
  index_.buildOrder();
  index_.markKnownRuns();
  index_.reserveHeadroom();
  catalogue::makeRoom(heap_, heap_.size() / 8 + 1);

  // One live file per short name: the most used one stays, the others go to the removed files.
  std::vector<std::int32_t> run, ordered;
  ordered.reserve(index_.orderSize());
  index_.forEach([&](std::int32_t id) {
    ordered.push_back(id);
    return true;
  });
  auto accessOf = [&](std::int32_t id) {
    if (id >= keep) return access[static_cast<std::size_t>(id)];
    ZazDiskFile r;
    return readRecord(id, r) ? r.accessCount() : 0;
  };
  for (std::int32_t id : ordered) {
    const Item& it = items[static_cast<std::size_t>(id)];
    if (it.isLong() || (nullId_ && it.directoryId == nullId_) || it.name[0] == 0) continue;
    if (!run.empty() && catalogue::compareFolded(items[static_cast<std::size_t>(run.back())].name, it.name) != 0) {
      counts.twins += keepOneLive(run, accessOf);
      run.clear();
    }
    run.push_back(id);
  }
  counts.twins += keepOneLive(run, accessOf);
  show("Database repair complete.", 6);

  noteRebuildCounts(counts, notes);
  // Every record from keep on was read; the kept items wait for the read after the connect.
  firstRead_.assign(static_cast<std::size_t>(n), kAgrees);
  for (std::int32_t k = 1; k < keep; ++k) firstRead_[static_cast<std::size_t>(k)] = kUnread;
  checking_ = true;
  rebuilt_ = true;
  wholeRewrite_ = true;
  clean_ = false;
  std::vector<std::string> failed;
  if (!writeWhole(failed) && notes) notes->push_back("The rebuilt index could not be written yet: " + failed.front());
}

// --- writing ---------------------------------------------------------------------------------------

std::string FileStore::indexBytes() const {
  CatalogueGuard lock(catalogueMutex());
  std::string out(index_.items().size() * kItemSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (const Item& it : index_.items()) {
    it.encode(p);
    p += kItemSize;
  }
  return out;
}

std::string FileStore::heapBytes() const {
  CatalogueGuard lock(catalogueMutex());
  return heap_;
}

std::string FileStore::freeListBytes() const {
  CatalogueGuard lock(catalogueMutex());
  std::string out;
  for (auto [off, len] : freeList_) out += catalogue::i32Bytes(off) + catalogue::i32Bytes(len);
  return out;
}

void FileStore::compactHeap() {
  std::string old = std::move(heap_);
  heap_.assign(catalogue::kHeapStart);
  for (Item& it : index_.items())
    if (it.description > 0 && static_cast<std::size_t>(it.description) < old.size()) it.description = heapText(old.c_str() + it.description);
  freeList_.clear();
  freedBytes_ = 0;
  wholeRewrite_ = true;
}

bool FileStore::writeWhole(std::vector<std::string>& failed) {
  if (!markDirty(true)) {
    failed.push_back(pathIn(folder_, "files.ivr"));
    return false;
  }
  // The three files are independent: they are written side by side, files.ivr after all of them.
  std::string idx = indexBytes(), fre = freeListBytes();
  struct Whole {
    const char* name;
    const std::string* bytes;
    bool ok;
  } whole[] = {{"files.idx", &idx, false}, {"descs.dat", &heap_, false}, {"descs.fre", &fre, false}};
  {
    std::vector<std::thread> threads;
    for (Whole& w : whole) {
      auto write = [&] { w.ok = pf::writeFileAtomic(pathIn(folder_, w.name), *w.bytes); };
      if (pf::diskSyncs())
        threads.emplace_back(write);
      else
        write();
    }
    bool datOk = records_.sync();
    for (auto& t : threads) t.join();
    if (!datOk) failed.push_back(pathIn(folder_, "files.dat"));
    for (const Whole& w : whole)
      if (!w.ok) failed.push_back(pathIn(folder_, w.name));
  }
  if (failed.empty() && !writeVersion(catalogue::kIndexVersion)) failed.push_back(pathIn(folder_, "files.ivr"));
  if (!failed.empty()) return false;
  wholeRewrite_ = false;
  markFlushed();
  return true;
}

// What memory holds is on disk now: the next flush starts from here.
void FileStore::markFlushed() {
  clean_ = true;
  itemsOnDisk_ = index_.count();
  heapOnDisk_ = heap_.size();
  freeOnDisk_ = freeList_.size();
  for (std::int32_t oi : changed_) changedMark_[static_cast<std::size_t>(oi)] = false;
  changed_.clear();
  zeroOnDisk_.clear();
}

std::vector<std::string> FileStore::flushData() {
  CatalogueGuard lock(catalogueMutex());
  std::vector<std::string> failed;
  if (clean_ && changed_.empty() && heap_.size() == heapOnDisk_ && freeList_.size() == freeOnDisk_ && zeroOnDisk_.empty() &&
      !wholeRewrite_)
    return failed;
  if (freedBytes_ * 2 > static_cast<std::int64_t>(heap_.size())) compactHeap();
  if (wholeRewrite_) {
    writeWhole(failed);
    return failed;
  }
  auto put = [&](pf::RandomAccessFile& file, std::int64_t at, const void* data, std::size_t size, const char* name) {
    if (!failed.empty()) return;
    if (!file.writeAt(at, data, size)) failed.push_back(pathIn(folder_, name));
  };
  if (!markDirty(true)) failed.push_back(pathIn(folder_, "files.ivr"));

  // The changed items, the new texts and pairs and the zeroed texts are written in place; then
  // everything written is synced together, the records with it; files.ivr says 3 only after that.
  pf::RandomAccessFile idx, heap, fre;
  std::vector<pf::RandomAccessFile*> toSync = {&records_};
  if (failed.empty() && !changed_.empty()) {
    if (!idx.open(pathIn(folder_, "files.idx"), pf::RandomAccessFile::Mode::Create)) failed.push_back(pathIn(folder_, "files.idx"));
    toSync.push_back(&idx);
  }
  std::sort(changed_.begin(), changed_.end());
  std::vector<unsigned char> run;
  for (std::size_t i = 0; i < changed_.size() && failed.empty();) {
    std::size_t j = i;
    while (j + 1 < changed_.size() && changed_[j + 1] == changed_[j] + 1) ++j;
    run.assign((j - i + 1) * kItemSize, 0);
    for (std::size_t k = i; k <= j; ++k) index_.items()[static_cast<std::size_t>(changed_[k])].encode(run.data() + (k - i) * kItemSize);
    put(idx, static_cast<std::int64_t>(changed_[i]) * static_cast<std::int64_t>(kItemSize), run.data(), run.size(), "files.idx");
    i = j + 1;
  }

  if (failed.empty() && (heap_.size() > heapOnDisk_ || !zeroOnDisk_.empty())) {
    if (!heap.open(pathIn(folder_, "descs.dat"), pf::RandomAccessFile::Mode::Create)) failed.push_back(pathIn(folder_, "descs.dat"));
    toSync.push_back(&heap);
  }
  if (heap_.size() > heapOnDisk_)
    put(heap, static_cast<std::int64_t>(heapOnDisk_), heap_.data() + heapOnDisk_, heap_.size() - heapOnDisk_, "descs.dat");
  std::string zeros;
  for (auto [off, len] : zeroOnDisk_) {
    zeros.assign(static_cast<std::size_t>(len), '\0');
    put(heap, off, zeros.data(), zeros.size(), "descs.dat");
  }

  std::string pairs;
  for (std::size_t i = freeOnDisk_; i < freeList_.size(); ++i) pairs += catalogue::i32Bytes(freeList_[i].first) + catalogue::i32Bytes(freeList_[i].second);
  if (failed.empty() && !pairs.empty()) {
    if (!fre.open(pathIn(folder_, "descs.fre"), pf::RandomAccessFile::Mode::Create)) failed.push_back(pathIn(folder_, "descs.fre"));
    toSync.push_back(&fre);
    put(fre, static_cast<std::int64_t>(freeOnDisk_) * 8, pairs.data(), pairs.size(), "descs.fre");
  }
  if (failed.empty() && !syncTogether(toSync)) failed.push_back(pathIn(folder_, "files.dat"));
  if (failed.empty() && !writeVersion(catalogue::kIndexVersion)) failed.push_back(pathIn(folder_, "files.ivr"));
  if (!failed.empty()) {
    // What reached the files is unknown now; the mark stays and the next flush writes them whole.
    wholeRewrite_ = true;
    return failed;
  }
  markFlushed();
  return failed;
}

std::int32_t FileStore::indexEntries() const {
  CatalogueGuard lock(catalogueMutex());
  return index_.count();
}

std::int32_t FileStore::recordCount() const {
  CatalogueGuard lock(catalogueMutex());
  return recordCount_;
}

bool FileStore::clean() const {
  CatalogueGuard lock(catalogueMutex());
  return clean_;
}

std::string FileStore::statusLine() const {
  return textf("DB::File Manager initialized.  (%d idx)", static_cast<int>(indexEntries() * static_cast<std::int32_t>(kItemSize)));
}

std::size_t FileStore::memoryBytes() const {
  CatalogueGuard lock(catalogueMutex());
  return index_.memoryBytes() + heap_.capacity() + freeList_.capacity() * 8 + changed_.capacity() * 4 + changedMark_.capacity() / 8;
}

}  // namespace k5
