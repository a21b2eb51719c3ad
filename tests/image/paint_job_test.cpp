#include "image/paint_job.h"

#include <gtest/gtest.h>

#include "core/status.h"
#include "core/task_command_handler.h"
#include "engine_support.h"
#include "fakes.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "operations/routines.h"
#include "platform/testing.h"

using namespace k5;

namespace {

struct PaintCall {
  image_keeper* destination;
  int dx, dy;
  int coverageX, coverageY;
};

struct FakePainting : PaintingService {
  std::vector<PaintCall> calls;
  std::vector<int> resultReds;  // pixel (0, 0) of the operation's result as the paint saw it
  std::vector<std::pair<int, int>> rows;
  bool mask = false;
  void do_paint(PaintEditor*, image_keeper* result, int, int y1, int, int y2, image_keeper*, image_keeper*, int cx,
                int cy, image_keeper* dest, int dx, int dy, int) override {
    calls.push_back({dest, dx, dy, cx, cy});
    rows.push_back({y1, y2});
    if (result && result->raw24()) resultReds.push_back((*result->raw24())[0]);
  }
  bool maskOn() const override { return mask; }
};

struct FakeEditor : PaintEditor {
  image_keeper* floating = nullptr;
  std::vector<Layer> layers;
  k5test::FakeCanvas own;
  image_keeper* floatingSelection() override { return floating; }
  std::vector<Layer> floatingLayers() override { return layers; }
  CanvasObserver* canvas() override { return &own; }
};

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    _exec = &exec;
    registerOperationEventHandlers(exec);
    _painting = &painting;
    k5test::fill(target, 20, 30000, k5test::flat24(20, 30000, 1, 2, 3));
    target.registerMe(&canvas);
  }
  void TearDown() override {
    pf::test::pump([] { return pendingEventCount() == 0; });
    target.unregisterMe(&canvas);
    _painting = nullptr;
    _exec = nullptr;
  }
  // Posts a job for the rows y1..y2 and returns the bands its observers were given.
  std::vector<Raster> paintRows(int y1, int y2, PaintEditor* editor = nullptr) {
    canvas.received.clear();
    auto job = std::make_unique<PaintJob>();
    job->x1 = 2, job->x2 = 5, job->y1 = y1, job->y2 = y2;
    job->target = &target;
    job->editor = editor;
    job->coverage1 = std::make_unique<image_keeper>();
    perform_paint_async(std::move(job));
    EXPECT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
    EXPECT_EQ(runningTasks(), 0);
    return canvas.received;
  }

  TaskCommandHandler exec;
  FakePainting painting;
  image_keeper target;
  k5test::FakeCanvas canvas;
};

}  // namespace

TEST_F(Painting, EveryRowReachesTheObserversInBandsOfTheInclusiveRectangle) {
  struct Case {
    int y1, y2;
    std::vector<std::pair<int, int>> bands;
  } cases[] = {
      {7, 7, {{7, 7}}},                                // one row
      {0, 9998, {{0, 9998}}},                          // exactly one band
      {0, 9999, {{0, 9998}, {9999, 9999}}},            // the last row of a multiple of 9,999 rows
      {100, 25000, {{100, 10098}, {10099, 20097}, {20098, 25000}}},
      {5, 4, {}},                                      // nothing painted
  };
  for (const auto& c : cases) {
    std::vector<Raster> bands = paintRows(c.y1, c.y2);
    ASSERT_EQ(bands.size(), c.bands.size()) << c.y1 << ".." << c.y2;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].y1, c.bands[i].first);
      EXPECT_EQ(bands[i].y2, c.bands[i].second);
      EXPECT_EQ(bands[i].x1, 2);
      EXPECT_EQ(bands[i].x2, 5) << "the painted columns, not one more";
    }
  }
}

TEST_F(Painting, TheJobPaintsWhereTheEditorSays) {
  paintRows(1, 2);
  ASSERT_EQ(painting.calls.size(), 1u);
  EXPECT_EQ(painting.calls[0].destination, &target) << "no editor: the target";

  FakeEditor editor;
  image_keeper floating, layerA, layerB;
  k5test::fill(layerA, 4, 4, k5test::flat24(4, 4, 0, 0, 0));
  k5test::FakeUser layerUser;
  k5test::FakeCanvas layerCanvas;
  layerA.registerMe(&layerUser);
  layerA.registerMe(&layerCanvas);
  layerA.registerMe(&editor.own);
  editor.layers = {{&layerA, 3, 4, true}, {&layerB, 9, 9, false}};
  painting.calls.clear();
  paintRows(1, 2, &editor);
  ASSERT_EQ(painting.calls.size(), 1u);
  EXPECT_EQ(painting.calls[0].destination, &layerA) << "the active layer only";
  EXPECT_EQ(painting.calls[0].dx, 3);
  EXPECT_EQ(painting.calls[0].dy, 4);
  EXPECT_EQ(layerUser.received.size(), 1u);
  EXPECT_EQ(layerCanvas.received.size(), 1u);
  EXPECT_TRUE(editor.own.received.empty()) << "the editor's own canvas is not pushed to";

  painting.mask = true;
  painting.calls.clear();
  paintRows(1, 2, &editor);
  EXPECT_EQ(painting.calls.at(0).destination, &target) << "with the mask on: the target";

  editor.floating = &floating;
  painting.calls.clear();
  paintRows(1, 2, &editor);
  EXPECT_EQ(painting.calls.at(0).destination, &floating) << "a floating selection first";

  editor.floating = nullptr;
  painting.mask = false;
  editor.layers.clear();
  painting.calls.clear();
  paintRows(1, 2, &editor);
  EXPECT_EQ(painting.calls.at(0).destination, &target) << "no active layer: the target";
  for (auto* o : {static_cast<CanvasObserver*>(&layerCanvas), static_cast<CanvasObserver*>(&editor.own)})
    layerA.unregisterMe(o);
  layerA.unregisterMe(&layerUser);
}

void negateRows(OperationTask& t, const RoutineArgs&) {
  t.currentSource->only24();
  t.working->only24();
  const Bytes& in = *t.currentSource->raw24();
  Bytes& out = *t.working->mutableRaw24();
  for (int y = t.task.y1; y <= t.task.y2; ++y)
    for (int x = t.task.x1; x <= t.task.x2; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = static_cast<std::size_t>((y * t.task.width + x) * 3 + c);
        out[i] = static_cast<std::uint8_t>(255 - in[i]);
      }
}

TEST_F(Painting, AnArmedOperationRunsOnFreshCopiesAndItsResultIsThePaint) {
  installRoutine(RoutineId::negate, negateRows);
  image_keeper source;
  k5test::fill(source, 4, 4, k5test::flat24(4, 4, 10, 20, 30));
  ArmedOperation armed{&source, "Negate", ArgumentBlock()};
  for (int i = 0; i < 2; ++i) {
    auto job = std::make_unique<PaintJob>();
    job->x1 = 0, job->x2 = 3, job->y1 = 0, job->y2 = 3;
    job->target = &target;
    perform_paint_async(std::move(job), &armed);
    ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
  }
  EXPECT_EQ(painting.resultReds, (std::vector<int>{245, 245}));
  EXPECT_EQ(k5test::at24(source, 0, 0, 0), 10) << "the operation's own source stays";
  EXPECT_TRUE(source.users().empty());
  EXPECT_EQ(runningTasks(), 0);
  installOperationRoutines();
}

TEST_F(Painting, StartPaintMakesOneJobPerRectangleAndNoneForLiveStrokes) {
  auto cover = [] { return std::make_shared<image_keeper>(); };
  start_paint(3, 7, 2, 7, 5, 7, nullptr, &target, 0, 4, cover(), cover(), {2, 7}, nullptr);
  ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
  ASSERT_EQ(painting.rows.size(), 1u);
  EXPECT_EQ(painting.rows[0], (std::pair<int, int>{7, 7})) << "a one-row paint is one job";
  EXPECT_EQ(painting.calls[0].coverageX, 2) << "the coverage's origin travels with the job";
  EXPECT_EQ(painting.calls[0].coverageY, 7);
  EXPECT_TRUE(painting.resultReds.empty()) << "nothing armed: no result";
  std::weak_ptr<image_keeper> gone;
  {
    auto fill = cover();
    gone = fill;
    start_paint(3, 7, 2, 7, 5, 7, nullptr, &target, 1, kFreehandTool, fill, cover(), {2, 7}, nullptr);
  }
  EXPECT_TRUE(gone.expired()) << "a live stroke's coverage goes at once";
  start_paint(3, 7, 2, 7, 5, 7, nullptr, &target, 0, kCloneBrushTool, cover(), cover(), {2, 7}, nullptr);
  ASSERT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
  EXPECT_EQ(painting.rows.size(), 1u);
  EXPECT_EQ(runningTasks(), 0);
}
