/*
 * Keeps the table of folder paths and ids in memory, with dirs.dat and oi.dat as its form on disk.
 * Entries lie in one vector, and two maps lead from path and id to the position there, so a
 * position must not change while the table is loaded. Adding a folder writes the counter, then the
 * entry, and only then updates memory. A rename, or entries dropped by load, only mark the file
 * for a full rewrite, which flushData carries out.
 */
#include "database/directory_table.h"

#include <cstring>

#include "database/catalogue_files.h"
#include "core/paths.h"
#include "database/catalogue_lock.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

// The bytes are read as unsigned, or one of 0x80 and above would spread its sign over the higher
// bits. The bytes 01 02 00 00 give 513.
std::int32_t readI32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// The counterpart of the reading in load: "/a/" takes 4 + 3 + 1 = 8 bytes.
void appendEntry(std::string& out, std::int32_t id, const std::string& path) {
  auto u = static_cast<std::uint32_t>(id);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
  out += path;
  out.push_back('\0');
}

}  // namespace

bool DirectoryTable::load(const std::string& folder, std::vector<std::string>* notes) {
  CatalogueGuard lock(catalogueMutex());
  folder_ = folder;
  entries_.clear();
  byPath_.clear();
  byId_.clear();
  highestId_ = 0;
  // Ids noted through noteIdInUse are forgotten here, so they have to be noted after the load.
  floor_ = 0;
  rewrite_ = false;
  std::string path = fullName(folder, "dirs.dat");
  // A missing file counts as empty; only one that exists and cannot be read fails the load, and
  // the table is then left empty.
  auto bytes = pf::fileExists(path) ? pf::readFile(path) : std::optional<std::string>(std::string());
  if (!bytes) {
    if (notes) notes->push_back("dirs.dat could not be read");
    return false;
  }
  loadedBytes_ = static_cast<std::int64_t>(bytes->size());
  std::size_t pos = 0, skipped = 0;
  const std::string& b = *bytes;
  while (pos + 4 <= b.size()) {
    std::int32_t id = readI32(b.data() + pos);
    std::size_t end = b.find('\0', pos + 4);
    if (end == std::string::npos) break;  // an entry cut off: its path never ended
    std::string p = b.substr(pos + 4, end - pos - 4);
    pos = end + 1;
    // The first entry with an id or path wins. Ids of 0 and below are refused because 0 is the
    // answer for an unknown path.
    if (id <= 0 || p.empty() || byId_.count(id) || byPath_.count(p)) {
      ++skipped;
      continue;
    }
    insert({id, std::move(p)});
  }
  // This is where the last whole entry ends, skipped ones included. With 8 good bytes and 6 of a
  // cut entry it is 8, and the next append starts there.
  validLength_ = static_cast<std::int64_t>(pos);
  counter_ = 0;
  std::string counterPath = fullName(folder, "oi.dat");
  if (pf::fileExists(counterPath)) {
    // Asking for 8 bytes tells a file that is too long from one with exactly its 4.
    auto c = pf::readFileHead(counterPath, 8);
    if (c && c->size() == 4)
      counter_ = catalogue::getI32(reinterpret_cast<const unsigned char*>(c->data()));
    else if (notes)
      notes->push_back("oi.dat is damaged: new folder ids go on above the highest in use");
  }
  if (pos < b.size() && notes) notes->push_back(catalogue::textf("dirs.dat: a cut entry of %d bytes at its end was dropped", static_cast<int>(b.size() - pos)));
  if (skipped) {
    rewrite_ = true;
    if (notes) notes->push_back(catalogue::textf("dirs.dat: %d entries with a bad or repeated id or path were dropped", static_cast<int>(skipped)));
  }
  return true;
}

void DirectoryTable::insert(Entry e) {
  highestId_ = std::max(highestId_, e.id);
  // The current size is the position the entry is about to get, so both maps are filled before the
  // push, and before e is moved from.
  byPath_[e.path] = entries_.size();
  byId_[e.id] = entries_.size();
  entries_.push_back(std::move(e));
}

std::int32_t DirectoryTable::findDirectory(std::string_view path) const {
  CatalogueGuard lock(catalogueMutex());
  auto it = byPath_.find(std::string(path));
  return it == byPath_.end() ? 0 : entries_[it->second].id;
}

std::optional<std::string> DirectoryTable::findDirectory(std::int32_t id) const {
  CatalogueGuard lock(catalogueMutex());
  auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  return entries_[it->second].path;
}

bool DirectoryTable::hasId(std::int32_t id) const {
  CatalogueGuard lock(catalogueMutex());
  return byId_.count(id) != 0;
}

std::vector<std::int32_t> DirectoryTable::ids() const {
  CatalogueGuard lock(catalogueMutex());
  std::vector<std::int32_t> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.id);
  return out;
}

bool DirectoryTable::openFile(pf::RandomAccessFile& file, const char* name) {
  return file.isOpen() || file.open(fullName(folder_, name), pf::RandomAccessFile::Mode::Create);
}

std::optional<std::int32_t> DirectoryTable::nextId() {
  // A counter beyond the ids a folder can have (a damaged file) counts as lost.
  std::int32_t last = std::max(floor_, counter_ >= 0 && counter_ < kMaxDirectoryId ? std::max(counter_, highestId_) : highestId_);
  if (last >= kMaxDirectoryId || !openFile(counterFile_, "oi.dat")) return std::nullopt;
  std::int32_t next = last + 1;
  std::string bytes = catalogue::i32Bytes(next);
  auto size = counterFile_.size();
  // A longer file (damaged) is cut to its one number first.
  if (!size || (*size > 4 && !counterFile_.truncate(4)) || !counterFile_.writeAt(0, bytes.data(), 4)) return std::nullopt;
  // The number is spent from here on. If the entry cannot be appended afterwards, the ids have a
  // gap but no repeat.
  counter_ = next;
  unsynced_ = true;
  return next;
}

bool DirectoryTable::append(const Entry& e) {
  if (!openFile(file_, "dirs.dat")) return false;
  auto size = file_.size();
  if (!size) return false;
  // A cut entry left at the end by an interrupted append goes before the next one is written.
  if (*size != validLength_ && !file_.truncate(validLength_)) return false;
  std::string bytes;
  appendEntry(bytes, e.id, e.path);
  if (!file_.writeAt(validLength_, bytes.data(), bytes.size())) return false;
  // Moved on only after a full write, so whatever a failed one left behind lies past the valid
  // length and is cut by the next append.
  validLength_ += static_cast<std::int64_t>(bytes.size());
  unsynced_ = true;
  return true;
}

std::int32_t DirectoryTable::addDirectory(std::string_view path, std::int32_t id) {
  CatalogueGuard lock(catalogueMutex());
  // A NUL inside the path would end the entry early and make the rest read as another one.
  if (path.empty() || path.find('\0') != std::string_view::npos || id < 0) return 0;
  std::string key(path);
  // Looked up before the id is checked: a known path returns its own id even if the caller passed
  // a different one.
  if (auto it = byPath_.find(key); it != byPath_.end()) return entries_[it->second].id;
  if (id > 0 && byId_.count(id)) return 0;
  if (id == 0) {
    auto next = nextId();
    if (!next) return 0;
    id = *next;
  }
  Entry e{id, key};
  // Disk before memory, so the table never hands out an id whose entry was not written.
  if (!append(e)) return 0;
  insert(std::move(e));
  return id;
}

bool DirectoryTable::renameDirectory(std::string_view from, std::string_view to) {
  CatalogueGuard lock(catalogueMutex());
  if (to.empty() || to.find('\0') != std::string_view::npos) return false;
  auto it = byPath_.find(std::string(from));
  // Renaming a folder to its own path fails too, since the new path is already taken.
  if (it == byPath_.end() || byPath_.count(std::string(to))) return false;
  // Saved first, as erasing ends the iterator's life. The position and id stay, so whatever refers
  // to the folder by id still finds it.
  std::size_t at = it->second;
  byPath_.erase(it);
  entries_[at].path = std::string(to);
  byPath_[entries_[at].path] = at;
  rewrite_ = true;
  return true;
}

std::int32_t DirectoryTable::removedFolderId() { return addDirectory(kRemovedFolder); }

std::string DirectoryTable::fileBytes() const {
  // flushData calls this while holding the lock, so the catalogue mutex must let one thread take
  // it twice.
  CatalogueGuard lock(catalogueMutex());
  std::string out;
  for (const Entry& e : entries_) appendEntry(out, e.id, e.path);
  return out;
}

bool DirectoryTable::flushData() {
  CatalogueGuard lock(catalogueMutex());
  if (!unsynced_ && !rewrite_) return true;
  bool ok = !counterFile_.isOpen() || counterFile_.sync();
  if (rewrite_) {
    // Closed before the file is replaced, so that the next append opens the new one by name.
    file_.close();
    std::string bytes = fileBytes();
    // On failure rewrite_ stays set and the next flush tries again.
    if (!pf::writeFileAtomic(fullName(folder_, "dirs.dat"), bytes)) return false;
    validLength_ = static_cast<std::int64_t>(bytes.size());
    rewrite_ = false;
    unsynced_ = !ok;
    return ok;
  }
  // The sync stands before "&& ok" so that a failed counter sync does not skip it.
  ok = (!file_.isOpen() || file_.sync()) && ok;
  unsynced_ = !ok;
  return ok;
}

std::string DirectoryTable::statusLine() const {
  // The figure is the size in bytes of dirs.dat when loaded, not a number of folders.
  return catalogue::textf("DB::Directory Manager initialized.  (%d ds)", static_cast<int>(loadedBytes_));
}

}  // namespace k5
