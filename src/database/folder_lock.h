#pragma once
// One program at a time in a database folder: an advisory lock (flock) on the file "k5db.lock" in the
// folder, held as long as the database is connected. Two programs appending records each at their
// own count would overwrite each other's. The kernel lets go of a killed program's lock, so a crash
// never leaves a folder locked; the file itself stays (removing it would let a third program lock a
// new file while the second still holds the old one).

#include <string>

namespace k5 {

class DatabaseFolderLock {
 public:
  static constexpr const char* kFileName = "k5db.lock";

  enum class Result { Locked, InUse, Failed, Unsupported };

  DatabaseFolderLock() = default;
  ~DatabaseFolderLock() { release(); }
  DatabaseFolderLock(const DatabaseFolderLock&) = delete;
  DatabaseFolderLock& operator=(const DatabaseFolderLock&) = delete;

  // Takes the folder's lock without waiting. InUse: another open database holds it (this process
  // or another); Failed: the lock file could not be made; Unsupported: the file system refuses
  // locks. The reason in *why for the last two.
  Result acquire(const std::string& folder, std::string* why = nullptr);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace k5
