/*
 * Prints the paths of one folder listing to standard output, one per line. listProcess first swaps
 * in a mount table that holds the given mount point, then connects to the database and makes the
 * medium current, and only after that builds the listing. It returns 1 when the connection or a
 * write fails, otherwise 0.
 */
#pragma once
// The listing side of media_bench, shared with media_list, the whole listing process it times.

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "database/database.h"
#include "database/directory.h"
#include "database/file_list.h"
#include "platform/os/files.h"
#include "platform/os/mounts.h"

namespace k5bench {

// The medium's mount point stands in the mount table; the rest of the table is the real one.
inline void fakeMount(const std::string& point) {
  std::string real = pf::readFile("/proc/self/mountinfo").value_or("");
  // The fields follow the kernel's mountinfo layout, where blanks separate fields and a lone "-"
  // ends the optional ones. The point goes in as it stands, so it must contain no blanks.
  std::string line = "999 1 8:99 / " + point + " rw,relatime - ext4 /dev/fake rw\n";
  // The lambda owns its copy of the text, so the source can still be called after this function
  // has returned.
  pf::setMountInfoSource([text = real + line] { return std::optional<std::string>(text); });
}

inline std::unique_ptr<k5::ZazDatabase> connectWithMedium(const std::string& dbFolder, const std::string& mountPoint) {
  k5::ConnectFailure failure;
  auto db = k5::ZazDatabase::connect(dbFolder, &failure);
  if (!db) {
    std::fprintf(stderr, "connect: %s %s\n", failure.title.c_str(), failure.text.c_str());
    return nullptr;
  }
  db->setWriteOnDestroy(false);
  // A negative index means the drive is unknown. A database that already has it keeps its own
  // entries, and mountPoint is not entered again.
  if (db->drives().findDriveIdx("STICK") < 0) {
    db->drives().addDrive("STICK", mountPoint, k5::kRemovableDrive);
    db->drives().addDrive("MEDIUM", "STICK", k5::kMedium);
  }
  db->drives().setCurrentMedium("STICK", "MEDIUM");
  return db;
}

inline int listProcess(const std::string& dbFolder, const std::string& mountPoint, const std::string& path) {
  fakeMount(mountPoint);
  auto db = connectWithMedium(dbFolder, mountPoint);
  if (!db) return 1;
  k5::ZazDirectory listing(path);
  k5::ZazFileList* list = listing.list();
  std::string out;
  for (int i = 0; i < list->count(); ++i) {
    out += list->pathView(i);
    out += '\n';
    // Paths are gathered and written once they pass 65536 bytes, which saves a system call per
    // path. The write after the loop sends the remainder.
    if (out.size() > (1 << 16)) {
      if (::write(1, out.data(), out.size()) < 0) return 1;
      out.clear();
    }
  }
  if (!out.empty() && ::write(1, out.data(), out.size()) < 0) return 1;
  return 0;
}

}  // namespace k5bench
