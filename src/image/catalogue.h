#pragma once
// What loads and saves tell the connected image database. The database subsystem implements it; with
// no database connected `_catalogue` is null.

#include <cstdint>
#include <optional>
#include <string>

namespace k5 {

// The fields of an image file's database record that cataloguing a thumbnail fills.
struct ZazDiskFile {
  std::int32_t objectId = 0;  // 0: not in the database yet
  std::int32_t directoryId = 0;
  std::string fileName;  // without its folder
  int width = 0, height = 0, bitsPerPixel = 0;
  int iconWidth = 0, iconHeight = 0;
  std::int64_t fileSize = 0;
  std::string formatName;
  std::string description;  // at most 128 characters
  std::int32_t sigRed = 0, sigGreen = 0, sigBlue = 0;
  std::int32_t accessCount = 0;
};

class LoadCatalogue {
 public:
  virtual ~LoadCatalogue() = default;
  virtual void addBytesRead(const std::string& name, std::int64_t length) = 0;
  virtual void addBytesWrite(const std::string& name, std::int64_t length) = 0;
  struct FileFacts {
    int width = 0, height = 0;
  };
  // The database's facts of a loaded image file, when it knows the file. With countAccess the file's
  // access count goes up and its folder is registered.
  virtual std::optional<FileFacts> noteLoaded(const std::string& askedForName, bool countAccess) = 0;
  // The folder the thumbnails are kept in.
  virtual std::string iconFolder() = 0;

  // What cataloguing a thumbnail asks of the database.
  // The id of a folder; an unknown folder is added.
  virtual std::int32_t addDirectory(const std::string& folder) = 0;
  // The object id of a file name (without folder), 0 when unknown.
  virtual std::int32_t findFileOI(const std::string& fileName) = 0;
  virtual std::string fileDesc(std::int32_t objectId) = 0;
  // Adds the record, or updates it when its object id is not 0.
  virtual void addFile(const ZazDiskFile& record) = 0;
};

extern LoadCatalogue* _catalogue;

}  // namespace k5
