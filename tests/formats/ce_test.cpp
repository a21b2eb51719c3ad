// ComputerEyes: no outside tool knows the format, so the bytes are checked as they are, and a round
// trip must give the picture back.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/ce.h"
#include "formats/formats.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

namespace {

const std::string kLowHeader("EYES\0\0AMIGA QZ", 14);
const std::string kHighHeader("EYES\0\1AMIGA QZ", 14);

}  // namespace

TEST(ComputerEyes, TheLowResolutionIsThreePlanesOfSixBitSamples) {
  auto picture = testPicture(320, 200);
  auto r = saveRecord24(320, 200, picture);
  auto file = encode(WriteCE, r).value();
  ASSERT_EQ(file.size(), 192014u);
  EXPECT_EQ(file.substr(0, 14), kLowHeader);
  // Pixel 319 of the top row: red 255, green 0, blue 230 (or 20) in the three planes.
  for (std::size_t c = 0; c < 3; ++c)
    EXPECT_EQ(static_cast<std::uint8_t>(file[14 + c * 64000 + 319]), picture[3 * 319 + c] >> 2) << c;

  // Read back, the samples are what was written to within the two bits the format does not keep.
  auto back = decode(DecodeCE, file);
  ASSERT_EQ(back.error, nullptr);
  ASSERT_EQ(back.record.width, 320);
  ASSERT_EQ(back.record.height, 200);
  auto rgb = back.rgb();
  for (std::size_t i = 0; i < picture.size(); ++i) ASSERT_LE(std::abs(rgb[i] - picture[i]), 3) << i;
  EXPECT_EQ(rgb[3 * 319], 255) << "white stays white";
  EXPECT_EQ(rgb[1], 0);
}

TEST(ComputerEyes, TheHighResolutionIsFifteenBitWords) {
  auto white = saveRecord24(640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 255));
  auto file = encode(WriteCE, white).value();
  ASSERT_EQ(file.size(), 614414u);
  EXPECT_EQ(file.substr(0, 14), kHighHeader);
  EXPECT_EQ(file.substr(14, 4), "\x7f\xff\x7f\xff");
  // Red in the low bits, blue in the high ones; 5 bits a sample read as that many times 8.
  std::string words = kHighHeader;
  for (std::size_t i = 0; i < 640 * 480; ++i) words += i == 0 ? std::string("\x04\x1f", 2) : std::string("\x7f\xff", 2);
  auto back = decode(DecodeCE, words);
  ASSERT_EQ(back.error, nullptr);
  auto rgb = back.rgb();
  EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), Bytes({248, 0, 8, 248, 248, 248}));
}

TEST(ComputerEyes, PaletteImagesAreWrittenThroughThePalette) {
  std::vector<std::uint8_t> index(320 * 200, 1);
  auto r = saveRecord8(320, 200, index, planarPalette({{0, 0, 0}, {200, 100, 40}}));
  auto file = encode(WriteCE, r).value();
  EXPECT_EQ(static_cast<std::uint8_t>(file[14]), 50);
  EXPECT_EQ(static_cast<std::uint8_t>(file[14 + 64000]), 25);
  EXPECT_EQ(static_cast<std::uint8_t>(file[14 + 128000]), 10);
}

TEST(ComputerEyes, WrongSizesAreRefusedAndLeaveNoFileBehind) {
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"one byte too many", kLowHeader + std::string(192001, '\0'), "Invalid image size"},
      {"one byte too few", kHighHeader + std::string(614399, '\0'), "Invalid image size"},
      {"resolution 2", std::string("EYES\0\2AMIGA QZ", 14) + std::string(192000, '\0'), "Unknown resolution\n"},
      {"no header", "EYE", "Invalid image size"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeCE, c.file);
    EXPECT_EQ(d.errorText(), c.error) << c.what;
    EXPECT_FALSE(d.record.hasColourPlane()) << c.what;
  }

  TempDir dir;
  std::string path = dir.file("picture.ce");
  auto wrong = saveRecord24(321, 200, std::vector<std::uint8_t>(321 * 200 * 3));
  EXPECT_STREQ(ce_export_main(path, wrong), "Invalid image dimensions");
  EXPECT_FALSE(pf::fileExists(path)) << "no empty file is left";
  ASSERT_TRUE(pf::writeFileAtomic(path, "an older picture"));
  EXPECT_STREQ(ce_export_main(path, wrong), "Invalid image dimensions");
  EXPECT_EQ(pf::readFile(path).value(), "an older picture") << "the file it was to replace is kept";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}
