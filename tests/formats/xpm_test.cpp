// X pixmaps: conformance with netpbm and ImageMagick both ways (colour names and transparency
// included), the exact text we write, colour lines, the colour-name file and damaged files.
#include <gtest/gtest.h>

#include "formats/xpm.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

namespace {

// A pixmap with one character per pixel from its colour lines and pixel rows.
std::string pixmap(int width, int height, int cpp, const std::vector<std::string>& colours,
                   const std::vector<std::string>& rows) {
  std::string s = "/* XPM */\nstatic char *x[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) + " " +
                  std::to_string(colours.size()) + " " + std::to_string(cpp) + "\",\n";
  for (const auto& c : colours) s += "\"" + c + "\",\n";
  for (const auto& r : rows) s += "\"" + r + "\",\n";
  return s + "};\n";
}

// The same file with another values string.
std::string withValues(std::string file, const std::string& values) {
  std::size_t open = file.find('"'), close = file.find('"', open + 1);
  return file.replace(open, close - open + 1, "\"" + values + "\"");
}

Bytes colourOf(const Decoded& d, std::size_t pixel) {
  auto rgb = d.rgb();
  return Bytes(rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixel), rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixel + 3));
}

}  // namespace

TEST(XPixmap, ReadsWhatNetpbmWritesWithColourNames) {
  K5_NEED_TOOL("ppmtoxpm");
  K5_NEED_TOOL("xpmtoppm");
  TempDir dir;
  // Named colours (netpbm writes "Gold", "CornflowerBlue" and the like), others as #rrggbb, and a
  // picture of more colours than a palette holds, with two characters a pixel.
  std::vector<std::uint8_t> named;
  const std::uint8_t kNamed[][3] = {{255, 215, 0}, {100, 149, 237}, {0, 0, 0}, {255, 255, 255}, {1, 2, 3}, {255, 0, 0}};
  for (int i = 0; i < 24; ++i) named.insert(named.end(), kNamed[i % 6], kNamed[i % 6] + 3);
  ASSERT_TRUE(writePpm(dir.file("named.ppm"), 6, 4, named));
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), 40, 20, palettePicture(40, 20)));
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), 40, 20, testPicture(40, 20)));
  // netpbm's colour dictionary holds some names several times (crayon, HTML and X11 colours) and
  // xpmtoppm takes the first, so its "Gold" is not the X11 gold that ppmtoxpm meant: the picture
  // ppmtoxpm was given is the reference. Written with numbers only, xpmtoppm agrees as well.
  for (const char* source : {"named.ppm", "few.ppm", "many.ppm"}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(runIn(dir, std::string("ppmtoxpm ") + source + " > a.xpm"));
    EXPECT_TRUE(samePixels(ours(dir, "a.xpm"), netpbmFile(dir, source)));
    if (source == std::string("named.ppm")) {
      EXPECT_NE(pf::readFile(dir.file("a.xpm"))->find("c CornflowerBlue"), std::string::npos) << "names were written";
    }
    ASSERT_TRUE(runIn(dir, std::string("ppmtoxpm -hexonly ") + source + " > h.xpm && xpmtoppm h.xpm > ref.ppm"));
    EXPECT_TRUE(samePixels(ours(dir, "h.xpm"), netpbmFile(dir, "ref.ppm")));
  }
}

TEST(XPixmap, ReadsWhatImageMagickWritesAndKeepsItsTransparency) {
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), 40, 20, palettePicture(40, 20)));
  ASSERT_TRUE(writePpm(dir.file("many.ppm"), 40, 20, testPicture(40, 20)));
  for (const char* source : {"few.ppm", "many.ppm"}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(runIn(dir, imagemagick() + " " + source + " a.xpm && " + imagemagick() + " a.xpm ppm:ref.ppm"));
    EXPECT_TRUE(samePixels(ours(dir, "a.xpm"), netpbmFile(dir, "ref.ppm")));
  }
  // Pure red turns transparent: ImageMagick writes it as "None".
  ASSERT_TRUE(runIn(dir, imagemagick() + " few.ppm -transparent '#FF0000' t.xpm"));
  ASSERT_NE(pf::readFile(dir.file("t.xpm"))->find("c None"), std::string::npos);
  ASSERT_TRUE(runIn(dir, "'" + k5img() + "' convert t.xpm ours.pam"));
  auto pam = netpbmFile(dir, "ours.pam");
  ASSERT_TRUE(pam);
  ASSERT_EQ(pam->depth, 4);
  auto source = palettePicture(40, 20);
  for (std::size_t i = 0; i < 40 * 20; ++i) {
    bool red = source[3 * i] == 255 && source[3 * i + 1] == 0 && source[3 * i + 2] == 0;
    ASSERT_EQ(pam->samples[4 * i + 3], red ? 0 : 255) << "pixel " << i;
  }
}

TEST(XPixmap, WhatWeWriteReadsBackInNetpbmAndImageMagick) {
  K5_NEED_TOOL("xpmtoppm");
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("few.ppm"), 40, 20, palettePicture(40, 20)));
  ASSERT_TRUE(runIn(dir, "ppmtopgm few.ppm | pgmtopbm > bits.pbm"));
  // A 24-bit picture is reduced to its palette first; a bitmap is written as it is.
  for (const char* source : {"few.ppm", "bits.pbm"}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(runIn(dir, "'" + k5img() + "' convert " + source + " out.xpm"));
    ASSERT_TRUE(runIn(dir, "xpmtoppm out.xpm > n.ppm && " + imagemagick() + " out.xpm ppm:m.ppm"));
    EXPECT_TRUE(samePixels(netpbmFile(dir, "n.ppm"), netpbmFile(dir, source)));
    EXPECT_TRUE(samePixels(netpbmFile(dir, "m.ppm"), netpbmFile(dir, source)));
  }
}

TEST(XPixmap, TheWriterWritesExactlyThisText) {
  auto r = saveRecord8(3, 2, {0, 1, 1, 1, 0, 0}, planarPalette({{255, 0, 16}, {1, 2, 3}}));
  r.paletteBits = 1;
  EXPECT_EQ(encode(WriteXPM, r).value(),
            "/* XPM */\nstatic char *XXX[] = {\n/* width height num_colors chars_per_pixel */\n"
            "\"     3     2        2            1\",\n/* colors */\n\". c #ff0010\",\n\"# c #010203\",\n"
            "/* pixels */\n\".##\",\n\"#..\"\n};\n");
  // 256 colours take two characters: colour 0 is "..", 2 is ".a", 65 is "##".
  auto wide = saveRecord8(3, 1, {0, 2, 65}, planarPalette({}));
  std::string text = encode(WriteXPM, wide).value();
  EXPECT_NE(text.find("   256            2\","), std::string::npos);
  EXPECT_NE(text.find("\"...a##\"\n};\n"), std::string::npos);
  EXPECT_NE(text.find("\"b9 c #000000\",\n/* pixels */"), std::string::npos) << "the last colour declared";
}

TEST(XPixmap, TheColoursDeclaredCoverEveryIndexWhateverThePaletteBitsSay) {
  // Palette bits 0 would declare one colour for pixels that use three.
  for (int bits : {0, 1, 9}) {
    auto r = saveRecord8(3, 1, {0, 1, 2}, planarPalette({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    r.paletteBits = bits;
    auto back = decode(DecodeXPM, encode(WriteXPM, r).value());
    ASSERT_EQ(back.error, nullptr) << bits;
    EXPECT_EQ(back.rgb(), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255})) << bits;
  }
}

TEST(XPixmap, TheColourClassFollowsTheColoursNamed) {
  struct Case {
    std::vector<std::string> colours;
    int colourClass;
  } cases[] = {
      {{"a c #000000", "b c #FFFFFF"}, kBlackAndWhite},
      {{"a c #000000", "b c #FFFFFF", "c c #808080"}, kGreyPalette},
      {{"a c #000000", "b c #FFFFFF", "c c #808080", "d c #FF0000"}, kColourPalette},
      {{"a c #FF0000", "b c #808080"}, kColourPalette},
      {{"a c #000000", "b c None", "c c nosuchcolour"}, kBlackAndWhite},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeXPM, pixmap(1, 1, 1, c.colours, {"a"}));
    ASSERT_EQ(d.error, nullptr);
    EXPECT_EQ(d.record.colourClass, c.colourClass) << c.colours.size();
  }
}

TEST(XPixmap, ColourLinesKeysAndNames) {
  struct Case {
    const char* line;
    Bytes rgb;
  } cases[] = {
      {"a c #FF0000 m white", {255, 0, 0}},
      {"a m white c #FF0000", {255, 0, 0}},
      {"a m white", {255, 255, 255}},
      {"a s background c gold", {255, 215, 0}},
      {"a c WHITE", {255, 255, 255}},
      {"a c LightGoldenRodYellow", {250, 250, 210}},
      {"a c light grey", {211, 211, 211}},
      {"a c gray50", {127, 127, 127}},
      {"a c #f00", {255, 0, 0}},
      {"a c #fff000000", {255, 0, 0}},
      {"a c #8000ffff0000", {128, 255, 0}},
      {"a c #12345", {128, 128, 128}},
      {"a c #GG0000", {128, 128, 128}},
      {"a c whyte", {128, 128, 128}},
      {"a c None", {178, 192, 220}},
      {"a\tc\t#010203", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeXPM, pixmap(1, 1, 1, {c.line}, {"a"}));
    ASSERT_EQ(d.error, nullptr) << c.line;
    EXPECT_EQ(d.rgb(), c.rgb) << c.line;
  }
}

TEST(XPixmap, NoneIsTransparentWhereverItStands) {
  // In a palette picture and in one of more than 256 colours alike.
  for (int extra : {0, 300}) {
    std::vector<std::string> colours = {"aa c None", "bb c #102030"};
    for (int i = 0; i < extra; ++i) colours.push_back(std::string{static_cast<char>('c' + i / 60), static_cast<char>('A' + i % 60)} + " c #000000");
    auto d = decode(DecodeXPM, pixmap(3, 1, 2, colours, {"aabbaa"}));
    ASSERT_EQ(d.error, nullptr) << extra;
    ASSERT_TRUE(d.record.alpha8) << extra;
    EXPECT_EQ(*d.record.alpha8, Bytes({0, 255, 0})) << extra;
    EXPECT_EQ(colourOf(d, 1), Bytes({16, 32, 48})) << extra;
    EXPECT_EQ(d.record.raw24 != nullptr, extra > 0) << "more than 256 colours give 24 bits";
  }
  auto opaque = decode(DecodeXPM, pixmap(1, 1, 1, {"a c red"}, {"a"}));
  EXPECT_FALSE(opaque.record.alpha8) << "without None the load gives the usual opacity";
}

TEST(XPixmap, CommentsCodesOfAnyLengthAndCodesDefinedTwice) {
  std::string file = "/* XPM */\nstatic char *x[] = {\n\"2 1 3 9\",\n/* a comment \"with quotes\" */"
                     "\"longcode1 c #010101\",/**/\"longcode2 c #020202\",\n\"longcode1 c #030303\",\n"
                     "\"longcode1longcode2\"};";
  auto d = decode(DecodeXPM, file);
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(d.rgb(), Bytes({3, 3, 3, 2, 2, 2})) << "the line defined last for a code wins";
  auto spaces = decode(DecodeXPM, pixmap(2, 1, 1, {"  c #000000", ". c #ffffff"}, {" ."}));
  ASSERT_EQ(spaces.error, nullptr);
  EXPECT_EQ(spaces.indices(), Bytes({0, 1})) << "a blank is a code like any other";
}

TEST(XPixmap, RefusesWhatItCannotRead) {
  std::string longValues = "/* XPM */\n\"1 1 1 1" + std::string(80, ' ') + "\",\n\"a c red\",\n\"a\"\n";
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"no strings", "static char *x[] = {};", "Invalid image data"},
      {"values that never close", "\"1 1 1 1", "Invalid image data"},
      {"values past 80 characters", longValues, "Invalid image data"},
      {"three values", withValues(pixmap(1, 1, 1, {"a c red"}, {"a"}), "1 1 1"), "Invalid image data"},
      {"no colours", pixmap(1, 1, 1, {}, {"a"}), "No colours in Xpm?"},
      {"no characters a pixel", pixmap(1, 1, 0, {"a c red"}, {"a"}), "No colours in Xpm?"},
      {"width 0", pixmap(0, 1, 1, {"a c red"}, {""}), "Invalid image dimensions"},
      {"more colours than the file holds", withValues(pixmap(1, 1, 1, {"a c red"}, {"a"}), "1 1 99999 1"),
       "Invalid image data"},
      {"larger than the file", withValues(pixmap(1, 1, 1, {"a c red"}, {"a"}), "60000 60000 1 1"),
       "Invalid image data"},
      {"colour lines missing", withValues(pixmap(1, 1, 1, {}, {}), "1 1 4 1"), "Invalid colormap data"},
      {"colour line shorter than its code", pixmap(1, 1, 2, {"a"}, {"aa"}), "Invalid colormap data"},
      {"rows missing", pixmap(1, 3, 1, {"a c red"}, {"a"}), "Invalid colormap data"},
      {"row too short", pixmap(3, 1, 1, {"a c red"}, {"aa"}), "Invalid image data"},
      {"undefined code", pixmap(2, 1, 1, {"a c red"}, {"ab"}), "Invalid colormap data (referenced)"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodeXPM, c.file);
    EXPECT_EQ(d.errorText(), c.error) << c.what;
    EXPECT_FALSE(d.record.hasColourPlane()) << c.what;
    EXPECT_FALSE(d.record.alpha8) << c.what;
  }
}

TEST(XColourNames, ReadsOurOwnFileAndTheStandardLayout) {
  auto names = XColourNames::fromFile(dataFilePath("rgb.txt"));
  EXPECT_GT(names.size(), 600u);
  struct Case {
    const char* name;
    int r, g, b;
  } cases[] = {
      {"white", 255, 255, 255}, {"Black", 0, 0, 0},      {"red", 255, 0, 0},       {"NavyBlue", 0, 0, 128},
      {"navy blue", 0, 0, 128}, {"grey100", 255, 255, 255}, {"gray0", 0, 0, 0},     {"SlateGrey", 112, 128, 144},
      {"DarkOrange3", 205, 102, 0}, {"rebeccapurple", 102, 51, 153},
  };
  for (const auto& c : cases) {
    std::uint8_t r = 1, g = 1, b = 1;
    ASSERT_TRUE(names.find(c.name, r, g, b)) << c.name;
    EXPECT_EQ(Bytes({r, g, b}), Bytes({static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)}))
        << c.name;
  }
  // The layout of a standard rgb.txt: aligned numbers, tabs before the name, "!" comments.
  XColourNames standard("! $Xorg: rgb.txt $\n255 250 250\t\tsnow\n  0   0 128\t\tnavy blue\n 12 34\tbroken\n300 0 0 toolarge\n");
  std::uint8_t r, g, b;
  ASSERT_TRUE(standard.find("NavyBlue", r, g, b));
  EXPECT_EQ(b, 128);
  ASSERT_TRUE(standard.find("SNOW", r, g, b));
  EXPECT_EQ(g, 250);
  EXPECT_FALSE(standard.find("broken", r, g, b));
  EXPECT_FALSE(standard.find("toolarge", r, g, b));
  EXPECT_EQ(standard.size(), 2u);
}
