#pragma once
// The catalogue's name index in memory: the items by object id (item k is object k, always) and two
// views kept current as items come and go, so that nothing is ever re-sorted:
//   - name order: the items of objects 1 and up sorted by their 14 name bytes, letter case folded,
//     ties by object id; held in small sorted blocks, so an insertion costs O(log N) comparisons and
//     the move of one block;
//   - the long-name table: full names of items whose names the index holds only in part, learnt from
//     their records once. A run of items sharing 14 folded name bytes is marked known once every
//     member's full name is; from then on a lookup in it reads no record. A connect knows no run
//     until the store has read every record after it; a rebuild, which reads every record, knows
//     them all.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/catalogue_files.h"

namespace k5 {

class NameIndex {
 public:
  using Item = catalogue::IndexItem;

  std::vector<Item>& items() { return items_; }
  const std::vector<Item>& items() const { return items_; }
  std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }

  // Sorts the name order afresh from the items (a connect); full names learnt so far stay.
  void buildOrder();
  void clear();
  // Room for an eighth more items, so the first additions after a connect move no memory.
  void reserveHeadroom();
  // Adds or removes object id to or from the name order. Change an item's name only while it is out.
  void insert(std::int32_t id);
  void erase(std::int32_t id);
  std::size_t orderSize() const { return orderSize_; }

  // Every id in name order; f returns false to stop.
  template <class F>
  void forEach(F f) const {
    for (const auto& block : blocks_)
      for (std::int32_t id : block)
        if (!f(id)) return;
  }
  // The ids whose 14 folded name bytes equal those of the name, in name order.
  template <class F>
  void forRun(std::string_view name, F f) const {
    Item key;
    key.setName(name);
    Pos p = lowerBound(key.name, INT32_MIN);
    while (p.block < blocks_.size()) {
      std::int32_t id = blocks_[p.block][p.at];
      if (catalogue::compareFolded(items_[static_cast<std::size_t>(id)].name, key.name) != 0) return;
      if (!f(id)) return;
      if (++p.at == blocks_[p.block].size()) {
        ++p.block;
        p.at = 0;
      }
    }
  }

  // The ids whose names begin with the text, letter case folded (at most its first 14 bytes count),
  // in name order: the run is found by a binary search of the name order.
  template <class F>
  void forPrefix(std::string_view text, F f) const {
    Item key;
    key.setName(text);
    const std::size_t k = std::min(text.size(), catalogue::kPrefix);
    Pos p = lowerBound(key.name, INT32_MIN);
    while (p.block < blocks_.size()) {
      std::int32_t id = blocks_[p.block][p.at];
      const unsigned char* n = items_[static_cast<std::size_t>(id)].name;
      for (std::size_t i = 0; i < k; ++i)
        if (catalogue::fold(n[i]) != catalogue::fold(key.name[i])) return;
      if (!f(id)) return;
      if (++p.at == blocks_[p.block].size()) {
        ++p.block;
        p.at = 0;
      }
    }
  }

  // A place in the name order; it stays good while version() stays the same.
  struct Cursor {
    std::size_t block = 0, at = 0;
  };
  // Moves on with every insertion into and removal from the name order.
  std::uint64_t version() const { return version_; }
  // The first place whose (14 folded name bytes, id) is not below the given ones.
  Cursor seek(const unsigned char* name, std::int64_t id) const {
    Pos p = lowerBound(name, id);
    return {p.block, p.at};
  }
  // Visits the ids in name order from c; f(id) returns false to stop, and c then names the place
  // after that id. True when the end was reached. The order goes from name to name while the items
  // lie by id all over memory, so the items (and the full names) a few steps ahead are fetched
  // into the cache before their turn.
  template <class F>
  bool walk(Cursor& c, F f) const {
    constexpr std::size_t kAhead = 8;
    for (; c.block < blocks_.size(); ++c.block, c.at = 0) {
      const std::int32_t* ids = blocks_[c.block].data();
      const std::size_t n = blocks_[c.block].size();
      while (c.at < n) {
        // Read afresh each time: f may learn a full name, which can move the tables.
        const Item* items = items_.data();
        const std::uint32_t* longAt = longAt_.data();
        const std::size_t longCount = longAt_.size();
        if (c.at + 2 * kAhead < n) {
          auto far = static_cast<std::size_t>(ids[c.at + 2 * kAhead]);
          const char* item = reinterpret_cast<const char*>(items + far);
          __builtin_prefetch(item);
          __builtin_prefetch(item + sizeof(Item) - 1);
          if (far < longCount) __builtin_prefetch(longAt + far);
        }
        if (c.at + kAhead < n) {
          auto near = static_cast<std::size_t>(ids[c.at + kAhead]);
          if (near < longCount && longAt[near]) __builtin_prefetch(longPool_.data() + (longAt[near] - 1));
        }
        std::int32_t id = ids[c.at++];
        if (!f(id)) {
          if (c.at == n) {
            ++c.block;
            c.at = 0;
          }
          return false;
        }
      }
    }
    return true;
  }

  // The full name of a long-named item when known, else null.
  const char* longName(std::int32_t id) const;
  // Records the full name of a long-named item (read from its record or just written).
  void learnLong(std::int32_t id, std::string_view full) { learnLong(id, full, hash(full)); }
  // The same with the name's hash given: a caller learning many names hashes a batch first and
  // fetches their places in the table into the cache (fetchPlace) before it learns them.
  void learnLong(std::int32_t id, std::string_view full, std::uint64_t h);
  static std::uint64_t hash(std::string_view name);
  void fetchPlace(std::uint64_t h) const { __builtin_prefetch(slots_.data() + (static_cast<std::size_t>(h) & slotMask_)); }
  // Room for this many more full names of about this many bytes in all, so that learning them moves
  // and rehashes nothing.
  void reserveLong(std::size_t names, std::size_t bytes);
  // The same in two steps, for a caller that holds a lock around the index: the memory is made
  // (megabytes for a million names) without it, then taken in with it.
  // A place of the long-name table: the upper hash bits and the id (or empty, or gone).
  struct Slot {
    std::uint32_t tag;
    std::int32_t id;
  };
  struct LongRoom {
    std::vector<Slot> slots;  // all empty
    std::string pool;         // capacity only
  };
  static LongRoom makeLongRoom(std::size_t names, std::size_t bytes);
  void takeLongRoom(LongRoom&& room);
  std::size_t longNamesKnown() const { return slotsUsed_; }
  std::size_t longNameBytes() const { return longPool_.size(); }
  void forgetLong(std::int32_t id);
  // Whether every long-named item of the name's run has its full name known.
  bool runKnown(std::string_view name) const;
  void markRunKnown(std::string_view name);
  // Marks every run whose members' full names are all known (after a rebuild).
  void markKnownRuns();
  // Says that every long-named item has its full name known (all records were read); items added
  // or renamed later bring theirs. Until the order is built again.
  void markAllKnown() { allKnown_ = true; }
  bool allKnown() const { return allKnown_; }
  // How many long-named items of the name's run have no full name known yet, counted up to limit.
  std::size_t unknownInRun(std::string_view name, std::size_t limit) const {
    std::size_t n = 0;
    if (allKnown_) return 0;
    forRun(name, [&](std::int32_t id) {
      const auto i = static_cast<std::size_t>(id);
      if (items_[i].isLong() && (i >= longAt_.size() || !longAt_[i])) ++n;
      return n < limit;
    });
    return n;
  }
  // The known long-named ids whose full names equal the name, letter case folded.
  template <class F>
  void forLong(std::string_view name, F f) const {
    if (slots_.empty()) return;
    std::uint64_t h = hash(name);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.id == kEmpty) return;
      if (s.id >= 0 && s.tag == static_cast<std::uint32_t>(h >> 32) && catalogue::equalFolded(longName(s.id), name)) f(s.id);
    }
  }
  std::size_t memoryBytes() const;

 private:
  static constexpr std::size_t kBlock = 1024;
  static constexpr std::int32_t kEmpty = -1, kGone = -2;
  struct Pos {
    std::size_t block, at;
  };
  Pos lowerBound(const unsigned char* name, std::int64_t id) const;
  int compareKey(const unsigned char* name, std::int64_t id, std::int32_t other) const;
  struct RunKey {
    std::uint64_t a, b;
    bool operator==(const RunKey&) const = default;
  };
  struct RunHash {
    std::size_t operator()(const RunKey& k) const { return static_cast<std::size_t>(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
  };
  static RunKey runKey(const unsigned char* name);
  void putSlot(std::int32_t id, std::uint64_t h);
  void growSlots();

  std::vector<Item> items_;
  std::vector<std::vector<std::int32_t>> blocks_;
  std::size_t orderSize_ = 0;
  std::vector<std::uint32_t> longAt_;  // by id: 1 + offset into longPool_, 0 when unknown
  std::string longPool_;
  std::vector<Slot> slots_;
  // slots_.size() - 1, 0 while empty: with a plain mask the compiler keeps the prefetch it guards.
  std::size_t slotMask_ = 0;
  std::size_t slotsUsed_ = 0;
  std::unordered_set<RunKey, RunHash> knownRuns_;
  bool allKnown_ = false;
  std::uint64_t version_ = 0;
};

}  // namespace k5
