#pragma once
// What loads and saves tell the connected image database. The database subsystem implements it; with
// no database connected `_catalogue` is null.

#include <cstdint>
#include <optional>
#include <string>

namespace k5 {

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
};

extern LoadCatalogue* _catalogue;

}  // namespace k5
