#pragma once
// The mount table: what stands in for drives.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct Mount {
  std::string mountPoint;  // absolute path, unescaped
  std::string fsType;
  std::string source;
  bool readOnly = false;
};

// Parses the text of /proc/self/mountinfo. Lines that do not have the expected fields are skipped.
std::vector<Mount> parseMountInfo(std::string_view text);
// The mount table now: one read of /proc/self/mountinfo, or of the source a test installed.
std::vector<Mount> mounts();
// Where mounts() reads its text from; empty restores /proc/self/mountinfo. A source returns nullopt
// for a table that cannot be read.
void setMountInfoSource(std::function<std::optional<std::string>()> source);

// Whether a file system is mounted exactly at the path (one trailing '/' ignored). An empty mount
// point is a plain folder and is not one.
bool isMountPoint(const std::string& path, const std::vector<Mount>& table);
bool isMountPoint(const std::string& path);

// True for file systems that hold no user files (proc, sysfs, cgroup and the like).
bool isPseudoFileSystem(std::string_view fsType);
// Real mount points a folder picker offers, followed by the home folder.
std::vector<std::string> userMountPoints();

// The mount point whose tree holds the path (the longest matching mount point); "/" at worst.
std::string mountPointOf(const std::string& absolutePath);

struct FileSystemInfo {
  bool readOnly = false;
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;
};
// nullopt when nothing is attached at the path (statvfs fails).
std::optional<FileSystemInfo> fileSystemInfo(const std::string& path);

}  // namespace pf
