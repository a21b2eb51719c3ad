#include "database/file_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/paths.h"
#include "core/status.h"
#include "database/database.h"
#include "platform/os/files.h"
#include "platform/os/memory.h"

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

// Sorting a million paths by reading them at every comparison waits on memory, and so does a sort
// whose passes each sweep a table larger than the cache. A whole list is sorted on small keys made
// from its paths in one read along the pool (see nameSortKeyed); the runs whose keys tie are sorted
// here, on 16 folded bytes of their paths at a time: these keys are sorted by their bytes (radix
// passes, leaving out the byte places where every key agrees), and only the items whose 16 bytes tie
// are read again, for the 16 after them. Folded bytes decide the order first, so the keys order as
// the paths do.
struct NameKey {
  std::uint64_t hi, lo;   // folded bytes, the first one highest; zeros past the path's end
  std::uint32_t offset;   // the path in the pool
  std::uint32_t index;    // the item in the list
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

// The second word is read only when the path goes on past the first.
void setNameKey(NameKey& k, const char* path, std::size_t at) {
  k.hi = foldedWord(path, at);
  k.lo = (k.hi & 0xFF) == 0 ? 0 : foldedWord(path, at + 8);
}

bool keyLess(const NameKey& x, const NameKey& y) { return x.hi != y.hi ? x.hi < y.hi : x.lo < y.lo; }
bool keyEqual(const NameKey& x, const NameKey& y) { return x.hi == y.hi && x.lo == y.lo; }
// Keys that tie and whose paths both go on past these 16 bytes (their lengths tie too).
bool goesOn(const NameKey& k) { return (k.lo & 0xFF) != 0; }

// Orders a[0, n) by their keys; scratch has room for n. Byte places that all keys share cost no pass.
void radixSortKeys(NameKey* a, NameKey* scratch, std::size_t n, std::uint32_t (*count)[256]) {
  if (n <= 64) {
    std::sort(a, a + n, keyLess);
    return;
  }
  std::memset(count, 0, sizeof(std::uint32_t) * 16 * 256);
  for (std::size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) {
      ++count[b][(a[i].lo >> (8 * b)) & 0xFF];
      ++count[8 + b][(a[i].hi >> (8 * b)) & 0xFF];
    }
  NameKey* from = a;
  NameKey* to = scratch;
  for (int place = 0; place < 16; ++place) {
    std::uint32_t* c = count[place];
    const int shift = 8 * (place & 7);
    const bool high = place >= 8;
    if (c[((high ? a[0].hi : a[0].lo) >> shift) & 0xFF] == n) continue;
    std::uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      const std::uint32_t here = c[v];
      c[v] = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[c[((high ? from[i].hi : from[i].lo) >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(NameKey));
}

// How far ahead the passes over sorted keys ask for the paths they read next: in sorted order the
// paths lie all over the pool, and a read waits on memory unless it was asked for earlier.
constexpr std::size_t kAhead = 16;

// Asks for the bytes from at on of the path of key k (an address only: nothing is read).
void prefetchPath(const char* pool, const NameKey& k, std::size_t at) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(pool) + k.offset + at));
}

// Sets the keys of the tied run all[begin, end) at the bytes from at on, past what the run's paths
// share from there; the paths of the keys after it are asked for on the way.
void rekeyRun(NameKey* all, std::size_t count, std::size_t begin, std::size_t end, const char* pool, std::size_t at) {
  auto ahead = [&](std::size_t i) {
    if (i + kAhead < count) prefetchPath(pool, all[i + kAhead], at);
  };
  ahead(begin);
  const char* first = pool + all[begin].offset + at;
  std::size_t common = std::strlen(first);
  for (std::size_t i = begin + 1; i < end && common > 0; ++i) {
    ahead(i);
    const char* p = pool + all[i].offset + at;
    std::size_t k = 0;
    while (k < common && kFold.lower[static_cast<unsigned char>(p[k])] == kFold.lower[static_cast<unsigned char>(first[k])]) ++k;
    common = k;
  }
  for (std::size_t i = begin; i < end; ++i) {
    ahead(i);
    setNameKey(all[i], pool + all[i].offset, at + common);
  }
}

// Sorts the keyed items. Work goes through a list rather than recursion: the scan threads that sort
// have small stacks, and paths may share thousands of bytes.
void sortNameKeys(NameKey* a, NameKey* scratch, std::size_t n, const char* pool, std::size_t depth) {
  std::vector<std::uint32_t> counts(16 * 256);
  auto* count = reinterpret_cast<std::uint32_t(*)[256]>(counts.data());
  struct Run {
    std::size_t begin, end, depth;
  };
  std::vector<Run> work{{0, n, depth}};
  std::vector<Run> tied;
  while (!work.empty()) {
    const Run r = work.back();
    work.pop_back();
    NameKey* run = a + r.begin;
    const std::size_t size = r.end - r.begin;
    radixSortKeys(run, scratch + r.begin, size, count);
    tied.clear();
    for (std::size_t i = 0; i < size;) {
      std::size_t j = i + 1;
      while (j < size && keyEqual(run[j], run[i])) ++j;
      if (j - i > 1) {
        if (goesOn(run[i]))
          tied.push_back({r.begin + i, r.begin + j, 0});
        else
          // Equal when folded: the exact bytes decide.
          std::sort(run + i, run + j, [pool](const NameKey& x, const NameKey& y) { return std::strcmp(pool + x.offset, pool + y.offset) < 0; });
      }
      i = j;
    }
    // A tied run is keyed again past its 16 bytes, and past what its paths share after them.
    for (Run& t : tied) {
      t.depth = r.depth + 16;
      rekeyRun(a, n, t.begin, t.end, pool, t.depth);
      work.push_back(t);
    }
  }
}

// The first sort of a whole list looks at this many folded bytes past the shared beginning at once.
// Of each byte place it keeps only the bits that differ between the paths there (the others are the
// same in all, so those bits alone order the values); the places that vary, packed so from the first
// one on, make one 64-bit key that orders as those bytes do. For most lists it tells every path
// apart, and a few radix passes over small keys sort it.
constexpr std::size_t kPackedPlaces = 32;
constexpr std::size_t kPackedWords = kPackedPlaces / 8;

struct PackedKey {
  std::uint64_t key;
  std::uint32_t offset;  // the path in the pool
  std::uint32_t index;   // the item in the list
};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Folds A to Z in eight bytes at once; bytes above 0x7F stay as they are.
std::uint64_t foldWord(std::uint64_t x) {
  const std::uint64_t low = x & (0x7F * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;      // high bit: at least 'A'
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;  // high bit: past 'Z'
  const std::uint64_t upper = fromA & ~pastZ & ~x & (0x80 * kOnes);
  return x | upper >> 2;
}

// The folded bytes of the path from p on, zeros past its end, as words whose first byte is the
// highest. Eight bytes are read at a time where the pool holds them (up to end), bytes past the
// path's end included: they are masked off.
void foldedWords(const char* p, const char* end, std::uint64_t (&out)[kPackedWords]) {
  if (end - p < static_cast<std::ptrdiff_t>(kPackedPlaces)) {
    bool ended = false;
    for (std::size_t w = 0; w < kPackedWords; ++w) {
      std::uint64_t k = 0;
      for (std::size_t b = 0; b < 8; ++b) {
        ended = ended || p[w * 8 + b] == 0;
        k = k << 8 | (ended ? 0 : kFold.lower[static_cast<unsigned char>(p[w * 8 + b])]);
      }
      out[w] = k;
    }
    return;
  }
  bool ended = false;
  for (std::size_t w = 0; w < kPackedWords; ++w) {
    if (ended) {
      out[w] = 0;
      continue;
    }
    std::uint64_t x;
    std::memcpy(&x, p + w * 8, 8);
    // The lowest zero byte is found exactly (those above it may be flagged too, and go anyway).
    const std::uint64_t zero = (x - kOnes) & ~x & (0x80 * kOnes);
    if (zero) {
      const int first = __builtin_ctzll(zero) / 8;
      x = first == 0 ? 0 : x & (~std::uint64_t{0} >> (64 - 8 * first));
      ended = true;
    }
    out[w] = __builtin_bswap64(foldWord(x));
  }
}

// Orders a[0, n) by their keys, of which only the low bits count; scratch has room for n.
void radixSortPacked(PackedKey* a, PackedKey* scratch, std::size_t n, int bits) {
  if (n <= 64) {
    std::sort(a, a + n, [](const PackedKey& x, const PackedKey& y) { return x.key < y.key; });
    return;
  }
  constexpr int kDigit = 11;
  const int digits = (bits + kDigit - 1) / kDigit;
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(digits) << kDigit);
  for (std::size_t i = 0; i < n; ++i)
    for (int d = 0; d < digits; ++d) ++counts[(static_cast<std::size_t>(d) << kDigit) + ((a[i].key >> (kDigit * d)) & ((1u << kDigit) - 1))];
  PackedKey* from = a;
  PackedKey* to = scratch;
  for (int d = 0; d < digits; ++d) {
    std::uint32_t* c = counts.data() + (static_cast<std::size_t>(d) << kDigit);
    const int shift = kDigit * d;
    if (c[(a[0].key >> shift) & ((1u << kDigit) - 1)] == n) continue;
    std::uint32_t sum = 0;
    for (std::size_t v = 0; v < (std::size_t{1} << kDigit); ++v) {
      const std::uint32_t here = c[v];
      c[v] = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[c[(from[i].key >> shift) & ((1u << kDigit) - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(PackedKey));
}

void nameSortKeyed(ZazFileItem* first, ZazFileItem* last, const char* pool, const char* poolEnd) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  if (n < 2) return;
  // A list file the grid wrote holds its paths in this order already: one look along it, which
  // stops at the first pair out of order, spares the sort.
  std::size_t inOrder = 1;
  while (inOrder < n && nameOrderC(pool + first[inOrder - 1].pathOffset, pool + first[inOrder].pathOffset) <= 0) ++inOrder;
  if (inOrder == n) return;
  // The keys, and the room their passes move them through, which then takes the items in their new
  // order: fresh memory, faulted in by huge pages.
  const std::size_t room = std::max(n, (n * sizeof(ZazFileItem) + sizeof(PackedKey) - 1) / sizeof(PackedKey));
  std::unique_ptr<PackedKey[]> keys(new (std::nothrow) PackedKey[n + room]);
  if (!keys) {
    std::sort(first, last, [pool](const ZazFileItem& a, const ZazFileItem& b) { return nameOrderC(pool + a.pathOffset, pool + b.pathOffset) < 0; });
    return;
  }
  pf::adviseHugePages(keys.get(), (n + room) * sizeof(PackedKey));
  // What all paths share, folded, is read once and left out of every key. Mostly the bytes are the
  // same exactly, eight at a time (where the pool holds eight: a shorter path differs at its end).
  const char* p0 = pool + first[0].pathOffset;
  std::size_t common = std::strlen(p0);
  for (std::size_t i = 1; i < n && common > 0; ++i) {
    const char* p = pool + first[i].pathOffset;
    std::size_t k = 0;
    while (k < common) {
      if (k + 8 <= common && poolEnd - (p + k) >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, p + k, 8);
        std::memcpy(&y, p0 + k, 8);
        if (x == y) {
          k += 8;
          continue;
        }
      }
      if (kFold.lower[static_cast<unsigned char>(p[k])] != kFold.lower[static_cast<unsigned char>(p0[k])]) break;
      ++k;
    }
    common = k;
  }
  // The bits that differ between the paths at each place (both passes read the paths in the pool's
  // own order).
  std::uint64_t words[kPackedWords];
  std::uint64_t any[kPackedWords] = {}, all[kPackedWords];
  std::fill(std::begin(all), std::end(all), ~std::uint64_t{0});
  for (std::size_t i = 0; i < n; ++i) {
    foldedWords(pool + first[i].pathOffset + common, poolEnd, words);
    for (std::size_t w = 0; w < kPackedWords; ++w) {
      any[w] |= words[w];
      all[w] &= words[w];
    }
  }
  // The places that vary, from the first on, while their bits fit in 64; stop is the first place
  // left out (kPackedPlaces when none is). Each place's byte maps to its differing bits, in order.
  struct Place {
    std::size_t word;
    int shift, bits;
    std::uint8_t packed[256];
  };
  std::vector<Place> places;
  int bits = 0;
  std::size_t stop = kPackedPlaces;
  for (std::size_t b = 0; b < kPackedPlaces; ++b) {
    const int shift = 56 - 8 * static_cast<int>(b % 8);
    const unsigned differ = static_cast<unsigned>(((any[b / 8] ^ all[b / 8]) >> shift) & 0xFF);
    if (differ == 0) continue;
    const int need = __builtin_popcount(differ);
    if (bits + need > 64) {
      stop = b;
      break;
    }
    bits += need;
    Place& place = places.emplace_back();
    place.word = b / 8;
    place.shift = shift;
    place.bits = need;
    for (unsigned v = 0; v < 256; ++v) {
      unsigned out = 0;
      for (int bit = 7; bit >= 0; --bit)
        if (differ >> bit & 1) out = out << 1 | (v >> bit & 1);
      place.packed[v] = static_cast<std::uint8_t>(out);
    }
  }
  PackedKey* a = keys.get();
  for (std::size_t i = 0; i < n; ++i) {
    foldedWords(pool + first[i].pathOffset + common, poolEnd, words);
    std::uint64_t k = 0;
    for (const Place& place : places) k = k << place.bits | place.packed[(words[place.word] >> place.shift) & 0xFF];
    a[i].key = k;
    a[i].offset = first[i].pathOffset;
    a[i].index = static_cast<std::uint32_t>(i);
  }
  radixSortPacked(a, a + n, n, bits);
  // Paths whose keys tie agree, folded, on every byte up to stop. Those that end before it are equal
  // folded, and their exact bytes decide; the others are told apart from stop on.
  std::vector<NameKey> tied, tiedScratch;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && a[j].key == a[i].key) ++j;
    if (j - i > 1) {
      if (std::strlen(pool + a[i].offset + common) < stop) {
        std::sort(a + i, a + j, [pool](const PackedKey& x, const PackedKey& y) { return std::strcmp(pool + x.offset, pool + y.offset) < 0; });
      } else {
        tied.resize(j - i);
        tiedScratch.resize(j - i);
        for (std::size_t k = i; k < j; ++k) tied[k - i] = {0, 0, a[k].offset, a[k].index};
        rekeyRun(tied.data(), tied.size(), 0, tied.size(), pool, common + stop);
        sortNameKeys(tied.data(), tiedScratch.data(), tied.size(), pool, common + stop);
        for (std::size_t k = i; k < j; ++k) {
          a[k].offset = tied[k - i].offset;
          a[k].index = tied[k - i].index;
        }
      }
    }
    i = j;
  }
  // The items in their new order, gathered into the room the passes used.
  auto* gathered = reinterpret_cast<unsigned char*>(a + n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(first + a[i + kAhead].index);
    std::memcpy(gathered + i * sizeof(ZazFileItem), first + a[i].index, sizeof(ZazFileItem));
  }
  std::memcpy(static_cast<void*>(first), gathered, n * sizeof(ZazFileItem));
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

bool ZazFileList::reserve(int items, std::size_t pathBytes) {
  while (!items_ || capacity_ - count_ < items)
    if (!growItems()) return false;
  if (poolSize_ - poolUsed_ < pathBytes && !growPool(poolUsed_ + pathBytes)) return false;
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
    nameSortKeyed(first, last, pool, pool + poolSize_);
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
    // A large file lands in fresh memory: huge pages fault it in at a fraction of the cost.
    pf::adviseHugePages(pool_.get() + base, size + 1);
    return pool_.get() + base;
  });
  if (!got) return std::nullopt;
  const std::size_t size = *got;
  char* text = pool_.get() + base;
  text[size] = '\0';
  std::size_t lines = 1;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', size - static_cast<std::size_t>(p - text)))); ++p)
    ++lines;
  if (reserveItems(static_cast<std::size_t>(count_) + lines))
    pf::adviseHugePages(items_.get() + count_, lines * sizeof(ZazFileItem));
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
