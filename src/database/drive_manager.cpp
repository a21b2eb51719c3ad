/*
 * Holds the table of drives, assigns and media in memory, loads it from drives.dat and writes it
 * back as fixed-size records. Lookups go by name without the final colon, and chains of targets
 * are followed to the device at their end, which is the record that carries the current medium.
 * The public methods take mutex_ themselves, while findLocked and endLocked expect the caller to
 * hold it. Records are handed out as copies, so a caller's record does not follow later changes.
 * The file also has the readers for regular files, which load uses, and the wide addition behind
 * the byte counters.
 */
#include "database/drive_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/status.h"
#include "database/media_signature.h"
#include "database/record_bytes.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

// Copies at most kTextSize - 1 bytes and writes no terminator: the target must already be
// zero-filled, as bytes() makes it.
void putText(std::string& out, std::size_t at, const std::string& text) {
  std::memcpy(out.data() + at, text.data(), std::min(text.size(), ZazDriveManager::kTextSize - 1));
}

std::string getText(std::string_view in, std::size_t at) {
  const char* p = in.data() + at;
  // The bounded length keeps a field without a NUL from running into the next one.
  return std::string(p, strnlen(p, ZazDriveManager::kTextSize - 1));
}

// Sixteen words of 16 bits, lowest first and low byte first, fill 32 bytes; a word 0x1234 is
// stored as 34 12.
void putCounter(std::string& out, std::size_t at, const INT256& c) {
  for (int k = 0; k < 16; ++k) {
    out[at + 2 * static_cast<std::size_t>(k)] = static_cast<char>(c.limb[k] & 0xFF);
    out[at + 2 * static_cast<std::size_t>(k) + 1] = static_cast<char>(c.limb[k] >> 8);
  }
}

INT256 getCounter(std::string_view in, std::size_t at) {
  INT256 c;
  for (int k = 0; k < 16; ++k)
    c.limb[k] = static_cast<std::uint16_t>(static_cast<unsigned char>(in[at + 2 * static_cast<std::size_t>(k)]) |
                                           static_cast<unsigned char>(in[at + 2 * static_cast<std::size_t>(k) + 1]) << 8);
  return c;
}

// Takes off one final colon, so "CAM:" and "CAM" name the same entry.
std::string_view withoutColon(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
}

}  // namespace

// Adds a 64-bit amount to the 256-bit counter, limb[0] being the lowest word. A carry out of the
// top word is dropped, so the counter wraps.
void add256wide(INT256& counter, std::uint64_t n) {
  // Word by word with the carry through the higher words: the same as adding in steps of 65,535.
  std::uint64_t carry = 0;
  for (int k = 0; k < 16; ++k) {
    // With a word at 65,535 and n = 1 the sum is 65,536: the word becomes 0 and 1 is carried. n is
    // used up after four words; the later rounds only pass the carry on.
    std::uint64_t sum = counter.limb[k] + (n & 0xFFFF) + carry;
    counter.limb[k] = static_cast<std::uint16_t>(sum & 0xFFFF);
    carry = sum >> 16;
    n >>= 16;
  }
}

namespace {

// Opens a regular file only (never a FIFO, whose opening would wait, or a device); -1 otherwise.
int openRegular(const std::string& path, std::uint64_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  // Asked of the open descriptor, not the path, so the type and size belong to the very file that
  // is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// Reads up to size bytes; the number read, nullopt on a read error. Closes the file.
std::optional<std::size_t> readAndClose(int fd, char* out, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::read(fd, out + have, size - have);
    // A signal that interrupts the read is no error; the same stretch is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // The file ended early, for instance because it shrank after its size was taken; the caller
    // gets the smaller count.
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return have;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* tooLong) {
  std::string bytes;
  auto have = readRegularFileTo(
      path, maxBytes,
      [&](std::size_t size) {
        bytes.resize(size);
        return bytes.data();
      },
      tooLong);
  if (!have) return std::nullopt;
  // Cut to what was really read, so no zero bytes from the first resize remain at the end.
  bytes.resize(*have);
  return bytes;
}

// Lets the caller provide the memory: place is called once with the file's size and may return
// null to decline. A file that grows meanwhile is read only up to that size.
std::optional<std::size_t> readRegularFileTo(const std::string& path, std::size_t maxBytes,
                                             const std::function<char*(std::size_t)>& place, bool* tooLong) {
  if (tooLong) *tooLong = false;
  std::uint64_t size = 0;
  int fd = openRegular(path, &size);
  if (fd < 0) return std::nullopt;
  // Tested before place is called, so no memory is asked for a file over the limit.
  if (size > maxBytes) {
    ::close(fd);
    if (tooLong) *tooLong = true;
    return std::nullopt;
  }
  char* into = place(static_cast<std::size_t>(size));
  if (!into) {
    ::close(fd);
    return std::nullopt;
  }
  return readAndClose(fd, into, static_cast<std::size_t>(size));
}

// Fills a fixed buffer. Unlike the two readers above it does not refuse a longer file but returns
// its first size bytes.
std::optional<std::size_t> readRegularFileInto(const std::string& path, void* buffer, std::size_t size) {
  std::uint64_t fileSize = 0;
  int fd = openRegular(path, &fileSize);
  if (fd < 0) return std::nullopt;
  return readAndClose(fd, static_cast<char*>(buffer), size);
}

// Null means the file is there but cannot be used, with the reason in *error; a missing file gives
// an empty table. One bad record fails the whole load.
std::unique_ptr<ZazDriveManager> ZazDriveManager::load(const std::string& folder, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<ZazDriveManager> {
    if (error) *error = "drives.dat: " + why;
    return nullptr;
  };
  auto m = std::make_unique<ZazDriveManager>();
  std::string path = fullName(folder, "drives.dat");
  bool tooLong = false;
  // The limit is 100,000 records, so a wrong file of huge size is not read into memory.
  auto bytes = readRegularFile(path, kRecordSize * 100000, &tooLong);
  if (!bytes) {
    if (tooLong) return fail("the file is too large.");
    if (pf::fileExists(path) || pf::isFolder(path)) return fail("the file cannot be read.");
    return m;
  }
  if (bytes->size() % kRecordSize != 0) return fail("its size is not a multiple of 2112 bytes.");
  for (std::size_t at = 0; at < bytes->size(); at += kRecordSize) {
    std::string_view b = std::string_view(*bytes).substr(at, kRecordSize);
    DriveRecord r;
    r.name = std::string(withoutColon(getText(b, 0)));
    r.target = getText(b, 256);
    r.currentMedium = getText(b, 512);
    r.type = get32(b, 768);
    r.reserved = get32(b, 772);
    r.bytesRead = getCounter(b, 780);
    r.bytesWritten = getCounter(b, 812);
    // The accepted types form one unbroken range of numbers from kFixedDrive to kMedium. Records
    // are counted from 1 in the message: offset 4224 is record 3.
    if (r.type < kFixedDrive || r.type > kMedium)
      return fail("record " + std::to_string(at / kRecordSize + 1) + " has the type " + std::to_string(r.type) + ".");
    m->records_.push_back(std::move(r));
  }
  return m;
}

// Appends without looking for an existing entry of that name; of two equal names, lookups find the
// first. Name and target are cut to what a record's text field can hold.
DriveRecord ZazDriveManager::addDrive(std::string_view name, std::string_view target, std::int32_t type, std::int32_t reserved) {
  std::lock_guard lock(mutex_);
  DriveRecord r;
  r.name = std::string(withoutColon(name).substr(0, kTextSize - 1));
  r.target = std::string(target.substr(0, kTextSize - 1));
  r.type = type;
  r.reserved = reserved;
  // Grows by 32 records or by half, whichever is more: 40 becomes 72, 100 becomes 150.
  if (records_.size() == records_.capacity()) records_.reserve(std::max(records_.size() + 32, records_.size() + records_.size() / 2));
  records_.push_back(r);
  return r;
}

void ZazDriveManager::removeDrive(int index) {
  std::lock_guard lock(mutex_);
  // An index out of range is ignored. Erasing moves the later records down by one, so an index is
  // good only until the table changes.
  if (index >= 0 && static_cast<std::size_t>(index) < records_.size()) records_.erase(records_.begin() + index);
}

int ZazDriveManager::removeDrive(std::string_view name) {
  std::lock_guard lock(mutex_);
  int i = findLocked(name);
  if (i < 0) return -1;
  records_.erase(records_.begin() + i);
  return 0;
}

// Compares exactly, letter case included, and returns the first match or -1.
int ZazDriveManager::findLocked(std::string_view name) const {
  name = withoutColon(name);
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].name == name) return static_cast<int>(i);
  return -1;
}

int ZazDriveManager::findDriveIdx(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return findLocked(name);
}

std::optional<DriveRecord> ZazDriveManager::findDrive(std::string_view name) const {
  std::lock_guard lock(mutex_);
  int i = findLocked(name);
  if (i < 0) return std::nullopt;
  return records_[static_cast<std::size_t>(i)];
}

std::optional<DriveRecord> ZazDriveManager::findDrive(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) return std::nullopt;
  return records_[static_cast<std::size_t>(index)];
}

// The visited records are the call's own, so two threads may follow targets at once.
std::optional<DriveRecord> ZazDriveManager::endLocked(std::string_view name) const {
  std::set<int> visited;
  for (;;) {
    int i = findLocked(name);
    // A record met twice means the targets form a circle: with A to B and B to A, the third step
    // finds A again and gives up.
    if (i < 0 || !visited.insert(i).second) return std::nullopt;
    const DriveRecord& r = records_[static_cast<std::size_t>(i)];
    if (r.type != kAssign && r.type != kMedium) return r;
    // The view points into the record's own text, which holds because the caller keeps the lock
    // for the whole walk.
    name = r.target;
  }
}

std::optional<DriveRecord> ZazDriveManager::findEndRecord(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return endLocked(name);
}

std::optional<DriveTable::EndDrive> ZazDriveManager::findEndDrive(const std::string& drive) {
  std::lock_guard lock(mutex_);
  auto end = endLocked(drive);
  if (!end) return std::nullopt;
  return EndDrive{end->target, end->currentMedium};
}

// The stored name of a medium, without a colon; nullopt for an unknown name and for entries of
// other types.
std::optional<std::string> ZazDriveManager::mediumName(const std::string& drive) {
  std::lock_guard lock(mutex_);
  int i = findLocked(drive);
  if (i < 0 || records_[static_cast<std::size_t>(i)].type != kMedium) return std::nullopt;
  return records_[static_cast<std::size_t>(i)].name;
}

std::function<void(const std::string&)>& ZazDriveManager::mediaQueryHook() {
  // One hook for the whole program, empty until someone assigns it through the returned reference;
  // mediaChange tests for that.
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Reads afresh which medium is in the device. A missing signature becomes a question through the
// hook unless quiet is set; the result is 0 in either case.
int ZazDriveManager::mediaChange(std::string_view device, bool quiet) {
  std::vector<std::string> ask;
  const std::vector<pf::Mount> table = pf::mounts();
  {
    std::lock_guard lock(mutex_);
    for (std::size_t k = records_.size(); k-- > 0;) {
      if (records_[k].name != device) continue;
      // Cleared first, so a medium that can no longer be read is not still believed to be there.
      records_[k].currentMedium.clear();
      auto end = endLocked(device);
      if (!end) continue;
      // The medium is recorded at the end of the chain, which may be another record than the one
      // named.
      int e = findLocked(end->name);
      std::optional<std::string> word = readMountedSignature(end->target, table);
      if (word) {
        records_[static_cast<std::size_t>(e)].currentMedium = *word;
      } else if (!quiet) {
        ask.emplace_back(device);
      }
    }
  }
  // The question comes after the lock is given back: answering it changes the table.
  for (const std::string& d : ask)
    if (auto& hook = mediaQueryHook()) hook(d);
  return 0;
}

void ZazDriveManager::setCurrentMedium(std::string_view device, std::string_view medium) {
  std::lock_guard lock(mutex_);
  int i = findLocked(device);
  if (i >= 0) records_[static_cast<std::size_t>(i)].currentMedium = std::string(medium.substr(0, kTextSize - 1));
}

void ZazDriveManager::addBytes(std::string_view path, std::uint64_t bytes, bool written) {
  {
    // Every thumbnail load and write counts here: an empty table needs no mount point.
    std::lock_guard lock(mutex_);
    if (records_.empty()) return;
  }
  // Worked out with the lock released, so the entry is looked up under a new lock afterwards. If
  // it was removed in between, the bytes go uncounted.
  std::string drive = drivePath(path);
  std::lock_guard lock(mutex_);
  int i = findLocked(drive);
  if (i < 0) return;
  DriveRecord& r = records_[static_cast<std::size_t>(i)];
  add256wide(written ? r.bytesWritten : r.bytesRead, bytes);
}

void ZazDriveManager::addBytesRead(std::string_view path, std::uint64_t bytes) { addBytes(path, bytes, false); }
void ZazDriveManager::addBytesWrite(std::string_view path, std::uint64_t bytes) { addBytes(path, bytes, true); }

std::string ZazDriveManager::bytes() const {
  std::lock_guard lock(mutex_);
  // Zero-filled, which ends the texts and leaves everything after the second counter, from byte
  // 844 of each record, at zero. The offsets must match those in load.
  std::string out(kRecordSize * records_.size(), '\0');
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const DriveRecord& r = records_[i];
    std::size_t at = kRecordSize * i;
    putText(out, at, r.name);
    putText(out, at + 256, r.target);
    putText(out, at + 512, r.currentMedium);
    put32(out, at + 768, r.type);
    put32(out, at + 772, 0);
    put32(out, at + 776, 0);
    putCounter(out, at + 780, r.bytesRead);
    putCounter(out, at + 812, r.bytesWritten);
  }
  return out;
}

// bytes() takes its copy under the lock and gives it back, so other threads do not wait for the
// disk.
bool ZazDriveManager::flushData(const std::string& folder) const { return pf::writeFileAtomic(fullName(folder, "drives.dat"), bytes()); }

int ZazDriveManager::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(records_.size());
}

std::size_t ZazDriveManager::capacity() const {
  std::lock_guard lock(mutex_);
  return records_.capacity();
}

std::string ZazDriveManager::statusLine() const {
  return "DB::Drive Manager initialized.  (" + std::to_string(count()) + " drives)";
}

}  // namespace k5
