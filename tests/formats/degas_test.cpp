#include <gtest/gtest.h>

#include "formats/atari.h"
#include "formats/atari_support.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

std::string degasFile(int resolution, const StPaletteWords& palette, const std::vector<std::uint16_t>& screen) {
  std::string f;
  put16be(f, static_cast<unsigned>(resolution));
  return f + paletteBytes(palette) + wordBytes(screen);
}

}  // namespace

TEST(Degas, EveryResolutionShowsItsPlanes) {
  expectEveryResolution(DecodeDEGAS, degasFile);
}

TEST(Degas, PaletteWordsAndTheFirstScreenWord) {
  StPaletteWords palette{};
  palette[0] = 0x0777;
  palette[1] = 0x0700;
  palette[2] = 0x0001;
  std::vector<std::uint16_t> screen(16000, 0);
  // The first byte 0x1F sets plane 0 of pixels 3 to 7.
  screen[0] = 0x1F00;
  screen[2] = 0x8000;
  auto d = decode(DecodeDEGAS, degasFile(0, palette, screen));
  ASSERT_EQ(d.error, nullptr);
  EXPECT_EQ(stColour(0x0777), (std::array<int, 3>{252, 252, 252}));
  EXPECT_EQ(rgbAt(d.record, 1, 0), (std::array<int, 3>{252, 252, 252}));
  EXPECT_EQ(rgbAt(d.record, 3, 0), (std::array<int, 3>{252, 0, 0}));
  EXPECT_EQ((*d.record.raw8)[0], 4) << "plane 2 of pixel 0";
  for (int x = 1; x < 8; ++x) EXPECT_EQ((*d.record.raw8)[static_cast<std::size_t>(x)], x >= 3 ? 1 : 0) << x;
  EXPECT_EQ((*d.record.palette)[2], 0);
  EXPECT_EQ((*d.record.palette)[512 + 2], 36);
  EXPECT_EQ((*d.record.palette)[20], 0) << "entries past 15 are black";
}

TEST(Degas, WhatCannotBeAPictureIsRefused) {
  std::string good = degasFile(0, stPaletteWords(), std::vector<std::uint16_t>(16000, 0));
  expectRefusals(DecodeDEGAS, {
      {"one byte short", good.substr(0, good.size() - 1), "File Corrupt"},
      {"empty", "", "File Corrupt"},
      {"an unknown resolution", degasFile(3, stPaletteWords(), std::vector<std::uint16_t>(16000, 0)), "Invalid Header Info"},
      {"compressed DEGAS Elite", degasFile(0x8000, stPaletteWords(), std::vector<std::uint16_t>(16000, 0)), "Invalid Header Info"},
  });
  EXPECT_EQ(decode(DecodeDEGAS, good + std::string(32, '\0')).error, nullptr) << "DEGAS Elite's animation data after the screen";
}

TEST(Degas, TheReaderTakesNoLock) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a.pi1"), degasFile(0, stPaletteWords(), std::vector<std::uint16_t>(16000, 0))));
  EXPECT_TRUE(runsWhileTheLoaderLockIsHeld([&] {
    AsyncLoadData r;
    r.sync = true;
    return degas_import_main(dir.file("a.pi1"), r) == nullptr && r.token == "DEGAS" && r.width == 320;
  }));
}

TEST(Degas, FilesAreFoundByTheirNames) {
  TempDir dir;
  // Palette entries 1 and 2 of black and blue put the bytes 00 07 where a window dump has its
  // version: the dump reader hands the file back and its name decides.
  StPaletteWords palette = stPaletteWords();
  palette[1] = 0x0000;
  palette[2] = 0x0007;
  auto indices = stPattern(1);
  std::string bytes = degasFile(1, palette, stScreen(indices, 1));
  for (const char* name : {"a.pi2", "B.PI2", "blue.pi2"}) {
    ASSERT_TRUE(pf::writeFileAtomic(dir.file(name), std::string(name) == "blue.pi2" ? bytes : degasFile(1, stPaletteWords(), stScreen(indices, 1))));
    auto got = ours(dir, dir.file(name));
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->width, 640) << name;
    EXPECT_EQ(got->height, 200) << name;
  }
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a.dat"), bytes));
  EXPECT_FALSE(ours(dir, dir.file("a.dat"))) << "without its name the file is unknown";
}

TEST(DegasConformance, PicturesOfNetpbmsWritersLoadAsItsReadersShowThem) {
  for (const char* tool : {"ppmtopi1", "pi1toppm", "pbmtopi3", "pi3topbm"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  // Sixteen colours of the ST's 512 and a picture of them.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int i = (x / 7 + y / 5 + x * y / 97) % 16;
      for (int c : {i * 5 % 8, i * 3 % 8, (i + 2) % 8}) rgb.push_back(static_cast<std::uint8_t>(c * 255 / 7));
    }
  ASSERT_TRUE(writePpm(dir.file("low.ppm"), 320, 200, rgb));
  std::vector<std::uint8_t> grey;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) grey.push_back((x / 3 + y / 2) % 3 ? 255 : 0);
  ASSERT_TRUE(writePgm(dir.file("high.pgm"), 640, 400, grey));
  struct Case {
    const char* what;
    std::string write, read;
    std::string file;
  } cases[] = {
      {"low resolution", "ppmtopi1 " + dir.file("low.ppm"), "pi1toppm", dir.file("a.pi1")},
      {"high resolution", "pamditherbw -threshold " + dir.file("high.pgm") + " | pamtopnm | pbmtopi3", "pi3topbm", dir.file("a.pi3")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.write + " > " + c.file)) << c.what;
    ASSERT_TRUE(run(c.read + " " + c.file + " > " + dir.file("ref.pnm"))) << c.what;
    auto ref = readNetpbm(dir.file("ref.pnm"));
    auto got = ours(dir, c.file);
    ASSERT_TRUE(ref && got) << c.what;
    ASSERT_EQ(got->width, ref->width) << c.what;
    ASSERT_EQ(got->height, ref->height) << c.what;
    EXPECT_EQ(got->asRgb().to8(), stLevels(*ref)) << c.what;
  }
}
