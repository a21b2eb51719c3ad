#pragma once
// A mount table of a test's own in place of /proc/self/mountinfo, so that any folder can stand for a
// mounted medium, and media can be mounted and unmounted while a listing waits.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace pf::test {

class MountTable {
 public:
  // The table starts with the given mount points (ext4, read-write).
  explicit MountTable(std::vector<std::string> points = {});
  ~MountTable();  // the real table again
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  void mount(const std::string& point, bool readOnly = false);
  void unmount(const std::string& point);
  // Mounts the point when the table has been read this many more times (a medium an automounter
  // brings up a moment after the user's OK).
  void mountAfterReads(const std::string& point, int reads);
  // The text mounts() gets, and how often it was read.
  std::string text() const;
  int reads() const { return reads_.load(); }

 private:
  struct Point {
    std::string path;
    bool readOnly;
  };
  std::string read();
  mutable std::mutex mutex_;
  std::vector<Point> points_;
  std::string pending_;
  int pendingAt_ = -1;
  std::atomic<int> reads_{0};
};

}  // namespace pf::test
