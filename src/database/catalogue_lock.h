#pragma once
// The one lock of the catalogue store: it guards the name index, its order, the descriptions, the
// directory table and every access to files.dat. The thread holding it may take it again.
//
// A long walk (a match over a million names on a worker) holds it in slices and hands it over at
// the end of each: the lock counts the threads waiting for it and how deep its holder holds it, so
// the walker knows whether someone waits and whether letting go once really frees it.

#include <atomic>
#include <mutex>
#include <thread>

namespace k5 {

class CatalogueMutex {
 public:
  void lock() {
    if (!mutex_.try_lock()) {
      waiting_.fetch_add(1, std::memory_order_relaxed);
      mutex_.lock();
      waiting_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (++depth_ == 1) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    if (++depth_ == 1) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  // Only for the holder: how many times it holds the lock.
  int depth() const { return depth_; }
  // Whether the calling thread holds the lock: one that does must not wait for another thread that
  // needs it.
  bool heldHere() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // Whether another thread is waiting for the lock now.
  bool contended() const { return waiting_.load(std::memory_order_relaxed) > 0; }

 private:
  std::recursive_mutex mutex_;
  std::atomic<int> waiting_{0};
  int depth_ = 0;  // written only by the holder
  std::atomic<std::thread::id> owner_{};
};

CatalogueMutex& catalogueMutex();
using CatalogueGuard = std::lock_guard<CatalogueMutex>;

}  // namespace k5
