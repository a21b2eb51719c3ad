#include "database/file_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/paths.h"
#include "core/status.h"
#include "database/database.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

const char* const kNotConnectedTitle = "Not connected to database.";
const char* const kNotConnectedText = "You can not perform this action while not connected to a database.";

struct FoldTable {
  unsigned char lower[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
};
const FoldTable kFold;

// Case-blind comparison of A to Z; 0 only when the texts fold to the same.
int foldCompare(const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb) {
  std::size_t n = std::min(na, nb);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = kFold.lower[a[i]], y = kFold.lower[b[i]];
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The same order on NUL-terminated texts. Paths of one list share long beginnings: the common run
// is skipped byte by byte, and only from the first difference on do the folded bytes decide (the
// exact bytes break a tie).
int nameOrderC(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] == b[i]) {
    if (a[i] == 0) return 0;
    ++i;
  }
  const int exact = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  for (;; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    unsigned char x = kFold.lower[ca], y = kFold.lower[cb];
    if (x != y) return x < y ? -1 : 1;
    if (ca == 0) return exact;
  }
}

int nameOrder(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size()), i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n && a.size() == b.size()) return 0;
  const int exact = i == n ? (a.size() < b.size() ? -1 : 1) : (static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1);
  for (; i < n; ++i) {
    unsigned char x = kFold.lower[static_cast<unsigned char>(a[i])], y = kFold.lower[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return exact;
}

// The '_' rule of "smartName": the leading run of '_' counts as '-'.
std::string_view trimImageEnding(std::string_view s) {
  auto endsWith = [&](const char* ending) {
    return s.size() >= 4 && foldCompare(reinterpret_cast<const unsigned char*>(s.data() + s.size() - 4), 4,
                                        reinterpret_cast<const unsigned char*>(ending), 4) == 0;
  };
  if (s.size() > 4) {
    if (s.size() > 4 && endsWith(".gif")) s.remove_suffix(4);
    if (s.size() >= 4 && endsWith(".jpg")) s.remove_suffix(4);
    if (s.size() >= 4 && endsWith(".png")) s.remove_suffix(4);
  }
  return s;
}

enum SortKind { kName = 0, kSmart = 1, kNoExt = 2, kSmartNoExt = 3 };

struct KeyedPath {
  std::string_view text;
  std::size_t underscores = 0;  // leading '_' that count as '-'
};

KeyedPath keyed(std::string_view path, int kind) {
  KeyedPath k{path, 0};
  if (kind & kNoExt) k.text = trimImageEnding(path);
  if (kind & kSmart)
    while (k.underscores < k.text.size() && k.text[k.underscores] == '_') ++k.underscores;
  return k;
}

int keyedCompare(const KeyedPath& a, const KeyedPath& b) {
  auto at = [](const KeyedPath& k, std::size_t i) -> unsigned char {
    return i < k.underscores ? '-' : kFold.lower[static_cast<unsigned char>(k.text[i])];
  };
  std::size_t n = std::min(a.text.size(), b.text.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = at(a, i), y = at(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
  return 0;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
  return out;
}

// The file-name part of a path, as fileName gives it, without a copy.
std::string_view fileNameView(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) return path.substr(slash + 1);
  if (!path.empty()) {
    std::size_t colon = path.find(':');
    if (colon != std::string_view::npos) return path.substr(colon + 1);
  }
  return path;
}

// Sorting a million paths by reading them at every comparison waits on memory: each item carries, for
// the sort, 16 folded bytes of its path past the beginning the paths around it share. Folded bytes
// decide the order first, so the keys order as the paths do.
struct SortKeyed {
  std::uint64_t k1, k2;
  ZazFileItem item;
};

// Folded bytes of the path from at, eight to a word, the first one highest; zeros past its end.
std::uint64_t foldedWord(const char* p, std::size_t at) {
  std::uint64_t k = 0;
  bool ended = false;
  for (std::size_t b = 0; b < 8; ++b) {
    unsigned char c = ended ? 0 : kFold.lower[static_cast<unsigned char>(p[at + b])];
    ended = ended || p[at + b] == 0;
    k = k << 8 | c;
  }
  return k;
}

// Orders paths that agree, folded, on their first depth bytes. The run's common beginning is
// skipped, each path is read once for its next 16 folded bytes, and only the items whose 16 bytes
// tie are read again, for the 16 after them: a million paths with long shared stretches are each read
// a few times instead of at every comparison (which waited on memory and grew faster than the list).
void sortKeyedRun(SortKeyed* a, std::size_t n, const char* pool, std::size_t depth) {
  if (n < 2) return;
  const char* p0 = pool + a[0].item.pathOffset;
  std::size_t common = std::strlen(p0 + depth);
  for (std::size_t i = 1; i < n && common > 0; ++i) {
    const char* p = pool + a[i].item.pathOffset + depth;
    const char* q = p0 + depth;
    std::size_t k = 0;
    while (k < common && kFold.lower[static_cast<unsigned char>(p[k])] == kFold.lower[static_cast<unsigned char>(q[k])]) ++k;
    common = k;
  }
  depth += common;
  for (std::size_t i = 0; i < n; ++i) {
    const char* p = pool + a[i].item.pathOffset;
    a[i].k1 = foldedWord(p, depth);
    a[i].k2 = strnlen(p + depth, 8) < 8 ? 0 : foldedWord(p, depth + 8);
  }
  std::sort(a, a + n, [](const SortKeyed& x, const SortKeyed& y) { return x.k1 != y.k1 ? x.k1 < y.k1 : x.k2 < y.k2; });
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && a[j].k1 == a[i].k1 && a[j].k2 == a[i].k2) ++j;
    if (j - i > 1) {
      if ((a[i].k2 & 0xFF) != 0) {
        sortKeyedRun(a + i, j - i, pool, depth + 16);
      } else {
        // Equal when folded: the exact bytes decide.
        std::sort(a + i, a + j, [pool](const SortKeyed& x, const SortKeyed& y) {
          return std::strcmp(pool + x.item.pathOffset, pool + y.item.pathOffset) < 0;
        });
      }
    }
    i = j;
  }
}

void nameSortKeyed(ZazFileItem* first, ZazFileItem* last, const char* pool) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  if (n < 2) return;
  std::unique_ptr<SortKeyed[]> keyed(new (std::nothrow) SortKeyed[n]);
  if (!keyed) {
    std::sort(first, last, [pool](const ZazFileItem& a, const ZazFileItem& b) { return nameOrderC(pool + a.pathOffset, pool + b.pathOffset) < 0; });
    return;
  }
  for (std::size_t i = 0; i < n; ++i) keyed[i].item = first[i];
  sortKeyedRun(keyed.get(), n, pool, 0);
  for (std::size_t i = 0; i < n; ++i) first[i] = keyed[i].item;
}

}  // namespace

int comparePathNames(std::string_view a, std::string_view b) { return nameOrder(a, b); }

bool matchFileName(std::string_view name, std::string_view pattern) {
  thread_local std::string n, p;
  n.assign(name);
  p.assign(pattern);
  for (char& c : n) c = static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
  for (char& c : p) c = static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
  return match_tiny(n, p);
}

// ---- construction and storage

void ZazFileList::Free::operator()(void* p) const { std::free(p); }

ZazFileList::ZazFileList() { allocate(0, 0); }

ZazFileList::ZazFileList(int itemCapacity, int poolBytes) { allocate(itemCapacity, poolBytes); }

ZazFileList::ZazFileList(const ZazFileList* other) {
  if (!other) {
    allocate(0, 0);
    return;
  }
  allocate(std::max(other->capacity_, 1), static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(other->poolSize_, 1), 0x7FFFFFFF)));
  sortKey_ = other->sortKey_;
  for (int i = 0; i < other->count_; ++i) {
    ZazFileItem* item = add(other->path(i), other->items_[i].oi);
    if (!item) break;
    item->flags = other->items_[i].flags;
    item->userData = other->items_[i].userData;
  }
}

ZazFileList::~ZazFileList() = default;

void ZazFileList::allocate(int itemCapacity, int poolBytes) {
  capacity_ = itemCapacity > 0 ? itemCapacity : kItemStep;
  poolSize_ = poolBytes > 0 ? static_cast<std::size_t>(poolBytes) : kPoolStep;
  items_.reset(static_cast<ZazFileItem*>(std::malloc(sizeof(ZazFileItem) * (static_cast<std::size_t>(capacity_) + 1))));
  pool_.reset(static_cast<char*>(std::malloc(poolSize_)));
  if (!items_ || !pool_) {
    items_.reset();
    pool_.reset();
    capacity_ = 0;
    poolSize_ = 0;
  }
  count_ = 0;
  poolUsed_ = 0;
}

void ZazFileList::clear(int itemCapacity, int poolBytes) {
  records_.reset();
  allocate(itemCapacity, poolBytes);
}

void ZazFileList::become(ZazFileList& other) {
  if (&other == this) return;
  items_ = std::move(other.items_);
  pool_ = std::move(other.pool_);
  records_ = std::move(other.records_);
  count_ = other.count_;
  capacity_ = other.capacity_;
  poolUsed_ = other.poolUsed_;
  poolSize_ = other.poolSize_;
  other.count_ = other.capacity_ = 0;
  other.poolUsed_ = other.poolSize_ = 0;
}

std::unique_ptr<ZazFileList> ZazFileList::listCloned() const { return std::make_unique<ZazFileList>(this); }

std::unique_ptr<ZazFileList> ZazFileList::listSelected() const {
  auto out = std::make_unique<ZazFileList>();
  for (int i = 0; i < count_; ++i)
    if (items_[i].selected()) out->add(path(i), items_[i].oi);
  return out;
}

// Growth by a fixed step alone makes a million additions quadratic: grow by the step or by half of
// what there is, whichever is larger.
bool ZazFileList::growItems() {
  std::int64_t grown = std::max<std::int64_t>(std::int64_t{capacity_} + kItemStep, std::int64_t{capacity_} + capacity_ / 2);
  if (grown > 0x7FFFFFFE) grown = 0x7FFFFFFE;
  if (grown <= capacity_) return false;
  void* items = std::realloc(items_.get(), sizeof(ZazFileItem) * (static_cast<std::size_t>(grown) + 1));
  if (!items) return false;
  (void)items_.release();
  items_.reset(static_cast<ZazFileItem*>(items));
  capacity_ = static_cast<int>(grown);
  return true;
}

bool ZazFileList::reserveItems(std::size_t count) {
  if (count <= static_cast<std::size_t>(capacity_)) return true;
  if (count > 0x7FFFFFFE) return false;
  void* items = std::realloc(items_.get(), sizeof(ZazFileItem) * (count + 1));
  if (!items) return false;
  (void)items_.release();
  items_.reset(static_cast<ZazFileItem*>(items));
  capacity_ = static_cast<int>(count);
  return true;
}

bool ZazFileList::growPool(std::size_t needed) {
  std::size_t grown = std::max(poolSize_ + kPoolStep, poolSize_ + poolSize_ / 2);
  grown = std::max(grown, needed);
  if (grown > 0xFFFFFFFFu) return false;  // offsets are 32 bits
  void* pool = std::realloc(pool_.get(), grown);
  if (!pool) return false;
  (void)pool_.release();
  pool_.reset(static_cast<char*>(pool));
  poolSize_ = grown;
  return true;
}

ZazFileItem* ZazFileList::add(const char* path, int oi) {
  if (!path) return nullptr;
  return add(std::string_view(path), oi);
}

ZazFileItem* ZazFileList::add(std::string_view path, int oi) {
  if (path.size() > kMaxPath || path.find('\0') != std::string_view::npos) return nullptr;
  if (!items_ && !growItems()) return nullptr;
  if (count_ >= capacity_ && !growItems()) return nullptr;
  std::size_t needed = poolUsed_ + path.size() + 1;
  if (needed > poolSize_ && !growPool(needed)) return nullptr;
  std::memcpy(pool_.get() + poolUsed_, path.data(), path.size());
  pool_[poolUsed_ + path.size()] = '\0';
  ZazFileItem& item = items_[count_++];
  item.pathOffset = static_cast<std::uint32_t>(poolUsed_);
  item.oi = oi;
  item.userData = nullptr;
  item.recordIndex = -1;
  item.flags = 0;
  poolUsed_ = needed;
  return &item;
}

void ZazFileList::remove(int index) {
  if (index < 0 || index >= count_) return;
  std::memmove(static_cast<void*>(items_.get() + index), items_.get() + index + 1,
               sizeof(ZazFileItem) * static_cast<std::size_t>(count_ - index - 1));
  --count_;
}

void ZazFileList::remove(std::string_view p) {
  for (int i = count_ - 1; i >= 0; --i)
    if (pathView(i) == p) {
      remove(i);
      return;
    }
}

void ZazFileList::remove(const ZazFileItem* item) {
  if (!items_ || item < items_.get() || item >= items_.get() + count_) return;
  remove(static_cast<int>(item - items_.get()));
}

void ZazFileList::compactTo(int kept) { count_ = kept; }

void ZazFileList::removeSelected() {
  int w = 0;
  for (int i = 0; i < count_; ++i)
    if (!items_[i].selected()) items_[w++] = items_[i];
  compactTo(w);
}

int ZazFileList::numSelected() const {
  int n = 0;
  for (int i = 0; i < count_; ++i) n += items_[i].selected();
  return n;
}

void ZazFileList::filterBy(std::string_view pattern) {
  std::string p = lowerAscii(pattern);
  std::string name;
  int w = 0;
  for (int i = 0; i < count_; ++i) {
    name.assign(fileNameView(pathView(i)));
    for (char& c : name) c = static_cast<char>(kFold.lower[static_cast<unsigned char>(c)]);
    bool keep = match_tiny(name, p) != negate_;
    if (keep) items_[w++] = items_[i];
  }
  compactTo(w);
  negate_ = false;
}

// ---- ordering

void ZazFileList::nameSort(int begin, int end, int kind) {
  const char* pool = pool_.get();
  ZazFileItem* first = items_.get() + begin;
  ZazFileItem* last = items_.get() + end;
  if (kind == kName) {
    nameSortKeyed(first, last, pool);
    return;
  }
  std::sort(first, last, [pool, kind](const ZazFileItem& a, const ZazFileItem& b) {
    std::string_view pa = pool + a.pathOffset, pb = pool + b.pathOffset;
    int c = keyedCompare(keyed(pa, kind), keyed(pb, kind));
    return c != 0 ? c < 0 : pa < pb;
  });
}

bool ZazFileList::sort(const char* key) {
  if (key) sortKey_ = key;
  if (!items_) return true;
  if (sortKey_ == "name") {
    nameSort(0, count_, kName);
    return true;
  }
  if (sortKey_ == "smartName") {
    nameSort(0, count_, kSmart);
    return true;
  }
  if (sortKey_ == "nameNoImgExt") {
    nameSort(0, count_, kNoExt);
    return true;
  }
  if (sortKey_ == "smartNameNoImgExt") {
    nameSort(0, count_, kSmartNoExt);
    return true;
  }
  return databaseSort(sortKey_);
}

bool ZazFileList::databaseSort(const std::string& key) {
  ZazDatabase* db = connectedDatabase();
  if (!db) {
    showUserMessage(kNotConnectedTitle, kNotConnectedText);
    return false;
  }
  ZazFileManager& files = db->files();
  for (int i = 0; i < count_; ++i) {
    items_[i].oi = files.findFileOI(fileName(pathView(i)));
    if (items_[i].oi == 0) {
      showUserMessage("Not all files in database.",
                      "Not all files being displayed are in the database yet; sort action can not continue w/o the information.");
      return false;
    }
  }
  std::unique_ptr<ZazDiskFile[]> block(new ZazDiskFile[static_cast<std::size_t>(std::max(count_, 1))]);
  for (int i = 0; i < count_; ++i) {
    if (auto record = files.findFile(items_[i].oi)) block[i] = std::move(*record);
    items_[i].recordIndex = i;
  }
  records_ = std::move(block);
  const char* pool = pool_.get();
  const ZazDiskFile* records = records_.get();
  auto rec = [records](const ZazFileItem& item) -> const ZazDiskFile& { return records[item.recordIndex]; };
  auto byName = [pool](const ZazFileItem& a, const ZazFileItem& b) { return nameOrderC(pool + a.pathOffset, pool + b.pathOffset) < 0; };
  ZazFileItem* first = items_.get();
  ZazFileItem* last = first + count_;
  if (key == "accessFrequency") {
    std::sort(first, last, [&](const ZazFileItem& a, const ZazFileItem& b) {
      return rec(a).accessCount() != rec(b).accessCount() ? rec(a).accessCount() > rec(b).accessCount() : byName(a, b);
    });
  } else if (key == "fileFormat") {
    std::sort(first, last, [&](const ZazFileItem& a, const ZazFileItem& b) {
      std::string fa = rec(a).formatName();
      std::string fb = rec(b).formatName();
      int c = foldCompare(reinterpret_cast<const unsigned char*>(fa.data()), fa.size(),
                          reinterpret_cast<const unsigned char*>(fb.data()), fb.size());
      return c != 0 ? c < 0 : byName(a, b);
    });
  } else if (key == "size") {
    std::sort(first, last, [&](const ZazFileItem& a, const ZazFileItem& b) {
      return rec(a).fileSize() != rec(b).fileSize() ? rec(a).fileSize() < rec(b).fileSize() : byName(a, b);
    });
  } else if (key == "date" || key == "logicalGroup" || key == "extension") {
    // No window offers these; they order as "name" does.
    std::sort(first, last, byName);
  } else {
    return false;
  }
  return true;
}

void ZazFileList::sortTemp() {
  std::string own = sortKey_;
  sort("name");
  sortKey_ = own;
}

void ZazFileList::unsortTemp() {
  if (sortKey_ != "name") sort(nullptr);
}

// Both lists in name order (a total order whose equal paths are exactly equal), one merge; removals
// are compacted as the merge goes, appended items are collected and added after it.
void ZazFileList::setOperation(ZazFileList& other, SetOp op) {
  other.sortTemp();
  sortTemp();
  std::vector<int> appended;
  int i = 0, j = 0, w = 0;
  const int n = count_, m = other.count_;
  while (i < n && j < m) {
    int c = nameOrderC(path(i), other.path(j));
    if (c < 0) {
      if (op != SetOp::And) items_[w++] = items_[i];
      ++i;
    } else if (c > 0) {
      if (op == SetOp::Or || op == SetOp::Dif) appended.push_back(j);
      ++j;
    } else {
      switch (op) {
        case SetOp::And: items_[w++] = items_[i]; ++i; ++j; break;
        case SetOp::Or: items_[w++] = items_[i]; ++i; ++j; break;
        case SetOp::Sub: ++i; break;
        case SetOp::Dif: ++i; ++j; break;
      }
    }
  }
  if (op != SetOp::And)
    while (i < n) items_[w++] = items_[i++];
  if (op == SetOp::Or || op == SetOp::Dif)
    while (j < m) appended.push_back(j++);
  compactTo(w);
  for (int k : appended) add(other.pathView(k), other.items_[k].oi);
  other.unsortTemp();
  unsortTemp();
}

void ZazFileList::and_(ZazFileList& other) { setOperation(other, SetOp::And); }
void ZazFileList::or_(ZazFileList& other) { setOperation(other, SetOp::Or); }
void ZazFileList::sub(ZazFileList& other) { setOperation(other, SetOp::Sub); }
void ZazFileList::dif(ZazFileList& other) { setOperation(other, SetOp::Dif); }

// ---- list files

std::optional<int> ZazFileList::loadAs(const std::string& file) {
  // The file goes straight into the pool behind the paths there, and its line ends become the paths'
  // ends: no copy of the text, and the pool and the items each grow once. (A scan thread reads into
  // memory no one has touched yet, so every byte copied or grown into costs twice.)
  const std::size_t base = poolUsed_;
  auto got = readRegularFileTo(file, std::size_t{1} << 31, [&](std::size_t size) -> char* {
    const std::size_t needed = base + size + 1;
    if (needed > poolSize_ && !growPool(needed)) return nullptr;
    return pool_.get() + base;
  });
  if (!got) return std::nullopt;
  const std::size_t size = *got;
  char* text = pool_.get() + base;
  text[size] = '\0';
  std::size_t lines = 1;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', size - static_cast<std::size_t>(p - text)))); ++p)
    ++lines;
  reserveItems(static_cast<std::size_t>(count_) + lines);
  int skipped = 0;
  std::size_t at = 0;
  while (at < size) {
    char* line = text + at;
    auto* end = static_cast<char*>(std::memchr(line, '\n', size - at));
    std::size_t n = end ? static_cast<std::size_t>(end - line) : size - at;
    at += n + 1;
    if (end) *end = '\0';
    if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
    if (n == 0) continue;
    if (n > kMaxPath || std::memchr(line, '\0', n) || (count_ >= capacity_ && !growItems())) {
      ++skipped;
      continue;
    }
    ZazFileItem& item = items_[count_++];
    item.pathOffset = static_cast<std::uint32_t>(line - pool_.get());
    item.oi = 0;
    item.userData = nullptr;
    item.recordIndex = -1;
    item.flags = 0;
  }
  poolUsed_ = base + size + 1;
  return skipped;
}

bool ZazFileList::saveAs(const std::string& file, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // One look through the pool finds whether any path holds a line break; only then is each one
  // searched (a search path by path costs more than writing the file).
  const bool breaks = poolUsed_ > 0 && (std::memchr(pool_.get(), '\n', poolUsed_) || std::memchr(pool_.get(), '\r', poolUsed_));
  for (int i = 0; breaks && i < count_; ++i) {
    std::string_view p = pathView(i);
    if (p.find_first_of("\r\n") != std::string_view::npos)
      return fail("The path \"" + std::string(p.substr(0, p.find_first_of("\r\n"))) + "...\" holds a line break.");
  }
  auto failed = [&] {
    return fail("The list file \"" + file + "\" could not be written: " + std::strerror(errno) + ".");
  };
  pf::AtomicFile out(file);
  if (!out.open()) return failed();
  // A megabyte at a time: the text of a million paths is never held whole.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string chunk;
  chunk.reserve(kChunk + kMaxPath + 2);
  for (int i = 0; i < count_; ++i) {
    chunk += pathView(i);
    chunk += '\n';
    if (chunk.size() >= kChunk) {
      if (!out.write(chunk)) return failed();
      chunk.clear();
    }
  }
  if (!out.write(chunk) || !out.commit()) return failed();
  return true;
}

void ZazFileList::dump() const {
  std::printf("%d items\n", count_);
  for (int i = 0; i < count_; ++i) std::printf("%d %s\n", i, path(i));
}

}  // namespace k5
