#pragma once
// The program's heartbeat: a 40 ms timer on the presentation thread.

#include <cstdint>
#include <list>
#include <memory>

namespace pf {
class Timer;
}

namespace k5 {

class TickListener {
 public:
  virtual ~TickListener() = default;
  virtual void onIntuitick() = 0;
};

class ZazTicker {
 public:
  static constexpr int kIntervalMs = 40;
  static constexpr int kTimerId = 2212;

  enum class Drive { Timer, Manual };
  // With Drive::Manual no timer runs; tests call tick() themselves.
  explicit ZazTicker(Drive drive = Drive::Timer);
  ~ZazTicker();
  ZazTicker(const ZazTicker&) = delete;
  ZazTicker& operator=(const ZazTicker&) = delete;

  // Listeners are called newest first on every tick. The period is kept for callers that name one
  // but every listener is called on every tick.
  void registerMe(TickListener* listener, int period = 1);
  void unregisterMe(TickListener* listener);
  bool isRegistered(const TickListener* listener) const;

  void tick();
  // The program-wide tick count: it goes on where an earlier ticker left it.
  static std::int32_t tickCount();
  static void resetTickCountForTests(std::int32_t value = 0);
  // Whether the tick with this number sends the main window "secondTick".
  static bool isSecondTick(std::int32_t tick);

 private:
  struct Node {
    TickListener* listener;
    int counter;
    int period;
  };
  std::list<Node> listeners_;  // newest first
  std::unique_ptr<pf::Timer> timer_;
};

extern ZazTicker* _ticker;

}  // namespace k5
