#include "platform/os/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace pf {

namespace faults {
namespace {
std::mutex hookMutex;
long armedAt = 0;
Kind armedKind = Kind::Fail;
long seen = 0;
bool torn = false;
std::atomic<bool> active{false};
}  // namespace

void armWrite(long n, Kind kind) {
  std::lock_guard<std::mutex> g(hookMutex);
  armedAt = n;
  armedKind = kind;
  seen = 0;
  torn = false;
  active = n > 0;
}

void disarm() { armWrite(0, Kind::Fail); }

long writesSeen() {
  std::lock_guard<std::mutex> g(hookMutex);
  return seen;
}

bool dead() {
  std::lock_guard<std::mutex> g(hookMutex);
  return torn;
}

bool admit(std::size_t size, std::size_t& allowed) {
  allowed = size;
  if (!active.load(std::memory_order_relaxed)) return true;
  std::lock_guard<std::mutex> g(hookMutex);
  ++seen;
  if (torn) {
    allowed = 0;
    return false;
  }
  if (seen != armedAt) return true;
  if (armedKind == Kind::Fail) {
    allowed = 0;
    return false;
  }
  torn = true;
  allowed = size / 2;
  return false;
}
}  // namespace faults

RandomAccessFile::~RandomAccessFile() { close(); }

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool RandomAccessFile::open(const std::string& path, Mode mode) {
  close();
  int flags = O_CLOEXEC;
  if (mode == Mode::Read) flags |= O_RDONLY;
  if (mode == Mode::Update) flags |= O_RDWR;
  if (mode == Mode::Create) flags |= O_RDWR | O_CREAT;
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) return false;
  struct stat st {};
  // A folder or a FIFO in the place of a store file is not one.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return false;
  }
  path_ = path;
  return true;
}

void RandomAccessFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::int64_t> RandomAccessFile::size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t RandomAccessFile::readAt(std::int64_t offset, void* data, std::size_t size) const {
  if (fd_ < 0 || offset < 0) return -1;
  char* p = static_cast<char*>(data);
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::pread(fd_, p + have, size - have, static_cast<off_t>(offset) + static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(have);
}

void RandomAccessFile::willNeed(std::int64_t offset, std::size_t size) const {
  if (fd_ >= 0 && offset >= 0) ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}

bool RandomAccessFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || offset < 0) return false;
  std::size_t allowed = size;
  bool whole = faults::admit(size, allowed);
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t n = ::pwrite(fd_, p + done, allowed - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return whole;
}

bool RandomAccessFile::truncate(std::int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  std::size_t allowed = 0;
  if (!faults::admit(0, allowed)) return false;
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

namespace {
std::atomic<bool> syncsOn{true};
}  // namespace

void setDiskSyncs(bool on) { syncsOn.store(on, std::memory_order_relaxed); }
bool diskSyncs() { return syncsOn.load(std::memory_order_relaxed); }

bool RandomAccessFile::sync() {
  if (fd_ < 0) return false;
  if (!diskSyncs()) return true;
  return ::fdatasync(fd_) == 0;
}

bool syncFolder(const std::string& folder) {
  if (!diskSyncs()) return true;
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace pf
