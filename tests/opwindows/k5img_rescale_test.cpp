/*
 * Runs the k5img program's rescale command through the shell and compares its output files byte
 * for byte with what k5::smoothRescale gives for the same picture. The library works on rows
 * counted from the bottom while the files hold them from the top, so pictures are flipped on the
 * way in and again before the comparison. The second test reads the exit code and messages of
 * calls that have to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "opwindows/smooth_rescale.h"
#include "support/netpbm.h"

using namespace k5test;

namespace {

// Rows of a top-down raster the other way up: a keeper holds them bottom-up.
std::vector<std::uint8_t> flipped(const std::vector<std::uint8_t>& rgb, int w, int h) {
  std::vector<std::uint8_t> out(rgb.size());
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  // Row y lands at h - 1 - y, so with three rows 0 goes to 2 and 1 stays. Flipping twice gives the
  // first order back.
  for (int y = 0; y < h; ++y)
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row,
                out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(h - 1 - y)));
  return out;
}

std::string output(const std::string& command) {
  std::string text;
  // The parentheses make the redirection cover the whole command list, since popen reads standard
  // output alone. If the shell cannot be started the text stays empty.
  if (FILE* p = popen(("( " + command + " ) 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    pclose(p);
  }
  return text;
}

}  // namespace

TEST(K5imgRescale, WritesTheResamplersBytesCountedFromTheBottomRow) {
  const int w = 37, h = 23;
  auto picture = testPicture(w, h);
  ASSERT_TRUE(writePpm("in.ppm", w, h, picture));
  const auto bottomUp = flipped(picture, w, h);
  struct Size {
    int w, h, expectedW, expectedH;
  };
  // A 0 keeps that side of the source and does not scale it in proportion: 0 x 60 gives 37 x 60.
  for (Size s : {Size{16, 9, 16, 9}, Size{80, 50, 80, 50}, Size{0, 60, 37, 60}, Size{20, 0, 20, 23}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    auto expected = k5::smoothRescale(bottomUp.data(), w, h, s.expectedW, s.expectedH, 1);
    ASSERT_TRUE(expected);
    // One expected result serves every thread setting, so the way the work is divided must not
    // change a single byte.
    for (const char* threads : {"--threads 1 ", "--threads 5 ", ""}) {
      ASSERT_TRUE(run(k5img() + " rescale " + threads + "in.ppm out.ppm " + std::to_string(s.w) + " " +
                      std::to_string(s.h)));
      auto out = readNetpbm("out.ppm");
      ASSERT_TRUE(out);
      ASSERT_EQ(out->width, s.expectedW);
      ASSERT_EQ(out->height, s.expectedH);
      EXPECT_EQ(flipped(out->to8(), s.expectedW, s.expectedH), *expected) << threads;
    }
  }
  // 24-bit with a fully opaque opacity plane.
  ASSERT_TRUE(run(k5img() + " rescale in.ppm out.pam 5 5"));
  auto pam = readNetpbm("out.pam");
  ASSERT_TRUE(pam);
  ASSERT_EQ(pam->depth, 4);
  // With four samples to a pixel, the opacity is at 3, 7, 11 and so on.
  for (std::size_t i = 3; i < pam->samples.size(); i += 4) ASSERT_EQ(pam->samples[i], 255);
}

TEST(K5imgRescale, SaysWhatItCannotDo) {
  ASSERT_TRUE(writePpm("small.ppm", 2, 2, std::vector<std::uint8_t>(12, 9)));
  // pclose's status is not used. The shell prints the exit code into the text instead, where it
  // can be searched together with the message.
  EXPECT_NE(output(k5img() + " rescale small.ppm big.ppm 70000 10; echo exit $?")
                .find("k5img: cannot rescale to 70000 x 10\nexit 1"),
            std::string::npos);
  EXPECT_NE(output(k5img() + " rescale nothing.ppm o.ppm 4 4; echo exit $?").find("exit 1"), std::string::npos);
  // Arguments that cannot be accepted end with 2, while a well-formed request that fails ends with
  // 1.
  for (const char* bad : {"small.ppm o.ppm -4 4", "small.ppm o.ppm 4", "--threads 0 small.ppm o.ppm 4 4",
                          "small.ppm o.xyz 4 4", "small.ppm o.ppm 4x 4"})
    EXPECT_NE(output(k5img() + " rescale " + bad + "; echo exit $?").find("exit 2"), std::string::npos) << bad;
  EXPECT_FALSE(std::filesystem::exists("big.ppm")) << "nothing is written";
}
