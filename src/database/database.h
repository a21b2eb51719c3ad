#pragma once
// The connected image database: one folder of flat files, composed of its managers (folders, files,
// clients, attributes, drives) and its description file info.dat (776 bytes: a zero word, the
// description in 512 bytes, the thumbnail folder in 256 bytes, the number of name index entries).
//
// At most one database is connected at a time. It is the shell's DatabaseLink (_db), the image model's
// LoadCatalogue (_catalogue), and its drive manager is the paths' DriveTable (_driveTable). Workers
// use those under databaseGate() held shared; connecting and disconnecting swap them holding it
// exclusively.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/shell_links.h"
#include "database/bit_manager.h"
#include "database/client_manager.h"
#include "database/drive_manager.h"
#include "database/directory.h"
#include "database/file_manager.h"
#include "database/folder_lock.h"
#include "image/catalogue.h"

namespace k5 {

// The folder of the connected database (kept after a disconnect).
extern std::string loc;

// The file and directory managers of a database folder; the catalogue store installs its own maker.
struct CatalogueParts {
  std::unique_ptr<ZazDirectoryManager> directories;
  std::unique_ptr<ZazFileManager> files;
  std::vector<std::string> notes;  // what the connect mended, for the status board
};
using CatalogueMaker = std::function<std::optional<CatalogueParts>(const std::string& folder, std::string* error)>;
CatalogueMaker& catalogueMaker();

struct ConnectFailure {
  std::string title;
  std::string text;  // names the folder or the damaged file, and why
};

class ZazDatabase : public DatabaseLink, public LoadCatalogue {
 public:
  static constexpr std::size_t kInfoSize = 776;
  static constexpr std::size_t kDescriptionSize = 512;
  static constexpr std::size_t kIconPathSize = 256;

  // Connects the database in a folder: every file is read and checked first, and nothing is written
  // when one is damaged (nullptr, with the reason naming the file in *failure). A folder that another
  // connected database holds (in this program or another) is refused. The connected database is
  // published in the globals when publish is set.
  static std::unique_ptr<ZazDatabase> connect(const std::string& folder, ConnectFailure* failure, bool publish = true);
  ~ZazDatabase() override;
  ZazDatabase(const ZazDatabase&) = delete;
  ZazDatabase& operator=(const ZazDatabase&) = delete;

  // Writes every file: the catalogue's, the bit files, attrs.dat, drives.dat, info.dat. The names of
  // the files that could not be written.
  std::vector<std::string> flushData() override;
  long fileCount() const override;
  void setNumBits(long bits) override;
  void withdraw() override;

  // LoadCatalogue
  void addBytesRead(const std::string& name, std::int64_t length) override;
  void addBytesWrite(const std::string& name, std::int64_t length) override;
  std::optional<FileFacts> noteLoaded(const std::string& askedForName, bool countAccess) override;
  std::string iconFolder() override { return iconPath(); }
  std::int32_t addDirectory(const std::string& folder) override;
  std::int32_t findFileOI(const std::string& fileName) override;
  std::string fileDesc(std::int32_t objectId) override;
  void addFile(const ZazDiskFile& record) override;

  ZazFileManager& files() { return *files_; }
  ZazDirectoryManager& directories() { return *directories_; }
  ZazClientManager& clients() { return clients_; }
  ZazBitManager& bits() { return *bits_; }
  ZazDriveManager& drives() { return *drives_; }

  std::string description() const;
  void setDescription(const std::string& text);
  std::string iconPath() const;
  void setIconPath(const std::string& path);
  const std::string& folder() const { return folder_; }
  void setWriteOnDestroy(bool on) { writeFlag_ = on; }
  std::string infoBytes() const;
  // The status-board lines the connect posted, in order; of them, what the connect found damaged
  // or missing and mended.
  const std::vector<std::string>& connectLines() const { return connectLines_; }
  const std::vector<std::string>& connectNotes() const { return connectNotes_; }

  // Makes this the connected database in the globals; the destructor takes it out again.
  void publish();

 private:
  ZazDatabase() = default;
  void retract();

  // Declared first, so it is let go of last: after the destructor's flush.
  DatabaseFolderLock lock_;
  std::string folder_;
  std::unique_ptr<ZazDirectoryManager> directories_;
  std::unique_ptr<ZazFileManager> files_;
  ZazClientManager clients_;
  std::unique_ptr<ZazBitManager> bits_;
  std::unique_ptr<ZazDriveManager> drives_;
  mutable std::mutex textMutex_;  // the icon path is read by thumbnail workers
  std::string description_, iconPath_;
  bool writeFlag_ = true;
  std::vector<std::string> connectLines_;
  std::vector<std::string> connectNotes_;
};

// The connected database, or null.
ZazDatabase* connectedDatabase();

// Plugs the database into the shell: connecting from the settings, the deletion queue.
void installDatabaseServices();

}  // namespace k5
