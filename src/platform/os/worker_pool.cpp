#include "platform/os/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace pf {

WorkerPool::WorkerPool(std::string name, int workers, std::size_t stackBytes) : name_(std::move(name)) {
  sem_init(&wake_, 0, 0);
  if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setstacksize(&attr, std::max(stackBytes, kMinThreadStack));
  for (int i = 0; i < workers; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, &WorkerPool::threadMain, this) != 0) break;
    threads_.push_back(static_cast<unsigned long>(thread));
  }
  pthread_attr_destroy(&attr);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::size_t i = 0; i < threads_.size(); ++i) sem_post(&wake_);
  for (unsigned long t : threads_) pthread_join(static_cast<pthread_t>(t), nullptr);
  // Without workers (none could start) the jobs are answered here.
  for (auto& [key, job] : queue_) job(true);
  for (Job& job : cancelled_) job(true);
  sem_destroy(&wake_);
}

void* WorkerPool::threadMain(void* self) {
  auto* pool = static_cast<WorkerPool*>(self);
  pthread_setname_np(pthread_self(), pool->name_.substr(0, 15).c_str());
  pool->run();
  return nullptr;
}

std::uint64_t WorkerPool::submit(long long priority, Job job) {
  std::uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket = nextTicket_++;
    Key key{-priority, ticket};
    queue_.emplace(key, std::move(job));
    byTicket_.emplace(ticket, key);
  }
  if (threads_.empty()) {
    // No worker could start: the job runs on the caller's thread rather than never.
    Job now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = byTicket_.find(ticket);
      now = std::move(queue_.at(it->second));
      queue_.erase(it->second);
      byTicket_.erase(it);
    }
    now(false);
    return ticket;
  }
  sem_post(&wake_);
  return ticket;
}

bool WorkerPool::cancel(std::uint64_t ticket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byTicket_.find(ticket);
    if (it == byTicket_.end()) return false;
    auto job = queue_.find(it->second);
    cancelled_.push_back(std::move(job->second));
    queue_.erase(job);
    byTicket_.erase(it);
  }
  // The count its submit posted stays with it: a worker answers it next.
  return true;
}

std::size_t WorkerPool::queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() + cancelled_.size();
}

void WorkerPool::run() {
  for (;;) {
    Job job;
    bool cancelled = false;
    while (sem_wait(&wake_) != 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!cancelled_.empty()) {
        job = std::move(cancelled_.front());
        cancelled_.pop_front();
        cancelled = true;
      } else if (!queue_.empty()) {
        auto first = queue_.begin();
        byTicket_.erase(first->first.second);
        job = std::move(first->second);
        queue_.erase(first);
        // Past the shut-down, what is left is only answered.
        cancelled = stopping_;
      } else if (stopping_) {
        return;
      } else {
        continue;
      }
    }
    job(cancelled);
  }
}

}  // namespace pf
