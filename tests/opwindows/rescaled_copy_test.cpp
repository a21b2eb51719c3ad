/*
 * Checks that a rescaled copy of an image is a new 24-bit, fully opaque image and that its source
 * stays unchanged. Sources of different depths are put into a keeper, copied at another size, and
 * compared with smoothRescale run on a separately converted clone. The remaining tests cover a
 * side given as 0 and the requests that yield no copy.
 */
#include "opwindows/rescaled_copy.h"

#include <gtest/gtest.h>

#include "image/image_keeper.h"
#include "opwindows/smooth_rescale.h"

using namespace k5;

namespace {

void fill(image_keeper& k, int w, int h, const Planes& p) {
  k.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, w - 1, h - 1, w, h, p, true);
}

// Values wrap at 256, so with step 11 the pixel at i = 24 holds 264 - 256 = 8.
Plane8 ramp(std::size_t n, int step) {
  auto p = std::make_shared<Bytes>(n);
  for (std::size_t i = 0; i < n; ++i) (*p)[i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(step));
  return p;
}

struct Source {
  const char* what;
  Planes planes;
};

}  // namespace

TEST(RescaledCopy, IsTwentyFourBitAndOpaqueWhateverTheSourceAndLeavesTheSourceAlone) {
  const int w = 7, h = 5;
  const std::size_t n = w * h;
  Planes indexed;
  indexed.raw8 = ramp(n, 3);
  // Three bytes for each of the 256 values an 8-bit pixel can take.
  indexed.rgb = ramp(768, 5);
  Planes deep;
  deep.raw48 = std::make_shared<Words>(n * 3);
  for (std::size_t i = 0; i < n * 3; ++i) (*deep.raw48)[i] = static_cast<std::uint16_t>(i * 1000 + 77);
  Planes withAlpha;
  withAlpha.raw24 = ramp(n * 3, 11);
  withAlpha.alpha8 = ramp(n, 9);
  for (const Source& s : {Source{"8-bit indexed", indexed}, Source{"48-bit", deep}, Source{"24-bit with opacity", withAlpha}}) {
    SCOPED_TRACE(s.what);
    image_keeper source;
    fill(source, w, h, s.planes);
    const Planes before = source.planes();
    // The planes in before are shared pointers, so comparing them later reveals a replaced plane
    // but not one overwritten in place. This copy of the bytes covers the second case for the
    // indexed source.
    const Bytes raw8 = before.raw8 ? *before.raw8 : Bytes{};

    auto copy = rescaledCopy(source, 3, 9, 2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width(), 3);
    EXPECT_EQ(copy->height(), 9);
    ASSERT_TRUE(copy->raw24());
    EXPECT_FALSE(copy->raw8() || copy->raw48() || copy->alpha16() || copy->rgb());
    ASSERT_TRUE(copy->alpha8());
    // One byte for each of the 3 x 9 pixels; the opacity of the third source is not carried over.
    EXPECT_EQ(*copy->alpha8(), Bytes(27, 255));

    // The same bytes as the resampler on the source made 24-bit.
    image_keeper converted;
    // The conversion works on a clone, because only24 on the source itself would spoil the checks
    // below.
    converted.clone(source, true, true);
    converted.only24();
    auto expected = smoothRescale(converted.raw24()->data(), w, h, 3, 9, 1);
    ASSERT_TRUE(expected);
    EXPECT_EQ(*copy->raw24(), *expected);

    // The source keeps its planes and depth.
    EXPECT_EQ(source.planes().raw8, before.raw8);
    EXPECT_EQ(source.planes().raw24, before.raw24);
    EXPECT_EQ(source.planes().raw48, before.raw48);
    EXPECT_EQ(source.planes().alpha8, before.alpha8);
    if (before.raw8) {
      EXPECT_EQ(*source.raw8(), raw8);
    }
  }
}

TEST(RescaledCopy, ZeroKeepsThatSide) {
  image_keeper source;
  Planes p;
  p.raw24 = ramp(6 * 4 * 3, 1);
  fill(source, 6, 4, p);
  auto wide = rescaledCopy(source, 0, 2);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width(), 6);
  EXPECT_EQ(wide->height(), 2);
  auto tall = rescaledCopy(source, 3, 0);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->width(), 3);
  EXPECT_EQ(tall->height(), 4);
}

TEST(RescaledCopy, GivesNothingForAnEmptySourceASizeBelowOneOrAResultPastThePlaneLimit) {
  image_keeper empty;
  EXPECT_FALSE(rescaledCopy(empty, 10, 10));

  image_keeper source;
  Planes p;
  p.raw24 = ramp(4 * 4 * 3, 1);
  fill(source, 4, 4, p);
  // Only 0 means keeping a side; a negative size is refused.
  EXPECT_FALSE(rescaledCopy(source, -3, 2));
  auto& limit = planeByteLimit();
  const auto saved = limit.load();
  // The limit is shared state, so it must be put back before the test ends. The check in between
  // is an EXPECT, which does not return early and skip that. The result would need 30000 * 30000 *
  // 3 bytes, far above this 1 MiB.
  limit = 1 << 20;
  EXPECT_FALSE(rescaledCopy(source, 30000, 30000));
  limit = saved;
  EXPECT_TRUE(rescaledCopy(source, 8, 8));
}
