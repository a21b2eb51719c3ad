#pragma once
// The registry of live objects that scripts and objects files can reach, and the tagged-chunk
// records objects files are made of.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace k5 {

// One row of a record description. A table of rows ends with a row whose tag is null. The tag's
// fourth character is the kind of value:
//   l  a 32-bit integer (data: std::int32_t*)
//   k  a reference to another object (data: void**), stored as that object's identity
//   p  a fixed-size plain block (data: the block, capacity: its size)
//   a  a byte array (data: std::vector<std::uint8_t>*)
//   s  a text (data: std::string*; capacity: the longest text taken, 0 for any)
//   x  a record kind mark of four characters (data: const char*, read back only as a length)
// Every value is little-endian; l and k values have no length field, the others a 32-bit one.
struct LibraryDiskData {
  const char* tag = nullptr;
  void* data = nullptr;
  std::uint32_t length = 0;    // set by loadData to the length read
  std::uint32_t capacity = 0;  // p and s rows: what the destination holds
  bool found = false;          // set by loadData when the record had the chunk
  std::uint32_t identity = 0;  // k rows: the identity loadData read, also when it named nothing
  const void* view = nullptr;  // a rows written from bytes the row does not own (length of them)

  static LibraryDiskData integer(const char* tag, std::int32_t* value) { return {tag, value, 4, 4}; }
  static LibraryDiskData reference(const char* tag, void** object) { return {tag, object, 4, 4}; }
  static LibraryDiskData block(const char* tag, void* data, std::uint32_t size) { return {tag, data, size, size}; }
  static LibraryDiskData bytes(const char* tag, std::vector<std::uint8_t>* array) { return {tag, array, 0, 0}; }
  // An a row for saveData only, written from the bytes where they are (an image plane, uncopied).
  static LibraryDiskData bytesAt(const char* tag, const void* data, std::uint32_t size) {
    LibraryDiskData row{tag, nullptr, size, 0};
    row.view = data;
    return row;
  }
  static LibraryDiskData text(const char* tag, std::string* text, std::uint32_t maxLength = 0) {
    return {tag, text, 0, maxLength};
  }
  static LibraryDiskData mark(const char* tag, const char* kind) { return {tag, const_cast<char*>(kind), 4, 4}; }
  static LibraryDiskData end() { return {}; }
};

// Why a record could not be read whole. The rows read before the failure are filled in.
enum class ChunkError {
  None,
  EndOfFile,     // the file ended before the record's "ENDx"
  BadLength,     // a length larger than what the file still holds
  UnknownKind,   // a tag whose fourth character is no known kind: the reader has lost its place
  WriteFailed,
  BadPlanes,         // an image's planes do not hold what its size says
  UnknownReference,  // a reference to an image that the file did not hold before it
  MissingRecord,     // a record that has to follow another is not there
};
const char* chunkErrorText(ChunkError error);

// The kind of the record that starts at the file's position (the four characters 8 bytes on, after
// the first chunk's tag and length), the position left unchanged; empty when the file ends first.
std::string peekRecordKind(std::FILE* file);

class library {
 public:
  library();
  ~library();
  library(const library&) = delete;
  library& operator=(const library&) = delete;

  static constexpr std::size_t kMaxClassName = 31;
  static constexpr std::size_t kMaxObjectName = 63;

  void add(const std::string& className, void* object);
  void remove(void* object);
  std::vector<void*> items(const std::string& className) const;  // newest first
  void* itemByClass(const std::string& className) const;          // the newest, or null
  void* itemBySig(std::uint32_t signature) const;
  void setItemSig(void* object, std::uint32_t signature);
  void setItemName(void* object, const std::string& name);
  std::string itemName(void* object) const;
  void* itemByName(const std::string& className, const std::string& name) const;
  void clearSignatures();
  // Makes the object's entry the newest; nothing when it is not registered.
  void bringToFront(const void* object);
  // The object's serial number. 0 when the object is not registered.
  std::uint32_t serialOf(const void* object) const;
  // What records write for an object in place of its address ("THSl" and the k-chunks of records
  // that refer to it). While an objects file is written (between beginFileIdentities and
  // endFileIdentities) the objects are numbered 1, 2, ... as they are first asked for, registered
  // or not, so the same windows always give the same bytes; otherwise it is the serial number.
  std::uint32_t identityOf(const void* object) const;
  void beginFileIdentities();
  void endFileIdentities();

  // The first failure of loadData (or one a reader noted itself) since the last take: the objects
  // file's reading loop asks after each window whether it was read whole.
  void noteReadDamage(ChunkError error);
  ChunkError takeReadDamage();
  bool contains(const void* object) const;

  // One entry as a walk of the registry sees it.
  struct Item {
    std::string className;
    std::string objectName;
    void* object;
    std::uint32_t serial = 0;
  };
  // Every entry, newest first, copied under the lock: the caller may look objects up by name and
  // class and call into them without holding it.
  std::vector<Item> snapshot() const;
  // Visits the entries newest first under the lock, so that no registered object can finish leaving
  // meanwhile, until visit returns true. visit must not call the registry.
  void walk(const std::function<bool(const Item&)>& visit) const;

  // Writes one record at the file's current position.
  ChunkError saveData(std::FILE* file, LibraryDiskData* rows) const;
  // Reads one record: chunks until the one tagged "ENDx". Rows need not be in the file's order;
  // chunks no row names are skipped; rows the record lacks keep their values (a-rows are emptied).
  ChunkError loadData(std::FILE* file, LibraryDiskData* rows) const;

 private:
  ChunkError readChunks(std::FILE* file, LibraryDiskData* rows) const;
  struct Entry {
    std::string className;
    std::string objectName;
    void* object;
    std::uint32_t signature;
    std::uint32_t serial;
  };
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // newest first
  std::uint32_t nextSerial_ = 1;
  bool numbering_ = false;
  mutable std::vector<std::pair<const void*, std::uint32_t>> fileIdentities_;
  mutable ChunkError readDamage_ = ChunkError::None;
};

extern library* _library;

}  // namespace k5
