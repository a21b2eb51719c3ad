// The main window's actions on a real image: the image model plugged into the shell.
#include <gtest/gtest.h>

#include "core/main_window_k5.h"
#include "core/options.h"
#include "image/image_keeper.h"
#include "image/shell_bridge.h"
#include "platform/os/files.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

struct KeeperCanvas : CanvasLink {
  KeeperLink link;
  std::string zoom;
  double factor = 1.0;
  int shown = 0;
  explicit KeeperCanvas(image_keeper* k) : link(k) {}
  ImageLink* imageKeeper() override { return &link; }
  void doAction(const std::string&) override {}
  void showImage(int) override { ++shown; }
  double zoomFactor() const override { return factor; }
  void setZoomLevel(const std::string& level) override { zoom = level; }
};

struct KeeperEditor : EditorLink {
  KeeperCanvas canvasLink;
  explicit KeeperEditor(image_keeper* k) : canvasLink(k) {}
  CanvasLink* canvas() override { return &canvasLink; }
  void doAction(const std::string&) override {}
  bool undoAvailable() const override { return false; }
};

class ImageBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    installImageServices();
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    pf::test::pump(30);
  }
  void TearDown() override {
    delete window;
    shellServices() = ShellServices{};
  }
  k5test::TempDir dir{true};
  main_window_k5* window = nullptr;
};

}  // namespace

TEST_F(ImageBridge, DepthOpacityAndZoomActionsChangeTheCurrentImage) {
  auto* keeper = new image_keeper;
  Planes p;
  p.raw24 = std::make_shared<Bytes>(Bytes{200, 200, 200, 10, 10, 10});
  p.alpha8 = std::make_shared<Bytes>(Bytes{255, 255});
  keeper->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 1, 0, 2, 1, p, true);
  KeeperEditor editor(keeper);
  window->setCurrentEditorWindow(&editor);

  window->doAction("48bit");
  EXPECT_TRUE(keeper->raw48());
  EXPECT_EQ(editor.canvasLink.shown, 1);
  window->doAction("1bit");
  ASSERT_TRUE(keeper->raw8());
  EXPECT_EQ(*keeper->raw8(), (Bytes{1, 0}));
  window->doAction("imageToAlpha");
  EXPECT_EQ(*keeper->alpha8(), (Bytes{255, 0}));
  window->doAction("zoomInX2");
  EXPECT_EQ(editor.canvasLink.zoom, "200%\n");

  window->removeCurrentEditorWindow(&editor);
  delete keeper;
}

TEST_F(ImageBridge, AFailedSaveComesUpAsAMessageBox) {
  auto* keeper = new image_keeper;
  Planes p;
  p.raw24 = std::make_shared<Bytes>(Bytes{1, 2, 3});
  keeper->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 0, 0, 1, 1, p, true);
  keeper->setFileName(dir.file("picture.xyz"));
  keeper->setFileFormatName("NOWRITER");
  {
    pf::test::Prompts prompts;
    prompts.message("Vorn Save Export", pf::Answer::Ok);
    keeper->doAction("saveSync");
    EXPECT_EQ(prompts.asked(), (std::vector<std::string>{"message: Vorn Save Export: File could not be saved."}));
  }
  EXPECT_FALSE(pf::fileExists(dir.file("picture.xyz")));
  EXPECT_FALSE(keeper->isBusy());
  delete keeper;
}
