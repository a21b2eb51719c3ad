#pragma once
// A presentation thread for a headless tool: calls posted by workers (the wake-ups of their events)
// wait in a queue until the tool's main thread serves them, so loads and thumbnail writes run on
// their workers as they do in the program, without an application object. There are no timers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/loop.h"

namespace k5tools {

class ToolLoop : public pf::EventLoop {
 public:
  ToolLoop() : thread_(std::this_thread::get_id()) { pf::installEventLoop(this); }
  // Workers may still post after the tool is done with the loop; the loop stays installed and
  // alive until the process ends, so make it once (a static) and never destroy it early.
  ~ToolLoop() override = default;
  ToolLoop(const ToolLoop&) = delete;
  ToolLoop& operator=(const ToolLoop&) = delete;

  bool hasApplication() const override { return true; }
  bool isLoopThread() const override { return std::this_thread::get_id() == thread_; }
  bool post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
    wake_.notify_all();
    return true;
  }
  std::unique_ptr<pf::TimerHandle> startTimer(int, std::function<void()>) override { return nullptr; }

  // Serves posted calls until done() holds; done() is asked before each call and whenever the
  // queue runs dry (at least every 50 ms, for conditions that change without a post).
  void serveUntil(const std::function<bool()>& done) {
    for (;;) {
      if (done()) return;
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !queue_.empty(); })) continue;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
    }
  }

 private:
  std::thread::id thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace k5tools
