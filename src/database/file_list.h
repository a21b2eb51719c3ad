#pragma once
// The program's one list of image files: an ordered sequence of paths with object ids, selection
// flags and a pointer its user may attach. Browsers, searches, queues and windows hand these to each
// other; scan threads build them and pass them whole to the presentation thread.
//
// Paths live one after the other in one pool and items in one array, so a list of a million files
// costs a handful of allocations. Items hold their path as an offset into the pool.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>

#include "image/catalogue.h"

namespace k5 {

struct ZazFileItem {
  static constexpr std::uint16_t kSelected = 2;

  std::uint32_t pathOffset = 0;  // into the pool of the list that holds the item
  std::int32_t oi = 0;           // the file's object id in the connected database; 0 when none
  void* userData = nullptr;      // the user's; the list never reads, copies deeply or frees it
  // The item's database record in the list's record block (ZazFileList::record), set by a sort by a
  // database key and meaningful only after one; -1 when none.
  std::int32_t recordIndex = -1;
  std::uint16_t flags = 0;
  bool selected() const { return (flags & kSelected) != 0; }
  void setSelected(bool on) { flags = static_cast<std::uint16_t>(on ? flags | kSelected : flags & ~kSelected); }
};

static_assert(std::is_trivially_copyable_v<ZazFileItem>, "items move as bytes");

class ZazFileList {
 public:
  // Paths of files on Linux run to 4,096 bytes; longer ones are refused.
  static constexpr std::size_t kMaxPath = 4096;
  static constexpr int kItemStep = 2048;
  static constexpr std::size_t kPoolStep = 131072;

  ZazFileList();
  ZazFileList(int itemCapacity, int poolBytes);
  explicit ZazFileList(const ZazFileList* other);
  // A list built from a file-set expression (see file_set.h), the attribute bits that a database
  // operand is restricted to (null: all) and whether only objects with a description count.
  ZazFileList(std::string_view expression, const std::uint8_t* attributeBits, std::size_t attributeBytes,
              bool descriptionRequired);
  ~ZazFileList();
  ZazFileList(const ZazFileList&) = delete;
  ZazFileList& operator=(const ZazFileList&) = delete;

  void clear(int itemCapacity = 0, int poolBytes = 0);
  // Takes over other's items, records, pool and capacities; other is left with no storage at all.
  void become(ZazFileList& other);
  std::unique_ptr<ZazFileList> listCloned() const;
  std::unique_ptr<ZazFileList> listSelected() const;

  // Appends an item; null (nothing added) for a null or over-long path or when storage runs out.
  ZazFileItem* add(const char* path, int oi = 0);
  ZazFileItem* add(std::string_view path, int oi = 0);
  void remove(int index);
  // Removes the last item whose path is exactly this one.
  void remove(std::string_view path);
  // Removes the item, which must be one of this list's.
  void remove(const ZazFileItem* item);
  void removeSelected();
  int numSelected() const;
  void filterBy(std::string_view pattern);

  // Orders the items by a sort key; a null key sorts by the list's own. False when the key needs the
  // database and it could not be asked (the user was told why).
  bool sort(const char* key);
  bool sort(const std::string& key) { return sort(key.c_str()); }
  void and_(ZazFileList& other);
  void or_(ZazFileList& other);
  void sub(ZazFileList& other);
  void dif(ZazFileList& other);
  void sortTemp();
  void unsortTemp();

  int doAction(const std::string& name);

  // Appends the paths of a list file; nullopt when it cannot be read, else the number of lines that
  // were skipped (longer than kMaxPath or holding a NUL).
  std::optional<int> loadAs(const std::string& path);
  // Writes the paths, one per line. False with the reason in *error when it could not.
  bool saveAs(const std::string& path, std::string* error = nullptr) const;
  void dump() const;

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  std::size_t poolUsed() const { return poolUsed_; }
  std::size_t poolSize() const { return poolSize_; }
  bool hasStorage() const { return items_ != nullptr; }
  ZazFileItem& item(int i) { return items_[i]; }
  const ZazFileItem& item(int i) const { return items_[i]; }
  const char* path(int i) const { return pool_.get() + items_[i].pathOffset; }
  const ZazDiskFile* record(const ZazFileItem& item) const {
    return item.recordIndex >= 0 && records_ ? &records_[static_cast<std::size_t>(item.recordIndex)] : nullptr;
  }
  const char* path(const ZazFileItem& item) const { return pool_.get() + item.pathOffset; }
  std::string_view pathView(int i) const { return path(i); }
  const std::string& sortKey() const { return sortKey_; }
  void setSortKey(std::string key) { sortKey_ = std::move(key); }
  bool negate() const { return negate_; }
  void setNegate(bool on) { negate_ = on; }

 private:
  bool growItems();
  bool reserveItems(std::size_t count);
  bool growPool(std::size_t needed);
  void allocate(int itemCapacity, int poolBytes);
  void compactTo(int kept);
  enum class SetOp { And, Or, Sub, Dif };
  void setOperation(ZazFileList& other, SetOp op);
  bool databaseSort(const std::string& key);
  void nameSort(int begin, int end, int kind);

  bool negate_ = false;
  int count_ = 0;
  int capacity_ = 0;
  struct Free {
    void operator()(void* p) const;
  };
  // Plain blocks that grow in place where the system can (realloc), without constructing a slot.
  std::unique_ptr<ZazFileItem[], Free> items_;
  std::size_t poolUsed_ = 0;
  std::size_t poolSize_ = 0;
  std::unique_ptr<char[], Free> pool_;
  std::string sortKey_ = "name";
  std::unique_ptr<ZazDiskFile[]> records_;
};

// The file-name matching of filterBy: '?' is any one character, '*' any run (also an empty one), '#'
// with the character after it likewise any run; letters A to Z match their lower-case forms. Costs at
// most name length × pattern length steps.
bool matchFileName(std::string_view name, std::string_view pattern);

// Ordering of paths: "name" folds A to Z (ties are broken by the exact bytes, so that only equal
// paths compare equal).
int comparePathNames(std::string_view a, std::string_view b);

}  // namespace k5
