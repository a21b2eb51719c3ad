/*
 * Keeps a newest-first list of registered object pointers, and writes and reads records of tagged
 * chunks in which objects refer to each other by number. One mutex guards the list, the file
 * numbering and the noted damage; the pointers are compared and handed out but not dereferenced or
 * freed here. saveData walks a table of rows and turns references into numbers through identityOf.
 * loadData turns them back through itemBySig, so setItemSig must have given an object its number
 * before a record that refers to it is read. A read failure is returned and also kept until
 * takeReadDamage.
 */
#include "core/library.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/memory.h"

namespace k5 {

library* _library = nullptr;

const char* chunkErrorText(ChunkError error) {
  switch (error) {
    case ChunkError::None: return "";
    case ChunkError::EndOfFile: return "Record cut short";
    case ChunkError::BadLength: return "Record length beyond the end of the file";
    case ChunkError::UnknownKind: return "Unknown record chunk";
    case ChunkError::WriteFailed: return "Record could not be written";
    case ChunkError::BadPlanes: return "Image planes that do not match the image size";
    case ChunkError::UnknownReference: return "Reference to an image the file does not hold";
    case ChunkError::MissingRecord: return "Record missing";
  }
  return "";
}

library::library() = default;
library::~library() {
  // Clears the global pointer only if it still names this registry, so destroying a second one
  // leaves the current one reachable.
  if (_library == this) _library = nullptr;
}

void library::add(const std::string& className, void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adding an object again changes nothing: it keeps its first class name, its serial and its
  // place in the list.
  for (const auto& e : entries_)
    if (e.object == object) return;
  // Inserting at the front gives the newest-first order that the lookups rely on. Serials start at
  // 1, which leaves 0 free to mean "not registered".
  entries_.push_front(Entry{className.substr(0, kMaxClassName), {}, object, 0, nextSerial_++});
}

void library::remove(void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == object; });
  if (it != entries_.end()) entries_.erase(it);
}

std::vector<void*> library::items(const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<void*> out;
  for (const auto& e : entries_)
    if (e.className == className) out.push_back(e.object);
  return out;
}

void* library::itemByClass(const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.className == className) return e.object;
  return nullptr;
}

void* library::itemBySig(std::uint32_t signature) const {
  // Entries without a signature hold 0, so a search for 0 would return some unrelated object.
  if (signature == 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.signature == signature) return e.object;
  return nullptr;
}

void* library::itemByName(const std::string& className, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty class name matches every class; among equal names the newest entry wins.
  for (const auto& e : entries_)
    if ((className.empty() || e.className == className) && e.objectName == name) return e.object;
  return nullptr;
}

void library::setItemSig(void* object, std::uint32_t signature) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_)
    if (e.object == object) {
      e.signature = signature;
      return;
    }
}

void library::setItemName(void* object, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_)
    if (e.object == object) {
      e.objectName = name.substr(0, kMaxObjectName);
      return;
    }
}

std::string library::itemName(void* object) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.object == object) return e.objectName;
  return {};
}

void library::bringToFront(const void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == object; });
  // splice relinks the entry without copying it. The serial stays as it was, so list order and
  // serial order can differ afterwards.
  if (it != entries_.end()) entries_.splice(entries_.begin(), entries_, it);
}

void library::clearSignatures() {
  std::lock_guard<std::mutex> lock(mutex_);
  // From here on reference chunks resolve to null until setItemSig hands out new signatures.
  for (auto& e : entries_) e.signature = 0;
}

std::uint32_t library::serialOf(const void* object) const {
  if (!object) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.object == object) return e.serial;
  return 0;
}

bool library::contains(const void* object) const { return serialOf(object) != 0; }

std::uint32_t library::identityOf(const void* object) const {
  if (!object) return 0;
  {
    // The inner block releases the mutex before serialOf locks it again; std::mutex is not
    // recursive, so holding it across that call would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (numbering_) {
      for (const auto& [o, id] : fileIdentities_)
        if (o == object) return id;
      // The number is the table's size plus one, taken before the insertion: the third different
      // object gets 3, and asking for it again finds its pair above.
      fileIdentities_.emplace_back(object, static_cast<std::uint32_t>(fileIdentities_.size() + 1));
      return fileIdentities_.back().second;
    }
  }
  return serialOf(object);
}

void library::beginFileIdentities() {
  std::lock_guard<std::mutex> lock(mutex_);
  numbering_ = true;
  // Emptying the table makes each file's numbering start at 1 again.
  fileIdentities_.clear();
}

void library::endFileIdentities() {
  std::lock_guard<std::mutex> lock(mutex_);
  numbering_ = false;
  fileIdentities_.clear();
}

void library::noteReadDamage(ChunkError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later failures are dropped, as they are often only consequences of the first.
  if (readDamage_ == ChunkError::None) readDamage_ = error;
}

ChunkError library::takeReadDamage() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads and resets under one lock, so a failure noted by another thread in between cannot be
  // lost.
  return std::exchange(readDamage_, ChunkError::None);
}

std::vector<library::Item> library::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Item> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(Item{e.className, e.objectName, e.object, e.serial});
  return out;
}

void library::walk(const std::function<bool(const Item&)>& visit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (visit(Item{e.className, e.objectName, e.object, e.serial})) return;
}

namespace {

bool put32(std::FILE* f, std::uint32_t v) {
  // Shifting the bytes out fixes the order whatever the machine's own: 0x01020304 is written as 04
  // 03 02 01.
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool get32(std::FILE* f, std::uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  // The top byte is widened to unsigned before its shift, because a value of 128 or more shifted
  // by 24 does not fit a signed int.
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool putBlock(std::FILE* f, const void* data, std::uint32_t size) {
  // For size 0 only the length field is written, so data may then be null.
  return put32(f, size) && (size == 0 || std::fwrite(data, 1, size, f) == size);
}

// The file's size, or -1 when it cannot be told (a pipe): lengths are then checked as they are read.
std::int64_t fileEnd(std::FILE* f) {
  // Goes to the end and back, so the caller's reading position is unchanged.
  long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  return end;
}

// Whether the file still holds length bytes; with an unknown end any length may be tried.
bool fits(std::FILE* f, std::uint32_t length, std::int64_t end) {
  if (end < 0) return true;
  long at = std::ftell(f);
  return at >= 0 && static_cast<std::int64_t>(length) <= end - at;
}

// Reads a value of the given length without trusting it: a length past the end of the file is
// refused before anything is allocated, and where the end is unknown the buffer grows only with
// bytes that the file really holds, so a lying length cannot make the reader allocate gigabytes.
bool readValue(std::FILE* f, std::uint32_t length, std::int64_t end, std::string& out) {
  out.clear();
  if (!fits(f, length, end)) return false;
  if (end >= 0) {
    out.resize(length);
    return length == 0 || std::fread(out.data(), 1, length, f) == length;
  }
  char buffer[1 << 16];
  while (out.size() < length) {
    // Each pass asks for no more than what is left: a length of 100,000 is read as 65,536 and then
    // 34,464 bytes, and nothing of the next chunk is consumed.
    std::size_t want = std::min<std::size_t>(sizeof buffer, length - out.size());
    std::size_t got = std::fread(buffer, 1, want, f);
    out.append(buffer, got);
    if (got < want) return false;
  }
  return true;
}

bool readArray(std::FILE* f, std::uint32_t length, std::int64_t end, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!fits(f, length, end)) return false;
  if (end >= 0) {
    // Faulted in by huge pages, the buffer costs little more than the copy from the file.
    out.reserve(length);
    // The order matters: reserve supplies the address without writing to the buffer, and resize
    // then fills it, which is when the pages are first touched. Advice given after that would come
    // too late.
    pf::adviseHugePages(out.data(), length);
    out.resize(length);
    if (length == 0 || std::fread(out.data(), 1, length, f) == length) return true;
    out.clear();
    return false;
  }
  // Steps of 16 MiB: a false length costs at most one step beyond the bytes really read, apart
  // from the vector's own growth.
  constexpr std::size_t kStep = std::size_t{1} << 24;
  while (out.size() < length) {
    std::size_t have = out.size(), want = std::min<std::size_t>(kStep, length - have);
    out.resize(have + want);
    std::size_t got = std::fread(out.data() + have, 1, want, f);
    if (got < want) {
      out.clear();
      return false;
    }
  }
  return true;
}

// A chunk no row takes: passed over without being kept.
bool skipValue(std::FILE* f, std::uint32_t length, std::int64_t end, std::string& scratch) {
  // The length is checked first because fseek accepts a position past the end of a file without an
  // error. Where the end is unknown the bytes are read into scratch instead.
  if (end >= 0) return fits(f, length, end) && std::fseek(f, static_cast<long>(length), SEEK_CUR) == 0;
  return readValue(f, length, end, scratch);
}

}  // namespace

std::string peekRecordKind(std::FILE* f) {
  long at = std::ftell(f);
  if (at < 0) return {};
  char head[12];
  std::size_t got = std::fread(head, 1, sizeof head, f);
  // Going back before the count is tested restores the position after a short read too.
  std::fseek(f, at, SEEK_SET);
  if (got != sizeof head) return {};
  return std::string(head + 8, 4);
}

ChunkError library::saveData(std::FILE* f, LibraryDiskData* rows) const {
  // Rows are written in table order and no end chunk is added, so the table itself must finish
  // with an "ENDx" row before the null one; the reader stops at nothing else.
  for (LibraryDiskData* row = rows; row->tag; ++row) {
    if (std::fwrite(row->tag, 1, 4, f) != 4) return ChunkError::WriteFailed;
    bool ok = true;
    switch (row->tag[3]) {
      case 'l': ok = put32(f, static_cast<std::uint32_t>(*static_cast<std::int32_t*>(row->data))); break;
      // The row holds the address of a pointer. A null pointer is written as 0, which itemBySig
      // turns back into null. identityOf takes the mutex, so it must not be held here.
      case 'k': ok = put32(f, identityOf(*static_cast<void**>(row->data))); break;
      case 'p': ok = putBlock(f, row->data, row->length); break;
      case 'a': {
        // Rows made by bytesAt have no vector; their bytes come from view, and a null view is
        // written as an empty array.
        if (!row->data) {
          ok = putBlock(f, row->view, row->view ? row->length : 0);
          break;
        }
        auto* v = static_cast<std::vector<std::uint8_t>*>(row->data);
        ok = putBlock(f, v->data(), static_cast<std::uint32_t>(v->size()));
        break;
      }
      case 's': {
        auto* s = static_cast<std::string*>(row->data);
        ok = putBlock(f, s->data(), static_cast<std::uint32_t>(s->size()));
        break;
      }
      case 'x': ok = putBlock(f, row->data, 4); break;
      default: ok = false;
    }
    if (!ok) return ChunkError::WriteFailed;
  }
  // Buffered bytes may fail only when they are flushed, for instance on a full disk, so success is
  // not reported before this.
  return std::fflush(f) == 0 ? ChunkError::None : ChunkError::WriteFailed;
}

ChunkError library::loadData(std::FILE* f, LibraryDiskData* rows) const {
  // Runs without the lock, since resolving a reference locks the mutex in itemBySig; it is taken
  // afterwards just to note the failure.
  ChunkError error = readChunks(f, rows);
  if (error != ChunkError::None) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (readDamage_ == ChunkError::None) readDamage_ = error;
  }
  return error;
}

ChunkError library::readChunks(std::FILE* f, LibraryDiskData* rows) const {
  // Results of an earlier read are reset so that a table can be used again. Emptying the arrays
  // keeps an old image plane from passing for one in this record.
  for (LibraryDiskData* row = rows; row->tag; ++row) {
    row->found = false;
    row->identity = 0;
    if (row->tag[3] == 'a') {
      static_cast<std::vector<std::uint8_t>*>(row->data)->clear();
      row->length = 0;
    }
  }
  const std::int64_t end = fileEnd(f);
  std::string value;
  for (;;) {
    char tag[4];
    if (std::fread(tag, 1, 4, f) != 4) return ChunkError::EndOfFile;
    // Searching from the first row for every chunk is what frees the file from the table's order.
    // If a tag occurs twice in the file, the later value replaces the earlier one.
    LibraryDiskData* row = rows;
    while (row->tag && std::memcmp(row->tag, tag, 4) != 0) ++row;
    if (!row->tag) row = nullptr;
    std::uint32_t length = 0;
    // The kind comes from the file's tag. A matching row has the same four characters, so the
    // casts below agree with what the row's data points to.
    switch (tag[3]) {
      case 'l':
      case 'k': {
        std::uint32_t v;
        if (!get32(f, v)) return ChunkError::EndOfFile;
        if (!row) break;
        row->found = true;
        row->length = 4;
        if (tag[3] == 'l') {
          *static_cast<std::int32_t*>(row->data) = static_cast<std::int32_t>(v);
        } else {
          // Kept even when no object has this signature, so the caller can tell a null reference
          // (0) from one that could not be resolved.
          row->identity = v;
          *static_cast<void**>(row->data) = itemBySig(v);
        }
        break;
      }
      case 'a':
        if (!get32(f, length)) return ChunkError::EndOfFile;
        if (row) {
          // Read straight into the array that the record's owner keeps (an image plane): once.
          auto* v = static_cast<std::vector<std::uint8_t>*>(row->data);
          if (!readArray(f, length, end, *v)) return ChunkError::BadLength;
          row->found = true;
          row->length = length;
        } else if (!skipValue(f, length, end, value)) {
          return ChunkError::BadLength;
        }
        break;
      case 'p':
      case 'x':
      case 's':
        if (!get32(f, length)) return ChunkError::EndOfFile;
        if (!row) {
          if (!skipValue(f, length, end, value)) return ChunkError::BadLength;
          break;
        }
        // The value is read whole even if the destination takes less of it; otherwise the next tag
        // would be read from the middle of this one.
        if (!readValue(f, length, end, value)) return ChunkError::BadLength;
        row->found = true;
        row->length = length;
        if (tag[3] == 'p') {
          // Copies at most the block's capacity: 12 bytes for a block of 8 fill 8, while 4 bytes
          // leave the block's last 4 as they were.
          if (!value.empty()) std::memcpy(row->data, value.data(), std::min<std::size_t>(value.size(), row->capacity));
        } else if (tag[3] == 's') {
          auto* s = static_cast<std::string*>(row->data);
          *s = row->capacity ? value.substr(0, row->capacity) : value;
          // Cuts the text at its first null character. Without one, find returns npos, the largest
          // size, and min keeps the full length.
          s->resize(std::min(s->size(), s->find('\0')));
        }
        break;
      // Without a known kind there is no telling whether a length follows, so the chunk cannot be
      // skipped.
      default: return ChunkError::UnknownKind;
    }
    // Tested after the switch, when the end chunk's own value has been consumed: the file then
    // stands at the start of the next record.
    if (std::memcmp(tag, "ENDx", 4) == 0) return ChunkError::None;
  }
}

}  // namespace k5
