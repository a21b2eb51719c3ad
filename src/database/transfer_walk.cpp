#include "database/transfer_walk.h"

#include <sys/stat.h>

#include <cstring>

#include "core/paths.h"
#include "platform/os/files.h"

namespace k5 {

namespace {

std::string folderPart(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool sameFileState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string reason(const pf::FileOutcome& r) {
  switch (r.result) {
    case pf::FileResult::SourceMissing: return "the file is not there";
    case pf::FileResult::TargetExists: return "the target exists already";
    default: return r.error ? std::strerror(r.error) : "it failed";
  }
}

std::int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace

TransferWalk::TransferWalk(Action action, std::vector<transferer::Entry> lines)
    : action_(action), lines_(std::move(lines)) {}

WalkOutcome TransferWalk::performLine(const transferer::Entry& line) {
  WalkOutcome out;
  out.id = line.id;
  bool move = line.kind == TransferKind::Move;
  if (!move && line.kind != TransferKind::Copy) {
    out.message = "\"" + transferer::lineText(line) + "\" is not performed; Skip removes it.";
    return out;
  }
  ResolvedPath source = resolvePath(line.source, true);
  ResolvedPath target = resolvePath(line.target, true);
  for (const ResolvedPath* p : {&source, &target}) {
    if (!p->inserted) {
      out.message = "\"" + transferer::lineText(line) + "\" waits: the medium of " + p->path + " is not in its drive.";
      return out;
    }
    if (p->path.empty() || p->path[0] != '/') {
      out.message = "\"" + transferer::lineText(line) + "\" stays: " + p->path + " is not a full path.";
      return out;
    }
  }
  std::string targetFolder = folderPart(target.path);
  if (!pf::isFolder(targetFolder)) {
    out.message = "\"" + transferer::lineText(line) + "\" stays: the folder " + targetFolder + " does not exist.";
    return out;
  }
  const char* doneText = move ? "File \"%s\" moved in filesystem." : "File \"%s\" copied in filesystem.";
  auto doneMessage = [&] {
    std::string text = doneText;
    text.replace(text.find("%s"), 2, source.path);
    return text;
  };
  struct stat src {}, dst {};
  bool sourceThere = lstat(source.path.c_str(), &src) == 0 && stat(source.path.c_str(), &src) == 0;
  bool targetThere = lstat(target.path.c_str(), &dst) == 0;
  // What a run that was killed after the file operation but before the queues were saved finished.
  if (move && !sourceThere && targetThere && S_ISREG(dst.st_mode)) {
    pf::removePartial(target.path);
    out.done = true;
    out.message = doneMessage();
    return out;
  }
  if (!move && sourceThere && targetThere && stat(target.path.c_str(), &dst) == 0 && S_ISREG(dst.st_mode) &&
      S_ISREG(src.st_mode) && sameFileState(src, dst)) {
    out.done = true;
    out.message = doneMessage();
    return out;
  }
  std::int64_t bytes = sourceThere && S_ISREG(src.st_mode) ? static_cast<std::int64_t>(src.st_size) : 0;
  pf::FileOutcome r = move ? pf::moveFile(source.path, target.path) : pf::copyFile(source.path, target.path);
  if (r.ok()) {
    out.done = true;
    out.bytes = bytes;
    out.message = doneMessage();
  } else if (r.result == pf::FileResult::CopiedSourceKept) {
    // The target is whole: the move is as good as done, but the user must hear of the second copy.
    out.done = true;
    out.bytes = bytes;
    out.message = "File \"" + source.path + "\" copied; the original stays (" + std::strerror(r.error) + ").";
  } else {
    out.message = "\"" + transferer::lineText(line) + "\" failed: " + reason(r) + ".";
  }
  return out;
}

void TransferWalk::run(const std::atomic<bool>& stop, const std::function<void(const WalkOutcome&)>& sink) const {
  for (const transferer::Entry& line : lines_) {
    if (action_ == Action::Skip) {
      WalkOutcome out;
      out.id = line.id;
      out.done = true;
      sink(out);
      continue;
    }
    if (stop.load()) return;
    sink(performLine(line));
  }
}

std::int64_t TransferWalk::totalBytes() const {
  if (action_ == Action::Skip) return 0;
  std::int64_t total = 0;
  for (const transferer::Entry& line : lines_)
    if (line.kind == TransferKind::Copy || line.kind == TransferKind::Move)
      total += sizeOf(resolvePath(line.source, false).path);
  return total;
}

}  // namespace k5
