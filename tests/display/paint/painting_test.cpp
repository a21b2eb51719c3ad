#include "display/paint/painting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "core/priority.h"
#include "image/image_keeper.h"

namespace k5 {
namespace {

constexpr int W = 20, H = 30;

std::unique_ptr<image_keeper> keeper(int w, int h, int depth, int value = 0) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (depth == 8) p.raw8 = std::make_shared<Bytes>(n, static_cast<std::uint8_t>(value));
  if (depth == 24) p.raw24 = std::make_shared<Bytes>(n * 3, static_cast<std::uint8_t>(value));
  if (depth == 48) p.raw48 = std::make_shared<Words>(n * 3, static_cast<std::uint16_t>(value));
  if (depth == 8) {
    p.rgb = std::make_shared<Bytes>(768, 0);
    for (int i = 0; i < 256; ++i) (*p.rgb)[i] = (*p.rgb)[256 + i] = (*p.rgb)[512 + i] = static_cast<std::uint8_t>(i);
  }
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

// A coverage plane of the image's size with value c at the listed pixels.
std::unique_ptr<image_keeper> coverage(std::vector<std::pair<int, int>> at, int c) {
  auto k = keeper(W, H, 8);
  for (auto [x, y] : at) (*k->mutableRaw8())[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(c);
  return k;
}

int sample24(const image_keeper& k, int x, int y, int s) {
  return (*k.raw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3 + s];
}
int sample48(const image_keeper& k, int x, int y, int s) {
  return (*k.raw48())[(static_cast<std::size_t>(y) * k.width() + x) * 3 + s];
}

struct FakeEditor : PaintEditor {
  struct Undo {
    image_keeper* target;
    int x1, y1, x2, y2;
    bool mask;
    bool trueColour;  // the target's depth when its band was stored
  };
  std::vector<Undo> undos;
  std::unique_ptr<image_keeper> mask, maskFloat;
  std::vector<std::string> actions;
  int ants = 0, shown = -1;
  image_keeper* floatingSelection() override { return nullptr; }
  std::vector<Layer> floatingLayers() override { return {}; }
  CanvasObserver* canvas() override { return nullptr; }
  void undoStore(image_keeper* t, int x1, int y1, int x2, int y2, bool m) override {
    undos.push_back({t, x1, y1, x2, y2, m, t->raw24() || t->raw48()});
  }
  image_keeper* maskImageKeeper() override { return mask.get(); }
  image_keeper* maskFloatImageKeeper() override { return maskFloat.get(); }
  void setMaskFloatImageKeeper(image_keeper* k) override {
    if (!k) maskFloat.reset();
  }
  void showImage(int s) override { shown = s; }
  void figureAnts(int, int, int, int) override { ++ants; }
  void canvasAction(const std::string& a) override {
    actions.push_back(a);
    if (a == "createMask") mask = keeper(W, H, 8, 0);
  }
};

class Paint : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = _options;
    _options = &options;
    options.set("foregroundRed", 255L);
    options.set("foregroundGreen", 128L);
    options.set("foregroundBlue", 0L);
    options.set("borderRed", 0L);
    options.set("borderGreen", 0L);
    options.set("borderBlue", 255L);
    options.set("pen", 9L);
  }
  void TearDown() override {
    _maskOn = false;
    _options = saved;
  }
  void paint(image_keeper* target, image_keeper* c1, image_keeper* c2, int x1 = 0, int y1 = 0, int x2 = W - 1,
             int y2 = H - 1, int dx = 0, int dy = 0, int shown = 1, image_keeper* result = nullptr,
             PaintEditor* editor = nullptr) {
    painting.do_paint(editor, result, x1, y1, x2, y2, c1, c2, 0, 0, target, dx, dy, shown);
  }

  ZazOptions options;
  ZazOptions* saved = nullptr;
  Painting painting;
};

TEST_F(Paint, FullOpacityKeepsAnIndexedImageAndGivesItThePen) {
  auto image = keeper(W, H, 8, 3);
  auto fill = coverage({{2, 2}}, 255), line = coverage({{3, 2}}, 40);
  paint(image.get(), fill.get(), line.get());
  ASSERT_TRUE(image->raw8());
  EXPECT_FALSE(image->raw24());
  EXPECT_EQ((*image->raw8())[2 * W + 2], 9);
  EXPECT_EQ((*image->raw8())[2 * W + 3], 9);
  EXPECT_EQ((*image->raw8())[2 * W + 4], 3);
}

TEST_F(Paint, ColoursMixByCoverageAndOpacity) {
  struct Case {
    const char* what;
    int depth, fillValue, lineValue, borderOpacity, foregroundOpacity;
    int expected[3];
  };
  // Pixel (5, 5) of a black image; the line coverage takes precedence over the fill.
  const Case cases[] = {
      {"border 255 at 50 % on black", 24, 0, 255, 50, 100, {0, 0, 127}},
      {"fill 255 at 100 %", 24, 255, 0, 100, 100, {255, 128, 0}},
      {"fill 128 at 100 % truncates", 24, 128, 0, 100, 100, {128, 64, 0}},
      {"fill under a line gets the border", 24, 255, 255, 100, 100, {0, 0, 255}},
      {"coverage 0 leaves the pixel", 24, 0, 0, 100, 100, {0, 0, 0}},
      {"opacities clamp to 100", 24, 255, 0, 100, 250, {255, 128, 0}},
      {"opacity below 0 clamps to 0", 24, 255, 0, 100, -20, {0, 0, 0}},
      {"48-bit fill takes the 16-bit colour", 48, 255, 0, 100, 100, {65535, 128 * 257, 0}},
      {"48-bit border at 50 %", 48, 0, 255, 50, 100, {0, 0, 32767}},
  };
  for (const Case& c : cases) {
    options.set("borderOpacity", static_cast<long>(c.borderOpacity));
    options.set("foregroundOpacity", static_cast<long>(c.foregroundOpacity));
    auto image = keeper(W, H, c.depth);
    auto fill = coverage({{5, 5}}, c.fillValue), line = coverage({{5, 5}}, c.lineValue);
    paint(image.get(), fill.get(), line.get());
    for (int s = 0; s < 3; ++s) {
      const int got = c.depth == 24 ? sample24(*image, 5, 5, s) : sample48(*image, 5, 5, s);
      EXPECT_EQ(got, c.expected[s]) << c.what << " sample " << s;
    }
    const int other = c.depth == 24 ? sample24(*image, 6, 5, 0) : sample48(*image, 6, 5, 0);
    EXPECT_EQ(other, 0) << c.what;
  }
}

TEST_F(Paint, AMissingLineCoverageStopsTheFill) {
  auto image = keeper(W, H, 24);
  auto fill = coverage({{5, 5}}, 255);
  paint(image.get(), fill.get(), nullptr);
  EXPECT_EQ(sample24(*image, 5, 5, 0), 0);
  paint(image.get(), nullptr, fill.get());
  EXPECT_EQ(sample24(*image, 5, 5, 2), 255);
}

TEST_F(Paint, ALayerReceivesOnlyItsWindowAtItsOffset) {
  // The image is 20 × 30; the layer of 5 × 5 sits at (10, 20).
  auto layer = keeper(5, 5, 24);
  std::vector<std::pair<int, int>> all;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) all.push_back({x, y});
  auto fill = coverage(all, 255), line = coverage({}, 0);
  FakeEditor editor;
  paint(layer.get(), fill.get(), line.get(), 0, 0, W - 1, H - 1, 10, 20, 1, nullptr, &editor);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(sample24(*layer, x, y, 0), 255) << x << ',' << y;
  ASSERT_EQ(editor.undos.size(), 1u);
  EXPECT_EQ(editor.undos[0].target, layer.get());
  EXPECT_EQ(editor.undos[0].x1, 0);
  EXPECT_EQ(editor.undos[0].y1, 0);
  EXPECT_EQ(editor.undos[0].x2, 4);
  EXPECT_EQ(editor.undos[0].y2, 4);
  // A band beside the window touches nothing and stores nothing.
  editor.undos.clear();
  paint(layer.get(), fill.get(), line.get(), 0, 0, 9, H - 1, 10, 20, 1, nullptr, &editor);
  EXPECT_TRUE(editor.undos.empty());
}

TEST_F(Paint, CoverageOfTheRectangleLandsAtItsOrigin) {
  // Coverage of the rectangle 12..14 × 21..22 only, its pixel (0, 0) at image pixel (12, 21); the
  // band is the whole image.
  auto fill = keeper(3, 2, 8, 0), line = keeper(3, 2, 8, 0);
  (*fill->mutableRaw8())[0] = 255;      // image (12, 21)
  (*line->mutableRaw8())[1 * 3 + 2] = 255;  // image (14, 22)
  auto image = keeper(W, H, 24);
  FakeEditor editor;
  painting.do_paint(&editor, nullptr, 0, 0, W - 1, H - 1, fill.get(), line.get(), 12, 21, image.get(), 0, 0, 1);
  EXPECT_EQ(sample24(*image, 12, 21, 0), 255) << "foreground red";
  EXPECT_EQ(sample24(*image, 14, 22, 2), 255) << "border blue";
  int painted = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) painted += sample24(*image, x, y, 0) || sample24(*image, x, y, 2);
  EXPECT_EQ(painted, 2);
  ASSERT_EQ(editor.undos.size(), 1u);
  EXPECT_EQ((std::vector{editor.undos[0].x1, editor.undos[0].y1, editor.undos[0].x2, editor.undos[0].y2}),
            (std::vector{12, 21, 14, 22}))
      << "only the coverage's rectangle is stored";
  // A layer of 5 × 5 at (10, 20) takes the same pixels at its own coordinates.
  auto layer = keeper(5, 5, 24);
  painting.do_paint(nullptr, nullptr, 0, 0, W - 1, H - 1, fill.get(), line.get(), 12, 21, layer.get(), 10, 20, 1);
  EXPECT_EQ(sample24(*layer, 2, 1, 0), 255);
  EXPECT_EQ(sample24(*layer, 4, 2, 2), 255);
  EXPECT_EQ(sample24(*layer, 1, 1, 0), 0);
}

TEST_F(Paint, AnIndexedImageIsPromotedBeforeItsBandIsStored) {
  options.set("foregroundOpacity", 50L);
  auto image = keeper(W, H, 8, 100);
  auto fill = coverage({{1, 1}}, 255), line = coverage({}, 0);
  FakeEditor editor;
  paint(image.get(), fill.get(), line.get(), 1, 1, 1, 1, 0, 0, 1, nullptr, &editor);
  ASSERT_EQ(editor.undos.size(), 1u);
  EXPECT_TRUE(editor.undos[0].trueColour);
  ASSERT_TRUE(image->raw24());
  EXPECT_EQ(sample24(*image, 1, 1, 0), (100 + 255) / 2);
  EXPECT_EQ(sample24(*image, 1, 1, 1), (100 + 128) / 2);
  EXPECT_EQ(sample24(*image, 1, 1, 2), 50);
  EXPECT_EQ(sample24(*image, 2, 1, 0), 100);
}

TEST_F(Paint, AnOperationResultRepeatsAcrossTheBand) {
  auto image = keeper(W, H, 24);
  auto result = keeper(2, 2, 24);
  for (int i = 0; i < 4; ++i) (*result->mutableRaw24())[i * 3] = static_cast<std::uint8_t>(10 * (i + 1));
  std::vector<std::pair<int, int>> row;
  for (int x = 0; x < 6; ++x) row.push_back({x, 3});
  auto fill = coverage(row, 255), line = coverage({{0, 3}}, 255);
  paint(image.get(), fill.get(), line.get(), 0, 0, W - 1, H - 1, 0, 0, 1, result.get());
  // Row 3 is result row 1: 30, 40, 30, 40 ... and the border does not apply.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(sample24(*image, x, 3, 0), x % 2 ? 40 : 30) << x;
  EXPECT_EQ(sample24(*image, 0, 3, 2), 0);
  EXPECT_EQ(sample24(*image, 6, 3, 0), 0);
}

TEST_F(Paint, WithTheAlphaShownOnlyAlphaAndIndicesChange) {
  auto image = keeper(W, H, 24, 7);
  image->setAlpha8(std::make_shared<Bytes>(static_cast<std::size_t>(W) * H, 0));
  auto fill = coverage({{4, 4}}, 1), line = coverage({{5, 4}}, 0);
  paint(image.get(), fill.get(), line.get(), 0, 0, W - 1, H - 1, 0, 0, 0);
  EXPECT_EQ(sample24(*image, 4, 4, 0), 7);
  EXPECT_EQ((*image->alpha8())[4 * W + 4], 255);
  EXPECT_EQ((*image->alpha8())[4 * W + 5], 0);
  // 16-bit alpha with the image shown: full alpha under any coverage.
  auto deep = keeper(W, H, 48);
  deep->setAlpha16(std::make_shared<Words>(static_cast<std::size_t>(W) * H, 0));
  paint(deep.get(), fill.get(), line.get());
  EXPECT_EQ((*deep->alpha16())[4 * W + 4], 65535);
}

TEST_F(Paint, MaskModeSelectsWhatIsCoveredAndLeavesTheImage) {
  _maskOn = true;
  auto image = keeper(W, H, 24, 7);
  auto fill = coverage({{2, 3}}, 255), line = coverage({{3, 3}}, 10);
  FakeEditor editor;
  editor.maskFloat = keeper(W, H, 8);
  paint(image.get(), fill.get(), line.get(), 0, 0, W - 1, H - 1, 0, 0, 1, nullptr, &editor);
  EXPECT_EQ(sample24(*image, 2, 3, 0), 7);
  ASSERT_EQ(editor.actions, std::vector<std::string>{"createMask"});
  ASSERT_TRUE(editor.mask);
  EXPECT_EQ((*editor.mask->raw8())[3 * W + 2], 255);
  EXPECT_EQ((*editor.mask->raw8())[3 * W + 3], 255);
  EXPECT_EQ((*editor.mask->raw8())[3 * W + 4], 0);
  EXPECT_FALSE(editor.maskFloat);
  EXPECT_EQ(editor.shown, 1);
  EXPECT_EQ(editor.ants, 1);
  ASSERT_EQ(editor.undos.size(), 1u);
  EXPECT_TRUE(editor.undos[0].mask);
}

TEST_F(Paint, BandsAndPlanesOfTheWrongSizeStayInside) {
  auto image = keeper(W, H, 24);
  auto small = keeper(3, 3, 8, 255);  // coverage smaller than the image
  auto line = keeper(3, 3, 8, 0);
  paint(image.get(), small.get(), line.get(), -50, -50, 1000, 1000);
  EXPECT_EQ(sample24(*image, 2, 2, 0), 255);
  EXPECT_EQ(sample24(*image, 3, 2, 0), 0);
  image_keeper empty;
  paint(&empty, small.get(), line.get());  // a target without pixels
  auto shortPlane = keeper(W, H, 24);
  shortPlane->setRaw24(std::make_shared<Bytes>(5, 0));
  paint(shortPlane.get(), small.get(), line.get());
  EXPECT_EQ(shortPlane->raw24()->size(), 5u);
}

// With the painting's priority set to idle, the thread that paints (the presentation thread) keeps its
// own: an idle thread could never come back. Run on a thread of its own so a failure lowers no other.
TEST_F(Paint, ThePaintingThreadKeepsItsPriorityWithIdleSettings) {
  options.set(priorityClassKey("painting").c_str(), "Idle");
  options.set(priorityLevelKey("painting").c_str(), 0L);
  auto image = keeper(W, H, 24);
  auto fill = coverage({{2, 2}}, 255), line = coverage({}, 0);
  pf::ThreadPriority before, after;
  std::thread([&] {
    before = pf::threadPriority();
    paint(image.get(), fill.get(), line.get());
    after = pf::threadPriority();
  }).join();
  EXPECT_EQ(sample24(*image, 2, 2, 0), 255) << "painted";
  EXPECT_EQ(after.cls, before.cls);
  EXPECT_EQ(after.nice, before.nice);
  EXPECT_EQ(before.cls, pf::PriorityClass::Regular);
  // The settings do lower a thread that asks for them.
  pf::ThreadPriority lowered;
  std::thread([&] {
    setPriority("painting");
    lowered = pf::threadPriority();
  }).join();
  EXPECT_EQ(lowered.cls, pf::PriorityClass::Idle);
}

// A 2 × 1 pattern, red then blue, for both fill and line.
std::shared_ptr<const PatternImage> redBlue() {
  static const auto image = std::make_shared<const PatternImage>(PatternImage{2, 1, {255, 0, 0, 0, 0, 255}});
  return image;
}
int readies = 0;

TEST_F(Paint, PatternsPaintInTheirTrueColours) {
  PatternSource source;
  source.hasLineBitmap = source.hasFillBitmap = [] { return true; };
  source.ready = [] { ++readies; };
  source.lineImage = source.fillImage = redBlue;
  Painting patterned(source);
  for (int depth : {24, 48}) {
    auto image = keeper(W, H, depth);
    auto fill = coverage({{4, 1}, {5, 1}}, 255), line = coverage({{6, 1}, {7, 1}}, 255);
    readies = 0;
    patterned.do_paint(nullptr, nullptr, 0, 0, W - 1, H - 1, fill.get(), line.get(), 0, 0, image.get(), 0, 0, 1);
    EXPECT_EQ(readies, 1);
    auto s = [&](int x, int k) { return depth == 24 ? sample24(*image, x, 1, k) : sample48(*image, x, 1, k) / 257; };
    for (int x = 4; x < 8; ++x) {
      const bool red = x % 2 == 0;
      EXPECT_EQ(s(x, 0), red ? 255 : 0) << depth << " x " << x;
      EXPECT_EQ(s(x, 1), 0) << depth << " x " << x;
      EXPECT_EQ(s(x, 2), red ? 0 : 255) << depth << " x " << x;
    }
    EXPECT_EQ(s(3, 0), 0);
  }
  // A pattern promotes an indexed image.
  auto indexed = keeper(W, H, 8);
  auto fill = coverage({{4, 1}}, 255), line = coverage({}, 0);
  patterned.do_paint(nullptr, nullptr, 0, 0, W - 1, H - 1, fill.get(), line.get(), 0, 0, indexed.get(), 0, 0, 1);
  ASSERT_TRUE(indexed->raw24() || indexed->raw48());
}

}  // namespace
}  // namespace k5
