// The grid's arithmetic: cells, boxes, hits, the keeper window, fitting, and the scaler's bytes.
#include <gtest/gtest.h>

#include "browse/icon_grid.h"
#include "display/canvas/cell_draw.h"
#include "support/test_keepers.h"

using namespace k5;

TEST(IconGrid, CellSizesAndLayouts) {
  struct Case {
    long w, h;
    int canvasW, canvasH;
    int cx, cy, columns, rows;
  } cases[] = {
      {0, 0, 512, 384, 150, 170, 3, 3},        // the defaults
      {-5, 0, 512, 384, 150, 170, 3, 3},       // below 1 counts as unset
      {100, 60, 512, 384, 110, 90, 4, 5},      // (512 - 15) / 110, (384 - 15 + 90) / 90
      {0, 0, 100, 384, 150, 170, 1, 3},        // narrower than a cell: still one column
      {0, 0, 1024, 768, 150, 170, 6, 5},
      {100000, 100000, 1024, 768, 1024, 768, 1, 1},  // clamped to the screen
  };
  for (const Case& c : cases) {
    IconMetrics m = iconMetrics(c.w, c.h, 1024, 768);
    GridLayout g = gridLayout(m, c.canvasW, c.canvasH);
    EXPECT_EQ(m.cx(), c.cx) << c.w;
    EXPECT_EQ(m.cy(), c.cy) << c.w;
    EXPECT_EQ(g.columns, c.columns) << c.w << " " << c.canvasW;
    EXPECT_EQ(g.rows, c.rows) << c.w << " " << c.canvasW;
  }
}

TEST(IconGrid, CellGeometryAndHits) {
  IconMetrics m;  // 140 × 140
  GridLayout g = gridLayout(m, 512, 384);
  CellGeometry c = cellGeometry(m, 384, 0, 0);
  EXPECT_EQ(c.x0, 4);
  EXPECT_EQ(c.yB, 384 - 140 - 15);
  EXPECT_EQ(c.clearing, (pf::Rect{4, 229 - 18, 142, 161}));
  EXPECT_EQ(c.labelBand, (pf::Rect{11, 211, 130, 19}));
  EXPECT_EQ(c.labelStart.y, 229 - 15);
  EXPECT_EQ(cellGeometry(m, 384, 1, 2).x0, 4 + 300);
  EXPECT_EQ(cellGeometry(m, 384, 1, 2).yB, 229 - 170);

  // The box is open: its edges answer nothing.
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 5, 230), 0);
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 4, 230), -1);
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 144, 230), -1);
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 143, 368), 0);
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 143, 369), -1);
  EXPECT_EQ(indexOfPoint(m, g, 384, 0, 100, 50, 220), -1);  // the label band is not the box
  // Row 1, column 2, with the top row 3: list index 2 + 4 × 3.
  EXPECT_EQ(indexOfPoint(m, g, 384, 3, 100, 310, 100), 14);
  // Past the list's end.
  EXPECT_EQ(indexOfPoint(m, g, 384, 3, 14, 310, 100), -1);
}

TEST(IconGrid, KeeperWindowBoundsTheKeepers) {
  GridLayout g{6, 5};
  KeeperWindow k = keeperWindow(g, 10);
  EXPECT_EQ(k.first, 6 * 8);
  EXPECT_EQ(k.last, 6 * 17);
  EXPECT_EQ(k.last - k.first + 1, (g.rows + 4) * g.columns + 1);
  EXPECT_TRUE(keeperWindow(g, 0).contains(0));
}

TEST(IconGrid, FitKeepsTheRatioInAnyBox) {
  struct Case {
    int boxW, boxH, w, h, fw, fh, ox, oy;
  } cases[] = {
      {140, 140, 300, 100, 140, 46, 0, 46},
      {140, 140, 100, 300, 46, 140, 46, 0},
      {140, 140, 1, 1, 140, 140, 0, 0},
      {140, 140, 1, 1000, 1, 140, 69, 0},   // never narrower than one pixel
      {100, 60, 100, 150, 40, 60, 29, 0},   // a tall picture in a wide box is not stretched
      {100, 60, 100, 90, 66, 60, 16, 0},    // nor a near-square one spilled over the box
      {100, 60, 300, 100, 100, 33, 0, 13},
  };
  for (const Case& c : cases) {
    IconFit f = iconFit(c.boxW, c.boxH, c.w, c.h);
    EXPECT_EQ(f.width, c.fw) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    EXPECT_EQ(f.height, c.fh) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    EXPECT_EQ(f.ox, c.ox) << c.w << "x" << c.h;
    EXPECT_EQ(f.oy, c.oy) << c.w << "x" << c.h;
  }
}

TEST(IconGrid, ScalerTakesNearestSamplesIntoPaddedBgrRows) {
  // 3 × 2 into 2 × 1: columns 0 and 1 (trunc(j × 3 / 2)), row 0.
  auto k = test::numberedKeeper(3, 2, {.raw24 = true});
  IconFit fit{2, 1, 0, 0};
  CellFit plan = cellFitOf(fit, 3, 2);
  EXPECT_EQ(plan.paddedWidth, 16);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(plan.paddedWidth) * 3, 0xEE);
  ASSERT_TRUE(drawCell(plan, *k, 3, 2, true, out.data()));
  // Pixel (x, y) is red x, green y, blue 7: stored blue, green, red.
  const std::uint8_t expected[] = {7, 0, 0, 7, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], expected[i]) << i;
  EXPECT_EQ(out[6], 0xEE);  // the padding is left alone
}

// A label too long for its band keeps its end behind an ellipsis; the cut falls between characters.
TEST(IconGrid, LongLabelsKeepTheirEnd) {
  // Every character (not byte) 6 pixels wide, the ellipsis too.
  auto width = [](const std::string& t) {
    int n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n * 6;
  };
  struct Case {
    std::string text;
    int band;
    std::string label;
  } cases[] = {
      {"/a/b/cat.jpg", 130, "/a/b/cat.jpg"},
      {"/home/user/pictures/holidays/2024/cat.jpg", 130, "\u2026olidays/2024/cat.jpg"},
      {"/home/user/pictures/holidays/2024/cat.jpg", 72, "\u2026024/cat.jpg"},
      {"/bilder/ferien/k\u00e4tzchen.jpg", 78, "\u2026k\u00e4tzchen.jpg"},
      {"/bilder/ferien/k\u00e4tzchen.jpg", 72, "\u2026\u00e4tzchen.jpg"},
      {"/bilder/ferien/k\u00e4tzchen.jpg", 60, "\u2026zchen.jpg"},
      {"/a/verylongname.jpg", 3, "\u2026"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    std::string label = labelForBand(c.text, c.band, width);
    EXPECT_EQ(label, c.label) << c.text << " in " << c.band;
    EXPECT_LE(width(label), std::max(c.band, 6)) << c.text;
  }
}
