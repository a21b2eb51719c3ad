// The alpha-shape effects through `k5img op`: the drawing colours and the pattern files come from
// --set, as the program takes them from its settings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/netpbm.h"
#include "support/temp_dir.h"

namespace {

int k5img(const std::vector<std::string>& args) {
  std::string command = "'" + k5test::k5img() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>/dev/null >/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int blend(int fg, int bd, int s) {
  const float f = static_cast<float>(s) / 256.0f;
  return static_cast<int>(static_cast<float>(fg) * f + static_cast<float>(bd) * (1.0f - f));
}

}  // namespace

TEST(AlphaShapeK5img, ColoursAndPatternsComeFromTheSettings) {
  k5test::TempDir dir;
  const int w = 6, h = 4;
  ASSERT_TRUE(k5test::writePpm(dir.file("in.ppm"), w, h, std::vector<std::uint8_t>(w * h * 3, 100)));
  ASSERT_TRUE(k5test::writePpm(dir.file("fill.ppm"), 2, 1, {1, 2, 3, 240, 230, 220}));
  // A picture without opacity is all shape: Cutout's mode 1, sharp and unshifted, blends the
  // foreground pattern over the border colour everywhere.
  ASSERT_EQ(k5img({"op", "--set", "foregroundPattern=" + dir.file("fill.ppm"), "--set", "borderRed=10", "--set",
                   "borderGreen=20", "--set", "borderBlue=30", dir.file("in.ppm"), dir.file("cut.ppm"), "Cutout", "0",
                   "0", "0", "0", "1"}),
            0);
  auto cut = k5test::readNetpbm(dir.file("cut.ppm"));
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->width, w);
  for (int x = 0; x < w; ++x) {
    const int expect[3] = {blend(x % 2 ? 240 : 1, 10, 255), blend(x % 2 ? 230 : 2, 20, 255), blend(x % 2 ? 220 : 3, 30, 255)};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cut->samples[static_cast<std::size_t>(x * 3 + c)], expect[c]) << x;
  }
  // Glow draws its halo in the foreground colour of the settings on a canvas 2 r larger.
  ASSERT_EQ(k5img({"op", "--set", "foregroundRed=9", "--set", "foregroundGreen=99", "--set", "foregroundBlue=199",
                   dir.file("in.ppm"), dir.file("glow.pam"), "Glow", "3", "100", "0"}),
            0);
  auto glow = k5test::readNetpbm(dir.file("glow.pam"));
  ASSERT_TRUE(glow);
  ASSERT_EQ(glow->width, w + 6);
  ASSERT_EQ(glow->height, h + 6);
  ASSERT_EQ(glow->depth, 4);
  auto at = [&](int x, int row, int c) { return glow->samples[static_cast<std::size_t>((row * glow->width + x) * 4 + c)]; };
  // One pixel left of the picture: distance 1, alpha 256 − 254 / 3.
  EXPECT_EQ(at(2, 4, 0), 9);
  EXPECT_EQ(at(2, 4, 2), 199);
  EXPECT_EQ(at(2, 4, 3), 171);
  EXPECT_EQ(at(0, 0, 3), 0);
  EXPECT_EQ(at(3, 4, 0), 100);
  EXPECT_EQ(at(3, 4, 3), 255);
}
