// Sun raster: conformance with netpbm and ImageMagick both ways, the byte encoding, bit polarity,
// colour maps and damaged files.
#include <gtest/gtest.h>

#include "formats/sunras.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v & 0xFF)};
}

std::string header(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t type,
                   std::uint32_t mapType = 0, std::uint32_t mapLength = 0) {
  return be32(0x59a66a95) + be32(width) + be32(height) + be32(depth) + be32(0) + be32(type) + be32(mapType) +
         be32(mapLength);
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace

TEST(SunRaster, ReadsWhatNetpbmWrites) {
  K5_NEED_TOOL("pnmtorast");
  K5_NEED_TOOL("rasttopnm");
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), 33, 21, testPicture(33, 21)));
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), 33, 21, palettePicture(33, 21)));
  ASSERT_TRUE(runIn(dir, "ppmtopgm many.ppm > grey.pgm && pgmtopbm grey.pgm > bits.pbm"));
  // 24 bits, 8 bits with a colour map (colour and grey) and 1 bit; byte-encoded and plain.
  for (const char* source : {"many.ppm", "few.ppm", "grey.pgm", "bits.pbm"})
    for (const char* options : {"", "-standard"}) {
      SCOPED_TRACE(std::string(source) + " " + options);
      ASSERT_TRUE(runIn(dir, std::string("pnmtorast ") + options + " " + source + " > a.ras && rasttopnm a.ras > ref.pnm"));
      EXPECT_TRUE(samePixels(ours(dir, "a.ras"), netpbmFile(dir, "ref.pnm")));
    }
}

TEST(SunRaster, ReadsWhatImageMagickWrites) {
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), 33, 21, testPicture(33, 21)));
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), 33, 21, palettePicture(33, 21)));
  for (const char* options : {"many.ppm", "few.ppm -type Palette", "many.ppm -type Grayscale",
                              "many.ppm -type Bilevel", "many.ppm -alpha set"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(runIn(dir, imagemagick() + " " + options + " a.ras && " + imagemagick() + " a.ras -alpha off ppm:ref.ppm"));
    EXPECT_TRUE(samePixels(ours(dir, "a.ras"), netpbmFile(dir, "ref.ppm")));
  }
}

TEST(SunRaster, WhatWeWriteReadsBackInNetpbmAndImageMagick) {
  K5_NEED_TOOL("rasttopnm");
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), 33, 21, testPicture(33, 21)));
  std::vector<std::uint8_t> grey(33 * 21);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 5);
  ASSERT_TRUE(writePgm(dir.file("grey.pgm"), 33, 21, grey));
  // 24 bits and 8 bits with the palette as its colour map; odd widths get their pad byte.
  for (auto [source, depth] : {std::pair{"many.ppm", 24}, std::pair{"grey.pgm", 8}}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(runIn(dir, "'" + k5img() + "' convert " + source + " out.ras"));
    EXPECT_EQ(pf::readFile(dir.file("out.ras")).value()[15], depth);
    ASSERT_TRUE(runIn(dir, "rasttopnm out.ras > n.pnm && " + imagemagick() + " out.ras ppm:m.ppm"));
    EXPECT_TRUE(samePixels(netpbmFile(dir, "n.pnm"), netpbmFile(dir, source)));
    EXPECT_TRUE(samePixels(netpbmFile(dir, "m.ppm"), netpbmFile(dir, source)));
  }
}

TEST(SunRaster, TheWriterPutsTheHeaderAndColourMapItsDepthNeeds) {
  auto rgb = saveRecord24(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  auto file = encode(WriteSUNRas, rgb);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, header(3, 1, 24, 1, 0, 0).replace(16, 4, be32(10)) + bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 0}));
  EXPECT_EQ(rgb.paletteBits, 24);

  auto indexed = saveRecord8(1, 2, {0, 1}, planarPalette({{10, 20, 30}, {40, 50, 60}}));
  file = encode(WriteSUNRas, indexed);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 32u + 768 + 4);
  EXPECT_EQ(file->substr(0, 32), header(1, 2, 8, 1, 1, 768).replace(16, 4, be32(4)));
  EXPECT_EQ(file->substr(32, 2), bytes({10, 40}));
  EXPECT_EQ(file->substr(32 + 256, 2), bytes({20, 50}));
  EXPECT_EQ(file->substr(32 + 768), bytes({0, 0, 1, 0}));
  EXPECT_EQ(indexed.paletteBits, 8);
}

TEST(SunRaster, OneBitRowsAndTheirPolarity) {
  // Without a colour map a set bit is black, index 0 of black and white.
  auto plain = decode(DecodeSUNRas, header(10, 1, 1, 1) + bytes({0x80, 0x40}));
  ASSERT_EQ(plain.error, nullptr);
  EXPECT_EQ(plain.indices(), Bytes({0, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  auto colours = plain.rgb();
  EXPECT_EQ(Bytes(colours.begin(), colours.begin() + 6), Bytes({0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(plain.record.colourClass, kBlackAndWhite);
  EXPECT_EQ(plain.record.depth, 1);
  // With one, a set bit takes the map's entry 1.
  auto mapped = decode(DecodeSUNRas, header(2, 1, 1, 1, 1, 6) + bytes({200, 10, 0, 20, 0, 30}) + bytes({0x80, 0}));
  ASSERT_EQ(mapped.error, nullptr);
  EXPECT_EQ(mapped.rgb(), Bytes({10, 20, 30, 200, 0, 0}));
  EXPECT_EQ(mapped.record.colourClass, kColourPalette);
}

TEST(SunRaster, ByteEncodingRunsOverRowEnds) {
  // 0x80 0x00 is one 0x80; 0x80 n v is n + 1 copies of v, here reaching into the second row.
  auto d = decode(DecodeSUNRas, header(2, 3, 8, 2) + bytes({0x80, 0x00, 0x80, 0x03, 0x07, 0x05}));
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(d.indices(), Bytes({0x80, 7, 7, 7, 7, 5}));
  EXPECT_EQ(d.record.colourClass, kGreyPalette) << "no colour map: the grey ramp";
  EXPECT_EQ(d.rgb()[0], 0x80);
  auto cut = decode(DecodeSUNRas, header(2, 3, 8, 2) + bytes({0x80, 0x03, 0x07}));
  EXPECT_EQ(cut.errorText(), "File Corrupt");
}

TEST(SunRaster, TrueColourByteOrdersAndPadding) {
  struct Case {
    const char* what;
    std::string file;
    Bytes rgb;
  } cases[] = {
      {"24 bits, width 3, padded row", header(3, 1, 24, 1) + bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0}),
       {3, 2, 1, 6, 5, 4, 9, 8, 7}},
      {"24 bits in RGB order", header(1, 1, 24, 3) + bytes({1, 2, 3, 0}), {1, 2, 3}},
      {"32 bits", header(2, 1, 32, 1) + bytes({9, 1, 2, 3, 9, 4, 5, 6}), {3, 2, 1, 6, 5, 4}},
      {"32 bits in RGB order", header(2, 1, 32, 3) + bytes({9, 1, 2, 3, 9, 4, 5, 6}), {1, 2, 3, 4, 5, 6}},
      {"24 bits with a colour map to pass over", header(1, 1, 24, 1, 1, 3) + bytes({50, 50, 50, 1, 2, 3, 0}), {3, 2, 1}},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeSUNRas, c.file);
    ASSERT_EQ(d.error, nullptr) << c.what;
    EXPECT_EQ(*d.record.raw24, c.rgb) << c.what;
    EXPECT_EQ(d.record.colourClass, kColourPalette) << c.what;
  }
}

TEST(SunRaster, ColourMapsLongerThanAnIndexCanReach) {
  // 300 entries a plane: the first 256 are kept, and the rows follow the whole map.
  std::string map(900, '\0');
  map[1] = 11;        // red of entry 1
  map[300 + 1] = 22;  // green
  map[600 + 1] = 33;  // blue
  auto d = decode(DecodeSUNRas, header(2, 1, 8, 1, 1, 900) + map + bytes({1, 0}));
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(d.rgb(), Bytes({11, 22, 33, 0, 0, 0}));
  // A raw map has no layout we know: the picture is shown grey rather than black.
  auto raw = decode(DecodeSUNRas, header(2, 1, 8, 1, 2, 4) + "abcd" + bytes({100, 200}));
  ASSERT_EQ(raw.error, nullptr);
  EXPECT_EQ(raw.rgb(), Bytes({100, 100, 100, 200, 200, 200}));
}

TEST(SunRaster, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"wrong magic", be32(0x59a66a94) + header(1, 1, 8, 1).substr(4) + "xx", "Invalid SUN Raster id"},
      {"short header", header(1, 1, 8, 1).substr(0, 20), "File Corrupt"},
      {"depth 16", header(1, 1, 16, 1) + "xx", "Unsupported image depth"},
      {"type 4", header(1, 1, 8, 4) + "xx", "Unsupported image encoding"},
      {"map type 3", header(1, 1, 8, 1, 3) + "xx", "Unsupported Colormap format"},
      {"width 0", header(0, 1, 8, 1) + "xx", "Invalid image dimensions"},
      {"negative height", header(1, 0xFFFFFFFFu, 8, 1) + "xx", "Invalid image dimensions"},
      {"huge", header(100000, 100000, 24, 1), "Invalid image dimensions"},
      {"map past the end", header(1, 1, 8, 1, 1, 768) + "xx", "File Corrupt"},
      {"short rows", header(4, 2, 8, 1) + "abcde", "File Corrupt"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeSUNRas, c.file);
    EXPECT_EQ(d.errorText(), c.error) << c.what;
    EXPECT_FALSE(d.record.hasColourPlane()) << c.what;
  }
}
