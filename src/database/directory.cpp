/*
 * Turns a folder request into full path names, read from the disk or, if the user agrees, taken
 * from the database's records. The constructor does the whole job: it normalizes the path, lets
 * checkMedium settle whether the wanted medium is in place, then reads, derives or stops with no
 * names. Both sources pass their names through add, which fills either the list or the plain
 * vector. The medium check has to come before the path is resolved, because the user may change
 * what is mounted while answering.
 */
#include "database/directory.h"

#include <cerrno>
#include <chrono>
#include <shared_mutex>
#include <thread>

#include "core/paths.h"
#include "core/status.h"
#include "database/database.h"
#include "database/file_list.h"
#include "database/media_signature.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/mounts.h"
#include "platform/os/prompts.h"

namespace k5 {

namespace {

// Length of the drive part with its colon, so "PHOTOS1:/cats" gives 8; 0 means the path has none.
std::size_t drivePartLength(std::string_view path) {
  if (!hasDrivePart(path)) return 0;
  return path.find(':') + 1;
}

// The status board belongs to the presentation thread; a worker's line is handed over.
void boardLine(std::string text) {
  if (pf::isPresentationThread()) {
    if (_forsoka) _forsoka->message(text);
    return;
  }
  // The text moves into the posted call, so it outlives the worker's frame; _forsoka is tested
  // when the call runs, not when it is posted.
  pf::post([text = std::move(text)] {
    if (_forsoka) _forsoka->message(text);
  });
}

}  // namespace

std::string ZazDirectory::normalFolder(std::string_view path) {
  if (path.empty()) path = ".";
  std::string head, rest;
  if (std::size_t n = drivePartLength(path)) {
    head = std::string(path.substr(0, n));
    rest = std::string(path.substr(n));
  } else if (path[0] == '/') {
    rest = std::string(path);
  } else {
    rest = pf::currentFolder() + "/" + std::string(path);
  }
  // The steps are views into rest, so rest must stay unchanged until the result has been put
  // together.
  std::vector<std::string_view> steps;
  std::string_view r(rest);
  std::size_t at = 0;
  // Empty steps are dropped, which takes care of doubled and trailing slashes: "/a//b/./../c/"
  // keeps a, removes b again at "..", and ends as "/a/c".
  while (at <= r.size()) {
    std::size_t end = r.find('/', at);
    if (end == std::string_view::npos) end = r.size();
    std::string_view step = r.substr(at, end - at);
    if (step == "..") {
      // At the root there is nothing to remove, so a surplus ".." has no effect.
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    at = end + 1;
  }
  std::string out = head;
  if (steps.empty()) return out + "/";
  for (std::string_view step : steps) {
    out += '/';
    out += step;
  }
  return out;
}

ZazDirectory::ZazDirectory(std::string_view request, int kind, bool intoList) : intoList_(intoList) {
  if (intoList_)
    list_ = std::make_unique<ZazFileList>();
  else
    names_.reserve(kNameStep);
  std::string folder = normalFolder(request);
  switch (checkMedium(folder)) {
    case Check::Derive: derive(folder); return;
    case Check::Nothing: return;
    case Check::List: break;
  }
  ResolvedPath where = resolvePath(folder, false);
  std::string resolvedPrefix = where.path.empty() || where.path.back() == '/' ? where.path : where.path + "/";
  // Names are shown in the form that was asked for: the folder itself when no device was involved,
  // else the resolved prefix turned back by unresolveName. Either way enumerate can append a bare
  // name to it.
  std::string shownPrefix = where.device.empty() ? (folder.back() == '/' ? folder : folder + "/")
                                                 : unresolveName(resolvedPrefix, where.device, where.target);
  enumerate(where.path, shownPrefix, kind);
}

ZazDirectory::~ZazDirectory() = default;

std::unique_ptr<ZazFileList> ZazDirectory::takeList() { return std::move(list_); }

void ZazDirectory::add(std::string_view path) {
  if (intoList_) {
    // After takeList the list is gone, and further names are dropped.
    if (list_) list_->add(path, 0);
    return;
  }
  // Room grows by a fixed step instead of a factor: a full 1024 asks for 2048, then 3072.
  if (names_.size() == names_.capacity()) names_.reserve(names_.capacity() + kNameStep);
  names_.emplace_back(path);
}

// Each pass of the loop looks at the drive table afresh and ends with List once the medium is both
// recorded in its device and mounted. A folder without a drive part, or whose entry is no medium,
// goes straight to List.
ZazDirectory::Check ZazDirectory::checkMedium(const std::string& folder) {
  std::size_t n = drivePartLength(folder);
  if (n == 0) return Check::List;
  const std::string drive = folder.substr(0, n);
  std::vector<pf::Mount> table;
  bool haveTable = false;
  bool asked = false;
  for (;;) {
    // A copy of the two entries, taken under the drive table's own lock; neither lock is held while
    // the user is asked, since answering may change the table or disconnect the database.
    std::optional<DriveRecord> medium, device;
    {
      std::shared_lock gate(databaseGate());
      ZazDatabase* db = connectedDatabase();
      // Without a database there is nothing to check, so the first pass just lists; once the user
      // has been asked, a database that has gone ends the request with no names.
      if (!db) return asked ? Check::Nothing : Check::List;
      medium = db->drives().findDrive(drive);
      if (!medium || medium->type != kMedium) return Check::List;
      // The medium is read by the drive its chain of targets ends at: an assign has no medium in it.
      device = db->drives().findEndRecord(drive);
      if (!device) return Check::List;
    }
    if (!haveTable) {
      table = pf::mounts();
      haveTable = true;
    }
    // Both tests are needed: the record may still name a medium that has been taken out, and a
    // mounted one may be a different medium.
    if (device->currentMedium == medium->name && pf::isMountPoint(device->target, table)) return Check::List;

    asked = true;
    pf::Answer insert = pf::ask(nullptr, "Media change requested.",
                                "Please insert media " + medium->name + " into drive " + medium->target + ":.",
                                pf::Buttons::OkCancel, pf::Severity::Question);
    if (insert != pf::Answer::Ok) {
      pf::Answer derive = pf::ask(nullptr, "Media not available.",
                                  "Would you like K5 to derive directory content from what it has seen there before?",
                                  pf::Buttons::YesNo, pf::Severity::Question);
      return derive == pf::Answer::Yes ? Check::Derive : Check::Nothing;
    }
    // A desktop mounts a medium a moment after it is put in.
    for (int waited = 0;; waited += kMountPollMs) {
      // The fresh table also serves the next pass, which does not read the mounts again. With 5000
      // and 100 ms this sleeps at most 50 times.
      table = pf::mounts();
      if (pf::isMountPoint(device->target, table) || waited >= kMountWaitMs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kMountPollMs));
    }
    std::optional<std::string> token = readMountedSignature(device->target, table);
    if (token) {
      std::shared_lock gate(databaseGate());
      // Fetched again because the database may have been disconnected or replaced during the
      // questions.
      ZazDatabase* db = connectedDatabase();
      if (!db) return Check::Nothing;
      // Recorded even when it is the wrong medium, as that is what the device now holds. It goes
      // to the end device, which the next pass compares with the wanted name.
      db->drives().setCurrentMedium(device->name, *token);
    }
    if (token && *token == medium->name) continue;
    if (token)
      pf::ask(nullptr, "Media incorrect.", "Media changed to " + *token + ".");
    else
      pf::ask(nullptr, "Media unlabeled.", "Media does not have a QZ signature.");
  }
}

void ZazDirectory::derive(const std::string& folder) {
  derived_ = true;
  // The directory table keeps folders with their last '/'.
  std::string tableForm = folder.back() == '/' ? folder : folder + "/";
  std::vector<std::pair<std::string, std::int32_t>> recorded;
  {
    std::shared_lock gate(databaseGate());
    ZazDatabase* db = connectedDatabase();
    if (!db) return;
    // The records are copied out under the gate; adding them to the result needs no lock.
    recorded = db->files().deriveContent(tableForm);
  }
  for (const auto& entry : recorded) add(entry.first);
}

void ZazDirectory::enumerate(const std::string& where, const std::string& shownPrefix, int kind) {
  const bool files = kind != kFolders, folders = kind != kFiles;
  // The count before this listing, so a failed read takes back its own additions and no others.
  const int before = intoList_ ? (list_ ? list_->count() : 0) : nameCount();
  std::string path = shownPrefix;
  if (folders) {
    add(shownPrefix + ".");
    add(shownPrefix + "..");
  }
  int broken = 0;
  bool read = pf::scanFolder(where, pf::FolderDetail::Types, [&](const pf::FolderEntry& e) {
    // Hidden entries are left out for all kinds; otherwise a folder passes only if folders are
    // wanted, and anything else only if files are.
    if (e.hidden || (e.folder ? !folders : !files)) return;
    // List files hold one path a line: a name with a line break in it cannot be kept.
    if (e.name.find_first_of("\n\r") != std::string::npos) {
      ++broken;
      return;
    }
    // One buffer serves all entries: it is cut back to the prefix and the next name is appended.
    path.resize(shownPrefix.size());
    path += e.name;
    add(path);
  }, &stamp_);
  if (!read) {
    // Taken at once, before another call can overwrite errno.
    readError_ = errno;
    // Nothing of an unreadable folder, not even its "." and "..".
    if (intoList_) {
      while (list_ && list_->count() > before) list_->remove(list_->count() - 1);
    } else {
      names_.resize(static_cast<std::size_t>(before));
    }
    return;
  }
  listed_ = true;
  if (broken)
    boardLine(std::to_string(broken) + (broken == 1 ? " name" : " names") + " with a line break left out of " + shownPrefix);
}

}  // namespace k5
