#include "image/parallel_rows.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/threads.h"

namespace k5 {

int coreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

void parallelRows(int y1, int y2, int threads, int minRows, const std::function<void(int, int)>& body) {
  if (y2 < y1) return;
  int rows = y2 - y1 + 1;
  if (threads <= 0) threads = coreCount();
  threads = std::clamp(rows / std::max(minRows, 1), 1, threads);
  if (threads == 1) {
    body(y1, y2);
    return;
  }
  std::vector<std::pair<int, int>> bands;
  for (int i = 0; i < threads; ++i) {
    int first = y1 + static_cast<int>(static_cast<long long>(rows) * i / threads);
    int last = y1 + static_cast<int>(static_cast<long long>(rows) * (i + 1) / threads) - 1;
    bands.emplace_back(first, last);
  }
  // The helpers keep the shared state alive themselves: the last of them may still be leaving its
  // lock when this call has already returned.
  struct State {
    std::mutex mutex;
    std::condition_variable allDone;
    int remaining = 0;
  };
  auto state = std::make_shared<State>();
  state->remaining = static_cast<int>(bands.size()) - 1;
  std::vector<std::size_t> onThisThread;
  for (std::size_t i = 1; i < bands.size(); ++i) {
    auto band = bands[i];
    bool started = pf::startThread("rows", 0, [&body, state, band] {
      body(band.first, band.second);
      std::lock_guard<std::mutex> lock(state->mutex);
      if (--state->remaining == 0) state->allDone.notify_all();
    });
    if (!started) onThisThread.push_back(i);
  }
  // The calling thread takes the first band, and any band whose thread would not start.
  body(bands[0].first, bands[0].second);
  for (std::size_t i : onThisThread) body(bands[i].first, bands[i].second);
  std::unique_lock<std::mutex> lock(state->mutex);
  state->remaining -= static_cast<int>(onThisThread.size());
  state->allDone.wait(lock, [&] { return state->remaining == 0; });
}

}  // namespace k5
