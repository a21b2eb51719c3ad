#include "platform/os/files.h"

#include "platform/os/memory.h"
#include "platform/os/random_access_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pf {

namespace {

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Six letters or digits for a temporary name, different on every call in the process and
// unlikely to meet another process's.
std::string tempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    r = static_cast<std::uint64_t>(t.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32);
  }
  r ^= counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s(6, 'a');
  for (char& c : s) {
    c = kLetters[r % 62];
    r /= 62;
  }
  return s;
}

}  // namespace

int createTempBeside(const std::string& target, std::string* temp) {
  std::string folder = folderOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  // A file that replaces another has its permissions from the start (never more open than the
  // file it replaces, not even while it is written); a new one gets 0666 less the umask from the
  // system, so the umask is never read or changed here.
  struct stat st {};
  const bool replaces = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const mode_t mode = replaces ? (st.st_mode & 0666) : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "/." + base + "." + tempSuffix();
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      if (replaces) fchmod(fd, st.st_mode & 07777);
      *temp = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void giveReplacedMode(int fd, const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open() {
  abandon();
  fd_ = createTempBeside(target_, &temp_);
  failed_ = fd_ < 0;
  if (failed_) temp_.clear();
  return !failed_;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  std::size_t allowed = size;
  bool whole = faults::admit(size, allowed);
  if (!writeAll(fd_, data, allowed) || !whole) failed_ = true;
  return !failed_;
}

bool AtomicFile::commit() {
  if (fd_ < 0 || failed_) {
    abandon();
    return false;
  }
  // The target may have come or changed since the temporary file was made.
  giveReplacedMode(fd_, target_);
  bool ok = !diskSyncs() || fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  std::size_t allowed = 0;
  if (ok) ok = faults::admit(0, allowed);
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  // Without this the rename itself may be lost to a power cut, leaving the old file.
  if (ok) syncFolder(folderOf(target_));
  if (!ok) {
    ::unlink(temp_.c_str());
    failed_ = true;
  }
  temp_.clear();
  return ok;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool writeFileAtomic(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  return file.open() && file.write(bytes) && file.commit();
}

namespace {

// Reads on to the end of the file, or until bytes holds maxBytes; false on a read error.
bool appendRest(int fd, std::string& bytes, std::size_t maxBytes) {
  char buffer[1 << 16];
  while (bytes.size() < maxBytes) {
    std::size_t want = std::min(sizeof buffer, maxBytes - bytes.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  bool ok = appendRest(fd, bytes, maxBytes);
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<std::string> readRegularFileHead(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bool ok = appendRest(fd, bytes, maxBytes);
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // The descriptor goes with the call however it ends; a buffer that cannot be had throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Images run to many megabytes: read a regular file straight into a buffer of its size instead of
  // growing one chunk by chunk (which copies it over and over and holds two copies at its peak).
  std::string bytes;
  bool ok = true;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    adviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (ok && have < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
  }
  // A file that is not regular, or grew while it was read, is read on to its end.
  ok = ok && appendRest(fd, bytes, static_cast<std::size_t>(-1));
  if (!ok) return std::nullopt;
  return bytes;
}

namespace {

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileOutcome outcome(FileResult result, int error = 0) { return FileOutcome{result, error}; }

// Something (a file, folder or link, also a dangling one) already has the name.
bool nameTaken(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The source as a copy or move may take it: a regular file, or a link to one.
FileOutcome checkSource(const std::string& from) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return outcome(errno == ENOENT ? FileResult::SourceMissing : FileResult::Failed, errno);
  if (S_ISLNK(st.st_mode) && stat(from.c_str(), &st) != 0) return outcome(FileResult::SourceMissing, errno);
  if (S_ISDIR(st.st_mode)) return outcome(FileResult::Failed, EISDIR);
  if (!S_ISREG(st.st_mode)) return outcome(FileResult::Failed, EINVAL);
  return outcome(FileResult::Ok);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Copies the bytes of in to out; the number of bytes, or -1 with errno set.
long long copyBytes(int in, int out) {
  long long total = 0;
  bool ranges = true;
  for (;;) {
    if (ranges) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) {
        total += n;
        continue;
      }
      if (n == 0) return total;
      if (errno == EINTR) continue;
      // File systems (and kernels) that cannot: the plain way from where the copy has got to.
      if (total == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        ranges = false;
        continue;
      }
      return -1;
    }
    static thread_local char buffer[1 << 17];
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return total;
    if (!writeAll(out, buffer, static_cast<std::size_t>(n))) return -1;
    total += n;
  }
}

// Gives the finished temporary the target's name without replacing anything there.
int nameWithoutReplacing(const std::string& temp, const std::string& to) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name the same way.
  if (::link(temp.c_str(), to.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

bool sameSource(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
         sameTime(a.st_ctim, b.st_ctim);
}

// Batches of this many files or fewer flush each temporary; larger ones flush each file system once.
constexpr std::size_t kFlushEachUpTo = 8;

}  // namespace

CopyBatch::~CopyBatch() {
  for (const Staged& s : staged_) ::unlink(s.temp.c_str());
}

FileOutcome CopyBatch::add(const std::string& from, const std::string& to, bool move, bool* staged) {
  *staged = false;
  FileOutcome source = checkSource(from);
  if (!source.ok()) return source;
  if (move) {
    // The rename refuses an existing target itself (also a dangling link). It loses nothing to a
    // power cut whichever way it goes (the file has one of its two names), so it is not flushed.
    int err = nameWithoutReplacing(from, to);
    if (err == 0) return outcome(FileResult::Ok);
    if (err == EEXIST) return outcome(FileResult::TargetExists, err);
    if (err == ENOENT && !nameTaken(from)) return outcome(FileResult::SourceMissing, err);
    if (err != EXDEV && err != EPERM) return outcome(FileResult::Failed, err);
  }
  if (nameTaken(to)) return outcome(FileResult::TargetExists, EEXIST);
  // O_NONBLOCK: a FIFO put in the source's place since the check must not hang the open.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return outcome(errno == ENOENT ? FileResult::SourceMissing : FileResult::Failed, errno);
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(in);
    return outcome(FileResult::Failed, err);
  }
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  std::string temp = partialNameFor(to);
  ::unlink(temp.c_str());  // what a killed copy to this target left
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return outcome(FileResult::Failed, err);
  }
  int err = 0;
  long long copied = copyBytes(in, out);
  if (copied < 0) err = errno;
  if (!err && geteuid() == 0 && fchown(out, st.st_uid, st.st_gid) != 0) err = errno;
  if (!err && fchmod(out, st.st_mode & 07777) != 0) err = errno;
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (!err && futimens(out, times) != 0) err = errno;
  // The disk starts on this file while the next is copied; the commit's flush then waits for less.
  if (!err) sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
  struct stat written {};
  if (!err && fstat(out, &written) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  struct stat after {};
  // The source changed while it was read (it grew, or was written): the copy may be of neither state.
  if (!err && (fstat(in, &after) != 0 || !sameSource(after, st) || copied != st.st_size)) err = EAGAIN;
  ::close(in);
  if (err) {
    ::unlink(temp.c_str());
    return outcome(FileResult::Failed, err);
  }
  staged_.push_back(Staged{from, to, std::move(temp), move, st, written.st_dev});
  bytes_ += static_cast<std::int64_t>(st.st_size);
  *staged = true;
  return outcome(FileResult::Ok);
}

std::vector<FileOutcome> CopyBatch::commit() {
  std::vector<Staged> staged = std::move(staged_);
  staged_.clear();
  bytes_ = 0;
  std::vector<FileOutcome> results(staged.size(), outcome(FileResult::Ok));
  // 1. Every byte on disk before any copy gets its name: a kill or a power cut leaves the target
  //    absent or whole. Few files flush one by one; a batch flushes each file system once.
  auto flushDevices = [&](const std::vector<std::size_t>& which, auto folderOfItem) {
    std::vector<dev_t> done;
    for (std::size_t i : which) {
      if (std::find(done.begin(), done.end(), staged[i].device) != done.end()) continue;
      int fd = ::open(folderOfItem(i).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      bool ok = fd >= 0 && syncfs(fd) == 0;
      int err = errno;
      if (fd >= 0) ::close(fd);
      if (!ok) {
        for (std::size_t k : which)
          if (staged[k].device == staged[i].device) results[k] = outcome(FileResult::Failed, err ? err : EIO);
      }
      done.push_back(staged[i].device);
    }
  };
  std::vector<std::size_t> all(staged.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (staged.size() <= kFlushEachUpTo) {
    for (std::size_t i : all) {
      int fd = ::open(staged[i].temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || fsync(fd) != 0) results[i] = outcome(FileResult::Failed, errno);
      if (fd >= 0) ::close(fd);
    }
  } else {
    flushDevices(all, [&](std::size_t i) { return folderOf(staged[i].temp); });
  }
  // 2. The names, without replacing anything; a source changed since its copy keeps its temporary
  //    from being named (for a move, the newer bytes would be lost with the source).
  std::vector<std::size_t> named;
  for (std::size_t i : all) {
    if (results[i].ok()) {
      struct stat now {};
      if (stat(staged[i].from.c_str(), &now) != 0 || !sameSource(now, staged[i].source)) results[i] = outcome(FileResult::Failed, EAGAIN);
    }
    if (results[i].ok()) {
      int err = nameWithoutReplacing(staged[i].temp, staged[i].to);
      if (err == 0) {
        named.push_back(i);
        continue;
      }
      results[i] = outcome(err == EEXIST ? FileResult::TargetExists : FileResult::Failed, err);
    }
    ::unlink(staged[i].temp.c_str());
  }
  // 3. The names on disk before a source goes.
  if (named.size() <= kFlushEachUpTo) {
    std::vector<std::string> folders;
    for (std::size_t i : named) {
      std::string folder = folderOf(staged[i].to);
      if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
      syncFolder(folder);
      folders.push_back(folder);
    }
  } else {
    flushDevices(named, [&](std::size_t i) { return folderOf(staged[i].to); });
  }
  // 4. The sources of moves; the copy is whole whatever happens to them.
  for (std::size_t i : named) {
    if (!results[i].ok() || !staged[i].move) continue;
    if (::unlink(staged[i].from.c_str()) != 0) results[i] = outcome(FileResult::CopiedSourceKept, errno);
  }
  return results;
}

std::string partialNameFor(const std::string& target) {
  std::string base = baseOf(target);
  // A name near the file system's limit of 255 bytes still leaves room for the marks.
  if (base.size() > 200) base.resize(200);
  std::string folder = folderOf(target);
  return (folder == "/" ? std::string() : folder) + "/.k5-" + base + ".part";
}

void removePartial(const std::string& target) { ::unlink(partialNameFor(target).c_str()); }

bool syncFileSystem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {

FileOutcome single(const std::string& from, const std::string& to, bool move) {
  CopyBatch batch;
  bool staged = false;
  FileOutcome r = batch.add(from, to, move, &staged);
  return staged ? batch.commit().front() : r;
}

}  // namespace

FileOutcome copyFile(const std::string& from, const std::string& to) { return single(from, to, false); }

FileOutcome moveFile(const std::string& from, const std::string& to) { return single(from, to, true); }

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FolderStamp::now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {

FolderStamp stampOf(const struct stat& st) {
  FolderStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

}  // namespace

std::optional<FolderStamp> folderStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

std::optional<std::int64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool makeFolder(const std::string& path) {
  if (path.empty()) return false;
  if (isFolder(path)) return true;
  std::string parent = folderOf(path);
  if (parent != path && parent != "." && parent != "/" && !isFolder(parent) && !makeFolder(parent)) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(path));
}

std::string currentFolder() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : currentFolder();
}

std::string tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

bool canCreateFileIn(const std::string& folder) {
  if (folder.empty() || !isFolder(folder)) return false;
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only a file system without unnamed files gets the named probe; a refusal is an answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
  std::string name = (folder.back() == '/' ? folder : folder + "/") + ".k5probe.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::unlink(name.c_str());
  ::close(fd);
  return true;
}

bool scanFolder(const std::string& path, FolderDetail detail, const std::function<void(const FolderEntry&)>& f,
                std::optional<FolderStamp>* stamp) {
  if (stamp) stamp->reset();
  // The entries come straight from the system a buffer at a time: opendir's own buffer and its
  // look at the folder cost as much again as reading a folder of a few entries.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (stamp) {
    struct stat st {};
    if (fstat(fd, &st) == 0) *stamp = stampOf(st);
  }
  FolderEntry e;
  auto one = [&](const char* name, unsigned char type) {
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) return;
    bool folder = false;
    struct stat st {};
    bool known = false;
    if (detail == FolderDetail::Types) {
      if (type == DT_REG) {
        known = true;
      } else if (type == DT_DIR) {
        known = folder = true;
      } else if (type != DT_LNK && type != DT_UNKNOWN) {
        return;  // FIFOs, sockets, devices
      }
    }
    if (!known) {
      // A link counts as what it leads to; a broken one is left out.
      if (fstatat(fd, name, &st, 0) != 0) return;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
      folder = S_ISDIR(st.st_mode);
    }
    e.name.assign(name);
    e.folder = folder;
    e.hidden = name[0] == '.';
    e.size = known || folder ? 0 : static_cast<std::int64_t>(st.st_size);
    e.modified = known ? 0 : static_cast<std::int64_t>(st.st_mtime);
    f(e);
  };
  alignas(dirent64) char buffer[16384];
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or an error part way, which ends the listing as readdir does
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      one(d->d_name, d->d_type);
    }
  }
  ::close(fd);
  return true;
}

std::optional<std::vector<FolderEntry>> listFolder(const std::string& path, FolderDetail detail) {
  std::vector<FolderEntry> entries;
  if (!scanFolder(path, detail, [&](const FolderEntry& e) { entries.push_back(e); })) return std::nullopt;
  return entries;
}

}  // namespace pf
