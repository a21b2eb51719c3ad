#include "database/transfer_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/paths.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"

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

// Whether two files hold the same bytes (read side by side; false when either cannot be read).
bool sameBytes(const std::string& a, const std::string& b) {
  int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (same) {
    ssize_t n = ::read(fa, x.data(), x.size());
    ssize_t m = n > 0 ? ::read(fb, y.data(), static_cast<std::size_t>(n)) : ::read(fb, y.data(), 1);
    if (n < 0 || m != std::max<ssize_t>(n, 0) || (n > 0 && std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0)) {
      same = false;
      break;
    }
    if (n == 0) break;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

std::int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace

TransferWalk::TransferWalk(Action action, std::vector<transferer::Entry> lines)
    : action_(action), lines_(std::move(lines)) {}

namespace {

// A line checked and ready to be carried out, or already answered (done or staying) in out.
struct Prepared {
  WalkOutcome out;
  bool act = false;  // the file operation is still to do
  bool move = false;
  std::string from, to;
  std::int64_t bytes = 0;
};

std::string doneMessage(bool move, const std::string& source) {
  return std::string("File \"") + source + (move ? "\" moved in filesystem." : "\" copied in filesystem.");
}

Prepared prepare(const transferer::Entry& line) {
  Prepared p;
  WalkOutcome& out = p.out;
  out.id = line.id;
  bool move = line.kind == TransferKind::Move;
  if (!move && line.kind != TransferKind::Copy) {
    out.message = "\"" + transferer::lineText(line) + "\" is not performed; Skip removes it.";
    return p;
  }
  ResolvedPath source = resolvePath(line.source, true);
  ResolvedPath target = resolvePath(line.target, true);
  for (const ResolvedPath* r : {&source, &target}) {
    if (!r->inserted) {
      out.message = "\"" + transferer::lineText(line) + "\" waits: the medium of " + r->path + " is not in its drive.";
      return p;
    }
    if (r->path.empty() || r->path[0] != '/') {
      out.message = "\"" + transferer::lineText(line) + "\" stays: " + r->path + " is not a full path.";
      return p;
    }
  }
  struct stat src {}, dst {};
  bool sourceThere = lstat(source.path.c_str(), &src) == 0 && (!S_ISLNK(src.st_mode) || stat(source.path.c_str(), &src) == 0);
  bool targetThere = lstat(target.path.c_str(), &dst) == 0;
  // What a run that was killed after the file operation but before the queues were saved finished.
  if (move && !sourceThere && targetThere && S_ISREG(dst.st_mode)) {
    pf::removePartial(target.path);
    out.done = true;
    out.message = doneMessage(move, source.path);
    return p;
  }
  if (!move && sourceThere && targetThere && stat(target.path.c_str(), &dst) == 0 && S_ISREG(dst.st_mode) &&
      S_ISREG(src.st_mode) && sameFileState(src, dst)) {
    out.done = true;
    out.message = doneMessage(move, source.path);
    return p;
  }
  // A move across file systems killed after its copy got its name but before the source went: the
  // target is the source's whole copy (same size, time and bytes), and only the unlink is left.
  if (move && sourceThere && targetThere && S_ISREG(dst.st_mode) && S_ISREG(src.st_mode) && src.st_dev != dst.st_dev &&
      sameFileState(src, dst) && sameBytes(source.path, target.path)) {
    out.done = true;
    if (::unlink(source.path.c_str()) == 0)
      out.message = doneMessage(move, source.path);
    else
      out.message = "File \"" + source.path + "\" copied; the original stays (" + std::strerror(errno) + ").";
    return p;
  }
  p.act = true;
  p.move = move;
  p.from = source.path;
  p.to = target.path;
  p.bytes = sourceThere && S_ISREG(src.st_mode) ? static_cast<std::int64_t>(src.st_size) : 0;
  return p;
}

// The outcome of the file operation as the line reports it.
void finish(Prepared& p, const pf::FileOutcome& r, const transferer::Entry& line) {
  WalkOutcome& out = p.out;
  if (r.ok()) {
    out.done = true;
    out.bytes = p.bytes;
    out.message = doneMessage(p.move, p.from);
  } else if (r.result == pf::FileResult::CopiedSourceKept) {
    // The target is whole: the move is as good as done, but the user must hear of the second copy.
    out.done = true;
    out.bytes = p.bytes;
    out.message = "File \"" + p.from + "\" copied; the original stays (" + std::strerror(r.error) + ").";
  } else if (r.result == pf::FileResult::Failed && r.error == ENOENT && !pf::isFolder(folderPart(p.to))) {
    // Asked only now: a walk of thousands of lines into one folder need not look at it each time.
    out.message = "\"" + transferer::lineText(line) + "\" stays: the folder " + folderPart(p.to) + " does not exist.";
  } else {
    out.message = "\"" + transferer::lineText(line) + "\" failed: " + reason(r) + ".";
  }
}

// A batch of copies is committed once it holds this much, or has waited this long: one flush of the
// disk covers it, and the lines leave a batch at a time.
constexpr std::int64_t kBatchBytes = 256 << 20;
constexpr std::size_t kBatchFiles = 2000;
constexpr auto kBatchTime = std::chrono::milliseconds(200);
constexpr int kBatchesAhead = 3;

}  // namespace

WalkOutcome TransferWalk::performLine(const transferer::Entry& line) {
  Prepared p = prepare(line);
  if (!p.act) return p.out;
  finish(p, p.move ? pf::moveFile(p.from, p.to) : pf::copyFile(p.from, p.to), line);
  return p.out;
}

namespace {

// A line waiting for its outcome to be handed on: while copies before it in the list wait for their
// batch's flush, so that outcomes keep list order. A staged line takes its outcome from the commit.
struct Waiting {
  Prepared p;
  const transferer::Entry* line;
  bool staged;
};

struct Job {
  std::unique_ptr<pf::CopyBatch> batch;
  std::vector<Waiting> waiting;
  bool staged = false;  // the batch held files when handed over
};

// Commits the batches on a worker of its own while the walk copies the next one: the disk's flush
// and the copying overlap, and the bar keeps moving while a flush waits (on a shared disk it may
// wait for other programs' writes too). A few batches may wait for their flush while the next is
// filled, no more; lines that need no flush queue behind them without waiting.
class Committer {
 public:
  explicit Committer(std::function<void(const WalkOutcome&)> send) : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
    auto state = state_;
    threaded_ = pf::startThread("k5 batch commit", 0, [state] {
      std::unique_lock lock(state->mutex);
      for (;;) {
        state->wake.wait(lock, [&] { return !state->jobs.empty() || state->closing; });
        if (state->jobs.empty()) break;
        Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        commit(job, state->send);
        lock.lock();
        if (job.staged) --state->batches;
        --state->unsent;
        state->wake.notify_all();
      }
      state->ended = true;
      state->wake.notify_all();
    });
  }
  ~Committer() { close(); }

  // Hands the lines over; a batch to flush waits until the one before it is committed.
  void hand(Job job) {
    if (!threaded_) return commit(job, state_->send);
    job.staged = !job.batch->empty();
    std::unique_lock lock(state_->mutex);
    if (job.staged) state_->wake.wait(lock, [&] { return state_->batches < kBatchesAhead; });
    if (job.staged) ++state_->batches;
    ++state_->unsent;
    state_->jobs.push_back(std::move(job));
    state_->wake.notify_all();
  }
  // Whether lines handed over still wait for their outcomes to go on.
  bool busy() {
    std::lock_guard lock(state_->mutex);
    return state_->unsent > 0;
  }
  // Waits until every line handed over has gone on and the worker has ended.
  void close() {
    if (!threaded_) return;
    std::unique_lock lock(state_->mutex);
    state_->closing = true;
    state_->wake.notify_all();
    state_->wake.wait(lock, [&] { return state_->ended; });
    threaded_ = false;
  }

  static void commit(Job& job, const std::function<void(const WalkOutcome&)>& send) {
    std::vector<pf::FileOutcome> results = job.batch->commit();
    std::size_t next = 0;
    for (Waiting& w : job.waiting) {
      if (w.staged) {
        finish(w.p, results[next++], *w.line);
        w.p.out.bytes = 0;  // counted when the copy was staged
      }
      send(w.p.out);
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    int batches = 0;  // handed over with files to flush, not yet committed
    int unsent = 0;   // handed over, outcomes not yet gone on
    bool closing = false, ended = false;
    std::function<void(const WalkOutcome&)> send;
  };
  std::shared_ptr<State> state_;
  bool threaded_ = false;
};

}  // namespace

void TransferWalk::run(const std::atomic<bool>& stop, const std::function<void(const WalkOutcome&)>& sink) const {
  if (action_ == Action::Skip) {
    for (const transferer::Entry& line : lines_) {
      WalkOutcome out;
      out.id = line.id;
      out.done = true;
      sink(out);
    }
    return;
  }
  // The walk and the committer both hand outcomes on: one at a time.
  std::mutex sinkMutex;
  auto send = [&](const WalkOutcome& o) {
    std::lock_guard lock(sinkMutex);
    sink(o);
  };
  Committer committer(send);
  auto batch = std::make_unique<pf::CopyBatch>();
  std::vector<Waiting> waiting;
  auto batchStart = std::chrono::steady_clock::now();
  auto handOver = [&] {
    if (waiting.empty()) return;
    committer.hand(Job{std::move(batch), std::move(waiting), false});
    batch = std::make_unique<pf::CopyBatch>();
    waiting.clear();
  };
  for (const transferer::Entry& line : lines_) {
    if (stop.load()) break;
    Prepared p = prepare(line);
    bool staged = false;
    if (p.act) {
      if (batch->empty()) batchStart = std::chrono::steady_clock::now();
      pf::FileOutcome r = batch->add(p.from, p.to, p.move, &staged);
      if (!staged) finish(p, r, line);
    }
    if (staged) {
      // The bar moves as the bytes are copied, before the batch's flush.
      WalkOutcome progress;
      progress.bytes = p.bytes;
      send(progress);
    }
    // A line's outcome goes on at once unless lines before it still wait for a flush.
    if (!staged && waiting.empty() && !committer.busy()) {
      send(p.out);
      continue;
    }
    waiting.push_back(Waiting{std::move(p), &line, staged});
    // Lines that need no flush follow the batch before them at once; a batch goes when it is full.
    if (batch->empty() || batch->bytes() >= kBatchBytes || batch->count() >= kBatchFiles ||
        std::chrono::steady_clock::now() - batchStart >= kBatchTime)
      handOver();
  }
  // Stopped or at the end: what is copied already is named and reported.
  handOver();
  committer.close();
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
