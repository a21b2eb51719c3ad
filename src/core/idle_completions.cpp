#include "core/idle_completions.h"

#include <deque>
#include <mutex>

#include "core/status.h"

namespace k5 {

namespace {

std::mutex queueLock;
std::deque<std::function<void()>> queue;
// A completion may touch the task count itself; the drain then does not start again inside it.
bool draining = false;

}  // namespace

void completeWhenIdle(std::function<void()> complete) {
  if (!complete) return;
  {
    std::lock_guard<std::mutex> lock(queueLock);
    queue.push_back(std::move(complete));
  }
  drainIdleCompletions();
}

void drainIdleCompletions() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> lock(queueLock);
      if (draining || queue.empty() || runningTasks() != 0) return;
      next = std::move(queue.front());
      queue.pop_front();
      draining = true;
    }
    next();
    std::lock_guard<std::mutex> lock(queueLock);
    draining = false;
  }
}

std::size_t queuedIdleCompletions() {
  std::lock_guard<std::mutex> lock(queueLock);
  return queue.size();
}

}  // namespace k5
