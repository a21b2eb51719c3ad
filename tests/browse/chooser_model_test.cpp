// The image chooser's logic with fake cells and a fake loader: layouts, which cell takes which path,
// what accept and reject hand on, Clear All, loads ahead, the memory budget and closing with the
// selective add window open.
#include "browse/chooser_model.h"

#include <gtest/gtest.h>

#include <map>

#include "image/image_keeper.h"

using namespace k5;

namespace {

constexpr int kCellW = 177, kCellH = 207;

struct FakeCell : ChooserCell {
  explicit FakeCell(std::vector<image_keeper*>& letGo) : letGo_(letGo) { placeholder.beQZ(false); }
  ~FakeCell() override { drop(); }
  void moveTo(int px, int py) override { x = px, y = py; }
  image_keeper* keeper() override { return shown ? shown : &placeholder; }
  void show(image_keeper* k) override {
    drop();
    shown = k;
  }
  void empty() override {
    if (shown) ++placeholders;
    drop();
  }
  void drop() {
    if (!shown) return;
    letGo_.push_back(shown);
    delete shown;
    shown = nullptr;
  }
  std::vector<image_keeper*>& letGo_;
  image_keeper placeholder;
  image_keeper* shown = nullptr;
  int x = -1, y = -1;
  int placeholders = 0;  // times an image gave way to the placeholder
};

struct FakeLoader;

struct FakeAdder : ChooserAdder {
  FakeAdder(FakeLoader& l) : loader(l) {}
  void bringForward() override;
  void close() override;
  FakeLoader& loader;
};

struct FakeLoader : ChooserLoader {
  std::unique_ptr<ChooserCell> makeCell(int) override { return std::make_unique<FakeCell>(letGoKeepers); }
  image_keeper* startLoad(const std::string& path) override {
    auto* k = new image_keeper;
    k->setFileName(path);
    k->beginBusy();
    started.push_back(path);
    loading[k] = path;
    return k;
  }
  void letGo(image_keeper* k) override {
    letGoKeepers.push_back(k);
    loading.erase(k);
    delete k;
  }
  void postAccepted(std::unique_ptr<AsyncLoadData> record) override { posted.push_back(std::move(record)); }
  void acceptFile(const std::string& path) override { accepted.push_back(path); }
  void rejectFile(const std::string& path) override { rejected.push_back(path); }
  void status(const std::string& text) override { statuses.push_back(text); }
  std::unique_ptr<ChooserAdder> openAdder() override {
    ++adders;
    return std::make_unique<FakeAdder>(*this);
  }

  ~FakeLoader() override {
    for (auto& r : posted) delete r->keeper;
  }

  std::vector<std::string> started, accepted, rejected, statuses;
  std::vector<std::unique_ptr<AsyncLoadData>> posted;
  std::vector<image_keeper*> letGoKeepers;
  std::map<image_keeper*, std::string> loading;
  ChooserModel* model = nullptr;
  int adders = 0, forwards = 0, closes = 0;
};

void FakeAdder::bringForward() { ++loader.forwards; }
void FakeAdder::close() {
  ++loader.closes;
  // The real window reports its closing to its owner, also when the owner closes it.
  loader.model->adderExiting(std::nullopt);
}

// Ends the load of a keeper as the load's done event would: w × h RGB with opacity.
void finishLoad(image_keeper* k, int w = 40, int h = 30, bool failed = false) {
  k->setWidth(w);
  k->setHeight(h);
  k->setDepth(24);
  k->setRaw24(std::make_shared<Bytes>(static_cast<std::size_t>(w * h * 3), 7));
  k->setAlpha8(std::make_shared<Bytes>(static_cast<std::size_t>(w * h), 255));
  k->setFileFormatName(failed ? "" : "JPEG");
  k->setFileSize(4321);
  k->setLoadFailed(failed);
  k->endBusy();
}

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    loader.model = &model;
    model.setMemoryBudget(std::size_t{1} << 40);
  }
  // A chooser of columns × rows cells.
  void fit(int columns, int rows) { model.layout(columns * (kCellW + 2), rows * (kCellH + 2)); }
  void addAll(std::vector<std::string> paths) { model.adderExiting(std::move(paths)); }
  void finishAll() {
    auto loading = loader.loading;
    loader.loading.clear();
    for (auto& [k, path] : loading) finishLoad(k);
    model.dispatchWork();
  }
  image_keeper* shown(int k) { return static_cast<FakeCell&>(model.cell(k)).shown; }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (int k = 0; k < model.cellCount(); ++k) out.push_back(model.cellPath(k));
    return out;
  }
  std::vector<std::string> queued() const { return {model.queue().begin(), model.queue().end()}; }

  FakeLoader loader;
  ChooserModel model{loader, kCellW, kCellH};
};

}  // namespace

TEST(ChooserLayout, FitsCentresCapsAndNeverGoesBelowOneCell) {
  struct Case {
    const char* what;
    int width, height;
    int columns, rows, marginX, marginY;
  };
  const Case cases[] = {
      {"the default client area", 728, 455, 4, 2, 6, 18},
      {"narrower than one pitch: one column half-way across", 90, 455, 1, 2, 45, 18},
      {"lower than one pitch", 728, 100, 4, 1, 6, 50},
      {"6000 x 3000: 33 x 14 would be 462 cells, capped to 7 rows", 6000, 3000, 33, 7, 46, 768},
      {"wider than 256 columns", 50000, 100, 256, 1, (50000 - 256 * 179) / 2, 50},
      {"exactly one cell", 179, 209, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChooserLayout l = chooserLayout(c.width, c.height, kCellW, kCellH);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.marginX, c.marginX);
    EXPECT_EQ(l.marginY, c.marginY);
    EXPECT_LE(l.cells(), ChooserLayout::kMaxCells);
  }
}

TEST_F(Chooser, CellsAreLaidOutRowByRowFromTheTopLeftAndSurviveALayout) {
  model.layout(728, 455);
  ASSERT_EQ(model.cellCount(), 8);
  auto& first = static_cast<FakeCell&>(model.cell(0));
  auto& last = static_cast<FakeCell&>(model.cell(7));
  EXPECT_EQ(first.x, 6);
  EXPECT_EQ(first.y, 18 + 209);  // row 0 is the top one
  EXPECT_EQ(last.x, 6 + 3 * 179);
  EXPECT_EQ(last.y, 18);
  ChooserCell* kept = &model.cell(0);
  model.layout(728 + 100, 455);  // no more columns fit: the cells only move
  EXPECT_EQ(&model.cell(0), kept);
  EXPECT_EQ(first.x, 56);
  EXPECT_TRUE(model.queue().empty());
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(model.isIdle(k));
}

TEST_F(Chooser, FivePathsInThreeCellsAcceptingCellOnePostsOneRecordAndItTakesTheFourth) {
  fit(3, 1);
  addAll({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"});
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}));
  EXPECT_EQ(queued(), (std::vector<std::string>{"/p/4.jpg", "/p/5.jpg"}));
  // The waiting ones load ahead, one per cell.
  EXPECT_EQ(loader.started, (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"}));
  EXPECT_EQ(model.prefetched(), 2);

  model.accept(1);  // still loading: the press does nothing
  EXPECT_TRUE(loader.posted.empty());
  finishAll();
  model.accept(1);
  // The cell goes from the accepted image straight to the next: no placeholder drawn in between.
  EXPECT_EQ(static_cast<FakeCell&>(model.cell(1)).placeholders, 0);
  ASSERT_EQ(loader.posted.size(), 1u);
  EXPECT_EQ(loader.posted[0]->name, "/p/2.jpg");
  EXPECT_EQ(loader.accepted, (std::vector<std::string>{"/p/2.jpg"}));
  EXPECT_EQ(model.cellPath(1), "/p/4.jpg");
  // The image loaded ahead is shown at once, and no load started for it again.
  EXPECT_FALSE(model.isBusy(1));
  EXPECT_EQ(loader.started.size(), 5u);
  EXPECT_EQ(queued(), (std::vector<std::string>{"/p/5.jpg"}));
  EXPECT_TRUE(loader.rejected.empty());

  // A window may ask for more loads ahead than it has cells.
  model.setMinimumAhead(4);
  addAll({"/p/6.jpg", "/p/7.jpg", "/p/8.jpg", "/p/9.jpg", "/p/10.jpg"});
  EXPECT_EQ(model.prefetched(), 4);
}

TEST_F(Chooser, RejectHandsThePathOnAndPressesOnIdleOrLoadingCellsDoNothing) {
  fit(2, 1);
  addAll({"/p/a.jpg", "/p/a.jpg", "/p/b.jpg"});  // the same path twice is shown twice
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p/a.jpg", "/p/a.jpg"}));
  finishAll();
  model.reject(0);
  EXPECT_EQ(loader.rejected, (std::vector<std::string>{"/p/a.jpg"}));
  EXPECT_TRUE(loader.posted.empty());
  EXPECT_EQ(model.cellPath(0), "/p/b.jpg");

  EXPECT_EQ(static_cast<FakeCell&>(model.cell(0)).placeholders, 0);
  model.reject(1);
  EXPECT_TRUE(model.isIdle(1));
  EXPECT_EQ(model.cellPath(1), "");
  // Nothing waits for it: the cell shows the placeholder again.
  EXPECT_EQ(static_cast<FakeCell&>(model.cell(1)).placeholders, 1);
  EXPECT_EQ(model.cell(1).keeper(), &static_cast<FakeCell&>(model.cell(1)).placeholder);
  const auto before = loader.rejected;
  struct Press {
    const char* what;
    int cell;
  };
  for (Press p : {Press{"an idle cell", 1}, Press{"a cell out of range", 7}, Press{"a negative index", -1}}) {
    SCOPED_TRACE(p.what);
    model.accept(p.cell);
    model.reject(p.cell);
    EXPECT_TRUE(loader.posted.empty());
    EXPECT_EQ(loader.rejected, before);
  }
}

TEST_F(Chooser, AFailedLoadIsNotCataloguedAndSaysSo) {
  fit(1, 1);
  addAll({"/p/broken.jpg", "/p/next.jpg"});
  finishLoad(shown(0), 256, 256, true);
  model.accept(0);
  EXPECT_TRUE(loader.posted.empty());
  EXPECT_TRUE(loader.accepted.empty());
  ASSERT_EQ(loader.statuses.size(), 1u);
  EXPECT_EQ(loader.statuses[0], "/p/broken.jpg accepted; not catalogued: the file holds no picture that could be read.");
  EXPECT_EQ(model.cellPath(0), "/p/next.jpg");
}

TEST_F(Chooser, TheAcceptedRecordSharesTheCopysPlanesAndCarriesItsFormatAndSize) {
  image_keeper shownImage;
  shownImage.setFileName("/pics/cat.jpg");
  finishLoad(&shownImage, 64, 48);
  shownImage.setFileSize(98765);
  auto* copy = new image_keeper;
  copy->clone(shownImage, true, true);
  std::unique_ptr<AsyncLoadData> r = acceptedRecord(copy);
  EXPECT_EQ(r->name, "/pics/cat.jpg");
  EXPECT_EQ(r->keeper, copy);
  EXPECT_EQ(r->raw24.get(), shownImage.raw24().get());  // shared, not duplicated
  EXPECT_EQ(r->alpha8.get(), shownImage.alpha8().get());
  EXPECT_FALSE(r->raw8);
  EXPECT_FALSE(r->raw48);
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 48);
  EXPECT_EQ(r->depth, 24);
  EXPECT_EQ(r->token, "JPEG");
  EXPECT_EQ(r->length, 98765);
  EXPECT_EQ(r->percent, 0);
  EXPECT_FALSE(r->sync);
  EXPECT_FALSE(r->asIcon);
  EXPECT_EQ(r->reduceToSide, 0);
  delete copy;
}

TEST_F(Chooser, ClearAllEmptiesCellsAndQueueAndDispatchesNothing) {
  fit(2, 1);
  addAll({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"});
  finishLoad(shown(0));
  const std::size_t started = loader.started.size();
  model.clearAll();
  EXPECT_TRUE(model.isIdle(0));
  EXPECT_TRUE(model.isIdle(1));  // a cell still loading is emptied as well
  EXPECT_TRUE(model.queue().empty());
  EXPECT_EQ(model.prefetched(), 0);
  EXPECT_EQ(loader.started.size(), started);
  EXPECT_TRUE(loader.posted.empty());
  EXPECT_TRUE(loader.rejected.empty());
  // Every keeper that was loading or shown was let go: cells 0 and 1 and the two loaded ahead.
  EXPECT_EQ(loader.letGoKeepers.size(), 4u);
  // A shrink now gives nothing back: the cleared paths are forgotten.
  fit(1, 1);
  EXPECT_TRUE(model.queue().empty());
  fit(2, 1);
  addAll({"/q/1.jpg"});
  EXPECT_EQ(model.cellPath(0), "/q/1.jpg");
}

TEST_F(Chooser, AShrinkGivesBackOnlyPathsOfLoadingOrShowingCellsAndAGrowTakesTheOldestFirst) {
  model.setPrefetch(false);
  fit(4, 1);
  addAll({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"});
  finishAll();
  model.reject(3);  // cell 3 now loads path 5
  model.accept(2);  // cell 2 is idle: its path was accepted and must not come back
  EXPECT_TRUE(model.isIdle(2));
  EXPECT_TRUE(model.isBusy(3));
  model.add("/p/6.jpg");
  model.add("/p/7.jpg");
  image_keeper* loading = shown(3);

  fit(2, 1);
  EXPECT_EQ(model.cellCount(), 2);
  EXPECT_EQ(queued(), (std::vector<std::string>{"/p/6.jpg", "/p/7.jpg", "/p/5.jpg"}));
  EXPECT_NE(std::find(loader.letGoKeepers.begin(), loader.letGoKeepers.end(), loading), loader.letGoKeepers.end());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg"}));  // kept cells keep their images

  fit(4, 1);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg", "/p/6.jpg", "/p/7.jpg"}));
  EXPECT_EQ(queued(), (std::vector<std::string>{"/p/5.jpg"}));
}

TEST_F(Chooser, PicturesOfCellsAndLoadsAheadStayWithinTheBudgetButOneImageAlwaysLoads) {
  const std::size_t image = 40 * 30 * 4;  // finishLoad's planes
  model.setMemoryBudget(image * 5 / 2);
  fit(4, 2);
  addAll({"/p/1", "/p/2", "/p/3", "/p/4", "/p/5", "/p/6", "/p/7", "/p/8", "/p/9", "/p/10"});
  // Nothing seen yet: a load may be a large picture, so one starts alone.
  EXPECT_EQ(loader.started.size(), 1u);
  finishAll();
  finishAll();
  EXPECT_EQ(loader.started.size(), 2u);
  EXPECT_LE(model.bytesHeld(), model.memoryBudget());
  EXPECT_TRUE(model.isIdle(2));  // idle cells wait past the budget
  model.accept(0);
  EXPECT_EQ(model.cellPath(0), "/p/3");
  finishAll();
  EXPECT_LE(model.bytesHeld(), model.memoryBudget());

  model.clearAll();
  model.setMemoryBudget(0);
  addAll({"/q/1", "/q/2"});
  EXPECT_EQ(model.cellPath(0), "/q/1");
  EXPECT_EQ(model.cellPath(1), "");
}

TEST_F(Chooser, AddFilesOpensOneAdderAndClosingTheChooserClosesItFirst) {
  auto* closing = new ChooserModel(loader, kCellW, kCellH);
  loader.model = closing;
  closing->layout(728, 455);
  closing->addFiles();
  closing->addFiles();  // brings the open one forward
  EXPECT_EQ(loader.adders, 1);
  EXPECT_EQ(loader.forwards, 1);
  EXPECT_TRUE(closing->hasAdder());
  closing->add("/p/waiting.jpg");
  // The adder reports back while it closes; the chooser must still be whole then.
  delete closing;
  EXPECT_EQ(loader.closes, 1);
  loader.model = &model;

  // OK hands the list over; the window is forgotten once it reports its closing, which follows.
  model.layout(728, 455);
  model.addFiles();
  model.adderExiting(std::vector<std::string>{"/p/x.jpg"});
  EXPECT_TRUE(model.hasAdder());
  model.adderExiting(std::nullopt);
  EXPECT_FALSE(model.hasAdder());
  EXPECT_EQ(model.cellPath(0), "/p/x.jpg");
  model.addFiles();
  EXPECT_EQ(loader.adders, 3);
}
