// X bitmaps: conformance with netpbm and ImageMagick both ways, the exact text we write, and files
// that are too long, too short or too large.
#include <gtest/gtest.h>

#include "formats/xbm.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

namespace {

const std::vector<std::uint8_t> kWhiteBlack = planarPalette({{255, 255, 255}, {0, 0, 0}});

std::string bitmapText(int width, int height, const std::string& values) {
  return "#define b_width " + std::to_string(width) + "\n#define b_height " + std::to_string(height) +
         "\nstatic char b_bits[] = {\n" + values + "};\n";
}

}  // namespace

TEST(XBitmap, ReadsWhatNetpbmAndImageMagickWrite) {
  K5_NEED_TOOL("pbmtoxbm");
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("src.ppm"), 29, 11, testPicture(29, 11)));
  ASSERT_TRUE(runIn(dir, "ppmtopgm src.ppm | pgmtopbm > src.pbm"));
  for (const std::string& make : {std::string("pbmtoxbm src.pbm > a.xbm"), imagemagick() + " src.pbm a.xbm"}) {
    SCOPED_TRACE(make);
    ASSERT_TRUE(runIn(dir, make));
    EXPECT_TRUE(samePixels(ours(dir, "a.xbm"), netpbmFile(dir, "src.pbm")));
  }
}

TEST(XBitmap, WhatWeWriteReadsBackInNetpbmAndImageMagick) {
  K5_NEED_TOOL("xbmtopbm");
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("src.ppm"), 37, 9, testPicture(37, 9)));
  ASSERT_TRUE(runIn(dir, "ppmtopgm src.ppm | pgmtopbm > src.pbm"));
  ASSERT_TRUE(runIn(dir, "'" + k5img() + "' convert src.pbm out.xbm"));
  ASSERT_TRUE(runIn(dir, "xbmtopbm out.xbm > n.pbm && " + imagemagick() + " out.xbm m.pbm"));
  EXPECT_TRUE(samePixels(netpbmFile(dir, "n.pbm"), netpbmFile(dir, "src.pbm")));
  EXPECT_TRUE(samePixels(netpbmFile(dir, "m.pbm"), netpbmFile(dir, "src.pbm")));
}

TEST(XBitmap, TheWriterWritesExactlyThisText) {
  // Row 0: black, six white, black, black; row 1 white. The last two pixels of a row fill bits 0 and 1.
  std::vector<std::uint8_t> pixels = {1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto r = saveRecord8(10, 2, pixels, kWhiteBlack);
  EXPECT_EQ(encode(WriteXBM, r).value(),
            "#define XXX_width 10\n#define XXX_height 2\nstatic char XXX_bits[] = {\n 0x01,0x03,0x00,0x00};\n");
  // With entry 0 the darker one, index 0 is the set bit; the padding comes out set as well.
  auto inverted = saveRecord8(10, 2, pixels, planarPalette({{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(encode(WriteXBM, inverted).value(),
            "#define XXX_width 10\n#define XXX_height 2\nstatic char XXX_bits[] = {\n 0xfe,0xfc,0xff,0xff};\n");
  // Fifteen values to a line.
  auto wide = saveRecord8(16, 8, std::vector<std::uint8_t>(128, 0), kWhiteBlack);
  std::string line;
  for (int i = 0; i < 15; ++i) line += "0x00,";
  EXPECT_EQ(encode(WriteXBM, wide).value(),
            "#define XXX_width 16\n#define XXX_height 8\nstatic char XXX_bits[] = {\n " + line + "\n 0x00};\n");
  // A picture without indices is cut at half brightness.
  auto rgb = saveRecord24(2, 1, {20, 20, 20, 230, 230, 230});
  EXPECT_EQ(encode(WriteXBM, rgb).value(),
            "#define XXX_width 2\n#define XXX_height 1\nstatic char XXX_bits[] = {\n 0x01};\n");
}

TEST(XBitmap, ReadingWhatWeWroteRestoresThePixels) {
  std::vector<std::uint8_t> pixels(13 * 5);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 % 3) == 0;
  for (auto palette : {kWhiteBlack, planarPalette({{10, 10, 10}, {240, 240, 240}})}) {
    auto r = saveRecord8(13, 5, pixels, palette);
    auto back = decode(DecodeXBM, encode(WriteXBM, r).value());
    ASSERT_EQ(back.error, nullptr);
    bool darkIsOne = palette[1] < palette[0];
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(back.indices()[i], darkIsOne ? pixels[i] : 1 - pixels[i]) << i;
    EXPECT_EQ(back.rgb()[0], back.indices()[0] ? 0 : 255) << "index 1 is black, 0 white";
  }
}

TEST(XBitmap, ReadsHowValuesAndLinesComeAsTheyMay) {
  // One-digit values, upper case, and lines far longer than any buffer, names included.
  std::string longName(300, 'n');
  std::string file = "/* " + std::string(1000, '*') + " */\n#define " + longName + "_width 3\n#define " + longName +
                     "_height 2\nstatic char x[] = {0x1, 0X02,\n0x5};";
  auto d = decode(DecodeXBM, file);
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(d.record.width, 3);
  EXPECT_EQ(d.indices(), Bytes({1, 0, 0, 1, 0, 1})) << "0x1, then 0x5 (0X02 is no value)";
}

TEST(XBitmap, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"width 0", bitmapText(0, 2, "0x00,0x00"), "Invalid image dimensions"},
      {"width 10001", bitmapText(10001, 1, "0x00"), "Invalid image dimensions"},
      {"negative height", bitmapText(8, -1, "0x00"), "Invalid image dimensions"},
      {"one define only", "#define b_width 8\nstatic char b[] = {0x00};\n", "Invalid Header Info"},
      {"empty", "", "Invalid Header Info"},
      {"no values at all", "#define a 8\n#define b 1\n", "File Corrupt"},
      {"values end early", bitmapText(16, 2, "0x00,0x01,0x02"), "File Corrupt"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeXBM, c.file);
    EXPECT_EQ(d.errorText(), c.error) << c.what;
    EXPECT_FALSE(d.record.hasColourPlane()) << c.what;
  }
}
