#pragma once
// The main window with the image model, the engine, the display and the editor plugged in as the
// program plugs them, for the editor's window tests; and small pictures whose pixels say where they are.

#include <gtest/gtest.h>

#include <vector>

#include "core/library.h"
#include "shell/main_window_k5.h"
#include "core/task_command_handler.h"
#include "display/canvas/display_services.h"
#include "display/editor/editor_window.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/shell_bridge.h"
#include "image/windows/file_format_dialog.h"
#include "platform/ui/testing.h"

namespace k5::test {

// Pixel (x, y) of pictureKeeper's images: a colour of its own.
inline pf::Colour colourAt(int x, int y) {
  return {static_cast<unsigned char>(x * 7 + y), static_cast<unsigned char>(x + y * 5), static_cast<unsigned char>(x ^ y)};
}

// A w × h raw24 image of colourAt (with a half-opaque alpha8 when asked), not marked modified.
inline image_keeper* pictureKeeper(int w, int h, bool alpha = false) {
  auto* k = new image_keeper;
  Planes p;
  p.raw24 = newPlane8(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pf::Colour c = colourAt(x, y);
      std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      (*p.raw24)[i] = c.red, (*p.raw24)[i + 1] = c.green, (*p.raw24)[i + 2] = c.blue;
    }
  if (alpha) p.alpha8 = newPlane8(static_cast<std::size_t>(w) * h, 128);
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  k->clearTouched();
  return k;
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    installImageServices();
    installEngineServices();
    installSaveFormatDialog();
    installDisplayServices();
    installEditorServices();
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    main = new main_window_k5(startup);
    main->setDestroyedCallback([this] { main = nullptr; });
    main->initializePart();
    main->show();
    pf::test::pump(30);
  }
  void TearDown() override {
    settle();
    for (editor_window* e : editors()) delete e;
    settle();
    delete main;
    shellServices() = ShellServices{};
    _clearEditorSelectionsFor = nullptr;
    _newEditorCanvas = nullptr;
  }
  // Until every posted event is handled and no task runs.
  void settle() {
    pf::test::pump([] { return pendingEventCount() == 0 && runningTasks() == 0; });
    pf::test::pump(10);
  }
  std::vector<editor_window*> editors() {
    std::vector<editor_window*> out;
    if (_library)
      for (void* p : _library->items("editorWindow")) out.push_back(static_cast<editor_window*>(p));
    return out;
  }

  main_window_k5* main = nullptr;
};

}  // namespace k5::test
