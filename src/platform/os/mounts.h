#pragma once
// The mount table: what stands in for drives.

#include <cstdint>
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
std::vector<Mount> mounts();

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
