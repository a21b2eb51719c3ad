#include "image/seed_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace k5;

namespace {

// A 24-bit plane drawn from a picture of characters, the first text row being image row 0; each
// character is one colour.
Bytes plane24(const std::vector<std::string>& rows, int (*colourOf)(char)) {
  Bytes p;
  for (const auto& row : rows)
    for (char c : row) {
      int v = colourOf(c);
      p.push_back(static_cast<std::uint8_t>(v >> 16));
      p.push_back(static_cast<std::uint8_t>(v >> 8));
      p.push_back(static_cast<std::uint8_t>(v));
    }
  return p;
}

int wallsAndFloor(char c) { return c == '#' ? 0x000000 : 0x808080; }

// Which pixels hold the colour, as a picture.
std::vector<std::string> where24(const Bytes& p, int w, int h, int colour) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      std::size_t i = 3 * static_cast<std::size_t>(y * w + x);
      int v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
      row += v == colour ? '*' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

struct Rect {
  int x1, y1, x2, y2;
};

}  // namespace

TEST(SeedFill, AUniformPlaneFillsWholeFromAnySeed) {
  for (auto [sx, sy] : {std::pair{0, 0}, std::pair{9, 9}, std::pair{4, 7}}) {
    Bytes p(300, 10);
    Rect r{};
    EXPECT_TRUE(flood24(p, 0x0A0B0C, 0, sx, sy, 10, 10, r.x1, r.y1, r.x2, r.y2));
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 9);
    EXPECT_EQ(r.y2, 9);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(p[3 * i + 2], 0x0C);
  }
}

TEST(SeedFill, TheRegionFollowsItsOutlineAndLeavesWallsAlone) {
  const std::vector<std::string> picture = {
      "..#.....",
      "..#.##..",
      "..#..#..",
      "###..#..",
      ".....###",
      ".#####..",
      ".#......",
  };
  Bytes p = plane24(picture, wallsAndFloor);
  Rect r{};
  ASSERT_TRUE(flood24(p, 0xFF0000, 0, 4, 0, 8, 7, r.x1, r.y1, r.x2, r.y2));
  const std::vector<std::string> expected = {
      "...*****",
      "...*..**",
      "...**.**",
      "...**.**",
      "*****...",
      "*.......",
      "*.......",  // the pocket on the right is walled off
  };
  EXPECT_EQ(where24(p, 8, 7, 0xFF0000), expected);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.y1, 0);
  EXPECT_EQ(r.x2, 7);
  EXPECT_EQ(r.y2, 6);
}

TEST(SeedFill, ToleranceComparesSquaredDistances) {
  // Seed 100,100,100 on the left half; the right half differs as given. Tolerance 2 allows 4.
  struct Case {
    int tolerance, right;
    bool crosses;
  } cases[] = {
      {0, 0x656565, false},  // one step in every component
      {0, 0x646465, false},  // one step in one component
      {2, 0x656565, true},   // 1 + 1 + 1 = 3 ≤ 4
      {2, 0x666564, false},  // 4 + 1 + 0 = 5 > 4
      {2, 0x666464, true},   // 4 ≤ 4
  };
  for (const auto& c : cases) {
    Bytes p;
    for (int x = 0; x < 6; ++x) {
      int v = x < 3 ? 0x646464 : c.right;
      p.insert(p.end(), {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    }
    Rect r{};
    ASSERT_TRUE(flood24(p, 0x000000, c.tolerance, 0, 0, 6, 1, r.x1, r.y1, r.x2, r.y2));
    EXPECT_EQ(r.x2, c.crosses ? 5 : 2) << c.tolerance << " " << std::hex << c.right;
  }
}

TEST(SeedFill, NothingToPaintReportsAnEmptyRectangle) {
  Bytes p(300, 7);
  Rect r{5, 5, 5, 5};
  EXPECT_FALSE(flood24(p, 0x070707, 0, 3, 3, 10, 10, r.x1, r.y1, r.x2, r.y2)) << "the seed already has the colour";
  EXPECT_LT(r.x2, r.x1);
  EXPECT_FALSE(flood24(p, 0x080808, 2, 3, 3, 10, 10, r.x1, r.y1, r.x2, r.y2)) << "the new colour matches the old";
  EXPECT_FALSE(flood24(p, 0xFF0000, 0, 10, 3, 10, 10, r.x1, r.y1, r.x2, r.y2)) << "seed outside";
  EXPECT_FALSE(flood24(p, 0xFF0000, 0, -1, 3, 10, 10, r.x1, r.y1, r.x2, r.y2));
  EXPECT_LT(r.x2, r.x1);
  EXPECT_EQ(p, Bytes(300, 7));
  Bytes shortPlane(299, 7);
  EXPECT_FALSE(flood24(shortPlane, 0xFF0000, 0, 3, 3, 10, 10, r.x1, r.y1, r.x2, r.y2)) << "a plane too small";
  EXPECT_EQ(shortPlane, Bytes(299, 7));
}

TEST(SeedFill, EightBitFillsComparePaletteColours) {
  Bytes palette(768, 0);
  auto setColour = [&](int i, int c) {
    palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> 16);
    palette[256 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> 8);
    palette[512 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
  };
  setColour(1, 0x102030);
  setColour(2, 0x102030);  // another index of the same colour
  setColour(3, 0xFFFFFF);
  setColour(4, 0x00FF00);
  Bytes raw8 = {1, 2, 1, 3, 2};
  Rect r{};
  ASSERT_TRUE(flood8(raw8, palette, 4, 0, 0, 0, 5, 1, r.x1, r.y1, r.x2, r.y2));
  EXPECT_EQ(raw8, (Bytes{4, 4, 4, 3, 2}));
  EXPECT_EQ(r.x2, 2);
  EXPECT_FALSE(flood8(raw8, palette, 300, 0, 4, 0, 5, 1, r.x1, r.y1, r.x2, r.y2)) << "no such index";
}

TEST(SeedFill, FortyEightBitFillsCompareHighBytesAndWriteComponentsTimes256) {
  Words raw48 = {0x1234, 0x56FF, 0x7800, 0x12FF, 0x5600, 0x7812, 0x1300, 0x5600, 0x7800};
  Rect r{};
  ASSERT_TRUE(flood48(raw48, 0xAABBCC, 0, 0, 0, 3, 1, r.x1, r.y1, r.x2, r.y2));
  EXPECT_EQ(raw48, (Words{0xAA00, 0xBB00, 0xCC00, 0xAA00, 0xBB00, 0xCC00, 0x1300, 0x5600, 0x7800}));
  EXPECT_EQ(r.x2, 1);
}

TEST(SeedFill, MaskedFillsSkipTakenPixelsAndMarkWhatTheyPaint) {
  Bytes p(3 * 8, 50);
  Bytes mask = {0, 0, 0, 9, 0, 0, 0, 0};
  Rect r{};
  ASSERT_TRUE(flood24mask(mask, p, 0x323232, 0, 0, 0, 8, 1, r.x1, r.y1, r.x2, r.y2))
      << "with a mask the same colour may be painted again";
  EXPECT_EQ(mask, (Bytes{255, 255, 255, 9, 0, 0, 0, 0}));
  EXPECT_EQ(r.x2, 2);
  EXPECT_FALSE(flood24mask(mask, p, 0x323232, 0, 1, 0, 8, 1, r.x1, r.y1, r.x2, r.y2)) << "seed taken";

  Words raw48(3 * 4, 0x4000);
  Bytes mask48 = {0, 0, 1, 0};
  ASSERT_TRUE(flood48mask(mask48, raw48, 0x010203, 0, 0, 0, 4, 1, r.x1, r.y1, r.x2, r.y2));
  EXPECT_EQ(mask48, (Bytes{255, 255, 1, 0}));
  EXPECT_EQ(raw48[6], 0x4000);
}

TEST(SeedFill, EightBitMaskedFillEndsOnlyForATakenSeedOfTheNewColour) {
  Bytes palette(768, 0);
  palette[5] = 200;  // index 5 is (200, 0, 0); index 0 black
  Bytes raw8 = {0, 0, 0};
  Bytes mask = {0, 0, 0};
  Rect r{};
  // The old fill compared the seed's colour with the index number and could end here or run wild.
  ASSERT_TRUE(flood8mask(mask, raw8, palette, 5, 0, 1, 0, 3, 1, r.x1, r.y1, r.x2, r.y2));
  EXPECT_EQ(raw8, (Bytes{5, 5, 5}));
  EXPECT_EQ(mask, (Bytes{255, 255, 255}));
  EXPECT_FALSE(flood8mask(mask, raw8, palette, 5, 0, 1, 0, 3, 1, r.x1, r.y1, r.x2, r.y2));
}

TEST(SeedFill, WideAndComplicatedRegionsAreFilledWhole) {
  // 40,000 pixels wide (past 16-bit coordinates) and a comb whose teeth each leave a pending
  // segment (far more than a fixed stack of 10,000 would hold).
  const int w = 40000, h = 4;
  Bytes p(static_cast<std::size_t>(w) * h * 3, 0);
  for (int x = 1; x < w; x += 2)
    for (int y = 1; y < h; ++y) {
      std::size_t i = 3 * static_cast<std::size_t>(y * w + x);
      p[i] = p[i + 1] = p[i + 2] = 255;  // walls between the teeth
    }
  Rect r{};
  ASSERT_TRUE(flood24(p, 0x0000FF, 0, w - 2, h - 1, w, h, r.x1, r.y1, r.x2, r.y2));
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, w - 1);
  EXPECT_EQ(r.y2, h - 1);
  std::size_t painted = 0;
  for (std::size_t i = 0; i < p.size(); i += 3) painted += p[i + 2] == 255 && p[i] == 0;
  EXPECT_EQ(painted, static_cast<std::size_t>(w) + static_cast<std::size_t>(w / 2) * (h - 1));
}
