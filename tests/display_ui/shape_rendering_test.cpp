#include "display/paint/shape_rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "core/options.h"
#include "core/status.h"
#include "core/task_command_handler.h"
#include "display/paint/painting.h"
#include "image/image_keeper.h"
#include "image/image_user.h"
#include "platform/testing.h"

namespace k5 {
namespace {

constexpr int W = 120, H = 90;

ShapeRequest shape(int tool, float ax, float ay, float bx, float by, float cx = 0, float cy = 0) {
  ShapeRequest r;
  r.tool = tool;
  r.ax = ax, r.ay = ay, r.bx = bx, r.by = by, r.cx = cx, r.cy = cy;
  r.press = {static_cast<int>(bx), static_cast<int>(by)};
  return r;
}

struct Rendered {
  Bytes fill, line;
};

// The coverage of the plan's rectangle, set into image-sized planes (0 outside the rectangle).
Rendered render(const ShapePlan& plan, const ShapeSettings& s, int stripBytes = 8 << 20, const Bytes* mask = nullptr) {
  const int cw = plan.x2 - plan.x1 + 1, ch = plan.y2 - plan.y1 + 1;
  Rendered own{Bytes(static_cast<std::size_t>(cw) * ch, 0), Bytes(static_cast<std::size_t>(cw) * ch, 0)};
  CoverageRender where;
  where.width = W, where.height = H, where.stripBytes = stripBytes, where.mask = mask;
  renderCoverage(plan, s, where, &own.fill, &own.line);
  Rendered out{Bytes(W * H, 0), Bytes(W * H, 0)};
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const std::size_t from = static_cast<std::size_t>(y) * cw + x;
      const std::size_t to = static_cast<std::size_t>(y + plan.y1) * W + (x + plan.x1);
      out.fill[to] = own.fill[from], out.line[to] = own.line[from];
    }
  return out;
}

int at(const Bytes& b, int x, int y) { return b[static_cast<std::size_t>(y) * W + x]; }

struct Named {
  const char* what;
  ShapeRequest request;
  int pieStyle = 0;
  double fontAngle = 0;
  bool styled = false;  // bold and italic
  bool underscored = false;
};

std::vector<Named> shapes() {
  ShapeRequest polygon = shape(10, 0, 0, 0, 0);
  polygon.points = {{10, 10}, {60, 20}, {40, 70}, {20, 50}};
  ShapeRequest freehand = shape(14, 0, 0, 0, 0);
  freehand.points = {{5, 5}, {30, 40}, {31, 41}, {90, 10}};
  ShapeRequest star = shape(12, 60, 45, 95, 45);
  ShapeRequest polygon11 = shape(11, 60, 45, 60, 80);
  ShapeRequest text = shape(19, 20, 40, 20, 40);
  text.text = "Wjg Ag\nfox";
  ShapeRequest centred = text;
  centred.ax = 60, centred.ay = 45;
  return {
      {"text", text},
      {"text styled at 30", text, 0, 30, true},
      {"text at 200", centred, 0, 200},
      {"text at 90", text, 0, 90, true},
      {"text underscored at 30", text, 0, 30, false, true},
      {"line", shape(1, 10, 10, 100, 70)},
      {"circle", shape(4, 60, 45, 60, 80)},
      {"oval", shape(5, 60, 45, 100, 60)},
      {"rectangle", shape(9, 15, 12, 100, 70)},
      {"arc", shape(6, 60, 45, 90, 45, 60, 80)},
      {"chord", shape(8, 60, 45, 90, 45, 30, 45)},
      {"pie 0", shape(7, 60, 45, 90, 45, 60, 80), 0},
      {"pie 1", shape(7, 60, 45, 90, 45, 60, 80), 1},
      {"pie 4", shape(7, 60, 45, 90, 60, 30, 50), 4},
      {"polygon", polygon},
      {"regular polygon", polygon11},
      {"star", star},
      {"freehand", freehand},
  };
}

TEST(ShapeRendering, RectangleInStripsEqualsTheWholeSurface) {
  for (int f : {1, 3})
    for (const Named& n : shapes()) {
      ShapeSettings s;
      s.toolsAntiAlias = f == 3;
      s.penWidth = 3;
      s.penJoint = 2;
      s.pieWedgeStyle = n.pieStyle;
      s.textAntiAlias = s.textAntiAliasSmooth = f == 3;
      s.fontSize = 14;
      s.fontName = "DejaVu Sans";
      s.fontAngle = n.fontAngle;
      s.textBold = s.textItalic = n.styled;
      s.textUnderscore = n.underscored;
      const ShapePlan plan = planCoverage(n.request, s, W, H);
      ASSERT_TRUE(plan.drawn) << n.what;
      if (n.request.tool == 19) {
        // The text's rectangle is its lines', not the whole of n · 1.5 · f · size around the anchor.
        const ShapePlan wide = planShape(n.request, s, W, H);
        EXPECT_LT((plan.x2 - plan.x1 + 1) * (plan.y2 - plan.y1 + 1), (wide.x2 - wide.x1 + 1) * (wide.y2 - wide.y1 + 1))
            << n.what << " f " << f;
      }
      ShapePlan whole = plan;
      whole.x1 = 0, whole.y1 = 0, whole.x2 = W - 1, whole.y2 = H - 1;
      const Rendered reference = render(whole, s);
      const Rendered strips = render(plan, s, 3000);  // a few rows at a time
      int covered = 0, differ = 0, outside = 0, worst = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool inside = x >= plan.x1 && x <= plan.x2 && y >= plan.y1 && y <= plan.y2;
          for (auto [a, b] : {std::pair{&reference.fill, &strips.fill}, std::pair{&reference.line, &strips.line}}) {
            // Nothing the shape draws lies outside its rectangle.
            outside += !inside && at(*a, x, y) != 0;
            differ += at(*a, x, y) != at(*b, x, y);
            worst = std::max(worst, std::abs(at(*a, x, y) - at(*b, x, y)));
            covered += at(*a, x, y) != 0;
          }
        }
      EXPECT_EQ(outside, 0) << n.what << " f " << f;
      // The one-pixel pen of the wedges may set one subsample more or less where a strip's edge
      // cuts it; everything else is the same pixel for pixel.
      if (n.underscored) {
        // A turned underscore is a thin turned bar: where its edge runs through a pixel's centre,
        // the rasteriser may take that pixel or leave it depending on where the surface starts.
        EXPECT_LE(differ, 8) << n.what << " f " << f;
      } else if (n.pieStyle == 4) {
        EXPECT_LE(differ, 2) << n.what << " f " << f;
        EXPECT_LE(worst, 255 / 9) << n.what << " f " << f;
      } else {
        EXPECT_EQ(differ, 0) << n.what << " f " << f;
      }
      EXPECT_GT(covered, 10) << n.what;
    }
}

TEST(ShapeRendering, CoverageValuesFollowTheFactor) {
  const std::set<int> nineths{0, 28, 56, 85, 113, 141, 170, 198, 226, 255};
  for (int f : {1, 3}) {
    ShapeSettings s;
    s.toolsAntiAlias = f == 3;
    s.penWidth = 2;
    const Rendered r = render(planShape(shape(4, 60, 45, 60, 80), s, W, H), s);
    std::set<int> seen(r.fill.begin(), r.fill.end());
    seen.insert(r.line.begin(), r.line.end());
    for (int v : seen) EXPECT_TRUE(f == 3 ? nineths.count(v) > 0 : (v == 0 || v == 255)) << f << ": " << v;
    EXPECT_EQ(at(r.fill, 60, 45), 255);
    EXPECT_EQ(at(r.line, 60, 45), 0);
    if (f == 3) {
      EXPECT_GT(seen.size(), 4u);
    }
  }
}

TEST(ShapeRendering, TheLineKeepsTheStrongerEdgeAndTheMaskClips) {
  ShapeSettings s;
  s.toolsAntiAlias = true;
  const ShapePlan plan = planShape(shape(4, 60, 45, 60, 80), s, W, H);
  const Rendered r = render(plan, s);
  for (std::size_t i = 0; i < r.fill.size(); ++i)
    if (r.fill[i] && r.line[i]) {
      EXPECT_GE(r.line[i], r.fill[i]) << i;
    }
  s.foregroundOpacity = 0;  // no fill painted: the line stays as drawn
  const Rendered plain = render(plan, s);
  bool weaker = false;
  for (std::size_t i = 0; i < plain.fill.size(); ++i) weaker |= plain.fill[i] > plain.line[i] && plain.line[i];
  EXPECT_TRUE(weaker);
  Bytes mask(W * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 60; ++x) mask[static_cast<std::size_t>(y) * W + x] = 255;
  const Rendered clipped = render(plan, s, 8 << 20, &mask);
  EXPECT_EQ(at(clipped.fill, 50, 45), 255);
  for (int y = 0; y < H; ++y)
    for (int x = 60; x < W; ++x) ASSERT_EQ(at(clipped.fill, x, y) + at(clipped.line, x, y), 0) << x << ',' << y;
}

TEST(ShapeRendering, APieFromZeroThroughNinetyIsTheUpperRightQuadrant) {
  ShapeSettings s;
  const Rendered r = render(planShape(shape(7, 60, 45, 90, 45, 60, 80), s, W, H), s);
  int inside = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (at(r.fill, x, y)) {
        EXPECT_GE(x, 59) << y;
        EXPECT_GE(y, 44) << x;
        ++inside;
      }
  EXPECT_GT(inside, 400);
  EXPECT_EQ(at(r.fill, 70, 55), 255);
}

TEST(ShapeRendering, TextRunsAlongItsAngle) {
  for (double angle : {0.0, 90.0}) {
    ShapeSettings s;
    s.fontSize = 12;
    s.fontAngle = angle;
    ShapeRequest r = shape(19, 20, 20, 20, 20);
    r.text = "WWWWWW";
    const ShapePlan plan = planShape(r, s, W, H);
    const Rendered out = render(plan, s);
    int minX = W, maxX = -1, minY = H, maxY = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        EXPECT_EQ(at(out.fill, x, y), 0);
        if (!at(out.line, x, y)) continue;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    ASSERT_GE(maxX, 0) << angle;
    if (angle == 0) {
      EXPECT_GT(maxX - minX, 2 * (maxY - minY)) << "wide";
    } else {
      EXPECT_GT(maxY - minY, 2 * (maxX - minX)) << "tall";
    }
    EXPECT_GE(minY, angle == 0 ? 17 : 19);
  }
}

struct Editor : PaintEditor {
  image_keeper* floatingSelection() override { return nullptr; }
  std::vector<Layer> floatingLayers() override { return {}; }
  CanvasObserver* canvas() override { return nullptr; }
};

TEST(ShapeRendering, TwoCirclePressesPaintAFilledCircleWithItsBorder) {
  ZazOptions options;
  ZazOptions* saved = _options;
  _options = &options;
  options.set("foregroundRed", 200L);
  options.set("borderBlue", 250L);
  options.set("penWidth", 3L);
  TaskCommandHandler exec;
  _exec = &exec;
  registerOperationEventHandlers(exec);
  installPainting({});
  image_keeper image;
  Planes p;
  p.raw24 = std::make_shared<Bytes>(static_cast<std::size_t>(W) * H * 3, 0);
  image.putRaster(static_cast<UserObserver*>(nullptr), 0, 0, W - 1, H - 1, W, H, p, true);
  ShapeRequest r = shape(4, 60, 45, 80, 45);
  Editor editor;
  r.editor = &editor;
  r.target = &image;
  shapePainter(r);
  EXPECT_TRUE(pf::test::pump([] { return pendingEventCount() == 0; }));
  EXPECT_TRUE(image.isTouched());
  auto px = [&](int x, int y, int k) { return (*image.raw24())[(static_cast<std::size_t>(y) * W + x) * 3 + k]; };
  EXPECT_EQ(px(60, 45, 0), 200);
  EXPECT_EQ(px(60, 45, 2), 0);
  EXPECT_EQ(px(80, 45, 2), 250);
  EXPECT_EQ(px(80, 45, 0), 0);
  EXPECT_EQ(px(5, 5, 0), 0);
  // A live brush stroke makes no job.
  ShapeRequest brush = shape(14, 0, 0, 0, 0);
  brush.points = {{1, 1}, {10, 1}};
  brush.brushStroke = 1;
  brush.target = &image;
  shapePainter(brush);
  EXPECT_EQ(pendingEventCount(), 0);
  EXPECT_EQ(px(5, 1, 0), 0);
  _painting = nullptr;
  _exec = nullptr;
  _options = saved;
}

}  // namespace
}  // namespace k5
