#include "database/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/paths.h"

namespace k5 {

DatabaseFolderLock::Result DatabaseFolderLock::acquire(const std::string& folder, std::string* why) {
  release();
  std::string path = fullName(folder, kFileName);
  // O_CLOEXEC: a program started from this one must not hold the folder after this one lets go.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return Result::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::InUse;
    if (why) *why = std::strerror(err);
    return Result::Unsupported;
  }
  fd_ = fd;
  return Result::Locked;
}

void DatabaseFolderLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the open file lets go of the lock
  fd_ = -1;
}

}  // namespace k5
