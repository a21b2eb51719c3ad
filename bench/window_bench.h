// What the benchmarks of the program's windows share: the main window started as the program starts
// it, a 24-bit picture of noise in a keeper of its own, and waiting until the windows have taken
// every event and every task has ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/master.h"
#include "core/status.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/testing.h"
#include "shell/main_window_k5.h"

namespace bench {

inline void settle() {
  pf::test::pump([] { return k5::pendingEventCount() == 0 && k5::runningTasks() == 0; }, 10000);
  pf::test::pump(5);
}

// The ticker is driven by the benchmark, and the settings file is the benchmark's own.
inline k5::main_window_k5* startMainWindow(const char* settingsFile) {
  k5::main_window_k5::Startup startup;
  startup.tickerDrive = k5::ZazTicker::Drive::Manual;
  startup.settingsFile = settingsFile;
  auto* main = new k5::main_window_k5(startup);
  main->initializePart();
  main->show();
  pf::test::pump(20);
  return main;
}

inline k5::image_keeper* noisePicture24(int w, int h) {
  auto* k = new k5::image_keeper;
  k5::Planes p;
  p.raw24 = k5::newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < p.raw24->size(); ++i) (*p.raw24)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  k->putRaster(static_cast<k5::UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  k->clearTouched();
  return k;
}

}  // namespace bench
