#include "display/paint/brush_engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/options.h"
#include "image/image_keeper.h"
#include "support/temp_dir.h"

namespace k5 {
namespace {

std::unique_ptr<image_keeper> image24(int w, int h, int value) {
  auto k = std::make_unique<image_keeper>();
  Planes p;
  p.raw24 = std::make_shared<Bytes>(static_cast<std::size_t>(w) * h * 3, static_cast<std::uint8_t>(value));
  k->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
  return k;
}

int px(const image_keeper& k, int x, int y, int s = 0) {
  return (*k.raw24())[(static_cast<std::size_t>(y) * k.width() + x) * 3 + s];
}

class Brush : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = _options;
    _options = &options;
    options.set("borderRed", 255L);
    options.set("borderGreen", 0L);
    options.set("borderBlue", 0L);
    options.set("penWidth", 2L);  // radius 1
    options.set("lineOpacity", 100L);
    options.set("drawEffectStrength", 100L);
  }
  void TearDown() override { _options = saved; }
  BrushEngine brush;
  ZazOptions options;
  ZazOptions* saved = nullptr;
};

TEST_F(Brush, PenToolPrefixesPickTheKind) {
  struct Case {
    const char* value;
    int kind, variant;
  };
  const Case cases[] = {{"pencil", 1, 1}, {"p", 1, 1},      {"charcoal", 1, 0},  {"chalk", 3, 1},
                        {"glass", 2, 1},  {"blur", 5, 100}, {"sharpen", 6, 100}, {"sponge", 9, 100},
                        {"colorBurn", 7, 100}, {"colorDodge", 8, 100}, {"water", 2, 0}};
  for (const Case& c : cases) {
    int kind = -1, variant = -1;
    EXPECT_TRUE(BrushEngine::kindOf(c.value, kind, variant)) << c.value;
    EXPECT_EQ(kind, c.kind) << c.value;
    EXPECT_EQ(variant, c.variant) << c.value;
  }
  int kind = 7, variant = 3;
  EXPECT_FALSE(BrushEngine::kindOf("airbrush", kind, variant));
  EXPECT_TRUE(BrushEngine::kindOf("zebra", kind, variant));  // no match keeps the kind
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(variant, 3);
  EXPECT_EQ(BrushEngine().kind(), BrushEngine::kBaseStamp);
}

TEST_F(Brush, ASegmentStampsDabsAtEveryStep) {
  auto image = image24(30, 20, 0);
  options.set("penTool", "pencil");
  brush.init();
  brush.realTimeDraw({image.get()}, 10, 5, 13, 5, 14);
  ASSERT_EQ(brush.dabs().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(brush.dabs()[i].first, 10.5f + i);
    EXPECT_FLOAT_EQ(brush.dabs()[i].second, 5.5f);
  }
  // The pencil stamps the pen colour; its grain mixes a little of the snapshot back behind it.
  EXPECT_GE(px(*image, 11, 5), 200);
  EXPECT_EQ(px(*image, 11, 5, 1), 0);
  EXPECT_EQ(px(*image, 20, 5), 0);
  EXPECT_TRUE(image->isTouched());
  brush.realTimeDraw({image.get()}, 4, 4, 4, 4, 14);  // length 0
  EXPECT_TRUE(brush.dabs().empty());
}

TEST_F(Brush, BaseStampsAndTheAirbrush) {
  auto image = image24(30, 20, 100);
  options.set("penTool", "charcoal");
  brush.init();
  brush.realTimeDraw({image.get()}, 10, 5, 12, 5, 14);
  // Charcoal's stamp: T(0.6 · 100 + 0.4 · 255) = 162, green T(0.6 · 100) = 60 (before any trail).
  EXPECT_EQ(px(*image, 11, 10), 100);
  EXPECT_GE(px(*image, 10, 6, 1), 60);  // one dab: T(0.6 · 100), a trail may lift it
  EXPECT_LE(px(*image, 10, 6, 1), 70);
  options.set("penTool", "airbrush");
  auto other = image24(30, 20, 100);
  brush.init();
  EXPECT_FALSE(brush.realTimeDraw({other.get()}, 10, 5, 12, 5, 14));
  EXPECT_EQ(px(*other, 11, 5), 100);
}

TEST_F(Brush, AMissingLineOpacityPaintsAsAFullOne) {
  k5test::TempDir dir(true);
  for (const char* tool : {"pencil", "charcoal", "waterMarker", "glass"}) {
    std::vector<Bytes> painted;
    for (bool missing : {false, true}) {
      // A first start has no settings file, so no line opacity.
      options.load("options");
      options.set("borderRed", 255L);
      options.set("penWidth", 4L);
      options.set("penTool", tool);
      if (!missing) options.set("lineOpacity", 100L);
      auto image = image24(30, 20, 0);
      BrushEngine b;
      b.init();
      b.realTimeDraw({image.get()}, 10, 5, 16, 5, 14);
      painted.push_back(*image->raw24());
      EXPECT_GE(px(*image, 13, 5), 100) << tool << (missing ? " without the setting" : "");
    }
    EXPECT_EQ(painted[1], painted[0]) << tool;
  }
}

TEST_F(Brush, EffectsReadTheSnapshot) {
  struct Case {
    const char* tool;
    int before, expected;
  };
  // Uniform images: blur and sharpen leave them, burn 128 → 64, dodge 200 → 227, sponge keeps grey.
  const Case cases[] = {{"blur", 90, 90}, {"sharpen", 90, 90}, {"colorBurn", 128, 64}, {"colorDodge", 200, 227},
                        {"sponge", 77, 77}};
  for (const Case& c : cases) {
    options.set("penTool", c.tool);
    auto image = image24(30, 20, c.before);
    BrushEngine b;
    b.init();
    b.realTimeDraw({image.get()}, 10, 5, 14, 5, 14);
    EXPECT_EQ(px(*image, 12, 5), c.expected) << c.tool;
    EXPECT_EQ(px(*image, 12, 5, 2), c.expected) << c.tool;
  }
  // Blur at the corner averages four pixels.
  options.set("penTool", "blur");
  auto image = image24(10, 10, 0);
  (*image->mutableRaw24())[0] = 200;  // (0, 0) red
  BrushEngine b;
  b.init();
  b.realTimeDraw({image.get()}, 0, 0, 1, 0, 14);
  EXPECT_EQ(px(*image, 0, 0), 50);
}

TEST_F(Brush, EveryKindStaysInsideTheSelection) {
  for (const char* tool : {"pencil", "charcoal", "glass", "waterMarker", "chalk", "blur", "sharpen", "colorBurn",
                           "colorDodge", "sponge"}) {
    options.set("penTool", tool);
    options.set("penWidth", 8L);
    auto image = image24(40, 20, 120);
    auto mask = std::make_unique<image_keeper>();
    Planes m;
    m.raw8 = std::make_shared<Bytes>(40 * 20, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) (*m.raw8)[static_cast<std::size_t>(y) * 40 + x] = 255;
    mask->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 39, 19, 40, 20, m, true);
    (*image->mutableRaw24())[(10 * 40 + 25) * 3] = 10;  // some detail for the effects
    BrushEngine b;
    b.init();
    for (int i = 0; i < 20; ++i) b.realTimeDraw({image.get(), nullptr, mask.get()}, 5, 10, 35, 10, 14);
    for (int y = 0; y < 20; ++y)
      for (int x = 20; x < 40; ++x)
        ASSERT_EQ(px(*image, x, y, 1), 120) << tool << " at " << x << ',' << y;
  }
}

TEST_F(Brush, DeepImagesStayDeepAndTheFirstStrokeIsStoredOnce) {
  options.set("penTool", "blur");
  auto image = std::make_unique<image_keeper>();
  Planes p;
  p.raw48 = std::make_shared<Words>(20 * 10 * 3, 30000);
  image->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 19, 9, 20, 10, p, true);
  int stored = 0;
  brush.init();
  auto store = [&](image_keeper& k) {
    ++stored;
    EXPECT_TRUE(k.raw48());
  };
  brush.realTimeDraw({image.get()}, 2, 2, 8, 2, 14, store);
  brush.realTimeDraw({image.get()}, 8, 2, 8, 7, 14, store);
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(image->raw48());
  EXPECT_FALSE(image->raw24());
  EXPECT_EQ((*image->raw48())[(2 * 20 + 5) * 3], 30000);
  // An indexed image is promoted before the stroke's undo copy.
  auto indexed = std::make_unique<image_keeper>();
  Planes q;
  q.raw8 = std::make_shared<Bytes>(20 * 10, 5);
  q.rgb = std::make_shared<Bytes>(768, 9);
  indexed->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 19, 9, 20, 10, q, true);
  bool trueColour = false;
  BrushEngine b;
  b.init();
  b.realTimeDraw({indexed.get()}, 2, 2, 8, 2, 14, [&](image_keeper& k) { trueColour = k.raw24() || k.raw48(); });
  EXPECT_TRUE(trueColour);
}

TEST_F(Brush, AResizeMidStrokeEndsTheStroke) {
  options.set("penTool", "pencil");
  auto image = image24(30, 20, 0);
  brush.init();
  brush.realTimeDraw({image.get()}, 2, 2, 6, 2, 14);
  Planes p;
  p.raw24 = std::make_shared<Bytes>(5 * 5 * 3, 0);
  image->putRaster(static_cast<UserObserver*>(nullptr), 0, 0, 4, 4, 5, 5, p, true);
  brush.realTimeDraw({image.get()}, 6, 2, 20, 15, 14);
  EXPECT_TRUE(brush.strokeEnded());
  EXPECT_EQ(px(*image, 4, 4), 0);
  brush.init();
  brush.realTimeDraw({image.get()}, 0, 2, 3, 2, 14);
  EXPECT_GE(px(*image, 1, 2), 200);
}

TEST_F(Brush, TheCloneBrushCopiesFromItsOffset) {
  auto image = image24(30, 20, 0);
  (*image->mutableRaw24())[(5 * 30 + 2) * 3] = 77;
  (*image->mutableRaw24())[(5 * 30 + 3) * 3] = 77;
  brush.setCloneOffset(10, 0);
  brush.init();
  brush.realTimeDraw({image.get()}, 11, 5, 14, 5, BrushEngine::kCloneBrushAction);
  EXPECT_EQ(brush.kind(), BrushEngine::kClone);
  EXPECT_EQ(px(*image, 12, 5), 77);
  EXPECT_EQ(px(*image, 13, 5), 77);
  EXPECT_EQ(px(*image, 14, 5), 0);
}

}  // namespace
}  // namespace k5
