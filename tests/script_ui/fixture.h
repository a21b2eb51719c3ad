/*
 * Builds a fresh main window for each test, with its settings in a temporary folder, and takes
 * everything down again in an order that lets script threads finish first. A test calls open for a
 * window, run to put a text in it and execute it, and then ended before it looks at results, as
 * the run goes on in a thread of its own.
 */
#pragma once
// A main window with a ticker driven by hand, and the script windows a test opens over it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/master.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "core/ticker.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_script_rows.h"
#include "display/editor/editor_window.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "platform/os/files.h"
#include "platform/testing.h"
#include "platform/ui/testing.h"
#include "script/keeper_rows.h"
#include "script/windows/script_error_window.h"
#include "script/windows/script_window.h"
#include "shell/main_window_k5.h"
#include "support/temp_dir.h"

namespace k5::test {

class ScriptWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    installImageServices();
    installEngineServices();
    installDisplayServices();
    installEditorServices();
    installImageKeeperRows();
    installEditorWindowRows();
    installScriptWindow();
    // The remembered name is shared by all script windows and would carry over from the test
    // before.
    ZazScriptWindow::rememberedFileName().clear();
    std::FILE* f = std::fopen(dir.file("options").c_str(), "w");
    if (f) std::fclose(f);
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    startup.settingsFile = dir.file("options");
    main = new main_window_k5(startup);
    main->initializePart();
    main->show();
    pf::test::pump(20);
  }
  void TearDown() override {
    // The conditional yields a vector of its own, so deleting windows cannot change the list being
    // walked.
    for (void* w : _library ? _library->items("scriptWindow") : std::vector<void*>{})
      delete static_cast<ZazScriptWindow*>(w);
    // The threads of stopped runs end at their next check.
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    // Editors go after the runs have ended, since a running script can still open one.
    for (void* p : _library ? _library->items("editorWindow") : std::vector<void*>{})
      delete static_cast<editor_window*>(p);
    pf::test::pump(10);
    delete main;
    main = nullptr;
    // Both settings outlive the fixture, so whatever a test put there is reset for the next one.
    shellServices() = ShellServices{};
    ZazScriptWindow::setThreadStarter(nullptr);
  }

  ZazScriptWindow& open() {
    _master->doAction("scriptWindow");
    auto* w = static_cast<ZazScriptWindow*>(_library->itemByClass("scriptWindow"));
    EXPECT_NE(w, nullptr);
    return *w;
  }
  void run(ZazScriptWindow& w, const std::string& text) {
    w.editArea().setText(text);
    w.doAction("execute");
  }
  // Waits for the window's run to end and its thread to let go of the program.
  bool ended(ZazScriptWindow& w, int ms = 20000) {
    // A finished run may still have a thread that holds the program, hence both conditions. The
    // result is false when the time runs out first.
    return pf::test::pump([&] { return !w.isRunning() && !w.lastProgramAlive(); }, ms);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) _ticker->tick();
  }

  k5test::TempDir dir;
  main_window_k5* main = nullptr;
};

}  // namespace k5::test
