#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine_support.h"
#include "fakes.h"
#include "image/image_keeper.h"
#include "image/image_user.h"

using namespace k5;
using k5test::at24;
using k5test::at48;
using k5test::fill;

namespace {

// An image user with keepers in its slots, registered with each of them as the parameter canvases
// do. The keepers are held by the test.
class Special : public ::testing::Test {
 protected:
  image_keeper* slot(int i, int w, int h, const Planes& p) {
    auto& k = keepers[static_cast<std::size_t>(i)];
    k = std::make_unique<image_keeper>();
    k->otherUsersPlusPlus();
    fill(*k, w, h, p);
    user.setSlot(i, k.get());
    k->registerMe(&user);
    return k.get();
  }
  void TearDown() override {
    for (auto& k : keepers)
      if (k) k->unregisterMe(&user);
  }
  // The keeper pushes its whole image, as a canvas's "perform" asks it to.
  void trigger(image_keeper* k) { k->giveMeRaster(&user, 0, 0, 0, 0); }

  // The keepers outlive the user, whose destructor lets its keepers go.
  std::array<std::unique_ptr<image_keeper>, 4> keepers;
  image_user user;
};

int pattern(int x, int y, int c) { return (x * 40 + y * 7 + c * 90) & 255; }

}  // namespace

TEST_F(Special, SplitRgbWritesEachChannelInItsOutputsOwnDepth) {
  image_keeper* src = slot(0, 3, 2, k5test::rgb24(3, 2, pattern));
  image_keeper* red = slot(1, 3, 2, k5test::flat24(3, 2, 1, 1, 1));
  image_keeper* green = slot(2, 3, 2, k5test::rgb48(3, 2, [](int, int, int) { return 7; }));
  image_keeper* blue = slot(3, 3, 2, k5test::flat24(3, 2, 1, 1, 1));
  k5test::FakeCanvas seen;
  blue->registerMe(&seen);
  user.setOperation("splitrgb", ArgumentBlock());
  trigger(src);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(at24(*red, x, y, 0), pattern(x, y, 0));
      EXPECT_EQ(at24(*red, x, y, 1), 0);
      EXPECT_EQ(at48(*green, x, y, 1), pattern(x, y, 1) * 257);
      EXPECT_EQ(at48(*green, x, y, 0), 0);
      EXPECT_EQ(at24(*blue, x, y, 2), pattern(x, y, 2));
    }
  EXPECT_EQ(seen.received.size(), 1u);
  blue->unregisterMe(&seen);
}

TEST_F(Special, ChannelOperationsNeedEqualSizesAndTheirTrigger) {
  image_keeper* src = slot(0, 3, 2, k5test::rgb24(3, 2, pattern));
  image_keeper* red = slot(1, 3, 2, k5test::flat24(3, 2, 1, 1, 1));
  slot(2, 4, 2, k5test::flat24(4, 2, 1, 1, 1));  // another size
  slot(3, 3, 2, k5test::flat24(3, 2, 1, 1, 1));
  user.setOperation("SplitRGB", ArgumentBlock());
  trigger(src);
  EXPECT_EQ(at24(*red, 0, 0, 0), 1);
  keepers[2]->sizeTo(3, 2);
  trigger(red);  // not the trigger of a split
  EXPECT_EQ(at24(*red, 0, 0, 0), 1);
  src->enableIsQZ(true);  // the placeholder is no image
  trigger(src);
  EXPECT_EQ(at24(*red, 0, 0, 0), 1);
}

TEST_F(Special, CombineRgbAndTheInkFormsRebuildTheImage) {
  for (const char* form : {"RGB", "CYM"}) {
    image_keeper src, a, b, c, back;
    image_user splitter;
    for (image_keeper* k : {&src, &a, &b, &c, &back}) k->otherUsersPlusPlus();
    fill(src, 4, 3, k5test::rgb24(4, 3, pattern));
    for (image_keeper* k : {&a, &b, &c, &back}) fill(*k, 4, 3, k5test::flat24(4, 3, 9, 9, 9));
    image_keeper* split[] = {&src, &a, &b, &c};
    for (int i = 0; i < 4; ++i) {
      splitter.setSlot(i, split[i]);
      split[i]->registerMe(&splitter);
    }
    image_user combiner;
    splitter.setOperation(std::string("Split") + form, ArgumentBlock());
    src.giveMeRaster(&splitter, 0, 0, 0, 0);
    if (std::string(form) == "CYM") {
      EXPECT_EQ(at24(a, 1, 1, 1), 255) << "cyan ink leaves green full";
      EXPECT_EQ(at24(a, 1, 1, 0), pattern(1, 1, 0));
      EXPECT_EQ(at24(b, 1, 1, 2), pattern(1, 1, 2)) << "yellow keeps the blue";
      EXPECT_EQ(at24(c, 1, 1, 1), pattern(1, 1, 1)) << "magenta keeps the green";
    }
    image_keeper* combine[] = {&back, &a, &b, &c};
    for (int i = 0; i < 4; ++i) {
      combiner.setSlot(i, combine[i]);
      combine[i]->registerMe(&combiner);
    }
    combiner.setOperation(std::string("Combine") + form, ArgumentBlock());
    b.giveMeRaster(&combiner, 0, 0, 0, 0);
    EXPECT_EQ(*back.raw24(), *src.raw24()) << form;
    for (image_keeper* k : {&src, &a, &b, &c, &back}) {
      k->unregisterMe(&splitter);
      k->unregisterMe(&combiner);
    }
  }
}

TEST_F(Special, CropperCopiesTheCropFromTheTopWithOpacity) {
  // X = 0, T = 0 and an output as large as the source copies every row.
  image_keeper* out = slot(0, 4, 4, k5test::flat24(4, 4, 0, 0, 0));
  image_keeper* src = slot(1, 4, 4, k5test::rgb24(4, 4, pattern));
  user.setOperation("Cropper", ArgumentBlock::fromFields({"0", "0"}));
  trigger(src);
  EXPECT_EQ(*out->raw24(), *src->raw24());

  // A 2 × 2 crop one column in and one row down from the top (row 3 is the top row).
  image_keeper* small = slot(0, 2, 2, k5test::flat24(2, 2, 0, 0, 0));
  small->createAlpha("full");
  Planes withAlpha = k5test::rgb24(4, 4, pattern);
  withAlpha.alpha16 = std::make_shared<Words>(16, 0x8000);
  slot(1, 4, 4, withAlpha);
  user.setOperation("cropper", ArgumentBlock::fromFields({"1", "1"}));
  trigger(keepers[1].get());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(at24(*small, x, y, 0), pattern(x + 1, y + 1, 0)) << x << "," << y;
  EXPECT_EQ((*small->alpha8())[0], 0x80);

  // A source without opacity is opaque; an output without an alpha plane gets none.
  image_keeper* noAlpha = slot(0, 2, 2, k5test::flat24(2, 2, 0, 0, 0));
  noAlpha->createAlpha("full");
  (*noAlpha->mutableAlpha8())[0] = 3;
  slot(1, 4, 4, k5test::rgb24(4, 4, pattern));
  trigger(keepers[1].get());
  EXPECT_EQ((*noAlpha->alpha8())[0], 255);
  image_keeper* bare = slot(0, 2, 2, k5test::flat24(2, 2, 0, 0, 0));
  slot(1, 4, 4, withAlpha);
  trigger(keepers[1].get());
  EXPECT_FALSE(bare->alpha8());
  EXPECT_FALSE(bare->alpha16());
  EXPECT_EQ(at24(*bare, 0, 0, 0), pattern(1, 1, 0));
}

TEST_F(Special, RotateTurnsAboutTheCentresAndRecomputesTheWholeOutput) {
  image_keeper* out = slot(0, 9, 9, k5test::flat24(9, 9, 0, 0, 0));
  out->createAlpha("full");
  image_keeper* src = slot(1, 9, 9, k5test::rgb24(9, 9, pattern));
  user.setOperation("Rotate", ArgumentBlock::fromFields({"0.000000"}));
  trigger(src);
  EXPECT_EQ(*out->raw24(), *src->raw24()) << "no turn, no change";
  // A quarter turn: output (4, 8), four rows above the centre, takes the source four columns left.
  user.setOperation("rotate", ArgumentBlock::fromFields({"90"}));
  trigger(src);
  EXPECT_EQ(at24(*out, 4, 4, 0), pattern(4, 4, 0)) << "the centre stays";
  EXPECT_EQ(at24(*out, 4, 8, 0), pattern(0, 4, 0));
  EXPECT_EQ(at24(*out, 8, 4, 1), pattern(4, 8, 1));
  // At 45 degrees the corners have no source pixel: black and transparent. Turning back to 0
  // restores every pixel, although only one pixel of the source was pushed: nothing is left from
  // the earlier angle.
  user.setOperation("Rotate", ArgumentBlock::fromFields({"45"}));
  trigger(src);
  EXPECT_EQ(at24(*out, 0, 0, 1), 0);
  EXPECT_EQ((*out->alpha8())[0], 0);
  user.setOperation("Rotate", ArgumentBlock::fromFields({"0"}));
  trigger(src);
  EXPECT_EQ(*out->raw24(), *src->raw24());
  EXPECT_EQ(*out->alpha8(), Bytes(81, 255));
}

// The rule as written, pixel by pixel in polar form: the oracle of the engine's quicker rotation.
TEST_F(Special, RotateGivesTheBytesOfThePolarRuleAtEveryAngle) {
  struct Case {
    double angle;
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{0, 31, 20, 31, 20},      {30, 257, 131, 257, 131}, {45, 120, 80, 99, 141},
                        {90, 64, 41, 41, 64},     {180, 33, 34, 33, 34},    {270, 50, 50, 50, 50},
                        {360, 21, 22, 23, 24},    {0.1, 300, 7, 300, 7},    {123.5, 101, 103, 160, 90},
                        {359.999999, 80, 60, 80, 60}, {1e-6, 200, 3, 200, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.sw) + "x" + std::to_string(c.sh));
    image_keeper* out = slot(0, c.dw, c.dh, k5test::flat24(c.dw, c.dh, 0, 0, 0));
    image_keeper* src = slot(1, c.sw, c.sh, k5test::rgb24(c.sw, c.sh, [](int x, int y, int ch) {
                               return (x * 13 + y * 101 + ch * 7 + (x * y) % 17) & 255;
                             }));
    char text[32];
    std::snprintf(text, sizeof text, "%f", c.angle);
    user.setOperation("Rotate", ArgumentBlock::fromFields({text}));
    trigger(src);
    float sent = 0;
    FieldReader(ArgumentBlock::fromFields({text})).readFloat(sent);
    const double a = sent / 360.0 * 3.1415926 * 2;
    int wrong = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        double dx = x - c.dw / 2, dy = y - c.dh / 2;
        double phi = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
        double fx = std::trunc(std::cos(a + phi) * r + c.sw / 2 + 1e-6);
        double fy = std::trunc(std::sin(a + phi) * r + c.sh / 2 + 1e-6);
        bool inside = fx >= 0 && fx < c.sw && fy >= 0 && fy < c.sh;
        for (int ch = 0; ch < 3; ++ch) {
          int want = inside ? at24(*src, static_cast<int>(fx), static_cast<int>(fy), ch) : 0;
          wrong += at24(*out, x, y, ch) != want;
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Special, RotatePushOfARectangleGivesTheBytesOfTheWholeRecompute) {
  struct Case {
    const char* angle;
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{"30", 33, 33, 33, 33}, Case{"45", 40, 26, 41, 31}, Case{"90", 34, 21, 21, 34},
                        Case{"-30", 17, 40, 30, 30}, Case{"123.5", 50, 50, 48, 52}}) {
    SCOPED_TRACE(std::string(c.angle) + " " + std::to_string(c.sw) + "x" + std::to_string(c.sh));
    image_keeper* out = slot(0, c.dw, c.dh, k5test::flat24(c.dw, c.dh, 0, 0, 0));
    out->createAlpha("full");
    image_keeper* src = slot(1, c.sw, c.sh, k5test::rgb24(c.sw, c.sh, pattern));
    user.setOperation("Rotate", ArgumentBlock::fromFields({c.angle}));
    trigger(src);
    // A brush stroke: a few rectangles repainted and pushed one by one, one of them over an edge.
    const int rects[][4] = {{3, 4, 9, 8}, {0, 0, 2, 2}, {c.sw - 4, c.sh - 3, c.sw - 1, c.sh - 1}, {10, 1, 10, 12}};
    for (const auto& r : rects) {
      Bytes* raw = src->mutableRaw24();
      for (int y = r[1]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[2]; ++x) (*raw)[static_cast<std::size_t>((y * c.sw + x) * 3)] ^= 0x5a;
      src->putRaster(static_cast<UserObserver*>(nullptr), r[0], r[1], r[2], r[3]);
    }
    const Bytes partial = *out->raw24(), partialAlpha = *out->alpha8();
    out = slot(0, c.dw, c.dh, k5test::flat24(c.dw, c.dh, 9, 9, 9));
    out->createAlpha("full");
    trigger(src);
    EXPECT_EQ(partial, *out->raw24());
    EXPECT_EQ(partialAlpha, *out->alpha8());
  }
}

TEST_F(Special, OneThreadAndManyGiveTheSameBytesForEveryOperation) {
  // Tall enough that the rows are split into several bands.
  const int w = 150, h = 900;
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    int trigger;
  };
  const std::vector<Case> cases = {
      {"OffsetDisplace", {"30", "40", "200", "25", "0", "0"}, 0},
      {"OffsetDisplace", {"30", "40", "200", "25", "1", "1"}, 0},
      {"RadialDisplace", {"20", "50", "2", "0"}, 0},
      {"SplitRGB", {}, 0},
      {"SplitCYM", {}, 0},
      {"CombineRGB", {}, 2},
      {"CombineCYM", {}, 1},
      {"Cropper", {"7", "11"}, 1},
      {"Rotate", {"30.000000"}, 1},
      {"Merger", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> results;
    for (int threads : {1, 4}) {
      for (int i = 0; i < 4; ++i)
        slot(i, w, h, k5test::rgb24(w, h, [i](int x, int y, int ch) { return (x * (3 + i) + y * (5 + ch) + i * 77) & 255; }));
      if (std::string_view(c.name) == "Cropper") slot(0, 100, 300, k5test::flat24(100, 300, 0, 0, 0));
      user.setThreads(threads);
      user.setOperation(c.name, ArgumentBlock::fromFields(c.fields));
      EXPECT_EQ(user.performSpecial(keepers[static_cast<std::size_t>(c.trigger)].get(), 0, 0,
                                    keepers[static_cast<std::size_t>(c.trigger)]->width() - 1,
                                    keepers[static_cast<std::size_t>(c.trigger)]->height() - 1),
                SpecialOutcome::done);
      Bytes all;
      for (auto& k : keepers) all.insert(all.end(), k->raw24()->begin(), k->raw24()->end());
      results.push_back(all);
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(Special, SaysWhyItDidNothing) {
  image_keeper* out = slot(0, 4, 4, k5test::flat24(4, 4, 1, 1, 1));
  image_keeper* a = slot(1, 4, 4, k5test::flat24(4, 4, 2, 2, 2));
  image_keeper* b = slot(2, 4, 5, k5test::flat24(4, 5, 3, 3, 3));
  user.setOperation("CombineRGB", ArgumentBlock());
  EXPECT_EQ(user.performSpecial(a, 0, 0, 3, 3), SpecialOutcome::noImage) << "slot 3 is empty";
  image_keeper* c = slot(3, 4, 4, k5test::flat24(4, 4, 4, 4, 4));
  EXPECT_EQ(user.performSpecial(a, 0, 0, 3, 3), SpecialOutcome::sizesDiffer);
  b->sizeTo(4, 4);
  EXPECT_EQ(user.performSpecial(out, 0, 0, 3, 3), SpecialOutcome::wrongTrigger);
  c->enableIsQZ(true);
  EXPECT_EQ(user.performSpecial(a, 0, 0, 3, 3), SpecialOutcome::placeholder);
  c->enableIsQZ(false);
  EXPECT_EQ(at24(*out, 0, 0, 0), 1) << "nothing was written so far";
  // A rectangle reaching past the image is clipped to it.
  EXPECT_EQ(user.performSpecial(a, 2, 2, 90, 90), SpecialOutcome::done);
  EXPECT_EQ(at24(*out, 3, 3, 0), 2);
  EXPECT_EQ(at24(*out, 0, 0, 0), 1);
  EXPECT_STREQ(specialOutcomeText(SpecialOutcome::loop), "the destination is also a source.");
}

TEST_F(Special, DeclinesBindingsThatFeedTheirOwnSources) {
  // The destination is also a source.
  image_keeper* one = slot(0, 6, 6, k5test::rgb24(6, 6, pattern));
  user.setSlot(1, one);
  user.setOperation("Rotate", ArgumentBlock::fromFields({"30"}));
  const Bytes before = *one->raw24();
  EXPECT_EQ(user.performSpecial(one, 0, 0, 5, 5), SpecialOutcome::loop);
  EXPECT_EQ(*one->raw24(), before);

  // Two canvases, A turning K1 into K2 and B turning K2 back into K1.
  image_keeper* k2 = slot(0, 6, 6, k5test::flat24(6, 6, 0, 0, 0));
  image_keeper* k1 = slot(1, 6, 6, k5test::rgb24(6, 6, pattern));
  image_user other;
  other.setSlot(0, k1);
  other.setSlot(1, k2);
  other.setOperation("Rotate", ArgumentBlock::fromFields({"90"}));
  k1->registerMe(&other);
  k2->registerMe(&other);
  EXPECT_EQ(user.performSpecial(k1, 0, 0, 5, 5), SpecialOutcome::loop);
  EXPECT_EQ(other.performSpecial(k2, 0, 0, 5, 5), SpecialOutcome::loop);
  EXPECT_EQ(at24(*k2, 0, 0, 0), 0);
  // Without the way back, A computes.
  other.setSlot(0, nullptr);
  EXPECT_EQ(user.performSpecial(k1, 0, 0, 5, 5), SpecialOutcome::done);
  k1->unregisterMe(&other);
  k2->unregisterMe(&other);

  // A canvas plus an operation window's user that takes K2 back into K1.
  image_user window;
  window.bind("Blur", k2, k1, ArgumentBlock());
  k2->registerMe(&window);
  EXPECT_EQ(user.performSpecial(k1, 0, 0, 5, 5), SpecialOutcome::loop);
  k2->unregisterMe(&window);
  EXPECT_EQ(user.performSpecial(k1, 0, 0, 5, 5), SpecialOutcome::done);
}

TEST_F(Special, MergerMixesByTheMaskFromAllOfTheFirstToAllOfTheSecond) {
  image_keeper* out = slot(0, 2, 1, k5test::flat24(2, 1, 0, 0, 0));
  slot(1, 2, 1, k5test::flat24(2, 1, 200, 100, 7));
  slot(2, 2, 1, k5test::flat24(2, 1, 10, 50, 255));
  image_keeper* mask = slot(3, 2, 1, k5test::rgb24(2, 1, [](int x, int, int) { return x == 0 ? 255 : 0; }));
  user.setOperation("Merger", ArgumentBlock());
  trigger(mask);
  EXPECT_EQ(at24(*out, 0, 0, 0), 200) << "a white mask gives the first image whole";
  EXPECT_EQ(at24(*out, 0, 0, 2), 7);
  EXPECT_EQ(at24(*out, 1, 0, 0), 10) << "a black mask gives the second";
  EXPECT_EQ(at24(*out, 1, 0, 2), 255);
  fill(*mask, 2, 1, k5test::rgb24(2, 1, [](int, int, int c) { return c == 0 ? 255 : 0; }));  // a third
  EXPECT_EQ(at24(*out, 0, 0, 0), static_cast<int>(200 / 3.0 + 10 * (2 / 3.0)));
}

TEST_F(Special, OffsetDisplaceMovesByTheMapsBrightness) {
  const int w = 4, h = 200;
  auto rows = [](int, int y, int) { return y; };
  auto run = [&](int mapLevel, std::initializer_list<std::string_view> fields) {
    slot(1, 3, 3, k5test::flat24(3, 3, mapLevel, mapLevel, mapLevel));
    image_keeper* out = slot(2, w, h, k5test::flat24(w, h, 0, 0, 0));
    image_keeper* src = slot(0, w, h, k5test::rgb24(w, h, rows));
    user.setOperation("OffsetDisplace", ArgumentBlock::fromFields(fields));
    trigger(src);
    return out;
  };
  // A middle gray map moves nothing.
  image_keeper* still = run(128, {"30", "100", "60", "100", "1", "0"});
  EXPECT_EQ(at24(*still, 1, 50, 0), 50);
  // Anchored, angle 0 and strength 128 on a white map: every pixel takes the one 127 rows higher.
  image_keeper* up = run(255, {"0", "128", "0", "0", "1", "0"});
  EXPECT_EQ(at24(*up, 1, 10, 0), 137);
  EXPECT_EQ(at24(*up, 1, 150, 0), 199) << "clamped to the top row";
  // Not anchored: the dark displacement counts against the bright one, by their own angles.
  image_keeper* bright = run(255, {"0", "128", "0", "64", "0", "0"});
  EXPECT_EQ(at24(*bright, 1, 10, 0), 10 + 63);  // 127 − 63.5
  image_keeper* dark = run(0, {"0", "128", "0", "64", "0", "0"});
  EXPECT_EQ(at24(*dark, 1, 100, 0), 100 - 64);  // −(128 − 64)
  image_keeper* sideways = run(255, {"90", "128", "0", "0", "0", "0"});
  EXPECT_EQ(at24(*sideways, 0, 10, 0), 10) << "a quarter turn moves along x only";
}

TEST_F(Special, PushedDisplacementsReportEveryPixelTheyWrite) {
  slot(1, 1, 1, k5test::flat24(1, 1, 255, 255, 255));
  image_keeper* out = slot(2, 1, 50, k5test::flat24(1, 50, 0, 0, 0));
  image_keeper* src = slot(0, 1, 50, k5test::rgb24(1, 50, [](int, int y, int) { return y + 1; }));
  k5test::FakeCanvas seen;
  out->registerMe(&seen);
  user.setOperation("OffsetDisplace", ArgumentBlock::fromFields({"0", "20", "0", "0", "1", "1"}));
  src->putRaster(static_cast<UserObserver*>(nullptr), 0, 3, 0, 3);  // one pixel changes
  EXPECT_EQ(at24(*out, 0, 22, 0), 4) << "row 3 pushed 19 rows up";
  ASSERT_FALSE(seen.received.empty());
  EXPECT_EQ(seen.received.back().y1, 3);
  EXPECT_EQ(seen.received.back().y2, 22);
  out->unregisterMe(&seen);
}

TEST_F(Special, RadialDisplaceTreatsAnUnknownModeAsOutwards) {
  auto run = [&](const char* mode) {
    slot(1, 1, 1, k5test::flat24(1, 1, 255, 255, 255));
    image_keeper* out = slot(2, 9, 9, k5test::flat24(9, 9, 0, 0, 0));
    image_keeper* src = slot(0, 9, 9, k5test::rgb24(9, 9, [](int x, int y, int) { return x * 10 + y; }));
    user.setOperation("RadialDisplace", ArgumentBlock::fromFields({"0", "100", mode, "0"}));
    trigger(src);
    return Bytes(*out->raw24());
  };
  Bytes outwards = run("0");
  // Strength 100 % on a white map doubles each pixel's distance from the centre.
  EXPECT_EQ(outwards[(4 * 9 + 5) * 3], 6 * 10 + 4);
  EXPECT_EQ(outwards[(4 * 9 + 4) * 3], 4 * 10 + 4);
  EXPECT_EQ(run("7"), outwards);
  EXPECT_NE(run("1"), outwards);
}
