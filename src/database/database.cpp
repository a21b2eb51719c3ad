#include "database/database.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/paths.h"
#include "core/status.h"
#include "database/catalogue_store.h"
#include "database/info_file.h"
#include "database/record_bytes.h"
#include "platform/os/files.h"

namespace k5 {

std::string loc;

namespace {

ZazDatabase* g_published = nullptr;

std::string connectedIconFolder() { return g_published ? g_published->iconPath() : std::string(); }

// Temporary files of an interrupted write are ours when they are named ".NAME.XXXXXX" after one of
// the database's files.
bool isOurTempFile(std::string_view name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  std::string_view base = name.substr(1, name.size() - 8);
  return base == "info.dat" || base == "attrs.dat" || base == "drives.dat" || base == "forsoka.dat" || isBitFileName(base);
}

void removeLeftoverTempFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* d = readdir(dir))
    if (isOurTempFile(d->d_name)) stale.emplace_back(d->d_name);
  closedir(dir);
  for (const std::string& name : stale) ::unlink(fullName(folder, name).c_str());
}

void post(std::vector<std::string>& lines, const std::string& text) {
  lines.push_back(text);
  if (_forsoka) _forsoka->message(text);
}

}  // namespace

CatalogueMaker& catalogueMaker() {
  static CatalogueMaker maker = [](const std::string& folder, std::string* error) { return openCatalogueStore(folder, error); };
  return maker;
}

std::unique_ptr<ZazDatabase> ZazDatabase::connect(const std::string& folder, ConnectFailure* failure, bool publish) {
  auto fail = [&](const std::string& why, const char* title = "Vorn K5 Database") -> std::unique_ptr<ZazDatabase> {
    if (failure) *failure = ConnectFailure{title, why};
    return nullptr;
  };
  if (folder.empty()) return fail("No database folder is named.");
  if (folder.size() > 511) return fail("The database folder's name is longer than 511 characters.");
  std::unique_ptr<ZazDatabase> db(new ZazDatabase());
  db->folder_ = folder;

  // The folder is ours before anything in it is read: another program may be flushing it.
  std::string why;
  std::vector<std::string> notes;
  switch (db->lock_.acquire(folder, &why)) {
    case DatabaseFolderLock::Result::Locked:
      break;
    case DatabaseFolderLock::Result::InUse:
      return fail(folder + " is in use by another program.\nThe database stays unconnected.");
    case DatabaseFolderLock::Result::Failed:
      return fail("Could not access database directory.\n" + folder + ": " + why);
    case DatabaseFolderLock::Result::Unsupported:
      notes.push_back(folder + " cannot be locked (" + why + "): another program could connect it at the same time.");
      break;
  }

  // Everything is read and checked before anything is written.
  auto bits = ZazBitManager::load(folder, &why, &notes);
  const std::string refused = "The database could not be connected: a file is damaged.\n";
  if (!bits) return fail(refused + fullName(folder, why));
  auto drives = ZazDriveManager::load(folder, &why);
  if (!drives) return fail(refused + fullName(folder, why));
  std::string infoPath = fullName(folder, "info.dat");
  if (auto info = readDatabaseInfo(infoPath)) {
    db->description_ = info->description;
    db->iconPath_ = info->iconPath;
  } else if (pf::isFolder(infoPath)) {
    return fail(refused + infoPath + ": the file cannot be read.");
  }

  // The folder must take a file: a probe is written before the catalogue opens its files.
  // It needs no flush to disk: it only shows that the folder takes a file.
  std::string probe = fullName(folder, "forsoka.dat");
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    std::string reason = std::strerror(errno);
    return fail("Could not access database directory.\n" + folder + ": " + reason, "Vorn K5 Database");
  }
  ::close(fd);
  removeLeftoverTempFiles(folder);

  auto parts = catalogueMaker()(folder, &why);
  if (!parts || !parts->directories || !parts->files) return fail(why.empty() ? folder + ": the catalogue could not be opened." : why);
  db->directories_ = std::move(parts->directories);
  db->files_ = std::move(parts->files);
  db->bits_ = std::move(bits);
  db->drives_ = std::move(drives);
  loc = folder;

  post(db->connectLines_, db->directories_->statusLine());
  post(db->connectLines_, db->files_->statusLine());
  for (const std::string& note : parts->notes) post(db->connectLines_, note);
  post(db->connectLines_, db->clients_.statusLine());
  for (const std::string& note : notes) post(db->connectLines_, note);
  db->connectNotes_ = std::move(parts->notes);
  db->connectNotes_.insert(db->connectNotes_.end(), notes.begin(), notes.end());
  post(db->connectLines_, db->bits_->statusLine());
  post(db->connectLines_, db->drives_->statusLine());
  post(db->connectLines_, "DB::Database Manager Initialized. [FDi_C__BDr]");
  if (publish) db->publish();
  return db;
}

ZazDatabase::~ZazDatabase() {
  // Out of the globals first: a worker still using it finishes before the last flush, and none
  // starts after it.
  retract();
  if (writeFlag_ && files_) reportFlushFailures(flushData());
}

void ZazDatabase::withdraw() {
  retract();
  writeFlag_ = false;
}

void ZazDatabase::publish() {
  std::unique_lock gate(databaseGate());
  _db = this;
  _catalogue = this;
  _driveTable = drives_.get();
  _iconFolder = &connectedIconFolder;
  g_published = this;
}

void ZazDatabase::retract() {
  std::unique_lock gate(databaseGate());
  if (g_published != this) return;
  g_published = nullptr;
  if (_db == this) _db = nullptr;
  if (_catalogue == this) _catalogue = nullptr;
  if (_driveTable == drives_.get()) _driveTable = nullptr;
  _iconFolder = nullptr;
}

ZazDatabase* connectedDatabase() { return dynamic_cast<ZazDatabase*>(_db); }

std::vector<std::string> ZazDatabase::flushData() {
  // The catalogue's managers name their files in full; the others by their names in the folder.
  std::vector<std::string> failed = directories_->flushData();
  for (std::string& f : files_->flushData()) failed.push_back(std::move(f));
  std::vector<std::string> named = bits_->flushData(folder_, files_->indexEntries());
  if (!drives_->flushData(folder_)) named.push_back("drives.dat");
  if (!pf::writeFileAtomic(fullName(folder_, "info.dat"), infoBytes())) named.push_back("info.dat");
  for (const std::string& f : named) failed.push_back(fullName(folder_, f));
  return failed;
}

std::string ZazDatabase::infoBytes() const {
  std::int32_t count = files_ ? files_->indexEntries() : 0;
  std::lock_guard lock(textMutex_);
  return databaseInfoBytes(description_, iconPath_, count);
}

long ZazDatabase::fileCount() const { return files_->indexEntries(); }

void ZazDatabase::setNumBits(long bits) { bits_->setNumBits(bits); }

std::string ZazDatabase::description() const {
  std::lock_guard lock(textMutex_);
  return description_;
}

void ZazDatabase::setDescription(const std::string& text) {
  std::size_t end = std::min(text.find('\0'), text.size());
  if (end > kDescriptionSize - 1) {
    // Cut at a character: a UTF-8 sequence is never split.
    end = kDescriptionSize - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::lock_guard lock(textMutex_);
  description_ = text.substr(0, end);
}

std::string ZazDatabase::iconPath() const {
  std::lock_guard lock(textMutex_);
  return iconPath_;
}

void ZazDatabase::setIconPath(const std::string& path) {
  std::lock_guard lock(textMutex_);
  iconPath_ = path.substr(0, std::min(path.find('\0'), kIconPathSize - 1));
}

void ZazDatabase::addBytesRead(const std::string& name, std::int64_t length) {
  if (length > 0) drives_->addBytesRead(name, static_cast<std::uint64_t>(length));
}

void ZazDatabase::addBytesWrite(const std::string& name, std::int64_t length) {
  if (length > 0) drives_->addBytesWrite(name, static_cast<std::uint64_t>(length));
}

std::optional<LoadCatalogue::FileFacts> ZazDatabase::noteLoaded(const std::string& askedForName, bool countAccess) {
  std::int32_t oi = files_->findFileOI(fileName(askedForName));
  if (oi == 0) return std::nullopt;
  auto record = files_->findFile(oi);
  if (!record) return std::nullopt;
  if (countAccess) {
    record->setAccessCount(record->accessCount() + 1);
    record->setDirectoryId(directories_->addDirectory(filePath(askedForName)));
    files_->updateFileInfo(*record, false);
  }
  return FileFacts{record->width(), record->height()};
}

std::int32_t ZazDatabase::addDirectory(const std::string& folder) { return directories_->addDirectory(folder); }

std::int32_t ZazDatabase::findFileOI(const std::string& name) { return files_->findFileOI(name); }

std::string ZazDatabase::fileDesc(std::int32_t objectId) { return files_->fileDesc(objectId); }

// Thumbnail workers catalogue files: the bit sets (presentation thread only) catch up at the next
// flush, and until then an object past their count reads as the default.
void ZazDatabase::addFile(const ZazDiskFile& record) {
  ZazDiskFile copy = record;
  files_->addFile(copy);
}

}  // namespace k5
