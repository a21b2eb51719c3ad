#pragma once
// A scratch folder for the database fuzz targets: inputs become files there. It lives in memory
// (/dev/shm where there is one) and the targets' syncs do not wait for a disk, so an input costs
// what the code under test does, not a disk's latency; it is removed when the target ends.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/files.h"
#include "platform/os/random_access_file.h"

namespace k5fuzz {

inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    pf::setDiskSyncs(false);
    std::error_code ec;
    std::string parent = std::filesystem::is_directory("/dev/shm", ec) && pf::canCreateFileIn("/dev/shm") ? "/dev/shm" : pf::tempFolder();
    std::string pattern = parent + "/k5fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string(".");
    static std::string made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern;
  }();
  return folder;
}

// A plain write.
inline std::string putFile(const std::string& name, std::string_view bytes) {
  std::string path = scratchFolder() + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

}  // namespace k5fuzz
