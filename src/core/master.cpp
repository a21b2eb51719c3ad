#include "core/master.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "core/task_command_handler.h"
#include "platform/os/loop.h"

namespace k5 {

MasterWindow* _master = nullptr;

namespace {

std::atomic<std::uint64_t> nextBoardKey{1};

std::mutex queueSem;
std::mutex wakeOrderMutex;  // posters only
std::deque<detail::QueueEntry> queue;
std::uint64_t lastSequence = 0;

std::mutex wakerMutex;
EventWaker waker;

}  // namespace

EventRecord::EventRecord() : boardKey(nextBoardKey.fetch_add(1)) {}

void defaultEventWaker(std::uint64_t sequence) {
  pf::post([sequence] {
    if (_exec) _exec->eventArrived(sequence);
  });
}

void setEventWaker(EventWaker w) {
  std::lock_guard<std::mutex> lock(wakerMutex);
  waker = std::move(w);
}

int _master_postEvent(std::uint32_t id, std::unique_ptr<EventRecord> record) {
  if (!record) return 1;
  record->id = static_cast<std::int32_t>(id);
  EventWaker wake;
  {
    std::lock_guard<std::mutex> lock(wakerMutex);
    wake = waker ? waker : defaultEventWaker;
  }
  // Wake-ups go out in the queue's order (one that overtook another would make the earlier record
  // look lost), so posting and waking are one step for the posters. The queue's own lock is not held
  // across the wake-up: a worker is often preempted by the very thread it woke, and the presentation
  // thread, which takes the queue's lock first thing, would wait for the worker to run again.
  std::lock_guard<std::mutex> order(wakeOrderMutex);
  std::uint64_t sequence = 0;
  {
    std::lock_guard<std::mutex> lock(queueSem);
    sequence = ++lastSequence;
    queue.push_back({sequence, std::move(record)});
  }
  wake(sequence);
  return 1;
}

int _master_sendEvent(std::uint32_t id, std::unique_ptr<EventRecord> record) {
  if (!record) return 1;
  record->id = static_cast<std::int32_t>(id);
  int delivered = 0;
  EventRecord* raw = record.release();
  pf::send([raw, id, &delivered] {
    std::unique_ptr<EventRecord> owned(raw);
    if (!_exec) return;  // no handler (shut-down): the record cannot be delivered
    _exec->doTheCommand(static_cast<int>(id), std::move(owned));
    delivered = 1;
  });
  return delivered;
}

std::size_t pendingEventCount() {
  std::lock_guard<std::mutex> lock(queueSem);
  return queue.size();
}

void discardPendingEvents() {
  std::deque<detail::QueueEntry> dropped;
  {
    std::lock_guard<std::mutex> lock(queueSem);
    dropped.swap(queue);
  }
}

std::vector<detail::QueueEntry> detail::takeThrough(std::uint64_t sequence) {
  std::lock_guard<std::mutex> lock(queueSem);
  std::vector<QueueEntry> taken;
  auto it = std::find_if(queue.begin(), queue.end(), [&](const QueueEntry& e) { return e.sequence == sequence; });
  if (it == queue.end()) return taken;
  auto stop = it + 1;
  taken.reserve(static_cast<std::size_t>(stop - queue.begin()));
  for (auto p = queue.begin(); p != stop; ++p) taken.push_back(std::move(*p));
  queue.erase(queue.begin(), stop);
  return taken;
}

}  // namespace k5
