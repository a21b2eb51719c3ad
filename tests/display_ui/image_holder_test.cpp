// The image holder window: its grid, its pool of images from removed cells, its record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/library.h"
#include "core/options.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "display/viewers/image_holder.h"
#include "image/image_keeper.h"
#include "platform/os/files.h"
#include "platform/ui/testing.h"
#include "support/test_keepers.h"

using namespace k5;

namespace {

struct Holder : ::testing::Test {
  void SetUp() override {
    _options = &options;
    _forsoka = &board;
    _library = &registry;
  }
  void TearDown() override {
    window.reset();
    _options = nullptr;
    _forsoka = nullptr;
    _library = nullptr;
  }
  ZazImageHolderWindow& open() {
    window = std::make_unique<ZazImageHolderWindow>(ZazImageHolderWindow::defaultId(), nullptr,
                                                    ZazImageHolderWindow::defaultFramingSpec(),
                                                    ZazImageHolderWindow::defaultTitle());
    window->initializePart();
    window->show();
    pf::test::pump(20);
    return *window;
  }
  // Gives the holder's canvas the client size.
  void clientSize(ZazImageHolderWindow& w, int width, int height) {
    pf::Rect at = w.rect();
    w.setRect(w.frameRectFor({at.x, at.y, width, height}));
    pf::test::pump(20);
  }
  ZazOptions options;
  forsoka board;
  library registry;
  std::unique_ptr<ZazImageHolderWindow> window;
};

image_keeper* picture(int seed) { return test::numberedKeeper(4, 3, {.raw24 = true}, seed).release(); }

}  // namespace

TEST_F(Holder, TheDefaultWindowAndItsCells) {
  ZazImageHolderWindow& w = open();
  EXPECT_EQ(w.id(), 11200);
  EXPECT_EQ(w.title(), "Vorn K5 Image Holder");
  EXPECT_EQ(w.rect().size(), (pf::Size{228, 250}));
  EXPECT_EQ(w.canvas().id(), 32776);
  EXPECT_EQ(registry.itemByClass("imageHolderWindow"), &w);
  clientSize(w, 300, 200);
  ASSERT_EQ(w.canvas().size(), (pf::Size{300, 200}));
  EXPECT_EQ(w.canvas().cellCount(), 8);
  image_view_canvas* topLeft = w.canvas().cell(0);
  EXPECT_EQ(topLeft->position(), (pf::Point{8, 102}));
  EXPECT_EQ(topLeft->homePosition(), (pf::Point{8, 102}));
  EXPECT_EQ(topLeft->size(), (pf::Size{70, 70}));
  EXPECT_TRUE(topLeft->is7070());
  EXPECT_TRUE(topLeft->isVisible());
  EXPECT_EQ(w.canvas().cell(7)->position(), (pf::Point{8 + 3 * 72, 30}));
  EXPECT_EQ(w.canvas().surface().pixel(2, 2), (pf::Colour{66, 66, 66}));
  pf::test::snapshot(w, pf::currentFolder() + "/image_holder.png");
}

TEST_F(Holder, TheMainWindowsActionOpensOneThatGoesWhenClosed) {
  installImageHolder();
  auto open = shellServices().windows["imageHolder"];
  shellServices() = ShellServices{};
  ASSERT_TRUE(open);
  open({ZazImageHolderWindow::defaultId(), nullptr});
  open({ZazImageHolderWindow::defaultId(), nullptr});  // several may be open
  pf::test::pump(20);
  std::vector<void*> holders = registry.items("imageHolderWindow");
  ASSERT_EQ(holders.size(), 2u);
  auto* w = static_cast<ZazImageHolderWindow*>(holders.front());
  EXPECT_EQ(w->id(), 11200);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Vorn K5 Image Holder");
  for (void* p : holders) {
    bool gone = false;
    auto* h = static_cast<ZazImageHolderWindow*>(p);
    h->setDestroyedCallback([&gone] { gone = true; });
    h->close();
    EXPECT_TRUE(pf::test::pump([&gone] { return gone; }));
  }
  EXPECT_TRUE(registry.items("imageHolderWindow").empty());
}

TEST_F(Holder, ShrinkingPoolsTheImagesAndGrowingGivesThemBackOldestFirst) {
  ZazImageHolderWindow& w = open();
  clientSize(w, 300, 200);
  ASSERT_EQ(w.canvas().cellCount(), 8);
  image_keeper* held[8] = {};
  for (int i : {0, 1, 3, 5, 7}) {
    held[i] = picture(i);
    w.canvas().cell(i)->setImageKeeper(held[i], 0);
  }
  clientSize(w, 150, 80);
  ASSERT_EQ(w.canvas().cellCount(), 2);
  EXPECT_EQ(w.canvas().keeperPool(), (std::vector<image_keeper*>{held[3], held[5], held[7]}));
  clientSize(w, 300, 200);
  ASSERT_EQ(w.canvas().cellCount(), 8);
  EXPECT_TRUE(w.canvas().keeperPool().empty());
  EXPECT_EQ(w.canvas().cell(0)->boundKeeper(), held[0]);
  EXPECT_EQ(w.canvas().cell(1)->boundKeeper(), held[1]);
  EXPECT_EQ(w.canvas().cell(2)->boundKeeper(), held[3]);
  EXPECT_EQ(w.canvas().cell(3)->boundKeeper(), held[5]);
  EXPECT_EQ(w.canvas().cell(4)->boundKeeper(), held[7]);
  for (int i : {5, 6, 7}) EXPECT_TRUE(w.canvas().cell(i)->boundKeeper()->isQZ()) << i;
  for (int i : {0, 1, 3, 5, 7}) EXPECT_EQ(held[i]->numberOfUsers(), 1) << "only the cell holds it";
}

TEST_F(Holder, APooledImageThatAnEditorShowsOutlivesTheHolder) {
  ZazImageHolderWindow& w = open();
  clientSize(w, 300, 200);
  image_keeper* k = picture(1);
  w.canvas().cell(0)->setImageKeeper(picture(0), 0);
  w.canvas().cell(7)->setImageKeeper(k, 0);
  k->otherUsersPlusPlus();  // the editor's hold
  clientSize(w, 72, 72);
  ASSERT_EQ(w.canvas().keeperPool().size(), 1u);
  window.reset();
  EXPECT_EQ(k->numberOfUsers(), 1);
  EXPECT_EQ(k->width(), 4);
  k->otherUsersMinusMinus();
  delete k;
}

TEST_F(Holder, SavedHolderComesBackWithItsCellsAndPool) {
  ZazImageHolderWindow& w = open();
  clientSize(w, 216, 216);
  ASSERT_EQ(w.canvas().cellCount(), 9);
  // Two images in the pool: shrink a 9-cell grid whose last row holds them to 3 × 2 full cells.
  for (int i : {0, 1, 2, 3, 4, 5, 7, 8}) w.canvas().cell(i)->setImageKeeper(picture(i), 0);
  clientSize(w, 216, 144);
  ASSERT_EQ(w.canvas().cellCount(), 6);
  ASSERT_EQ(w.canvas().keeperPool().size(), 2u);
  registry.clearSignatures();
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(w.saveAt(f), 1);
  std::rewind(f);
  HolderRecordRead record;
  ASSERT_EQ(readHolderRecord(f, record), HolderRecordResult::Read);
  EXPECT_EQ(record.pool.size(), 2u);
  EXPECT_EQ(record.cellCount, 6u);
  EXPECT_EQ(std::ftell(f), static_cast<long>(holderRecordBytes(2, 6)));
  EXPECT_EQ(peekRecordKind(f), "IK__");

  std::rewind(f);
  ZazImageHolderWindow back(ZazImageHolderWindow::defaultId(), nullptr, {500, 100, 300, 300}, "back");
  back.initializePart();
  back.show();
  ASSERT_EQ(back.loadAt(f), 1);
  EXPECT_EQ(peekRecordKind(f), "") << "every cell state was read";
  std::fclose(f);
  EXPECT_EQ(back.rect(), w.rect());
  ASSERT_EQ(back.canvas().cellCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.canvas().cell(i)->boundKeeper()->raw24()->at(2), 7 + i) << i;
  ASSERT_EQ(back.canvas().keeperPool().size(), 2u);
  EXPECT_EQ(back.canvas().keeperPool()[0]->raw24()->at(2), 14);
  EXPECT_EQ(back.canvas().keeperPool()[1]->raw24()->at(2), 15);
}

TEST_F(Holder, AStoredGridLargerThanTheNewOnePoolsTheSurplusImages) {
  ZazImageHolderWindow& w = open();
  clientSize(w, 216, 144);
  for (int i = 0; i < 6; ++i) w.canvas().cell(i)->setImageKeeper(picture(i), 0);
  registry.clearSignatures();
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(w.saveAt(f), 1);
  // The stored frame shrinks to one cell's worth: the record says 6 cells, the new grid holds 1.
  std::rewind(f);
  char head[200];
  ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  std::string bytes(head, sizeof head);
  std::size_t wiw = bytes.find("WIWl"), wih = bytes.find("WIHl");
  ASSERT_NE(wiw, std::string::npos);
  pf::Rect small = w.frameRectFor({0, 0, 72, 72});
  std::fseek(f, static_cast<long>(wiw + 4), SEEK_SET);
  std::fwrite(&small.width, 4, 1, f);
  std::fseek(f, static_cast<long>(wih + 4), SEEK_SET);
  std::fwrite(&small.height, 4, 1, f);
  std::rewind(f);
  ZazImageHolderWindow back(ZazImageHolderWindow::defaultId(), nullptr, {500, 100, 300, 300}, "back");
  back.initializePart();
  ASSERT_EQ(back.loadAt(f), 1);
  EXPECT_EQ(peekRecordKind(f), "");
  std::fclose(f);
  ASSERT_EQ(back.canvas().cellCount(), 1);
  EXPECT_EQ(back.canvas().cell(0)->boundKeeper()->raw24()->at(2), 7);
  ASSERT_EQ(back.canvas().keeperPool().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.canvas().keeperPool()[static_cast<std::size_t>(i)]->raw24()->at(2), 8 + i);
}
