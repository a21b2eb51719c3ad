#pragma once
// info.dat, the database's description file: a zero word, the description (512 bytes), the thumbnail
// folder (256 bytes), both NUL-padded, and the number of name index entries (int32), 776 bytes in
// all. A text field ends at its size - 1 at the latest, whatever the bytes hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k5 {

struct DatabaseInfo {
  static constexpr std::size_t kSize = 776;
  static constexpr std::size_t kDescriptionSize = 512;
  static constexpr std::size_t kIconPathSize = 256;

  std::string description, iconPath;
  std::int32_t fileCount = 0;
  bool complete = false;  // all 776 bytes were there; a shorter file gives what it holds
};

DatabaseInfo parseDatabaseInfo(std::string_view bytes);
std::string databaseInfoBytes(std::string_view description, std::string_view iconPath, std::int32_t fileCount);
// Reads a regular file only (a FIFO or a device is refused without waiting), at most 776 bytes;
// nullopt when it cannot be read.
std::optional<DatabaseInfo> readDatabaseInfo(const std::string& path);

}  // namespace k5
