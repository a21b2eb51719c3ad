#pragma once
// A main window with the options, welcome and product information windows plugged in, its ticker
// driven by hand, in a folder of its own (its settings file "options" lies there).

#include <gtest/gtest.h>

#include <string>

#include "core/options.h"
#include "core/shell_links.h"
#include "options/options_services.h"
#include "options/options_window.h"
#include "options/version_window.h"
#include "platform/os/files.h"
#include "platform/ui/testing.h"
#include "shell/main_window_k5.h"
#include "support/temp_dir.h"

namespace k5test {

class WithMainWindow : public ::testing::Test {
 protected:
  void start(const std::string& settings = {}) {
    if (!settings.empty()) {
      ASSERT_TRUE(pf::writeFileAtomic(dir.file("options"), settings));
    }
    k5::installOptionsWindows();
    k5::main_window_k5::Startup startup;
    startup.tickerDrive = k5::ZazTicker::Drive::Manual;
    window = new k5::main_window_k5(startup);
    window->setDestroyedCallback([this] { window = nullptr; });
    window->initializePart();
    window->show();
    pf::test::pump(30);
  }
  // What the program does at Quit: the window goes and writes the settings file.
  void stop() {
    delete k5::_optionsWindow;
    delete k5::iVersionWindow;
    delete window;
  }
  void TearDown() override {
    stop();
    k5::shellServices() = k5::ShellServices{};
  }
  std::string setting(const std::string& key) { return k5::_options ? k5::_options->get(key, "") : ""; }

  TempDir dir{true};
  k5::main_window_k5* window = nullptr;
};

}  // namespace k5test
