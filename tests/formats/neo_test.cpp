#include <gtest/gtest.h>

#include "formats/atari.h"
#include "formats/atari_support.h"
#include "formats/format_frame.h"
#include "formats/formats.h"
#include "platform/os/files.h"

using namespace k5;
using namespace k5test;

namespace {

std::string neoFile(int resolution, const StPaletteWords& palette, const std::vector<std::uint16_t>& screen) {
  std::string f;
  put16be(f, 0);
  put16be(f, static_cast<unsigned>(resolution));
  f += paletteBytes(palette);
  f += "        .   ";  // the picture's name among the unused bytes
  f.resize(128, '\0');
  return f + wordBytes(screen);
}

}  // namespace

TEST(Neo, EveryResolutionShowsItsPlanes) {
  expectEveryResolution(DecodeNEO, neoFile);
}

TEST(Neo, WhatCannotBeAPictureIsRefused) {
  std::string good = neoFile(0, stPaletteWords(), std::vector<std::uint16_t>(16000, 0));
  expectRefusals(DecodeNEO, {
      {"one byte short", good.substr(0, good.size() - 1), "File Corrupt"},
      {"only the header", good.substr(0, 128), "File Corrupt"},
      {"an unknown resolution", neoFile(7, stPaletteWords(), std::vector<std::uint16_t>(16000, 0)), "Invalid Header Info"},
  });
}

TEST(Neo, TheReaderTakesNoLockAndTheNameFindsIt) {
  TempDir dir;
  auto indices = stPattern(0);
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a.neo"), neoFile(0, stPaletteWords(), stScreen(indices, 0))));
  EXPECT_TRUE(runsWhileTheLoaderLockIsHeld([&] {
    AsyncLoadData r;
    r.sync = true;
    return neo_import_main(dir.file("a.neo"), r) == nullptr && r.token == "NEO";
  }));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("B.NEO"), pf::readFile(dir.file("a.neo")).value()));
  auto got = ours(dir, dir.file("B.NEO"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 320);
  EXPECT_EQ(got->height, 200);
}

TEST(NeoConformance, PpmtoneoPicturesLoadAsNeotoppmShowsThem) {
  for (const char* tool : {"ppmtoneo", "neotoppm"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int i = (x / 5 + y / 3 + x * y / 53) % 16;
      for (int c : {i % 8, (i / 2 + 3) % 8, 7 - i % 8}) rgb.push_back(static_cast<std::uint8_t>(c * 255 / 7));
    }
  ASSERT_TRUE(writePpm(dir.file("in.ppm"), 320, 200, rgb));
  ASSERT_TRUE(run("ppmtoneo " + dir.file("in.ppm") + " > " + dir.file("a.neo")));
  ASSERT_TRUE(run("neotoppm " + dir.file("a.neo") + " > " + dir.file("ref.ppm")));
  auto ref = readNetpbm(dir.file("ref.ppm"));
  auto got = ours(dir, dir.file("a.neo"));
  ASSERT_TRUE(ref && got);
  ASSERT_EQ(got->width, 320);
  ASSERT_EQ(got->height, 200);
  EXPECT_EQ(got->asRgb().to8(), stLevels(*ref));
}
