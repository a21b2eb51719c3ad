/*
 * Keeps the sorted name order and the table of full names over one array of items. The order is
 * built in bulk by buildOrder, then kept up by insert and erase, which find their place through
 * lowerBound. Full names lie end to end in a text pool; longAt_ leads from an id to its text, and
 * an open-addressed hash table leads from a name to its id. An item must be in the array under its
 * final name before insert, and keep that name until erase, because the search goes by it.
 */
#include "database/name_index.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <cstring>
#include <thread>

namespace k5 {

using catalogue::compareFolded;
using catalogue::fold;
using catalogue::kPrefix;

int NameIndex::compareKey(const unsigned char* name, std::int64_t id, std::int32_t other) const {
  int c = compareFolded(name, items_[static_cast<std::size_t>(other)].name);
  if (c) return c;
  // Equal names are ordered by id, so every entry has one exact place. An id of INT32_MIN sorts
  // before a whole run, which is how a search lands on the run's first member.
  return id < other ? -1 : id > other ? 1 : 0;
}

NameIndex::Pos NameIndex::lowerBound(const unsigned char* name, std::int64_t id) const {
  std::size_t lo = 0, hi = blocks_.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    // Finds the first block whose last entry is not below the key. back() needs every block to
    // hold something, which is why erase drops a block it empties.
    if (compareKey(name, id, blocks_[mid].back()) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == blocks_.size()) return {lo, 0};
  const auto& b = blocks_[lo];
  // The 0 is a placeholder for the value the algorithm asks for; the lambda compares with the
  // captured name and id.
  auto it = std::lower_bound(b.begin(), b.end(), 0, [&](std::int32_t e, int) { return compareKey(name, id, e) > 0; });
  return {lo, static_cast<std::size_t>(it - b.begin())};
}

NameIndex::RunKey NameIndex::runKey(const unsigned char* name) {
  RunKey k{0, 0};
  // The first byte ends up highest, so comparing the two integers orders names as comparing their
  // folded bytes does: 8 bytes in a, the rest of the prefix in b.
  for (std::size_t i = 0; i < 8; ++i) k.a = k.a << 8 | fold(name[i]);
  for (std::size_t i = 8; i < kPrefix; ++i) k.b = k.b << 8 | fold(name[i]);
  return k;
}

void NameIndex::buildOrder() {
  struct Key {
    std::uint64_t a, b;
    std::int32_t id;
  };
  auto less = [](const Key& x, const Key& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return x.id < y.id;
  };
  // A connect waits for this: a large index is keyed and sorted in parts side by side, then the
  // parts are merged pairwise, side by side too. Keys are made without zeroing their memory first.
  const std::size_t n = items_.empty() ? 0 : items_.size() - 1;
  std::unique_ptr<Key[]> keys(new Key[std::max<std::size_t>(n, 1)]);
  // hardware_concurrency may return 0, which the inner max turns into 1.
  const std::size_t parts = n < 65536 ? 1 : std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::size_t> cut;
  // With n = 100000 and 4 parts the cuts are 0, 25000, 50000, 75000 and 100000.
  for (std::size_t p = 0; p <= parts; ++p) cut.push_back(n * p / parts);
  auto sidebyside = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < count; ++p) threads.emplace_back(work, p);
    // Part 0 runs on the calling thread. The joins below come before the return, so what the work
    // captures by reference outlives its use.
    if (count) work(0);
    for (auto& t : threads) t.join();
  };
  sidebyside(parts, [&](std::size_t p) {
    for (std::size_t i = cut[p]; i < cut[p + 1]; ++i) {
      const unsigned char* name = items_[i + 1].name;
      Key& k = keys[i];
      k.a = k.b = 0;
      k.id = static_cast<std::int32_t>(i + 1);
      for (std::size_t j = 0; j < 8; ++j) k.a = k.a << 8 | fold(name[j]);
      for (std::size_t j = 8; j < kPrefix; ++j) k.b = k.b << 8 | fold(name[j]);
    }
    std::sort(keys.get() + cut[p], keys.get() + cut[p + 1], less);
  });
  if (parts > 1) {
    std::unique_ptr<Key[]> other(new Key[n]);
    for (std::size_t width = 1; width < parts; width *= 2) {
      std::vector<std::size_t> pairs;
      for (std::size_t p = 0; p < parts; p += 2 * width) pairs.push_back(p);
      sidebyside(pairs.size(), [&](std::size_t q) {
        // With 3 parts, the first pass merges parts 0 and 1 and copies part 2 alone, as its mid
        // and end are both cut[3]; the second pass merges that pair with part 2.
        const std::size_t p = pairs[q], mid = cut[std::min(parts, p + width)], end = cut[std::min(parts, p + 2 * width)];
        std::merge(keys.get() + cut[p], keys.get() + mid, keys.get() + mid, keys.get() + end, other.get() + cut[p], less);
      });
      keys.swap(other);
    }
  }
  ++version_;
  blocks_.clear();
  // Blocks start seven eighths full: room for insertions without splitting at once.
  for (std::size_t i = 0; i < n; i += kBlock * 7 / 8) {
    std::vector<std::int32_t> b;
    std::size_t end = std::min(n, i + kBlock * 7 / 8);
    // Reserves the whole block although at most 896 ids go in, so insertions up to the split do
    // not reallocate.
    b.reserve(kBlock);
    for (std::size_t j = i; j < end; ++j) b.push_back(keys[j].id);
    blocks_.push_back(std::move(b));
  }
  orderSize_ = n;
  longAt_.reserve(items_.capacity());
  if (longAt_.size() < items_.size()) longAt_.resize(items_.size(), 0);
  // Runs must be proved known again, while the full names already learnt stay in the pool.
  knownRuns_.clear();
  allKnown_ = false;
}

void NameIndex::markKnownRuns() {
  const Item* runStart = nullptr;
  bool allKnown = true, everyRun = true;
  auto close = [&] {
    // A run is judged by its long-named items alone; one unknown member keeps it out of the set.
    if (runStart && allKnown) knownRuns_.insert(runKey(runStart->name));
    everyRun = everyRun && allKnown;
  };
  forEach([&](std::int32_t id) {
    const Item& it = items_[static_cast<std::size_t>(id)];
    if (!it.isLong()) return true;
    if (!runStart || compareFolded(runStart->name, it.name) != 0) {
      close();
      runStart = &it;
      allKnown = true;
    }
    allKnown = allKnown && longAt_[static_cast<std::size_t>(id)] != 0;
    return true;
  });
  // No later item closes the last run, so it is closed here.
  close();
  if (everyRun) allKnown_ = true;
}

void NameIndex::markRunKnown(std::string_view name) {
  Item key;
  key.setName(name);
  knownRuns_.insert(runKey(key.name));
}

void NameIndex::reserveHeadroom() {
  catalogue::makeRoom(items_, items_.size() / 8 + 1);
  catalogue::makeRoom(longAt_, items_.capacity() - longAt_.size());
}

void NameIndex::clear() {
  // The version counts on rather than restarting, so a cursor taken before cannot seem current
  // again.
  ++version_;
  items_.clear();
  blocks_.clear();
  orderSize_ = 0;
  longAt_.clear();
  longPool_.clear();
  slots_.clear();
  slotMask_ = 0;
  slotsUsed_ = 0;
  knownRuns_.clear();
  allKnown_ = false;
}

void NameIndex::insert(std::int32_t id) {
  const Item& it = items_[static_cast<std::size_t>(id)];
  if (longAt_.size() < items_.size()) {
    catalogue::makeRoom(longAt_, items_.size() - longAt_.size());
    longAt_.resize(items_.size(), 0);
  }
  ++orderSize_;
  ++version_;
  if (blocks_.empty()) {
    blocks_.push_back({id});
    return;
  }
  Pos p = lowerBound(it.name, id);
  // A key above every entry has no block of its own, so it goes at the end of the last one.
  if (p.block == blocks_.size()) p = {blocks_.size() - 1, blocks_.back().size()};
  auto& b = blocks_[p.block];
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(p.at), id);
  if (b.size() >= kBlock) {
    // A block that reaches 1024 ids is cut into two of 512, the upper half directly behind the
    // lower so that the order holds.
    std::vector<std::int32_t> upper(b.begin() + kBlock / 2, b.end());
    b.resize(kBlock / 2);
    upper.reserve(kBlock);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block) + 1, std::move(upper));
  }
}

void NameIndex::erase(std::int32_t id) {
  const Item& it = items_[static_cast<std::size_t>(id)];
  Pos p = lowerBound(it.name, id);
  // An id that is not at its place is not in the order, and nothing changes.
  if (p.block == blocks_.size() || blocks_[p.block][p.at] != id) return;
  auto& b = blocks_[p.block];
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(p.at));
  if (b.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block));
  --orderSize_;
  ++version_;
  if (it.isLong()) forgetLong(id);
}

namespace {

// Eight name bytes with each of 'A' to 'Z' made its small letter, as fold does one byte.
std::uint64_t foldWord(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t low = x & ~kHigh;  // no byte's sum below carries into the next
  // Adding 63 sets a byte's high bit from 'A' (65 + 63 = 128) upwards; adding 37 sets it from '['
  // (91 + 37 = 128) upwards.
  const std::uint64_t fromA = low + kOnes * (0x80 - 'A'), pastZ = low + kOnes * (0x80 - 'Z' - 1);
  // Bytes from 'A' to 'Z' keep 0x80 in the mask, which shifted by 2 is the 0x20 that turns 0x41
  // into 0x61. ~x leaves out bytes that had their high bit set already.
  return x | (fromA & ~pastZ & ~x & kHigh) >> 2;
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

}  // namespace

// Eight bytes at a time: a million names are hashed as a connect's records are read.
std::uint64_t NameIndex::hash(std::string_view name) {
  // The length goes into the seed because the last word is padded with zeros: otherwise "a" and
  // "a" followed by a NUL would hash alike.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = mix(h ^ foldWord(w));
  }
  if (i < name.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + i, name.size() - i);
    h = mix(h ^ foldWord(w));
  }
  return h;
}

const char* NameIndex::longName(std::int32_t id) const {
  auto i = static_cast<std::size_t>(id);
  if (i >= longAt_.size() || !longAt_[i]) return nullptr;
  // The pointer leads into the pool and holds only until the pool grows or is swapped.
  return longPool_.data() + (longAt_[i] - 1);
}

// Asks for as many names again as there are, plus one, so the table at least doubles: at 716 used
// of 1024 slots it goes to 2048.
void NameIndex::growSlots() { reserveLong(slotsUsed_ + 1, 0); }

void NameIndex::reserveLong(std::size_t names, std::size_t bytes) {
  catalogue::makeRoom(longPool_, bytes);
  std::size_t want = std::max<std::size_t>(1024, slots_.size());
  while ((slotsUsed_ + names) * 10 >= want * 7) want *= 2;
  if (want == slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(want, Slot{0, kEmpty});
  // The size is 1024 doubled some number of times, so a mask can stand in for a division.
  slotMask_ = want - 1;
  slotsUsed_ = 0;
  // Rehashing leaves out the gone slots, and slotsUsed_ is counted anew by putSlot.
  for (const Slot& s : old)
    if (s.id >= 0) putSlot(s.id, hash(longName(s.id)));
}

NameIndex::LongRoom NameIndex::makeLongRoom(std::size_t names, std::size_t bytes) {
  LongRoom room;
  std::size_t want = 1024;
  while (names * 10 >= want * 7) want *= 2;
  room.slots.assign(want, Slot{0, kEmpty});
  room.pool.reserve(bytes);
  return room;
}

void NameIndex::takeLongRoom(LongRoom&& room) {
  // The table may have grown while the room was being made; a room that is no larger is dropped.
  if (room.slots.size() <= slots_.size()) return;
  // The old text goes in at the start of the empty pool, so the offsets in longAt_ stay right.
  room.pool.append(longPool_);
  longPool_.swap(room.pool);
  std::vector<Slot> old = std::move(slots_);
  slots_ = std::move(room.slots);
  slotMask_ = slots_.size() - 1;
  slotsUsed_ = 0;
  for (const Slot& s : old)
    if (s.id >= 0) putSlot(s.id, hash(longName(s.id)));
}

void NameIndex::putSlot(std::int32_t id, std::uint64_t h) {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (slots_[i].id >= 0) i = (i + 1) & mask;
  // Reusing a gone slot adds nothing, because it was counted when first filled.
  if (slots_[i].id == kEmpty) ++slotsUsed_;
  slots_[i] = Slot{static_cast<std::uint32_t>(h >> 32), id};
}

void NameIndex::learnLong(std::int32_t id, std::string_view full, std::uint64_t h) {
  auto i = static_cast<std::size_t>(id);
  if (longAt_.size() < items_.size()) longAt_.resize(items_.size(), 0);
  // An id that already has a full name keeps it; forgetLong must come first to replace it.
  if (i >= longAt_.size() || longAt_[i] || !items_[i].isLong()) return;
  // One more than the offset, so the very first name gets 1 and 0 can mean unknown.
  longAt_[i] = static_cast<std::uint32_t>(longPool_.size() + 1);
  catalogue::makeRoom(longPool_, full.size() + 1);
  longPool_.append(full);
  longPool_.push_back('\0');
  // Growing comes before the id has a slot, so the rehash cannot place it twice. The limit of
  // seven tenths leaves empty slots, which end every probe.
  if ((slotsUsed_ + 1) * 10 >= slots_.size() * 7) growSlots();
  putSlot(id, h);
}

void NameIndex::forgetLong(std::int32_t id) {
  auto i = static_cast<std::size_t>(id);
  if (i >= longAt_.size() || !longAt_[i]) return;
  std::size_t mask = slots_.size() - 1;
  // The text is needed to find the slot, so longAt_ is cleared only after the search.
  for (std::size_t s = static_cast<std::size_t>(hash(longName(id))) & mask; slots_[s].id != kEmpty; s = (s + 1) & mask)
    if (slots_[s].id == id) {
      // Marked gone rather than empty: a lookup stops at the first empty slot and would miss names
      // placed further along.
      slots_[s].id = kGone;
      break;
    }
  // The pool keeps the dead text; names change rarely.
  longAt_[i] = 0;
}

bool NameIndex::runKnown(std::string_view name) const {
  if (allKnown_) return true;
  Item key;
  key.setName(name);
  return knownRuns_.count(runKey(key.name)) != 0;
}

std::size_t NameIndex::memoryBytes() const {
  // Counts capacities rather than sizes, since reserved room takes memory too; the share of the
  // known runs is an estimate.
  std::size_t n = items_.capacity() * sizeof(Item) + longAt_.capacity() * 4 + longPool_.capacity() +
                  slots_.capacity() * sizeof(Slot) + knownRuns_.size() * 40;
  for (const auto& b : blocks_) n += b.capacity() * 4;
  return n;
}

}  // namespace k5
