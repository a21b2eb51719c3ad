/*
 * Turns the bytes of info.dat into a DatabaseInfo and back; the parser takes input of any length,
 * and the builder leaves writing its bytes to the caller.
 */
#include "database/info_file.h"

#include <algorithm>
#include <cstring>

#include "database/record_bytes.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

std::string textField(std::string_view bytes, std::size_t at, std::size_t size) {
  // substr throws for a start past the end, so a field the input never reaches comes back empty
  // here.
  if (at >= bytes.size()) return {};
  std::string_view field = bytes.substr(at, std::min(size - 1, bytes.size() - at));
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

DatabaseInfo parseDatabaseInfo(std::string_view bytes) {
  DatabaseInfo info;
  info.description = textField(bytes, 4, DatabaseInfo::kDescriptionSize);
  info.iconPath = textField(bytes, 4 + DatabaseInfo::kDescriptionSize, DatabaseInfo::kIconPathSize);
  info.complete = bytes.size() >= DatabaseInfo::kSize;
  // A short input leaves the count 0; only complete tells that from a stored 0.
  if (info.complete) info.fileCount = get32(bytes, DatabaseInfo::kSize - 4);
  return info;
}

std::string databaseInfoBytes(std::string_view description, std::string_view iconPath, std::int32_t fileCount) {
  // The zero fill also ends each text: a 600-byte description is cut to 511 bytes, and byte 515
  // stays NUL.
  std::string out(DatabaseInfo::kSize, '\0');
  std::memcpy(out.data() + 4, description.data(), std::min(description.size(), DatabaseInfo::kDescriptionSize - 1));
  std::memcpy(out.data() + 4 + DatabaseInfo::kDescriptionSize, iconPath.data(),
              std::min(iconPath.size(), DatabaseInfo::kIconPathSize - 1));
  put32(out, DatabaseInfo::kSize - 4, fileCount);
  return out;
}

std::optional<DatabaseInfo> readDatabaseInfo(const std::string& path) {
  auto bytes = pf::readRegularFileHead(path, DatabaseInfo::kSize);
  if (!bytes) return std::nullopt;
  return parseDatabaseInfo(*bytes);
}

}  // namespace k5
