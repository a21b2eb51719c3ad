#include "core/ticker.h"

#include <algorithm>

#include "core/master.h"
#include "core/task_command_handler.h"
#include "platform/os/loop.h"

namespace k5 {

ZazTicker* _ticker = nullptr;

namespace {
std::int32_t ticks = 0;
}

ZazTicker::ZazTicker(Drive drive) {
  _ticker = this;
  if (drive == Drive::Timer) timer_ = std::make_unique<pf::Timer>(kIntervalMs, [this] { tick(); });
}

ZazTicker::~ZazTicker() {
  timer_.reset();
  if (_ticker == this) _ticker = nullptr;
}

void ZazTicker::registerMe(TickListener* listener, int /*period*/) {
  unregisterMe(listener);
  listeners_.push_front(Node{listener, 1, 1});
}

void ZazTicker::unregisterMe(TickListener* listener) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Node& n) { return n.listener == listener; });
  if (it != listeners_.end()) listeners_.erase(it);
}

bool ZazTicker::isRegistered(const TickListener* listener) const {
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Node& n) { return n.listener == listener; });
}

bool ZazTicker::isSecondTick(std::int32_t t) {
  return t == 64 || (t > 0 && t % 1024 == 0) || (t > 6400 && t % 256 == 0);
}

std::int32_t ZazTicker::tickCount() { return ticks; }
void ZazTicker::resetTickCountForTests(std::int32_t value) { ticks = value; }

void ZazTicker::tick() {
  ++ticks;
  if (ticks % 64 == 0) {
    _master_postEvent(kEventKeepAlive, std::make_unique<EventRecord>());
    if (isSecondTick(ticks) && _master) _master->doAction("secondTick");
  }
  // Listeners end themselves by posting their close, never from inside their tick; stepping past the
  // node before the call still keeps the walk safe if one removes itself.
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    Node& node = *it++;
    if (++node.counter >= node.period) {
      node.counter = 0;
      node.listener->onIntuitick();
    }
  }
}

}  // namespace k5
