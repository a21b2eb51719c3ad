// The main window's actions on a real image: the image model plugged into the shell.
#include <gtest/gtest.h>

#include "shell/main_window_k5.h"
#include "core/options.h"
#include "core/task_command_handler.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "image/perform_task.h"
#include "raster/records.h"
#include "image/shell_bridge.h"
#include "platform/os/files.h"
#include "platform/ui/testing.h"
#include "support/temp_dir.h"

using namespace k5;

namespace {

// A canvas link over a real image_keeper. setZoomLevel just records the string, so zoomFactor
// stays at 1.0 however often a test zooms, and showImage counts the redraws asked for.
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
    // As the program starts: every subsystem plugs in its handlers before the main window starts.
    installImageServices();
    installEngineServices();
    main_window_k5::Startup startup;
    startup.tickerDrive = ZazTicker::Drive::Manual;
    window = new main_window_k5(startup);
    window->initializePart();
    window->show();
    pf::test::pump(30);
  }
  // The handlers hang in the global shellServices(), so it is reset here; otherwise the next SetUp
  // would install on top of this test's set.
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
  // Two pixels side by side, one light and one dark. Both alpha bytes start at 255, so the 0 found
  // later can only come from imageToAlpha.
  p.raw24 = std::make_shared<Bytes>(Bytes{200, 200, 200, 10, 10, 10});
  p.alpha8 = std::make_shared<Bytes>(Bytes{255, 255});
  keeper->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 1, 0, 2, 1, p, true);
  KeeperEditor editor(keeper);
  window->setCurrentEditorWindow(&editor);

  window->doAction("48bit");
  EXPECT_TRUE(keeper->raw48());
  EXPECT_EQ(editor.canvasLink.shown, 1);
  // These steps build on each other. At 1 bit the light pixel (200) becomes 1 and the dark one
  // (10) becomes 0; imageToAlpha then turns 1 into 255 and leaves 0.
  window->doAction("1bit");
  ASSERT_TRUE(keeper->raw8());
  EXPECT_EQ(*keeper->raw8(), (Bytes{1, 0}));
  window->doAction("imageToAlpha");
  EXPECT_EQ(*keeper->alpha8(), (Bytes{255, 0}));
  window->doAction("zoomInX2");
  // The factor 1.0 doubled gives 200%, and the newline is part of the level string.
  EXPECT_EQ(editor.canvasLink.zoom, "200%\n");

  // The window must let go of the editor before the keeper is deleted and the editor leaves the
  // stack.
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
  // A failed save has to end the busy state as well, or the keeper would look as if it were still
  // saving.
  EXPECT_FALSE(keeper->isBusy());
  delete keeper;
}

TEST_F(ImageBridge, EveryEventHasTheOneHandlerTheProgramRuns) {
  // The main window started with every subsystem's handlers and none was refused as a second one.
  ASSERT_TRUE(_exec);
  for (int id : {5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5009, 5010, 5012, 5013, 5014, 5015, 5018, 5020, 5021,
                 5025, 5026, 5027, 5028, 5029, 5036, 5037, 5040, 5666}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(_exec->hasEventHandler(id));
    EXPECT_THROW(_exec->setEventHandler(id, [](std::unique_ptr<EventRecord>) {}), std::logic_error);
  }
  // A plug-in that installed its handlers twice would be refused too.
  EXPECT_THROW(shellServices().eventHandlers.front()(*_exec), std::logic_error);

  // 5004 and 5005 reach the image user.
  image_user user;
  auto task = std::make_unique<AsyncTaskData>();
  task->user = &user;
  task->percent = 40;
  EXPECT_EQ(_exec->doTheCommand(kEventTaskProgress, std::move(task)), 1);
  EXPECT_EQ(user.percent(), 40);
  auto own = std::make_unique<UserProgressEvent>();
  // This event sets no percent of its own, so the user must still show the 40 from the task
  // before.
  own->user = &user;
  EXPECT_EQ(_exec->doTheCommand(kEventUserProgress, std::move(own)), 1);
  EXPECT_EQ(user.percent(), 40);

  // 5018: the chooser's accepted image (its load record) is catalogued, and its cloned keeper goes.
  auto accepted = std::make_unique<AsyncLoadData>();
  accepted->name = dir.file("accepted.ppm");
  accepted->width = 300;
  accepted->height = 150;
  accepted->raw24 = std::make_shared<Bytes>(std::size_t{300} * 150 * 3, std::uint8_t{90});
  accepted->keeper = new image_keeper;
  // The record is moved into the command, so the test watches the keeper through this global. It
  // does not delete the keeper, because the handler does.
  _last_image_keeper = accepted->keeper;
  EXPECT_EQ(_exec->doTheCommand(kEventCatalogueAccepted, std::move(accepted)), 1);
  EXPECT_EQ(_last_image_keeper, nullptr) << "the cloned keeper was deleted";
}
