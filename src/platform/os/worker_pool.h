#pragma once
// A fixed set of worker threads that run queued jobs, most urgent first. For work that comes in
// floods (a screen of thumbnails, a page of them after it), where a thread per job would start more
// threads than there are cores and run the jobs in no useful order.

#include <semaphore.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/threads.h"

namespace pf {

class WorkerPool {
 public:
  // A job learns whether it was cancelled before it started: it then only answers whoever waits.
  using Job = std::function<void(bool cancelled)>;

  // workers 0 means one per core. Every worker has at least kMinThreadStack of stack.
  explicit WorkerPool(std::string name, int workers = 0, std::size_t stackBytes = kMinThreadStack);
  // Jobs still queued run as cancelled; then the workers end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job: a higher priority runs first, equal priorities in the order queued. The ticket
  // (never 0) names the job to cancel.
  std::uint64_t submit(long long priority, Job job);
  // A job that has not started is answered next, as cancelled. False when it started already.
  bool cancel(std::uint64_t ticket);

  // Workers started: fewer than asked when the system refused some; with none, submit runs the job
  // on the caller's thread.
  int workers() const { return static_cast<int>(threads_.size()); }
  std::size_t queued() const;

 private:
  using Key = std::pair<long long, std::uint64_t>;  // (-priority, ticket)
  static void* threadMain(void* self);
  void run();

  std::string name_;
  mutable std::mutex mutex_;
  // One count for every job queued, and one for every worker at the end. A condition variable would
  // do, but its signal may wait for a woken worker that has not run yet: on a busy machine that
  // held the presentation thread for milliseconds whenever it queued a job. A post never waits.
  sem_t wake_;
  std::map<Key, Job> queue_;
  std::unordered_map<std::uint64_t, Key> byTicket_;
  std::deque<Job> cancelled_;
  std::uint64_t nextTicket_ = 1;
  bool stopping_ = false;
  std::vector<unsigned long> threads_;  // pthread_t
};

}  // namespace pf
