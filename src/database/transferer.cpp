#include "database/transferer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/options.h"
#include "core/paths.h"
#include "core/status.h"
#include "database/deleter.h"
#include "platform/os/files.h"
#include "platform/os/loop.h"
#include "platform/os/random_access_file.h"
#include "platform/os/threads.h"

namespace k5 {

transferer* _transferer = nullptr;

namespace {

constexpr const char* kNames[transferer::kQueues] = {"copy1.vfl", "copy2.vfl", "copy3.vfl", "move1.vfl", "move2.vfl",
                                                     "move3.vfl", "del1.vfl",  "accept1.vfl", "reject1.vfl"};

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string listBytes(const ZazFileList& list) {
  std::string bytes;
  for (int i = 0; i < list.count(); ++i) {
    bytes += list.pathView(i);
    bytes += '\n';
  }
  return bytes;
}

// Writes and flushes a whole file under its name (the name is a temporary of the save).
bool writeFlushed(const std::string& path, std::string_view bytes, int* err) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      ::close(fd);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  bool ok = fdatasync(fd) == 0;
  if (!ok) *err = errno;
  if (::close(fd) != 0 && ok) {
    *err = errno;
    ok = false;
  }
  return ok;
}

enum class FileState { Missing, Regular, Other };

FileState stateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FileState::Missing;
  return S_ISREG(st.st_mode) ? FileState::Regular : FileState::Other;
}

std::string transferDirectory() {
  if (_options) {
    if (auto dir = _options->get("transferDirectory")) return *dir;
  }
  return pf::homeFolder();
}

}  // namespace

const char* transferer::queueFileName(int queue) { return queue >= 0 && queue < kQueues ? kNames[queue] : ""; }

std::function<TransferWindowLink*(transferer&)>& transferer::windowMaker() {
  static std::function<TransferWindowLink*(transferer&)> maker;
  return maker;
}

transferer::transferer() : transferer(pf::currentFolder()) {}

transferer::transferer(std::string folder) : folder_(std::move(folder)) {
  for (auto& list : lists_) list = std::make_unique<ZazFileList>();
  recoverQueues(folder_);
  load();
  _transferer = this;
  doAction("loadRules");
}

transferer::~transferer() {
  // The window first: closing it stops its walk, and what the walk finished leaves the queues
  // before they are written.
  TransferWindowLink* window = window_;
  delete window;
  window_ = nullptr;
  if (_transferer == this) _transferer = nullptr;
  *alive_ = nullptr;
  std::string error;
  if (!saveNow(&error) && _forsoka) _forsoka->message("The batched actions could not be saved: " + error);
}

void transferer::recoverQueues(const std::string& folder) {
  std::string marker = inFolder(folder, kCommitMarker);
  bool committed = stateOf(marker) == FileState::Regular;
  for (const char* name : kNames) {
    std::string file = inFolder(folder, name);
    std::string fresh = file + ".new";
    if (stateOf(fresh) != FileState::Regular) continue;
    if (committed)
      ::rename(fresh.c_str(), file.c_str());
    else
      ::unlink(fresh.c_str());
  }
  if (committed) {
    pf::syncFolder(folder);
    ::unlink(marker.c_str());
  }
}

void transferer::load() {
  for (int q = 0; q < kQueues; ++q) {
    std::string file = inFolder(folder_, kNames[q]);
    FileState state = stateOf(file);
    if (state == FileState::Other) {
      loadMessages_.push_back("The queue file \"" + file + "\" is not a file; it was not read.");
      continue;
    }
    if (state == FileState::Missing) continue;
    lists_[q]->loadAs(file);
  }
  // A triple out of step cannot be paired safely: it is set aside whole, for the user to look at.
  for (int first : {int(CopySources), int(MoveSources)}) {
    int a = lists_[first]->count(), b = lists_[first + 1]->count(), c = lists_[first + 2]->count();
    if (a == b && b == c) continue;
    for (int q = first; q < first + 3; ++q) {
      std::string file = inFolder(folder_, kNames[q]);
      if (stateOf(file) == FileState::Regular) ::rename(file.c_str(), (file + ".bad").c_str());
      lists_[q]->clear();
    }
    loadMessages_.push_back(std::string("The queue files ") + kNames[first] + ", " + kNames[first + 1] + " and " +
                            kNames[first + 2] + " do not match; they were kept with the ending \".bad\".");
  }
  auto fill = [this](std::vector<std::uint64_t>& ids, int count) {
    ids.clear();
    for (int i = 0; i < count; ++i) ids.push_back(nextId_++);
  };
  fill(copyIds_, lists_[CopySources]->count());
  fill(moveIds_, lists_[MoveSources]->count());
  fill(deleteIds_, lists_[Deletions]->count());
  fill(acceptIds_, lists_[Accepts]->count());
  fill(rejectIds_, lists_[Rejects]->count());
  // What a killed copy left beside a queued target goes; the line will write it anew.
  for (int q : {int(CopyTargets), int(MoveTargets)})
    for (int i = 0; i < lists_[q]->count(); ++i) pf::removePartial(lists_[q]->path(i));
  if (_forsoka)
    for (const auto& m : loadMessages_) _forsoka->message(m);
}

const std::vector<std::uint64_t>& transferer::idsOf(TransferKind kind) const {
  switch (kind) {
    case TransferKind::Copy: return copyIds_;
    case TransferKind::Move: return moveIds_;
    case TransferKind::Delete: return deleteIds_;
    case TransferKind::Accept: return acceptIds_;
    case TransferKind::Reject: return rejectIds_;
  }
  return copyIds_;
}

std::vector<std::uint64_t>& transferer::idsOf(TransferKind kind) {
  return const_cast<std::vector<std::uint64_t>&>(std::as_const(*this).idsOf(kind));
}

std::string transferer::lineText(const Entry& e) {
  switch (e.kind) {
    case TransferKind::Copy: return "Copy " + e.source + " -> " + e.target;
    case TransferKind::Move: return "Move " + e.source + " -> " + e.target;
    case TransferKind::Delete: return "Delete " + e.source;
    case TransferKind::Accept: return "Accept " + e.source;
    case TransferKind::Reject: return "Reject " + e.source;
  }
  return {};
}

namespace {

// The kinds in the window's order, each with its first queue (a copy or move also has the two after it).
struct KindQueue {
  TransferKind kind;
  int first;
};
constexpr KindQueue kKinds[] = {{TransferKind::Accept, transferer::Accepts},
                                {TransferKind::Copy, transferer::CopySources},
                                {TransferKind::Delete, transferer::Deletions},
                                {TransferKind::Move, transferer::MoveSources},
                                {TransferKind::Reject, transferer::Rejects}};

transferer::Entry entryAt(const std::unique_ptr<ZazFileList>* lists, const KindQueue& k, int i, std::uint64_t id) {
  transferer::Entry e{k.kind, lists[k.first]->path(i), {}, {}, id};
  if (k.kind == TransferKind::Copy || k.kind == TransferKind::Move) {
    e.target = lists[k.first + 2]->path(i);
    e.transferDirectory = lists[k.first + 1]->path(i);
  }
  return e;
}

}  // namespace

std::vector<transferer::Entry> transferer::entries() const {
  std::vector<Entry> out;
  for (const KindQueue& k : kKinds) {
    const std::vector<std::uint64_t>& ids = idsOf(k.kind);
    for (std::size_t i = 0; i < ids.size(); ++i) out.push_back(entryAt(lists_, k, static_cast<int>(i), ids[i]));
  }
  return out;
}

std::optional<transferer::Entry> transferer::entry(std::uint64_t id) const {
  for (const KindQueue& k : kKinds) {
    const std::vector<std::uint64_t>& ids = idsOf(k.kind);
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at != ids.end()) return entryAt(lists_, k, static_cast<int>(at - ids.begin()), id);
  }
  return std::nullopt;
}

std::shared_ptr<const transferer::Queues> transferer::queues() const {
  auto q = std::make_shared<Queues>();
  for (int i = 0; i < kQueues; ++i) q->lists_[i] = lists_[i]->listCloned();
  for (const KindQueue& k : kKinds) q->ids_[static_cast<int>(k.kind)] = idsOf(k.kind);
  return q;
}

std::vector<transferer::Entry> transferer::Queues::entries(const std::vector<std::uint64_t>& wanted) const {
  struct At {
    const KindQueue* kind;
    int index;
  };
  std::unordered_map<std::uint64_t, At> where;
  for (const KindQueue& k : kKinds) {
    const std::vector<std::uint64_t>& ids = ids_[static_cast<int>(k.kind)];
    for (std::size_t i = 0; i < ids.size(); ++i) where.emplace(ids[i], At{&k, static_cast<int>(i)});
  }
  std::vector<Entry> out;
  out.reserve(wanted.size());
  for (std::uint64_t id : wanted) {
    auto it = where.find(id);
    if (it != where.end()) out.push_back(entryAt(lists_, *it->second.kind, it->second.index, id));
  }
  return out;
}

void transferer::add(TransferKind kind, const char* source, const char* destination) {
  if (!source || !destination || !*source || !*destination) return;
  // A line feed in a name would split its queue line in two and put the queues out of step.
  if (std::strpbrk(source, "\r\n") || std::strpbrk(destination, "\r\n")) {
    if (_forsoka) _forsoka->message(std::string("A name with a line break cannot be queued: ") + source);
    return;
  }
  doAction("openWindow");
  int first = kind == TransferKind::Move ? MoveSources : CopySources;
  std::string dir = transferDirectory();
  if (!lists_[first]->add(source)) return;
  if (!lists_[first + 1]->add(dir)) {
    lists_[first]->remove(lists_[first]->count() - 1);
    return;
  }
  if (!lists_[first + 2]->add(destination)) {
    lists_[first]->remove(lists_[first]->count() - 1);
    lists_[first + 1]->remove(lists_[first + 1]->count() - 1);
    return;
  }
  std::uint64_t id = nextId_++;
  idsOf(kind).push_back(id);
  if (window_) window_->addListItem(lineText(Entry{kind, source, destination, dir, id}), id);
  saveSoon();
}

void transferer::copyFile(const char* source, const char* destination) { add(TransferKind::Copy, source, destination); }

void transferer::moveFile(const char* source, const char* destination) { add(TransferKind::Move, source, destination); }

void transferer::rejectFile(const char* path) {
  if (_deleter) _deleter->add(path);
}

int transferer::doAction(const std::string& name) {
  if (name == "openWindow" && !window_) {
    auto& maker = windowMaker();
    TransferWindowLink* window = maker ? maker(*this) : nullptr;
    if (window) {
      window_ = window;
      for (const Entry& e : entries()) window_->addListItem(lineText(e), e.id);
    }
  }
  return 0;
}

void transferer::remove(const std::vector<std::uint64_t>& ids, bool save) {
  if (ids.empty()) return;
  // A walk removes its finished lines every frame from queues of thousands: the work is a pass over
  // the items, their paths staying where they are in the pool, not a copy of every path.
  std::vector<std::uint64_t> gone(ids);
  std::sort(gone.begin(), gone.end());
  auto prune = [&](std::vector<std::uint64_t>& idList, int first, int width) {
    // Ids are handed out rising and keep their order: the two sorted lists are merged, from the first
    // id that may go.
    auto from = std::lower_bound(idList.begin(), idList.end(), gone.front());
    std::size_t w = static_cast<std::size_t>(from - idList.begin());
    std::size_t g = 0;
    for (std::size_t i = w; i < idList.size(); ++i) {
      while (g < gone.size() && gone[g] < idList[i]) ++g;
      if (g < gone.size() && gone[g] == idList[i]) {
        for (int k = 0; k < width; ++k) lists_[first + k]->item(static_cast<int>(i)).setSelected(true);
        continue;
      }
      idList[w++] = idList[i];
    }
    std::size_t removed = idList.size() - w;
    if (removed == 0) return;
    idList.resize(w);
    // The queues' items carry no selection of their own: the mark serves only to remove them.
    for (int k = 0; k < width; ++k) lists_[first + k]->removeSelected();
    // The removed entries' paths are given back once they outnumber the ones still queued.
    dead_[first] += removed;
    if (dead_[first] <= w) return;
    dead_[first] = 0;
    for (int k = 0; k < width; ++k) {
      ZazFileList& list = *lists_[first + k];
      ZazFileList kept;
      for (int i = 0; i < list.count(); ++i) kept.add(list.pathView(i));
      list.become(kept);
    }
  };
  prune(copyIds_, CopySources, 3);
  prune(moveIds_, MoveSources, 3);
  prune(deleteIds_, Deletions, 1);
  prune(acceptIds_, Accepts, 1);
  prune(rejectIds_, Rejects, 1);
  if (save) saveSoon();
}

std::vector<std::string> transferer::snapshot() const {
  std::vector<std::string> bytes;
  for (const auto& list : lists_) bytes.push_back(listBytes(*list));
  return bytes;
}

bool transferer::saveQueues(const std::string& folder, const std::vector<std::string>& bytes, std::string* error,
                            std::vector<std::string>* onDisk) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    if (onDisk) onDisk->clear();
    return false;
  };
  if (bytes.size() != kQueues) return fail("queues", EINVAL);
  // Only the files whose lists changed are written (all of them when what is on disk is unknown).
  bool known = onDisk && onDisk->size() == kQueues;
  std::vector<int> changed;
  for (int q = 0; q < kQueues; ++q)
    if (!known || (*onDisk)[static_cast<std::size_t>(q)] != bytes[static_cast<std::size_t>(q)]) changed.push_back(q);
  if (changed.empty()) return true;
  auto dropFresh = [&] {
    for (int q : changed) ::unlink((inFolder(folder, kNames[q]) + ".new").c_str());
  };
  for (int q : changed) {
    int err = 0;
    std::string fresh = inFolder(folder, kNames[q]) + ".new";
    if (!writeFlushed(fresh, bytes[static_cast<std::size_t>(q)], &err)) {
      dropFresh();
      return fail(fresh, err);
    }
  }
  // One file alone is replaced by its rename; several need the marker, so that a kill between their
  // renames is finished at the next start. One flush of the folder makes the fresh files' names and
  // the marker's lasting together.
  std::string marker = inFolder(folder, kCommitMarker);
  bool several = changed.size() > 1;
  if (several) {
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    int err = errno;
    if (fd < 0 || ::write(fd, "9\n", 2) != 2) {
      if (fd >= 0) err = errno ? errno : EIO;
      if (fd >= 0) ::close(fd);
      ::unlink(marker.c_str());
      dropFresh();
      return fail(marker, err);
    }
    ::close(fd);
  }
  if (several && !pf::syncFolder(folder)) {
    int err = errno ? errno : EIO;
    ::unlink(marker.c_str());
    dropFresh();
    return fail(folder, err);
  }
  std::string firstFailure;
  int failErr = 0;
  for (int q : changed) {
    std::string file = inFolder(folder, kNames[q]);
    if (::rename((file + ".new").c_str(), file.c_str()) != 0 && firstFailure.empty()) {
      firstFailure = file;
      failErr = errno;
    }
  }
  if (!firstFailure.empty()) {
    // A folder in a queue file's place: the set cannot be completed; the marker would retry it for ever.
    dropFresh();
    ::unlink(marker.c_str());
    pf::syncFolder(folder);
    return fail(firstFailure, failErr);
  }
  // The renames last before the marker goes (its removal may be lost: a start then finds no fresh
  // files to rename).
  pf::syncFolder(folder);
  if (several) ::unlink(marker.c_str());
  if (onDisk) *onDisk = bytes;
  return true;
}

void transferer::saveSoon() {
  // Many changes in one turn of the event loop (a drop of many files, a frame of finished lines)
  // make one snapshot: it is taken when the loop comes back.
  if (savePosted_) return;
  savePosted_ = true;
  auto alive = alive_;
  if (!pf::post([alive] {
        if (*alive) (*alive)->handToSaver();
      }))
    handToSaver();
}

void transferer::handToSaver() {
  savePosted_ = false;
  auto saver = saver_;
  std::string folder = folder_;
  std::unique_lock lock(saver->mutex);
  saver->pending = snapshot();
  saver->hasPending = true;
  if (saver->writing) return;
  saver->writing = true;
  lock.unlock();
  bool started = pf::startThread("k5 queue saver", 0, [saver, folder] {
    std::unique_lock lock(saver->mutex);
    while (saver->hasPending) {
      std::vector<std::string> bytes = std::move(saver->pending);
      saver->hasPending = false;
      lock.unlock();
      std::string error;
      bool ok = saveQueues(folder, bytes, &error, &saver->onDisk);
      lock.lock();
      saver->lastError = ok ? std::string() : error;
    }
    saver->writing = false;
    saver->idle.notify_all();
  });
  if (!started) {
    lock.lock();
    saver->writing = false;
    lock.unlock();
    saveNow();
  }
}

bool transferer::saveNow(std::string* error) {
  auto saver = saver_;
  {
    std::unique_lock lock(saver->mutex);
    saver->idle.wait(lock, [&] { return !saver->writing; });
    saver->hasPending = false;
    saver->writing = true;
  }
  bool ok = saveQueues(folder_, snapshot(), error, &saver->onDisk);
  std::lock_guard lock(saver->mutex);
  saver->writing = false;
  saver->idle.notify_all();
  return ok;
}

void transfererWindowGone(TransferWindowLink* window) {
  if (_transferer && _transferer->transferWindow() == window) _transferer->setTransferWindow(nullptr);
}

}  // namespace k5
