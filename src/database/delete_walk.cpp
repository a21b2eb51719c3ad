#include "database/delete_walk.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/paths.h"
#include "database/database.h"

namespace k5 {

namespace {

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

DeleteOutcome deleteListedFile(int row, const std::string& path) {
  DeleteOutcome out;
  out.row = row;
  out.path = path;
  ResolvedPath resolved = resolvePath(path, true);
  if (!resolved.inserted) {
    out.message = "\"" + path + "\" stays: its medium is not in its drive.";
    return out;
  }
  if (::unlink(resolved.path.c_str()) != 0) {
    out.message = "\"" + path + "\" could not be removed: " + std::strerror(errno) + ".";
    return out;
  }
  out.removed = true;
  out.message = "File \"" + path + "\" removed from filesystem.";
  return out;
}

void runDeleteWalk(const std::vector<std::pair<int, std::string>>& rows, const std::atomic<bool>& stop,
                   const std::function<void(const DeleteOutcome&)>& sink) {
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (stop.load()) return;
    sink(deleteListedFile(it->first, it->second));
  }
}

bool softDeleteRecord(const std::string& listedPath) {
  ZazDatabase* db = connectedDatabase();
  if (!db) return false;
  std::string name = fileName(listedPath);
  std::int32_t oi = db->files().findFileOI(name);
  if (oi == 0) return false;
  auto record = db->files().findFile(oi);
  if (!record) return false;
  auto folder = db->directories().findDirectory(record->directoryId());
  // The directory table keeps folders in the database's form ("NAME:/rest/"); so is the file's.
  std::string own = withSlash(filePath(databaseName(listedPath)));
  if (!folder || withSlash(*folder) != own) return false;
  db->files().removeFile(name);
  return true;
}

}  // namespace k5
