#pragma once
// The main window with the operation windows plugged in as the program plugs them, and a settings
// file of the test's own (without one the store would fall back on the working folder's
// "options.dat").

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/master.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "display/canvas/display_services.h"
#include "display/canvas/image_view_canvas.h"
#include "display/editor/editor_window.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "operations/routines.h"
#include "opwindows/operations_window.h"
#include "platform/ui/testing.h"
#include "shell/main_window_k5.h"
#include "support/temp_dir.h"

namespace k5::test {

class OperationsWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    installImageServices();
    installEngineServices();
    installDisplayServices();
    installEditorServices();
    installOperationsWindow();
    std::FILE* f = std::fopen(dir.file("options").c_str(), "w");
    if (f) std::fclose(f);
    start();
  }
  void TearDown() override {
    stop();
    shellServices() = ShellServices{};
    _clearEditorSelectionsFor = nullptr;
    _newEditorCanvas = nullptr;
    // Tests that take a routine out put the whole table back.
    installOperationRoutines();
  }
  void start() {
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    startup.settingsFile = dir.file("options");
    main = new main_window_k5(startup);
    main->initializePart();
    main->show();
    pf::test::pump(30);
  }
  // Closes everything; the settings are written to the file and read again at the next start.
  void stop() {
    settle();
    for (ZazOperationsWindow* w : windows()) delete w;
    for (void* p : _library ? _library->items("editorWindow") : std::vector<void*>{}) delete static_cast<editor_window*>(p);
    settle();
    delete main;
    main = nullptr;
  }
  // Until every posted event is handled and no task runs.
  void settle() {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    pf::test::pump(10);
  }
  std::vector<ZazOperationsWindow*> windows() {
    std::vector<ZazOperationsWindow*> out;
    if (_library)
      for (void* p : _library->items("operationsWindow")) out.push_back(static_cast<ZazOperationsWindow*>(p));
    return out;
  }
  // As the menu opens it.
  ZazOperationsWindow* open(const std::string& key) {
    main->openDialog(key);
    pf::test::pump(10);
    auto all = windows();
    return all.empty() ? nullptr : all.front();
  }
  std::vector<std::string> board() const {
    std::vector<std::string> texts;
    if (_forsoka)
      for (auto& l : _forsoka->lines()) texts.push_back(l.text);
    return texts;
  }
  bool boardSays(const std::string& text) const {
    for (const std::string& t : board())
      if (t == text) return true;
    return false;
  }
  template <class T>
  T* controlOf(ZazOperationsWindow* w, int n) {
    return dynamic_cast<T*>(w->control(n));
  }

  k5test::TempDir dir;
  main_window_k5* main = nullptr;
};

}  // namespace k5::test
