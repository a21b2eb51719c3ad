// PBM, PGM and PPM: plain and raw files of every common maxval from netpbm and ImageMagick, how
// samples are scaled, and the headers the reader refuses.
#include <gtest/gtest.h>

#include "formats/pbm.h"
#include "formats/conformance.h"

using namespace k5;
using namespace k5test;

namespace {

// What the reader makes of a file's samples: shifted until the maxval fits in a byte, then, for
// pixmaps and through the palette for greymaps, stretched to 0..255 when fewer levels remain.
Netpbm expected(const Netpbm& file) {
  int shift = 0, levels = file.maxval;
  while (levels > 255) {
    levels >>= 1;
    ++shift;
  }
  Netpbm out = file;
  out.maxval = 255;
  for (auto& s : out.samples) {
    unsigned v = (s >> shift) & 0xFF;
    s = static_cast<std::uint16_t>(v > static_cast<unsigned>(levels) ? (file.depth == 1 ? 0 : 255) : v * 255 / levels);
  }
  return out;
}

std::optional<Netpbm> expectedOf(const TempDir& dir, const std::string& file) {
  auto f = netpbmFile(dir, file);
  if (!f) return std::nullopt;
  return f->maxval == 1 ? f : std::optional<Netpbm>(expected(*f));
}

}  // namespace

TEST(Pnm, ReadsNetpbmFilesOfEveryMaxvalPlainAndRaw) {
  K5_NEED_TOOL("pamdepth");
  K5_NEED_TOOL("pamtopnm");
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("src.ppm"), 23, 9, testPicture(23, 9)));
  ASSERT_TRUE(runIn(dir, "ppmtopgm src.ppm > src.pgm && pgmtopbm src.pgm > src.pbm"));
  for (const char* source : {"src.ppm", "src.pgm"})
    for (int maxval : {1, 15, 255, 4095, 65535})
      for (const char* plain : {"", "-plain"}) {
        SCOPED_TRACE(std::string(source) + " " + std::to_string(maxval) + " " + plain);
        ASSERT_TRUE(runIn(dir, std::string("pamdepth ") + std::to_string(maxval) + " " + source + " | pamtopnm " + plain +
                                   " > a.pnm && pamdepth 255 a.pnm > ref.pnm"));
        EXPECT_TRUE(samePixels(ours(dir, "a.pnm"), expectedOf(dir, "a.pnm")));
        // netpbm rounds where we shift: the two agree within one level.
        EXPECT_TRUE(samePixels(ours(dir, "a.pnm"), netpbmFile(dir, "ref.pnm"), 1));
      }
  for (const char* plain : {"", "-plain"}) {
    ASSERT_TRUE(runIn(dir, std::string("pamtopnm ") + plain + " src.pbm > a.pbm"));
    EXPECT_TRUE(samePixels(ours(dir, "a.pbm"), netpbmFile(dir, "src.pbm"))) << plain;
  }
}

TEST(Pnm, ReadsImageMagickFilesOfEveryDepthPlainAndRaw) {
  K5_NEED_IMAGEMAGICK();
  TempDir dir;
  ASSERT_TRUE(writePpm(dir.file("src.ppm"), 23, 9, testPicture(23, 9)));
  for (const char* kind : {"ppm", "pgm", "pbm"})
    for (int depth : {1, 4, 8, 16})
      for (const char* plain : {"", "-compress none"}) {
        if (kind == std::string("pbm") && depth != 1) continue;
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(depth) + " " + plain);
        std::string file = std::string("a.") + kind;
        ASSERT_TRUE(runIn(dir, imagemagick() + " src.ppm -depth " + std::to_string(depth) + " " + plain + " " + file));
        EXPECT_TRUE(samePixels(ours(dir, file), expectedOf(dir, file)));
      }
}

TEST(Pnm, SamplesAndTheirScale) {
  struct Case {
    const char* what;
    std::string file;
    Bytes rgb;
  } cases[] = {
      {"P1 corners", "P1\n2 2\n1 0 0 1\n", {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
      {"P1 without separators, comments anywhere", "P1 #c\n2#c\n 1\n10\n", {0, 0, 0, 255, 255, 255}},
      {"P4 rows start on a new byte", std::string("P4\n3 2\n\xa0\x40", 9), {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"P2 maxval 15", "P2 2 1 15 15 1", {255, 255, 255, 17, 17, 17}},
      {"P5 maxval 65535, most significant byte first", std::string("P5 2 1 65535\n\x12\x34\xff\x01", 17), {0x12, 0x12, 0x12, 0xff, 0xff, 0xff}},
      {"P6 maxval 100 is stretched", std::string("P6 1 1 100\n\x64\x32\x00", 14), {255, 127, 0}},
      {"a comment right after the maxval", std::string("P5 1 1 255#c\n\x09", 14), {9, 9, 9}},
      {"P3 maxval 4095", "P3 1 1 4095 4095 2048 16", {255, 128, 1}},
      {"P3 samples above the maxval are white", "P3 1 1 100 200 100 50", {255, 255, 127}},
      {"P2 commas separate numbers", "P2,2,1,255,7,9", {7, 7, 7, 9, 9, 9}},
      {"missing samples read as 0", "P2 2 1 255 7", {7, 7, 7, 0, 0, 0}},
      {"garbage between samples is passed over", "P2 2 1 255 7 x 9", {7, 7, 7, 9, 9, 9}},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodePBM, c.file);
    ASSERT_EQ(d.error, nullptr) << c.what;
    EXPECT_EQ(d.rgb(), c.rgb) << c.what;
  }
  // A greymap's palette is its ramp of maxval + 1 levels.
  auto grey = decode(DecodePBM, "P2 1 1 15 3");
  ASSERT_TRUE(grey.record.palette);
  EXPECT_EQ((*grey.record.palette)[1], 17);
  EXPECT_EQ((*grey.record.palette)[15], 255);
  EXPECT_EQ((*grey.record.palette)[16], 0);
  EXPECT_EQ(grey.indices(), Bytes({3}));
}

TEST(Pnm, WrongMagicAndHeadersSaySo) {
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"P7\nWIDTH 1\n", "Invalid Header Info"},
      {"Q1 1 1 1", "Invalid Header Info"},
      {"", "Invalid Header Info"},
      {"P2 1 1 0 5", "Invalid Header Info"},
      {"P5 1 1 65536 5", "Invalid Header Info"},
      {"P2 x1 1 255 5", "Invalid Header Info"},
      {"P2 0 1 255", "Invalid image dimensions"},
      {"P6 100000 100000 255", "Invalid image dimensions"},
      {"P1", "Invalid image dimensions"},
  };
  for (const auto& c : cases) {
    auto d = decode(DecodePBM, c.file);
    EXPECT_EQ(d.errorText(), c.error) << c.file;
    EXPECT_FALSE(d.record.hasColourPlane()) << c.file;
  }
}
