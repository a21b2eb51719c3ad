#include "formats/conv24to8.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using k5::conv24to8;

namespace {
using RGB = std::tuple<int, int, int>;
RGB entry(const std::vector<std::uint8_t>& pal, int i) { return {pal[static_cast<std::size_t>(i)], pal[256 + static_cast<std::size_t>(i)], pal[512 + static_cast<std::size_t>(i)]}; }
}  // namespace

TEST(ColourReduction, FewColoursAreKeptExactlyAndTheRestOfThePaletteIsBlack) {
  std::vector<std::uint8_t> rgb;
  std::set<RGB> colours;
  for (int i = 0; i < 200; ++i) {
    RGB c{(i * 37) % 256, (i * 91) % 256, (i * 13) % 256};
    colours.insert(c);
    for (int k = 0; k < 1 + i % 3; ++k) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(std::get<0>(c)), static_cast<std::uint8_t>(std::get<1>(c)), static_cast<std::uint8_t>(std::get<2>(c))});
  }
  int pixels = static_cast<int>(rgb.size() / 3);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels)), pal(768, 7);
  ASSERT_EQ(conv24to8(out.data(), rgb.data(), pal.data(), pixels, 1, 256), 0);
  for (int p = 0; p < pixels; ++p)
    ASSERT_EQ(entry(pal, out[static_cast<std::size_t>(p)]), (RGB{rgb[3 * static_cast<std::size_t>(p)], rgb[3 * static_cast<std::size_t>(p) + 1], rgb[3 * static_cast<std::size_t>(p) + 2]}));
  EXPECT_EQ(entry(pal, 255), (RGB{0, 0, 0}));
}

TEST(ColourReduction, ManyColoursAreQuantisedAndEveryPixelGetsItsNearestEntry) {
  // 65,536 distinct colours: more than the histogram holds, so the samples are halved first.
  const int w = 256, h = 256;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      rgb[i] = static_cast<std::uint8_t>(x), rgb[i + 1] = static_cast<std::uint8_t>(y), rgb[i + 2] = static_cast<std::uint8_t>((x + y) / 2);
    }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h), pal(768);
  // Rows as runs, as the keeper passes them.
  ASSERT_EQ(conv24to8(out.data(), rgb.data(), pal.data(), w, h, 256), 0);
  std::set<int> used(out.begin(), out.end());
  EXPECT_GT(used.size(), 200u);
  long long error = 0;
  for (std::size_t p = 0; p < out.size(); ++p) {
    auto [r, g, b] = entry(pal, out[p]);
    error += std::abs(r - rgb[3 * p]) + std::abs(g - rgb[3 * p + 1]) + std::abs(b - rgb[3 * p + 2]);
  }
  EXPECT_LT(error / static_cast<long long>(out.size()), 20) << "mean error per pixel";
  std::vector<std::uint8_t> bad(3);
  EXPECT_EQ(conv24to8(bad.data(), rgb.data(), pal.data(), 0, 1, 256), -1);
  EXPECT_EQ(conv24to8(bad.data(), rgb.data(), pal.data(), 1, 1, 257), -1);
}

TEST(ColourReduction, TwoColoursOfVeryDifferentWeightSplitIntoOneBoxEach) {
  std::vector<std::uint8_t> rgb = {10, 10, 10};
  for (int i = 0; i < 100; ++i) rgb.insert(rgb.end(), {200, 200, 200});
  std::vector<std::uint8_t> out(101), pal(768);
  ASSERT_EQ(conv24to8(out.data(), rgb.data(), pal.data(), 101, 1, 2), 0);
  EXPECT_EQ(entry(pal, out[0]), (RGB{10, 10, 10}));
  EXPECT_EQ(entry(pal, out[1]), (RGB{200, 200, 200}));
}
